// The particle kinds: forces, their own events, the flow layers and the held
// body.
#include "WeltPruefung.h"

#include <gtest/gtest.h>

#include <cmath>

using weltpruefung::eigene;
using weltpruefung::Lauf;

namespace {

// The time one step covers in the expected values. It enters twice, first from force to speed and
// then from speed to place.
constexpr float kAdv = 1.0f / 120.0f;

// Reads the damping row anew at each call, so it follows a test's changes. Even a row of 0 leaves
// a little drag: 1 - 0.04 / 120 is about 0.99967, and a row of 1 gives 0.9965.
float daempfung(Lauf& l) { return 1.0f - (0.38f * l.sys()[murv::zeile::damping] + 0.04f) * kAdv; }

// Motion of one step from rest under a force f.
murv::Point ausRuhe(Lauf& l, murv::Point p, murv::Point f)
{
    const float k = daempfung(l);
    // The damping also applies to the speed gained in this very step, and the place then moves
    // with the new speed, not the old one. A force of 1 from rest therefore shifts a body by k /
    // 14400, about 0.00007.
    const murv::Point v{k * f.x * kAdv, k * f.y * kAdv};
    return {p.x + v.x * kAdv, p.y + v.y * kAdv};
}

TEST(SurlowTeilchen, FlockOhneNachbarnFolgtNurDemAnker)
{
    const float force = 0.35f, zug = 0.8f + force;
    for (bool gleicherOrt : {false, true}) {
        Lauf l;
        l.w->reset(2, 3, 0);
        l.w->count = gleicherOrt ? 2 : 1;
        for (int i = 0; i < 2; ++i) {
            l.w->bodies[i].pos = {0.2f, 0.3f};
            l.w->bodies[i].vel = {};
        }
        // Taken before the step, so the expected pull of 1.15 times the distance starts from the
        // anchor as reset() left it.
        const murv::Point a = l.w->anchors[0];
        const auto soll = ausRuhe(l, {0.2f, 0.3f}, {zug * (a.x - 0.2f), zug * (a.y - 0.3f)});
        l.schritt(force);
        // Two bodies on one point see d = 0: no separation, no cohesion.
        for (int i = 0; i < l.w->count; ++i) {
            EXPECT_FLOAT_EQ(l.w->bodies[i].pos.x, soll.x) << gleicherOrt;
            EXPECT_FLOAT_EQ(l.w->bodies[i].pos.y, soll.y) << gleicherOrt;
        }
    }
}

TEST(SurlowTeilchen, SchwerkraftZuZweiAnkern)
{
    Lauf l;
    l.w->reset(0, 3, 0);
    l.w->count = 1;
    l.w->bodies[0].pos = {0.5f, 0.2f};
    l.w->bodies[0].vel = {};
    // With force 0.6 the first anchor pulls with 0.067 and the second with 0.52 of that, about
    // 0.035.
    const float force = 0.6f, g1 = 0.07f * force + 0.025f, g2 = 0.52f * g1;
    murv::Point f{};
    for (int k = 0; k < 2; ++k) {
        const float dx = l.w->anchors[k].x - 0.5f, dy = l.w->anchors[k].y - 0.2f;
        // The pull falls with the square of the distance; the extra power of q turns dx and dy
        // into a direction. The added 0.013 keeps q above zero, so a body sitting on an anchor
        // gets a finite force.
        const float q = dx * dx + dy * dy + 0.013f, s = (k ? g2 : g1) / (std::sqrt(q) * q);
        f.x += s * dx;
        f.y += s * dy;
    }
    const auto soll = ausRuhe(l, {0.5f, 0.2f}, f);
    l.schritt(force);
    EXPECT_FLOAT_EQ(l.w->bodies[0].pos.x, soll.x);
    EXPECT_FLOAT_EQ(l.w->bodies[0].pos.y, soll.y);
}

TEST(SurlowTeilchen, WaendeUndGrenzen)
{
    Lauf l;
    l.w->reset(5, 3, 0);
    l.w->count = 2;
    // With the flow at zero, the bodies move by their given speeds alone and the walls are the
    // only thing that turns them.
    for (auto& zeile : l.w->flowX)
        for (float& v : zeile) v = 0.0f;
    for (auto& zeile : l.w->flowY)
        for (float& v : zeile) v = 0.0f;
    l.w->bodies[0].pos = {0.981f, 0.5f};
    l.w->bodies[0].vel = {5.0f, 0.0f};
    l.w->bodies[1].pos = {0.5f, 0.03f};
    l.w->bodies[1].vel = {0.0f, -2.0f};
    l.schritt();
    const float k = daempfung(l);
    EXPECT_EQ(l.w->bodies[0].pos.x, 0.982f);
    // The damping is missing here because speed 5 is damped first and is still above the limit of
    // 2, so exactly 2 reaches the wall. Body 1 starts at the limit, falls below it through damping
    // and keeps the factor k. Both bounces then reverse the speed and leave 0.92 of it.
    EXPECT_FLOAT_EQ(l.w->bodies[0].vel.x, -0.92f * 2.0f);
    EXPECT_EQ(l.w->bodies[1].pos.y, 0.025f);
    EXPECT_FLOAT_EQ(l.w->bodies[1].vel.y, 0.92f * 2.0f * k);
}

TEST(SurlowTeilchen, PolwechselEinmalJeDurchgang)
{
    Lauf l;
    l.ohneLinie();
    l.w->reset(4, 3, 0);
    l.w->count = 1;
    // At speed 1 a step covers about 0.0083, so this body, 0.002 left of the middle, passes it in
    // the first step. The other nine steps show that staying on the far side brings no second hit.
    l.w->bodies[0].pos = {0.498f, 0.5f};
    l.w->bodies[0].vel = {1.0f, 0.0f};
    int treffer = 0;
    for (int t = 0; t < 10; ++t) {
        const auto h = l.schritt();
        treffer += eigene(h);
        if (eigene(h)) {
            EXPECT_EQ(h.hits[0].offset, 0.5f);
            EXPECT_EQ(h.hits[0].strength, 0.6f);
            EXPECT_GT(h.hits[0].position, 0.5f);
        }
    }
    EXPECT_EQ(treffer, 1);
    EXPECT_EQ(l.w->bodies[0].tag, 1);
    EXPECT_GT(l.w->bodies[0].pos.x, 0.5f);
}

TEST(SurlowTeilchen, ChaosBleibtImAttraktor)
{
    Lauf l;
    l.w->reset(1, 11, 0);
    for (int i = 0; i < murv::Objects; ++i) EXPECT_EQ(l.w->aux[i], 0.0f);
    const murv::Point p = l.w->bodies[0].pos;
    const float force = 0.35f, h = 0.19f * kAdv;
    // The place is turned into the attractor's own x and y, and aux holds its z. After reset() aux
    // is 0, yet the first step must reckon from z = 23, which is where z1 starts.
    const float x = 42 * (p.x - 0.5f), y = 55 * (p.y - 0.5f);
    const float z1 = 23 + h * (x * y - 2.67f * 23);
    l.schritt(force);
    EXPECT_FLOAT_EQ(l.w->aux[0], z1);
    EXPECT_FLOAT_EQ(l.w->bodies[0].pos.x, x / 42 + 10 * h * (y - x) / 42 + 0.5f);
    int seitenwechsel = 0;
    // A high rate with the force jumping between 0 and 1 every step is the hardest case for the
    // bounds below. As z stays at 1 or more, it never returns to the 0 that reset() leaves.
    l.sys()[murv::zeile::rate] = 6.0f;
    for (int t = 0; t < 10000; ++t) {
        const auto hs = l.schritt(t % 2 ? 1.0f : 0.0f);
        seitenwechsel += eigene(hs);
        for (int i = 0; i < l.w->count; ++i) {
            ASSERT_GE(l.w->aux[i], 1.0f);
            ASSERT_LE(l.w->aux[i], 54.0f);
            const auto& q = l.w->bodies[i].pos;
            ASSERT_TRUE(q.x >= 0.01f && q.x <= 0.99f && q.y >= 0.01f && q.y <= 0.99f) << t << "/" << i;
        }
    }
    EXPECT_GT(seitenwechsel, 0);
}

// Body 0 at the centre with n neighbours on a small ring, barely moving.
int gedraengtNach(float schwelle, int nachbarn, int ticks, int& eigeneTreffer)
{
    Lauf l;
    l.ohneLinie();
    l.sys()[murv::zeile::threshold] = schwelle;
    // The slow rate keeps the ring in shape, so the number of neighbours stays what the test asked
    // for through all ticks.
    l.sys()[murv::zeile::rate] = 0.05f;
    l.w->reset(3, 3, 0);
    l.w->count = nachbarn + 1;
    l.w->bodies[0].pos = {0.5f, 0.5f};
    for (int j = 1; j <= nachbarn; ++j) {
        // Spreads the neighbours evenly around the centre, each 0.06 away; a single one ends up to
        // the right of body 0.
        const float phi = 6.2831853f * float(j) / float(nachbarn);
        l.w->bodies[j].pos = {0.5f + 0.06f * std::cos(phi), 0.5f + 0.06f * std::sin(phi)};
    }
    for (int i = 0; i <= nachbarn; ++i) l.w->bodies[i].vel = {};
    eigeneTreffer = 0;
    for (int t = 0; t < ticks; ++t) eigeneTreffer += eigene(l.schritt(), 0);
    return l.w->bodies[0].tag;
}

TEST(SurlowTeilchen, SchwarmDichte)
{
    // Threshold 0 needs two neighbours and threshold 1 needs twelve. A straight line between them
    // puts 0.32 at 5.2, where five are enough and four are not.
    const struct {
        float schwelle;
        int nachbarn, tag;
    } faelle[] = {{0.0f, 1, 0}, {0.0f, 2, 1}, {1.0f, 11, 0}, {1.0f, 12, 1}, {0.32f, 5, 1}, {0.32f, 4, 0}};
    for (const auto& f : faelle) {
        int treffer = 0;
        EXPECT_EQ(gedraengtNach(f.schwelle, f.nachbarn, 5, treffer), f.tag) << f.schwelle << "/" << f.nachbarn;
        // Body 0 stays crowded through the five ticks but reports it once, on becoming so, hence
        // at most one hit.
        EXPECT_EQ(treffer, f.tag) << f.schwelle << "/" << f.nachbarn;
    }
}

TEST(SurlowTeilchen, EcoLiestNurDieKleineFlaeche)
{
    for (int kind : {3, 5}) {
        Lauf l;
        l.ohneLinie();
        l.glob()[murv::zeile::eco] = 1.0f;
        l.w->reset(kind, 3, 0);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 96; ++c) {
                // The two areas hold very different values, so one read outside the small area
                // shows up in a body's speed, and one write there shows up in the check of the
                // cells.
                const bool innen = r < 32 && c < 48;
                l.w->flowX[r][c] = innen ? 0.1f : 1.9f;
                l.w->flowY[r][c] = innen ? 0.0f : 1.9f;
            }
        l.w->count = 4;
        // Places near the edges must still map into the 32 by 48 cells, including the neighbouring
        // cells used for them.
        const murv::Point orte[4] = {{0.97f, 0.97f}, {0.03f, 0.97f}, {0.97f, 0.03f}, {0.5f, 0.5f}};
        for (int i = 0; i < 4; ++i) {
            l.w->bodies[i].pos = orte[i];
            l.w->bodies[i].vel = {};
        }
        // Far apart: Swarm's bodies see no neighbour and only the pull.
        const float force = 0.35f;
        l.schritt(force);
        for (int i = 0; i < 4; ++i) {
            const auto& b = l.w->bodies[i];
            // Kind 5 scales the flow by 3 * 0.35 + 2, so 0.1 becomes a force of 0.305. Kind 3
            // takes the flow as it is and adds the pull to its anchor.
            float fx = kind == 5 ? (3 * force + 2) * 0.1f : 0.1f, fy = 0.0f;
            if (kind == 3) {
                fx += (0.8f + force) * (l.w->anchors[0].x - orte[i].x);
                fy += (0.8f + force) * (l.w->anchors[0].y - orte[i].y);
            }
            EXPECT_FLOAT_EQ(b.vel.x, daempfung(l) * fx * kAdv) << kind << "/" << i;
            EXPECT_FLOAT_EQ(b.vel.y, daempfung(l) * fy * kAdv) << kind << "/" << i;
        }
        for (int r = 0; r < 64; ++r) {
            for (int c = 0; c < 96; ++c) {
                if (r >= 32 || c >= 48) {
                    ASSERT_EQ(l.w->flowX[r][c], 1.9f) << r << "/" << c;
                }
            }
        }
        if (kind == 3) {
            EXPECT_FLOAT_EQ(l.w->flowX[30][45], 0.1f * 0.995f);
        }
    }
}

TEST(SurlowTeilchen, GeworfenerKoerperBleibtStehen)
{
    for (int kind = 0; kind <= 5; ++kind) {
        Lauf l;
        l.w->reset(kind, 3, 0);
        l.schritt();
        murv::Gesture g;
        g.tool = 1;
        g.object = 3;
        g.x = 0.3f;
        g.y = 0.3f;
        l.w->input(g);
        // The neighbour's place is kept to show that the world went on: a world standing still
        // would also leave body 3 where it is.
        const murv::Point anderer = l.w->bodies[4].pos;
        for (int t = 0; t < 5; ++t) l.schritt();
        EXPECT_EQ(l.w->bodies[3].pos.x, 0.3f) << kind;
        EXPECT_EQ(l.w->bodies[3].pos.y, 0.3f) << kind;
        EXPECT_TRUE(l.w->bodies[4].pos.x != anderer.x || l.w->bodies[4].pos.y != anderer.y) << kind;
    }
}

} // namespace
