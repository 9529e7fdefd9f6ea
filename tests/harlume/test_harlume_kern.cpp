// The Harlume kernel ticked directly.
#include "Analyse.h"
#include "KernHelfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qivtarn;
using hltest::Aufbau;

// Ticks the kernel sample by sample without the engine around it, and checks its inner state as
// well as its sound. Aufbau supplies the default parameters and table, and a test then writes
// inputs straight into the kernel. Envelopes, morph and note starts advance once every 32 samples,
// while the output is made at each tick, so many of the sample counts here are laid out against
// that grid. Voice 0 has its update when the counter is a multiple of 32, that is on ticks 1, 33,
// 65 and so on.
TEST(HarlumeKern, SchritteRundenHalbeZurGeradenZahl)
{
    // One millisecond is 48 / 32 = 1.5 updates. 3 ms gives 4.5 and rounds down to 4, 5 ms gives
    // 7.5 and rounds up to 8, both to the even neighbour. 0.01 ms would round to 0, but a stage
    // lasts at least one update.
    const double ms[] = {0.5, 1, 3, 5, 10, 0.01};
    const double n[] = {1, 2, 4, 8, 15, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(hlgen::Kern::schritte(ms[i]), n[i]) << ms[i];
}

TEST(HarlumeKern, DefaultsMatchTheRows)
{
    hlgen::Kern k;
    // The pointers must stand in the order of the parameter rows, since entry i is compared with
    // row i. A new global value has to go in at its row's place.
    const double* w[hlgen::kAnzahlGlobal] = {
        &k.hrange, &k.velsens, &k.velcurve, &k.loop,    &k.envspeed, &k.morph,   &k.mt1,   &k.mt2,    &k.mt3,
        &k.mloop,  &k.fbias,   &k.fmode,    &k.fdepth,  &k.fatk,     &k.fdec,    &k.fsus,  &k.frel,   &k.frate,
        &k.fshape, &k.hlo,     &k.hhi,      &k.evenodd, &k.ksgain,   &k.stretch, &k.drift, &k.spread, &k.ftype,
        &k.cutoff, &k.reso,    &k.aatk,     &k.adec,    &k.asus,     &k.arel,    &k.glide, &k.gain};
    for (int i = 0; i < hlgen::kAnzahlGlobal; ++i) EXPECT_EQ(*w[i], double(harlume::kParam[i].kopf.start)) << i;
    // The random state starts from a fixed value, so two fresh kernels given the same input can be
    // compared sample by sample.
    EXPECT_EQ(k.zufall, 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(k.letzterSpread, -1);
}

TEST(HarlumeKern, AttackDauern)
{
    // default amplitude attack (5 ms): 8 updates, top after 256 samples;
    // default partial attack (10 ms): 15 updates, 480 samples
    Aufbau a;
    a.an(0, 261.63);
    // The eighth update falls on tick 7 * 32 + 1 = 225, so after 224 ticks the envelope is still
    // below 1. The audible amp then glides to that value over the update's 32 samples and arrives
    // at tick 256.
    a.ticke(224);
    EXPECT_LT(a.k->st[0].aHuelle.wert, 1);
    a.ticke(1);
    EXPECT_EQ(a.k->st[0].aHuelle.wert, 1);
    a.ticke(30);
    EXPECT_LT(a.k->st[0].amp, 1 - 1e-9);
    a.ticke(1); // 256
    EXPECT_NEAR(a.k->st[0].amp, 1, 1e-12);
    // The partial envelope needs 15 updates, and the last falls on tick 14 * 32 + 1 = 449.
    a.ticke(448 - 256);
    EXPECT_LT(a.k->ph[0].wert, 1);
    a.ticke(1);
    EXPECT_EQ(a.k->ph[0].wert, 1);
}

TEST(HarlumeKern, SpreadNullIstMitte)
{
    Aufbau a;
    a.k->spread = 0;
    a.an(0, 220);
    std::vector<float> L, R;
    a.ticke(4800, &L, &R);
    for (int k = 0; k < 64; ++k) {
        // In the middle each side gets 1 / sqrt(2), so the two squared gains add up to 1.
        EXPECT_NEAR(a.k->panL[k], 0.70710678, 1e-7);
        EXPECT_NEAR(a.k->panR[k], 0.70710678, 1e-7);
    }
    EXPECT_EQ(L, R);
    EXPECT_GT(nmtest::rms(L, 2400, 4800), 0.01);
}

TEST(HarlumeKern, AliasGrenzeUndBlende)
{
    Aufbau a;
    // With each partial at level 1 the targets show nothing but the fade towards the upper limit.
    a.flach();
    a.an(0, 440);
    a.ticke(48000 / 10);
    // 21600 / 440 = 49.09, so 49 partials fit. The fade runs from 19200 to 21600 Hz: the 44th
    // partial at 19360 Hz gets 2240 / 2400 = 0.933, the 49th at 21560 Hz only 0.017.
    EXPECT_EQ(a.k->st[0].anzahl, 49);
    for (int k = 0; k < 49; ++k) {
        const double f = 440.0 * (k + 1);
        const double blende = std::clamp((21600 - f) / 2400, 0.0, 1.0);
        EXPECT_NEAR(a.k->ziel[k], blende, 1e-9) << k;
    }
    EXPECT_EQ(a.k->ziel[42], 1); // 18920 Hz
    EXPECT_LT(a.k->ziel[43], 1); // 19360 Hz
}

TEST(HarlumeKern, GeradeUndUngerade)
{
    struct Fall {
        double eo;
        bool grund, oktave;
    } faelle[] = {{1, false, true}, {-1, true, false}, {0, true, true}};
    for (const Fall& f : faelle) {
        Aufbau a;
        a.flach();
        a.k->evenodd = f.eo;
        a.an(0, 220);
        std::vector<float> L;
        a.ticke(9600, &L);
        // The first 4800 samples hold the attack and are dropped. The 4800 that remain are 0.1 s,
        // which fits 22, 44 and 66 whole cycles of the three tones, so none leaks into another's
        // reading.
        std::vector<float> x(L.begin() + 4800, L.end());
        const double g = nmtest::dtft(x, 220), o = nmtest::dtft(x, 440), t = nmtest::dtft(x, 660);
        const double top = std::max({g, o, t});
        EXPECT_EQ(g > 0.01 * top, f.grund) << f.eo;
        EXPECT_EQ(o > 0.01 * top, f.oktave) << f.eo;
        EXPECT_EQ(a.k->ziel[0] == 0, !f.grund);
        EXPECT_EQ(a.k->ziel[1] == 0, !f.oktave);
    }
}

TEST(HarlumeKern, MorphSchleifeInBeinenVonMt2)
{
    Aufbau a;
    a.k->morph = 1;
    a.k->mloop = 1;
    a.k->mt1 = 100;  // 150 updates
    a.k->mt2 = 200;  // 300 updates
    a.an(0, 220);
    auto nach = [&](int updates) { a.ticke(updates * 32); return a.k->st[0].morphPos; };
    EXPECT_NEAR(nach(150), 1, 1e-9);
    EXPECT_NEAR(nach(300), 2, 1e-9); // spectrum 3 after mt1 + mt2
    // Halfway through the way back: 150 of the 300 updates of mt2 take the position from 2 to 1.5.
    // The return leg uses mt2 and not mt1.
    EXPECT_NEAR(nach(150), 1.5, 1e-9);
    EXPECT_NEAR(nach(150), 1, 1e-9); // back after mt2
    EXPECT_NEAR(nach(300), 2, 1e-9); // and forth again
    a.aus(0);
    a.k->mt3 = 100;
    EXPECT_NEAR(nach(151), 3, 1e-9); // release to spectrum 4 in mt3
}

TEST(HarlumeKern, AnUndAusImSelbenIntervallBleibtStumm)
{
    Aufbau a;
    // Voice 0's next update is now 31 ticks away. The note-on and note-off both fall before it, so
    // the update finds strength 0 and the voice never starts.
    a.ticke(1); // voice 0's update at counter 0 has passed
    a.an(0, 440);
    a.ticke(10);
    a.aus(0);
    std::vector<float> L, R;
    a.ticke(4800, &L, &R);
    for (size_t i = 0; i < L.size(); ++i) ASSERT_TRUE(L[i] == 0 && R[i] == 0) << i;
    EXPECT_EQ(a.k->st[0].aktiv, 0);
}

TEST(HarlumeKern, DriftNullFriertEin)
{
    Aufbau a;
    a.k->drift = 20;
    a.an(0, 220);
    a.ticke(24000);
    std::vector<double> c(a.k->cent, a.k->cent + 64);
    EXPECT_GT(*std::max_element(c.begin(), c.end()), 0.5);
    for (double x : c) EXPECT_LE(std::fabs(x), 20);
    // Zero drift must hold the offsets where they are, bit for bit, and not draw them back to 0.
    a.k->drift = 0;
    const double zuege = a.k->zuege;
    a.ticke(24000);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(a.k->cent[k], c[size_t(k)]);
    EXPECT_LE(a.k->zuege - zuege, 2); // only the LFO draws
}

TEST(HarlumeKern, ResetSchneidetUndNeueNoteBeginntBeiPhaseNull)
{
    Aufbau a;
    a.k->ftype = 1;
    a.an(0, 220);
    a.an(1, 330);
    a.ticke(4800);
    a.k->reset = 1;
    std::vector<float> L, R;
    a.ticke(100, &L, &R);
    for (size_t i = 0; i < L.size(); ++i) ASSERT_TRUE(L[i] == 0 && R[i] == 0) << i;
    for (double z : a.k->st[0].filt) EXPECT_EQ(z, 0);
    a.k->reset = 0;
    // Brings the counter to a multiple of 32, so that the very next tick is voice 0's update.
    // Otherwise the note would start some ticks later and the phase below would not be one step
    // old.
    a.ticke(32 - (a.k->zaehler % 32)); // to counter 0
    a.an(0, 220);
    a.ticke(1); // voice 0 starts fresh in this tick, then rotates once
    const double w = 2 * 3.14159265358979323846 * 220 / 48000;
    EXPECT_NEAR(a.k->re[0], std::cos(w), 1e-12);
    EXPECT_NEAR(a.k->im[0], std::sin(w), 1e-12);
}

TEST(HarlumeKern, AusgangNieUeberEins)
{
    Aufbau a;
    a.flach();
    a.k->gain = 12;
    for (int v = 0; v < 8; ++v) a.an(v, 55 * (v + 1));
    std::vector<float> L, R;
    a.ticke(24000, &L, &R);
    float m = 0;
    for (size_t i = 0; i < L.size(); ++i) m = std::max({m, std::fabs(L[i]), std::fabs(R[i])});
    EXPECT_LE(m, 1.0f);
    // The lower bound proves that this load really drives the output up to its ceiling; without it
    // a quiet kernel would pass too.
    EXPECT_GT(m, 0.9f);
}

TEST(HarlumeKern, RuheGibtDieselbeNaechsteNote)
{
    // a kernel that slept through silence plays the next note as one that ticked
    Aufbau a, b;
    a.an(0, 220);
    b.an(0, 220);
    a.ticke(4800);
    b.ticke(4800);
    a.aus(0);
    b.aus(0);
    a.ticke(48000);
    b.ticke(24000);
    ASSERT_TRUE(b.k->kannRuhen());
    // Stands in for 24000 ticks, so both kernels have covered the same 48000 samples since the
    // note-off before the next note comes.
    b.k->ruhe(24000);
    a.an(1, 330);
    b.an(1, 330);
    std::vector<float> La, Lb;
    a.ticke(4800, &La);
    b.ticke(4800, &Lb);
    for (size_t i = 0; i < La.size(); ++i) ASSERT_NEAR(La[i], Lb[i], 1e-6) << i;
}
