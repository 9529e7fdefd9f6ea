// The Cantil import's signal routines and vowel classes on synthetic signals.
#include "CantilImportIntern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace {

using namespace qivvst;

constexpr double kPi = 3.14159265358979323846;

std::vector<float> sinus(double hz, long n, double pegel = 0.5, double rate = 48000)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) x[size_t(i)] = float(pegel * std::sin(2 * kPi * hz * double(i) / rate));
    return x;
}

// A sung vowel: a glottal pulse train at f0 through resonators at F1, F2
// and a fixed F3, at 48 kHz.
std::vector<float> vokal(double f0, double F1, double F2, long n)
{
    std::vector<double> q(static_cast<size_t>(n), 0.0);
    const double periode = 48000.0 / f0;
    for (double t = 0; t < double(n); t += periode) {
        const long i = long(t);
        // a short asymmetric pulse
        for (int k = 0; k < 24 && i + k < n; ++k) q[size_t(i + k)] += (k < 16 ? std::sin(kPi * k / 16) : -0.5 * std::sin(kPi * (k - 16) / 8));
    }
    // the resonators in cascade, each with unit gain at DC, as a vocal tract
    auto resonanz = [&](std::vector<double>& x, double F, double B) {
        const double r = std::exp(-kPi * B / 48000), c = 2 * r * std::cos(2 * kPi * F / 48000);
        const double g = 1 - c + r * r;
        double y1 = 0, y2 = 0;
        for (double& v : x) {
            const double y = g * v + c * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            v = y;
        }
    };
    resonanz(q, F1, 60);
    resonanz(q, F2, 90);
    resonanz(q, std::max(2900.0, F2 + 500), 120);
    std::vector<float> x(static_cast<size_t>(n));
    double spitze = 1e-30;
    for (long i = 0; i < n; ++i) spitze = std::max(spitze, std::fabs(q[size_t(i)]));
    for (long i = 0; i < n; ++i) x[size_t(i)] = float(0.5 * q[size_t(i)] / spitze);
    return x;
}

double tonHz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

TEST(CantilAnalyse, ResamplePoly)
{
    const std::vector<double> x = {0.5, -1, 2, 0.25, 3};
    EXPECT_EQ(resamplePoly(x.data(), x.size(), 7, 7, 10, 8.6, 0.95), x);
    EXPECT_TRUE(resamplePoly(x.data(), 0, 160, 147, 16, 8.6, 0.95).empty());
    // 44100 to 48000 Hz reduces to 160/147
    std::vector<double> z(9000);
    for (size_t i = 0; i < z.size(); ++i) z[i] = std::sin(0.01 * double(i));
    const auto y = resamplePoly(z.data(), z.size(), 48000, 44100, 16, 8.6, 0.95);
    EXPECT_EQ(y.size(), size_t(std::ceil(9000.0 * 160 / 147)));
    EXPECT_EQ(y, resamplePoly(z.data(), z.size(), 160, 147, 16, 8.6, 0.95));
    // a constant: exact with up 1, within the ripple with up > 1
    const std::vector<double> eins(6000, 1.0);
    const auto ab = resamplePoly(eins.data(), eins.size(), 1, 3, 10, 8.6, 0.95);
    for (size_t i = 20; i + 20 < ab.size(); ++i) ASSERT_NEAR(ab[i], 1.0, 1e-12) << i;
    const auto auf = resamplePoly(eins.data(), eins.size(), 160, 147, 16, 8.6, 0.95);
    for (size_t i = 40; i + 40 < auf.size(); ++i) ASSERT_NEAR(auf[i], 1.0, 2e-3) << i;
}

TEST(CantilAnalyse, PolyFilterCache)
{
    // a fresh thread starts with an empty cache
    std::thread([] {
        double summe = 0;
        const std::vector<double>& a = polyFilter(3, 2, 10, 8.6, 0.95);
        for (double t : a) summe += t;
        EXPECT_NEAR(summe, 3.0, 1e-12);
        EXPECT_EQ(&polyFilter(3, 2, 10, 8.6, 0.95), &a); // cached: no redesign
        for (int k = 2; k <= 7; ++k) polyFilter(1, k + 1, 10, 8.6, 0.95);
        EXPECT_EQ(polyFilterImCache(), 7u);
        polyFilter(1, 20, 10, 8.6, 0.95);
        EXPECT_EQ(polyFilterImCache(), 1u); // the eighth alone
    }).join();
}

TEST(CantilAnalyse, FftVor)
{
    for (int n = 8; n <= 8192; n *= 2) {
        std::vector<double> re(static_cast<size_t>(n), 0.0), im(static_cast<size_t>(n), 0.0);
        re[0] = 1;
        fftVor(re.data(), im.data(), n);
        for (int k = 0; k < n; ++k) ASSERT_NEAR(re[size_t(k)], 1.0, 1e-12);
        std::fill(re.begin(), re.end(), 1.0);
        std::fill(im.begin(), im.end(), 0.0);
        fftVor(re.data(), im.data(), n);
        EXPECT_NEAR(re[0], n, 1e-9);
        for (int k = 1; k < n; ++k) ASSERT_LT(std::hypot(re[size_t(k)], im[size_t(k)]), 1e-9);
        // against a direct DFT
        std::vector<double> xr(static_cast<size_t>(n)), xi(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            xr[size_t(i)] = std::sin(0.37 * i * i);
            xi[size_t(i)] = std::cos(1.3 * i);
        }
        re = xr;
        im = xi;
        fftVor(re.data(), im.data(), n);
        for (int k = 0; k < n; k += std::max(1, n / 64)) {
            long double sr = 0, si = 0;
            for (int j = 0; j < n; ++j) {
                const long double w = -2.0L * 3.14159265358979323846264338L * (long double)((long(j) * k) % n) / n;
                sr += xr[size_t(j)] * std::cos(w) - xi[size_t(j)] * std::sin(w);
                si += xr[size_t(j)] * std::sin(w) + xi[size_t(j)] * std::cos(w);
            }
            ASSERT_NEAR(re[size_t(k)], double(sr), 1e-9 * n) << n << " " << k;
            ASSERT_NEAR(im[size_t(k)], double(si), 1e-9 * n) << n << " " << k;
        }
    }
}

TEST(CantilAnalyse, PeriodicitySpectrumAndKernel)
{
    const auto s = sinus(200, 4000);
    EXPECT_GT(kperiodik(s.data(), 4000, 0, 2000), 0.99);
    EXPECT_EQ(kperiodik(s.data(), 4000, 0, 255), 0.0);
    EXPECT_EQ(kperiodik(s.data(), 900, 0, 2000), 0.0); // 900 − 645 < 256
    const std::vector<float> still(4000, 0.0f);
    EXPECT_EQ(kperiodik(still.data(), 4000, 0, 2000), 0.0);

    const auto nullen = [](const SpektrumMerkmale& m) {
        return m.hochAnteil == 0 && m.schwerpunkt == 0 && m.baender[0] == 0 && m.baender[4] == 0;
    };
    EXPECT_TRUE(nullen(kspektrum(still.data(), 0, 4000)));
    EXPECT_TRUE(nullen(kspektrum(s.data(), 100, 100)));
    // 1024 samples are one frame, 1025 two: a click at 1024 is seen only then
    std::vector<float> klick(2000, 0.0f);
    klick[1024] = 1;
    EXPECT_TRUE(nullen(kspektrum(klick.data(), 0, 1024)));
    EXPECT_FALSE(nullen(kspektrum(klick.data(), 0, 1025)));
    const auto hoch = sinus(5000, 8000);
    EXPECT_GT(kspektrum(hoch.data(), 0, 8000).hochAnteil, 0.99);
    EXPECT_NEAR(kspektrum(hoch.data(), 0, 8000).schwerpunkt, 5000, 100);
    EXPECT_GT(kspektrum(s.data(), 0, 4000).baender[0], 0.99);

    const auto& t = kernel();
    ASSERT_EQ(t.size(), 8194u);
    EXPECT_EQ(t[0], 1.0);
    for (int k = 1; k <= 15; ++k) EXPECT_LT(std::fabs(t[size_t(512 * k)]), 1e-12) << k;
    EXPECT_EQ(t[8192], 0.0);
    EXPECT_EQ(t[8193], 0.0);
}

TEST(CantilVokal, RootsSlopesAndMethods)
{
    // (z² + 0.25)(z² − z + 0.5)… : a product of known quadratics of degree 13
    // with one real root
    std::vector<std::complex<double>> soll;
    std::vector<std::complex<double>> poly = {1.0};
    auto mal = [&](std::complex<double> w) {
        std::vector<std::complex<double>> neu(poly.size() + 1, 0.0);
        for (size_t i = 0; i < poly.size(); ++i) {
            neu[i] += poly[i];
            neu[i + 1] -= poly[i] * w;
        }
        poly = neu;
        soll.push_back(w);
    };
    for (int k = 0; k < 6; ++k) {
        const auto w = std::polar(0.6 + 0.05 * k, 0.3 + 0.45 * k);
        mal(w);
        mal(std::conj(w));
    }
    mal(-0.4);
    std::vector<double> a;
    for (const auto& c : poly) a.push_back(c.real());
    ASSERT_EQ(a.size(), 14u);
    const auto z = aberthWurzeln(a);
    for (const auto& w : soll) {
        double naechste = 1e9;
        for (const auto& r : z) naechste = std::min(naechste, std::abs(r - w));
        EXPECT_LT(naechste, 1e-9);
    }
    // slopes of a monotone set, by hand
    const auto d = pchipSteigungen({0, 1, 3}, {0, 1, 2});
    EXPECT_NEAR(d[0], 3.5 / 3, 1e-15);
    EXPECT_NEAR(d[1], 9.0 / 13, 1e-15);
    EXPECT_NEAR(d[2], 0.5 / 3, 1e-15);
    EXPECT_EQ(pchipSteigungen({0, 2}, {1, 5}), (std::vector<double>{2, 2}));
    // below 140 Hz Burg (f0 plays no part), from 140 Hz the harmonic envelope
    std::vector<double> rahmen(441);
    for (size_t i = 0; i < rahmen.size(); ++i) rahmen[i] = std::sin(0.3 * double(i)) + 0.3 * std::sin(1.1 * double(i));
    EXPECT_EQ(lpcHuellkurve(rahmen, tonHz(49), 13), lpcHuellkurve(rahmen, 100, 13));
    EXPECT_NE(lpcHuellkurve(rahmen, tonHz(50), 13), lpcHuellkurve(rahmen, tonHz(49), 13));
    EXPECT_NE(lpcHuellkurve(rahmen, tonHz(50), 13), lpcHuellkurve(rahmen, 150, 13));
}

TEST(CantilVokal, DecisionRules)
{
    // the harmonic exclusion applies from note 54, not at 53
    const double f54 = tonHz(54), f53 = tonHz(53);
    EXPECT_FALSE(formantZaehlt(3 * f54, 40, f54));
    EXPECT_TRUE(formantZaehlt(3 * f53, 40, f53));
    EXPECT_TRUE(formantZaehlt(3.5 * f54, 40, f54));
    EXPECT_FALSE(formantZaehlt(700, 460, 200)); // too wide
    // medians between "a" and "o" of the higher singer: margin 0.4
    auto liste = [](double v) { return std::vector<double>(6, v); };
    const double F1 = std::exp(0.625 * std::log(936) + 0.375 * std::log(580));
    const double F2 = std::exp(0.625 * std::log(1551) + 0.375 * std::log(1000));
    EXPECT_EQ(vokalAusFormanten(liste(F1), liste(F2), tonHz(58)), 2);  // margin 0.3 suffices
    EXPECT_EQ(vokalAusFormanten(liste(F1), liste(F2), tonHz(59)), -1); // 0.5 needed
    // spread: 0.25 passes up to note 58, not from 59 on
    const double e = std::exp(0.25);
    const std::vector<double> f1 = {936 / e, 936 * e, 936 / e, 936 * e}, f2 = {1551 / e, 1551 * e, 1551 / e, 1551 * e};
    EXPECT_EQ(vokalAusFormanten(f1, f2, tonHz(58)), 2);
    EXPECT_EQ(vokalAusFormanten(f1, f2, tonHz(59)), -1);
    // equally far from two centroids: no class
    const double m1 = std::exp(0.5 * (std::log(936) + std::log(580))), m2 = std::exp(0.5 * (std::log(1551) + std::log(1000)));
    EXPECT_EQ(vokalAusFormanten(liste(m1), liste(m2), tonHz(60)), -1);
    // fewer than four frames
    EXPECT_EQ(vokalAusFormanten({936, 936, 936}, {1551, 1551, 1551}, tonHz(60)), -1);
    // on a centroid exactly
    EXPECT_EQ(vokalAusFormanten(liste(437), liste(2761), tonHz(60)), 4);
}

TEST(CantilVokal, SyntheticVowels)
{
    struct Fall {
        int note;
        double F1, F2;
        int klasse;
    };
    // at the higher pitch the harmonic envelope pulls F1 towards the second
    // harmonic: the synthetic i is a closed one
    for (const Fall f : {Fall{48, 768, 1333, 2}, Fall{48, 342, 2322, 4}, Fall{60, 936, 1551, 2}, Fall{60, 350, 2761, 4}}) {
        const auto x = vokal(tonHz(f.note), f.F1, f.F2, 36000);
        EXPECT_EQ(vokalEinordnen(x.data(), 36000, f.note), f.klasse) << f.note << " " << f.F1;
    }
    const std::vector<float> still(36000, 0.0f);
    EXPECT_EQ(vokalEinordnen(still.data(), 36000, 60), -1);
    const auto a = vokal(tonHz(60), 936, 1551, 36000);
    EXPECT_EQ(vokalEinordnen(a.data(), 1915, 60), -1);
    EXPECT_EQ(vokalEinordnen(a.data(), 4075, 60), -1);
}

} // namespace
