// The Hazz engine through its factory over the real kernel: the key input,
// the grid choice, the mute ramp, the level match, the limiter, parameter
// limits, the floating-point mode and allocation.
#include "Allokzaehler.h"
#include "GenKern.h"
#include "Hilfe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

using namespace hazztest;
using qivtarn::hazz::Tonart;

namespace {

// One key offered to the engine and the outcome. The last two fields are compared only when the
// key is accepted.
struct TonartFall {
    const char* was;
    std::vector<float> cents;
    double versatz;
    bool angenommen;
    std::vector<float> stufen;
    double gespeichert;
};

TEST(HazzEngine, TonartEingabe)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // After a leading 0 is dropped, the steps must be positive and strictly rising; one bad step
    // refuses the whole key, where the device layer would skip just that step. The offset never
    // causes a refusal: 1500 is limited to 1200, -5000 to -1200, NaN becomes 0 and 7.8514 is
    // rounded to 7.851.
    const std::vector<TonartFall> faelle = {
        {"leading 0 dropped", {0, 200, 400, 500, 700, 900, 1100, 1200}, 0, true, {200, 400, 500, 700, 900, 1100, 1200}, 0},
        {"0 alone", {0}, 0, false, {}, 0},
        {"repeated step", {200, 200, 1200}, 0, false, {}, 0},
        {"falling step", {300, 200, 1200}, 0, false, {}, 0},
        {"negative first", {-100, 200, 1200}, 0, false, {}, 0},
        {"offset above", {200, 1200}, 1500, true, {200, 1200}, 1200},
        {"offset NaN", {200, 1200}, nan, true, {200, 1200}, 0},
        {"offset below", {200, 1200}, -5000, true, {200, 1200}, -1200},
        {"offset rounded", {200, 1200}, 7.8514, true, {200, 1200}, 7.851},
        {"one step", {1200}, -3, true, {1200}, -3},
    };
    for (const TonartFall& f : faelle) {
        SCOPED_TRACE(f.was);
        Engine g;
        // A valid key on another root goes in first, so a refusal can be told from a key that was
        // taken over.
        const float vorher[] = {100, 700, 1200};
        g.e->setzeTonart(62, vorher, 3, 5);
        g.e->setzeTonart(64, f.cents.data(), int(f.cents.size()), f.versatz);
        Tonart t{};
        ASSERT_TRUE(g.h.anstehendeTonart(t));
        if (f.angenommen) {
            EXPECT_EQ(t.grund, 64);
            ASSERT_EQ(t.anzahl, int(f.stufen.size()));
            for (size_t k = 0; k < f.stufen.size(); ++k) EXPECT_EQ(t.stufen[k], f.stufen[k]);
            EXPECT_DOUBLE_EQ(t.versatz, f.gespeichert);
        } else {
            // the previous key stays
            EXPECT_EQ(t.grund, 62);
            EXPECT_EQ(t.anzahl, 3);
            EXPECT_EQ(t.stufen[0], 100.0f);
        }
    }
}

TEST(HazzEngine, TonartLoeschenUndUngueltigeAnzahl)
{
    Engine g;
    Tonart t{};
    EXPECT_FALSE(g.h.anstehendeTonart(t));
    // 129 steps are one more than the engine accepts. All of them rise, so the count alone is the
    // reason for the refusal.
    float viele[129];
    for (int k = 0; k < 129; ++k) viele[k] = float(10 * (k + 1));
    g.e->setzeTonart(60, viele, 129, 0);
    g.e->setzeTonart(60, nullptr, 5, 0);
    g.e->setzeTonart(60, viele, 0, 0);
    EXPECT_FALSE(g.h.anstehendeTonart(t));
    g.e->setzeTonart(60, viele, 128, 0);
    ASSERT_TRUE(g.h.anstehendeTonart(t));
    EXPECT_EQ(t.anzahl, 128);
    // A null list with count -1 clears the pending key, whereas the null list with count 5 above
    // left things as they were.
    g.e->setzeTonart(60, nullptr, -1, 0);
    EXPECT_FALSE(g.h.anstehendeTonart(t));
}

// Compares the floats bit for bit, since a table row must reach the grid unchanged. A table grid
// also has offset 0, so one with a leftover key offset does not match.
bool istZeile(const Tonart& t, int zeile, int grund)
{
    int n = 0;
    const float* c = qivtarn::macheHazz()->skalaCents(zeile, n);
    if (t.anzahl != n || t.grund != grund || t.versatz != 0) return false;
    return std::memcmp(t.stufen, c, sizeof(float) * size_t(n)) == 0;
}

TEST(HazzEngine, RasterWahl)
{
    Engine g;
    // following without a key: the table scale
    g.setze("folgen", 1);
    g.setze("skala", 12);
    g.setze("grundton", 3);
    // The grid is chosen while a block is processed, so the test runs one after each change before
    // looking at it. Root 3 counts from 60 and gives 63.
    g.leer();
    EXPECT_TRUE(istZeile(g.h.raster(), 12, 63));

    // a key set while not following waits for "folgen"
    g.setze("folgen", 0);
    const float key[] = {0, 200, 300, 500, 700, 800, 1000, 1200};
    g.e->setzeTonart(57, key, 8, 12.5);
    g.leer();
    EXPECT_TRUE(istZeile(g.h.raster(), 12, 63));
    // 0.5 already counts as on. The key then takes over with seven steps, its leading 0 dropped.
    g.setze("folgen", 0.5f);
    g.leer();
    EXPECT_EQ(g.h.raster().anzahl, 7);
    EXPECT_EQ(g.h.raster().grund, 57);
    EXPECT_EQ(g.h.raster().versatz, 12.5);

    // "grundton" changes nothing while following, raises the revision once otherwise
    double r = g.h.revision();
    g.setze("grundton", 7);
    // The second block proves that the revision follows changes of the grid and not the number of
    // blocks.
    g.leer();
    g.leer();
    EXPECT_EQ(g.h.revision(), r);
    g.setze("folgen", 0);
    g.leer();
    r = g.h.revision();
    g.setze("grundton", 9);
    g.leer();
    g.leer();
    EXPECT_EQ(g.h.revision(), r + 1);
    EXPECT_TRUE(istZeile(g.h.raster(), 12, 69));

    // "skala" rounds half up, and is limited to the table
    const std::pair<float, int> runden[] = {{407.5f, 408}, {0.49f, 0}, {1e6f, 408}, {-4, 0}, {72.5f, 73}};
    // 408 is the last row, so 407.5 rounds up to it and 1e6 is limited to it; -4 ends at row 0.
    // 72.5 gives 73, where rounding to even would give 72.
    for (auto [v, zeile] : runden) {
        g.setze("skala", v);
        g.leer();
        EXPECT_TRUE(istZeile(g.h.raster(), zeile, 69)) << v;
    }

    // a reset keeps the pending key and hands a grid to the kernel again
    g.setze("folgen", 1);
    g.e->leeren();
    // The reset sets the revision to 1 and the next block raises it to 2 by handing over a grid.
    // Root 57 shows that the key set long before is still there.
    EXPECT_EQ(g.h.revision(), 1);
    g.leer();
    EXPECT_EQ(g.h.revision(), 2);
    EXPECT_EQ(g.h.raster().grund, 57);
}

// The dry signal passes with mix 0; "stumm" silences it in exactly 960 samples.
TEST(HazzEngine, StummRampe)
{
    Engine g;
    g.setze("mix", 0);
    int64_t t = 0;
    auto konst = [](int64_t) { return 0.3; };
    // One second of constant input lets the output settle before the mute, so the fall measured
    // below comes from the ramp.
    g.spiele(48000, konst, t);
    g.setze("stumm", 1);
    const auto aus = g.spiele(1024, konst, t);
    // Output is interleaved, so sample i lies at 2 * i and 2 * i + 1. Sample 958 is still audible
    // and 959, the 960th, is the first that is exactly 0.
    EXPECT_GT(std::fabs(aus[2 * 958]), 1e-5f);
    EXPECT_GT(std::fabs(aus[2 * 958 + 1]), 1e-5f);
    EXPECT_LT(std::fabs(aus[2 * 480]), std::fabs(aus[0]));
    for (int i = 959; i < 1024; ++i) {
        ASSERT_EQ(aus[2 * size_t(i)], 0.0f) << i;
        ASSERT_EQ(aus[2 * size_t(i) + 1], 0.0f) << i;
    }
    EXPECT_EQ(g.h.stummAnteil(), 1.0);

    // on in the first block after a reset: silent at once
    g.e->leeren();
    // After a reset there is no earlier sound to fade from, so the mute applies from the first
    // sample.
    const auto sofort = g.spiele(512, konst, t);
    for (float v : sofort) ASSERT_EQ(v, 0.0f);

    // and off again ramps back open
    g.setze("stumm", 0);
    const auto auf = g.spiele(2048, konst, t);
    // Sample 2000 lies well past a 960 sample ramp, so the constant 0.3 must be clearly audible
    // again.
    EXPECT_GT(std::fabs(auf[2 * 2000]), 0.05f);
}

TEST(HazzEngine, PegelAngleich)
{
    Engine g;
    const double a = std::pow(10.0, -12.0 / 20.0);
    auto sinus = [a](int64_t t) { return a * std::sin(2 * kPi * 450.0 * double(t) / kRate); };
    int64_t t = 0;
    const auto aus = g.spiele(3 * kRate, sinus, t);
    const double ein = a / std::sqrt(2.0);
    // The first two seconds are skipped as settling time; the index counts two values per sample.
    // A sine at -12 dB peak has an RMS level of about -15 dB, and the output must stay within 3 dB
    // of that.
    EXPECT_NEAR(db(rms(aus, size_t(2 * 2 * kRate))), db(ein), 3.0);
}

TEST(HazzEngine, FrostHaeltUndLeiseVerklingt)
{
    const double a = std::pow(10.0, -12.0 / 20.0);
    auto sinus = [a](int64_t t) { return a * std::sin(2 * kPi * 450.0 * double(t) / kRate); };
    auto still = [](int64_t) { return 0.0; };
    {
        Engine g;
        g.setze("frost", 100);
        int64_t t = 0;
        const auto an = g.spiele(2 * kRate, sinus, t);
        // The index skips the first second, because the vector holds two values per sample.
        const double pegel = rms(an, size_t(2 * kRate));
        const auto danach = g.spiele(kRate, still, t);
        for (int s = 0; s < 4; ++s) {
            // kRate / 2 interleaved values are a quarter of a second. Each quarter is checked
            // alone, so a slow decay cannot hide in an average over the whole second.
            const std::vector<float> teil(danach.begin() + s * kRate / 2, danach.begin() + (s + 1) * kRate / 2);
            EXPECT_NEAR(db(rms(teil)), db(pegel), 3.0) << "quarter " << s;
        }
    }
    {
        Engine g;
        g.setze("frost", 95);
        int64_t t = 0;
        const auto an = g.spiele(2 * kRate, sinus, t);
        const double pegel = rms(an, size_t(2 * kRate));
        const auto danach = g.spiele(3 * kRate, still, t);
        // held through the first 14400 quiet samples, fading after them
        const std::vector<float> frueh(danach.begin() + 2 * 9600, danach.begin() + 2 * 14400);
        const std::vector<float> spaet(danach.end() - kRate / 2, danach.end());
        EXPECT_NEAR(db(rms(frueh)), db(pegel), 3.0);
        EXPECT_LT(db(rms(spaet)), db(pegel) - 20);
    }
}

// Random inputs, parameter changes and keys for 60 s: nothing above the
// limiter's ceiling, nothing non-finite.
TEST(HazzEngine, BegrenzerUeber60Sekunden)
{
    Engine g;
    // A fixed seed makes each run use the same sequence, so a failure can be repeated.
    std::mt19937 zufall(86);
    std::uniform_real_distribution<float> eins(-1, 1);
    std::vector<float> l(512), r(512);
    float spitze = 0;
    const float inf = std::numeric_limits<float>::infinity();
    for (int b = 0; b < 60 * kRate / 512; ++b) {
        if (b % 20 == 0) {
            for (int k = 0; k < 3; ++k) {
                const int i = int(zufall() % 14);
                const auto* p = g.e->param(i);
                // The factor runs from -0.2 to 1.2, so some values fall outside the parameter's
                // range and exercise its limits.
                g.e->setzeParam(i, p->min + (p->max - p->min) * (eins(zufall) * 0.7f + 0.5f));
            }
            // Set after the random changes, so that a low random level cannot keep the limiter
            // idle.
            g.setze("pegel", 6);
        }
        if (b % 97 == 0) {
            // Offsets reach 2000 cents either way, beyond the 1200 the engine keeps.
            const float k[] = {150, 420, 700, 980, 1200};
            g.e->setzeTonart(40 + int(zufall() % 40), k, 5, eins(zufall) * 2000);
        }
        // Of every 600 blocks the last 200 are silent. Block 1000 is one of these (1000 / 200 = 5,
        // 5 % 3 = 2), so the infinities below arrive amid silence.
        const float laut = (b / 200) % 3 == 2 ? 0.0f : 4.0f;
        for (int i = 0; i < 512; ++i) {
            l[size_t(i)] = laut * eins(zufall);
            r[size_t(i)] = laut * std::sin(float(b * 512 + i) * 0.05f);
        }
        if (b == 1000) l[3] = inf, r[7] = -inf;
        g.e->rechne(l.data(), r.data(), 512);
        for (int i = 0; i < 512; ++i) {
            ASSERT_TRUE(std::isfinite(l[size_t(i)]) && std::isfinite(r[size_t(i)])) << b;
            spitze = std::max({spitze, std::fabs(l[size_t(i)]), std::fabs(r[size_t(i)])});
        }
    }
    EXPECT_LE(spitze, 0.86f);
    // The lower bound shows that the limiter was really driven; a silent engine would pass the
    // upper one.
    EXPECT_GT(spitze, 0.6f);
}

TEST(HazzEngine, ParameterGrenzen)
{
    Engine g;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int frost = g.e->paramIndex("frost");
    g.e->setzeParam(frost, 40);
    // NaN and infinity are ignored and 40 stays, as do indices 14 and -1. Finite values outside
    // the range are limited instead: -50 becomes 5 and 1e9 becomes 2000.
    g.e->setzeParam(frost, nan);
    g.e->setzeParam(frost, std::numeric_limits<float>::infinity());
    g.e->setzeParam(14, 3);
    g.e->setzeParam(-1, 3);
    EXPECT_EQ(g.h.wert(frost), 40.0f);
    g.setze("dichte", -50);
    g.setze("glide", 1e9f);
    EXPECT_EQ(g.h.wert(g.e->paramIndex("dichte")), 5.0f);
    EXPECT_EQ(g.h.wert(g.e->paramIndex("glide")), 2000.0f);
    g.leer();
    // a preset sets "frost" .. "skala" and leaves the rest
    g.setze("octave", 2);
    g.e->ladePreset(54);
    EXPECT_EQ(g.h.wert(g.e->paramIndex("glide")), 2000.0f);
    EXPECT_EQ(g.h.wert(g.e->paramIndex("grundton")), 7.0f);
    EXPECT_EQ(g.h.wert(g.e->paramIndex("octave")), 2.0f);
    // Presets run from 0 to 71; an index outside changes nothing, so the root 7 from preset 54
    // stays.
    g.e->ladePreset(72);
    g.e->ladePreset(-1);
    EXPECT_EQ(g.h.wert(g.e->paramIndex("grundton")), 7.0f);
    EXPECT_EQ(g.e->paramIndex("nope"), -1);
    EXPECT_EQ(g.e->paramIndex(nullptr), -1);
    EXPECT_EQ(g.e->paramArt(99), 0);
    EXPECT_EQ(g.e->paramArt(-1), 0);
    EXPECT_STREQ(g.e->name(), "Qiv Hazz");
    EXPECT_EQ(g.e->anzahlParam(), 14);
    float d[400];
    EXPECT_EQ(g.e->anzeigeDaten(d, 400), 358);
    // A buffer that is too short gets only as many values as it holds, and the return value says
    // so.
    EXPECT_EQ(g.e->anzeigeDaten(d, 10), 10);
}

TEST(HazzEngine, GleitkommaModusUnveraendert)
{
    Engine g;
    // Reads the thread's floating-point state before and after a block: the engine must leave the
    // caller's mode as it found it.
    const uint64_t vorher = qivtarn::gen::FtzSchutz::zustand();
    g.leer();
    EXPECT_EQ(qivtarn::gen::FtzSchutz::zustand(), vorher);
}

TEST(HazzEngine, RechnetOhneAllokation)
{
    // Without a working counter the result would be 0 in any case and prove nothing, so the test
    // is skipped.
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not available in this build";
    Engine g;
    std::vector<float> l(1024), r(1024);
    int64_t t = 0;
    for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = float(akkord(int64_t(i)));
    const float key[] = {200, 400, 700, 900, 1200};
    // Engine, buffers and key are made before counting starts, so the 0 covers parameter changes,
    // reset, key, preset and processing alone.
    qiv::allokzaehler::Zaehlung z;
    for (int b = 0; b < 120; ++b) {
        g.e->setzeParam(b % 14, float(b % 3));
        if (b == 30) g.e->leeren();
        if (b == 40) g.e->setzeTonart(60, key, 5, 0);
        if (b == 50) g.e->ladePreset(b);
        if (b == 60) (void)g.e->preset(3);
        g.e->rechne(l.data(), r.data(), 1024);
        t += 1024;
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}

} // namespace
