// The Mammet toolkit against direct computations and NumPy reference values.
#include "MammetDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace qivtarn::mammetdsp;
using qivtarn::mammet::StftPlan;

// Checks transforms, the short-time analysis, the random generator and the small signal helpers,
// either against slow reference sums written here or against fixed expected numbers. The transform
// tests share two helpers: one makes repeatable input from a seed, the other computes the spectrum
// by definition. Error bounds on spectra grow with the signal level or the length, since rounding
// errors grow with them too. Each test builds its own plans and generators, so no state passes
// from one to the next.
constexpr double kPi = 3.14159265358979323846;

// Evaluates the DFT sum term by term in long double, so its own rounding stays below what is being
// tested. Neither direction divides by n, so the inverse is unscaled.
std::vector<Komplex> direkt(const std::vector<Komplex>& x, bool invers)
{
    const size_t n = x.size();
    std::vector<long double> c(n), s(n);
    for (size_t e = 0; e < n; ++e) {
        const long double w = (invers ? 2.0L : -2.0L) * 3.14159265358979323846264338L * (long double)e / (long double)n;
        c[e] = std::cos(w);
        s[e] = std::sin(w);
    }
    std::vector<Komplex> y(n);
    for (size_t k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        for (size_t j = 0; j < n; ++j) {
            // The angle repeats every n steps, so the product indexes a table of one turn: n = 45,
            // j = 7, k = 10 gives 70 % 45 = 25.
            const size_t e = (j * k) % n;
            re += x[j].real() * c[e] - x[j].imag() * s[e];
            im += x[j].real() * s[e] + x[j].imag() * c[e];
        }
        y[k] = Komplex(double(re), double(im));
    }
    return y;
}

// Steps a congruential generator that relies on unsigned wraparound, and keeps the top 24 bits,
// scaled to -0.5 up to but not including 0.5. The same seed gives the same values.
std::vector<Komplex> zufall(size_t n, unsigned saat)
{
    std::vector<Komplex> x(n);
    unsigned z = saat;
    auto r = [&z]() {
        z = z * 1664525u + 1013904223u;
        return double(z >> 8) / double(1u << 24) - 0.5;
    };
    for (auto& v : x) v = Komplex(r(), r());
    return x;
}

TEST(MammetDsp, RadixListsAndModes)
{
    struct Fall {
        uint64_t n;
        std::vector<int32_t> faktoren;
        bool bluestein;
    };
    // Fours are split off first, then a two, then odd primes in rising order: 1000 = 4·2·5·5·5. A
    // prime factor of 61 still runs directly, while 67 and 131 switch to Bluestein.
    const Fall faelle[] = {{2048, {4, 4, 4, 4, 4, 2}, false}, {4096, {4, 4, 4, 4, 4, 4}, false},
                           {3072, {4, 4, 4, 4, 4, 3}, false}, {1000, {4, 2, 5, 5, 5}, false},
                           {45, {3, 3, 5}, false},            {134, {2, 67}, true},
                           {131, {131}, true},                {122, {2, 61}, false},
                           {1, {}, false}};
    for (const Fall& f : faelle) {
        const CFFT p(f.n);
        EXPECT_EQ(p.faktoren, f.faktoren) << f.n;
        EXPECT_EQ(p.bluestein, f.bluestein) << f.n;
        if (f.bluestein) {
            // The convolution needs at least 2n - 1 points, 261 for n = 131 and 267 for n = 134,
            // and 512 is the next power of two for both.
            EXPECT_EQ(p.m, 512u);
        }
    }
}

TEST(MammetDsp, ComplexTransformEqualsTheDirectDft)
{
    for (const size_t n : {1, 2, 45, 122, 131, 134, 1000, 2048, 3072}) {
        const CFFT p(n);
        const auto x = zufall(n, unsigned(n));
        for (const bool invers : {false, true}) {
            const auto soll = direkt(x, invers);
            std::vector<Komplex> y(n);
            p.lauf(x.data(), y.data(), invers);
            double fehler = 0, pegel = 0;
            for (size_t k = 0; k < n; ++k) {
                fehler = std::max(fehler, std::abs(y[k] - soll[k]));
                pegel = std::max(pegel, std::abs(soll[k]));
            }
            // Measured against the largest reference bin, because single bins may be close to
            // zero.
            EXPECT_LT(fehler, 1e-9 * pegel) << n << " " << invers;
            // in place gives the same
            std::vector<Komplex> z = x;
            p.lauf(z.data(), z.data(), invers);
            for (size_t k = 0; k < n; ++k) ASSERT_EQ(z[k], y[k]) << n;
        }
        // forward then inverse multiplies by n
        std::vector<Komplex> y(n), z(n);
        p.lauf(x.data(), y.data(), false);
        p.lauf(y.data(), z.data(), true);
        for (size_t k = 0; k < n; ++k) ASSERT_LT(std::abs(z[k] - x[k] * double(n)), 1e-9 * double(n)) << n;
    }
}

TEST(MammetDsp, RealTransformRoundTrip)
{
    for (const size_t n : {1, 2, 7, 131, 2048, 1000}) {
        const RFFT p(n);
        std::vector<double> x(n);
        const auto z = zufall(n, 7);
        for (size_t i = 0; i < n; ++i) x[i] = z[i].real();
        // A real signal is described by n/2 + 1 bins with integer division: n = 7 gives 4, n =
        // 2048 gives 1025.
        std::vector<Komplex> X(n / 2 + 1);
        p.vor(x.data(), X.data());
        // the bins equal the direct DFT's
        std::vector<Komplex> xc(n);
        for (size_t i = 0; i < n; ++i) xc[i] = Komplex(x[i], 0);
        const auto soll = direkt(xc, false);
        for (size_t k = 0; k <= n / 2; ++k) ASSERT_LT(std::abs(X[k] - soll[k]), 1e-9 * double(n)) << n << " " << k;
        // the imaginary parts of bin 0 and n/2 are ignored
        X[0] += Komplex(0, 3.5);
        // Only an even length has a purely real last bin. For n = 7 bin 3 carries a real imaginary
        // part, and changing it would change the signal.
        if (n % 2 == 0) X[n / 2] += Komplex(0, -1.25);
        std::vector<double> y(n);
        p.rueck(X.data(), y.data());
        // Unlike the complex pair, the real inverse includes the division by n.
        for (size_t i = 0; i < n; ++i) ASSERT_NEAR(y[i], x[i], 1e-12) << n << " " << i;
    }
}

TEST(MammetDsp, ShortTimeTransform)
{
    const StftPlan plan(512, 256);
    std::vector<double> x(1000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.01 * double(i * i)) + 0.1;
    const auto frames = plan.stft(x);
    // Frames are centred on 0, 256, 512 and 768, that is 1 + 1000 / 256 = 4 of them.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].size(), 257u);
    // the first frame is centred on sample 0: zeros to its left
    std::vector<double> probe(512, 0.0);
    for (int j = 256; j < 512; ++j) probe[size_t(j)] = x[size_t(j - 256)] * plan.fenster[size_t(j)];
    std::vector<Komplex> soll(257);
    plan.rfft.vor(probe.data(), soll.data());
    for (size_t k = 0; k < 257; ++k) ASSERT_LT(std::abs(frames[0][k] - soll[k]), 1e-12);
    // overlap-add returns the signal
    const auto y = plan.istft(frames, 1000);
    ASSERT_EQ(y.size(), 1000u);
    // Samples from 768 on lie under the last frame alone, so matching there takes division by the
    // window weight at each sample; a constant gain would fail.
    for (size_t i = 0; i < 1000; ++i) ASSERT_NEAR(y[i], x[i], 1e-12) << i;
    EXPECT_EQ(plan.istft({}, 17), std::vector<double>(17, 0.0));
    // a periodic window: no zero at its far end
    EXPECT_EQ(plan.fenster[0], 0.0);
    EXPECT_GT(plan.fenster[511], 0.0);
}

TEST(MammetDsp, Pcg64MatchesNumpy)
{
    PCG64 g(1);
    // Index 1 is the high half of the 128-bit number, index 0 the low half.
    EXPECT_EQ(g.zustand[1], 0x9c5b484bfedb756cull);
    EXPECT_EQ(g.zustand[0], 0x2a6e7d6f320fbc7eull);
    EXPECT_EQ(g.inkrement[1], 0x922af2da2645f895ull);
    EXPECT_EQ(g.inkrement[0], 0xa19857b95740937bull);
    EXPECT_EQ(g.next64(), 0x8306bdf37922e4ffull);
    EXPECT_EQ(g.next64(), 0xf35196bbc152a866ull);
    EXPECT_EQ(g.next64(), 0x24e7a4f608ec18cdull);

    PCG64 p(1);
    EXPECT_EQ(p.permutation(10), (std::vector<long>{8, 4, 7, 0, 1, 2, 5, 9, 6, 3}));
    PCG64 u(1);
    EXPECT_EQ(u.uniform(), 0.5118216247002567);
    EXPECT_EQ(u.uniform(), 0.9504636963259353);
    EXPECT_EQ(u.uniform(), 0.14415961271963373);
    PCG64 m(1);
    EXPECT_EQ(m.permutation(4), (std::vector<long>{0, 1, 2, 3}));
    // The identity order still cost draws. Taking 32-bit halves, low one first, and masking them
    // yields 3, 3 (rejected, above 2), 2 and 1, which uses up two 64-bit outputs. The next uniform
    // value is therefore the third of the stream.
    EXPECT_EQ(m.uniform(), 0.14415961271963373);
    EXPECT_EQ(m.uniform(), 0.9486494471372439);
    // a single element draws nothing
    PCG64 e(1);
    EXPECT_EQ(e.permutation(1), (std::vector<long>{0}));
    EXPECT_TRUE(e.permutation(0).empty());
    EXPECT_EQ(e.uniform(), 0.5118216247002567);
}

TEST(MammetDsp, FindPeaks)
{
    struct Fall {
        std::vector<double> x;
        double h;
        long d;
        std::vector<long> soll;
    };
    // End samples never count as peaks, and a flat top reports its middle rounded down: (1 + 2) /
    // 2 = 1. With distance 4 the peak at 3 removes 1 and 5; the removed 5 no longer suppresses 8.
    // NaN compares false and so forms no peak.
    const Fall faelle[] = {
        {{1, 2}, 0, 1, {}},
        {{3, 3, 3, 3}, 0, 1, {}},
        {{1, 2, 3, 4, 5}, 0, 1, {}},
        {{0, 2, 2, 0}, 0, 1, {1}},             // flat top of two: its left sample
        {{0, 1, 3, 3, 3, 1}, 0, 1, {3}},       // the middle of a run of three
        {{0, 1, 2, 2}, 0, 1, {}},              // a flat run reaching the end
        {{0, 5, 0, 1, 0, 5, 0}, 0, 1, {1, 3, 5}},
        {{0, 5, 0, 1, 0, 5, 0}, 2, 1, {1, 5}}, // height
        {{0, 5, 0, 1, 0, 5, 0}, 0, 5, {5}},    // equal peaks closer than dMin: the later stays
        {{0, 5, 0, 7, 0, 5, 0}, 0, 3, {3}},
        {{0, 5, 0, 7, 0, 5, 0, 0, 4, 0}, 0, 4, {3, 8}},
        {{0, NAN, 0, 2, 0}, 0, 1, {3}},
    };
    for (const Fall& f : faelle) EXPECT_EQ(findPeaks(f.x.data(), long(f.x.size()), f.h, f.d), f.soll);
}

TEST(MammetDsp, GaussFilter)
{
    EXPECT_TRUE(gaussFilter({}, 2.0).empty());
    const std::vector<double> x = {1, 4, -2, 7, 0.5};
    // The radius is long(4 · 0.1 + 0.5) = 0, leaving a single weight of one, so equality is exact.
    EXPECT_EQ(gaussFilter(x, 0.1), x);
    for (double v : gaussFilter(std::vector<double>(9, 3.25), 1.5)) EXPECT_NEAR(v, 3.25, 1e-14);
    // shorter than the radius: reflected again and again, against a direct sum
    const double sigma = 3.0;
    const long r = long(4 * sigma + 0.5), L = 5;
    // Mirrors with the edge sample repeated, with period 2L = 10. Index -1 has remainder -1,
    // becomes 9 and reads x[0]; index 5 reads x[4]. The correction is needed because % keeps the
    // sign in C++.
    auto ref = [&](long i) {
        long p = i % (2 * L);
        if (p < 0) p += 2 * L;
        return p < L ? x[size_t(p)] : x[size_t(2 * L - 1 - p)];
    };
    double norm = 0;
    for (long j = -r; j <= r; ++j) norm += std::exp(-double(j * j) / (2 * sigma * sigma));
    const auto y = gaussFilter(x, sigma);
    for (long i = 0; i < L; ++i) {
        double s = 0;
        for (long j = -r; j <= r; ++j) s += std::exp(-double(j * j) / (2 * sigma * sigma)) / norm * ref(i + j);
        EXPECT_NEAR(y[size_t(i)], s, 1e-12) << i;
    }
}

TEST(MammetDsp, UnwrapMatchesNumpy)
{
    // The step from 3 to 6.5 exceeds π, so 2π is taken off, giving 0.2168. From 6.5 to -3 the step
    // is -9.5, which 4π turns into 3.066, so the last value ends at -3 + 2π.
    const auto u = unwrap({0, 3, 6.5, -3});
    ASSERT_EQ(u.size(), 4u);
    EXPECT_EQ(u[0], 0.0);
    EXPECT_EQ(u[1], 3.0);
    EXPECT_NEAR(u[2], 0.21681469282041377, 1e-15);
    EXPECT_NEAR(u[3], 3.2831853071795862, 1e-15);
    // a jump of exactly π upwards stays
    const auto v = unwrap({0, kPi});
    EXPECT_EQ(v[1], kPi);
}

} // namespace
