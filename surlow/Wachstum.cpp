// The growth kinds: tips that lay edges behind them (branches, trees, crystal
// arms, hyphae between food groups) and water drops carving the lattice.
#include "World.h"

#include <algorithm>
#include <cmath>

namespace murv {

namespace {

constexpr float kZweiPi = 6.28318530717958647692f;

} // namespace

// One step of the growth kinds. Kind 21 lets its drops fall and returns; the others move their
// tips one after another, so a tip sees the new places of tips with a lower index and the old
// places of the rest. Random draws follow the loop order, so adding one changes what a seed grows
// into.
void World::growth(const float* system, float force, float advance, long long time, Hits& hits)
{
    const int n = std::clamp(int(count), 1, Objects);
    const int gruppen = std::clamp(int(anchorCount), 1, 8);

    if (kind == 21) {
        // Counts the thirtieths of clock passed in this step; World::tick has already added
        // advance. Clock 0.105 with advance 0.01 gives floor(3.15) - floor(2.85) = 1, so the drops
        // follow the clock and not the number of ticks.
        const double q = std::floor(30.0 * clock + 1e-7) - std::floor(30.0 * (clock - double(advance)) + 1e-7);
        const int C = std::clamp(int(width), 0, kGitterSpalten);
        if (!(q > 0.0) || C <= 0) return;
        const int quanten = int(std::min(q, 64.0));
        const int R = std::min(2 * C / 3, kGitterZeilen);
        if (C < 3 || R < 3) return;
        const float rate = 0.28f * force + 0.12f;
        const float schwelle = system[zeile::threshold];
        for (int k = 0; k < quanten; ++k)
            for (int d = 0; d < std::max(2 * C, 1); ++d) {
                // zufall stays below 1, so c lies in 1 .. C-2 and r in 1 .. R-2, and the
                // neighbours read below stay inside the grid.
                const float u1 = zufall(), u2 = zufall();
                const int c = int(std::floor(u1 * float(C - 2))) + 1;
                const int r = int(std::floor(u2 * float(R - 2))) + 1;
                int tr = r + 1, tc = c;
                const int nachbarn[4][2] = {{r, c + 1}, {r, c - 1}, {r + 1, c - 1}, {r + 1, c + 1}};
                for (const auto& z : nachbarn)
                    if (lattice[z[0]][z[1]] < lattice[tr][tc]) {
                        tr = z[0];
                        tc = z[1];
                    }
                const float fluss = std::max(lattice[r][c] - lattice[tr][tc], 0.0f) * rate;
                lattice[r][c] -= fluss;
                lattice[tr][tc] += 0.96f * fluss;
                const int o = std::clamp(c * n / C, 0, n - 1);
                Body& b = bodies[o];
                b.pos = {float(c) / float(C), float(r) / float(R)};
                b.change = fluss;
                b.level = lattice[r][c];
                b.size = std::clamp(24.0f * fluss, 0.0f, 1.0f);
                // tag is the latch of this trigger: with a threshold of 0.4 it fires once above
                // 0.4 and is armed again below 0.2, so a value wavering around the threshold does
                // not repeat the hit.
                if (b.size > schwelle && b.tag == 0) {
                    emit(o, 0.6f, b.pos.x, b.size, time, hits);
                    b.tag = 1;
                } else if (b.size < 0.5f * schwelle) {
                    b.tag = 0;
                }
            }
        return;
    }

    const float detail = system[zeile::detail];
    // Ticks between two edges of a tip: 41 at detail 0, 28 at 0.5, 16 at 1. A NaN reads as 0, and
    // the period used as a divisor below is never zero.
    const float abstand = std::floor(25.0f * (1.0f - (detail >= 0.0f ? std::min(detail, 1.0f) : 0.0f))) + 16.0f;
    const int periode = int(abstand);
    const float sym = std::clamp(system[zeile::symmetry], 2.0f, 12.0f);
    const int arme = int(std::floor(sym));
    const float tempo = 1.7f * force + 0.3f;

    for (int i = 0; i < n; ++i) {
        Body& b = bodies[i];
        const Point p0 = b.pos;
        if (kind == 20) {
            // A stored tag may be negative: its group is the remainder on the ring of groups.
            const int k = ((b.tag % gruppen) + gruppen) % gruppen;
            const float w = 0.035f * std::sin(7.0f * b.generation + 3.41f * float(i) + 1.7f * float(clock));
            const float dx = anchors[k].x - p0.x, dy = anchors[k].y - p0.y;
            const float dist = std::sqrt(dx * dx + dy * dy) + 0.001f;
            const float ex = dx / dist, ey = dy / dist;
            b.vel.x += (0.14f * ex - w * ey - b.vel.x) * 0.06f;
            b.vel.y += (0.14f * ey + w * ex - b.vel.y) * 0.06f;
            if (dist < 0.039f) {
                const float r = zufall2();
                // The step around the ring is 1 .. gruppen-1, so with more than one group the goal
                // always changes: k = 1 of 3 and r = 0.6 give 0. zufall2 keeps this choice off the
                // main random stream.
                b.tag = (k + 1 + int(std::floor(float(gruppen - 1) * r))) % gruppen;
                b.size = std::clamp(b.size + 0.18f + 0.08f * force, 0.0f, 1.0f);
                for (int e = 0; e < std::clamp(int(edgeCount), 0, kKanten); ++e)
                    if (edges[e].owner == i) edges[e].value = std::min(edges[e].value + 0.08f, 1.0f);
                emit(i, 0.45f, p0.x, 0.6f * b.size + 0.35f, time, hits);
            }
        } else if (kind == 19) {
            // generation rises by 1/24 per edge, so this counts edges and the heading flips
            // between -0.25 and +0.25 after each; at the cap of 1 the count stays 24, hence -0.25.
            const int paritaet = int(std::floor(24.0f * b.generation + 0.5f));
            const float winkel = kZweiPi * float(i % arme) / sym + ((paritaet & 1) == 0 ? -0.25f : 0.25f);
            b.vel = {0.12f * std::cos(winkel), 0.12f * std::sin(winkel)};
        } else {
            float f = 1.0f, g = 0.0f;
            if (kind == 18) {
                for (int j = 0; j < n; ++j) {
                    if (j == i) continue;
                    const Point pj = bodies[j].pos;
                    if (pj.y < p0.y && std::abs(p0.x - pj.x) <= 0.14f) {
                        // Each tip higher up and within 0.14 sideways takes 14 percent of the
                        // climb and pushes this one away; two of them leave 0.7396.
                        f *= 0.86f;
                        const float seite = p0.x > pj.x ? 1.0f : (p0.x < pj.x ? -1.0f : 0.0f);
                        b.vel.x += 0.011f * advance * seite;
                    }
                }
                g = 0.07f * b.size;
            }
            const float r = zufall();
            b.vel.x += (r - 0.5f) * 0.12f * advance;
            b.vel.y += (-0.085f * f - g - b.vel.y) * 0.02f;
        }

        b.pos.x += b.vel.x * tempo * advance;
        b.pos.y += b.vel.y * tempo * advance;
        b.size = std::clamp(b.size + advance * (kind == 18 ? 0.18f * (1.0f - b.pos.y) : 0.015f), 0.0f, 1.0f);

        // The 7 * i spreads the tips over the period: with 16 ticks, tip 0 lays at tick 16 and tip
        // 1 at tick 9.
        if (((ticks + 7 * i) % periode) == 0) {
            const int l = b.lastEdge;
            const Point start = l >= 0 && l < kKanten ? edges[l].b : p0;
            // Must be read before addEdge moves the head: it is the slot the new edge lands in,
            // and the tip's next edge starts from that edge's end.
            const int platz = std::clamp(int(edgeHead), 0, kKanten - 1);
            addEdge(start, b.pos, 0.75f * b.size + 0.17f, i);
            b.lastEdge = platz;
            b.generation = std::min(b.generation + 1.0f / 24.0f, 1.0f);
            if (kind == 17) {
                if (zufall() < 0.22f) {
                    const float r2 = zufall();
                    const int j = (i + 1 + int(std::floor(float(n - 1) * r2))) % n;
                    // The branch takes over another tip's body whole, lastEdge included, so its
                    // first edge starts where the parent's ended. With n = 1, j equals i.
                    if (j != i) bodies[j] = b;
                    const float r3 = zufall();
                    bodies[j].vel.x = std::clamp(b.vel.x + 0.34f * (r3 - 0.5f), -0.23f, 0.23f);
                    bodies[j].side = 0;
                    emit(j, 0.64f, b.generation, 0.38f * b.size + 0.5f, time, hits);
                }
            } else if (kind == 19 && i % arme == 0) {
                emit(i, 0.5f, b.generation, 0.5f * b.size + 0.44f, time, hits);
            }
        }

        const Point p = b.pos;
        // Written as a negated inside test so that a NaN position also counts as outside and is
        // replaced.
        const bool draussen = !(p.x >= 0.025f && p.x <= 0.975f && p.y >= 0.035f && p.y <= 0.975f);
        if (draussen || (kind == 18 && b.age > 2.8f + 0.31f * float(i))) {
            if (kind == 18) {
                const float r = zufall();
                b.pos = {std::clamp(anchors[i % gruppen].x + 0.1f * (r - 0.5f), 0.0f, 1.0f), 0.86f};
            } else {
                b.pos = kind == 19 ? Point{0.5f, 0.5f} : Point{0.5f, 0.85f};
            }
            const float r = zufall();
            b.vel = {0.25f * (r - 0.5f), -0.1f};
            b.age = 0.0f;
            b.generation = 0.0f;
            // Without this and the cleared side, the next edge would start from the old place, and
            // the jump could count as crossing the line.
            b.lastEdge = -1;
            b.side = 0;
            if (kind == 18) emit(i, 0.5f, b.pos.x, 0.64f, time, hits);
        }
        b.level = b.size;
    }
}

} // namespace murv
