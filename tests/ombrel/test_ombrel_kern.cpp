// The Ombrel kernel ticked directly: first tick, determinism, swarms, tones,
// the control layer, filters, the effect frame and the output stage.
#include "Analyse.h"
#include "Helfer.h"
#include "gen/SchnellMathe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace obtest;

namespace {

// Ticks complete kernels a counted number of samples and compares the output, or the state left in
// voice blocks, modulation sums, filters and effect registers, with values worked out by hand.
// This helper skips a lead-in and then collects the left channel, so that pitch can be measured on
// a settled signal. Of the five outputs, the tests read 0 and 1 as left and right and 3 as a bit
// field of open voices. Each case builds its own kernels, because everything depends on the ticks
// already run. The control layer cases are plain functions that one parameterised test runs from a
// table.
std::vector<float> links(Kern& k, long n, long vorlauf = 0)
{
    double out[5];
    ticke(k, vorlauf, out);
    std::vector<float> v(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        k.tick(0, 0, out);
        v[size_t(i)] = float(out[0]);
    }
    return v;
}

TEST(OmbrelKern, ErsterTickSetztKonstanten)
{
    auto k = std::make_unique<Kern>();
    // Read before the first tick, since later random draws change this state.
    EXPECT_EQ(k->zufall, 1u);
    double out[5];
    k->tick(0, 0, out);
    // The constants are compared exactly, so a different way of computing them that shifts the
    // last bit fails here.
    EXPECT_EQ(k->cGlatt, 0.004157998154890041);
    EXPECT_EQ(k->dcPol, 0.9973820061220086);
    EXPECT_EQ(k->cDrift, 0.00005952203801695699);
    const double erwartet[12] = {16, 8, 4, 2, 4.0 / 3, 1, 2.0 / 3, 0.5, 1.0 / 3, 0.25, 1.0 / 6, 0.125};
    for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(k->schrittLaenge[i], erwartet[i]);
    // every oscillator drew its drift target on the first tick
    for (int n = 0; n < 4; ++n)
        for (int j = 0; j < 5; ++j) EXPECT_GT(k->vb[n][ob::B_COUNT + j], 0.7 * 48000 - 2);
    EXPECT_EQ(out[4], 0);
}

TEST(OmbrelKern, ZweiKerneSindBitgleich)
{
    auto a = std::make_unique<Kern>();
    auto b = std::make_unique<Kern>();
    for (Kern* k : {a.get(), b.get()}) {
        // Drift, noise, a random modulation source and two effects are switched on, so a
        // difference in the order of random draws would reach the output.
        k->drift = 1;
        k->s2hold = 1;
        k->b1hold = 1;
        k->bnoi = 0.5;
        k->gate7 = 1;
        k->vf7 = 220;
        k->onc7 = 1;
        k->srun = 1;
        k->m1src = 4; // Random 1 on Filter L
        k->m1dst = 4;
        k->m1amt = 0.5;
        k->kpm = 4;
        k->fxl = 1;
        k->fxr = 3;
    }
    double oa[5], ob_[5];
    for (long i = 0; i < 480000; ++i) {
        a->tick(0, 0, oa);
        b->tick(0, 0, ob_);
        // Comparing bytes is stricter than ==: it tells 0 from -0 and accepts equal NaN patterns.
        ASSERT_EQ(std::memcmp(oa, ob_, sizeof oa), 0) << "tick " << i;
    }
    EXPECT_EQ(a->zufall, b->zufall);
}

// A run of frames in one call, with the baseline's tick and the one chosen
// for this CPU, against the baseline ticked frame by frame: the same bits,
// over runs of every length a block splits into.
TEST(OmbrelKern, TicksInEinemZugWieEinzeln)
{
    for (const bool basis : {false, true}) {
        auto zug = std::make_unique<Kern>();
        auto einzeln = std::make_unique<Kern>();
        // The reference uses the baseline tick in both passes; the kernel under test keeps its own
        // choice in the first pass and gets the baseline in the second.
        einzeln->ausfuehren = Kern::basis();
        if (basis) zug->ausfuehren = Kern::basis();
        for (Kern* k : {zug.get(), einzeln.get()}) {
            k->drift = 1;
            k->s2hold = 1;
            k->b1hold = 1;
            k->bnoi = 0.5;
            k->gate7 = 1;
            k->vf7 = 220;
            k->onc7 = 1;
            k->srun = 1;
            k->m1src = 4;
            k->m1dst = 4;
            k->m1amt = 0.5;
            k->fxl = 1;
            k->fxr = 3;
        }
        // One round is 1915 frames, so twelve rounds cover 22980. The buffers must hold the
        // longest run, 1023.
        const int laengen[] = {1, 2, 7, 512, 300, 64, 1, 1023, 5};
        std::vector<float> L(1024), R(1024);
        long frame = 0;
        for (int runde = 0; runde < 12; ++runde)
            for (const int n : laengen) {
                double oz[5], oe[5];
                // The state carries on from call to call, so the reference has to take exactly n
                // ticks before the next run starts.
                zug->ticks(n, L.data(), R.data(), oz);
                for (int s = 0; s < n; ++s, ++frame) {
                    einzeln->tick(0, 0, oe);
                    // The run delivers floats, so the doubles of the single tick are narrowed
                    // before the bytes are compared.
                    const float l = float(oe[0]), r = float(oe[1]);
                    ASSERT_EQ(std::memcmp(&L[size_t(s)], &l, sizeof l), 0) << "frame " << frame << " basis " << basis;
                    ASSERT_EQ(std::memcmp(&R[size_t(s)], &r, sizeof r), 0) << "frame " << frame << " basis " << basis;
                }
                // After a run, oz must match the five outputs of its last frame, which is what oe
                // holds here.
                ASSERT_EQ(std::memcmp(oz, oe, sizeof oz), 0) << "frame " << frame << " basis " << basis;
            }
        EXPECT_EQ(zug->zufall, einzeln->zufall);
    }
}

TEST(OmbrelKern, SchwarmSpieltSeineStimmung)
{
    auto k = einOszillator(100);
    auto x = links(*k, 24000, 4800);
    EXPECT_NEAR(nmtest::spitze(x, 80, 120), 100, 0.1);

    // Sag 1 halves the increment; while the resting oscillators still read
    // about 0 the coupling adds nothing.
    auto t = einOszillator(100);
    t->s1sag = 1;
    double out[5];
    ticke(*t, 100, out);
    // 100 ticks at 50 Hz advance the phase by 100 * 50 / 48000 = 0.104. That is below 1, so no
    // wrap disturbs the ratio.
    EXPECT_NEAR(t->vb[0][ob::B_PHASE] / (100 * 50.0 / 48000), 1, 1e-4);
    auto y = links(*t, 24000, 4800);
    EXPECT_NEAR(nmtest::spitze(y, 40, 60), 50, 0.5); // the resting ones pull a little
}

TEST(OmbrelKern, HalberSagKoppeltNicht)
{
    // Oscillator 1 runs the same whether oscillator 2 sounds or stands still,
    // as long as the sag stays at 0.5; above it the two pull.
    for (double sag : {0.5, 0.6}) {
        auto a = einOszillator(100);
        auto b = einOszillator(100);
        // The two kernels differ only in oscillator 2, so a different phase in oscillator 1 can
        // only come from coupling.
        a->s1t2 = 150;
        a->s1sag = b->s1sag = sag;
        double out[5];
        ticke(*a, 4800, out);
        ticke(*b, 4800, out);
        // At 0.5 the phases must be identical to the last bit, not just close: the coupling has to
        // add exactly nothing.
        if (sag <= 0.5)
            EXPECT_EQ(a->vb[0][ob::B_PHASE], b->vb[0][ob::B_PHASE]);
        else
            EXPECT_NE(a->vb[0][ob::B_PHASE], b->vb[0][ob::B_PHASE]);
    }
}

TEST(OmbrelKern, StummerSchwarmLaeuftWeiter)
{
    auto k = einOszillator(100);
    // 31 sets the five lowest bits, one for each oscillator of the swarm.
    k->s1mu = 31;
    double out[5];
    for (int i = 0; i < 9600; ++i) {
        k->tick(0, 0, out);
        ASSERT_EQ(out[0], 0);
        ASSERT_EQ(out[1], 0);
    }
    // Bit 0 still reports swarm 1 as open, although nothing of it is heard.
    EXPECT_TRUE(int(out[3]) & 1);
}

TEST(OmbrelKern, TonUndBuzzSpielenIhreTonhoehe)
{
    // through the oversampled oscillator and the half-band decimator
    auto t = stillerKern();
    t->t1wave = 5;
    t->vf7 = 440;
    t->gate7 = 1;
    auto x = links(*t, 24000, 4800);
    EXPECT_NEAR(nmtest::spitze(x, 400, 480), 440, 0.2);
    EXPECT_GT(nmtest::rms(x, 0, x.size()), 0.05);

    auto b = stillerKern();
    b->b1hold = 1;
    b->b1am = 0;
    b->b1wave = 3;
    b->b2lev = 0;
    auto y = links(*b, 48000, 4800);
    // The expected peak is 16.35 Hz doubled, about 32.70 Hz.
    EXPECT_NEAR(nmtest::spitze(y, 25, 40), 16.351597831287414 * 2, 0.05);
}

TEST(OmbrelKern, TonLoSpieltSiebenOktavenTiefer)
{
    auto k = stillerKern();
    k->t1fm = 0;
    k->t1oct = -4;
    k->vf7 = 440;
    k->gate7 = 1;
    double out[5];
    ticke(*k, 1000, out);
    // 440 Hz seven octaves down is 440 / 128 = 3.4375 Hz. The oscillator takes two steps per tick,
    // so 1000 ticks are 2000 steps at 96000 per second and the phase reaches 0.0716, still short
    // of a wrap.
    EXPECT_NEAR(k->vb[6][ob::B_OSZ], 2000 * (440.0 / 128) / 96000, 1e-12);
}

TEST(OmbrelKern, TonUnterNullKommaNullFuenfHertzLaeuftWeiter)
{
    auto k = stillerKern();
    k->t1oct = -4;
    // Seven octaves down, 8 Hz becomes 0.0625 Hz, just above the floor of 0.05 Hz, before the
    // modulation pulls it lower.
    k->vf7 = 8;
    k->tfmmode = 0; // linear FM pulls the pitch below 0
    k->tfmsrc = 6;  // Stick X
    k->stkx = -1;
    k->t1fm = 1;
    double out[5];
    ticke(*k, 1000, out);
    // The phase has advanced at exactly 0.05 Hz, so the pitch is held at the floor and neither
    // stops nor runs backwards.
    EXPECT_NEAR(k->vb[6][ob::B_OSZ], 2000 * 0.05 / 96000, 1e-12);
}

TEST(OmbrelKern, NeueNoteBeiGehaltenerTasteStartetAttackAmPegel)
{
    auto k = stillerKern();
    k->vf7 = 220;
    k->gate7 = 1;
    k->onc7 = 1;
    double out[5];
    ticke(*k, 48000, out);
    double* b = k->vb[6];
    // The note must have left its attack by now, or the return to stage 1 below would prove
    // nothing.
    ASSERT_EQ(b[ob::B_STUFE], 2);
    const double vorher = b[ob::B_WERT];
    ASSERT_NEAR(vorher, 0.7, 0.02);
    // The gate stays at 1; a changed onset count alone marks the new note.
    k->onc7 = 2;
    k->tick(0, 0, out);
    EXPECT_EQ(b[ob::B_STUFE], 1);
    // One tick of an 8 ms attack adds 1000 / (8 * 48000) = 0.0026. The level climbs from about 0.7
    // to 0.7026 and does not drop to 0 first.
    EXPECT_NEAR(b[ob::B_WERT], vorher + 1000.0 / (8 * 48000), 1e-12);
}

TEST(OmbrelKern, SchrittTorAllerSchwaermeOeffnetKeinenBuzz)
{
    auto k = stillerKern();
    k->srun = 1;
    k->strig = 7;
    double out[5];
    ticke(*k, 100, out);
    // The step gate must really be open, otherwise the closed buzzes below would say nothing.
    ASSERT_EQ(k->quelle[24], 1);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(k->vb[n][ob::B_STUFE], 1) << n;
    // Voice blocks 0 to 3 are the swarms, 4 and 5 the buzzes; stage 0 means the envelope has not
    // started.
    EXPECT_EQ(k->vb[4][ob::B_STUFE], 0);
    EXPECT_EQ(k->vb[5][ob::B_STUFE], 0);
}

// --- control layer, as a table of cases

struct SteuerFall {
    const char* name;
    void (*pruefe)();
};

void transportHaelt()
{
    auto k = stillerKern();
    k->srun = 2;
    k->playing = 0;
    // The beat lies well inside the sequence, so a kernel that ignored the stopped transport would
    // show another step than 0.
    k->beat = 3.7;
    double out[5];
    for (int i = 0; i < 48000; ++i) {
        k->tick(0, 0, out);
        ASSERT_EQ(k->schrittPos, 0);
        ASSERT_EQ(k->quelle[24], 0);
    }
}

void taktSchrittProFlanke()
{
    auto k = stillerKern();
    k->srun = 1;
    k->srate = 12; // pulser
    k->pulse = 80;
    k->sstages = 0; // 3 stages
    double out[5];
    std::vector<int> folge;
    double phaseVor = 0;
    for (int i = 0; i < 48000 / 8; ++i) {
        k->tick(0, 0, out);
        // The phase only grows between wraps, so a value below the previous one marks an edge. On
        // all other ticks the step must not move.
        if (k->pulsPhase < phaseVor) {
            folge.push_back(int(k->schrittK));
        } else {
            ASSERT_TRUE(folge.empty() || int(k->schrittK) == folge.back());
        }
        phaseVor = k->pulsPhase;
    }
    // 80 wraps a second would make ten in these 6000 ticks; nine are enough, as the last may fall
    // just past the end.
    ASSERT_GE(folge.size(), 9u);
    // The first edge already leaves step 0, so the steps recorded are 1, 2, 0, 1 and so on.
    for (size_t i = 0; i < folge.size(); ++i) EXPECT_EQ(folge[i], int((i + 1) % 3)) << i;
}

void matrixAusUndSumme()
{
    auto k = stillerKern();
    k->stkx = 0.5;
    k->m1src = 0;
    k->m1dst = 4;
    k->m1amt = 1;
    double out[5];
    k->tick(0, 0, out);
    // Source 0 means off: neither the amount of 1 nor the deflected stick reaches the target.
    EXPECT_EQ(k->mod[4], 0);
    k->m1src = 6;
    k->m1amt = 0.5;
    k->m2src = 6;
    k->m2dst = 4;
    k->m2amt = 0.25;
    k->tick(0, 0, out);
    // Two rows on one target add up: 0.5 * 0.5 + 0.5 * 0.25 = 0.375.
    EXPECT_DOUBLE_EQ(k->mod[4], 0.5 * 0.75);
    // Source numbers 27 and 31 must contribute nothing, even with both amounts still set.
    k->m1src = 27;
    k->m2src = 31;
    k->tick(0, 0, out);
    EXPECT_EQ(k->mod[4], 0);
    EXPECT_EQ(k->quelle[27], 0);
}

void levelMinusEinsSchweigt()
{
    auto k = einOszillator(100);
    k->stkx = 1;
    k->m1src = 6;
    k->m1dst = 15;
    // With the stick at 1, an amount of -1 takes the whole level away. The output must be exactly
    // 0 while the voice stays open.
    k->m1amt = -1;
    double out[5];
    for (int i = 0; i < 9600; ++i) {
        k->tick(0, 0, out);
        ASSERT_EQ(out[0], 0);
    }
    EXPECT_TRUE(int(out[3]) & 1);
}

void pressAd()
{
    auto k = stillerKern();
    k->kpm = 2;
    k->kpr = 100;
    k->kpf = 400;
    k->gate7 = 1;
    k->vf7 = 220;
    k->onc7 = 1;
    double out[5];
    int erreicht = 0;
    // The loop stops at the first tick that reaches 1. If none does, erreicht stays 0 and the
    // check below fails.
    for (int i = 1; i <= 6000 && !erreicht; ++i) {
        k->tick(0, 0, out);
        if (k->quelle[12] >= 1) erreicht = i;
    }
    // A rise of 100 ms is 4800 ticks. The fall of 400 ms is 19200 ticks, so 9600 more leave 0.5,
    // and a further 9700 end 100 ticks past zero.
    EXPECT_NEAR(erreicht, 4800, 1);
    ticke(*k, 9600, out); // half the fall, key still held
    EXPECT_NEAR(k->quelle[12], 0.5, 0.01);
    ticke(*k, 9700, out);
    EXPECT_EQ(k->quelle[12], 0);
}

void zweiNotenEinSample()
{
    auto k = stillerKern();
    double out[5];
    ticke(*k, 100, out);
    k->onc7 = 1;
    k->onc8 = 1;
    k->tick(0, 0, out);
    // Both onsets are taken in the same tick, which ends with the note time at one sample. If the
    // second were held back, the next tick would restart the time and not reach 2 / 48000.
    EXPECT_DOUBLE_EQ(k->notenZeit, 1.0 / 48000);
    k->tick(0, 0, out);
    EXPECT_DOUBLE_EQ(k->notenZeit, 2.0 / 48000);
}

class Steuerung : public ::testing::TestWithParam<SteuerFall> {};
TEST_P(Steuerung, Fall) { GetParam().pruefe(); }
INSTANTIATE_TEST_SUITE_P(OmbrelKern, Steuerung,
                         ::testing::Values(SteuerFall{"TransportHaelt", transportHaelt},
                                           SteuerFall{"TaktSchrittProFlanke", taktSchrittProFlanke},
                                           SteuerFall{"MatrixAusUndSumme", matrixAusUndSumme},
                                           SteuerFall{"LevelMinusEinsSchweigt", levelMinusEinsSchweigt},
                                           SteuerFall{"PressAd", pressAd},
                                           SteuerFall{"ZweiNotenEinSample", zweiNotenEinSample}),
                         [](const auto& i) { return std::string(i.param.name); });

// --- filters, frame and output

TEST(OmbrelKern, HoheResonanzKlingtSelbst)
{
    auto k = stillerKern();
    k->flf = 1000;
    k->flr = 1;
    k->xlev = 1;
    double out[5];
    // A single impulse excites the filter; from here on the input is silent, so whatever sounds
    // later is the filter's own ringing.
    k->tick(1, 1, out);
    double spitzeS1 = 0, summe = 0;
    for (int i = 0; i < 96000; ++i) {
        k->tick(0, 0, out);
        spitzeS1 = std::max(spitzeS1, std::fabs(k->filt[0][0]));
        // Only the last 4800 ticks, a tenth of a second, enter the sum, so the loud start cannot
        // hide a ringing that dies away.
        if (i >= 96000 - 4800) summe += out[0] * out[0];
        ASSERT_TRUE(std::isfinite(out[0]));
    }
    EXPECT_LE(spitzeS1, 1.0);
    EXPECT_GT(std::sqrt(summe / 4800), 0.01); // still ringing after two seconds
}

TEST(OmbrelKern, ProgrammWahlRundetUndBegrenzt)
{
    auto k = stillerKern();
    k->fxl = 51.7;
    k->fxr = -0.3;
    double out[5];
    k->tick(0, 0, out);
    // 51.7 would round to 52, one above the highest program, and is held at 51. -0.3 rounds to 0,
    // which is bypass. Register 64 is register 0 of the right slot.
    EXPECT_EQ(k->fxReg[0], 51);
    EXPECT_EQ(k->fxReg[64], 0);
}

TEST(OmbrelKern, AusBypassSofortMitEinblenden)
{
    auto k = stillerKern();
    k->fxr = 3;
    double out[5];
    k->tick(0, 0, out);
    EXPECT_EQ(k->fxReg[64], 3);
    // Coming from bypass there is nothing to fade out, so the program is in place on the first
    // tick and its fade level, register 1 of the slot, starts at 0.
    EXPECT_EQ(k->fxReg[65], 0);
    EXPECT_DOUBLE_EQ(k->fxReg[67], 0.27);
    for (int i = 1; i <= 576; ++i) {
        k->tick(0, 0, out);
        // The fade is linear and reaches 1 after 576 ticks, 12 ms at 48 kHz.
        ASSERT_NEAR(k->fxReg[65], i / 576.0, 1e-9);
    }
}

TEST(OmbrelKern, WechselBlendetAusLeertUndStartetSauber)
{
    auto k = einOszillator(300);
    k->fxl = 3; // Echo
    k->fxp1 = 1;
    double out[5];
    ticke(*k, 48000, out);
    ASSERT_EQ(k->fxReg[1], 1);
    k->fxl = 1; // Halo
    // Counts the ticks with the fade at 0. The last of the 576 fading ticks already reads 0, so
    // 575 come before the count starts.
    long stumm = 0;
    // Register 0 takes the new number only when the change is complete. The limit on stumm ends
    // the loop if that never happens.
    while (k->fxReg[0] != 1) {
        k->tick(0, 0, out);
        if (k->fxReg[1] == 0) ++stumm;
        ASSERT_LT(stumm, 2000);
    }
    // the fade falls for 576 ticks; then 240 ticks clear the Echo memory
    EXPECT_GE(575 + stumm, 576 + 240);
    // Register 0 is left out because it already holds the new program. The rest must be 0, so that
    // Halo inherits nothing from Echo.
    for (int i = 0; i < 64; ++i)
        if (i != 0) {
            EXPECT_EQ(k->fxReg[i], 0) << i;
        }
    for (int i = 0; i < ob::fxLaenge(3); ++i) ASSERT_EQ(k->fxSpeicher[i], 0) << i;
}

TEST(OmbrelKern, Begrenzer)
{
    // 0.8913 is -1 dBFS, 10^(-1/20). Large values of either sign settle there, while 0.5 passes
    // unchanged to the last bit.
    EXPECT_NEAR(ob::weichBegrenzt(10), 0.8913, 0.0001);
    EXPECT_NEAR(ob::weichBegrenzt(-10), -0.8913, 0.0001);
    EXPECT_EQ(ob::weichBegrenzt(0.5), 0.5);
}

TEST(OmbrelKern, AlleStufenEndlich)
{
    auto k = std::make_unique<Kern>();
    // The list holds pointers to members, so one loop sets eight fields of the same kernel to 1.
    for (double Kern::*m : {&Kern::s1hold, &Kern::s2hold, &Kern::s3hold, &Kern::s4hold, &Kern::b1hold,
                            &Kern::b2hold, &Kern::gate7, &Kern::gate8})
        k.get()->*m = 1;
    k->drift = 1;
    k->t1fm = k->t2fm = 1;
    k->tsync = 1;
    k->txmod = 1;
    k->tsub = 1;
    k->tloop = 1;
    k->vf7 = 110;
    k->vf8 = 330;
    k->drgain = 1;
    k->drdirt = 1;
    k->flr = 1;
    k->frm = 1;
    k->s1sag = 1;
    k->xlev = k->plev = 1;
    k->fxl = 12;
    k->fxr = 7;
    k->gain = 12;
    k->m1src = 14;
    k->m1dst = 4;
    k->m1amt = 1;
    uint32_t z = 99;
    double out[5];
    for (int i = 0; i < 96000; ++i) {
        z = z * 1664525u + 1013904223u;
        const double n = double(z) / 2147483648.0 - 1;
        // The inputs reach 4 and 3 times full scale, so the filters and the limiter are driven far
        // beyond normal use.
        k->tick(4 * n, -3 * n, out);
        for (int j = 0; j < 4; ++j) ASSERT_TRUE(std::isfinite(out[j])) << i;
        ASSERT_LE(std::fabs(out[0]), 0.8914);
    }
    // 255 is eight set bits: four swarms, two buzzes and two tones are all open.
    EXPECT_EQ(int(out[3]), 255);
}

} // namespace

// The kernel's own exp2, tanh and sine of a phase agree with the library to
// its last places over the ranges they cover, and hand the rest to it.
TEST(OmbrelKern, SchnelleFunktionenWieDieBibliothek)
{
    namespace sn = qivtarn::obgen::schnell;
    double exp2Fehler = 0, tanhFehler = 0, sinFehler = 0;
    // x runs from about -54.9 to 54.9, so tanh is tested to 27.5 and the sine over about 4.6 turns
    // either way.
    for (int i = -400000; i <= 400000; ++i) {
        const double x = i * 0.0001373; // not aligned with the reductions' steps
        // exp2 is never 0, so its error can be relative. tanh and sine pass through 0 and are
        // measured absolutely.
        exp2Fehler = std::max(exp2Fehler, std::fabs(sn::exp2(x) / std::exp2(x) - 1));
        tanhFehler = std::max(tanhFehler, std::fabs(sn::tanh(x / 2) - std::tanh(x / 2)));
        const double r = x / 12;
        sinFehler = std::max(sinFehler, std::fabs(sn::sinZweiPi(r) - std::sin(6.283185307179586 * r)));
    }
    EXPECT_LT(exp2Fehler, 1e-15);
    EXPECT_LT(tanhFehler, 1e-15);
    EXPECT_LT(sinFehler, 4e-15);
    for (double x : {1e-300, 1e-20, 1e-9, 0.001, 0.1249, 0.1251}) // small: relative to the value
        EXPECT_LT(std::fabs(sn::tanh(x) / std::tanh(x) - 1), 4e-15) << x;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(sn::exp2(inf), inf);
    EXPECT_EQ(sn::exp2(-inf), 0.0);
    // 2 to the 2000 lies beyond the range of a double, so the result has to be infinity.
    EXPECT_EQ(sn::exp2(2000), inf);
    EXPECT_EQ(sn::exp2(-10), std::exp2(-10.0));
    EXPECT_EQ(sn::tanh(-inf), -1.0);
    EXPECT_EQ(sn::tanh(30), 1.0);
    // NaN never equals itself, so EXPECT_EQ could not check these results.
    EXPECT_TRUE(std::isnan(sn::exp2(nan)));
    EXPECT_TRUE(std::isnan(sn::tanh(nan)));
    EXPECT_TRUE(std::isnan(sn::sinZweiPi(nan)));
    EXPECT_TRUE(std::isnan(sn::sinZweiPi(inf)));
}
