// The windowed-sinc converter on its own: its table, DC gain, pass band and
// stop band, and that it behaves the same however its input is cut up.
#include "Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using qivvst::Resampler;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Pushes a whole signal through in blocks of `stueck`, collecting the output.
std::vector<float> durch(Resampler& r, const std::vector<float>& ein, int stueck)
{
    std::vector<float> aus, ol(4096), orr(4096);
    for (size_t p = 0; p < ein.size(); p += size_t(stueck)) {
        const int n = int(std::min(ein.size() - p, size_t(stueck)));
        const int k = r.push(ein.data() + p, ein.data() + p, n, ol.data(), orr.data(), int(ol.size()));
        aus.insert(aus.end(), ol.begin(), ol.begin() + k);
    }
    return aus;
}

std::vector<float> sinus(double f, double rate, int n)
{
    std::vector<float> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        s[size_t(i)] = float(std::sin(2 * kPi * f * i / rate));
    return s;
}

// Level of frequency f in x (rate fs), by correlation over a Hann window.
double pegel(const std::vector<float>& x, size_t von, size_t n, double f, double fs)
{
    double re = 0, im = 0, w = 0;
    for (size_t i = 0; i < n; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n));
        const double ph = 2 * kPi * f * double(von + i) / fs;
        re += x[von + i] * h * std::cos(ph);
        im += x[von + i] * h * std::sin(ph);
        w += h;
    }
    return 2 * std::sqrt(re * re + im * im) / w;
}

} // namespace

struct Entwurf {
    double ein, aus;
    double schnitt;
    int halb;
};

TEST(Resampler, FilterDesignPerDirection)
{
    const Entwurf faelle[] = {
        {44100, 48000, 0.95, 18},
        {48000, 44100, 0.95 * 44100 / 48000, 20},
        {96000, 48000, 0.475, 35},
        {48000, 96000, 0.95, 18},
    };
    for (const Entwurf& e : faelle) {
        Resampler r;
        r.init(512, e.ein, e.aus);
        EXPECT_NEAR(r.schnitt, e.schnitt, 1e-9) << e.ein << " -> " << e.aus;
        EXPECT_EQ(r.halb, e.halb) << e.ein << " -> " << e.aus;
        EXPECT_EQ(r.tabelle.size(), size_t(1024 * (r.halb - 1) + 1028));
        EXPECT_EQ(r.verlaufL.size(), size_t(512 + 2 * r.halb + 4104));
        EXPECT_DOUBLE_EQ(r.verhaeltnis, e.ein / e.aus);
        // Centre tap is the cut-off (window 1); the ends are outside the window.
        EXPECT_FLOAT_EQ(r.tabelle[size_t(512 * r.halb)], float(r.schnitt));
        EXPECT_EQ(r.tabelle.front(), 0.0f);
        EXPECT_EQ(r.tabelle.back(), 0.0f);
    }
}

TEST(Resampler, TableIsKaiserWindowedSinc)
{
    Resampler r;
    r.init(512, 44100, 48000);
    const double c = r.schnitt, h = r.halb;
    for (int i : {1, 700, 4000, 9215, 9300, 12345, 17000, 18431}) {
        const double x = i / 512.0 - h, u = x / h;
        const double s = std::sin(kPi * c * x) / (kPi * x);
        const double w = Resampler::besselI0(9 * std::sqrt(1 - u * u)) / Resampler::besselI0(9);
        EXPECT_NEAR(r.tabelle[size_t(i)], s * w, 1e-7) << i;
    }
    EXPECT_NEAR(Resampler::besselI0(9), 1093.5883545113745, 1e-9);
}

TEST(Resampler, DcPassesWithinTolerance)
{
    struct Fall {
        double ein, aus, toleranz;
    };
    const Fall faelle[] = {
        {44100, 48000, 5e-5}, {48000, 44100, 5e-5}, {96000, 48000, 1e-4}, {48000, 96000, 1e-4},
        {88200, 48000, 1e-4}, {48000, 22050, 1e-4}, {192000, 48000, 1e-4}, {48000.5, 48000, 1e-4},
    };
    for (const Fall& f : faelle) {
        Resampler r;
        r.init(512, f.ein, f.aus);
        const auto aus = durch(r, std::vector<float>(20000, 1.0f), 512);
        ASSERT_GT(aus.size(), 4000u);
        double schlimmst = 0;
        for (size_t i = size_t(r.halb) * 4; i < aus.size(); ++i) // once the history is filled
            schlimmst = std::max(schlimmst, std::fabs(aus[i] - 1.0));
        EXPECT_LT(schlimmst, f.toleranz) << f.ein << " -> " << f.aus << ": " << schlimmst;
    }
}

TEST(Resampler, OutputCountFollowsTheRatio)
{
    Resampler r;
    r.init(512, 44100, 48000);
    const auto aus = durch(r, std::vector<float>(44100, 0.0f), 512);
    // One second in, one second out, short by the frames still inside the window.
    EXPECT_NEAR(double(aus.size()), 48000.0 - r.halb * 48000.0 / 44100, 3.0);
}

TEST(Resampler, ChunkingDoesNotChangeTheOutput)
{
    // Also across the frames where the read position lands on a whole sample.
    const auto s = sinus(997, 44100, 6000);
    Resampler a, b;
    a.init(512, 44100, 48000);
    b.init(512, 44100, 48000);
    const auto x = durch(a, s, 512), y = durch(b, s, 37);
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(x[i], y[i], 1e-6) << i;
}

TEST(Resampler, ResetStartsOver)
{
    const auto s = sinus(440, 96000, 3000);
    Resampler r;
    r.init(512, 96000, 48000);
    const auto erst = durch(r, s, 512);
    r.reset();
    EXPECT_EQ(r.fuellung, r.halb);
    EXPECT_EQ(r.pos, double(r.halb));
    EXPECT_EQ(durch(r, s, 512), erst);
}

TEST(Resampler, SineIsTimeAlignedInThePassBand)
{
    // Output frame j lies at input time j * ratio: a 1 kHz sine comes out as the
    // same sine sampled at the new rate, off only by the filter's ripple.
    struct Fall {
        double ein, aus, fehler;
    };
    for (const Fall& f : {Fall{44100, 48000, 2e-4}, Fall{48000, 44100, 2e-4}, Fall{96000, 48000, 2e-4}, Fall{48000, 96000, 2e-4}}) {
        Resampler r;
        r.init(512, f.ein, f.aus);
        const auto aus = durch(r, sinus(1000, f.ein, 30000), 512);
        double schlimmst = 0;
        for (size_t j = 200; j + 200 < aus.size(); ++j)
            schlimmst = std::max(schlimmst, std::fabs(aus[j] - std::sin(2 * kPi * 1000 * double(j) / f.aus)));
        EXPECT_LT(schlimmst, f.fehler) << f.ein << " -> " << f.aus << ": " << schlimmst;
    }
}

TEST(Resampler, StopBandOfTheKaiserDesign)
{
    // Down to 48 kHz from 96 kHz: content above the new Nyquist frequency is
    // removed instead of folding back. Measured here: -109 dB at 30 kHz, -95 dB
    // at 40 kHz, -108 dB at 60 kHz from 192 kHz.
    struct Fall {
        double ein, aus, f, alias, grenzeDb;
    };
    const Fall faelle[] = {
        {96000, 48000, 30000, 18000, -100},
        {96000, 48000, 40000, 8000, -90},
        {192000, 48000, 60000, 12000, -100},
    };
    for (const Fall& f : faelle) {
        Resampler r;
        r.init(512, f.ein, f.aus);
        const auto aus = durch(r, sinus(f.f, f.ein, int(f.ein)), 512);
        const double db = 20 * std::log10(pegel(aus, 1000, 16384, f.alias, f.aus) + 1e-30);
        EXPECT_LT(db, f.grenzeDb) << f.ein << " -> " << f.aus << " at " << f.f << " Hz: " << db << " dB";
        RecordProperty("stopband_db_" + std::to_string(int(f.f)), std::to_string(db));
    }
    // Up-sampling: the image of a 1 kHz tone at 44100 - 1000 Hz, which would land
    // at 4900 Hz, is suppressed.
    Resampler r;
    r.init(512, 44100, 48000);
    const auto aus = durch(r, sinus(1000, 44100, 44100), 512);
    const double db = 20 * std::log10(pegel(aus, 1000, 16384, 4900, 48000) + 1e-30);
    EXPECT_LT(db, -100) << db; // measured -110 dB
}

TEST(Resampler, TooLittleOutputSpaceNeverHangs)
{
    Resampler r;
    r.init(64, 44100, 48000);
    std::vector<float> ein(64, 0.5f), o(2);
    int summe = 0;
    for (int i = 0; i < 200; ++i)
        summe += r.push(ein.data(), ein.data(), 64, o.data(), o.data(), 2);
    EXPECT_GT(summe, 0);
    EXPECT_LE(r.fuellung, int(r.verlaufL.size()));
    EXPECT_EQ(r.push(nullptr, nullptr, 10, o.data(), o.data(), 2), 0);
}

TEST(Resampler, ReadyPhasesMatchTheInterpolatedTable)
{
    // Rates in a short whole-number ratio read precomputed coefficients; they
    // must give what interpolating the table for every frame gives.
    struct Fall {
        double ein, aus;
        int periode;
    };
    const Fall faelle[] = {
        {44100, 48000, 160}, {48000, 44100, 147}, {96000, 48000, 1}, {48000, 96000, 2},
        {88200, 48000, 80}, {32000, 48000, 3}, {48000, 22050, 147}, {48000.5, 48000, 0},
    };
    const auto s = sinus(3001, 44100, 12000);
    for (const Fall& f : faelle) {
        Resampler a, b;
        a.init(512, f.ein, f.aus);
        b.init(512, f.ein, f.aus, false);
        EXPECT_EQ(a.phasenPeriode(), f.periode) << f.ein << " -> " << f.aus;
        EXPECT_EQ(b.phasenPeriode(), 0);
        const auto x = durch(a, s, 512), y = durch(b, s, 173);
        // A frame whose read position lands on a whole sample may come out one
        // input frame later; its value is the same.
        ASSERT_LE(std::max(x.size(), y.size()) - std::min(x.size(), y.size()), 1u) << f.ein << " -> " << f.aus;
        for (size_t i = 0; i < std::min(x.size(), y.size()); ++i)
            ASSERT_NEAR(x[i], y[i], 2e-6) << f.ein << " -> " << f.aus << " frame " << i;
    }
}

TEST(Resampler, PlainAndAvxLoopsAgree)
{
    const auto s = sinus(5003, 48000, 9000);
    for (bool zeilen : {true, false})
        for (auto [ein, aus] : {std::pair{48000.0, 44100.0}, std::pair{96000.0, 48000.0}, std::pair{48000.0, 88200.0}}) {
            Resampler a, b;
            a.init(512, ein, aus, zeilen);
            b.init(512, ein, aus, zeilen);
            b.ohneAvx();
            const auto x = durch(a, s, 512), y = durch(b, s, 512);
            ASSERT_EQ(x.size(), y.size());
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(x[i], y[i], 1e-6) << ein << " -> " << aus << " frame " << i;
        }
}
