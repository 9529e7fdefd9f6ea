// The world record shared by all kinds: reset, the retrigger guard, the
// crossing line, gestures, the emit gate and the edge ring.
#include "WeltPruefung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using weltpruefung::Lauf;

namespace {

// Compares the whole record byte by byte. The worlds reset below carry different leftovers, so a
// field that reset() does not write shows up as a difference.
bool gleich(const murv::World& a, const murv::World& b) { return std::memcmp(&a, &b, sizeof(murv::World)) == 0; }

TEST(SurlowWelt, ZeilenDerParameter)
{
    // The row constants are plain offsets: system rows count from kSystemA, global rows from 0. A
    // parameter inserted into the table without moving the constants would make the world read its
    // neighbour, and this comparison catches that.
    const auto& t = murv::specs();
    const struct {
        int zeile;
        const char* id;
    } faelle[] = {
        {murv::kSystemA + murv::zeile::mode, "a.motion.mode"},
        {murv::kSystemA + murv::zeile::rate, "a.motion.rate"},
        {murv::kSystemA + murv::zeile::force, "a.motion.force"},
        {murv::kSystemA + murv::zeile::damping, "a.motion.damping"},
        {murv::kSystemA + murv::zeile::detail, "a.motion.detail"},
        {murv::kSystemA + murv::zeile::threshold, "a.motion.threshold"},
        {murv::kSystemA + murv::zeile::rearm, "a.motion.rearm"},
        {murv::kSystemA + murv::zeile::listeners, "a.motion.listeners"},
        {murv::zeile::x1, "crossing.x1"},
        {murv::zeile::y1, "crossing.y1"},
        {murv::zeile::x2, "crossing.x2"},
        {murv::zeile::y2, "crossing.y2"},
        {murv::zeile::direction, "crossing.direction"},
        {murv::zeile::eco, "quality.eco"},
    };
    for (const auto& f : faelle) EXPECT_EQ(t[size_t(f.zeile)].id, f.id);
}

TEST(SurlowWelt, ResetIstReproduzierbar)
{
    auto a = std::make_unique<murv::World>();
    auto b = std::make_unique<murv::World>();
    for (int k = 0; k < murv::kWeltArten; ++k) {
        a->reset(k, 0, 5);
        // Seeds 0 and 1 give the same world in every kind, so 0 is no seed of its own. Seed 778
        // below must differ from 777 in every kind, including those whose bodies start in fixed
        // places.
        b->reset(k, 1, 5);
        EXPECT_TRUE(gleich(*a, *b)) << "kind " << k;
        a->reset(k, 777, 5);
        b->reset(k, 777, 5);
        EXPECT_TRUE(gleich(*a, *b)) << "kind " << k;
        b->reset(k, 778, 5);
        EXPECT_FALSE(gleich(*a, *b)) << "kind " << k;
        EXPECT_EQ(a->kind, k);
        EXPECT_EQ(a->lastHit[63], -999999999);
        EXPECT_EQ(a->phase[0], 0.0f);
        EXPECT_EQ(a->phase[1], -1.0f);
    }
    // Seeds 6 and 7 share the second generator's start, not the first's.
    a->reset(16, 7, 0);
    b->reset(16, 6, 0);
    EXPECT_NE(a->rng, b->rng);
    EXPECT_EQ(a->rng2, b->rng2);
}

TEST(SurlowWelt, ZahlDerKoerper)
{
    // Kinds 6 and 11 take their number of bodies from the points argument; for kind 6 it is held
    // to 1..16, so 40 becomes 16 and 0 becomes 1. The other kinds listed have a fixed number,
    // whatever the argument.
    const struct {
        int kind, punkte, zahl;
    } faelle[] = {{6, 40, 16}, {6, 0, 1}, {11, 7, 7}, {3, 5, 48}, {2, 0, 48}, {0, 9, 24}, {5, 1, 24},
                  {12, 3, 16}, {15, 3, 16}, {21, 3, 16}};
    auto w = std::make_unique<murv::World>();
    for (const auto& f : faelle) {
        w->reset(f.kind, 123, f.punkte);
        EXPECT_EQ(w->count, f.zahl) << f.kind << "/" << f.punkte;
    }
}

TEST(SurlowWelt, ResetFelder)
{
    auto w = std::make_unique<murv::World>();
    w->reset(6, 9, 3);
    EXPECT_FLOAT_EQ(w->bodies[1].pos.x, 0.48f);
    // Body 5 sits in the middle of its sixteenth of the width, 5.5 / 16 = 0.34375. Body 1 is an
    // exception with a place of its own, checked in the line above.
    EXPECT_FLOAT_EQ(w->bodies[5].pos.x, 5.5f / 16.0f);
    for (int c = 0; c < 96; ++c) EXPECT_TRUE(w->lattice[0][c] == 0.0f || w->lattice[0][c] == 1.0f);
    w->reset(15, 9, 3);
    EXPECT_FLOAT_EQ(w->bodies[15].pos.x, 0.945f);
    w->reset(8, 9, 3);
    // Row 32 lies at 32/64 = 0.5, where the expected bump has no vertical part left. The
    // horizontal distance is 29/96 - 0.3, about 0.002, so the value is just under 1.
    EXPECT_FLOAT_EQ(w->lattice[32][29], std::exp(-80.0f * (std::pow(29.0f / 96 - 0.3f, 2.0f))));
    EXPECT_FLOAT_EQ(w->flowX[10][0], 0.45f * (0.55f - 10.0f / 64));
    EXPECT_FLOAT_EQ(w->flowY[0][90], 0.65f * (90.0f / 96 - 0.5f));
    w->reset(21, 9, 3);
    EXPECT_FLOAT_EQ(w->lattice[8][48], 0.6f * murv::gitterRauschen(2.5f, 0.5f) + 0.32f * (1 - 8.0f / 64));
    // Noise corners sit on the hash of the integer lattice.
    for (float x : {0.0f, 1.3f, 7.9f, -2.5f}) {
        const float n = murv::gitterRauschen(x, 0.7f * x);
        EXPECT_GE(n, 0.0f);
        EXPECT_LT(n, 1.0f);
    }
    w->reset(0, 9, 3);
    // The loop covers every object slot, not just the 24 that kind 0 uses: slots beyond count must
    // hold valid weights and a matching prev as well.
    for (int i = 0; i < murv::Objects; ++i) {
        EXPECT_GE(w->weight[i], 0.6f);
        EXPECT_LT(w->weight[i], 0.95f);
        EXPECT_EQ(w->bodies[i].prev.x, w->bodies[i].pos.x);
    }
    EXPECT_FLOAT_EQ(w->anchors[1].x, 0.70f);
}

// Body 0 alone, held by a Throw so the step leaves it where the test puts it.
struct Kreuzung : Lauf {
    // A line that differs from the one last seen suppresses crossings for that tick, so one tick
    // has to pass before a test can expect a hit. The body count is cut to one afterwards because
    // reset() sets it to 24.
    Kreuzung(float richtung)
    {
        glob()[murv::zeile::direction] = richtung;
        w->reset(0, 3, 0);
        schritt();  // the line is seen once
        w->count = 1;
        w->heldObject = 0;
        w->heldTool = 1;
    }
    // Lays out one tick's movement. The crossing is measured from crossFrom, so it is set along
    // with prev, and seite must be the side on which von lies, or the change of side goes
    // unnoticed.
    void setze(murv::Point von, murv::Point nach, int seite)
    {
        auto& b = w->bodies[0];
        b.prev = b.crossFrom = von;
        b.pos = nach;
        b.side = seite;
        b.vel = {nach.x - von.x, 0.0f};
    }
};

TEST(SurlowWelt, KreuzungNachRichtung)
{
    // The body passes from side -1 to side 1, which directions 0 and 2 count and direction 1 does
    // not. The side is updated even when the hit is refused, so the body is not reported later for
    // this pass.
    const struct {
        float richtung;
        int treffer;
    } faelle[] = {{0, 1}, {1, 0}, {2, 1}};
    for (const auto& f : faelle) {
        Kreuzung k(f.richtung);
        k.setze({0.4f, 0.5f}, {0.7f, 0.5f}, -1);
        const auto h = k.schritt();
        ASSERT_EQ(h.count, f.treffer) << f.richtung;
        EXPECT_EQ(k.w->bodies[0].side, 1);
        if (f.treffer == 0) continue;
        EXPECT_TRUE(h.hits[0].crossing);
        EXPECT_EQ(h.hits[0].object, 0);
        // The line runs from (0.36, 0.84) by (0.36, -0.67). At y = 0.5 the position along it is
        // 0.34 / 0.67 = 0.51, which puts the meeting point at x = 0.543. The offset is how far
        // along its path the body met it: (0.543 - 0.4) / 0.3 = 0.48.
        EXPECT_NEAR(h.hits[0].position, 0.51f, 0.01f);
        EXPECT_NEAR(h.hits[0].offset, 0.48f, 0.01f);
        EXPECT_GE(h.hits[0].strength, 0.025f);
        EXPECT_LE(h.hits[0].strength, 1.0f);
        // schritt() has already moved zeit on by 400 samples, so the tick's own time is zeit -
        // 400.
        EXPECT_EQ(k.w->bodies[0].lastCross, k.zeit - 400);
    }
}

TEST(SurlowWelt, KeineKreuzungBeiBewegterLinieOderNebenDerStrecke)
{
    {
        Kreuzung k(0);
        k.setze({0.4f, 0.5f}, {0.7f, 0.5f}, -1);
        // Moving an end point between ticks makes this a new line. The body would have crossed the
        // old one, but a change of side caused by a moving line must not sound.
        k.glob()[murv::zeile::x1] = 0.37f;
        EXPECT_EQ(k.schritt().count, 0);
    }
    {
        Kreuzung k(2);
        // At y = 0.97 the path meets the extended line at position (0.84 - 0.97) / 0.67 = -0.19,
        // before the segment begins. There is no hit, but the body does change sides.
        k.setze({0.2f, 0.97f}, {0.4f, 0.97f}, -1);
        EXPECT_EQ(k.schritt().count, 0);
        EXPECT_EQ(k.w->bodies[0].side, 1);
    }
}

TEST(SurlowWelt, BandBehaeltDieSeite)
{
    Kreuzung k(0);
    // This point is the exact middle of the line, inside the band where a body keeps its old side.
    // crossFrom stays at 0.4 as well, so the next tick measures the path from there and reports
    // the crossing once, at the same position as a single jump.
    const murv::Point mitte{0.36f + 0.5f * 0.36f, 0.84f - 0.5f * 0.67f};
    k.setze({0.4f, 0.5f}, mitte, -1);
    EXPECT_EQ(k.schritt().count, 0);
    EXPECT_EQ(k.w->bodies[0].side, -1);
    EXPECT_FLOAT_EQ(k.w->bodies[0].crossFrom.x, 0.4f);
    k.w->bodies[0].pos = {0.7f, 0.5f};
    const auto h = k.schritt();
    ASSERT_EQ(h.count, 1);
    EXPECT_NEAR(h.hits[0].position, 0.51f, 0.01f);
}

TEST(SurlowWelt, SperreJeKoerper)
{
    // Magnetic Poles bodies whose polarity is flipped before each tick report
    // a pole change every tick; the guard lets one through per 1440 samples.
    Lauf l;
    l.ohneLinie();
    l.sys()[murv::zeile::rearm] = 30.0f;
    l.sys()[murv::zeile::rate] = 0.05f;
    l.w->reset(4, 5, 0);
    l.w->count = 2;
    l.w->bodies[0].pos = {0.1f, 0.5f};
    l.w->bodies[1].pos = {0.9f, 0.5f};
    std::vector<long long> zeiten[2];
    for (int t = 0; t < 12; ++t) {
        l.w->bodies[0].tag = 1;
        // Body 1 is left unflipped in the first tick, so its first hit comes one tick after body
        // 0's. The two series then show that the guard is kept per body.
        l.w->bodies[1].tag = t >= 1 ? 0 : 1;
        const long long jetzt = l.zeit;
        const auto h = l.schritt();
        for (int i = 0; i < h.count; ++i) zeiten[h.hits[i].object].push_back(jetzt);
    }
    // 30 ms are 1440 samples and ticks are 400 apart, so after a hit at 0 the ticks at 400, 800
    // and 1200 are blocked and 1600 is the first to pass.
    EXPECT_EQ(zeiten[0], (std::vector<long long>{0, 1600, 3200}));
    EXPECT_EQ(zeiten[1], (std::vector<long long>{400, 2000, 3600}));
}

TEST(SurlowWelt, LoslassenGibtFrei)
{
    for (int kind : {0, 2, 6, 14, 15, 21}) {
        // Every tool has to take hold and let go in every listed kind, including tools with no
        // effect there. A hold left behind would keep its object under the pointer's control.
        for (int tool = 0; tool <= 15; ++tool) {
            auto w = std::make_unique<murv::World>();
            w->reset(kind, 4, 3);
            murv::Gesture g;
            g.tool = tool;
            g.x = 0.3f;
            g.y = 0.6f;
            w->input(g);
            EXPECT_GE(w->heldObject, 0);
            EXPECT_EQ(w->heldTool, tool);
            g.phase = 1;
            g.x = 0.35f;
            w->input(g);
            g.phase = 2;
            w->input(g);
            EXPECT_EQ(w->heldObject, -1) << kind << "/" << tool;
            EXPECT_EQ(w->heldTool, -1) << kind << "/" << tool;
        }
    }
}

TEST(SurlowWelt, Werkzeuge)
{
    auto w = std::make_unique<murv::World>();
    w->reset(0, 4, 3);
    murv::Gesture g;
    g.tool = 0;
    g.object = 5;
    g.x = 1.5f;
    g.y = 0.25f;
    w->input(g);  // Move on Gravity moves anchor min(t, 1)
    EXPECT_EQ(w->anchors[1].x, 1.0f);
    EXPECT_EQ(w->anchors[1].y, 0.25f);
    g.tool = 11;
    g.object = 2;
    w->input(g);
    // The gesture still carries y = 0.25 from the Move above. Fields of g persist between calls,
    // so later steps depend on the order of these blocks until g is cleared.
    EXPECT_FLOAT_EQ(w->weight[2], 0.75f);
    g.tool = 13;
    g.x = 0.5f;
    g.y = 0.5f;
    w->input(g);
    EXPECT_FLOAT_EQ(w->view[0], 7.0f);
    EXPECT_FLOAT_EQ(w->view[1], -0.52f);
    w->reset(8, 4, 3);
    g = {};
    g.tool = 4;
    g.x = 0.5f;
    g.y = 0.5f;
    const float vorher = w->lattice[31][47];
    w->input(g);
    // The brush adds 1 to the cell and stops at 2, so the expected value depends on what reset()
    // had put there.
    EXPECT_FLOAT_EQ(w->lattice[31][47], std::min(vorher + 1.0f, 2.0f));
    EXPECT_FLOAT_EQ(w->anchors[0].x, 0.5f);
    w->reset(6, 4, 3);
    g.tool = 12;
    g.x = 0.0f;
    w->input(g);
    for (int c = 0; c <= 5; ++c) EXPECT_EQ(w->lattice[0][c], 1.0f);
    // Throw places the body without a crossing and marks it held.
    w->reset(0, 4, 3);
    // No tick has run since the reset, so the line is written by hand, as a start point and a
    // direction. input() needs it to find the side on which the thrown body lands.
    w->line[0] = 0.36f;
    w->line[1] = 0.84f;
    w->line[2] = 0.36f;
    w->line[3] = -0.67f;
    g = {};
    g.tool = 1;
    g.object = 4;
    g.x = 0.7f;
    g.y = 0.5f;
    g.vx = 5.0f;
    w->input(g);
    EXPECT_TRUE(w->bodies[4].held);
    EXPECT_EQ(w->bodies[4].side, 1);
    EXPECT_EQ(w->bodies[4].vel.x, 0.0f);
    g.phase = 2;
    w->input(g);
    // The pointer's speed is applied on release and limited, so 5.0 becomes 2.4. While held, the
    // body has no velocity.
    EXPECT_EQ(w->bodies[4].vel.x, 2.4f);

    // A pointer that is not a number lands at the corner and stands still.
    const float nan = std::nanf("");
    for (int kind : {0, 8}) {
        w->reset(kind, 4, 3);
        for (int tool : {1, 3}) {
            g = {};
            g.tool = tool;
            g.phase = 2;
            g.x = g.y = g.vx = g.vy = nan;
            w->input(g);
        }
        for (const auto& b : w->bodies)
            ASSERT_TRUE(std::isfinite(b.pos.x) && std::isfinite(b.vel.x) && std::isfinite(b.vel.y));
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 96; ++c)
                ASSERT_TRUE(std::isfinite(w->lattice[r][c]) && std::isfinite(w->flowX[r][c]) &&
                            std::isfinite(w->flowY[r][c]));
    }
}

TEST(SurlowWelt, EmitTorUndVolleListe)
{
    auto w = std::make_unique<murv::World>();
    w->reset(1, 4, 3);
    murv::Hits h;
    w->emit(3, 2.0f, -1.0f, 0.0f, 1000, h);
    // The first call sets nextEmit to its own time plus one, so a second at sample 1000 is refused
    // and one at 1001 would pass. The first hit's out-of-range values are clamped: 2 to 1, -1 to
    // 0, and strength 0 to the minimum of 0.025.
    w->emit(3, 0.5f, 0.5f, 0.5f, 1000, h);  // same tick: gated
    ASSERT_EQ(h.count, 1);
    EXPECT_EQ(h.hits[0].offset, 1.0f);
    EXPECT_EQ(h.hits[0].position, 0.0f);
    EXPECT_EQ(h.hits[0].strength, 0.025f);
    EXPECT_FALSE(h.hits[0].crossing);
    EXPECT_EQ(w->bodies[3].nextEmit, 1001);
    // The count is set to the limit by hand. emit() must not write past the list, yet it still
    // moves the gate, so the dropped hit is not made up for later.
    h.count = murv::kTreffer;
    w->emit(7, 0.5f, 0.5f, 3.0f, 2000, h);
    EXPECT_EQ(h.count, murv::kTreffer);
    EXPECT_EQ(w->bodies[7].nextEmit, 2001);

    // A crossing into a full list is dropped but still closes the body's gate.
    Kreuzung k(0);
    k.setze({0.4f, 0.5f}, {0.7f, 0.5f}, -1);
    murv::Hits voll;
    voll.count = murv::kTreffer;
    k.w->tick(k.sys(), k.glob(), 0.35f, 1.0 / 120, 48000.0, 5000, k.video, voll);
    EXPECT_EQ(voll.count, murv::kTreffer);
    EXPECT_EQ(k.w->bodies[0].lastCross, 5000);
}

TEST(SurlowWelt, KantenRingUndNaechsterKoerper)
{
    auto w = std::make_unique<murv::World>();
    w->reset(21, 4, 3);  // no pre-growth: the ring starts empty
    for (int i = 0; i < 130; ++i) w->addEdge({0.1f, 0.1f}, {0.2f, float(i)}, 0.5f, i % 16);
    // The ring holds 128 edges and b.y numbers them. Edges 128 and 129 overwrite slots 0 and 1, so
    // edgeHead = 130 - 128 = 2 points at the oldest one left, number 2.
    EXPECT_EQ(w->edgeCount, 128);
    EXPECT_EQ(w->edgeHead, 2);
    EXPECT_EQ(w->edges[1].b.y, 129.0f);
    EXPECT_EQ(w->edges[2].b.y, 2.0f);

    w->count = 0;
    // With no bodies the answer is still index 0, so callers cannot tell an empty world from the
    // result. Between bodies at equal distance the lower index wins, here 1 over 2.
    EXPECT_EQ(w->closest(0.5f, 0.5f), 0);
    w->count = 3;
    w->bodies[0].pos = {0.9f, 0.9f};
    w->bodies[1].pos = {0.2f, 0.2f};
    w->bodies[2].pos = {0.2f, 0.2f};
    EXPECT_EQ(w->closest(0.21f, 0.2f), 1);
    w->strike(5, 1.0f);  // beyond count: ignored
    EXPECT_EQ(w->bodies[5].age, 0.0f);
    w->bodies[1].age = 3.0f;
    w->strike(1, 0.4f);
    EXPECT_EQ(w->bodies[1].age, 0.0f);
    EXPECT_EQ(w->bodies[1].glow, 0.4f);
}

TEST(SurlowWelt, LinienwechselLoeschtSeiten)
{
    Lauf l;
    l.w->reset(0, 8, 0);
    l.schritt();
    for (int i = 0; i < 24; ++i) EXPECT_NE(l.w->bodies[i].side, 0);
    l.glob()[murv::zeile::y2] = 0.2f;
    l.schritt();
    // The changed line clears the sides, but the same tick may give the 24 active bodies new ones,
    // as the first tick did. The check is therefore limited to the slots beyond them.
    for (int i = 24; i < 64; ++i) EXPECT_EQ(l.w->bodies[i].side, 0);
    EXPECT_EQ(l.w->width, 96);
    l.glob()[murv::zeile::eco] = 1.0f;
    l.schritt();
    EXPECT_EQ(l.w->width, 48);
    EXPECT_EQ(l.w->ticks, 3);
    EXPECT_NEAR(l.w->clock, 3.0 / 120.0, 1e-6);
    l.w->clearSides();
    for (const auto& b : l.w->bodies) {
        EXPECT_EQ(b.side, 0);
        // crossFrom is moved to the current position along with the cleared side; otherwise the
        // next crossing would be measured over a path from before the clearing.
        EXPECT_EQ(b.crossFrom.x, b.pos.x);
    }
}

} // namespace
