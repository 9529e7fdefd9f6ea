/*
 * Sets up a world from a seed, advances it tick by tick and turns its motion into hits. reset
 * comes first, since it gives the random streams their non-zero state. tick hands the step to
 * vectors, grid, graph or growth by kind, thins out the hits that step made, then takes over the
 * line from the global values and tests the bodies for crossing it. input writes pointer gestures
 * into the same bodies, anchors and grids that the steps work on. Code that moves a body by a jump
 * has to clear its side, or the jump can be taken for a crossing.
 */
#include "World.h"

#include "Programme.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murv {

const World emptyWorld{};

const int fieldTools[kWeltArten][3] = {
    {0, 1, 2},   {0, 1, 2},   {0, 1, 2},  {3, 1, 2},  {0, 1, 2},  {3, 1, 2},  {12, 5, 2}, {13, 5, 2},
    {3, 5, 2},   {4, 5, 2},   {3, 5, 2},  {5, 2, -1}, {11, 0, -1}, {11, 0, -1}, {11, 0, -1}, {7, 0, 2},
    {11, 0, -1}, {8, 9, 2},   {8, 9, 2},  {8, 0, 2},  {6, 9, 2},  {10, 3, -1},
};

namespace {

constexpr float kZweiPi = 6.28318530717958647692f;

uint32_t weiter(uint32_t& s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// A repeatable value from 0 up to, but not including, 1 for a grid corner. Unsigned arithmetic
// wraps, so negative indices work too.
float ecke(int32_t i, int32_t j)
{
    uint32_t v = uint32_t(i) * 0x9E3779B1u + uint32_t(j) * 0x85EBCA77u + 123u;
    v = (v ^ (v >> 16)) * 0x7FEB352Du;
    return float((v >> 8) ^ (v >> 23)) * (1.0f / 16777216.0f);
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

bool teilchen(int kind) { return kind >= 0 && kind <= 5; }
bool raster(int kind) { return kind >= 6 && kind <= 11; }
// Bodies that carry their own position from tick to tick (particles and
// Spring Network); the crossing test reads their previous position.
bool folgt(int kind) { return teilchen(kind) || kind == 15; }

// Clamps to lo..hi and takes a NaN as lo, so no pointer value reaches an index.
float klemme(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

// Cross product of the line's direction and the point's offset: signed distance times line length,
// so a comparison must allow for the length. For a line from (0, 0.5) to (1, 0.5) the point (0.3,
// 0.7) gives +0.2.
float seite(Point p, const float* line)
{
    return (p.y - line[1]) * line[2] - (p.x - line[0]) * line[3];
}

} // namespace

// The flocking kind with its flow, the grids and the water drops; unknown
// kinds count as writing.
bool felderImTick(int kind) { return kind == 3 || raster(kind) || kind == 21 || kind < 0 || kind >= kWeltArten; }

float gitterRauschen(float x, float y)
{
    // floor and not a cast, so that -0.3 falls in cell -1 with fraction 0.7 and the noise runs on
    // smoothly through zero.
    const float fi = std::floor(x), fj = std::floor(y);
    const int32_t i = int32_t(fi), j = int32_t(fj);
    const float fx = x - fi, fy = y - fj;
    const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    return lerp(lerp(ecke(i, j), ecke(i + 1, j), sx), lerp(ecke(i, j + 1), ecke(i + 1, j + 1), sx), sy);
}

float gitterEcke(int32_t i, int32_t j) { return ecke(i, j); }

// 24 bits fit a float exactly, so the result never rounds up to 1.
float World::zufall() { return float(weiter(rng) >> 8) * (1.0f / 16777216.0f); }
float World::zufall2() { return float(weiter(rng2) >> 8) * (1.0f / 16777216.0f); }

void World::reset(int k, unsigned int seed, int scanPoints)
{
    std::memcpy(static_cast<void*>(this), &emptyWorld, sizeof(World));
    kind = k;
    const uint32_t s = seed == 0 ? 1u : uint32_t(seed);
    rng = s;
    // A zero state would make weiter return zero for ever. Clearing the low bit before the XOR
    // with an odd constant leaves an odd, hence non-zero, state; seeds 2 and 3 share this stream.
    rng2 = (s & ~1u) ^ 0x9A473F2Bu;
    for (auto& t : lastHit) t = -999999999;

    if (teilchen(k)) count = (k == 2 || k == 3) ? 48 : 24;
    else if (raster(k)) count = std::clamp(scanPoints, 1, 16);
    else count = 16;

    anchors[0] = {0.36f, 0.52f};
    anchors[1] = {0.70f, 0.46f};
    anchors[2] = {0.83f, 0.28f};
    for (int a = 3; a < 8; ++a) {
        const float x = 0.1f + 0.8f * zufall();
        const float y = 0.1f + 0.8f * zufall();
        anchors[a] = {x, y};
    }

    // All bodies are filled, not just the first count, and four values are drawn for each before
    // the kind is looked at; this order fixes what a seed produces.
    for (int i = 0; i < Objects; ++i) {
        Body& b = bodies[i];
        const float th = kZweiPi * zufall();
        const float r = 0.12f + 0.27f * zufall();
        const float v = 0.22f + 0.18f * zufall();
        weight[i] = 0.6f + 0.35f * zufall();
        phase[i] = -1.0f;
        b.pos = {0.5f + r * std::cos(th), 0.5f + 0.7f * r * std::sin(th)};
        b.vel = {-v * std::sin(th), 0.3f * std::cos(th)};
        if (raster(k)) {
            b.pos = i < 3 ? Point{0.22f + 0.26f * float(i), 0.5f} : Point{(float(i) + 0.5f) / 16.0f, 0.5f};
            b.vel = {};
        } else if (k == 15) {
            b.pos = {0.055f + 0.89f * float(i) / 15.0f, 0.5f};
            b.vel = {};
        } else if (k >= 12 && k <= 16) {
            const float phi = kZweiPi * float(i) / 16.0f;
            b.pos = {0.5f + 0.38f * std::cos(phi), 0.5f + 0.32f * std::sin(phi)};
            b.vel = {};
        } else if (k >= 17 && k <= 21) {
            const float phi = kZweiPi * float(i) / 16.0f;
            Point mitte{0.5f, 0.85f};
            if (k == 20) mitte = anchors[i % 3];
            else if (k == 18) mitte = {0.12f + 0.24f * float(i % 4), 0.88f};
            else if (k == 19) mitte = {0.5f, 0.5f};
            b.pos = {mitte.x + 0.008f * std::cos(phi), mitte.y + 0.008f * std::sin(phi)};
            b.vel.x = 0.11f * std::cos(phi);
            b.vel.y = k == 19 ? 0.11f * std::sin(phi) : -0.06f - 0.07f * zufall();
            b.generation = float(i % 3) / 18.0f;
        }
        b.prev = b.crossFrom = b.pos;
    }

    for (int r = 0; r < kGitterZeilen; ++r) {
        for (int c = 0; c < kGitterSpalten; ++c) {
            const float fr = float(r) / 64.0f, fc = float(c) / 96.0f;
            flowX[r][c] = 0.45f * (0.55f - fr);
            flowY[r][c] = 0.65f * (fc - 0.5f);
            if (k == 8)
                lattice[r][c] = std::exp(-80.0f * ((fc - 0.3f) * (fc - 0.3f) + (fr - 0.5f) * (fr - 0.5f)));
            else if (k == 21)
                lattice[r][c] = 0.6f * gitterRauschen(5.0f * fc, 4.0f * fr) + 0.32f * (1.0f - fr);
        }
    }
    if (k == 6)
        for (int c = 0; c < kGitterSpalten; ++c) lattice[0][c] = zufall() > 0.68f ? 1.0f : 0.0f;
    phase[0] = 0.0f;

    // Branch, Forest, Crystal and Mycelium start grown: 120 steps under the
    // first program's values, whose hits nobody hears.
    if (k >= 17 && k <= 20) {
        static const Werte erstes = factory(0);
        const float* system = erstes.data() + kSystemA;
        Hits verworfen;
        // growth is called directly, so clock, age and the line test stay out of it. Time moves on
        // by 400 per step to let emit pass, and the count is cleared each round so that the list
        // does not fill up over the run.
        for (int schritt = 0; schritt < 120; ++schritt) {
            ++ticks;
            verworfen.count = 0;
            growth(system, 0.5f, 1.0f / 30.0f, 400LL * schritt, verworfen);
        }
        ticks = 0;
        // The run can leave nextEmit as high as 47601, which would silence emit in a world whose
        // time begins near zero.
        for (auto& b : bodies) {
            b.lastCross = -999999;
            b.nextEmit = -999999;
            b.side = 0;
        }
    }
}

void World::tick(const float* system, const float* global, float force, double dt, double engineRate,
                 long long time, const VideoView& video, Hits& hits)
{
    ++ticks;
    const float dtf = float(dt);
    const float advance = system[zeile::rate] * dtf;
    clock += double(advance);
    width = global[zeile::eco] != 0.0f ? 48 : 96;

    const int anfang = hits.count;
    const bool folgend = folgt(kind);
    if (teilchen(kind)) {
        vectors(system, force, advance, time, hits);
    } else if (kind == 15) {
        graph(system, force, advance, time, hits);
    } else {
        // The kinds handled above skip this: their prev is renewed in the body loop below, so that
        // a drag by input between two ticks still counts as motion.
        for (auto& b : bodies) b.prev = b.pos;
        if (raster(kind)) grid(system, force, advance, video, time, hits);
        else if (kind >= 12 && kind <= 16) graph(system, force, advance, time, hits);
        else growth(system, force, advance, time, hits);
    }

    // Retrigger guard over the step's own hits.
    const double sperre = double(system[zeile::rearm]) * 0.001 * engineRate;
    int behalten = anfang;
    for (int h = anfang; h < hits.count; ++h) {
        const int o = hits.hits[h].object;
        if (o < 0 || o >= Objects) continue;
        // sperre is in units of time: 20 ms at an engineRate of 48000 give 960. A second hit of
        // one object in the same step is dropped whenever sperre is above zero. Line crossings are
        // appended later and go by lastCross instead.
        if (double(time - lastHit[o]) >= sperre) {
            lastHit[o] = time;
            hits.hits[behalten++] = hits.hits[h];
        }
    }
    hits.count = behalten;

    const float neu[4] = {global[zeile::x1], global[zeile::y1], global[zeile::x2] - global[zeile::x1],
                          global[zeile::y2] - global[zeile::y1]};
    bool bewegt = false;
    for (int j = 0; j < 4; ++j)
        if (!(neu[j] == line[j])) bewegt = true;
    std::memcpy(line, neu, sizeof line);
    // The line moved, not the bodies, so the old sides say nothing; this tick only records new
    // ones.
    if (bewegt)
        for (auto& b : bodies) {
            b.side = 0;
            b.crossFrom = b.pos;
        }

    if (count <= 0) return;
    const float dx = line[2], dy = line[3];
    const float l2 = dx * dx + dy * dy;
    const float l = std::sqrt(std::max(l2, 1e-9f));
    const int richtung = int(global[zeile::direction]);
    const float a = std::max(advance, 1e-4f);
    const bool kreuzt = !(kind == 12 || kind == 13 || kind == 14 || kind == 16 || kind == 21);

    for (int i = 0; i < count && i < Objects; ++i) {
        Body& b = bodies[i];
        const Point alt = b.prev;
        Point ref = alt;
        if (folgend) {
            b.prev = b.pos;
            ref = b.pos;
        }
        b.age += dtf;
        if (raster(kind)) {
            b.vel.x = std::clamp((b.pos.x - ref.x) / a, -2.0f, 2.0f);
            b.vel.y = std::clamp((b.pos.y - ref.y) / a, -2.0f, 2.0f);
        }
        float speed = std::hypot(b.pos.x - alt.x, b.pos.y - alt.y) / a;
        bool geworfen = false;
        // For a held body the speed comes from the pointer velocity that input stored, not from
        // the displacement. Tool 0 is left out for kinds 0, 2 and 4, where it moves an anchor.
        // While the pointer rests, the velocity loses a fifth per tick: 1, 0.8, 0.64.
        if (folgend && i == heldObject &&
            (heldTool == 1 || heldTool == 7 || (heldTool == 0 && kind != 0 && kind != 2 && kind != 4))) {
            if (b.pos.x == alt.x && b.pos.y == alt.y) {
                b.vel.x *= 0.8f;
                b.vel.y *= 0.8f;
            }
            speed = std::hypot(b.vel.x, b.vel.y);
            geworfen = true;
        }
        b.glow = std::max(std::clamp(speed, 0.0f, 1.0f), 0.991f * b.glow);
        if (teilchen(kind)) {
            b.change = speed - b.level;
            b.level = std::clamp(speed, 0.0f, 1.0f);
        }
        if (!kreuzt || l2 < 1e-5f) continue;

        const float s = seite(b.pos, line) / l;
        // Within 0.001 of the line, side and crossFrom keep their values, so trembling on it
        // triggers nothing and a crossing is measured from the last clear place.
        if (s <= 0.001f && s >= -0.001f) continue;
        const int neueSeite = s > 0.001f ? 1 : -1;
        const bool erlaubt = richtung == 2 || (richtung == 0 ? neueSeite == 1 : neueSeite == -1);
        if (!bewegt && b.side != 0 && b.side != neueSeite && erlaubt &&
            double(time - b.lastCross) >= sperre) {
            const float s0 = seite(b.crossFrom, line) / l;
            // s0 and s lie on opposite sides: -0.02 and 0.03 give f = 0.4, the point of the path
            // where the line is met.
            const float f = std::clamp(s0 / (s0 - s), 0.0f, 1.0f);
            const Point x{b.crossFrom.x + (b.pos.x - b.crossFrom.x) * f,
                          b.crossFrom.y + (b.pos.y - b.crossFrom.y) * f};
            const float u = ((x.x - line[0]) * dx + (x.y - line[1]) * dy) / l2;
            if (u >= 0.0f && u <= 1.0f) {
                const float sp = seite(alt, line) / l;
                // When within the tick the line was met, measured from the last tick's place
                // because crossFrom may be older: -0.01 to 0.03 gives 0.25.
                const float versatz = std::abs(s - sp) > 1e-6f ? std::clamp(sp / (sp - s), 0.0f, 1.0f) : 0.5f;
                const float staerke =
                    geworfen ? std::abs(b.vel.x * dy - b.vel.y * dx) / l : std::abs(s - sp) / dtf;
                if (hits.count < kTreffer)
                    hits.hits[hits.count++] = {i, true, versatz, u, std::clamp(1.7f * staerke, 0.025f, 1.0f)};
                b.lastCross = time;
            }
        }
        // Also reached after a crossing that direction or sperre refused, which is thereby dropped
        // and not postponed.
        b.side = neueSeite;
        b.crossFrom = b.pos;
    }
}

void World::emit(int object, float offset, float position, float strength, long long time, Hits& hits)
{
    if (object < 0 || object >= Objects) return;
    Body& b = bodies[object];
    // One hit per object and time value: further calls in the same tick return here, even when the
    // first found the list full.
    if (time < b.nextEmit) return;
    if (hits.count < kTreffer)
        hits.hits[hits.count++] = {object, false, std::clamp(offset, 0.0f, 1.0f), std::clamp(position, 0.0f, 1.0f),
                                   std::clamp(strength, 0.025f, 1.0f)};
    b.nextEmit = time + 1;
}

void World::strike(int object, float amount)
{
    if (object < 0 || object >= count || object >= Objects) return;
    Body& b = bodies[object];
    b.glow = std::max(amount, b.glow);
    b.age = 0.0f;
    if (kind == 15) b.vel.y -= 1.6f * amount;
    else if (kind == 12 || kind == 13) b.level = std::clamp(b.level + 0.7f * amount, 0.0f, 1.0f);
    else if (kind == 14) phase[object] = 0.0f;
}

// After this the next tick only records each body's side and cannot report a crossing.
void World::clearSides()
{
    for (auto& b : bodies) {
        b.side = 0;
        b.crossFrom = b.pos;
    }
}

int World::closest(float x, float y) const
{
    int beste = 0;
    // Above 2, the largest squared distance within the unit square. With no bodies the answer is
    // 0, and a tie goes to the lower index.
    float abstand = 9.0f;
    for (int i = 0; i < count && i < Objects; ++i) {
        const float dx = bodies[i].pos.x - x, dy = bodies[i].pos.y - y;
        const float d = dx * dx + dy * dy;
        if (d < abstand) {
            abstand = d;
            beste = i;
        }
    }
    return beste;
}

// The edges form a ring: once it is full, the oldest is overwritten and edgeCount stays at
// kKanten.
void World::addEdge(Point a, Point b, float value, int owner)
{
    const int h = std::clamp(int(edgeHead), 0, kKanten - 1);
    edges[h] = {a, b, value, owner};
    edgeHead = (h + 1) % kKanten;
    edgeCount = std::min(edgeCount + 1, kKanten);
}

void World::input(const Gesture& g)
{
    const Point p{klemme(g.x, 0.0f, 1.0f), klemme(g.y, 0.0f, 1.0f)};
    const float gvx = std::isfinite(g.vx) ? g.vx : 0.0f, gvy = std::isfinite(g.vy) ? g.vy : 0.0f;
    const int letzter = std::clamp(int(count), 1, Objects) - 1;
    int t = g.object >= 0 ? std::min(int(g.object), letzter) : closest(p.x, p.y);
    // Phase 0 fixes body and tool; later phases keep that body even when another is nearer, until
    // phase 2 lets go at the end.
    if (g.phase == 0) {
        heldObject = t;
        heldTool = g.tool;
    } else if (heldObject >= 0) {
        t = std::min(int(heldObject), Objects - 1);
    }
    const bool folgend = folgt(kind);
    const bool zieht = g.phase == 1 || g.phase == 2;

    auto werfen = [&](bool haelt) {
        Body& b = bodies[t];
        if (haelt) b.held = true;
        b.pos = p;
        if (g.phase == 2 || (g.phase == 1 && folgend))
            b.vel = {std::clamp(gvx, -2.4f, 2.4f), std::clamp(gvy, -2.4f, 2.4f)};
        else
            b.vel = {};
        b.glow = 0.9f;
        if (g.tool == 5) aux[t] = std::clamp(p.y, 0.01f, 0.99f);
        // Dragging a body that carries its own position leaves prev and crossFrom alone, so tick
        // can see the drag cross the line. Any other placement is a jump and must not count.
        if (!(zieht && folgend)) {
            b.prev = b.crossFrom = p;
            b.side = 0;
            if (folgend) {
                const float dx = line[2], dy = line[3];
                // seite is not divided by the length here, so the 0.001 band of tick is scaled up
                // instead. Setting the side at once lets the very first drag cross.
                const float band = 0.001f * std::sqrt(dx * dx + dy * dy);
                const float c = seite(p, line);
                b.side = c > band ? 1 : (c < -band ? -1 : 0);
            }
        }
        if (g.tool == 7 && g.phase == 2) b.vel.y += 1.2f * (0.5f - p.y);
    };

    switch (g.tool) {
    case 0:
        if (kind == 0 || kind == 4) anchors[std::clamp(t, 0, 1)] = p;
        else if (kind == 2) anchors[0] = p;
        else werfen(false);
        break;
    case 1:
        werfen(true);
        break;
    case 5:
    case 7:
        werfen(false);
        break;
    case 3:
    case 4:
    case 10:
    case 12: {
        if (kind == 10 && g.tool == 3) {
            anchors[0] = p;
            break;
        }
        // Only the part of the grid in use at the current width: 48 columns go with 32 rows.
        const int zeilen = std::clamp(2 * int(width) / 3, 1, kGitterZeilen);
        const int spalten = std::clamp(int(width), 1, kGitterSpalten);
        const int cy = (g.tool == 12 && kind == 6) ? 0 : int(std::floor(p.y * float(zeilen - 1)));
        const int cx = int(std::floor(p.x * float(spalten - 1)));
        const int rad = g.tool == 4 ? 4 : 5;
        const int r0 = std::max(cy - rad, 0), r1 = std::min(cy + rad, zeilen - 1);
        const int c0 = std::max(cx - rad, 0), c1 = std::min(cx + rad, spalten - 1);
        if (r0 > r1 || c0 > c1) break;
        if (kind == 6) {
            for (int c = c0; c <= c1; ++c) lattice[0][c] = 1.0f;
        } else {
            const float menge = g.tool == 10 ? 0.25f : 1.0f;
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    // Falls from 1 at the centre to about 0.007 five cells away, so cutting the
                    // patch off there loses little.
                    const float w = std::exp(-0.2f * float((c - cx) * (c - cx) + (r - cy) * (r - cy)));
                    if (g.tool == 3) {
                        flowX[r][c] = std::clamp(flowX[r][c] + (gvx + 0.12f) * w, -2.0f, 2.0f);
                        flowY[r][c] = std::clamp(flowY[r][c] + gvy * w, -2.0f, 2.0f);
                    }
                    lattice[r][c] = std::clamp(lattice[r][c] + menge * w, -1.0f, 2.0f);
                }
        }
        anchors[0] = p;
        if (kind == 21 && g.tool == 10) {
            bodies[t].glow = 1.0f;
            aux[t] = 1.0f;
        }
        break;
    }
    case 6:
    case 8: {
        // An object number sent with the gesture is taken as the group itself; otherwise the
        // body's index picks one, with the divisor kept at 1 or more.
        const int gruppe = g.object >= 0 ? int(g.object) : t % std::max(int(anchorCount), 1);
        anchors[std::clamp(gruppe, 0, 7)] = p;
        if (g.tool == 8) {
            Body& b = bodies[t];
            b.pos = p;
            b.generation = 0.0f;
            b.age = 0.0f;
            b.tag = 0;
        }
        break;
    }
    case 9: {
        Body& b = bodies[t];
        b.pos = anchors[0];
        b.generation = 0.0f;
        b.tag = 0;
        // The edges stay in the ring with value 0; taking them out would upset its order and the
        // lastEdge indices.
        for (int e = 0; e < std::min(int(edgeCount), kKanten); ++e)
            if (edges[e].owner == t) edges[e].value = 0.0f;
        break;
    }
    case 11:
        weight[t] = std::clamp(1.0f - p.y, 0.01f, 0.99f);
        if (kind == 14) phase[t] = 0.0f;
        break;
    case 13:
        // view[0] runs from 13 at the top to 1 at the bottom; the middle of the field gives 7,
        // -0.52 and 0.
        view[0] = 1.0f + 12.0f * (1.0f - p.y);
        view[1] = 2.0f * (p.x - 0.5f) - 0.52f;
        view[2] = 1.6f * (p.y - 0.5f);
        break;
    default:
        break;
    }
    // tick compares heldObject with the body index, so -1 ends the special treatment of the held
    // body.
    if (g.phase == 2) heldObject = heldTool = -1;
}

} // namespace murv
