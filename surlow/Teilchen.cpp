// The particle kinds: free bodies under anchors, a Lorenz attractor, flocking,
// swarming over a flow field, two magnetic poles and a vector field.
#include "World.h"

#include <algorithm>
#include <cmath>

namespace murv {

namespace {

// Index of a value on n places of the unit range; a NaN takes the first.
int platz(float v, int n)
{
    // Both bounds are tested in float before the cast, because casting a NaN or a huge value to
    // int is undefined. On 8 places, 8.0 gives 7 and −0.1 gives 0.
    const float f = std::floor(v);
    return f >= 0.0f ? (f < float(n) ? int(f) : n - 1) : 0;
}

int zelle(float v) { return platz(8.0f * v, 8); }

using V4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));

// a where the mask is set, else b, bit for bit.
inline V4 wahl(I4 m, V4 a, V4 b) { return V4((I4(a) & m) | (I4(b) & ~m)); }

// Sums over one body's neighbours: zahl counts them, summe adds the offsets towards them, zug
// their velocities, and trennung the push away from the close ones.
struct Umfeld {
    int zahl = 0;
    Point summe{}, zug{}, trennung{};
};

// Each flocking body's neighbours within reach (a squared distance) in the
// 3 x 3 cells around its own, summed row of cells by row, and in a cell from
// the highest index down. Sorted by cell, a row of three cells is one run;
// the bodies of a cell share their runs, so four of them sum side by side,
// each lane in that same order. Built for the baseline and for AVX2 (the
// file without contracted multiply-adds, so both give the same bits).
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void umfelder(const Body* bodies, int n, float reichweite, Umfeld* aus)
{
    // Start of a counting sort by cell. Counts go in one place too high, so after the running sum
    // cell c owns the slots from anfang[c] up to, but not including, anfang[c + 1]; entry 64
    // closes the last cell.
    int anfang[65] = {};
    int zellen[Objects];
    for (int i = 0; i < n; ++i) {
        zellen[i] = zelle(bodies[i].pos.y) * 8 + zelle(bodies[i].pos.x);
        ++anfang[zellen[i] + 1];
    }
    for (int c = 0; c < 64; ++c) anfang[c + 1] += anfang[c];
    int frei[64];
    std::copy(anfang, anfang + 64, frei);
    float px[Objects], py[Objects], vx[Objects], vy[Objects];
    int wer[Objects];
    // Running backwards puts the highest index first within each cell; wer leads from a slot back
    // to its body.
    for (int i = n - 1; i >= 0; --i) {
        const int s = frei[zellen[i]]++;
        px[s] = bodies[i].pos.x;
        py[s] = bodies[i].pos.y;
        vx[s] = bodies[i].vel.x;
        vy[s] = bodies[i].vel.y;
        wer[s] = i;
    }

    const V4 reich = V4{} + reichweite, nah = V4{} + 0.0025f, stoss = V4{} - 0.09f, weich = V4{} + 0.002f;
    for (int c = 0; c < 64; ++c) {
        const int cx = c % 8, cy = c / 8;
        const int x0 = std::max(cx - 1, 0), x1 = std::min(cx + 1, 7);
        const int y0 = std::max(cy - 1, 0), y1 = std::min(cy + 1, 7);
        for (int g = anfang[c]; g < anfang[c + 1]; g += 4) {
            const int m = std::min(anfang[c + 1] - g, 4);
            V4 ix{}, iy{};
            // Unused lanes keep −1, which matches no body; whatever they sum is dropped, as the
            // write-out loop stops at m.
            I4 nr = I4{} - 1;
            for (int k = 0; k < m; ++k) {
                ix[k] = px[g + k];
                iy[k] = py[g + k];
                nr[k] = wer[g + k];
            }
            I4 zahl{};
            V4 sx{}, sy{}, zx{}, zy{}, tx{}, ty{};
            for (int r = y0; r <= y1; ++r)
                for (int s = anfang[r * 8 + x0]; s < anfang[r * 8 + x1 + 1]; ++s) {
                    const V4 dx = px[s] - ix, dy = py[s] - iy;
                    const V4 d2 = dx * dx + dy * dy;
                    // Written as "not greater", the test also counts a neighbour at a NaN
                    // distance. The index test keeps a body out of its own sums. A true lane is
                    // −1, so subtracting the mask adds one to zahl.
                    const I4 ja = ~(d2 > reich) & (nr != wer[s]);
                    zahl -= ja;
                    sx = wahl(ja, sx + dx, sx);
                    sy = wahl(ja, sy + dy, sy);
                    zx = wahl(ja, zx + vx[s], zx);
                    zy = wahl(ja, zy + vy[s], zy);
                    const I4 trennt = ja & (d2 < nah);
                    const V4 q = d2 + weich;
                    // dx points to the neighbour and stoss is negative, so this pushes away; weich
                    // keeps the divisor above zero for bodies on the same spot. With dx = 0.04 and
                    // dy = 0 the push is −0.09 · 0.04 / 0.0036 = −1.
                    tx = wahl(trennt, tx + stoss * dx / q, tx);
                    ty = wahl(trennt, ty + stoss * dy / q, ty);
                }
            for (int k = 0; k < m; ++k) aus[wer[g + k]] = {zahl[k], {sx[k], sy[k]}, {zx[k], zy[k]}, {tx[k], ty[k]}};
        }
    }
}

} // namespace

// Moves the bodies on by one step. Kind 1 sets position and velocity itself and skips the rest of
// the loop; other kinds gather a force f, which the shared tail integrates with damping and wall
// bounces.
void World::vectors(const float* system, float force, float advance, long long time, Hits& hits)
{
    const int n = std::clamp(int(count), 0, Objects);

    const float g1 = 0.07f * force + 0.025f, g2 = 0.52f * g1;
    const float rho = 12.0f * force + 23.0f, h = 0.19f * advance;
    const float gain = 3.0f * force + 2.0f;
    const float zug = 0.8f + force;
    const float a = std::max(advance, 1e-4f);
    const float reichweite = 0.035f * system[zeile::detail] + 0.008f;
    const int gedraengt = int(std::floor(10.0f * system[zeile::threshold] + 2.0f));
    const float daempfung = 1.0f - (0.38f * system[zeile::damping] + 0.04f) * advance;
    const int zeilen = 2 * int(width) / 3;
    // Neighbours are read as they stood before the step.
    Umfeld umfeld[Objects];
    if (kind == 2 || kind == 3) umfelder(bodies, n, reichweite, umfeld);

    auto flussZelle = [&](Point p, int& r, int& c) {
        c = platz(float(width - 1) * p.x, kGitterSpalten);
        r = platz(float(zeilen - 1) * p.y, kGitterZeilen);
    };

    for (int i = 0; i < n; ++i) {
        if (i == heldObject &&
            (heldTool == 1 || heldTool == 7 || (heldTool == 0 && (kind == 1 || kind == 3 || kind == 5))))
            continue;
        Body& b = bodies[i];
        const Point p = b.pos;
        Point f{};

        if (kind == 1) {
            // A zero in aux means no height yet and starts at 23. The clamp to 1..54 below keeps a
            // running z from reading as unset.
            float z = aux[i] == 0.0f ? 23.0f : aux[i];
            const float x = 42.0f * (p.x - 0.5f), y = 55.0f * (p.y - 0.5f);
            const float x2 = x + 10.0f * h * (y - x);
            const float y2 = y + h * ((rho - z) * x - y);
            z = std::clamp(z + h * (x * y - 2.67f * z), 1.0f, 54.0f);
            aux[i] = z;
            const Point neu{std::clamp(x2 / 42.0f + 0.5f, 0.01f, 0.99f), std::clamp(y2 / 55.0f + 0.5f, 0.01f, 0.99f)};
            b.vel = {(neu.x - p.x) / a, (neu.y - p.y) / a};
            b.pos = neu;
            // 0.5 itself counts as the left side, so a body that lands exactly on it and then
            // moves on across emits once, not twice.
            if ((p.x <= 0.5f && 0.5f < neu.x) || (neu.x <= 0.5f && 0.5f < p.x))
                emit(i, 0.5f, neu.y, 0.72f, time, hits);
            continue;
        }

        if (kind == 0 || kind == 4) {
            for (int k = 0; k < 2; ++k) {
                const float dx = anchors[k].x - p.x, dy = anchors[k].y - p.y;
                // The constant keeps the pull finite at the anchor itself; further out the force
                // falls with the square of the distance.
                const float q = dx * dx + dy * dy + 0.013f;
                float s = (k == 0 ? g1 : g2) / (std::sqrt(q) * q);
                // In kind 4 the pole named by the body's tag attracts, and the other one repels at
                // 0.72 of its strength.
                if (kind == 4 && b.tag != k) s *= -0.72f;
                f.x += s * dx;
                f.y += s * dy;
            }
            if (kind == 4) {
                const int pol = p.x > 0.5f ? 1 : 0;
                if (pol != b.tag) {
                    b.tag = pol;
                    emit(i, 0.5f, p.x, 0.6f, time, hits);
                }
            }
        } else if (kind == 2 || kind == 3) {
            const Umfeld& u = umfeld[i];
            const int nachbarn = u.zahl;
            const Point summe = u.summe, zugV = u.zug, trennung = u.trennung;
            // Offsets and velocities are averaged, but the push is a plain sum and so can grow
            // with crowding. The test also avoids a division by zero for a lone body.
            if (nachbarn > 0) {
                const float m = float(nachbarn);
                f.x = trennung.x + 2.0f * summe.x / m + 0.6f * (zugV.x / m - b.vel.x);
                f.y = trennung.y + 2.0f * summe.y / m + 0.6f * (zugV.y / m - b.vel.y);
            }
            f.x += zug * (anchors[0].x - p.x);
            f.y += zug * (anchors[0].y - p.y);
            if (kind == 3) {
                int r, c;
                flussZelle(p, r, c);
                f.x += flowX[r][c];
                f.y += flowY[r][c];
                // Each visit wears the cell's flow down by 0.5 %, so bodies later in the loop
                // already read the weaker value.
                flowX[r][c] *= 0.995f;
                flowY[r][c] *= 0.995f;
                const int voll = nachbarn >= gedraengt ? 1 : 0;
                // Only the change from loose to crowded emits; a lasting crowd stays silent until
                // the count drops below gedraengt. A threshold of 0.5 asks for 7 neighbours.
                if (voll && b.tag == 0) emit(i, 0.6f, p.x, float(nachbarn) / 12.0f, time, hits);
                b.tag = voll;
            }
        } else if (kind == 5) {
            int r, c;
            flussZelle(p, r, c);
            f = {gain * flowX[r][c], gain * flowY[r][c]};
        }

        b.vel.x = std::clamp(daempfung * (b.vel.x + f.x * advance), -2.0f, 2.0f);
        b.vel.y = std::clamp(daempfung * (b.vel.y + f.y * advance), -2.0f, 2.0f);
        b.pos.x += b.vel.x * advance;
        b.pos.y += b.vel.y * advance;
        // The body turns back with 92 % of its speed and is set on the border, so it starts the
        // next step inside the range.
        if (b.pos.x < 0.018f || b.pos.x > 0.982f) {
            b.vel.x *= -0.92f;
            b.pos.x = std::clamp(b.pos.x, 0.018f, 0.982f);
        }
        if (b.pos.y < 0.025f || b.pos.y > 0.975f) {
            b.vel.y *= -0.92f;
            b.pos.y = std::clamp(b.pos.y, 0.025f, 0.975f);
        }
    }
}

} // namespace murv
