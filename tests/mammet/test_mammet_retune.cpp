// Scale snapping and the partial retune.
#include "MammetDsp.h"
#include "MammetRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <vector>

namespace {

using namespace qivtarn;
using namespace qivtarn::mammet;

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;

TEST(MammetSkala, NearestStep)
{
    const std::vector<double> dur = {0, 200, 400, 500, 700, 900, 1100};
    // 61.0 lies 100 cents from both 60 and 62, and the tie goes down to 60. 71.6 is 1160 cents
    // above the root, nearer to the next period at 1200 than to the step at 1100, so it becomes
    // 72. 59.4 folds to 1140 in the octave below and lands on 59.
    const auto a = naechsteSkala({61.0, 61.2, 71.6, 59.4, 48.9}, 60, dur, 1200);
    EXPECT_EQ(a, (std::vector<double>{60.0, 62.0, 72.0, 59.0, 48.0}));
    // folded steps: -1200 is the root, 1400 is 200, -100 is 1100
    const auto b = naechsteSkala({61.0, 62.3, 58.8}, 60, {-1200, 1400, -100}, 1200);
    EXPECT_EQ(b, (std::vector<double>{60.0, 62.0, 59.0}));
    // With no steps every pitch goes to the root itself, not to its nearest octave: 71.0 becomes
    // 60, where a lone step 0 would give 72.
    EXPECT_EQ(naechsteSkala({71.0, 13.5}, 60, {}, 1200), (std::vector<double>{60.0, 60.0}));
    // a period of a fifth
    EXPECT_EQ(naechsteSkala({67.2, 74.1}, 60, {0}, 700), (std::vector<double>{67.0, 74.0}));
}

std::vector<double> ton(long n, std::initializer_list<std::pair<double, double>> teile)
{
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    for (auto [hz, a] : teile)
        for (long i = 0; i < n; ++i) x[size_t(i)] += a * std::sin(2 * kPi * hz * double(i) / kRate);
    return x;
}

// Frequency and amplitude of the strongest partial between lo and hi Hz, from
// a Hann-windowed transform of x[a, b) with log-parabolic interpolation.
std::pair<double, double> teilton(const std::vector<double>& x, long a, long b, double lo, double hi)
{
    // The Hann main lobe is 4 Hz wide for the 48000 samples used here. Zero padding to 2^20 points
    // sets the bins 0.046 Hz apart, so the peak is finely sampled. The range [a, b) must lie
    // inside x and hold at most nf samples.
    const long L = b - a;
    const long nf = 1L << 20;
    std::vector<double> w(static_cast<size_t>(nf), 0.0);
    double wsum = 0;
    for (long i = 0; i < L; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(L));
        w[size_t(i)] = x[size_t(a + i)] * h;
        // A sine of amplitude A peaks near A * wsum / 2, which the factor 2 / wsum in the return
        // value undoes.
        wsum += h;
    }
    const mammetdsp::RFFT fft{uint64_t(nf)};
    std::vector<mammetdsp::Komplex> X(size_t(nf / 2 + 1));
    fft.vor(w.data(), X.data());
    const double bin = double(kRate) / double(nf);
    long best = long(lo / bin);
    for (long k = long(lo / bin); k <= long(hi / bin); ++k)
        if (std::abs(X[size_t(k)]) > std::abs(X[size_t(best)])) best = k;
    // Reads one bin on either side of the peak, so lo must lie at least one bin above 0. A
    // magnitude of 0 would put an infinity into the parabola.
    const double p = std::log(std::abs(X[size_t(best - 1)])), q = std::log(std::abs(X[size_t(best)])),
                 r = std::log(std::abs(X[size_t(best + 1)]));
    const double d = 0.5 * (p - r) / (p - 2 * q + r);
    return {(double(best) + d) * bin, 2 * std::abs(X[size_t(best)]) / wsum};
}

// Snaps to semitones: all twelve steps are listed, and root 57 is the A at 220 Hz, so 110 Hz is a
// step as well.
Job retuneJob(double amount)
{
    Job job;
    job.scaleAmount = amount;
    job.noiseKeep = 1;
    job.attackKeep = 0;
    job.scaleRoot = 57;
    job.scaleCents = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
    return job;
}

TEST(MammetRetune, SteadySineKept)
{
    const auto x = ton(96000, {{437.3, 0.5}});
    // The old content must be replaced, since the full match below fails if the report is appended
    // to it.
    std::string text = "alt";
    const Kanaele y = retuneKern({x, x}, kRate, retuneJob(0), 0, text);
    ASSERT_EQ(y.size(), 2u);
    ASSERT_EQ(y[0].size(), x.size());
    const auto [f, a] = teilton(y[0], 24000, 72000, 300, 600);
    // A snap to the A at 440 Hz would move the tone by 2.7 Hz, well outside this tolerance.
    EXPECT_NEAR(f, 437.3, 1.0);
    EXPECT_NEAR(20 * std::log10(a / 0.5), 0.0, 0.5);
    EXPECT_EQ(y[0], y[1]);
    EXPECT_TRUE(std::regex_match(text, std::regex("harmonic families, tracks [0-9]+, frames [0-9]+, shifted 0"))) << text;
}

TEST(MammetRetune, HarmonicFamiliesAndPartials)
{
    // A2 30 cents sharp with five harmonics falling in strength
    const double f0 = 110 * std::exp2(0.3 / 12);
    const auto x = ton(96000, {{f0, 0.4}, {2 * f0, 0.2}, {3 * f0, 0.13}, {4 * f0, 0.1}, {5 * f0, 0.08}});
    auto cent = [](double a, double b) { return 1200 * std::log2(a / b); };
    for (bool einzeln : {false, true}) {
        Job job = retuneJob(1);
        job.scaleModel = einzeln;
        std::string text;
        const Kanaele y = retuneKern({x}, kRate, job, 0, text);
        double f[6];
        // Searches 33 Hz either side of h * 110. That takes in the sharp input too (its fifth
        // harmonic is at 560 Hz) and keeps out the neighbouring partials. f[0] stays unset.
        for (int h = 1; h <= 5; ++h) f[h] = teilton(y[0], 24000, 72000, (h - 0.3) * 110, (h + 0.3) * 110).first;
        EXPECT_NEAR(cent(f[1], 110), 0.0, 2.0) << einzeln;
        if (!einzeln) {
            // A family moves by one common interval, so each harmonic keeps its ratio to the
            // fundamental.
            for (int h = 2; h <= 5; ++h) EXPECT_NEAR(cent(f[h], h * f[1]), 0.0, 2.0) << h;
            EXPECT_EQ(text.rfind("harmonic families, ", 0), 0u);
        } else {
            // the fifth harmonic snaps to its own semitone, 14 cents off the series
            EXPECT_NEAR(cent(f[5], 5 * 110), 2800 - 1200 * std::log2(5.0), 2.0);
            // The fourth harmonic lies two octaves up, which is a step itself, so snapping it
            // alone leaves the ratio whole.
            EXPECT_NEAR(cent(f[4], 4 * f[1]), 0.0, 2.0);
            EXPECT_EQ(text.rfind("individual partials, ", 0), 0u);
        }
    }
}

// Reads the number after a word of the report. A missing word fails the test and gives -1, but the
// caller runs on.
long zahl(const std::string& text, const std::string& wort)
{
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, std::regex(wort + " ([0-9]+)"))) << text;
    return m.empty() ? -1 : std::stol(m[1]);
}

TEST(MammetRetune, SteadyPartialOneTrack)
{
    // a steady partial present in every frame keeps one track
    {
        std::string text;
        retuneKern({ton(96000, {{437.3, 0.5}})}, kRate, retuneJob(0), 0, text);
        EXPECT_EQ(zahl(text, "tracks"), 1) << text;
        // Counts one per partial and frame, with a frame every 1024 samples: 96000 / 1024 gives
        // 93, and one more makes 94.
        EXPECT_EQ(zahl(text, "frames"), 96000 / 1024 + 1) << text;
    }
}

TEST(MammetRetune, AtMost160PartialsPerFrame)
{
    // 170 steady exact-bin partials, every 17th four times weaker: only the
    // 160 strongest of a frame are moved, and with noiseKeep 0 the weak ten
    // are gone while the others pass.
    const double bin = 48000.0 / 8192;
    std::vector<double> x(96000, 0.0);
    for (int j = 0; j < 170; ++j) {
        const double hz = (20 + 12 * j) * bin, a = j % 17 == 0 ? 0.001 : 0.004;
        for (long i = 0; i < 96000; ++i) x[size_t(i)] += a * std::sin(2 * kPi * hz * double(i) / kRate + j);
    }
    Job job = retuneJob(0);
    job.noiseKeep = 0;
    std::string text;
    const Kanaele y = retuneKern({x}, kRate, job, 0, text);
    // The bound is 160 * 94 = 15040; moving all 170 partials in each frame would count 15980.
    EXPECT_LE(zahl(text, "frames"), 160 * (96000 / 1024 + 1));
    // j = 34 is a multiple of 17 and therefore weak, j = 35 is strong. Three bins either side stay
    // clear of the neighbours 12 bins away.
    const auto schwach = teilton(y[0], 24000, 72000, (20 + 12 * 34 - 3) * bin, (20 + 12 * 34 + 3) * bin);
    const auto stark = teilton(y[0], 24000, 72000, (20 + 12 * 35 - 3) * bin, (20 + 12 * 35 + 3) * bin);
    EXPECT_LT(schwach.second, 1e-4);
    EXPECT_NEAR(20 * std::log10(stark.second / 0.004), 0.0, 0.5);
}

// Sums the squared magnitudes from hz up to half the rate. Nothing is scaled by the length, so
// only results for signals of equal length can be compared.
double energieUeber(const std::vector<double>& x, double hz)
{
    const long n = long(x.size());
    const mammetdsp::RFFT fft{uint64_t(n)};
    std::vector<mammetdsp::Komplex> X(size_t(n / 2 + 1));
    fft.vor(x.data(), X.data());
    double e = 0;
    for (long k = long(hz * double(n) / kRate); k <= n / 2; ++k) e += std::norm(X[size_t(k)]);
    return e;
}

TEST(MammetRetune, NoiseKeepAttackKeepAndSilence)
{
    // a tone with faint noise: noiseKeep 0 drops the noise far from the tone
    std::vector<double> x = ton(48000, {{440, 0.5}});
    mammetdsp::PCG64 z(3);
    for (double& v : x) v += 0.005 * (z.uniform() - 0.5);
    for (long i = 24000; i < 48000; ++i) x[size_t(i)] = 0; // then silence
    Job job = retuneJob(0);
    std::string text;
    const Kanaele mit = retuneKern({x}, kRate, job, 0, text);
    job.noiseKeep = 0;
    const Kanaele ohne = retuneKern({x}, kRate, job, 0, text);
    EXPECT_LT(energieUeber(ohne[0], 3000), 0.01 * energieUeber(mit[0], 3000));
    // Demands exact zeros, not just a low level, from 8192 samples after the tone stops.
    for (long i = 24000 + 8192; i < 48000; ++i) ASSERT_EQ(ohne[0][size_t(i)], 0.0) << i;
    retuneKern({x}, kRate, job, 0.5, text);
    // scaleAmount is 0 here, so the shift comes from the argument 0.5 alone and must reach every
    // counted partial. The next check rules out that both numbers are 0.
    EXPECT_EQ(zahl(text, "shifted"), zahl(text, "frames"));
    EXPECT_GT(zahl(text, "shifted"), 0);

    // a partial whose phase jumps by half a turn every hop is never stable:
    // with attackKeep 1 nothing of it moves
    std::vector<double> s(96000);
    for (long i = 0; i < 96000; ++i) {
        const long hop = i / 1024;
        // The added phase runs through 0, 0.6π, 0, 0, 0, 1.2π over six hops and then repeats.
        s[size_t(i)] = 0.5 * std::sin(2 * kPi * 1000 * double(i) / kRate + (hop % 2) * kPi * 0.6 * double(hop % 3));
    }
    Job fest = retuneJob(1);
    fest.attackKeep = 1;
    std::string a, b;
    retuneKern({s}, kRate, fest, 0, a);
    fest.attackKeep = 0;
    retuneKern({s}, kRate, fest, 0, b);
    // The two jobs differ only in attackKeep, so the lower count comes from partials held back as
    // unstable.
    EXPECT_LT(zahl(a, "frames"), zahl(b, "frames"));
}

} // namespace
