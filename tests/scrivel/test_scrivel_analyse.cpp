// Sample analysis into tables, on synthetic signals.
#include "ScrivelAnalyse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace qivtarn;
using analyse_detail::Spitzen;

namespace {

// Builds signals whose analysis can be worked out by hand and compares frame counts, root, levels
// and ratios with it. Whole signals go through scrivelAnalyse; the steps in analyse_detail, which
// are peak picking, tracking and the paired transform, are also tested alone on small inputs.
// Results are flat arrays with 32 cells per frame, so cell c of frame f is at f * 32 + c.
std::vector<float> ton(double rate, double sekunden, std::initializer_list<std::pair<double, double>> teile,
                       int64_t ab = 0)
{
    std::vector<float> x(size_t(rate * sekunden), 0.0f);
    for (size_t i = size_t(ab); i < x.size(); ++i) {
        double v = 0;
        for (auto [f, a] : teile) v += a * std::sin(2 * M_PI * f * double(i) / rate);
        x[i] = float(v);
    }
    return x;
}

TEST(ScrivelAnalyse, CutAndFrameLength)
{
    // Ten seconds at 10 ms would need 1000 frames and are cut to 512, which is 5120 ms. The hop is
    // held between 5 and 40 ms: a request for 2 gives 200 frames in one second, a request for 100
    // gives 25.
    struct Fall {
        double sekunden, hop;
        bool gekuerzt;
        int nfr;
        double hopWirklich;
    } faelle[] = {{10, 10, true, 512, 10}, {10, 40, false, 250, 40}, {1, 2, false, 200, 5}, {1, 100, false, 25, 40}};
    for (const Fall& f : faelle) {
        std::vector<float> x(size_t(48000 * f.sekunden), 0.0f);
        const AnalyseErgebnis e = scrivelAnalyse(x.data(), int64_t(x.size()), 48000, 0, f.hop);
        EXPECT_EQ(e.gekuerzt, f.gekuerzt) << f.hop;
        EXPECT_EQ(e.nfr, f.nfr) << f.hop;
        EXPECT_EQ(e.hopMs, f.hopWirklich) << f.hop;
        if (f.gekuerzt) {
            EXPECT_NEAR(e.dauerMs, 5120, 1e-9);
        }
        // Silence: the default root and the harmonic series at level 0.
        EXPECT_EQ(e.grundtonHz, 220);
        ASSERT_EQ(e.pegel.size(), size_t(f.nfr) * 32);
        for (size_t i = 0; i < e.pegel.size(); ++i) {
            ASSERT_EQ(e.pegel[i], 0.0f);
            ASSERT_EQ(e.verhaeltnis[i], float(i % 32 + 1));
        }
    }
    // No samples at all still yield one frame and the default root, so a caller never gets an
    // empty table.
    const AnalyseErgebnis leer = scrivelAnalyse(nullptr, 0, 48000, 1, 10);
    EXPECT_EQ(leer.nfr, 1);
    EXPECT_EQ(leer.grundtonHz, 220);
}

TEST(ScrivelAnalyse, RootOfASineAndOfAMissingFundamental)
{
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        const auto x = ton(rate, 0.5, {{440, 0.5}});
        const AnalyseErgebnis e = scrivelAnalyse(x.data(), int64_t(x.size()), rate, 0, 10);
        EXPECT_NEAR(e.grundtonHz, 440, 0.5) << rate;
        float groesster = 0;
        for (int f = 0; f < e.nfr; ++f) {
            groesster = std::max(groesster, e.pegel[size_t(f * 32)]);
            // The ratio is judged just in frames where the tone is strong.
            if (e.pegel[size_t(f * 32)] > 0.5f) {
                EXPECT_NEAR(e.verhaeltnis[size_t(f * 32)], 1.0, 0.001) << rate;
            }
        }
        // Levels are scaled to the loudest cell: a sine of amplitude 0.5 still peaks at 1.
        EXPECT_FLOAT_EQ(groesster, 1.0f) << rate;
    }
    // Harmonics two to six of 200 Hz, without 200 itself.
    const auto y = ton(48000, 0.5, {{400, 0.2}, {600, 0.2}, {800, 0.2}, {1000, 0.2}, {1200, 0.2}});
    const AnalyseErgebnis e = scrivelAnalyse(y.data(), int64_t(y.size()), 48000, 0, 10);
    EXPECT_NEAR(e.grundtonHz, 200, 0.5);
    // Harmonic cells: nothing at the missing fundamental, the second harmonic sounds.
    EXPECT_EQ(e.pegel[size_t(20 * 32)], 0.0f);
    EXPECT_GT(e.pegel[size_t(20 * 32 + 1)], 0.1f);
}

TEST(ScrivelAnalyse, WindowLengthFollowsTheRate)
{
    // A sine that starts at 20000 samples reaches frame 17 of a 96 kHz
    // analysis only through its 8192-sample window.
    const auto x = ton(96000, 0.5, {{1000, 0.5}}, 20000);
    // A hop is 960 samples. Counted from a centre at 17 * 960 = 16320, half a window of 4096
    // reaches 20416, past the start of the tone; frame 16 ends at 19456. A window half as long
    // would first reach it at frame 19.
    const AnalyseErgebnis e = scrivelAnalyse(x.data(), int64_t(x.size()), 96000, 1, 10);
    int erster = -1;
    for (int f = 0; f < e.nfr && erster < 0; ++f)
        for (int c = 0; c < 32; ++c)
            if (e.pegel[size_t(f * 32 + c)] > 0) erster = f;
    EXPECT_EQ(erster, 17);
}

Spitzen spitzen(std::initializer_list<std::pair<double, double>> p)
{
    Spitzen s;
    for (auto [f, a] : p) {
        s.freq.push_back(f);
        s.amp.push_back(a);
    }
    return s;
}

TEST(ScrivelAnalyse, TracksTakeTheStrongerPeakAndEndAfterFourFrames)
{
    // The track at 1000 Hz goes on to 1015, which is further away but stronger than 995. The peak
    // left over opens a second track in frame 1.
    auto spuren = analyse_detail::spurenVerfolgen({spitzen({{1000, 1}}), spitzen({{995, 0.5}, {1015, 0.9}})});
    ASSERT_EQ(spuren.size(), 2u);
    EXPECT_EQ(spuren[0].freq.back(), 1015);
    EXPECT_EQ(spuren[1].freq.front(), 995);
    EXPECT_EQ(spuren[1].frames.front(), 1);
    // A return in frame 14 leaves three empty frames and continues the track; a return in frame 15
    // leaves four, so a new one starts.
    for (int luecke : {14, 15}) {
        std::vector<Spitzen> fr(16);
        fr[10] = spitzen({{1000, 1}});
        fr[size_t(luecke)] = spitzen({{1001, 1}});
        EXPECT_EQ(analyse_detail::spurenVerfolgen(fr).size(), luecke == 14 ? 1u : 2u) << luecke;
    }
}

TEST(ScrivelAnalyse, PairedTransformMatchesADirectTransform)
{
    const int M = 64;
    std::mt19937 z(3);
    std::normal_distribution<double> n;
    std::vector<double> a(M), b(M);
    for (int i = 0; i < M; ++i) {
        a[size_t(i)] = n(z);
        b[size_t(i)] = n(z);
    }
    // Direct sum over all samples, slow but simple enough to serve as the reference.
    auto direkt = [&](const std::vector<double>& x, int k) {
        std::complex<double> s = 0;
        for (int m = 0; m < M; ++m) s += x[size_t(m)] * std::polar(1.0, -2 * M_PI * k * m / M);
        return std::abs(s);
    };
    std::vector<double> ma, mb;
    analyse_detail::paarSpektren(a.data(), b.data(), M, ma, mb);
    for (int k = 0; k <= M / 2; ++k) {
        // The tolerance scales with the expected magnitude, so small bins are held to the same
        // relative precision.
        EXPECT_NEAR(ma[size_t(k)], direkt(a, k), 1e-9 * direkt(a, k)) << k;
        EXPECT_NEAR(mb[size_t(k)], direkt(b, k), 1e-9 * direkt(b, k)) << k;
    }
    // A null second signal counts as silence. Its expected value is zero, so that check needs an
    // absolute tolerance.
    analyse_detail::paarSpektren(a.data(), nullptr, M, ma, mb);
    for (int k = 0; k <= M / 2; ++k) {
        EXPECT_NEAR(ma[size_t(k)], direkt(a, k), 1e-9 * direkt(a, k)) << k;
        EXPECT_NEAR(mb[size_t(k)], 0.0, 1e-12);
    }
}

TEST(ScrivelAnalyse, PeakPickingRefinesAndPrunes)
{
    // A spectrum with one clean lobe and a weak neighbour within 10 bins.
    const int M = 1024;
    std::vector<double> mag(M / 2 + 1, 1e-3);
    // Equal neighbours at 99 and 101 leave the refined peak exactly on bin 100, 4687.5 Hz. The
    // lobe at 105 is five bins away and 20 times weaker, so it is dropped.
    mag[100] = 1;
    mag[99] = mag[101] = 0.5;
    mag[105] = 0.05;
    mag[104] = mag[106] = 0.01;
    const Spitzen s = analyse_detail::spitzen(mag.data(), M, 48000, 2, 64);
    ASSERT_EQ(s.freq.size(), 1u);
    EXPECT_NEAR(s.freq[0], 100 * 48000.0 / M, 1e-9);
    EXPECT_NEAR(s.amp[0], 2.0, 1e-12);
    // With this tiny factor in place of 2 even the main lobe is too weak to be kept.
    EXPECT_TRUE(analyse_detail::spitzen(mag.data(), M, 48000, 1e-12, 64).freq.empty());
    // Without peaks the root search answers 0, whereas the full analysis of silence reports 220.
    EXPECT_EQ(analyse_detail::grundton(Spitzen{}), 0);
}

} // namespace
