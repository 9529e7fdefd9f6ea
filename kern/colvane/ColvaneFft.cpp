#include "ColvaneFft.h"

#include <cmath>

namespace qivcolvane {

ReellFft::ReellFft(int groesse) : n(groesse), h(groesse / 2)
{
    int bits = 0;
    while ((1 << bits) < h) ++bits;
    umkehr.resize(size_t(h));
    for (int i = 0; i < h; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        umkehr[size_t(i)] = r;
    }
    const double pi = 3.14159265358979323846;
    drehHalb.resize(size_t(h / 2 > 0 ? h / 2 : 1));
    for (int k = 0; k < h / 2; ++k)
        drehHalb[size_t(k)] = {float(std::cos(2 * pi * k / h)), float(-std::sin(2 * pi * k / h))};
    drehVoll.resize(size_t(h + 1));
    for (int k = 0; k <= h; ++k)
        drehVoll[size_t(k)] = {float(std::cos(2 * pi * k / n)), float(-std::sin(2 * pi * k / n))};
}

void ReellFft::betraege(const float* x, float* betrag, std::vector<std::complex<float>>& a) const
{
    a.resize(size_t(h));
    for (int i = 0; i < h; ++i) a[size_t(umkehr[size_t(i)])] = {x[2 * i], x[2 * i + 1]};
    for (int len = 2; len <= h; len <<= 1) {
        const int halb = len / 2, schritt = h / len;
        for (int s = 0; s < h; s += len)
            for (int j = 0; j < halb; ++j) {
                // Written out: std::complex's product checks for NaN and is slow.
                const float wr = drehHalb[size_t(j * schritt)].real(), wi = drehHalb[size_t(j * schritt)].imag();
                std::complex<float>& p = a[size_t(s + j)];
                std::complex<float>& q = a[size_t(s + j + halb)];
                const float tr = wr * q.real() - wi * q.imag(), ti = wr * q.imag() + wi * q.real();
                const float ur = p.real(), ui = p.imag();
                p = {ur + tr, ui + ti};
                q = {ur - tr, ui - ti};
            }
    }
    // Split the half-size transform of (even + i odd) into the real frame's bins.
    for (int k = 0; k <= h; ++k) {
        const std::complex<float> zk = a[size_t(k % h)];
        const std::complex<float> zn = a[size_t((h - k) % h)];
        // even part (zk + conj zn)/2, odd part (zk - conj zn)/(2i)
        const float gr = 0.5f * (zk.real() + zn.real()), gi = 0.5f * (zk.imag() - zn.imag());
        const float ur = 0.5f * (zk.imag() + zn.imag()), ui = -0.5f * (zk.real() - zn.real());
        const float wr = drehVoll[size_t(k)].real(), wi = drehVoll[size_t(k)].imag();
        const float re = gr + wr * ur - wi * ui, im = gi + wr * ui + wi * ur;
        betrag[k] = std::sqrt(re * re + im * im);
    }
}

} // namespace qivcolvane
