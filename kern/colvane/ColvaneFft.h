// A forward complex FFT (exponent -2 pi i kn/N, no scaling) of a real frame of
// power-of-two size, computed as one half-size complex transform. Tables are
// built once; transforms only read them, so threads may share one object.
#pragma once

#include <complex>
#include <vector>

namespace qivcolvane {

class ReellFft {
public:
    explicit ReellFft(int n);
    int groesse() const { return n; }
    // x: n real samples. betrag receives |X[k]| for k = 0..n/2; arbeit is the
    // caller's scratch (resized here), so concurrent calls need their own.
    void betraege(const float* x, float* betrag, std::vector<std::complex<float>>& arbeit) const;

private:
    int n, h;
    std::vector<int> umkehr;                     // bit reversal of h
    std::vector<std::complex<float>> drehHalb;   // e^(-2 pi i k/h), k < h/2
    std::vector<std::complex<float>> drehVoll;   // e^(-2 pi i k/n), k <= h
};

} // namespace qivcolvane
