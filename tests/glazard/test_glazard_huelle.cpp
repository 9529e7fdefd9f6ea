// The envelope and stereo blocks on frames from the engine's transform, with
// the carrier of the context filled by the test.
#include "GlazardEffekt.h"
#include "Hilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace glazardtest;

namespace {

// The tests run blocks of type 12, 14 and 11 frame by frame and read the result from the same
// frame, since verarbeite writes over its input; hence the refills and copies around the calls.
// What builds up over time lives in the block, so tests of settling or decay keep one block. The
// context supplies carrier, frame number and song position.
struct TestFrame : TestFrameBasis {
    using TestFrameBasis::TestFrameBasis;

    void analysiere(uint32_t saat)
    {
        rauschFrame(saat);
    }
};

std::unique_ptr<glazard::Stein> block(int typ)
{
    auto s = glazard::macheStein(typ);
    s->vorbereiten();
    return s;
}

TEST(GlazardFormant, MitteGehtDurch)
{
    auto s = block(12);
    TestFrame fr(2048, nullptr);
    fr.analysiere(2);
    const auto m = fr.mag;
    s->verarbeite(fr.f, 0.5f, 0.3f, 0);
    EXPECT_EQ(fr.mag, m);
}

// Partials every 4 bins under an envelope peaking at 1 kHz: at Shift 1 the
// peak sits at 2 kHz, the partials stay where they were and the loudness
// settles at the input's.
TEST(GlazardFormant, ShiftEinsLegtDieHuelleEineOktaveHoeher)
{
    auto s = block(12);
    const int N = 2048;
    TestFrame fr(N, nullptr);
    std::vector<float> ein;
    // The call overwrites the magnitudes, so each round writes them afresh. ein ends as the last
    // frame's input, the one compared below.
    for (int t = 0; t < 40; ++t) {
        std::fill(fr.mag.begin(), fr.mag.end(), 0.0f);
        for (int k = 4; k < fr.f.bins; k += 4) {
            const double okt = std::log2(k * fr.f.binHz / 1000.0);
            // The bell is 0.15 octaves wide. At 2 kHz it has fallen to about 2e-10 of its peak,
            // which leaves the 0.1 floor, so a peak there comes from the moved envelope.
            fr.mag[size_t(k)] = float(100 * std::exp(-okt * okt / (2 * 0.15 * 0.15)) + 0.1);
        }
        ein = fr.mag;
        s->verarbeite(fr.f, 1, 0, 0);
    }
    const int spitze = int(std::max_element(fr.mag.begin(), fr.mag.end()) - fr.mag.begin());
    // Partials lie 93.75 Hz apart at 48 kHz, so only bin 84 at 1968.75 Hz passes; bin 88 at 2062.5
    // Hz is too far off.
    EXPECT_NEAR(spitze * fr.f.binHz, 2000, 60);
    for (size_t k = 0; k < ein.size(); ++k)
        if (ein[k] == 0) {
            ASSERT_EQ(fr.mag[k], 0.0f) << k;
        }
    double e0 = 0, e1 = 0;
    for (size_t k = 0; k < ein.size(); ++k) {
        e0 += double(ein[k]) * ein[k];
        e1 += double(fr.mag[k]) * fr.mag[k];
    }
    EXPECT_NEAR(std::sqrt(e1 / e0), 1.0, 0.01);
}

// A carrier sounding in every tenth bin. k points into the object's own vectors: don't resize
// them, and keep the object alive while a frame uses k.
struct Traeger {
    std::vector<float> mag, freq;
    glazard::FrameKontext k;
    Traeger(int bins, float wert)
        : mag(size_t(bins), 0.0f), freq(size_t(bins))
    {
        for (int i = 0; i < bins; ++i) {
            freq[size_t(i)] = float(i) + 0.25f;
            if (i % 10 == 0) mag[size_t(i)] = wert;
        }
        k.traegerMag = mag.data();
        k.traegerFreq = freq.data();
    }
};

TEST(GlazardVocoder, StilleEingabeLaesstDenTraegerMitDreissigMsAusklingen)
{
    const int N = 1024;
    Traeger tr(N / 2 + 1, 50);
    auto s = block(14);
    TestFrame fr(N, &tr.k);
    for (int t = 0; t < 10; ++t) {
        std::fill(fr.mag.begin(), fr.mag.end(), 20.0f);
        s->verarbeite(fr.f, 0, 0.5f, 0);
    }
    EXPECT_GT(fr.mag[40], 10.0f);
    EXPECT_EQ(fr.freq[40], 40.25f);  // the carrier's frequency
    EXPECT_TRUE(fr.f.phasenNeu);
    std::vector<float> vorher = fr.mag;
    // Factor per frame for a 30 ms time constant; a hop of 10 ms would give exp(-1/3), about 0.72.
    const float rho = std::exp(-fr.f.hopSek / 0.03f);
    for (int t = 0; t < 5; ++t) {
        std::fill(fr.mag.begin(), fr.mag.end(), 0.0f);
        s->verarbeite(fr.f, 0, 0.5f, 0);
        for (int k : {10, 40, 60}) EXPECT_NEAR(fr.mag[size_t(k)], vorher[size_t(k)] * rho, 1e-4f * vorher[size_t(k)]) << k;
        vorher = fr.mag;
    }
}

TEST(GlazardVocoder, StillerTraegerLaesstNurUeberVierKilohertzDurch)
{
    const int N = 2048;
    Traeger tr(N / 2 + 1, 0);
    auto s = block(14);
    TestFrame fr(N, &tr.k);
    fr.analysiere(6);
    const auto ein = fr.mag;
    s->verarbeite(fr.f, 0, 0.5f, 0);
    for (int k = 0; k < fr.f.bins; ++k) {
        const float hz = k * fr.f.binHz;
        if (hz <= 4000) ASSERT_EQ(fr.mag[size_t(k)], 0.0f) << k;
        else if (hz >= 6000) ASSERT_NEAR(fr.mag[size_t(k)], 0.6f * ein[size_t(k)], 1e-6f * ein[size_t(k)] + 1e-12f) << k;
        else ASSERT_LE(fr.mag[size_t(k)], 0.6f * ein[size_t(k)] * 1.0001f) << k;
    }
    // without a carrier the frame is left alone
    glazard::FrameKontext ohne;
    TestFrame g(N, &ohne);
    // The seed is the same as above, so this frame starts out equal to ein.
    g.analysiere(6);
    s->verarbeite(g.f, 0, 0.5f, 0);
    EXPECT_EQ(g.mag, ein);
}

// All magnitudes go in as 1, so the result is the gain per bin. The frame is new on each call;
// block and context persist.
std::vector<float> spreadGain(glazard::Stein& s, glazard::FrameKontext* ktx, int kanal, float a, float b, float c, int N = 4096)
{
    TestFrame fr(N, ktx, kanal);
    std::fill(fr.mag.begin(), fr.mag.end(), 1.0f);
    s.verarbeite(fr.f, a, b, c);
    return fr.mag;
}

TEST(GlazardSpread, VolleBreiteSchicktMinusEinsNachLinksUndEinsNachRechts)
{
    glazard::FrameKontext ktx;
    auto s = block(11);
    // the sweep: -1 at 20 Hz and below, +1 at 20 kHz and above
    const auto l = spreadGain(*s, &ktx, 0, 1, 2.0f / 3, 0);
    const auto r = spreadGain(*s, &ktx, 1, 1, 2.0f / 3, 0);
    // Bin 1 at 11.7 Hz and bin 2000 at 23.4 kHz lie beyond the sweep's ends. The channel powers
    // add up to 2, so a silent side leaves sqrt(2) for the other.
    EXPECT_NEAR(l[1], std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(r[1], 0.0f, 1e-6f);
    EXPECT_NEAR(l[2000], 0.0f, 1e-6f);
    EXPECT_NEAR(r[2000], std::sqrt(2.0f), 1e-6f);
    for (size_t k = 0; k < l.size(); ++k) ASSERT_NEAR(l[k] * l[k] + r[k] * r[k], 2.0f, 1e-5f) << k;
}

TEST(GlazardSpread, OhneMotionStehtDasMusterUndMitMotionWandertEs)
{
    for (float motion : {0.0f, 1.0f}) {
        glazard::FrameKontext ktx;
        auto s = block(11);
        const auto erste = spreadGain(*s, &ktx, 0, 0.7f, 0, motion);
        int anders = 0;
        for (int t = 1; t < 20; ++t) {
            // Frame number and beat advance in both cases, so at motion 0 the pattern has to
            // ignore them.
            ktx.frameNr = t;
            ktx.songBeat = 0.05 * t;
            anders += spreadGain(*s, &ktx, 0, 0.7f, 0, motion) != erste;
        }
        if (motion == 0) EXPECT_EQ(anders, 0);
        else EXPECT_EQ(anders, 19);
    }
}

TEST(GlazardSpread, MusterProBandUndAbwechselnd)
{
    glazard::FrameKontext ktx;
    auto s = block(11);
    const int N = 4096;
    const float binHz = 48000.0f / N;
    const auto band = spreadGain(*s, &ktx, 0, 1, 1.0f / 3, 0, N);
    auto bandNr = [&](int k) {
        // Splits 20 Hz to 20 kHz into 32 bands of equal width in log frequency: bin 85 at 996 Hz
        // gives 0.566 * 32 = 18.1, band 18. The min keeps 20 kHz and above in band 31.
        const double pos = std::clamp(std::log(std::max(k * double(binHz), 20.0) / 20.0) / std::log(1000.0), 0.0, 1.0);
        return std::min(int(32 * pos), 31);
    };
    int wechsel = 0;
    for (int k = 1; k < N / 2; ++k) {
        if (bandNr(k) == bandNr(k + 1)) ASSERT_EQ(band[size_t(k)], band[size_t(k + 1)]) << k;
        else wechsel += band[size_t(k)] != band[size_t(k + 1)];
    }
    EXPECT_GT(wechsel, 10);  // at full width many bands sit at the same edge
    ktx.frameNr = 1;
    const auto wechselnd = spreadGain(*s, &ktx, 0, 1, 1, 0, N);
    // With b at 1 the pattern repeats every 8 bins, whatever the band.
    for (int k = 0; k + 8 < N / 2; ++k) ASSERT_NEAR(wechselnd[size_t(k)], wechselnd[size_t(k + 8)], 1e-5f) << k;
    ktx.frameNr = 2;
    const auto zufall = spreadGain(*s, &ktx, 0, 0.5f, 0, 0, N);
    int gleich = 0;
    for (int k = 1; k < N / 2; ++k) gleich += zufall[size_t(k)] == zufall[size_t(k + 1)];
    EXPECT_LT(gleich, 5);
}

TEST(GlazardSpread, BreiteNullLaesstDenFrame)
{
    auto s = block(11);
    const auto g = spreadGain(*s, nullptr, 0, 0, 0.5f, 0.5f);
    for (float v : g) ASSERT_EQ(v, 1.0f);
}

} // namespace
