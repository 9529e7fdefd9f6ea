/*
 * Turns a real frame into bin magnitudes by treating even samples as real and odd samples as
 * imaginary parts of a complex signal half as long. The constructor prepares the bit reversal and
 * both twiddle tables; betraege loads the samples in reversed order, runs the butterfly stages in
 * place and finally separates the two interleaved spectra. The stages walk through the twiddle
 * table in the order in which the constructor filled it, so the two loops must change together.
 */
#include "ColvaneFft.h"

#include <cmath>
#include <cstring>


namespace qivcolvane {

namespace {
typedef float V4 __attribute__((vector_size(16)));
}

// The size must be a power of two and at least 2; bit reversal and stage lengths rely on it.
ReellFft::ReellFft(int groesse) : n(groesse), h(groesse / 2)
{
    int bits = 0;
    while ((1 << bits) < h) ++bits;
    umkehr.resize(static_cast<size_t>(h));
    for (int i = 0; i < h; ++i) {
        // Mirrors the low bits of i: with h = 8, index 1 (001) becomes 4 (100) and 3 (011) becomes
        // 6 (110).
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        umkehr[size_t(i)] = r;
    }
    const double pi = 3.14159265358979323846;
    // Stage len adds len / 2 entries, h - 1 in total; for h = 8 that is 1 + 2 + 4.
    for (int len = 2; len <= h; len <<= 1)
        for (int j = 0; j < len / 2; ++j) {
            drehRe.push_back(float(std::cos(2 * pi * j / len)));
            drehIm.push_back(float(-std::sin(2 * pi * j / len)));
        }
    // Includes k = h, because betraege may be asked for the bin at half the sample rate.
    for (int k = 0; k <= h; ++k) {
        vollRe.push_back(float(std::cos(2 * pi * k / n)));
        vollIm.push_back(float(-std::sin(2 * pi * k / n)));
    }
}

void ReellFft::betraege(const float* x, float* betrag, int bis, std::vector<float>& arbeit) const
{
    arbeit.resize(size_t(2 * h));
    float* re = arbeit.data();
    float* im = re + h;
    for (int i = 0; i < h; ++i) {
        re[umkehr[size_t(i)]] = x[2 * i];
        im[umkehr[size_t(i)]] = x[2 * i + 1];
    }
    const float* wRe = drehRe.data();
    const float* wIm = drehIm.data();
    int len = 2;
    if (h >= 8) {
        // The first two stages at once: their twiddles are 1 and -i.
        for (int s = 0; s < h; s += 4) {
            const float ar = re[s] + re[s + 1], ai = im[s] + im[s + 1];
            const float br = re[s] - re[s + 1], bi = im[s] - im[s + 1];
            const float cr = re[s + 2] + re[s + 3], ci = im[s + 2] + im[s + 3];
            const float dr = re[s + 2] - re[s + 3], di = im[s + 2] - im[s + 3];
            re[s] = ar + cr; im[s] = ai + ci;
            re[s + 2] = ar - cr; im[s + 2] = ai - ci;
            re[s + 1] = br + di; im[s + 1] = bi - dr;   // b + (-i) d
            re[s + 3] = br - di; im[s + 3] = bi + dr;
        }
        // Skips the table entries of the two stages just done, one for len 2 and two for len 4.
        wRe += 1 + 2;
        wIm += 1 + 2;
        len = 8;
    }
    for (; len <= h; len <<= 1) {
        const int halb = len / 2;
        for (int s = 0; s < h; s += len) {
            float* pr = re + s;
            float* pi = im + s;
            float* qr = pr + halb;
            float* qi = pi + halb;
            if (halb < 4) {   // only in transforms of fewer than 16 points
                for (int j = 0; j < halb; ++j) {
                    const float tr = wRe[j] * qr[j] - wIm[j] * qi[j], ti = wRe[j] * qi[j] + wIm[j] * qr[j];
                    const float ur = pr[j], ui = pi[j];
                    pr[j] = ur + tr;
                    pi[j] = ui + ti;
                    qr[j] = ur - tr;
                    qi[j] = ui - ti;
                }
                continue;
            }
            // Four butterflies at a time.
            for (int j = 0; j < halb; j += 4) {
                V4 cr, ci, xr, xi, ur, ui;
                // memcpy loads and stores the vectors without requiring 16-byte alignment, which
                // neither the tables nor the scratch promise.
                std::memcpy(&cr, wRe + j, 16);
                std::memcpy(&ci, wIm + j, 16);
                std::memcpy(&xr, qr + j, 16);
                std::memcpy(&xi, qi + j, 16);
                std::memcpy(&ur, pr + j, 16);
                std::memcpy(&ui, pi + j, 16);
                const V4 tr = cr * xr - ci * xi, ti = cr * xi + ci * xr;
                const V4 ar = ur + tr, ai = ui + ti, br = ur - tr, bi = ui - ti;
                std::memcpy(pr + j, &ar, 16);
                std::memcpy(pi + j, &ai, 16);
                std::memcpy(qr + j, &br, 16);
                std::memcpy(qi + j, &bi, 16);
            }
        }
        wRe += halb;
        wIm += halb;
    }
    // Split the half-size transform of (even + i odd) into the real frame's bins:
    // even part (Z[k] + conj Z[h-k])/2, odd part (Z[k] - conj Z[h-k])/(2i).
    for (int k = 0; k <= bis; ++k) {
        // The modulo makes bins 0 and h both read Z[0]. There the result is re[0] + im[0] for k =
        // 0 and re[0] - im[0] for k = h, before the magnitude is taken.
        const int a = k % h, b = (h - k) % h;
        const float gr = 0.5f * (re[a] + re[b]), gi = 0.5f * (im[a] - im[b]);
        const float ur = 0.5f * (im[a] + im[b]), ui = -0.5f * (re[a] - re[b]);
        const float rr = gr + vollRe[size_t(k)] * ur - vollIm[size_t(k)] * ui;
        const float ii = gi + vollRe[size_t(k)] * ui + vollIm[size_t(k)] * ur;
        betrag[k] = std::sqrt(rr * rr + ii * ii);
    }
}

} // namespace qivcolvane
