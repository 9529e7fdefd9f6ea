// The pitch and harmony blocks on frames from the engine's transform, with
// the key and chord of the context filled by the test.
#include "GlazardEffekt.h"
#include "Hilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace glazardtest;

namespace {

// Sines or single lines go through blocks 3, 5, 10 and 7, and the result is read from the same
// frame. A bin carries a magnitude and a frequency in units of bins, so a moved partial can be
// judged twice: by the bin where its peak lands and by the finer frequency stored there. Notes and
// chords come from the context, while glide and held phases live in the block.
struct TestFrame : TestFrameBasis {
    using TestFrameBasis::TestFrameBasis;

    // A windowed sine of amplitude 1 at hz; its main lobe reads the sine's frequency.
    void sinusFrame(double hz)
    {
        const int N = f.groesse;
        std::vector<float> x(static_cast<size_t>(N));
        for (int i = 0; i < N; ++i) x[size_t(i)] = float(std::sin(2 * kPi * hz * i / kRate) * (0.5 - 0.5 * std::cos(2 * kPi * i / N)));
        transformiere(x.data());
        for (int k = 0; k < f.bins; ++k) freq[size_t(k)] = float(k);
        const int k0 = int(std::lround(hz / f.binHz));
        // Up to seven bins around the peak take the sine's exact frequency in place of their
        // centres. 1000 Hz at 23.4375 Hz per bin is 42.67, so bins 40 to 46 all read 42.67. The
        // limits keep very low or high tones inside the arrays.
        for (int k = std::max(k0 - 3, 0); k <= std::min(k0 + 3, f.bins - 1); ++k) freq[size_t(k)] = float(hz / f.binHz);
        f.phasenNeu = false;
    }

    int spitze() const { return int(std::max_element(mag.begin(), mag.end()) - mag.begin()); }
    float spitzeHz() const { return freq[size_t(spitze())] * f.binHz; }
    // Largest magnitude within +-2 bins of hz.
    float bei(double hz) const
    {
        const int k0 = int(std::lround(hz / f.binHz));
        float m = 0;
        for (int k = std::max(k0 - 2, 0); k <= std::min(k0 + 2, f.bins - 1); ++k) m = std::max(m, mag[size_t(k)]);
        return m;
    }
};

// Twelve-tone equal temperament from C, or a scale of `stufen` steps given in cents.
struct Tonart {
    // Ascending once the constructor is done. k.skalaHz points into this vector, so it must not be
    // resized afterwards, and a copied Tonart would still point at the first one's notes.
    std::vector<float> hz;
    glazard::FrameKontext k;

    explicit Tonart(std::vector<float> cent = {}, bool hatSkala = false)
    {
        if (cent.empty())
            for (int s = 0; s < 12; ++s) cent.push_back(100.0f * s);
        // Note 60 lies nine semitones below 440 Hz: 440 * 2^(-9/12) = 261.63 Hz.
        const double grund = 440.0 * std::pow(2.0, (60 - 69) / 12.0);
        for (int e = -12; e <= 12; ++e)
            for (float c : cent) {
                const double f = grund * std::pow(2.0, (c + 1200.0 * e) / 1200.0);
                if (f >= 20 && f <= 20000) hz.push_back(float(f));
            }
        std::sort(hz.begin(), hz.end());
        k.skalaHz = hz.data();
        k.skalaAnzahl = int(hz.size());
        k.stufen = int(cent.size());
        k.hatSkala = hatSkala;
        k.grundHz = float(grund);
        k.zufall = 12345;
    }
};

std::unique_ptr<glazard::Stein> block(int typ)
{
    auto s = glazard::macheStein(typ);
    s->vorbereiten();
    return s;
}

TEST(GlazardShift, MitteGibtDasSpektrumZurueck)
{
    auto s = block(3);
    TestFrame fr(2048, nullptr);
    fr.sinusFrame(1000);
    const auto vorher = fr.mag;
    const float grenze = 1e-6f * *std::max_element(vorher.begin(), vorher.end());
    s->verarbeite(fr.f, 0.5f, 0.5f, 0);
    for (size_t k = 1; k < vorher.size(); ++k) {
        // Bins up to a millionth of the peak come back as exactly 0; the stronger ones return
        // within rounding. Bin 0 is left out of the comparison.
        if (vorher[k] > grenze) ASSERT_NEAR(fr.mag[k], vorher[k], 1e-5f * vorher[k]) << k;
        else ASSERT_EQ(fr.mag[k], 0.0f) << k;
    }
    EXPECT_TRUE(fr.f.phasenNeu);
}

TEST(GlazardShift, VerschiebtNachDemQuadratgesetzUndSpiegelt)
{
    struct Fall {
        float a, c;
        double ein, aus;
    };
    // With c at 0 the offset is 2000 * (2a - 1)^2 with the sign of 2a - 1: a = 0.75 gives +500, a
    // = 1 gives +2000, a = 0.25 gives -500. With c at 1 the output is 20000 - ein.
    for (const Fall fall : {Fall{0.75f, 0, 1000, 1500}, Fall{1, 0, 1000, 3000}, Fall{0.25f, 0, 3000, 2500},
                            Fall{0.5f, 1, 4000, 16000}, Fall{0.5f, 1, 16000, 4000}}) {
        auto s = block(3);
        TestFrame fr(2048, nullptr);
        fr.sinusFrame(fall.ein);
        const float m = *std::max_element(fr.mag.begin(), fr.mag.end());
        s->verarbeite(fr.f, fall.a, 0.5f, fall.c);
        EXPECT_NEAR(fr.spitze() * fr.f.binHz, fall.aus, fr.f.binHz) << fall.a << " " << fall.ein;
        EXPECT_NEAR(fr.spitzeHz(), fall.aus, 1.0) << fall.a << " " << fall.ein;
        if (fall.c == 1) {
            EXPECT_LT(fr.bei(fall.ein), 1e-6f * m) << "direct image at " << fall.ein;
        }
    }
}

TEST(GlazardSnap, StaerkeEinsZiehtInEinemFrameAufDieNote)
{
    Tonart t;
    for (double hz : {450.0, 1010.0, 3300.0}) {
        auto s = block(5);
        TestFrame fr(2048, &t.k);
        fr.sinusFrame(hz);
        s->verarbeite(fr.f, 1, 0, 0);
        // The nearest note by ratio, not by difference in Hz: 450 is 1.023 times 440, while 466.16
        // is 1.036 times 450, so 440 wins.
        const float soll = t.hz[size_t(std::min_element(t.hz.begin(), t.hz.end(), [&](float a, float b) {
                                      return std::fabs(std::log(a / hz)) < std::fabs(std::log(b / hz));
                                  }) - t.hz.begin())];
        EXPECT_NEAR(fr.spitzeHz(), soll, 0.01) << hz;
        EXPECT_NEAR(fr.spitze() * fr.f.binHz, soll, fr.f.binHz) << hz;
    }
}

TEST(GlazardSnap, GlideEinsNaehertSichMitZweiSekunden)
{
    Tonart t;
    // One block serves all frames because the glide's progress is kept in it; each new frame
    // brings 450 Hz in again.
    auto s = block(5);
    const double hz = 450, soll = 440;
    int n = 0;
    for (; n < 200; ++n) {
        TestFrame fr(2048, &t.k);
        fr.sinusFrame(hz);
        s->verarbeite(fr.f, 1, 1, 0);
        const double zeit = (n + 1) * fr.f.hopSek;
        // An exponential approach with a time constant of 2 s, already one hop along after the
        // first frame. After 200 frames, 2.13 s at a hop of 512 samples, 450 has come down to
        // about 443.4.
        const double erwartet = hz + (soll - hz) * (1 - std::exp(-zeit / 2));
        ASSERT_NEAR(fr.spitzeHz(), erwartet, 0.02) << "frame " << n;
    }
}

TEST(GlazardSnap, FokusOhneStaerkeStilltTeiltoeneZwischenDenNoten)
{
    Tonart t;
    auto s = block(5);
    const double halb = (440.0 + 466.1638) / 2;
    for (double hz : {440.0, halb}) {
        TestFrame fr(2048, &t.k);
        fr.sinusFrame(hz);
        const auto vorher = fr.mag;
        const int k0 = int(std::lround(hz / fr.f.binHz));
        s->verarbeite(fr.f, 0, 0, 1);
        if (hz == 440.0) EXPECT_NEAR(fr.mag[size_t(k0)], vorher[size_t(k0)], 1e-4f * vorher[size_t(k0)]);
        else EXPECT_LT(fr.mag[size_t(k0)], 1e-3f * vorher[size_t(k0)]);
        EXPECT_FALSE(fr.f.phasenNeu);
    }
}

TEST(GlazardSnapChord, OhneKontextBleibtDerFrameUnveraendert)
{
    for (int typ : {5, 10}) {
        auto s = block(typ);
        TestFrame fr(2048, nullptr);
        fr.sinusFrame(700);
        const auto m = fr.mag, f = fr.freq;
        s->verarbeite(fr.f, 1, 1, 1);
        EXPECT_EQ(fr.mag, m) << typ;
        EXPECT_EQ(fr.freq, f) << typ;
    }
}

TEST(GlazardChord, FormSechsGibtVierBilderHalberAmplitude)
{
    glazard::FrameKontext ktx;  // no key notes: plain ratios
    auto s = block(10);
    TestFrame fr(2048, &ktx);
    std::fill(fr.mag.begin(), fr.mag.end(), 0.0f);
    fr.mag[200] = 1000;  // on the bin centre: every image lands on a bin
    s->verarbeite(fr.f, 6.0f / 8, 1, 0);
    // Four images of 1000 / sqrt(4) = 500 keep the power of the single line: 4 * 500^2 = 1000^2.
    for (int k : {100, 200, 400, 800}) EXPECT_NEAR(fr.mag[size_t(k)], 500.0f, 0.01f) << k;
    double rest = 0;
    for (int k = 0; k < fr.f.bins; ++k)
        if (k != 100 && k != 200 && k != 400 && k != 800) rest += fr.mag[size_t(k)];
    EXPECT_EQ(rest, 0.0);
}

TEST(GlazardChord, StufenModusUeberFuenfStufen)
{
    Tonart t({0, 200, 400, 700, 900}, true);  // major pentatonic
    auto s = block(10);
    TestFrame fr(4096, &t.k);
    // The first note above 500 Hz is C at 523.25; from index j the table goes on with D, E, G and
    // A.
    const size_t j = size_t(std::find_if(t.hz.begin(), t.hz.end(), [](float h) { return h > 500; }) - t.hz.begin());
    fr.sinusFrame(t.hz[j]);
    s->verarbeite(fr.f, 2.0f / 8, 1, 0);  // major third and fifth: steps 2 and 4 of 7
    const float m = *std::max_element(fr.mag.begin(), fr.mag.end());
    // Steps 2 and 4 of 7, scaled to five steps, are 1.43 and 2.86. The nearest whole steps are 1
    // and 3, so D and G sound and E at j + 2 gets no image.
    EXPECT_GT(fr.bei(t.hz[j + 1]), 0.3f * m) << "third: one step up";
    EXPECT_GT(fr.bei(t.hz[j + 3]), 0.3f * m) << "fifth: three steps up";
    EXPECT_LT(fr.bei(t.hz[j + 2]), 0.02f * m);  // only the window's side lobes
}

TEST(GlazardChord, AkkordformenMitWenigerAlsZweiNotenSpielenDieOktave)
{
    for (float form : {7.0f / 8, 1.0f}) {
        glazard::FrameKontext ktx;
        ktx.akkordAnzahl = 1;
        ktx.akkordHz[0] = 261.63f;
        auto s = block(10);
        TestFrame fr(2048, &ktx);
        std::fill(fr.mag.begin(), fr.mag.end(), 0.0f);
        fr.mag[150] = 1000;
        s->verarbeite(fr.f, form, 1, 0);
        // The octave form has two images, at ratios 1 and 2, each at 1000 / sqrt(2) = 707.1, so
        // the power is kept here too.
        EXPECT_NEAR(fr.mag[150], 1000 / std::sqrt(2.0f), 0.01f);
        EXPECT_NEAR(fr.mag[300], 1000 / std::sqrt(2.0f), 0.01f);
    }
}

TEST(GlazardPhase, RoboterNulltUndHaltFriertEin)
{
    auto s = block(7);
    std::vector<float> gehalten;
    for (int t = 0; t < 10; ++t) {
        TestFrame fr(1024, nullptr);
        fr.sinusFrame(300 + 50 * t);
        s->verarbeite(fr.f, 1, 0, 0);
        for (float p : fr.phase) ASSERT_EQ(p, 0.0f);
        EXPECT_FALSE(fr.f.phasenNeu);
    }
    auto h = block(7);
    for (int t = 0; t < 10; ++t) {
        TestFrame fr(1024, nullptr);
        fr.sinusFrame(300 + 50 * t);
        // Set before the call, so that the check after it proves the block clears the flag and
        // lets its held phases stand.
        fr.f.phasenNeu = true;  // an earlier block changed frequencies
        h->verarbeite(fr.f, 0, 0, 1);
        // The first frame's phases are the ones held. The tone rises by 50 Hz per frame, so later
        // equality comes from the block and not from equal input.
        if (t == 0) gehalten = fr.phase;
        else ASSERT_EQ(fr.phase, gehalten) << t;
        EXPECT_FALSE(fr.f.phasenNeu);
    }
}

} // namespace
