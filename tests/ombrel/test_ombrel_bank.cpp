// The effect bank (programs 13 to 51) of the Ombrel slots, driven directly.
#include "Helfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace obtest;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rauschen {
    uint32_t z = 777;
    double operator()()
    {
        z = z * 1664525u + 1013904223u;
        return double(z) / 2147483648.0 - 1;
    }
};

double* reg(Kern& k, int s) { return k.fxReg + s * ob::kRegister; }

// Bank registers the tests look at.
constexpr int kSpur = 8, kDurchgang = 34, kRampe1 = 40, kRampe2 = 41;

TEST(OmbrelBank, StilleBleibtStill)
{
    // the generator and bass-synth programs are gated by the input envelope too
    for (int prog = 13; prog <= 51; ++prog) {
        auto k = std::make_unique<Kern>();
        for (int i = 0; i < 48000; ++i) {
            const double w = ob::fxBank(*k, i % 2, prog, 0, 0.7, 0.6, 0.8);
            ASSERT_EQ(w, 0) << "program " << prog << " sample " << i;
        }
    }
}

TEST(OmbrelBank, RauschenBleibtEndlichUndBeschraenkt)
{
    const double ps[3][3] = {{0.5, 0.5, 0.5}, {1, 1, 1}, {0, 0, 0}};
    for (int prog = 13; prog <= 51; ++prog) {
        for (const auto& p : ps) {
            auto k = std::make_unique<Kern>();
            Rauschen r;
            double spitze = 0;
            // 10 s at the middle settings, 2 s at the corners
            const int n = &p == &ps[0] ? 480000 : 96000;
            for (int i = 0; i < n; ++i) {
                const double w = ob::fxBank(*k, 1, prog, r(), p[0], p[1], p[2]);
                ASSERT_TRUE(std::isfinite(w)) << prog << " tick " << i;
                spitze = std::max(spitze, std::fabs(w));
            }
            EXPECT_LT(spitze, 8.0) << "program " << prog << " P " << p[0];
        }
    }
}

// Samples of the first reversed pass of "Backlong" after a burst above the
// threshold; the quiet input before it stays below the threshold.
TEST(OmbrelBank, BacklongWartetAufDieSchwelleUndSpieltEinenDurchgang)
{
    const double p1s[2] = {0, 0.5};
    for (double p1 : p1s) {
        const double p3 = 0.4, schwelle = 0.02 + 0.5 * p3;
        auto k = std::make_unique<Kern>();
        // below the threshold: nothing, however long
        for (int i = 0; i < 96000; ++i)
            ASSERT_EQ(ob::fxBank(*k, 0, 49, (schwelle - 0.001) * std::sin(i * 0.05), p1, 0, p3), 0) << i;
        // one sample above it starts a pass; afterwards a quiet tone keeps the line filled
        int erster = -1, letzter = -1;
        for (int i = 0; i < 60000; ++i) {
            const double x = i == 0 ? schwelle + 0.01 : 0.05 * std::sin(i * 0.05);
            const double w = ob::fxBank(*k, 0, 49, x, p1, 0, p3);
            if (w != 0) {
                if (erster < 0) erster = i;
                letzter = i;
            }
        }
        const double laenge = (0.3 + 1.1 * p1) * 48000;
        ASSERT_GE(erster, 0);
        EXPECT_EQ(reg(*k, 0)[kDurchgang], 0);
        // the ramp's first sample reads at sin(0) = 0, so the pass spans first - 1 .. last
        EXPECT_NEAR(letzter - erster + 2, laenge, 1.0) << "P1 " << p1;
    }
}

TEST(OmbrelBank, IntervalsInDerMitteVerschiebtNicht)
{
    // ratio 1: the shifter ramps stand still, the taps read a fixed delay
    auto k = std::make_unique<Kern>();
    for (int i = 0; i < 4800; ++i) ob::fxBank(*k, 0, 33, std::sin(i * 0.01), 0.5, 0.5, 1);
    EXPECT_EQ(reg(*k, 0)[kRampe1], 0);
    EXPECT_EQ(reg(*k, 0)[kRampe2], 0);
    // at P1 = 1 the first shifter moves (12 semitones up)
    ob::fxBank(*k, 0, 33, 0.1, 1, 0.5, 1);
    EXPECT_NE(reg(*k, 0)[kRampe1], 0);
}

// The tracker of the synth voice: a sine whose period lies outside 25 .. 2399
// samples leaves the tracked frequency where it was.
TEST(OmbrelBank, TonhoehenfolgerGrenzen)
{
    struct Fall {
        double hz;
        bool folgt;
    };
    const Fall faelle[] = {{100, true}, {1900, true}, {2100, false}, {2400, false}, {19, false}, {20.5, true}};
    for (const Fall& f : faelle) {
        auto k = std::make_unique<Kern>();
        double frueh = 0;
        for (int i = 0; i < 96000 * 2; ++i) {
            ob::fxBank(*k, 0, 40, 0.8 * std::sin(2 * kPi * f.hz * i / 48000), 0, 0, 0);
            if (i == 4800) frueh = reg(*k, 0)[kSpur];
        }
        const double spur = reg(*k, 0)[kSpur];
        if (f.folgt)
            EXPECT_NEAR(spur, f.hz, f.hz * 0.04) << f.hz;
        else // once the start has passed, no crossing moves it any more
            EXPECT_EQ(spur, frueh) << f.hz;
    }
}

// The settings the bank's controls map to, seen through the chain: "Glimmer"
// with both shifter levels at 0 is a plain wet reverb, "Chime" rings.
TEST(OmbrelBank, GlimmerIstNassUndEndet)
{
    auto k = std::make_unique<Kern>();
    double energie = 0, nach = 0;
    for (int i = 0; i < 4800; ++i) energie += std::pow(ob::fxBank(*k, 0, 13, i < 480 ? 0.5 : 0, 0, 0, 0), 2);
    for (int i = 0; i < 480000; ++i) {
        const double w = ob::fxBank(*k, 0, 13, 0, 0, 0, 0);
        if (i > 470000) nach += w * w;
    }
    EXPECT_GT(energie, 0.01);
    EXPECT_LT(nach, 1e-12);
}

} // namespace
