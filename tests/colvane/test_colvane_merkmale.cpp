// The fitter's features and its analysis of the target, on generated signals.
#include "ColvaneFitIntern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace qivcolvane;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> sinus(float hz, int n, float amp = 0.5f)
{
    std::vector<float> x(static_cast<size_t>(n));
    // The phase is worked out in double from the sample index and only the result is narrowed, so
    // a long tone doesn't drift in pitch from accumulated float error.
    for (int i = 0; i < n; ++i) x[size_t(i)] = amp * float(std::sin(2.0 * kPi * hz * i / 48000.0));
    return x;
}

// Harmonics 1..24 of f0 with the given levels (entry h-1), below 24 kHz.
std::vector<float> harmonisch(float f0, int n, const std::vector<float>& pegel)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    for (size_t h = 1; h <= pegel.size(); ++h) {
        // The cut at 23900 Hz keeps partials from folding back below 24 kHz as false tones. With
        // f0 = 2000, harmonic 11 at 22000 Hz is written and harmonic 12 at 24000 Hz is dropped.
        if (f0 * h >= 23900.0f || pegel[h - 1] == 0.0f) continue;
        // The offset of 0.3 rad per harmonic keeps the partials from all starting in phase; it
        // leaves their levels alone.
        for (int i = 0; i < n; ++i)
            x[size_t(i)] += pegel[h - 1] * float(std::sin(2.0 * kPi * f0 * h * i / 48000.0 + 0.3 * h));
    }
    return x;
}

} // namespace

TEST(ColvaneFft, GleichtDerDirektenTransformation)
{
    for (int n : {8, 512, 2048}) {
        std::mt19937 z(n);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<float> x(static_cast<size_t>(n));
        for (float& v : x) v = u(z);
        ReellFft fft(n);
        // Bins 0 to n/2 inclusive need n/2 + 1 entries, while the call below is given n/2, the
        // index of the last bin.
        std::vector<float> b(static_cast<size_t>(n / 2 + 1));
        std::vector<float> arbeit;
        fft.betraege(x.data(), b.data(), n / 2, arbeit);
        // The direct sum costs n steps per bin, so the larger sizes check only each 37th bin. The
        // last bin, n/2, is reached only at n = 8, since 37 divides neither 256 nor 1024.
        for (int k = 0; k <= n / 2; k += (n > 64 ? 37 : 1)) {
            double re = 0, im = 0;
            for (int j = 0; j < n; ++j) {
                re += x[size_t(j)] * std::cos(2 * kPi * k * j / n);
                im -= x[size_t(j)] * std::sin(2 * kPi * k * j / n);
            }
            // Magnitudes of random input grow roughly with the square root of n, and the tolerance
            // grows with them: about 0.003 at n = 8 and 0.045 at n = 2048.
            EXPECT_NEAR(b[size_t(k)], std::hypot(re, im), 1e-3 * std::sqrt(double(n))) << n << " bin " << k;
        }
    }
}

TEST(ColvaneMerkmale, BildAnzahlenJeLaenge)
{
    const FeatureExtractor fx;
    struct Fall { int n, f512, f2048, f4096, env; };
    // The counts fit hops of 256, 512 and 1024 samples and envelope blocks of 480. For 48000
    // samples, (48000 - 512) / 256 + 1 gives 186 whole frames. 2048 samples are shorter than a
    // 4096 frame and still yield one, while the envelope drops the incomplete fifth block.
    for (const Fall& f : {Fall {2048, 7, 1, 1, 4}, Fall {48000, 186, 90, 43, 100}}) {
        const SpectralFeatures s = fx.extract(sinus(440.0f, f.n));
        EXPECT_EQ(s.spec512.size(), size_t(f.f512) * 196) << f.n;
        EXPECT_EQ(s.spec2048.size(), size_t(f.f2048) * 788) << f.n;
        EXPECT_EQ(s.bark.size(), size_t(f.f2048) * 24) << f.n;
        EXPECT_EQ(s.spec4096.size(), size_t(f.f4096) * 1577) << f.n;
        EXPECT_EQ(s.envelope.size(), size_t(f.env)) << f.n;
    }
}

TEST(ColvaneMerkmale, DoppelteAmplitudeAendertNurRms)
{
    const FeatureExtractor fx;
    std::vector<float> x = harmonisch(180.0f, 12000, {1.0f, 0.5f, 0.3f, 0.2f, 0.1f});
    for (int i = 0; i < 12000; ++i) x[size_t(i)] *= float(std::exp(-i / 6000.0));
    std::vector<float> y = x;
    // Doubling a float is exact here, so any difference between the two feature sets comes from
    // the extractor's level normalisation.
    for (float& v : y) v *= 2.0f;
    const SpectralFeatures a = fx.extract(x), b = fx.extract(y);
    EXPECT_NEAR(b.rms, 2.0f * a.rms, 1e-6f);
    auto gleich = [](const std::vector<float>& p, const std::vector<float>& q, const char* was) {
        ASSERT_EQ(p.size(), q.size()) << was;
        for (size_t i = 0; i < p.size(); ++i) ASSERT_NEAR(p[i], q[i], 1e-4f) << was << " " << i;
    };
    gleich(a.spec512, b.spec512, "spec512");
    gleich(a.spec2048, b.spec2048, "spec2048");
    gleich(a.spec4096, b.spec4096, "spec4096");
    gleich(a.bark, b.bark, "bark");
    gleich(a.envelope, b.envelope, "envelope");
    // The envelope is scaled to its own peak before the logarithm: the loudest block becomes 16
    // and is stored as log1p(16), about 2.83, at any input gain.
    EXPECT_NEAR(*std::max_element(a.envelope.begin(), a.envelope.end()), std::log1p(16.0f), 1e-6f);
    EXPECT_FLOAT_EQ(a.envelope[0], std::log1p(16.0f)) << "a decaying tone is loudest in its first block";
}

TEST(ColvaneMerkmale, StilleGibtNullen)
{
    const FeatureExtractor fx;
    const SpectralFeatures s = fx.extract(std::vector<float>(5000, 0.0f));
    EXPECT_EQ(s.rms, 0.0f);
    for (const auto* v : {&s.spec512, &s.spec2048, &s.spec4096, &s.bark, &s.envelope}) {
        // An empty vector would let the loop below pass without checking a single value. The exact
        // zeros also rule out a NaN from dividing by the zero level.
        ASSERT_FALSE(v->empty());
        for (float x : *v) ASSERT_EQ(x, 0.0f);
    }
}

TEST(ColvaneMerkmale, BarkBaender)
{
    const FeatureExtractor fx;
    EXPECT_EQ(fx.barkBand[0], -1);
    EXPECT_EQ(fx.barkBand[1], -1);
    EXPECT_EQ(fx.barkBand[2], 0);
    EXPECT_GE(fx.barkBand[768], 0);
    for (int k = 769; k <= 1024; ++k) ASSERT_EQ(fx.barkBand[k], -1) << k;
    // Bins of a 2048 frame are 23.4375 Hz apart, so bin 768 lies at 18000 Hz. Bin 2 starts in band
    // 0, the order never falls, and bin 768 ends in band 23, so no bin between them is left
    // without a band.
    for (int k = 3; k <= 768; ++k) {
        ASSERT_GE(fx.barkBand[k], fx.barkBand[k - 1]) << k;
        ASSERT_LE(fx.barkBand[k], 23) << k;
    }
    EXPECT_EQ(fx.barkBand[768], 23);
}

TEST(ColvaneAnalyse, TonhoeheVonSinus)
{
    const FeatureExtractor fx;
    for (float hz : {220.0f, 440.0f}) {
        const std::vector<float> x = sinus(hz, 24000);
        FitResult r;
        analyseSample(x, fx.extract(x), r);
        EXPECT_NEAR(r.f0Hz, hz, hz * 0.002f);
        EXPECT_EQ(r.midiNote, hz == 220.0f ? 57 : 69);
        EXPECT_NEAR(r.fineSemis, 0.0f, 0.03f);
    }
}

TEST(ColvaneAnalyse, NoteUndFeinstimmung)
{
    struct Fall { float hz; int note; float fein; };
    for (const Fall& f : {Fall {440.0f, 69, 0.0f}, Fall {20.0f, 15, 0.4868f}, Fall {5000.0f, 111, 0.0762f},
                          Fall {220.0f, 57, 0.0f}}) {
        // Both outputs start at values that no case expects, so a call that left them unwritten
        // would fail.
        int32_t n = -1;
        float fein = 9.0f;
        noteAusHz(f.hz, n, fein);
        // The note is 69 + 12 * log2(hz / 440), split into the nearest integer and a remainder in
        // semitones. 20 Hz gives 15.4868, hence note 15 and 0.4868; 5000 Hz gives 111.0762.
        EXPECT_EQ(n, f.note) << f.hz;
        EXPECT_NEAR(fein, f.fein, 1e-4f) << f.hz;
    }
}

TEST(ColvaneAnalyse, RahmenDerVerfeinerung)
{
    using R = std::vector<std::pair<int, float>>;
    EXPECT_EQ(harmonischeRahmen(8192), (R {{0, 0.0f}}));
    EXPECT_EQ(harmonischeRahmen(2048), (R {{0, 0.0f}}));
    // Each pair is a start sample and its nominal time in seconds. The second frame would start at
    // 0.045 * 48000 = 2160, but 8192 samples must still fit, so it is pulled back to 10000 - 8192
    // = 1808. It keeps its nominal time, and the later frames are dropped.
    EXPECT_EQ(harmonischeRahmen(10000), (R {{0, 0.0f}, {1808, 0.045f}}));
    EXPECT_EQ(harmonischeRahmen(48000), (R {{0, 0.0f}, {2160, 0.045f}, {5280, 0.11f}, {9600, 0.2f}, {16320, 0.34f}}));
}

TEST(ColvaneAnalyse, VerfeinerungOhneRahmenGibtDenStartwert)
{
    // One frame is enough to pull a start value of 250 Hz to the real 300 Hz. The two inputs below
    // carry no usable level, so the start value must come back bit for bit.
    EXPECT_NEAR(harmonicPitch(sinus(300.0f, 8192), 250.0f), 300.0f, 1.0f);
    EXPECT_EQ(harmonicPitch(std::vector<float>(8192, 0.0f), 123.0f), 123.0f);
    EXPECT_EQ(harmonicPitch(std::vector<float>(20000, 1e-9f), 321.0f), 321.0f);
}

TEST(ColvaneAnalyse, ObertoeneUeber22560HzZaehlenNull)
{
    std::mt19937 z(7);
    std::normal_distribution<float> g(0.0f, 0.3f);
    std::vector<float> rauschen(16384);
    // Noise has energy at all frequencies, so a zero level can only come from the frequency limit
    // and not from a missing partial. At 2000 Hz, harmonic 11 lies at 22000 Hz and harmonic 12 at
    // 24000 Hz, one on each side of it.
    for (float& v : rauschen) v = g(z);
    SampleAnalysis a;
    harmonischeAnalyse(rauschen, 2000.0f, a);
    for (int h = 1; h <= 11; ++h) EXPECT_GT(a.harmonicLevel[h - 1], 0.0f) << h;
    for (int h = 12; h <= 24; ++h) EXPECT_EQ(a.harmonicLevel[h - 1], 0.0f) << h;
}

TEST(ColvaneAnalyse, StreckungWirdGefunden)
{
    // Partials stretched by B = 0.0021 (j = 6) are found at that stretch.
    const float f0 = 220.0f, B = 0.0021f;
    std::vector<float> x(16384, 0.0f);
    for (int h = 1; h <= 20; ++h) {
        // The max keeps harmonics 1 and 2 unstretched. Harmonic 10 gets sqrt(1 + 0.0021 * 96) =
        // 1.096 and moves from 2200 to about 2412 Hz.
        const double f = h * f0 * std::sqrt(1.0 + B * std::max(0, h * h - 4));
        if (f > 22000) break;
        for (size_t i = 0; i < x.size(); ++i) x[i] += float(0.3 / h * std::sin(2 * kPi * f * double(i) / 48000.0));
    }
    SampleAnalysis a;
    EXPECT_NEAR(harmonischeAnalyse(x, f0, a), B, 1e-6f);
    formerSchaetzung(B, a);
    // The estimate is a percentage of the stretch 0.0038, here about 55.3.
    EXPECT_NEAR(a.bronzeEst, 100.0f * B / 0.0038f, 1e-3f);
}

TEST(ColvaneAnalyse, HuellenWerte)
{
    SampleAnalysis a;
    // A peak in block 0 gives 7.5 ms and not 0, while a peak in block 3 below gives 3 * 7.5 = 22.5
    // ms.
    huellenWerte({std::log1p(16.0f), 1.0f, 0.5f, 0.2f}, a);
    EXPECT_FLOAT_EQ(a.attackMs, 7.5f);
    huellenWerte({0.1f, 0.5f, 1.0f, 2.0f, 1.0f, 1.0f}, a);   // loudest at block 3
    EXPECT_FLOAT_EQ(a.attackMs, 22.5f);
    // After the peak of 2 the envelope holds at 1, a ratio of 0.5. That gives 44 percent sustain
    // and 1020 ms decay.
    EXPECT_NEAR(a.sustainPct, 88.0f * 0.5f, 1e-4f);
    EXPECT_NEAR(a.decayMs, 1600.0f * 0.5f + 220.0f, 1e-3f);
}

TEST(ColvaneAnalyse, GitterZieleUndKammSchaetzung)
{
    SampleAnalysis a;
    // Lattice targets are measured against a slope of h^-0.9, so levels that follow this slope
    // exactly need no correction in any band.
    for (int h = 1; h <= 24; ++h) a.harmonicLevel[h - 1] = std::pow(float(h), -0.9f);
    gitterZiele(a);
    for (int k = 0; k < 24; ++k) EXPECT_NEAR(a.latticeTarget[k], 0.0f, 1e-4f) << k;

    // The even harmonics are never set here; the case relies on a new SampleAnalysis holding zero
    // levels.
    SampleAnalysis ungerade;
    ungerade.harmonicLevel[0] = 1.0f;
    for (int h = 3; h <= 13; h += 2) ungerade.harmonicLevel[h - 1] = 1.0f / h;
    formerSchaetzung(0.0f, ungerade);
    EXPECT_FLOAT_EQ(ungerade.combEst, 92.0f);

    SampleAnalysis gerade;
    // Even harmonics three times as strong as the odd ones are the opposite of a comb's odd-only
    // pattern; the estimate must stop at 0 and not go negative.
    for (int h = 3; h <= 14; ++h) gerade.harmonicLevel[h - 1] = h % 2 ? 0.1f : 0.3f;
    formerSchaetzung(0.0f, gerade);
    EXPECT_EQ(gerade.combEst, 0.0f);
}

TEST(ColvaneAnalyse, AnalyseVonTonMitUngeradenObertoenen)
{
    // A square-like tone through the whole analysis: pitch, odd-only comb estimate.
    std::vector<float> pegel(24, 0.0f);
    for (int h = 1; h <= 24; h += 2) pegel[size_t(h - 1)] = 0.5f / h;
    const std::vector<float> x = harmonisch(150.0f, 20000, pegel);
    const FeatureExtractor fx;
    FitResult r;
    const SampleAnalysis a = analyseSample(x, fx.extract(x), r);
    EXPECT_NEAR(r.f0Hz, 150.0f, 0.5f);
    EXPECT_EQ(r.inharmonicity, 0.0f);
    // The bound is looser than the 92 reached with ideal levels, because here the levels are
    // measured from audio and the even ones need not be exactly zero.
    EXPECT_GT(a.combEst, 85.0f);
}
