/*
 * Simulates a plucked string closed into a ring of cells, and builds the shapes it is plucked
 * with. bildeForm makes a shape with zero mean and peak 1, zupf loads it at rest, schritt advances
 * the wave equation by one tick, and energieMit and lesen measure the result. u holds the current
 * and p the previous displacement, so velocity exists only as their difference.
 */
#include "Twangel.h"

#include <algorithm>
#include <cmath>

namespace twangel {

uint64_t fmix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
}

// Finds the fewest substeps that keep lam at or below 0.8, under the limit of 1 beyond which the
// explicit scheme in schritt grows without bound. For c = 2, 2/1 and 2/2 are too large and 2/3
// passes, so n = 3 and lam = 0.667.
int teilschritte(double c, double& lam)
{
    c = std::clamp(c, 0.0, 4.0);
    int n = 1;
    while (c / n > 0.8) ++n;
    lam = c / n;
    return n;
}

void Saite::zupf(int n, const double* form)
{
    N = std::clamp(n, 4, kZellen);
    // Equal u and p mean no starting velocity.
    for (int i = 0; i < kZellen; ++i) u[i] = p[i] = i < N ? form[i] : 0.0;
}

void Saite::schritt(double c, double loss, double smooth)
{
    const int n = teilschritte(c, lambda);
    const double l2 = lambda * lambda;
    const double gd = std::clamp(1.0 - loss / n, 0.0, 1.0);
    // At 0.25 the smoothing just cancels a cell-to-cell alternation; more would flip its sign.
    const double k = std::clamp(smooth / n, 0.0, 0.25);
    double neu[kZellen];
    for (int r = 0; r < n; ++r) {
        for (int j = 0; j < N; ++j) {
            const int a = j == 0 ? N - 1 : j - 1, b = j + 1 == N ? 0 : j + 1;
            neu[j] = l2 * (u[a] + u[b]) + (2.0 - 2.0 * l2) * u[j] - p[j];
        }
        double pn[kZellen];
        // p gets the same smoothing and loss as u; damping u alone would show up as false velocity
        // in u - p.
        for (int j = 0; j < N; ++j) {
            const int a = j == 0 ? N - 1 : j - 1, b = j + 1 == N ? 0 : j + 1;
            pn[j] = ((u[a] - 2.0 * u[j] + u[b]) * k + u[j]) * gd;
        }
        for (int j = 0; j < N; ++j) {
            const int a = j == 0 ? N - 1 : j - 1, b = j + 1 == N ? 0 : j + 1;
            u[j] = ((neu[a] - 2.0 * neu[j] + neu[b]) * k + neu[j]) * gd;
        }
        for (int j = 0; j < N; ++j) p[j] = pn[j];
    }
}

double Saite::energieMit(double lam) const
{
    double kin = 0.0, pot = 0.0;
    for (int i = 0; i < N; ++i) {
        const int b = i + 1 == N ? 0 : i + 1;
        const double v = u[i] - p[i];
        kin += v * v;
        // Multiplying the slopes of both time levels gives the energy that a lossless step
        // conserves.
        pot += (p[b] - p[i]) * (u[b] - u[i]);
    }
    const double e = 0.5 * kin + 0.5 * lam * lam * pot;
    return e > 0.0 ? e : 0.0;
}

double Saite::lesen(double x) const
{
    const double f0 = std::floor(x);
    int64_t i = int64_t(f0) % N;
    // The remainder is negative for negative x: with N = 16, x = -0.25 reads cell 15 with f =
    // 0.75.
    if (i < 0) i += N;
    const double f = x - f0;
    return (1.0 - f) * u[i] + f * u[(i + 1) % N];
}

namespace {
double umwickeln(double G, int n)
{
    const double half = n / 2.0;
    for (int z = 0; z < 8 && G > half; ++z) G -= n;
    for (int z = 0; z < 8 && G < -half; ++z) G += n;
    return G;
}
} // namespace

void bildeForm(int shape, int n, double pos, double width, uint64_t seed, double* out)
{
    n = std::clamp(n, 4, kZellen);
    const double half = n / 2.0;
    const double wd = std::max(0.5, width), a = wd / 2.0;
    const auto T = [&](double G) { return std::max(0.0, 1.0 - std::fabs(G) / wd); };
    if (shape == 4) {
        double v[kZellen];
        for (int j = 0; j < n; ++j) {
            const uint64_t r = fmix(seed ^ (uint64_t(j + 1) * 0x9E3779B97F4A7C15ull));
            v[j] = double(r % 20001u) / 10000.0 - 1.0;
        }
        for (int pass = 0; pass < 2; ++pass) {
            double t[kZellen];
            for (int j = 0; j < n; ++j) t[j] = 0.25 * v[(j + n - 1) % n] + 0.5 * v[j] + 0.25 * v[(j + 1) % n];
            for (int j = 0; j < n; ++j) v[j] = t[j];
        }
        for (int j = 0; j < n; ++j) out[j] = v[j];
    } else {
        for (int j = 0; j < n; ++j) {
            const double G = umwickeln(j - pos, n);
            double y;
            switch (shape) {
            case 0: y = T(G); break;
            case 1: y = std::fabs(G) <= std::max(0.5, a) ? 1.0 : 0.0; break;
            case 2: y = std::fabs(G) <= wd ? G / wd : 0.0; break;
            case 3: {
                const double r = G / a;
                const double h = 1.0 - r * r;
                y = std::fabs(r) < 1.0 ? h * h * h : 0.0;
                break;
            }
            default: y = T(G) - T(umwickeln(j - (pos + half), n)); break;
            }
            out[j] = y;
        }
    }
    // The ring has no force against a uniform offset, so a mean left in would never swing back.
    double mittel = 0.0;
    for (int j = 0; j < n; ++j) mittel += out[j];
    mittel /= n;
    double spitze = 0.0;
    for (int j = 0; j < n; ++j) {
        out[j] -= mittel;
        spitze = std::max(spitze, std::fabs(out[j]));
    }
    for (int j = 0; j < n; ++j) out[j] = spitze < 1e-12 ? 0.0 : out[j] / spitze;
}

} // namespace twangel
