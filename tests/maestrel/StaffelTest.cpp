/*
 * Checks the stagger plans that planBauen packs into 64 bits and the chord-change times that
 * akkordWechsel writes into a buffer. Plans are unpacked into eight bytes through wortVon and
 * compared with tables of expected words, while change times are compared within 1e-9. The limit
 * helpers set up either the gap or the loop as the deciding bound. Later tests cover empty, null,
 * full-buffer and non-finite input; no state is shared between tests.
 */
#include "Staffel.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

namespace {

using namespace qivvst::kette;
using Wort = std::array<uint8_t, 8>;

Wort wortVon(uint64_t plan)
{
    Wort w{};
    staffelWort(plan, w.data());
    return w;
}

// Leaves the loop fields at their defaults, so the gap alone can shorten the stagger.
Grenzen ohneLoop(double abstand)
{
    Grenzen g;
    g.kleinsterAbstand = abstand;
    return g;
}

// Holds the gap at 8 beats, wider than any stagger used with it, so a changed result comes from
// the loop fields.
Grenzen mitLoop(double laenge, int passen, bool gekappt)
{
    Grenzen g;
    g.kleinsterAbstand = 8;
    g.loopLaenge = laenge;
    g.passen = passen;
    g.vorLoopGekappt = gekappt;
    return g;
}

struct PlanFall {
    const char* was;
    // A plain int, so that a case can pass a value such as 9 that matches no known order.
    int reihenfolge;
    double beats;
    std::vector<double> anteile; // empty = null
    Grenzen grenzen;
    Wort wort;
};

TEST(Staffel, PlanWorteExakt)
{
    const Wort leer{};
    // Delays are whole quarter beats. Bass first spreads 4 beats, or 16 quarters, by 0, 0.4, 0.8,
    // 0.2, 0.6 and 1; 6.4, 12.8, 3.2 and 9.6 then round to 6, 13, 3 and 10. 1000 beats stop at
    // 255, the most one byte holds. Free amounts are clamped to 0..1, so 2 gives 16 and -1 gives
    // 0.
    const std::vector<PlanFall> faelle = {
        {"bass first, 4 beats", BassZuerst, 4, {}, ohneLoop(8), {0x00, 0x06, 0x0D, 0x03, 0x0A, 0x10, 0x11, 0x4B}},
        {"gap limits to 2 beats", BassZuerst, 4, {}, ohneLoop(2), {0x00, 0x03, 0x06, 0x02, 0x05, 0x08, 0x11, 0x4B}},
        {"16 beats", BassZuerst, 16, {}, ohneLoop(1e9), {0, 26, 51, 13, 38, 64, 0x11, 0x4B}},
        {"capped at 63.75", BassZuerst, 1000, {}, ohneLoop(1e9), {0, 102, 204, 51, 153, 255, 0x11, 0x4B}},
        {"melody first", MelodieZuerst, 4, {}, ohneLoop(8), {0x0D, 0x06, 0x00, 0x0A, 0x03, 0x10, 0x11, 0x4B}},
        {"chain up", KetteAuf, 2, {}, ohneLoop(8), {0x08, 0, 0, 0, 0, 0, 0x12, 0x4B}},
        {"chain down", KetteAb, 1, {}, ohneLoop(8), {0x04, 0, 0, 0, 0, 0, 0x13, 0x4B}},
        {"free", Frei, 4, {0, 1, 0.5, 2, -1, 0.25}, ohneLoop(8), {0, 16, 8, 16, 0, 4, 0x11, 0x4B}},
        {"free, all 0", Frei, 4, {0, 0, 0, 0, 0, 0}, ohneLoop(8), leer},
        {"free, no amounts", Frei, 4, {}, ohneLoop(8), leer},
        {"off", BassZuerst, 0, {}, ohneLoop(8), leer},
        {"below a quarter beat", BassZuerst, 0.2, {}, ohneLoop(8), leer},
        {"loop, 3 passes", BassZuerst, 4, {}, mitLoop(16, 3, false), leer},
        {"loop, pre-loop cut", BassZuerst, 4, {}, mitLoop(16, 6, true), leer},
        {"loop limits", KetteAuf, 4, {}, mitLoop(1.5, 4, false), {0x06, 0, 0, 0, 0, 0, 0x12, 0x4B}},
        {"unknown order acts as bass first", 9, 4, {}, ohneLoop(8), {0x00, 0x06, 0x0D, 0x03, 0x0A, 0x10, 0x11, 0x4B}},
    };
    for (const auto& f : faelle) {
        const uint64_t plan = planBauen(f.reihenfolge, f.beats, f.anteile.empty() ? nullptr : f.anteile.data(), f.grenzen);
        EXPECT_EQ(wortVon(plan), f.wort) << f.was;
        // The top byte of the plan stays zero even where the word ends in 0x4B, so that last byte
        // is not a copy of it.
        EXPECT_EQ(plan >> 56, 0u) << f.was;
        // No stagger has a single encoding, plan 0, whatever the reason for it was.
        if (f.wort == leer) {
            EXPECT_EQ(plan, 0u) << f.was;
        }
    }
}

TEST(Staffel, PlanBytes)
{
    const uint64_t plan = planBauen(BassZuerst, 4, nullptr, ohneLoop(8));
    EXPECT_EQ(planModus(plan), ProRolle);
    // Six quarter beats, the same value as the second byte of the first table case.
    EXPECT_EQ(planVerzoegerung(plan, Harmonie), 6);
    EXPECT_EQ(planVerzoegerung(plan, Effekte), 16);
}

struct WechselFall {
    const char* was;
    std::vector<double> starts;
    double von, bis, verz, loopStart, loopLaenge;
    std::vector<double> erwartet;
};

TEST(Staffel, AkkordWechselZeiten)
{
    // Times are song beats that keep counting through loops. With a loop of 16 from beat 0, the
    // section at 0 returns at 16 and sounds at 17 with a delay of 1. The very first section is not
    // delayed: a start at 4 with delay 2 is reported at 4.
    const std::vector<WechselFall> faelle = {
        {"delayed change", {0, 8}, 8.5, 9.5, 1, 0, 0, {9}},
        {"before the delayed time", {0, 8}, 8.0, 8.9, 1, 0, 0, {}},
        {"song start undelayed", {4, 12}, 3, 5, 2, 0, 0, {4}},
        {"loop wrap", {0, 8}, 16.5, 17.5, 1, 0, 16, {17}},
        {"second pass", {0, 8}, 24.5, 25.5, 1, 0, 16, {25}},
        {"two sections in one block", {0, 1, 2}, 0.5, 3.5, 0.5, 0, 0, {1.5, 2.5}},
        {"candidates closer than 1e-9", {0, 4, 4 + 1e-12}, 4.5, 5.5, 1, 0, 0, {5}},
        {"block start is excluded", {0, 8}, 9, 10, 1, 0, 0, {}},
        {"section before the loop", {0, 4, 8}, 4.5, 5.5, 1, 8, 8, {5}},
    };
    for (const auto& f : faelle) {
        double aus[256];
        const int n = akkordWechsel(f.starts.data(), int(f.starts.size()), f.von, f.bis, f.verz, f.loopStart,
                                    f.loopLaenge, aus, 256);
        // Must stop the test on a mismatch, because the loop below indexes the expected list up to
        // n.
        ASSERT_EQ(n, int(f.erwartet.size())) << f.was;
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(aus[i], f.erwartet[size_t(i)], 1e-9) << f.was;
    }
}

TEST(Staffel, AkkordWechselGrenzen)
{
    const double starts[] = {0, 1, 2, 3, 4, 5, 6, 7};
    double aus[256];
    EXPECT_EQ(akkordWechsel(starts, 0, 0, 10, 0.5, 0, 0, aus, 256), 0);
    EXPECT_EQ(akkordWechsel(starts, 8, 0, 10, 0.5, 0, 0, aus, 0), 0);
    EXPECT_EQ(akkordWechsel(nullptr, 8, 0, 10, 0.5, 0, 0, aus, 256), 0);
    // More than three changes lie in this window; the return value is the number written, not the
    // number found.
    EXPECT_EQ(akkordWechsel(starts, 8, 0, 10, 0.5, 0, 0, aus, 3), 3);
    // A tiny loop inside a long block is bounded by the candidate cap.
    const int n = akkordWechsel(starts, 2, 0, 1e6, 0.25, 0, 2, aus, 256);
    EXPECT_GT(n, 0);
    EXPECT_LE(n, 256);
    // Strictly rising times also rule out duplicates.
    for (int i = 1; i < n; ++i)
        EXPECT_GT(aus[i], aus[i - 1]);
}

} // namespace

namespace {

TEST(Staffel, NichtEndlicheEingaben)
{
    using namespace qivvst::kette;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Grenzen g;
    g.kleinsterAbstand = -inf;
    EXPECT_EQ(planBauen(BassZuerst, 4, nullptr, g), 0u);
    g.kleinsterAbstand = nan;
    EXPECT_NE(planBauen(BassZuerst, 4, nullptr, g), 1u);
    EXPECT_EQ(planBauen(BassZuerst, nan, nullptr, Grenzen{}), 0u);
    // A NaN amount counts as 0, while its neighbour still gets the full 2 beats, which is 8
    // quarters.
    const double anteile[6] = {nan, 1, 1, 1, 1, 1};
    uint8_t w[8];
    staffelWort(planBauen(Frei, 2, anteile, Grenzen{}), w);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 8);

    const double starts[] = {0, nan, 8, inf};
    double aus[256];
    EXPECT_LE(akkordWechsel(starts, 4, 8.5, 9.5, 1, 0, 0, aus, 256), 4);
    EXPECT_EQ(akkordWechsel(starts, 4, nan, 9.5, 1, 0, 0, aus, 256), 0);
    EXPECT_EQ(akkordWechsel(starts, 4, 8.5, 9.5, nan, 0, 0, aus, 256), 0);
    const double gut[] = {0, 8};
    // The section at 8 with delay 1 is still found at 9.
    EXPECT_EQ(akkordWechsel(gut, 2, 8.5, 9.5, 1, nan, 16, aus, 256), 1); // loop ignored
}

} // namespace
