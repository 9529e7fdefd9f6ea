// Resampling, stretch, pitch shift and source pitch on synthetic signals.
#include "MammetDehnenIntern.h"
#include "MammetDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace qivtarn::mammet;

constexpr double kPi = 3.14159265358979323846;

std::vector<double> sinus(double hz, long n, double rate = 48000, double pegel = 0.5)
{
    std::vector<double> x(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) x[size_t(i)] = pegel * std::sin(2 * kPi * hz * double(i) / rate);
    return x;
}

// Frequency of the largest bin of a windowed 2^k transform around the middle.
double spitzeHz(const std::vector<double>& x, double rate)
{
    long n = 16384;
    while (n > long(x.size())) n /= 2;
    const long start = long(x.size()) / 2 - n / 2;
    std::vector<double> f(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) f[size_t(i)] = x[size_t(start + i)] * (0.5 - 0.5 * std::cos(2 * kPi * double(i) / n));
    const qivtarn::mammetdsp::RFFT p(n);
    std::vector<qivtarn::mammetdsp::Komplex> X(static_cast<size_t>(n / 2 + 1));
    p.vor(f.data(), X.data());
    long k = 1;
    for (long i = 1; i < n / 2; ++i)
        if (std::abs(X[size_t(i)]) > std::abs(X[size_t(k)])) k = i;
    const double a = std::abs(X[size_t(k - 1)]), b = std::abs(X[size_t(k)]), c = std::abs(X[size_t(k + 1)]);
    return (double(k) + 0.5 * (a - c) / (a - 2 * b + c)) * rate / n;
}

TEST(MammetDehnen, Resample)
{
    const auto x = sinus(1000, 4800);
    const auto y = resample(x, 1.0);
    ASSERT_EQ(y.size(), x.size());
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], x[i], 1e-9) << i;
    EXPECT_TRUE(resample({}, 2.0).empty());
    // n·r just above a whole number counts as that number
    EXPECT_EQ(resample(std::vector<double>(3), 1.0 / 3.0 + 1e-12).size(), 1u);
    EXPECT_EQ(resample(std::vector<double>(1000), 0.5).size(), 500u);
    // a 1 kHz tone at a third of the rate keeps its frequency (in the new rate)
    const auto z = resample(sinus(1000, 48000), 1.0 / 3.0);
    EXPECT_EQ(z.size(), 16000u);
    EXPECT_NEAR(spitzeHz(z, 16000), 1000, 1);
    // above the new Nyquist frequency a tone is filtered out
    double rest = 0;
    const auto w = resample(sinus(10000, 48000), 1.0 / 3.0);
    for (size_t i = 2000; i < 14000; ++i) rest = std::max(rest, std::fabs(w[i]));
    EXPECT_LT(rest, 1e-3);
}

TEST(MammetDehnen, StretchLengthsAndChannels)
{
    const auto x = sinus(440, 48000);
    EXPECT_EQ(intern::stretchKanaele({x}, 1.0)[0], x);
    EXPECT_EQ(zeitDehnen({x}, 2.0)[0].size(), 24000u);
    EXPECT_EQ(zeitDehnen({x}, 0.5)[0].size(), 96000u);
    // identical channels stay identical
    const auto paar = zeitDehnen({x, x}, 0.8);
    ASSERT_EQ(paar.size(), 2u);
    for (size_t i = 0; i < paar[0].size(); ++i) ASSERT_NEAR(paar[0][i], paar[1][i], 1e-12) << i;
    // a channel that is the reference shifted in phase keeps its offset: a
    // quarter period of 440 Hz is the cosine
    std::vector<double> cosinus(48000);
    for (size_t i = 0; i < cosinus.size(); ++i) cosinus[i] = 0.3 * std::cos(2 * kPi * 440 * double(i) / 48000);
    const auto versetzt = zeitDehnen({x, cosinus}, 0.5);
    // still a quarter period apart: uncorrelated at lag 0, in step once the
    // sine is moved a quarter period (27 samples at 440 Hz) on
    auto korrelation = [&](size_t lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 20000; i < 76000; ++i) {
            const double a = versetzt[0][i + lag], b = versetzt[1][i];
            ab += a * b;
            aa += a * a;
            bb += b * b;
        }
        return ab / std::sqrt(aa * bb);
    };
    EXPECT_LT(std::fabs(korrelation(0)), 0.05);
    EXPECT_GT(korrelation(27), 0.95);
}

TEST(MammetDehnen, ReferenceIsTheLoudestChannelTiesToTheFirst)
{
    // with equal energies channel 0 leads: it comes out as if alone, the
    // other one placed against it; with a silent channel 0 channel 1 leads
    const auto x = sinus(300, 24000);
    std::vector<double> minus = x;
    for (double& v : minus) v = -v;
    const auto gleich = zeitDehnen({x, minus}, 0.7), nur = zeitDehnen({x}, 0.7);
    for (size_t i = 0; i < gleich[0].size(); ++i) {
        ASSERT_NEAR(gleich[0][i], nur[0][i], 1e-12);
        ASSERT_NEAR(gleich[1][i], -nur[0][i], 1e-9);
    }
    std::vector<double> still(24000, 0.0);
    const auto laut = zeitDehnen({still, x}, 0.7);
    const auto allein = zeitDehnen({x}, 0.7);
    for (size_t i = 0; i < allein[0].size(); ++i) ASSERT_NEAR(laut[1][i], allein[0][i], 1e-12);
}

TEST(MammetDehnen, PitchShift)
{
    const auto x = sinus(440, 48000);
    EXPECT_EQ(tonVerschieben({x}, 0.0005)[0], x);
    const auto y = tonVerschieben({x, x}, 12.0);
    ASSERT_EQ(y.size(), 2u);
    EXPECT_EQ(y[0].size(), x.size());
    EXPECT_EQ(y[1].size(), x.size());
    EXPECT_NEAR(spitzeHz(y[0], 48000), 880, 3);
    const auto z = tonVerschieben({x}, -7.0);
    EXPECT_EQ(z[0].size(), x.size());
    EXPECT_NEAR(spitzeHz(z[0], 48000), 440 * std::exp2(-7.0 / 12), 3);
}

TEST(MammetQuellton, DetectorsFindTheNote)
{
    struct Fall {
        double hz, note;
    };
    for (const Fall f : {Fall{440, 69}, Fall{261.63, 60}})
        for (const bool spektral : {true, false}) {
            std::string meldung;
            const double n = quellTonMidi({sinus(f.hz, 48000)}, 48000, spektral, meldung);
            EXPECT_TRUE(meldung.empty()) << meldung;
            EXPECT_NEAR(n, f.note, 0.05) << f.hz << " " << spektral;
        }
}

TEST(MammetQuellton, FailuresAndTheirMessages)
{
    const std::string kAnker = "No stable source anchor: set SourceNote manually or PitchMode Off";
    const std::string kTon = "No confident source pitch: set Auto pitch Off and Source note manually, or Pitch Off";
    struct Fall {
        std::vector<double> x;
        bool spektral;
        std::string meldung;
    };
    const Fall faelle[] = {
        {std::vector<double>(48000, 0.0), true, kAnker},
        {std::vector<double>(48000, 0.0), false, kTon},
        {sinus(40, 48000), true, kAnker},
        {sinus(1600, 48000), true, kAnker},
        {sinus(440, 1791 * 3), false, kTon}, // 1791 samples at 16 kHz
        {sinus(440, 2047 * 3), true, kAnker}, // 2047 samples at 16 kHz
    };
    for (const Fall& f : faelle) {
        std::string meldung;
        EXPECT_EQ(quellTonMidi({f.x}, 48000, f.spektral, meldung), 0.0);
        EXPECT_EQ(meldung, f.meldung);
    }
}

TEST(MammetQuellton, WeakFundamentalAndSilentRightChannel)
{
    // fundamental at 18 % of its strongest partial (the third)
    std::vector<double> x(48000);
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / 48000;
        x[i] = 0.09 * std::sin(2 * kPi * 200 * t) + 0.2 * std::sin(2 * kPi * 400 * t) + 0.5 * std::sin(2 * kPi * 600 * t);
    }
    std::string meldung;
    EXPECT_NEAR(quellTonMidi({x}, 48000, true, meldung), 12 * std::log2(200.0 / 440) + 69, 0.05);
    EXPECT_TRUE(meldung.empty());
    // a stereo source with a silent right channel: analysed from the left
    const double n = quellTonMidi({sinus(440, 48000), std::vector<double>(48000, 0.0)}, 48000, false, meldung);
    EXPECT_NEAR(n, 69, 0.05);
    EXPECT_TRUE(meldung.empty());
}

} // namespace
