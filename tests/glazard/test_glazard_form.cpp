// The reordering and shaping blocks on frames from the engine's transform.
#include "GlazardEffekt.h"
#include "Hilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace glazardtest;

namespace {

// Test frame whose data the blocks overwrite in place, so a test that feeds several frames must
// refill it or build a new one before each call.
struct TestFrame : TestFrameBasis {
    using TestFrameBasis::TestFrameBasis;

    // Replaces the bin frequencies with the bin number plus a small offset between -0.05 and 0.05
    // that repeats every 11 bins. Bin 1 gets 7 % 11 - 5 = 2 and so 1.02, bin 3 gets 3.05. A
    // frequency that travels with the wrong bin is therefore noticed.
    void analysiere(uint32_t saat)
    {
        rauschFrame(saat);
        for (int k = 0; k < f.bins; ++k) freq[size_t(k)] = float(k) + 0.01f * float((k * 7) % 11 - 5);
    }
};

// Context for a block under test, with five flat curves at 0.5. The context holds raw pointers
// into the vectors, so a test may overwrite curve values in place, but resizing a vector would
// leave its pointer dangling, and a copy of this struct would still point at the curves of its
// source.
struct Kontext {
    std::vector<float> kurven[5];
    glazard::FrameKontext k;
    Kontext()
    {
        for (int c = 0; c < 5; ++c) {
            kurven[c].assign(glazard::kMaxBins, 0.5f);
            k.kurve[c] = kurven[c].data();
        }
        // A fixed value keeps the permutations the same from run to run.
        k.zufall = 0xC0FFEE01u;
    }
    // Moves on to the next frame; call it after the block has processed the current one.
    void weiter() { k.frameNr++; }
};

// Returns a fresh, prepared block, so no state carries over from another block in the same test.
std::unique_ptr<glazard::Stein> block(int typ)
{
    auto s = glazard::macheStein(typ);
    s->vorbereiten();
    return s;
}

// Compares with a tolerance relative to b; the tiny 1e-12 keeps it above zero where b is 0. A
// failed ASSERT leaves only this helper, and the calling test runs on.
void nahe(const std::vector<float>& a, const std::vector<float>& b, float rel, const char* was)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) ASSERT_NEAR(a[k], b[k], rel * (std::fabs(b[k]) + 1e-12f)) << was << " bin " << k;
}

TEST(GlazardScramble, MengeNullGehtDurchUndPointAchtMischtAlleBaender)
{
    Kontext ktx;
    auto s = block(4);
    TestFrame fr(1024, &ktx.k);
    fr.analysiere(3);
    const auto m = fr.mag, f = fr.freq;
    s->verarbeite(fr.f, 0.5f, 0, 0);
    nahe(fr.mag, m, 1e-6f, "amount 0");
    nahe(fr.freq, f, 1e-6f, "amount 0 frequency");

    // Width 8 at Amount 0.8: a band permutation, most bands moved
    auto s2 = block(4);
    TestFrame g(1024, &ktx.k);
    g.analysiere(3);
    s2->verarbeite(g.f, 0.5f, 0, 0.8f);
    // 513 / 8 gives 64 whole bands, bins 0 to 511. Bin 512 belongs to none of them and has to come
    // out unchanged.
    const int W = 8, baender = 513 / W;
    int bewegt = 0;
    std::vector<bool> benutzt(size_t(baender), false);
    // Looks for an unused input band whose eight magnitudes match output band j. Marking it as
    // used proves a permutation: a band that came out twice would find no second source.
    for (int j = 0; j < baender; ++j) {
        int quelle = -1;
        for (int q = 0; q < baender && quelle < 0; ++q) {
            bool gleich = !benutzt[size_t(q)];
            for (int i = 0; i < W && gleich; ++i) gleich = std::fabs(g.mag[size_t(j * W + i)] - m[size_t(q * W + i)]) <= 1e-6f * m[size_t(q * W + i)];
            if (gleich) quelle = q;
        }
        ASSERT_GE(quelle, 0) << "band " << j << " is no input band";
        benutzt[size_t(quelle)] = true;
        bewegt += quelle != j;
    }
    // The bound is 64 * 8 / 10 = 51, so at least 52 bands must have moved.
    EXPECT_GT(bewegt, baender * 8 / 10);
    EXPECT_EQ(g.mag[512], m[512]);
}

TEST(GlazardScramble, MengeEinsSortiertJedeOktave)
{
    Kontext ktx;
    auto s = block(4);
    TestFrame fr(2048, &ktx.k);
    fr.analysiere(9);
    const auto m = fr.mag;
    s->verarbeite(fr.f, 0.3f, 0, 1);
    EXPECT_NEAR(fr.mag[0], m[0], 1e-6f * m[0]);
    // Octaves start at powers of two: bin 1, bins 2 to 3, bins 4 to 7 and so on, each sorted with
    // the loudest first. The min cuts the last one down to bin 1024 alone, and bin 0 lies outside
    // them.
    for (int a = 1; a < fr.f.bins; a *= 2) {
        const int e = std::min(2 * a, fr.f.bins);
        std::vector<float> soll(m.begin() + a, m.begin() + e);
        std::sort(soll.begin(), soll.end(), std::greater<float>());
        for (int i = 0; i < e - a; ++i) ASSERT_NEAR(fr.mag[size_t(a + i)], soll[size_t(i)], 1e-6f * soll[size_t(i)]) << a + i;
    }
}

TEST(GlazardScramble, OhneRateBleibtDieMischungUndBreite64LaesstDenRestStehen)
{
    for (float rate : {0.01f, 1.0f}) {
        Kontext ktx;
        auto s = block(4);
        std::vector<float> erste;
        int anders = 0;
        for (int t = 0; t < 40; ++t) {
            TestFrame fr(1024, &ktx.k);
            fr.analysiere(5);
            // The input is the same in every frame while the random value changes, so a different
            // output can only come from a rebuilt permutation.
            ktx.k.zufall = uint32_t(t) * 0x9E3779B9u + 17;
            s->verarbeite(fr.f, 1, rate, 0.8f);  // width 64: 8 whole bands of 513 bins
            ktx.weiter();
            TestFrame ein(1024, &ktx.k);
            ein.analysiere(5);
            EXPECT_NEAR(fr.mag[512], ein.mag[512], 1e-6f * ein.mag[512]);
            if (t == 0) erste = fr.mag;
            else anders += fr.mag != erste;
        }
        // Differences are counted against frame 0, not the previous frame: none at the low rate,
        // more than 30 of the 39 later frames at full rate.
        if (rate < 0.02f) EXPECT_EQ(anders, 0);
        else EXPECT_GT(anders, 30);
    }
}

// A new permutation is heard at 1/3 of the power in the frame of the rebuild,
// 2/3 in the next and alone from the third on.
TEST(GlazardScramble, NeueMischungBlendetInDreiFramesUeber)
{
    Kontext ktx;
    const int W = 8;
    // Puts ones into input band j alone, so its destination can be read from the output. Some
    // bands may land in the same place under both permutations, so j advances until one moves.
    for (int j = 0; j < 64; ++j) {
        auto s = block(4);
        auto frame = [&](float c) {
            TestFrame fr(1024, &ktx.k);
            std::fill(fr.mag.begin(), fr.mag.end(), 0.0f);
            for (int i = 0; i < W; ++i) fr.mag[size_t(j * W + i)] = 1;
            s->verarbeite(fr.f, 0.5f, 0, c);
            ktx.weiter();
            return fr.mag;
        };
        std::vector<float> alt;
        for (int t = 0; t < 3; ++t) alt = frame(0.8f);
        // Finds the output band to which the old permutation sent band j.
        int a = -1;
        for (int k = 0; k < 513 && a < 0; ++k)
            if (alt[size_t(k)] > 0.5f) a = k / W;
        const float leistung[3] = {1.0f / 3, 2.0f / 3, 1.0f};
        bool anders = true;
        for (int t = 0; t < 4 && anders; ++t) {
            const auto neu = frame(0.75f);  // amount step 16 -> 15: rebuilt
            // Power outside the old destination belongs to the new permutation. The band holds
            // eight ones, so dividing by W gives the share: 1/3, 2/3, then 1 for the third and
            // fourth frames.
            double aussen = 0;
            for (int k = 0; k < 513; ++k)
                if (k / W != a) aussen += double(neu[size_t(k)]) * neu[size_t(k)];
            if (t == 0 && aussen == 0) anders = false;  // this band stays put in both: try the next
            else EXPECT_NEAR(aussen / W, leistung[std::min(t, 2)], 1e-5) << "frame " << t;
        }
        if (anders) return;
    }
    FAIL() << "no band moved between the two permutations";
}

TEST(GlazardTrace, EinGipfelMitNachbarnBeiNullKommaSechs)
{
    Kontext ktx;
    auto s = block(6);
    std::vector<float> aus;
    TestFrame fr(1024, &ktx.k);
    // Only the last of the 60 frames is checked, which gives the block time to settle. The loudest
    // peak keeps its 80, its direct neighbours drop from 30 to 18, and the other maxima at 100 and
    // 300 vanish.
    for (int t = 0; t < 60; ++t) {
        std::fill(fr.mag.begin(), fr.mag.end(), 0.01f);
        fr.mag[100] = 50;
        fr.mag[200] = 80;  // the loudest maximum
        fr.mag[199] = fr.mag[201] = 30;
        fr.mag[300] = 60;
        s->verarbeite(fr.f, 0, 0, 0);
    }
    EXPECT_NEAR(fr.mag[200], 80.0f, 1e-4f);
    EXPECT_NEAR(fr.mag[199], 0.6f * 30, 1e-4f);
    EXPECT_NEAR(fr.mag[201], 0.6f * 30, 1e-4f);
    for (int k : {100, 300, 10, 198, 202}) EXPECT_LT(fr.mag[size_t(k)], 1e-6f) << k;
}

TEST(GlazardCrush, HoldWiederholtZweiunddreissigFrameUndVerkuerztSofort)
{
    auto s = block(9);
    std::vector<float> gehalten;
    for (int t = 0; t < 40; ++t) {
        TestFrame fr(1024, nullptr);
        fr.analysiere(uint32_t(t + 1));
        const auto ein = fr.mag;
        s->verarbeite(fr.f, 0, 0, 1);
        // Hold at 1 takes a new row at frames 0 and 32 and repeats it exactly in between.
        if (t == 0 || t == 32) {
            EXPECT_EQ(fr.mag, ein) << t;
            gehalten = fr.mag;
        }
        ASSERT_EQ(fr.mag, gehalten) << t;
    }
    auto s2 = block(9);
    for (int t = 0; t < 8; ++t) {
        TestFrame fr(1024, nullptr);
        fr.analysiere(uint32_t(t + 100));
        const auto ein = fr.mag;
        if (t == 0) gehalten = ein;
        s2->verarbeite(fr.f, 0, 0, t < 5 ? 1.0f : 0.0f);
        // Hold drops to 0 at frame 5, which still repeats the row from frame 0; from frame 6 on
        // the input passes.
        if (t <= 5) ASSERT_EQ(fr.mag, gehalten) << t;
        else ASSERT_EQ(fr.mag, ein) << t;  // Hold 0: every frame a new row
    }
}

TEST(GlazardCrush, StufenUndDuenneNullGehenDurch)
{
    auto s = block(9);
    TestFrame fr(2048, nullptr);
    fr.analysiere(4);
    fr.mag[7] = -3;
    auto soll = fr.mag;
    // A negative magnitude comes out as 0, while the other bins stay exactly equal.
    soll[7] = 0;
    s->verarbeite(fr.f, 0, 0, 0);
    EXPECT_EQ(fr.mag, soll);
    // 6 dB steps: every level lands on a power of two within the polynomial's error
    fr.analysiere(4);
    s->verarbeite(fr.f, 0.25f, 0, 0);
    for (int k = 1; k < fr.f.bins; k += 13) {
        // The divisor is 6 dB expressed in log2 units, about 0.9966, so l counts 6 dB steps and
        // must be close to a whole number.
        const double l = std::log2(fr.mag[size_t(k)]) / (6 * std::log2(10.0) / 20);
        EXPECT_NEAR(l, std::round(l), 0.01) << k;
    }
}

TEST(GlazardDynamics, MitteOhneGainUndKompressionNachKennlinie)
{
    Kontext ktx;
    {
        auto s = block(13);
        TestFrame fr(2048, &ktx.k);
        for (int t = 0; t < 20; ++t) {
            fr.analysiere(uint32_t(t + 3));
            const auto ein = fr.mag;
            s->verarbeite(fr.f, 0.5f, 0.5f, 0.5f);
            ASSERT_EQ(fr.mag, ein);
        }
    }
    struct Fall {
        float db, gain;
    };
    // threshold -40 dB, u 0.95: make-up 15.675 dB
    for (const Fall fall : {Fall{-40, 15.675f}, Fall{-30, 6.175f}, Fall{-55, 0}, Fall{-70, 0}}) {
        auto s = block(13);
        TestFrame fr(2048, &ktx.k);
        // 0 dB corresponds to a magnitude of N / 4 = 512, so -40 dB is 5.12.
        const float m = float(2048 / 4 * std::pow(10.0, fall.db / 20));
        for (int t = 0; t < 300; ++t) {
            std::fill(fr.mag.begin(), fr.mag.end(), m);
            s->verarbeite(fr.f, 1, 0.5f, 0.5f);
        }
        EXPECT_NEAR(20 * std::log10(fr.mag[500] / m), fall.gain, 0.1) << fall.db;
    }
}

TEST(GlazardFilter, TiefeNullGehtDurchUndJederBinNimmtSeinenKurvenwert)
{
    Kontext ktx;
    for (int k = 0; k < glazard::kMaxBins; ++k) ktx.kurven[4][size_t(k)] = 0.5f + 0.4f * std::sin(k * 0.05f);
    {
        auto s = block(16);
        TestFrame fr(1024, &ktx.k);
        for (int t = 0; t < 30; ++t) {
            fr.analysiere(uint32_t(t + 1));
            const auto ein = fr.mag;
            s->verarbeite(fr.f, 0, 0.5f, 0);
            ktx.weiter();
            ASSERT_EQ(fr.mag, ein);
        }
    }
    // Bin k reads curve entry k at both frame sizes. At full depth 0.5 is neutral and the curve
    // spans 72 dB, so a value of 0.9 gives 0.4 * 72 = 28.8 dB. Bins outside 20 to 20000 Hz are not
    // checked.
    for (int N : {1024, 4096}) {
        auto s = block(16);
        TestFrame fr(N, &ktx.k);
        for (int t = 0; t < 200; ++t) {
            std::fill(fr.mag.begin(), fr.mag.end(), 1.0f);
            s->verarbeite(fr.f, 1, 0.5f, 0);
            ktx.weiter();
        }
        for (int k = 1; k < fr.f.bins; ++k) {
            const float hz = k * fr.f.binHz;
            if (hz < 20 || hz > 20000) continue;
            ASSERT_NEAR(20 * std::log10(fr.mag[size_t(k)]), (ktx.kurven[4][size_t(k)] - 0.5f) * 72, 0.01) << "N " << N << " bin " << k;
        }
    }
}

// Parameters at full would normally change the frame, so exact equality shows that both types
// leave it alone when the context is null.
TEST(GlazardScrambleFilter, OhneKontextBleibtDerFrameUnveraendert)
{
    for (int typ : {4, 16}) {
        auto s = block(typ);
        TestFrame fr(1024, nullptr);
        fr.analysiere(8);
        const auto m = fr.mag;
        s->verarbeite(fr.f, 1, 1, 1);
        EXPECT_EQ(fr.mag, m) << typ;
    }
}

} // namespace
