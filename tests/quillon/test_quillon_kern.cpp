// The Quillon kernel ticked directly, with the engine's ordering tables.
#include "Analyse.h"
#include "KernHelfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qltest;
using nmtest::dtft;
using nmtest::rms;

// Writes inputs straight into a bare kernel's ein array, ticks it sample by sample, and checks the
// output or the internal state. A test usually narrows the sound with nurSlots(), strikes a voice
// with an() and ticks before reading, since the kernel works out its state while ticking. Voice 0
// updates once in 32 ticks, so several tick counts are chosen to land on or just past an update.
// Writing 0 to a voice's kVv input releases it.
TEST(QuillonKern, FensterEinsUndCalSal)
{
    auto k = kern();
    k->ein[qlgen::TILT] = 0;
    k->ein[qlgen::CALSAL] = 0;
    k->ein[qlgen::WIDTH] = 64;
    ticke(*k, 1);
    for (int s = 1; s < 64; ++s) EXPECT_DOUBLE_EQ(k->fenster[s], 1.0) << s;
    k->ein[qlgen::CALSAL] = 1;
    ticke(*k, 1);
    // Even slots pass and odd slots are muted at this end of CALSAL. Slot 0 is left out of both
    // loops.
    for (int s = 1; s < 64; ++s) EXPECT_DOUBLE_EQ(k->fenster[s], s % 2 ? 0.0 : 1.0) << s;
}

TEST(QuillonKern, Schritte)
{
    // Times are in milliseconds and a step is 32 samples, so 1000 ms at 48 kHz is 1500 steps.
    // Halves round to the even neighbour: 1.5 and 2.5 both give 2. Zero still takes one step.
    EXPECT_EQ(qlgen::Kern::schritte(1.0), 2);       // 1.5 steps
    EXPECT_EQ(qlgen::Kern::schritte(2.5 / 1.5), 2); // 2.5 steps
    EXPECT_EQ(qlgen::Kern::schritte(0), 1);
    EXPECT_EQ(qlgen::Kern::schritte(1000), 1500);
}

// Slot 1 alone is one square wave in both orders that put the fundamental
// Rademacher function there; Raw plays it at 0.125 c, Clean band-limited.
TEST(QuillonKern, SlotEinsIstRechteck)
{
    for (int order : {0, 1}) {
        const double c = 0.8;
        std::vector<float> roh, sauber;
        for (int engine : {1, 0}) {
            auto k = kern(order);
            nurSlots(*k, {{1, c}});
            k->ein[qlgen::ENGINE] = engine;
            // At 48 kHz, 375 Hz has a period of 128 samples, so the 1280 recorded samples hold
            // exactly ten periods and the spectrum has no leakage.
            an(*k, 0, 375);
            ticke(*k, 2048);
            std::vector<float>& x = engine ? roh : sauber;
            ticke(*k, 1280, &x);
        }
        for (float v : roh) EXPECT_NEAR(std::fabs(v), 0.125 * c, 1e-6);
        EXPECT_NEAR(dtft(sauber, 375) / dtft(roh, 375), 1.0, 0.01) << order;
        EXPECT_NEAR(rms(sauber, 0, sauber.size()) / rms(roh, 0, roh.size()), 1.0, 0.03) << order;
    }
}

static std::vector<double> welle(double dyad)
{
    auto k = kern();
    nurSlots(*k, {{1, 0.5}, {2, 0.3}, {5, 0.2}, {12, -0.25}});
    k->ein[qlgen::DYAD] = dyad;
    an(*k, 0, 200);
    ticke(*k, 64);
    return std::vector<double>(k->anzeige + 64, k->anzeige + 128);
}

TEST(QuillonKern, DyadischeVerschiebung)
{
    const auto w0 = welle(0), w1 = welle(1), wh = welle(0.5);
    for (int j = 0; j < 64; ++j) {
        // A full shift of 1 swaps neighbouring steps (0 with 1, 2 with 3); half a shift averages
        // the two, so step 4 becomes the mean of steps 4 and 5.
        EXPECT_NEAR(w1[j], w0[j ^ 1], 1e-12);
        EXPECT_NEAR(wh[j], 0.5 * (w0[j] + w0[j ^ 1]), 1e-12);
    }
}

TEST(QuillonKern, SpreadSpiegeltRechts)
{
    for (double spread : {32.0, 0.0}) {
        auto k = kern();
        nurSlots(*k, {{1, 0.5}, {2, 0.3}, {5, 0.2}, {12, -0.25}});
        k->ein[qlgen::ENGINE] = 1;
        k->ein[qlgen::SPREAD] = spread;
        an(*k, 0, 300);
        std::vector<float> L, R;
        ticke(*k, 4096);
        ticke(*k, 2000, &L, &R);
        if (spread > 0) {
            // 48 is the Gray code of 32 (32 ^ 16), so with this spread the right channel's step 0
            // equals the left's step 48.
            for (int j = 0; j < 64; ++j) EXPECT_NEAR(k->st[0].roh[1][j], k->st[0].roh[0][j ^ 48], 1e-12);
            EXPECT_GT(std::fabs(L[100] - R[100]) + std::fabs(L[700] - R[700]) + std::fabs(L[1300] - R[1300]), 0);
        } else {
            EXPECT_EQ(L, R);
        }
    }
}

TEST(QuillonKern, HarmonischeGrenze)
{
    struct Fall {
        double f, M;
    };
    // The limits fit floor(21600 / f) capped at 128: 1000 Hz gives 21.6, so 21, and 100 Hz would
    // give 216, so 128. At 22000 Hz not even the fundamental fits, and Clean is exactly silent
    // while Raw still sounds.
    for (Fall fall : {Fall{168.75, 128}, Fall{100, 128}, Fall{1000, 21}, Fall{10800, 2}, Fall{22000, 0}}) {
        double pegel[2];
        for (int engine : {0, 1}) {
            auto k = kern();
            nurSlots(*k, {{1, 0.5}, {3, 0.3}});
            k->ein[qlgen::ENGINE] = engine;
            an(*k, 0, fall.f);
            std::vector<float> L;
            ticke(*k, 512);
            ticke(*k, 2048, &L);
            EXPECT_EQ(k->anzeige[132], fall.M) << fall.f;
            pegel[engine] = rms(L, 0, L.size());
        }
        EXPECT_GT(pegel[1], 0.01) << fall.f;
        if (fall.M == 0)
            EXPECT_EQ(pegel[0], 0);
        else
            EXPECT_GT(pegel[0], 0.01) << fall.f;
    }
}

TEST(QuillonKern, HarmonischeBlendenNachSprungAus)
{
    auto k = kern();
    nurSlots(*k, {{1, 0.8}});
    an(*k, 0, 100);
    // 512 is a multiple of 32, so the single tick after the frequency jump is voice 0's update.
    ticke(*k, 512);
    const auto& s = k->st[0];
    ASSERT_GT(std::fabs(s.re[0][51]) + std::fabs(s.im[0][51]), 1e-6);
    k->ein[qlgen::kVf[0]] = 1000;
    ticke(*k, 1); // voice 0's update
    EXPECT_EQ(s.schleife, 128);
    EXPECT_GT(std::fabs(s.re[0][51]) + std::fabs(s.im[0][51]), 1e-6); // still sounding, on its way down
    // Harmonic 51 is above the new limit of 21 but must fade over 32 samples instead of being cut.
    // The loop bound therefore stays at 128 until the ramp has reached zero.
    EXPECT_NEAR(s.re[0][51] + 32 * s.dre[0][51], 0, 1e-15);
    EXPECT_NEAR(s.im[0][51] + 32 * s.dim[0][51], 0, 1e-15);
    ticke(*k, 32);
    EXPECT_EQ(s.schleife, 21);
}

TEST(QuillonKern, AttackNullErreichtPegelNachEinemSchritt)
{
    auto k = kern();
    nurSlots(*k, {{5, 0.5}});
    // Has to follow nurSlots(), which resets the attack levels to 1. The long first decay keeps
    // the level from falling visibly.
    slot(*k, qlgen::ATK_L, 5) = 0.7;
    slot(*k, qlgen::D1_T, 5) = 1000;
    an(*k, 0, 220);
    ticke(*k, 1);
    EXPECT_DOUBLE_EQ(k->st[0].slot[5].pegel, 0.7);
    EXPECT_EQ(k->st[0].slot[5].stufe, 1);
}

TEST(QuillonKern, MorphOhneSchleifeRuhtBeiZwei)
{
    auto k = kern();
    k->ein[qlgen::MORPH] = 1;
    k->ein[qlgen::MLOOP] = 0;
    k->ein[qlgen::MT1] = 10;
    k->ein[qlgen::MT2] = 10;
    k->ein[qlgen::MT3] = 10;
    an(*k, 0, 220);
    // 24000 samples are 750 steps, far more than the two 15-step stages need, so the morph has
    // really come to rest at 2. Only the release lets it go on to 3.
    ticke(*k, 24000);
    EXPECT_EQ(k->st[0].morph.pegel, 2);
    EXPECT_EQ(k->st[0].morph.stufe, 2);
    k->ein[qlgen::kVv[0]] = 0;
    ticke(*k, 2000);
    EXPECT_EQ(k->st[0].morph.pegel, 3);
}

TEST(QuillonKern, NeuerAnschlagBehaeltPhase)
{
    auto k = kern();
    nurSlots(*k, {{1, 0.5}});
    an(*k, 0, 330);
    ticke(*k, 1000); // c is now 8
    const double p0 = k->st[0].phase, dp = k->st[0].dphase;
    const double pegel = k->st[0].amplitude.pegel;
    an(*k, 0, 330);
    // 1000 ticks leave the 32-tick cycle at 8; 24 more complete it and the 25th is the update that
    // sees the new strike.
    ticke(*k, 25); // through voice 0's next update
    double erwartet = p0 + 25 * dp;
    erwartet -= std::floor(erwartet);
    EXPECT_NEAR(k->st[0].phase, erwartet, 1e-9);
    EXPECT_EQ(k->st[0].amplitude.stufe, 0);
    EXPECT_GE(k->st[0].amplitude.pegel, pegel * 0.99);
}

TEST(QuillonKern, AchtStimmenVollBleibenUnterEins)
{
    auto k = kern();
    for (int s = 0; s < 64; ++s) {
        slot(*k, qlgen::SOFT, s) = slot(*k, qlgen::LOUD, s) = (s % 3) ? 1 : -1;
    }
    k->ein[qlgen::GAIN] = 12;
    k->ein[qlgen::VELSENS] = 0;
    for (int v = 0; v < 8; ++v) an(*k, v, 55 * (v + 1));
    std::vector<float> L, R;
    ticke(*k, 24000, &L, &R);
    double spitze = 0;
    for (size_t i = 0; i < L.size(); ++i) spitze = std::max({spitze, double(std::fabs(L[i])), double(std::fabs(R[i]))});
    EXPECT_LE(spitze, 1.0);
    // The lower bound shows that the output is really driven hard and does not pass by being
    // quiet.
    EXPECT_GT(spitze, 0.8);
}

TEST(QuillonKern, HochpassBei20HzLaesstDurch)
{
    std::vector<float> x[2];
    for (int ft : {0, 2}) {
        auto k = kern();
        nurSlots(*k, {{1, 0.5}});
        k->ein[qlgen::ENGINE] = 1;
        k->ein[qlgen::FTYPE] = ft;
        k->ein[qlgen::CUTOFF] = 20;
        an(*k, 0, 1000);
        ticke(*k, 9600);
        ticke(*k, 4800, &x[ft / 2]);
    }
    EXPECT_NEAR(rms(x[1], 0, x[1].size()) / rms(x[0], 0, x[0].size()), 1.0, 0.01);
}

TEST(QuillonKern, TiefpassMitResonanzEinsHatGuete10)
{
    auto k = kern();
    k->ein[qlgen::FTYPE] = 1;
    k->ein[qlgen::CUTOFF] = 1000;
    k->ein[qlgen::RESO] = 1;
    ticke(*k, 1);
    const double* f = k->fk;
    double bestF = 0, best = 0;
    for (double hz = 500; hz <= 2000; hz += 1) {
        const double w = 2 * nmtest::kPi * hz / 48000;
        // Evaluates the biquad on the unit circle: f[0] to f[2] are the numerator, f[3] and f[4]
        // the denominator after its leading 1.
        const double nr = f[0] + f[1] * std::cos(w) + f[2] * std::cos(2 * w);
        const double ni = -f[1] * std::sin(w) - f[2] * std::sin(2 * w);
        const double dr = 1 + f[3] * std::cos(w) + f[4] * std::cos(2 * w);
        const double di = -f[3] * std::sin(w) - f[4] * std::sin(2 * w);
        const double h = std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
        if (h > best) {
            best = h;
            bestF = hz;
        }
    }
    EXPECT_NEAR(bestF, 1000, 20);
    EXPECT_NEAR(best, 10, 0.3);
}

// A kernel with nothing sounding may rest; its block then costs nothing and
// the next note starts where a fully rendered kernel would have.
TEST(QuillonKern, RuhenGleichtDemDurchrechnen)
{
    auto a = kern(), b = kern();
    for (auto* k : {a.get(), b.get()}) {
        nurSlots(*k, {{1, 0.5}, {3, 0.2}});
        k->ein[qlgen::DMODE] = 1;
        k->ein[qlgen::DDEPTH] = 5;
        k->ein[qlgen::DRATE] = 3;
        k->ein[qlgen::AREL] = 5;
        an(*k, 0, 220);
        ticke(*k, 2000);
        k->ein[qlgen::kVv[0]] = 0;
        ticke(*k, 4000);
    }
    ASSERT_TRUE(a->kannRuhen());
    ticke(*a, 5000);
    // ruhe() must advance the running modulation just as 5000 ticks do. Since 5000 is 156 * 32 +
    // 8, the place in the update cycle has to move as well, or the outputs would not match
    // exactly.
    b->ruhe(5000);
    std::vector<float> xa, xb;
    for (auto* k : {a.get(), b.get()}) an(*k, 0, 220);
    ticke(*a, 3000, &xa);
    ticke(*b, 3000, &xb);
    EXPECT_EQ(xa, xb);
}
