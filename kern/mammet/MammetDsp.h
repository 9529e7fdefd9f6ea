// The numerical toolkit of the Mammet re-render: FFTs of any length (mixed
// radix, Bluestein above radix 64), the real FFT, the short-time transform,
// a generator that reproduces NumPy's PCG64 streams, a Gaussian smoother, a
// peak picker and the phase unwrap. Offline code for the render worker;
// plans are immutable and may be shared, transforms allocate per call.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace qivtarn::mammetdsp {

using Komplex = std::complex<double>;

class CFFT {
public:
    explicit CFFT(uint64_t n);
    // Unnormalised transform of length n, forward e^(-2πi jk/n) or inverse;
    // ein and aus may be the same array.
    void lauf(const Komplex* ein, Komplex* aus, bool invers) const;

    uint64_t n;
    std::vector<int32_t> faktoren;
    bool bluestein = false;
    uint64_t m = 0;
    std::unique_ptr<CFFT> unter;
    std::vector<Komplex> chirp;
    std::vector<Komplex> chirpSpektrum;

private:
    // One self-sorting pass per radix: its sub-transform length over p, its
    // stride, and where its twiddles and p-th roots start in dreh.
    struct Stufe {
        int32_t p;
        uint64_t m, s;
        size_t dreh, wurzel;
    };
    std::vector<Stufe> stufen;
    std::vector<Komplex> dreh;
    void blue(const Komplex* ein, Komplex* aus, bool invers) const;
};

class RFFT {
public:
    explicit RFFT(uint64_t n);
    // n reals to the n/2 + 1 bins, unnormalised.
    void vor(const double* ein, Komplex* aus) const;
    // n/2 + 1 bins to n reals, with the factor 1/n; the imaginary parts of
    // bin 0 and (n even) bin n/2 are ignored.
    void rueck(const Komplex* ein, double* aus) const;

    uint64_t n;
    bool gerade;
    CFFT cfft;
    std::vector<Komplex> dreh;
};

class PCG64 {
public:
    // Seeded as NumPy seeds its PCG64 from an integer, so that the streams agree.
    explicit PCG64(uint64_t saat);
    uint64_t next64();
    uint32_t next32();
    double uniform();
    std::vector<long> permutation(long n);

    uint64_t zustand[2];   // low word first
    uint64_t inkrement[2]; // low word first, always odd
    bool hat32 = false;
    uint32_t rest32 = 0;
};

std::vector<double> gaussFilter(const std::vector<double>& x, double sigma);
std::vector<long> findPeaks(const double* x, long n, double hMin, long dMin);
// Unwraps phases as NumPy's unwrap does with its default threshold π.
std::vector<double> unwrap(const std::vector<double>& phi);

} // namespace qivtarn::mammetdsp

namespace qivtarn::mammet {

class StftPlan {
public:
    StftPlan(int nfft, int hop);
    std::vector<std::vector<mammetdsp::Komplex>> stft(const std::vector<double>& x) const;
    std::vector<double> istft(const std::vector<std::vector<mammetdsp::Komplex>>& frames, long laenge) const;

    int nfft;
    int hop;
    std::vector<double> fenster;
    mammetdsp::RFFT rfft;
};

} // namespace qivtarn::mammet
