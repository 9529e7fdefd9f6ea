// Radix-2 complex FFT and the real-signal split around it.
#include "GlazardEffekt.h"

#include <cmath>

namespace glazard {

Fft::Fft() { init(); }

// w1_ holds the roots of unity for a 2048-point complex transform, w2_ those for a 4096-sample
// real one. Smaller sizes step through the same tables with a stride, so both are filled once for
// the largest size.
void Fft::init()
{
    const double zweiPi = 2.0 * 3.14159265358979323846;
    for (int k = 0; k < 2048; ++k) {
        const double w = -zweiPi * k / 2048.0;
        w1_[k] = {float(std::cos(w)), float(std::sin(w))};
    }
    for (int k = 0; k <= 2048; ++k) {
        const double w = -zweiPi * k / 4096.0;
        w2_[k] = {float(std::cos(w)), float(std::sin(w))};
    }
    // k = 2048 is exactly half a turn; setting it directly drops the tiny sine residue a rounded
    // pi leaves.
    w2_[2048] = {-1.0f, 0.0f};
    for (auto& z : puffer_) z = {0, 0};
}

void Fft::komplex(Komplex* d, int n, bool invers)
{
    if (n < 2 || n > 2048 || (n & (n - 1))) return;
    // Bit-reversal ordering: j counts with its carry running down from the top bit, and i < j
    // swaps each pair just once.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j |= bit;
        if (i < j) {
            const Komplex t = d[i];
            d[i] = d[j];
            d[j] = t;
        }
    }
    const float vz = invers ? -1.0f : 1.0f;
    for (int spanne = 2; spanne <= n; spanne <<= 1) {
        // A span of 8 strides by 256, so j = 1 takes w1_[256], an eighth of a turn.
        const int halb = spanne >> 1, schritt = 2048 / spanne;
        for (int s = 0; s < n; s += spanne) {
            for (int j = 0; j < halb; ++j) {
                const Komplex w = w1_[j * schritt];
                const float wi = vz * w.im;
                Komplex& a = d[s + j];
                Komplex& b = d[s + j + halb];
                const float tr = b.re * w.re - b.im * wi;
                const float ti = b.re * wi + b.im * w.re;
                b = {a.re - tr, a.im - ti};
                a = {a.re + tr, a.im + ti};
            }
        }
    }
    if (invers) {
        const float s = 1.0f / float(n);
        for (int i = 0; i < n; ++i) d[i] = {d[i].re * s, d[i].im * s};
    }
}

void Fft::vor(const float* x, float* mag, float* phase, int n)
{
    if (n < 4 || n > 4096 || (n & (n - 1))) return;
    const int m = n / 2, schritt = 4096 / n;
    // Even samples become real parts and odd ones imaginary parts, so n real samples need only n/2
    // complex points. vor and rueck share puffer_, so one object can serve only one call at a
    // time.
    for (int i = 0; i < m; ++i) puffer_[i] = {x[2 * i], x[2 * i + 1]};
    komplex(puffer_, m, false);
    const float pi = 3.14159265358979f;
    // Bins 0 and n/2 are real: the sum and the difference of the even and odd totals. Their sign
    // survives as phase 0 or pi.
    const float r0 = puffer_[0].re + puffer_[0].im, rm = puffer_[0].re - puffer_[0].im;
    mag[0] = std::fabs(r0);
    phase[0] = r0 >= 0 ? 0.0f : pi;
    mag[m] = std::fabs(rm);
    phase[m] = rm >= 0 ? 0.0f : pi;
    for (int k = 1; k < m; ++k) {
        const Komplex z = puffer_[k], zc = {puffer_[m - k].re, -puffer_[m - k].im};
        // even part (z + conj z[m-k]) / 2, odd part (z - conj z[m-k]) / 2i
        const float er = 0.5f * (z.re + zc.re), ei = 0.5f * (z.im + zc.im);
        const float dr = 0.5f * (z.re - zc.re), di = 0.5f * (z.im - zc.im);
        const float orr = di, oi = -dr;
        const Komplex w = w2_[k * schritt];
        const float re = er + w.re * orr - w.im * oi;
        const float im = ei + w.re * oi + w.im * orr;
        mag[k] = std::hypot(re, im);
        phase[k] = std::atan2(im, re);
    }
}

void Fft::rueck(const float* mag, const float* phase, float* x, int n)
{
    if (n < 4 || n > 4096 || (n & (n - 1))) return;
    const int m = n / 2, schritt = 4096 / n;
    auto bin = [&](int k) -> Komplex {
        // The two end bins of a real signal have no imaginary part, so whatever a rewritten phase
        // would put there is dropped.
        if (k == 0 || k == m) return {std::cos(phase[k]) * mag[k], 0.0f};
        return {std::cos(phase[k]) * mag[k], std::sin(phase[k]) * mag[k]};
    };
    for (int k = 0; k < m; ++k) {
        const Komplex a = bin(k), b = bin(m - k);
        const Komplex bc = {b.re, -b.im};
        const float er = 0.5f * (a.re + bc.re), ei = 0.5f * (a.im + bc.im);
        const float dr = 0.5f * (a.re - bc.re), di = 0.5f * (a.im - bc.im);
        // odd part = (X[k] - conj X[m-k]) / 2 * conj(W^k); z = even + i*odd
        const Komplex w = w2_[k * schritt];
        const float orr = dr * w.re + di * w.im;
        const float oi = di * w.re - dr * w.im;
        puffer_[k] = {er - oi, ei + orr};
    }
    // The 1/m scaling inside komplex already undoes vor, so no further factor follows.
    komplex(puffer_, m, true);
    for (int i = 0; i < m; ++i) {
        x[2 * i] = puffer_[i].re;
        x[2 * i + 1] = puffer_[i].im;
    }
}

} // namespace glazard
