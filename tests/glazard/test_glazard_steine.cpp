// The time blocks on frames made by the engine's own transform from test
// signals, with a context filled by the test.
#include "GlazardEffekt.h"
#include "Hilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace glazardtest;

namespace {

// One channel's frame with its own storage, analysed from a signal.
struct TestFrame : TestFrameBasis {
    TestFrame(int N, glazard::FrameKontext* ktx, int kanal = 0) : TestFrameBasis(N, ktx, kanal, false) {}

    // Hann-windowed spectrum of x (N samples) times gain; frequencies at the bin centres.
    void analysiere(const std::vector<float>& x, float gain = 1)
    {
        const int N = f.groesse;
        std::vector<float> w(static_cast<size_t>(N));
        for (int i = 0; i < N; ++i) w[size_t(i)] = float(gain * x[size_t(i)] * (0.5 - 0.5 * std::cos(2 * kPi * i / N)));
        transformiere(w.data());
        for (int k = 0; k < f.bins; ++k) freq[size_t(k)] = float(k);
        f.phasenNeu = false;
    }

    double energie() const
    {
        double s = 0;
        for (int k = 0; k < f.bins; ++k) s += double(mag[size_t(k)]) * mag[size_t(k)];
        return s;
    }
};

struct Kontext {
    std::vector<float> kurven[5];
    glazard::FrameKontext k;

    explicit Kontext(float zeit = 0.35f, float feedback = 0.5f, float decay = 0.5f)
    {
        const float wert[5] = {zeit, feedback, decay, 0.5f, 0.5f};
        for (int c = 0; c < 5; ++c) {
            kurven[c].assign(glazard::kMaxBins, wert[c]);
            k.kurve[c] = kurven[c].data();
        }
        k.zufall = 0x2545F491u;
    }
};

std::unique_ptr<glazard::Stein> block(int typ)
{
    auto s = glazard::macheStein(typ);
    if (s) s->vorbereiten();
    return s;
}

TEST(GlazardSteine, FabrikKenntSechzehnTypen)
{
    EXPECT_EQ(glazard::macheStein(0), nullptr);
    EXPECT_EQ(glazard::macheStein(17), nullptr);
    EXPECT_EQ(glazard::macheStein(-1), nullptr);
    for (int t = 1; t <= 16; ++t) EXPECT_NE(glazard::macheStein(t), nullptr) << t;
}

TEST(GlazardSteine, OhneVorbereitenUndBeiZuVielenBinsBleibtDerFrameUnberuehrt)
{
    Kontext ktx;
    for (int t : {1, 2, 8, 15}) {
        TestFrame fr(2048, &ktx.k);
        fr.analysiere(rauschen(2048, 0.5, 4));
        const auto vorher = fr.mag;
        auto roh = glazard::macheStein(t);
        roh->verarbeite(fr.f, 1, 1, 1);
        EXPECT_EQ(fr.mag, vorher) << t;
        auto s = block(t);
        fr.f.bins = 2050;
        s->verarbeite(fr.f, 1, 1, 1);
        EXPECT_EQ(fr.mag, vorher) << t;
    }
}

// At A 0 the delay is below one frame: the frame passes, but the line records,
// and a later delay of D frames reads what was recorded then.
TEST(GlazardSteine, BinDelayBeiANullGehtDurchUndNimmtAuf)
{
    auto s = block(2);
    const int N = 2048;
    std::vector<std::vector<float>> eingaenge;
    for (int t = 0; t < 20; ++t) {
        TestFrame fr(N, nullptr);
        fr.analysiere(rauschen(N, 0.2 + 0.02 * t, uint32_t(100 + t)));
        eingaenge.push_back(fr.mag);
        const auto vorherF = fr.freq;
        s->verarbeite(fr.f, 0, 0, 0);
        EXPECT_EQ(fr.mag, eingaenge.back()) << t;
        EXPECT_EQ(fr.freq, vorherF) << t;
    }
    // no context: Time counts 0.5, so D = 2*A*0.5/hop
    TestFrame still(N, nullptr);
    std::fill(still.mag.begin(), still.mag.end(), 0.0f);
    const float A = 0.1f;
    const double D = 2 * A * 0.5 / still.f.hopSek;
    const int i = int(std::floor(D));
    const double phi = D - i;
    s->verarbeite(still.f, A, 0, 0);
    const auto& a = eingaenge[size_t(20 - i)];
    const auto& b = eingaenge[size_t(20 - i - 1)];
    for (int k = 0; k < still.f.bins; k += 37)
        EXPECT_NEAR(still.mag[size_t(k)], a[size_t(k)] + (b[size_t(k)] - a[size_t(k)]) * phi, 1e-3 * (1 + a[size_t(k)])) << k;
}

TEST(GlazardSteine, BinDelayHaeltDieEnergieDerLeitungAuchBeiVollerRueckkopplung)
{
    for (int N : {1024, 4096}) {
        Kontext ktx(0.02f, 1.0f);  // short delay, full feedback curve
        auto s = block(2);
        const double grenze = 0.08 * double(N) * N;
        double hoechst = 0;
        for (int t = 0; t < 200; ++t) {
            TestFrame fr(N, &ktx.k);
            if (t < 60) fr.analysiere(rauschen(N, 4.0, uint32_t(7 + t)));
            else std::fill(fr.mag.begin(), fr.mag.end(), 0.0f);
            ktx.k.zufall = uint32_t(t) * 2654435761u | 1u;
            s->verarbeite(fr.f, 1, 1, 0);  // without Scatter every bin reads the same two rows
            if (t >= 60) {  // silent input: the frame is the echo, a blend of two stored rows
                const double e = fr.energie();
                EXPECT_LE(e, grenze * 1.0001) << "N " << N << " frame " << t;
                hoechst = std::max(hoechst, e);
            }
            for (float m : fr.mag) ASSERT_TRUE(std::isfinite(m));
        }
        EXPECT_GT(hoechst, 0.5 * grenze) << "the limit was never reached, N " << N;
    }
}

// At A >= 0.98 the Smear, after a silent memory, takes the loudest frame of the
// next 0.25 s of input above the threshold and then holds it.
TEST(GlazardSteine, SmearFriertDenLautestenFrameEinUndHaeltIhn)
{
    auto s = block(1);
    const int N = 2048;
    TestFrame leer(N, nullptr);
    std::fill(leer.mag.begin(), leer.mag.end(), 0.0f);
    s->verarbeite(leer.f, 1, 0.5f, 0);
    std::vector<float> spitze;
    const float hop = leer.f.hopSek;  // 23.4 frames in 0.25 s
    for (int t = 0; t < 60; ++t) {
        TestFrame fr(N, nullptr);
        // loudest at frame 8; frame 40 is louder still but comes too late
        const float gain = t == 40 ? 5.0f : float(1.0 - std::fabs(t - 8) / 20.0 + 0.2);
        fr.analysiere(rauschen(N, 0.3, uint32_t(500 + t)), gain);
        if (t == 8) spitze = fr.mag;
        s->verarbeite(fr.f, 1, 0.5f, 0);
        if (t >= 8 && (t + 1) * hop > 0.3f) {
            for (size_t k = 0; k < spitze.size(); ++k)
                ASSERT_NEAR(fr.mag[k], spitze[k], 1e-5f * (1 + spitze[k])) << "frame " << t << " bin " << k;
        }
        EXPECT_TRUE(fr.f.phasenNeu);
    }
}

TEST(GlazardSteine, SmearBeiANullAendertNichtsAusserMitBlur)
{
    auto s = block(1);
    TestFrame fr(1024, nullptr);
    fr.analysiere(rauschen(1024, 0.3, 77));
    const auto vorher = fr.mag;
    s->verarbeite(fr.f, 0, 0.5f, 0);
    EXPECT_EQ(fr.mag, vorher);
    EXPECT_FALSE(fr.f.phasenNeu);
    s->verarbeite(fr.f, 0, 0.5f, 1);  // full blur: radius 16 bins, twice
    double abw = 0;
    for (size_t k = 1; k < vorher.size(); ++k) abw += std::fabs(fr.mag[k] - fr.mag[k - 1]);
    double abwVorher = 0;
    for (size_t k = 1; k < vorher.size(); ++k) abwVorher += std::fabs(vorher[k] - vorher[k - 1]);
    EXPECT_LT(abw, 0.2 * abwVorher);
    EXPECT_TRUE(fr.f.phasenNeu);
}

// Time 0 means 50 ms per 60 dB; the Decay curve at its centre keeps that time.
TEST(GlazardSteine, DecayMitZeitNullFolgtInFuenfzigMsUmSechzigDb)
{
    for (int N : {1024, 2048, 4096}) {
        Kontext ktx;
        auto s = block(8);
        TestFrame fr(N, &ktx.k);
        std::fill(fr.mag.begin(), fr.mag.end(), 1000.0f);
        s->verarbeite(fr.f, 0, 0, 0);
        const float hop = fr.f.hopSek;
        for (int j = 1; j * hop < 0.1f; ++j) {
            std::fill(fr.mag.begin(), fr.mag.end(), 0.0f);
            s->verarbeite(fr.f, 0, 0, 0);
            const double soll = 1000.0 * std::pow(1e-3, j * hop / 0.05);
            ASSERT_NEAR(fr.mag[100], soll, 1e-3 * soll + 1e-12) << "N " << N << " frame " << j;
        }
        EXPECT_LT(fr.mag[100], 1000.0f * 1e-3f);
    }
}

TEST(GlazardSteine, DecayMitDuckDrueckterDenSchwanzBeiStetemEingang)
{
    Kontext ktx;
    auto s = block(8);
    const int N = 2048;
    TestFrame fr(N, &ktx.k);
    // a loud bin falls silent while the rest of the spectrum plays on steadily,
    // so the level soon reaches the follower again
    for (int t = 0; t < 200; ++t) {
        std::fill(fr.mag.begin(), fr.mag.end(), 100.0f);
        fr.mag[300] = t < 20 ? 1000.0f : 0.0f;
        s->verarbeite(fr.f, 1, 0, 1);  // 20 s tail, full duck
    }
    EXPECT_LT(fr.mag[300], 1.0f);
    Kontext ktx2;
    auto s2 = block(8);
    TestFrame fr2(N, &ktx2.k);
    for (int t = 0; t < 200; ++t) {
        std::fill(fr2.mag.begin(), fr2.mag.end(), 100.0f);
        fr2.mag[300] = t < 20 ? 1000.0f : 0.0f;
        s2->verarbeite(fr2.f, 1, 0, 0);
    }
    EXPECT_GT(fr2.mag[300], 500.0f);  // without duck the tail is still there
}

// Reverse plays the last segment backwards: silent until one segment is
// recorded, and again after a jump of the frame number.
TEST(GlazardSteine, ReverseSchweigtImErstenSegmentUndNachEinemSprung)
{
    struct Fall {
        int N;
        int L;  // segment length with Length 100 % at a tiny hop: the ring's limit
    };
    for (const Fall fall : {Fall{4096, 96}, Fall{2048, 195}, Fall{1024, 392}}) {
        Kontext ktx;
        auto s = block(15);
        std::vector<std::vector<float>> ein;
        int64_t nr = 0;
        auto lauf = [&](int frames, bool pruefeStill) -> int {
            int erster = -1;
            for (int t = 0; t < frames; ++t) {
                TestFrame fr(fall.N, &ktx.k);
                fr.f.hopSek = 1e-4f;
                fr.analysiere(rauschen(fall.N, 0.3, uint32_t(nr * 7 + 1)));
                ein.push_back(fr.mag);
                ktx.k.frameNr = nr++;
                s->verarbeite(fr.f, 1, 0, 0);
                const bool still = std::all_of(fr.mag.begin(), fr.mag.end(), [](float m) { return m == 0; });
                if (!still && erster < 0) {
                    erster = t;
                    // the first sound is the newest recorded frame, played backwards from there
                    EXPECT_EQ(fr.mag, ein[ein.size() - 2]) << "N " << fall.N;
                }
                if (pruefeStill && t < fall.L) {
                    EXPECT_TRUE(still) << "N " << fall.N << " frame " << t;
                }
            }
            return erster;
        };
        EXPECT_EQ(lauf(fall.L + 5, true), fall.L) << "N " << fall.N;
        nr += 10;  // frames missed: the channel starts over
        EXPECT_EQ(lauf(fall.L + 5, true), fall.L) << "N " << fall.N;
    }
}

TEST(GlazardSteine, ReverseSpieltDasSegmentRueckwaerts)
{
    Kontext ktx;
    auto s = block(15);
    const int N = 2048;
    std::vector<std::vector<float>> ein;
    int L = -1;
    for (int t = 0; t < 200; ++t) {
        TestFrame fr(N, &ktx.k);
        fr.analysiere(rauschen(N, 0.3, uint32_t(t * 13 + 5)));
        ein.push_back(fr.mag);
        ktx.k.frameNr = t;
        s->verarbeite(fr.f, 0.2f, 0, 0);  // 0.1 s * 20^0.2 = 0.18 s: 17 frames at this hop
        const bool still = std::all_of(fr.mag.begin(), fr.mag.end(), [](float m) { return m == 0; });
        if (L < 0 && !still) L = t;
        if (L > 0 && t >= L && t < 2 * L) {
            ASSERT_EQ(fr.mag, ein[size_t(2 * L - 1 - t)]) << t;
        }
    }
    EXPECT_EQ(L, int(std::lround(0.1 * std::pow(20.0, 0.2) / (512.0 / 48000))));
}

// Bad magnitudes count as silence inside a block, so they never reach its
// memory; Decay leaves a bin it does not hold as it came (the engine repairs it).
TEST(GlazardSteine, UngueltigeWerteWerdenAlsStilleGelesen)
{
    Kontext ktx;
    for (int t : {1, 2, 8, 15}) {
        auto s = block(t);
        for (int i = 0; i < 60; ++i) {
            TestFrame fr(1024, &ktx.k);
            fr.analysiere(rauschen(1024, 0.3, uint32_t(i + 1)));
            const bool schlecht = i < 30;
            if (schlecht) {
                fr.mag[10] = std::nanf("");
                fr.mag[11] = -5;
                fr.mag[12] = 1e31f;
            }
            ktx.k.frameNr = i;
            s->verarbeite(fr.f, 0.5f, 0.5f, 0.5f);
            for (int k = 0; k < fr.f.bins; ++k) {
                if (t == 8 && schlecht && k >= 10 && k <= 12) continue;
                ASSERT_TRUE(std::isfinite(fr.mag[size_t(k)]) && fr.mag[size_t(k)] >= 0) << t << " frame " << i << " bin " << k;
                ASSERT_TRUE(std::isfinite(fr.freq[size_t(k)])) << t << " frame " << i << " bin " << k;
            }
        }
    }
}

} // namespace
