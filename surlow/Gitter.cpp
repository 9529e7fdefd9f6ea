// The grid kinds: an elementary automaton, the Mandelbrot set, dye in a flow,
// waves, drifting noise and the system's film, read by a row of scan points.
#include "World.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace murv {

namespace {

// Index of a value on n places; a NaN takes the first.
int platz(double v, int n)
{
    // Truncation is the floor of a place that is not negative.
    return v >= 0.0 ? (v < double(n) ? int(v) : n - 1) : 0;
}

// Field steps due between two clock readings at `rate` steps per unit of
// world time; bounded so that a freak advance cannot stall the tick.
int faellig(double clock, float advance, double rate)
{
    const double n = std::floor(rate * clock + 1e-7) - std::floor(rate * (clock - double(advance)) + 1e-7);
    return n > 0.0 ? int(std::min(n, 64.0)) : 0;
}

struct Achse {
    int32_t i;
    float s;  // the smoothed place within the cell
};

Achse achse(float x)
{
    const float f = std::floor(x);
    const float t = x - f;
    return {int32_t(f), t * t * (3.0f - 2.0f * t)};
}


float mische(float a, float b, float t) { return a + (b - a) * t; }

// The heavy field steps are built for the baseline and for AVX2 and one is
// chosen once. The file is built without contracted multiply-adds, so both
// give the same bits.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QIV_SURLOW_VARIANTEN 1
#endif

using V8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));
using L4 = long long __attribute__((vector_size(32)));

struct Fraktal {
    const float* cr;  // each column's real part, padded to whole groups of 8
    float ci;
    int m;
    int C;
    float* aus;
};

struct Fluss {
    float (*lattice)[kGitterSpalten];
    float (*prior)[kGitterSpalten];  // filled from the layer by the step
    float (*fx)[kGitterSpalten];
    float (*fy)[kGitterSpalten];
    const float* ab;
    const float* quer;
    float k;
    int R, C;
};

constexpr int kAbtastPunkte = 16;

struct Abtastung {
    const float (*betrag)[kAbtastPunkte];
    const int* von;
    int zeilen;
    float D;
    float* summe;
    float* spitze;
    float* gewichtet;
};

namespace basis {
#include "GitterKerne.h"
}

#ifdef QIV_SURLOW_VARIANTEN
#pragma GCC push_options
#pragma GCC target("arch=x86-64-v3")
#define QIV_SURLOW_BREIT 1
namespace v3 {
#include "GitterKerne.h"
}
#undef QIV_SURLOW_BREIT
#pragma GCC pop_options

bool mitV3()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v3");
}
#else
bool mitV3() { return false; }
#endif

const bool kV3 = mitV3();

void fraktalLauf(const Fraktal& f)
{
#ifdef QIV_SURLOW_VARIANTEN
    if (kV3) return v3::fraktalZeile(f);
#endif
    basis::fraktalZeile(f);
}

void abtastLauf(const Abtastung& a)
{
#ifdef QIV_SURLOW_VARIANTEN
    if (kV3) return v3::abtasten(a);
#endif
    basis::abtasten(a);
}

void flussLauf(const Fluss& f)
{
#ifdef QIV_SURLOW_VARIANTEN
    if (kV3) return v3::flussSchritt(f);
#endif
    basis::flussSchritt(f);
}

} // namespace

void World::grid(const float* system, float force, float advance, const VideoView& video, long long time,
                 Hits& hits)
{
    const float hoerer = std::floor(system[zeile::listeners]);
    count = hoerer >= 1.0f ? (hoerer <= 16.0f ? int(hoerer) : 16) : 1;
    const int C = std::clamp(int(width), 0, kGitterSpalten);
    const int R = std::clamp(2 * C / 3, 0, kGitterZeilen);

    int n = 0;
    if (kind == 6) n = faellig(clock, advance, 10.0);
    else if (kind == 9) n = faellig(clock, advance, 60.0);
    else if (kind == 7) n = ticks % 8 == 0 ? 1 : 0;
    else if (kind == 10) n = ticks % 4 == 0 ? 1 : 0;
    else n = ticks % 2 == 0 ? 1 : 0;

    for (int s = 0; s < n; ++s) {
        if (kind == 6) {
            if (C < 3) break;
            for (int r = R - 1; r >= 1; --r) std::copy(lattice[r - 1], lattice[r - 1] + C, lattice[r]);
            const float regel = std::floor(system[zeile::rule]);
            const unsigned bits = regel >= 0.0f ? (regel <= 255.0f ? unsigned(regel) : 255u) : 0u;
            float alt[kGitterSpalten];
            std::copy(lattice[0], lattice[0] + C, alt);
            for (int c = 0; c < C; ++c) {
                const int l = int(alt[(c + C - 1) % C]) & 1, m = int(alt[c]) & 1, r = int(alt[(c + 1) % C]) & 1;
                lattice[0][c] = float((bits >> (4 * l + 2 * m + r)) & 1u);
            }
        } else if (kind == 7) {
            if (C < 2) break;
            const float stufen = std::floor(20.0f * system[zeile::detail]);
            const int m = stufen >= -15.0f ? (stufen <= 20.0f ? int(stufen) + 16 : 36) : 0;
            const float zoom = view[0], mx = view[1], my = view[2];
            if (m <= 0) {
                for (int r = 0; r < R; ++r) std::fill(lattice[r], lattice[r] + C, 0.0f);
                continue;
            }
            alignas(32) float reell[kGitterSpalten + 8] = {};
            for (int c = 0; c < C; ++c) reell[c] = 3.3f * (float(c) / float(C) - 0.5f) / zoom + mx;
            for (int r = 0; r < R; ++r)
                fraktalLauf({reell, 2.2f * (float(r) / float(R) - 0.5f) / zoom + my, m, C, lattice[r]});
        } else if (kind == 8) {
            if (C < 2) {
                for (int r = 0; r < R; ++r) std::copy(lattice[r], lattice[r] + C, priorLattice[r]);
                break;
            }
            const float k = (force + 0.4f) * system[zeile::rate];
            const float uhr = float(clock);
            // The swirl depends on the column (down) and the row (across) only.
            float ab[kGitterSpalten], quer[kGitterZeilen];
            for (int c = 0; c < C; ++c) ab[c] = 0.1f * std::cos(0.08f * float(c) - 0.33f * uhr);
            for (int r = 0; r < R; ++r) quer[r] = 0.1f * std::sin(0.38f * uhr + 0.12f * float(r));
            flussLauf({lattice, priorLattice, flowX, flowY, ab, quer, k, R, C});
        } else if (kind == 9) {
            if (C < 5) break;
            const float halt = 0.9994f - 0.0005f * system[zeile::damping];
            const float c2 = 0.18f * force + 0.22f;
            for (int r = 1; r < R - 1; ++r)
                for (int c = 1; c < C - 1; ++c) {
                    const float h = lattice[r][c];
                    const float lap = lattice[r][c - 1] + lattice[r][c + 1] + lattice[r - 1][c] + lattice[r + 1][c] - 4.0f * h;
                    const float neu = halt * (lap * c2 + 2.0f * h - priorLattice[r][c]);
                    priorLattice[r][c] = std::clamp(neu, -2.0f, 2.0f);
                }
            // Only the rows and columns in use change hands, so an eco world
            // leaves the rest of both layers as it was.
            for (int r = 0; r < R; ++r) std::swap_ranges(lattice[r], lattice[r] + C, priorLattice[r]);
        } else if (kind == 10) {
            if (C < 2) break;
            // The noise of gitterRauschen, with each column's and row's part
            // worked out once and the corners kept while a row stays in a cell.
            Achse spalte[kGitterSpalten][3];
            for (int c = 0; c < C; ++c) {
                const float u = float(0.19 * clock + 0.05 * double(c) - 5.0 * (double(anchors[0].x) - 0.36));
                spalte[c][0] = achse(u);
                spalte[c][1] = achse(2.2f * u);
                spalte[c][2] = achse(4.0f * u);
            }
            // Each octave's noise along a lattice line, already blended across
            // the cells; a row blends two lines, kept while rows stay between them.
            float linie[3][2][kGitterSpalten];
            int32_t linieJ[3] = {};
            int unten[3] = {};
            bool gueltig[3] = {};
            const auto fuelle = [&](int o, float* aus, int32_t j) {
                int32_t i = 0;
                float h0 = 0.0f, h1 = 0.0f;
                for (int c = 0; c < C; ++c) {
                    const Achse& x = spalte[c][o];
                    if (c == 0 || x.i != i) {
                        i = x.i;
                        h0 = gitterEcke(i, j);
                        h1 = gitterEcke(int32_t(uint32_t(i) + 1u), j);
                    }
                    aus[c] = mische(h0, h1, x.s);
                }
            };
            for (int r = 0; r < R; ++r) {
                const float F = float(0.045 * double(r) - 3.0 * (double(anchors[0].y) - 0.52));
                const Achse zeileA[3] = {achse(F), achse(3.3f * F), achse(7.0f * F)};
                for (int o = 0; o < 3; ++o) {
                    const int32_t j = zeileA[o].i, j1 = int32_t(uint32_t(j) + 1u);
                    if (gueltig[o] && linieJ[o] == j) continue;
                    if (gueltig[o] && int32_t(uint32_t(linieJ[o]) + 1u) == j) {
                        unten[o] ^= 1;
                    } else {
                        fuelle(o, linie[o][unten[o]], j);
                    }
                    fuelle(o, linie[o][unten[o] ^ 1], j1);
                    linieJ[o] = j;
                    gueltig[o] = true;
                }
                const float *a0 = linie[0][unten[0]], *b0 = linie[0][unten[0] ^ 1];
                const float *a1 = linie[1][unten[1]], *b1 = linie[1][unten[1] ^ 1];
                const float *a2 = linie[2][unten[2]], *b2 = linie[2][unten[2] ^ 1];
                const float s0 = zeileA[0].s, s1 = zeileA[1].s, s2 = zeileA[2].s;
                float* aus = lattice[r];
                for (int c = 0; c < C; ++c)
                    aus[c] = 0.55f * mische(a0[c], b0[c], s0) + 0.3f * mische(a1[c], b1[c], s1) +
                             0.15f * mische(a2[c], b2[c], s2);
            }
        } else if (kind == 11) {
            const bool brauchbar = video.frames != nullptr && video.count > 0 && video.duration > 0.0 &&
                                   std::isfinite(video.duration);
            if (!brauchbar) {
                for (int r = 0; r < R; ++r) std::fill(lattice[r], lattice[r] + C, 0.0f);
                break;
            }
            double t = std::fmod(std::max(clock, 0.0), video.duration);
            if (!(t >= 0.0)) t = 0.0;
            int bild;
            if (video.times != nullptr)
                bild = std::max(int(std::upper_bound(video.times, video.times + video.count, t) - video.times) - 1, 0);
            else
                bild = std::min(platz(double(video.count) * t / video.duration, video.count), video.count - 1);
            if (C < 2) break;
            const uint8_t* b = video.frames + size_t(bild) * VideoView::kBildBytes;
            for (int r = 0; r < R; ++r) {
                const uint8_t* zeileB = b + size_t(VideoView::kHoehe * r / R) * VideoView::kBreite;
                for (int c = 0; c < C; ++c) lattice[r][c] = float(zeileB[VideoView::kBreite * c / C]) / 255.0f;
            }
        }
    }

    if (C < 1 || R < 1) return;
    // Every scan point's rows first, laid out row by row with the points
    // side by side; a point's rows past its window add nothing. Then all
    // points sum their rows at once, each in row order.
    constexpr int kPunkte = kAbtastPunkte;
    const int punkte = std::min(int(count), kPunkte);
    const float D = float(std::max(R - 1, 1));
    int spalteP[kPunkte], von[kPunkte] = {}, bis[kPunkte];
    float xP[kPunkte], y0P[kPunkte], modusP[kPunkte];
    int zeilen = 0;
    for (int v = 0; v < punkte; ++v) {
        Body& b = bodies[v];
        float x = b.pos.x;
        if (kind == 7 || kind == 10) {
            if (!(v == heldObject && heldTool == 5)) x = std::clamp(x + 0.023f * advance, 0.0f, 1.0f);
            if (x > 0.997f) x = 0.002f;
            b.pos.x = x;
        }
        const float y0 = aux[v] > 0.0f ? aux[v] : 0.5f;
        const float fenster = system[zeile::pointReadout + 2 * v + 1];
        const float H = fenster > 0.0f ? fenster : system[zeile::window];
        const float wahl = system[zeile::pointReadout + 2 * v];
        modusP[v] = wahl != 0.0f ? std::floor(wahl) - 1.0f : std::floor(system[zeile::readout]);
        const int ra = platz(double(y0 - 0.5f * H) * R, R);
        const int rb = std::max(platz(double(y0 + 0.5f * H) * R, R), ra);
        spalteP[v] = platz(double(x) * double(C - 1), C);
        von[v] = ra;
        bis[v] = rb;
        xP[v] = x;
        y0P[v] = y0;
        zeilen = std::max(zeilen, rb - ra + 1);
    }
    alignas(32) float betrag[kGitterZeilen][kPunkte];
    std::memset(betrag, 0, sizeof(float) * size_t(kPunkte * zeilen));
    for (int v = 0; v < punkte; ++v) {
        const float* z = &lattice[von[v]][spalteP[v]];
        for (int i = 0; i <= bis[v] - von[v]; ++i) betrag[i][v] = std::min(std::abs(z[i * kGitterSpalten]), 1.0f);
    }
    float summe[kPunkte], spitze[kPunkte], gewichtet[kPunkte];
    abtastLauf({betrag, von, zeilen, D, summe, spitze, gewichtet});

    for (int v = 0; v < punkte; ++v) {
        Body& b = bodies[v];
        const float x = xP[v], y0 = y0P[v], modus = modusP[v];
        const int col = spalteP[v], ra = von[v], rb = bis[v];
        b.pos.y = summe[v] > 1e-4f ? gewichtet[v] / summe[v] : y0;
        const float wert = modus == 1.0f ? spitze[v] : (modus == 2.0f ? b.pos.y : summe[v] / float(rb - ra + 1));
        b.change = wert - b.level;
        b.level = wert;

        float s, T;
        if (kind == 6) {
            s = lattice[0][col];
            T = 0.5f;
        } else if (kind == 9) {
            s = std::max(wert, spitze[v]);
            T = 0.3f * system[zeile::threshold];
        } else if (kind == 11) {
            s = wert;
            T = system[zeile::threshold];
        } else {
            continue;
        }
        if (s > T && b.tag == 0) {
            emit(v, 0.5f, x, 0.9f * s + 0.16f, time, hits);
            b.tag = 1;
        } else if (s <= 0.77f * T) {
            b.tag = 0;
        }
    }
}

} // namespace murv
