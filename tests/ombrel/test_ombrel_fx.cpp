// The twelve effect programs of the Ombrel kernel, driven slot by slot.
#include "Helfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace obtest;

namespace {

// Most cases call ob::fxNass one sample at a time on a fresh kernel, passing slot, program number,
// input and three parameters, then check the returned value and the registers the program leaves
// behind. All state lives in the kernel, so the number and order of calls decide what a check
// sees. The last case also runs a full tick, since the effect frame sets a start value that direct
// calls never get.
constexpr int R0 = 4; // first program register

// A linear congruential generator with a fixed start value, so each run feeds the same noise.
// Results lie in [-1, 1): z = 2147483648 gives 0.
struct Rauschen {
    uint32_t z = 12345;
    double operator()()
    {
        // Unsigned arithmetic wraps modulo 2^32, which is the modulus of the generator.
        z = z * 1664525u + 1013904223u;
        return double(z) / 2147483648.0 - 1;
    }
};

double* reg(Kern& k, int s) { return k.fxReg + s * ob::kRegister; }

TEST(OmbrelFx, JedesProgrammBleibtEndlichUndBeschraenkt)
{
    const double ps[3][3] = {{0.5, 0.5, 0.5}, {1, 1, 1}, {0, 0, 0}};
    for (int prog = 1; prog <= 12; ++prog) {
        for (const auto& p : ps) {
            auto k = std::make_unique<Kern>();
            // fxNass is called without the frame here, so the test puts the program number into
            // register 0 itself.
            reg(*k, 0)[0] = prog;
            Rauschen r;
            double spitze = 0;
            for (int i = 0; i < 480000; ++i) {
                const double w = ob::fxNass(*k, 0, prog, r(), p[0], p[1], p[2]);
                // This has to come before the peak: std::max keeps the old peak when compared with
                // NaN, so a NaN would go unnoticed.
                ASSERT_TRUE(std::isfinite(w)) << prog << " tick " << i;
                spitze = std::max(spitze, std::fabs(w));
            }
            EXPECT_LT(spitze, 8.0) << "program " << prog << " P " << p[0];
        }
    }
}

TEST(OmbrelFx, HaloOhneShimmerOhneRueckfuehrung)
{
    auto k = std::make_unique<Kern>();
    Rauschen r;
    double energie = 0;
    for (int i = 0; i < 48000; ++i) {
        const double w = ob::fxNass(*k, 0, 1, r(), 0.5, 0, 0);
        energie += w * w;
        ASSERT_EQ(reg(*k, 0)[18], 0);
    }
    EXPECT_GT(energie, 1.0);
    // with P2 the octave return feeds back
    ob::fxNass(*k, 0, 1, 0, 0.5, 1, 0);
    // The input of the call above is 0, so a nonzero register can only come from sound already
    // stored during the loop.
    EXPECT_NE(reg(*k, 0)[18], 0);
}

TEST(OmbrelFx, RewindSpieltRueckwaerts)
{
    // A loud burst, then a soft one 200 samples later: the segment plays the
    // soft one first. With P1 = 0 nothing returns after the pass.
    auto k = std::make_unique<Kern>();
    long zuerst = -1, laut = -1;
    double wertZuerst = 0, spaet = 0;
    for (long i = 0; i < 96000; ++i) {
        const double x = i < 10 ? 1.0 : (i >= 200 && i < 210 ? 0.5 : 0.0);
        const double w = std::fabs(ob::fxNass(*k, 0, 4, x, 0, 0, 0));
        if (zuerst < 0 && w > 0.2) {
            zuerst = i;
            wertZuerst = w;
        }
        // Only the loud burst is expected to pass 0.8, while 0.2 catches whichever burst comes out
        // first.
        if (laut < 0 && w > 0.8) laut = i;
        if (i > 3 * 5760) spaet += w;
    }
    ASSERT_GT(zuerst, 0);
    EXPECT_LT(wertZuerst, 0.55);
    // The bursts start 200 samples apart and keep that distance when reversed; the tolerance of 12
    // covers the burst length of 10.
    EXPECT_NEAR(laut - zuerst, 200, 12);
    EXPECT_EQ(spaet, 0);
}

TEST(OmbrelFx, EchoMitVollerRueckkopplungBleibtBeschraenkt)
{
    auto k = std::make_unique<Kern>();
    double spitze = 0, spaet = 0;
    for (int i = 0; i < 480000; ++i) {
        const double w = ob::fxNass(*k, 0, 3, i < 4800 ? std::sin(i * 0.05) : 0.0, 1, 0.3, 0.5);
        spitze = std::max(spitze, std::fabs(w));
        if (i > 470000) spaet = std::max(spaet, std::fabs(w));
    }
    EXPECT_LT(spitze, 2.0);
    EXPECT_GT(spaet, 0.001); // still repeating after ten seconds
}

TEST(OmbrelFx, CrushHaeltUndQuantisiert)
{
    auto k = std::make_unique<Kern>();
    Rauschen r;
    for (int i = 0; i < 1000; ++i) {
        const double x = 0.9 * r();
        const double w = ob::fxNass(*k, 0, 11, x, 0, 0, 0);
        // With P2 = 0 the value lands on a grid of 1/32768 and is then halved: x = 0.00002 gives
        // floor(1.155) = 1, so w is 1/32768 * 0.5.
        EXPECT_DOUBLE_EQ(w, std::floor(x * 32768 + 0.5) / 32768 * 0.5);
    }
    auto g = std::make_unique<Kern>();
    for (int i = 0; i < 1000; ++i) {
        const double w = ob::fxNass(*g, 0, 11, 0.9 * r(), 0, 1, 0);
        // Dividing by 0.5 undoes the output factor; with P2 = 1 only multiples of 0.5 may be left.
        EXPECT_EQ(std::fmod(w / 0.5, 0.5), 0) << w;
    }
}

TEST(OmbrelFx, StringsVolleP3IstAkkordVier)
{
    auto k = std::make_unique<Kern>();
    ob::fxNass(*k, 0, 12, 0, 0, 0.5, 1);
    // Note 28 is about 41.2 Hz. Its period of about 1164.95 samples less 0.667 gives 1164.28 for
    // the first string.
    const double f = 440 * std::exp2((28 - 69) / 12.0);
    const int intervalle[4] = {0, 7, 14, 19};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(reg(*k, 0)[R0 + 4 + i], 48000 / (f * std::exp2(intervalle[i] / 12.0)) - 0.667, 1e-9);
}

TEST(OmbrelFx, RechteSeiteSchnellerLaengerVersetzt)
{
    // the frame starts the right slot's LFO phase at 0.27
    auto k = stillerKern();
    k->fxl = k->fxr = 5;
    double out[5];
    k->tick(0, 0, out);
    EXPECT_EQ(reg(*k, 0)[3], 0);
    EXPECT_DOUBLE_EQ(reg(*k, 1)[3], 0.27);

    auto s = std::make_unique<Kern>();
    for (int i = 0; i < 1000; ++i) {
        ob::fxNass(*s, 0, 5, 0, 0.5, 0.5, 0.5);
        ob::fxNass(*s, 1, 5, 0, 0.5, 0.5, 0.5);
    }
    EXPECT_NEAR(reg(*s, 1)[3] / reg(*s, 0)[3], 1.037, 1e-9); // both started at 0 here

    auto e = std::make_unique<Kern>();
    ob::fxNass(*e, 0, 3, 0, 0.5, 0.5, 0.5);
    ob::fxNass(*e, 1, 3, 0, 0.5, 0.5, 0.5);
    EXPECT_NEAR(reg(*e, 1)[R0 + 1] / reg(*e, 0)[R0 + 1], 1.029, 1e-9);

    auto t = std::make_unique<Kern>();
    ob::fxNass(*t, 0, 12, 0, 0.5, 0.5, 0.5);
    ob::fxNass(*t, 1, 12, 0, 0.5, 0.5, 0.5);
    // Adding 0.667 back restores the full period; without it the ratio of the two sides would not
    // be exactly 1.003.
    const double l0 = reg(*t, 0)[R0 + 4] + 0.667, l1 = reg(*t, 1)[R0 + 4] + 0.667;
    EXPECT_NEAR(l0 / l1, 1.003, 1e-9);
}

} // namespace
