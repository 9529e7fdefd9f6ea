// A forward complex FFT (exponent -2 pi i kn/N, no scaling) of a real frame of
// power-of-two size, computed as one half-size complex transform. Tables are
// built once; transforms only read them, so threads may share one object.
#pragma once

#include <vector>

namespace qivcolvane {

class ReellFft {
public:
    explicit ReellFft(int n);
    int groesse() const { return n; }
    // x: n real samples. betrag receives |X[k]| for k = 0..bis (bis <= n/2);
    // arbeit is the caller's scratch (resized here), so concurrent calls need their own.
    void betraege(const float* x, float* betrag, int bis, std::vector<float>& arbeit) const;

private:
    int n, h;
    std::vector<int> umkehr;            // bit reversal of h
    std::vector<float> drehRe, drehIm;  // per stage: e^(-2 pi i j/len), j < len/2, stages one after another
    std::vector<float> vollRe, vollIm;  // e^(-2 pi i k/n), k <= h
};

} // namespace qivcolvane
