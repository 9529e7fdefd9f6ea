// The per-sample kernel ticked directly against a hand-made table.
#include "gen/ScrivelKern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qivtarn::svgen;

namespace {

// Wires a kernel to a table and display buffer that it owns. Tests write inputs straight into k.w,
// tick sample by sample and read voice state through S and cell state through O. The kernel is
// handed raw addresses, so tab must not be resized, and a copied rig would still refer to the
// buffers of the first.
struct Pruefstand {
    Kern k;
    std::vector<float> tab = std::vector<float>(kPufferFloats, 0.0f);
    float anz[kAnzeigeFloats] = {};
    double out[4] = {};

    Pruefstand()
    {
        for (int c = 0; c < 32; ++c) tab[65536 + c] = 1;
        // Covers both tables of 512 rows. Amplitudes stay 0, so the rig is silent until zelle
        // fills a cell.
        for (int r = 0; r < 1024; ++r)
            for (int c = 0; c < 32; ++c) tab[r * 64 + 32 + c] = float(c + 1);
        k.setzePuffer(tab.data());
        k.setzeAnzeige(anz);
    }
    // Cell c in every frame of both tables.
    void zelle(int c, float amp, float ratio)
    {
        // With the same value in every frame of both tables, neither the playhead position nor the
        // blend between them affects the result.
        for (int r = 0; r < 1024; ++r) {
            tab[r * 64 + c] = amp;
            tab[r * 64 + 32 + c] = ratio;
        }
    }
    void starte(int v, double hz, double vel = 1)
    {
        k.anVersatz(kVf[v]) = hz;
        k.anVersatz(kVv[v]) = vel;
        // Counting up changes an input even when pitch and velocity repeat, so the same note can
        // be struck again. los leaves the count alone and only sets the velocity to 0.
        k.anVersatz(kVt[v]) += 1;
    }
    void los(int v) { k.anVersatz(kVv[v]) = 0; }
    double tick()
    {
        k.tick(out);
        return out[0];
    }
    double& S(int v, int f) { return k.w[STIMME + v * 32 + f]; }
    // Six doubles per cell and 32 cells per voice: O(1, 2, 4) is entry (32 + 2) * 6 + 4 = 208
    // after OSZ. Fields 0 and 1 are the phasor, 2 and 3 its rotation per sample, 4 the cell level.
    double& O(int v, int c, int f) { return k.w[OSZ + (v * 32 + c) * 6 + f]; }
};

TEST(ScrivelKern, OffsetTablesPointAtTheVoiceInputs)
{
    for (int v = 0; v < kStimmen; ++v) {
        // The tables hold byte offsets, as anVersatz expects, while the E_ constants count doubles
        // of 8 bytes.
        EXPECT_EQ(kVf[v], (E_VF + v) * 8);
        EXPECT_EQ(kVv[v], (E_VV + v) * 8);
        EXPECT_EQ(kVt[v], (E_VT + v) * 8);
    }
}

TEST(ScrivelKern, IdleVoiceIsSilentUntilItsControlStepThenSounds)
{
    Pruefstand p;
    p.zelle(0, 1, 1);
    p.starte(3, 1000);
    // Voice 3 steps at counter 12; the first rendered sample after it reads
    // the phasor at angle 0, so sample 12 is still exact silence.
    for (int s = 0; s <= 12; ++s) EXPECT_EQ(p.tick(), 0.0) << s;
    double m = 0;
    for (int s = 13; s < 200; ++s) m = std::fmax(m, std::fabs(p.tick()));
    EXPECT_GT(m, 1e-3);
}

TEST(ScrivelKern, RetriggerWhileReleasingKeepsPhasesAndLevel)
{
    Pruefstand p;
    p.zelle(0, 1, 1);
    p.starte(0, 500);
    for (int s = 0; s < 3000; ++s) p.tick();
    p.los(0);
    for (int s = 0; s < 500; ++s) p.tick();
    // Stage 4 is the release and stage 1 the attack that the retrigger must enter.
    ASSERT_EQ(p.S(0, S_STUFE), 4);
    const double pegel = p.S(0, S_PEGEL);
    const double re = p.O(0, 0, 0), im = p.O(0, 0, 1), c = p.O(0, 0, 2), s = p.O(0, 0, 3);
    ASSERT_GT(pegel, 0.1);
    p.starte(0, 500);
    // 3500 ticks have passed, 12 more than a multiple of 32, so this is not voice 0's control
    // step. The trigger must act at once all the same.
    p.tick();
    EXPECT_EQ(p.S(0, S_STUFE), 1);
    EXPECT_GT(p.S(0, S_PEGEL), pegel);
    // One tick turns the phasor by its old rotation: (re + i im) * (c + i s). A phase set back to
    // its start would miss this value.
    EXPECT_NEAR(p.O(0, 0, 0), re * c - im * s, 1e-12);
    EXPECT_NEAR(p.O(0, 0, 1), im * c + re * s, 1e-12);
}

TEST(ScrivelKern, FewerCellsFadeOutFrozenThenStopRendering)
{
    Pruefstand p;
    for (int c = 0; c < 32; ++c) p.zelle(c, 1.0f / 32, float(c + 1));
    p.starte(0, 100);
    for (int s = 0; s < 320; ++s) p.tick(); // ends on counter 0 of the next round
    ASSERT_EQ(p.S(0, S_ZELLEN), 32);
    p.k.w[E_PARTS] = 8;
    p.tick(); // control step of voice 0
    const double re20 = p.O(0, 20, 0), im20 = p.O(0, 20, 1);
    // Together with the control step this makes one round of 32 samples, the length of the level
    // ramp, so cells 8 to 31 have just reached 0.
    for (int s = 0; s < 31; ++s) p.tick();
    for (int c = 8; c < 32; ++c) EXPECT_NEAR(p.O(0, c, 4), 0.0, 1e-12) << c;
    // Cell 20 has not turned during its fade; its phasor still has the value read after the
    // control step.
    EXPECT_NEAR(p.O(0, 20, 0), re20, 1e-12);
    EXPECT_NEAR(p.O(0, 20, 1), im20, 1e-12);
    EXPECT_GT(p.O(0, 7, 4), 0.01);
    p.tick();
    // The count drops only at the next control step. Dropping it earlier would cut the fading
    // cells off.
    EXPECT_EQ(p.S(0, S_ZELLEN), 8);
}

TEST(ScrivelKern, CellLevelsAtTheTopOfTheBandAndForNonPositiveRatios)
{
    struct Fall {
        double hz;
        float ratio;
        // The level falls in a straight line between 19200 and 21600 Hz: at 20400 it is (21600 -
        // 20400) / 2400 = 0.5. Ratios of 0 or below give a silent cell.
        double pegel;
    } faelle[] = {{21600, 1, 0}, {22000, 1, 0}, {20400, 1, 0.5}, {19200, 1, 1}, {1000, 1, 1},
                  {1000, 0, 0}, {1000, -2, 0}};
    for (const Fall& f : faelle) {
        Pruefstand p;
        p.zelle(0, 1, f.ratio);
        p.starte(0, f.hz);
        for (int s = 0; s < 32; ++s) p.tick();
        EXPECT_NEAR(p.O(0, 0, 4), f.pegel, 1e-9) << f.hz << " Hz ratio " << f.ratio;
    }
}

// Playhead of voice 0 after each of its control steps.
std::vector<double> kopfSpur(int modus, int schritte)
{
    Pruefstand p;
    p.zelle(0, 1, 1);
    p.k.w[E_FRAMES] = 100;
    p.k.w[E_HOP] = 0.1; // 6.67 frames per step
    p.k.w[E_LMODE] = modus;
    p.k.w[E_LSTART] = 0.5;
    p.k.w[E_LEND] = 0.8;
    p.starte(0, 300);
    std::vector<double> spur;
    for (int i = 0; i < schritte; ++i) {
        for (int s = 0; s < 32; ++s) p.tick();
        spur.push_back(p.S(0, S_KOPF));
    }
    return spur;
}

TEST(ScrivelKern, ForwardLoopFromBeforeLoopStartRunsToLoopEndFirst)
{
    // Positions run from 0 to 99 for 100 frames, so the loop limits are 0.5 * 99 = 49.5 and 0.8 *
    // 99 = 79.2. One step lasts 0.667 ms, divided by the hop of 0.1.
    const double L0 = 49.5, L1 = 79.2, s = 0.6666666666666666 / 0.1;
    const auto spur = kopfSpur(1, 40);
    size_t i = 1;
    while (i < spur.size() && spur[i] > spur[i - 1]) ++i;
    ASSERT_LT(i, spur.size());
    EXPECT_LT(spur[i - 1], L1);
    EXPECT_GT(spur[i - 1] + s, L1);
    // The overshoot is kept when wrapping. From 73.33 a step would reach 80, and 49.5 + (30.5 mod
    // 29.7) = 50.3.
    EXPECT_NEAR(spur[i], L0 + std::fmod(spur[i - 1] + s - L0, L1 - L0), 1e-9);
    for (size_t j = i; j < spur.size(); ++j) {
        EXPECT_GE(spur[j], L0 - 1e-9);
        EXPECT_LT(spur[j], L1);
    }
}

TEST(ScrivelKern, PendulumReflectsTheOvershoot)
{
    const double L0 = 49.5, L1 = 79.2, s = 0.6666666666666666 / 0.1;
    const auto spur = kopfSpur(2, 40);
    size_t i = 1;
    while (i < spur.size() && spur[i - 1] + s < L1) ++i;
    ASSERT_LT(i, spur.size());
    // Overshoot is mirrored at the limit: a step that would reach 80 lands on 2 * 79.2 - 80 =
    // 78.4.
    EXPECT_NEAR(spur[i], 2 * L1 - (spur[i - 1] + s), 1e-9);
    // ... and at the loop start on the way back.
    size_t j = i + 1;
    while (j < spur.size() && spur[j - 1] - s > L0) ++j;
    ASSERT_LT(j, spur.size());
    EXPECT_NEAR(spur[j], 2 * L0 - (spur[j - 1] - s), 1e-9);
    for (size_t k = i; k < spur.size(); ++k) {
        EXPECT_GE(spur[k], L0 - 1e-9);
        EXPECT_LE(spur[k], L1 + 1e-9);
    }
}

TEST(ScrivelKern, CutoffAtTheTopBypassesAndClearsTheFilter)
{
    Pruefstand p;
    p.zelle(0, 1, 1);
    p.k.w[E_CUTOFF] = 800;
    p.k.w[E_RESO] = 0.5;
    p.starte(0, 400);
    for (int s = 0; s < 2000; ++s) p.tick();
    ASSERT_EQ(p.S(0, S_BYPASS), 0);
    // The filter must first hold a non-zero state, otherwise the zeros checked at the end would
    // show no clearing.
    ASSERT_NE(p.S(0, S_L2), 0);
    p.k.w[E_CUTOFF] = 20000;
    // 33 ticks are sure to include one control step of the voice, where the new cutoff is taken
    // up.
    for (int s = 0; s < 33; ++s) p.tick();
    EXPECT_EQ(p.S(0, S_BYPASS), 1);
    for (int f : {S_L1, S_L2, S_R1, S_R2}) EXPECT_EQ(p.S(0, f), 0);
}

TEST(ScrivelKern, LoudestSettingNeverLeavesUnitRange)
{
    Pruefstand p;
    for (int c = 0; c < 32; ++c) p.zelle(c, 1, float(c + 1));
    p.k.w[E_GAIN] = 12;
    for (int v = 0; v < kStimmen; ++v) p.starte(v, 55.0 * (v + 1));
    double m = 0;
    for (int s = 0; s < 48000; ++s) {
        p.tick();
        m = std::fmax(m, std::fmax(std::fabs(p.out[0]), std::fabs(p.out[1])));
    }
    // The lower bound shows that the output is really driven hard, so staying within 1.0 is a
    // result and not just a quiet signal.
    EXPECT_GT(m, 0.8);
    EXPECT_LE(m, 1.0);
}

TEST(ScrivelKern, HeldResetRequestResetsOnce)
{
    Pruefstand p;
    p.zelle(0, 1, 1);
    p.starte(0, 400);
    for (int s = 0; s < 100; ++s) p.tick();
    // The request stays at 1 for the rest of the test. The note started below must still sound, so
    // a held request may act only once.
    p.k.w[E_RESET] = 1;
    p.tick();
    EXPECT_EQ(p.S(0, S_AKTIV), 0);
    EXPECT_EQ(p.out[0], 0.0);
    p.starte(0, 400);
    double m = 0;
    for (int s = 0; s < 500; ++s) m = std::fmax(m, std::fabs(p.tick()));
    EXPECT_EQ(p.S(0, S_AKTIV), 1);
    EXPECT_GT(m, 1e-3);
}

TEST(ScrivelKern, NullTableIsSilentAndDisplayFollowsNewestVoice)
{
    Pruefstand p;
    p.k.setzePuffer(nullptr);
    p.starte(0, 400);
    for (int s = 0; s < 100; ++s) EXPECT_EQ(p.tick(), 0.0);
    Pruefstand q;
    q.zelle(0, 0.5f, 1);
    q.starte(0, 400);
    for (int s = 0; s < 10; ++s) q.tick();
    q.starte(5, 600);
    for (int s = 0; s < 64; ++s) q.tick();
    EXPECT_EQ(q.k.w[G_ANZEIGESTIMME], 5);
    // out[3] gives the number of active voices, here 0 and 5. The display values below come from
    // voice 5, the one started last.
    EXPECT_EQ(q.out[3], 2);
    EXPECT_FLOAT_EQ(q.anz[34], 600.0f);
    EXPECT_NEAR(q.anz[0], 0.5, 1e-6);
}

} // namespace
