// Mode synthesis: Bessel values, candidate lists, decays, pairs, loudness.
#include "Hilfe.h"

#include <algorithm>
#include <cmath>

using namespace qivtarn::brontal;
using brtest::standardPS;

namespace {

// The Bessel integral by its 200-point trapezoid sum.
double summe200(int m, double z)
{
    double s = 0;
    for (int i = 0; i < 200; ++i) {
        // Samples sit in the middle of 200 steps from 0 to pi. The step width pi/200 and the
        // integral's factor 1/pi cancel to 1/200, so the plain mean is the result.
        const double t = brtest::kPi * (i + 0.5) / 200;
        s += std::cos(m * t - z * std::sin(t));
    }
    return s / 200;
}

std::unique_ptr<ModenRechner> rechner() { return std::make_unique<ModenRechner>(); }

} // namespace

TEST(BrontalModen, BesselTabGleichtSummeUndStd)
{
    // One row of 12 zeros for each of the orders 0 to 20, addressed as m * 12 + k.
    double t[21 * 12];
    // Includes 0, where order 0 must give 1 and the others 0, and a value close to it. The largest
    // argument is 65.24 * 0.92, about 60.
    for (double x : {0.0, 1e-20, 0.0276, 0.276, 0.46, 0.71, 0.92}) {
        // Flag and stored x start out invalid for every x, so the table is computed anew each
        // time.
        bool g = false;
        double cx = -1;
        besselTab(x, t, g, cx);
        EXPECT_TRUE(g);
        EXPECT_EQ(cx, x);
        for (int m = 0; m <= 20; ++m)
            for (int k = 0; k < 12; ++k) {
                const double z = BESSEL0[m][k] * x;
                ASSERT_NEAR(t[m * 12 + k], summe200(m, z), 1e-12) << m << " " << k << " x " << x;
                ASSERT_NEAR(t[m * 12 + k], std::cyl_bessel_j(double(m), z), 1e-12) << m << " " << k << " x " << x;
            }
    }
}

TEST(BrontalModen, BesselTabRechnetMitGleichemXNichts)
{
    double t[21 * 12];
    bool g = false;
    double cx = -1;
    besselTab(0.3, t, g, cx);
    // No Bessel value exceeds 1 in size, so 123 survives only if the table was left alone.
    t[5] = 123;
    besselTab(0.3, t, g, cx);
    EXPECT_EQ(t[5], 123);
    besselTab(0.31, t, g, cx);
    EXPECT_NE(t[5], 123);
    // x stays the same here, so only the cleared flag can force the new computation.
    g = false;
    t[5] = 123;
    besselTab(0.31, t, g, cx); // an invalid cache is recomputed
    EXPECT_NE(t[5], 123);

    // Through the slot: a second membrane note with the same pos and pick computes no table.
    auto r = rechner();
    PS ps = standardPS();
    ps.body = 1;
    float block[kBlock];
    r->slot(ps, 48, 100, false, block);
    // One table for pos and one for pick. Another pitch and velocity leave both valid, and
    // changing pick alone costs one more.
    EXPECT_EQ(r->besselRechnungen, 2);
    r->slot(ps, 60, 30, false, block);
    EXPECT_EQ(r->besselRechnungen, 2);
    ps.pick = 0.7;
    r->slot(ps, 60, 30, false, block);
    EXPECT_EQ(r->besselRechnungen, 3);
}

TEST(BrontalModen, BesselNullstellen)
{
    // First and last entry as plain numbers, which would expose a shifted or reordered table.
    EXPECT_DOUBLE_EQ(BESSEL0[0][0], 2.404826);
    EXPECT_DOUBLE_EQ(BESSEL0[20][11], 65.241766);
    for (int m = 0; m <= 20; ++m)
        for (int k = 0; k < 12; ++k) {
            // The zeros are given to six decimals, so each is off by at most 5e-7, and the curve's
            // slope below 1 keeps the function value under 1e-6.
            EXPECT_LT(std::fabs(std::cyl_bessel_j(double(m), BESSEL0[m][k])), 1e-6) << m << " " << k;
            if (k > 0) {
                EXPECT_GT(BESSEL0[m][k], BESSEL0[m][k - 1]);
            }
        }
}

TEST(BrontalModen, SaiteBei100Hz)
{
    auto r = rechner();
    PS ps = standardPS();
    // Without stiffness the partials are exact multiples, which the frequency check relies on.
    ps.stiff = 0;
    // Turns 100 Hz into a fractional note number, about 43.35.
    const double pitch = 69 + 12 * std::log2(100.0 / 440.0);
    float block[kBlock];
    for (bool eco : {false, true}) {
        r->slot(ps, pitch, 100, eco, block);
        // Multiples of 100 Hz up to 21600 Hz, 0.45 of the sample rate, are 216. Eco doesn't
        // shorten this list, only the number that goes into the block.
        EXPECT_EQ(r->kandidatenBehalten, 216);
        EXPECT_EQ(block[H_N], eco ? 64 : 128);
        // The bed's high-pass is placed by the first partial left out: number 65 at 6500 Hz with
        // eco, number 129 at 12900 Hz without.
        const double fb = eco ? 6500 : 12900;
        EXPECT_FLOAT_EQ(block[H_BEDHP], float(1 - std::exp(-2 * brtest::kPi * 0.7 * fb / 48000)));
        EXPECT_GT(block[H_BED], 0);
        const int n = int(block[H_N]);
        for (int i = 0; i < kModen; ++i) {
            if (i < n) {
                EXPECT_NEAR(brtest::frequenz(block, i), 100.0 * (i + 1), 1e-2 * (i + 1));
            } else {
                EXPECT_EQ(block[5 * i], 1.0f);
                EXPECT_EQ(block[5 * i + 1] + block[5 * i + 2] + block[5 * i + 3] + block[5 * i + 4], 0.0f);
            }
        }
    }
}

// f0 is limited to 19200 Hz, so the highest note keeps its first mode there
// and has nothing left for the noise bed.
TEST(BrontalModen, HoechsteNoteBleibtBei19200Hz)
{
    auto r = rechner();
    PS ps = standardPS();
    float block[kBlock];
    // Note 127 alone is about 12544 Hz, still below the limit; the tuning pushes it over.
    ps.tune = 24;
    r->slot(ps, 127, 100, false, block);
    // The next partial would lie near 38400 Hz, far above the 21600 Hz edge, so a single mode
    // remains.
    EXPECT_EQ(block[H_N], 1);
    EXPECT_NEAR(brtest::frequenz(block, 0), 19200 * std::sqrt(1 + 0.004 * ps.stiff), 0.01);
    EXPECT_EQ(block[H_BED], 0);
    // With no partial left out below the edge, the bed's filter is placed by the edge itself.
    EXPECT_EQ(block[H_BEDHP], float(1 - std::exp(-2 * brtest::kPi * 0.7 * 21600 / 48000)));
}

TEST(BrontalModen, KuerzesteAbklingzeit)
{
    auto r = rechner();
    float block[kBlock];
    for (int body = 0; body < 4; ++body)
        for (int exc = 0; exc < 4; ++exc) {
            PS ps = standardPS();
            ps.body = body;
            ps.exc = exc;
            // The short decay and material 0 push the decay times down to their floor of 20 ms;
            // the factor 0.999 only leaves room for float rounding.
            ps.decay = 50;
            ps.material = 0;
            r->slot(ps, 36, 100, false, block);
            for (int i = 0; i < int(block[H_N]); ++i)
                ASSERT_GE(brtest::tau(block, i), 0.02 * 0.999) << body << " " << exc << " " << i;
        }
    for (double decay : {50.0, 1.0}) {
        PS ps = standardPS();
        ps.decay = decay;
        ps.material = 0;
        r->slotGitarre(ps, 40, 100, false, block, 0, false, false);
        // The floor for the quick halves is 6 ms * 0.3, or 1.8 ms.
        for (int i = 0; i < int(block[H_N]); ++i) ASSERT_GE(brtest::tau(block, i), 0.006 * 0.3 * 0.999) << i;
        // the pairs' quick halves: 6 ms times their factor; the long halves at least 6 ms
        for (int i = 1; i < int(block[H_N]); i += 2) ASSERT_GE(brtest::tau(block, i), 0.006 * 0.999) << i;
    }
}

TEST(BrontalModen, PaareVonMembranUndGlocke)
{
    auto r = rechner();
    float block[kBlock];
    struct Fall {
        int body;
        double unten, oben;
    };
    for (Fall fall : {Fall{1, 0.9994, 1.0006}, Fall{3, 0.999, 1.001}}) {
        PS ps = standardPS();
        ps.body = fall.body;
        r->slot(ps, 48, 100, false, block);
        const Mode* k = r->kandidaten();
        const int m = r->kandidatenBehalten;
        // every mode of a pair has its partner at the other detuning
        int paare = 0;
        for (int i = 0; i < m; ++i) {
            const double f = k[i].f;
            // Looks for a partner above by the ratio of the two detunings, about 1.0012 for the
            // membrane and 1.002 for the bell. Since only the lower mode finds its partner this
            // way, each pair counts once.
            for (int j = 0; j < m; ++j)
                if (j != i && std::fabs(k[j].f / f - fall.oben / fall.unten) < 1e-9) ++paare;
        }
        EXPECT_GT(paare, fall.body == 1 ? 200 : 60);
        EXPECT_TRUE(std::is_sorted(k, k + m, [](const Mode& a, const Mode& b) { return a.f < b.f; }));
    }
}

TEST(BrontalModen, Anschlagstaerke0)
{
    auto r = rechner();
    float a[kBlock], b[kBlock];
    PS ps = standardPS();
    r->slot(ps, 60, 0, false, a);
    r->slot(ps, 60, 1, false, b);
    // Velocity 0 is played as 1, and the blocks have to match byte for byte.
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
    r->slotGitarre(ps, 60, 0, false, a, 0, false, false);
    r->slotGitarre(ps, 60, 127, false, b, 0, false, false);
    // The mode gain follows velocity to the power 1.35. As 0 counts as 1, the ratio is 127 to that
    // power, about 692.
    EXPECT_NEAR(b[4] / a[4], std::pow(127.0, 1.35), 1e-3 * std::pow(127.0, 1.35));
    // The last flag lowers the gain to 0.86 of the normal stroke.
    r->slotGitarre(ps, 60, 127, false, a, 0, false, true);
    EXPECT_NEAR(a[4] / b[4], 0.86, 1e-6);
}

TEST(BrontalModen, GitarrenPaareUndChuck)
{
    auto r = rechner();
    float block[kBlock];
    PS ps = standardPS();
    r->slotGitarre(ps, 40, 100, false, block, 0, false, false);
    const Mode* k = r->kandidaten();
    // Partial n sits at 2n - 2 and 2n - 1: a lower, quickly fading half with factor 0.3 and a
    // higher, longer one with 1.15. Partial 28 ends at index 55, so index 56 is the first single
    // mode.
    for (int n = 1; n < 29; ++n) {
        EXPECT_EQ(k[2 * n - 2].c, 0.3) << n;
        EXPECT_EQ(k[2 * n - 1].c, 1.15) << n;
        EXPECT_LT(k[2 * n - 2].f, k[2 * n - 1].f);
    }
    EXPECT_EQ(k[56].c, 1.0);
    // A chuck makes no pairs, hence factor 1 throughout, and leaves out the noise bed.
    r->slotGitarre(ps, 40, 100, false, block, 0, true, false);
    for (int i = 0; i < r->kandidatenBehalten; ++i) EXPECT_EQ(k[i].c, 1.0);
    EXPECT_EQ(block[H_BED], 0);
    EXPECT_EQ(block[H_BEDDECAY], 0.99f);
}

TEST(BrontalModen, EcoHaeltPegelUndTonhoehe)
{
    for (int body = 0; body < 4; ++body) {
        double pegel[2], ton[2];
        for (int eco = 0; eco < 2; ++eco) {
            brtest::Motor m;
            brtest::setze(*m.e, "body", float(body));
            brtest::setze(*m.e, "g_eco", float(eco));
            // Without the noise bed, level and pitch come from the modes alone, whose number is
            // what eco changes.
            brtest::setze(*m.e, "bed", 0);
            m.e->note(brtest::an(48), 0);
            std::vector<float> L;
            brtest::rendere(*m.e, 24000, L);
            pegel[eco] = brtest::rms(L, 0, 24000);
            std::vector<float> teil(L.begin() + 2400, L.begin() + 2400 + 8192);
            // Finds the strongest peak between 60 and 2000 Hz, after the first 2400 samples, so
            // the check also holds for bodies whose loudest partial isn't the lowest.
            ton[eco] = brtest::spitze(teil, 60, 2000);
        }
        EXPECT_NEAR(20 * std::log10(pegel[1] / pegel[0]), 0, 1) << body;
        EXPECT_NEAR(brtest::cent(ton[1], ton[0]), 0, 1) << body;
    }
}
