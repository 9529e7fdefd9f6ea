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
    const float f = std::floor(v);
    return f >= 0.0f ? (f < float(n) ? int(f) : n - 1) : 0;
}

int zelle(float v) { return platz(8.0f * v, 8); }

} // namespace

void World::vectors(const float* system, float force, float advance, long long time, Hits& hits)
{
    const int n = std::clamp(int(count), 0, Objects);
    int kopf[64];
    int naechster[Objects];
    std::fill(kopf, kopf + 64, -1);
    for (int i = 0; i < n; ++i) {
        const int c = zelle(bodies[i].pos.y) * 8 + zelle(bodies[i].pos.x);
        naechster[i] = kopf[c];
        kopf[c] = i;
    }
    Body kopie[Objects];
    std::copy(bodies, bodies + Objects, kopie);

    const float g1 = 0.07f * force + 0.025f, g2 = 0.52f * g1;
    const float rho = 12.0f * force + 23.0f, h = 0.19f * advance;
    const float gain = 3.0f * force + 2.0f;
    const float zug = 0.8f + force;
    const float a = std::max(advance, 1e-4f);
    const float reichweite = 0.035f * system[zeile::detail] + 0.008f;
    const int gedraengt = int(std::floor(10.0f * system[zeile::threshold] + 2.0f));
    const float daempfung = 1.0f - (0.38f * system[zeile::damping] + 0.04f) * advance;
    const int zeilen = 2 * int(width) / 3;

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
            float z = aux[i] == 0.0f ? 23.0f : aux[i];
            const float x = 42.0f * (p.x - 0.5f), y = 55.0f * (p.y - 0.5f);
            const float x2 = x + 10.0f * h * (y - x);
            const float y2 = y + h * ((rho - z) * x - y);
            z = std::clamp(z + h * (x * y - 2.67f * z), 1.0f, 54.0f);
            aux[i] = z;
            const Point neu{std::clamp(x2 / 42.0f + 0.5f, 0.01f, 0.99f), std::clamp(y2 / 55.0f + 0.5f, 0.01f, 0.99f)};
            b.vel = {(neu.x - p.x) / a, (neu.y - p.y) / a};
            b.pos = neu;
            if ((p.x <= 0.5f && 0.5f < neu.x) || (neu.x <= 0.5f && 0.5f < p.x))
                emit(i, 0.5f, neu.y, 0.72f, time, hits);
            continue;
        }

        if (kind == 0 || kind == 4) {
            for (int k = 0; k < 2; ++k) {
                const float dx = anchors[k].x - p.x, dy = anchors[k].y - p.y;
                const float q = dx * dx + dy * dy + 0.013f;
                float s = (k == 0 ? g1 : g2) / (std::sqrt(q) * q);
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
            const int cx = zelle(p.x), cy = zelle(p.y);
            int nachbarn = 0;
            Point summe{}, zugV{}, trennung{};
            for (int zy = std::max(cy - 1, 0); zy <= std::min(cy + 1, 7); ++zy)
                for (int zx = std::max(cx - 1, 0); zx <= std::min(cx + 1, 7); ++zx)
                    for (int j = kopf[zy * 8 + zx]; j >= 0; j = naechster[j]) {
                        if (j == i) continue;
                        const float dx = kopie[j].pos.x - p.x, dy = kopie[j].pos.y - p.y;
                        const float d2 = dx * dx + dy * dy;
                        if (d2 > reichweite) continue;
                        ++nachbarn;
                        summe.x += dx;
                        summe.y += dy;
                        zugV.x += kopie[j].vel.x;
                        zugV.y += kopie[j].vel.y;
                        if (d2 < 0.0025f) {
                            trennung.x += -0.09f * dx / (d2 + 0.002f);
                            trennung.y += -0.09f * dy / (d2 + 0.002f);
                        }
                    }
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
                flowX[r][c] *= 0.995f;
                flowY[r][c] *= 0.995f;
                const int voll = nachbarn >= gedraengt ? 1 : 0;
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
