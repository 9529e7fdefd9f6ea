// Small numerical blocks of the Hettle engine: a real FFT in polar form, the
// trapezoidal state-variable filter, a 2x halfband stage and a single-sideband
// frequency shifter. Plain value types; none allocates after construction.
#pragma once

#include <cmath>
#include <complex>
#include <immintrin.h>
#include <cstdint>
#include <vector>

namespace qivhettle {

// tanh through one exponential (absolute error about 1e-7), for the
// per-sample shapers.
inline float tanhSchnell(float x)
{
    const float e = std::exp(2.0f * (x < -40.0f ? -40.0f : (x > 40.0f ? 40.0f : x)));
    return 1.0f - 2.0f / (e + 1.0f);
}

// Real FFT through a complex FFT of half the size; the largest real size is
// fixed at construction (a power of two) and sizes the tables.
class FastRealFFT {
public:
    explicit FastRealFFT(int maxGroesse);
    void init();
    int maxGroesse() const { return nmax; }
    // n a power of two, 2 <= n <= maxGroesse/2; inverse scales by 1/n.
    void complexFft(std::complex<float>* data, int n, bool inverse);
    // n a power of two, 2 <= n <= maxGroesse; n/2 + 1 bins. mag or phase
    // may be null where the caller does not read it.
    void forwardPolar(const float* in, float* mag, float* phase, int n);
    void inversePolar(const float* mag, const float* phase, float* out, int n);
    // The butterflies four at a time with AVX2 where the CPU has it (the
    // default), else two at a time; both give the same bits.
    void setzeBreit(bool an) { breit = an && avx2Da(); }
    bool istBreit() const { return breit; }
    static bool avx2Da();

private:
    template <bool kMag, bool kPhase>
    void vorwaerts(const float* in, float* mag, float* phase, int n);
    // umgestellt: the data already in bit-reversed order
    void butterflies(std::complex<float>* data, int n, bool inverse, bool umgestellt = false) const;
    int umkehrSchub(int n) const; // shift from the largest size's reversed indices to n's
    int nmax;
    std::vector<std::complex<float>> twiddleHalf;
    std::vector<std::complex<float>> twiddleFull;
    std::vector<std::complex<float>> work;
    std::vector<std::complex<float>> kartesisch;
    // The bin loops' twiddles per size, contiguous (a stride of nmax/n
    // through twiddleFull missed the cache on every bin).
    std::vector<std::complex<float>> zeigerJeGroesse;
    int zeigerLage[32] = {};
    const std::complex<float>* zeigerFuer(int n) const
    {
        int i = 0;
        while ((1 << i) < n)
            ++i;
        return zeigerJeGroesse.data() + zeigerLage[i];
    }
    std::vector<uint32_t> umkehr; // bit-reversed indices for nmax/2 points
    std::vector<std::complex<float>> stufenTw; // per butterfly stage, contiguous
    // stufenTw for the wide butterflies: real parts twice, imaginary parts
    // twice with the forward or the inverse signs
    std::vector<float> stufenRe, stufenImV, stufenImR;
    bool breit = avx2Da();
};

// In-place radix-2 complex FFT of the whole vector (size a power of two),
// twiddles made on the fly; for offline analysis.
void fftRadix2Offline(std::vector<std::complex<float>>& a, bool inverse);

class CytomicSVF {
public:
    float processHighpass(float x, float cutoffHz, float q, float sampleRate);
    float processNotch(float x, float cutoffHz, float q, float sampleRate);
    float processBandpass(float x, float cutoffHz, float q, float sampleRate);
    float processLowpass(float x, float cutoffHz, float q, float sampleRate);
    float processHighShelf(float x, float cutoffHz, float q, float gainDb, float sampleRate);

    float ic1eq = 0.0f;
    float ic2eq = 0.0f;

private:
    void schritt(float x, float g, float k, float& bp, float& lp);
};

class HalfbandStage {
public:
    void upsample2x(float x, float& y0, float& y1);
    float downsample2x(float a, float b);

    float upBuf[16] = {};   // 8 values, each twice
    float downBuf[32] = {}; // 16 values, each twice
    uint32_t upPos = 0;
    uint32_t downPos = 0;
};

// Two channels' halfband stages side by side: HalfbandStage's taps and sums,
// one channel at a time or both in the low lanes of one register (the same
// bits). Each ring holds every value twice, half a ring apart.
class HalfbandPaar {
public:
    void upsample2x(int ch, float x, float& y0, float& y1);
    float downsample2x(int ch, float a, float b);
    // Both channels at once, while their rings stand at the same place.
    bool gleichauf() const { return upPos[0] == upPos[1] && downPos[0] == downPos[1]; }
    void upsample2xPaar(const float* x, float* y0, float* y1);
    // The same steps on the low lanes of registers (the upper lanes do not
    // matter), so a chain of stages need not pass through memory.
    void upsample2xPaar(__m128 v, __m128& y0, __m128& y1);
    __m128 downsample2xPaar(__m128 va, __m128 vb);

    float up[16][2] = {};
    float down[32][2] = {};
    uint32_t upPos[2] = {}, downPos[2] = {};
};

// Two floats in the low lanes (through __m64, which may alias floats).
inline __m128 paarLaden(const float* f) { return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(f)); }
inline void paarSchreiben(float* f, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64*>(f), v); }

inline void HalfbandPaar::upsample2xPaar(__m128 v, __m128& y0, __m128& y1)
{
    const uint32_t p = upPos[0];
    paarSchreiben(up[p], v);
    paarSchreiben(up[p + 8], v);
    // The newest tap from the register, not through the store just made.
    auto z = [&](int d) { return d == 0 ? v : paarLaden(up[p + 8 - d]); };
    const __m128 a = _mm_mul_ps(_mm_set1_ps(0.312596f), _mm_add_ps(z(3), z(4)));
    const __m128 b = _mm_mul_ps(_mm_set1_ps(0.091021f), _mm_add_ps(z(2), z(5)));
    const __m128 c = _mm_mul_ps(_mm_set1_ps(0.035162f), _mm_add_ps(z(1), z(6)));
    const __m128 d = _mm_mul_ps(_mm_set1_ps(0.006737f), _mm_add_ps(z(0), z(7)));
    y0 = _mm_mul_ps(_mm_set1_ps(2.0f), _mm_sub_ps(_mm_add_ps(_mm_sub_ps(a, b), c), d));
    y1 = z(3);
    upPos[0] = upPos[1] = (p + 1) & 7;
}

inline void HalfbandPaar::upsample2xPaar(const float* x, float* y0, float* y1)
{
    // Two single loads: x is mostly just written float by float, which one
    // wider load could not take from the stores in flight.
    __m128 a, b;
    upsample2xPaar(_mm_setr_ps(x[0], x[1], 0.0f, 0.0f), a, b);
    paarSchreiben(y0, a);
    paarSchreiben(y1, b);
}

inline __m128 HalfbandPaar::downsample2xPaar(__m128 va, __m128 vb)
{
    const uint32_t p = downPos[0];
    paarSchreiben(down[p], va);
    paarSchreiben(down[p + 16], va);
    paarSchreiben(down[p + 1], vb);
    paarSchreiben(down[p + 17], vb);
    auto s = [&](int d) { return d == 0 ? vb : paarLaden(down[p + 17 - d]); };
    const __m128 m = _mm_mul_ps(_mm_set1_ps(0.5f), s(7));
    const __m128 t1 = _mm_mul_ps(_mm_set1_ps(0.312596f), _mm_add_ps(s(6), s(8)));
    const __m128 t2 = _mm_mul_ps(_mm_set1_ps(0.091021f), _mm_add_ps(s(4), s(10)));
    const __m128 t3 = _mm_mul_ps(_mm_set1_ps(0.035162f), _mm_add_ps(s(2), s(12)));
    const __m128 t4 = _mm_mul_ps(_mm_set1_ps(0.006737f), _mm_add_ps(s(0), s(14)));
    downPos[0] = downPos[1] = (p + 2) & 15;
    return _mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_add_ps(m, t1), t2), t3), t4);
}

// One trapezoidal SVF step of two filters at once, the first in lane 0 and
// the second in lane 1, their states side by side (a CytomicSVF[2]); each
// operation as the single step: bp = a1 ic1 + a2 e, lp = ic2 + a2 ic1 + a3 e.
static_assert(sizeof(CytomicSVF) == 2 * sizeof(float), "two states in four floats");
inline void svfPaarSchritt(CytomicSVF* s, __m128 x, __m128 a1, __m128 a2, __m128 a3, __m128& bp, __m128& lp)
{
    const __m128 v = _mm_loadu_ps(&s[0].ic1eq);
    const __m128 ic1 = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 ic2 = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 e = _mm_sub_ps(x, ic2);
    bp = _mm_add_ps(_mm_mul_ps(a1, ic1), _mm_mul_ps(a2, e));
    lp = _mm_add_ps(_mm_add_ps(ic2, _mm_mul_ps(a2, ic1)), _mm_mul_ps(a3, e));
    const __m128 zwei = _mm_set1_ps(2.0f);
    const __m128 n1 = _mm_sub_ps(_mm_mul_ps(zwei, bp), ic1);
    const __m128 n2 = _mm_sub_ps(_mm_mul_ps(zwei, lp), ic2);
    _mm_storeu_ps(&s[0].ic1eq, _mm_unpacklo_ps(n1, n2));
}

class HilbertShifter {
public:
    void prepare(double sampleRate);
    void reset();
    float process(float x, float shiftHz, float sampleRate);

    struct Abschnitt {
        float c = 0.0f, x1 = 0.0f, y1 = 0.0f;
        float tick(float x)
        {
            const float y = c * (x - y1) + x1;
            x1 = x;
            y1 = y;
            return y;
        }
    };
    Abschnitt sec[8]; // 0..3 chain A, 4..7 chain B
    float prevInput = 0.0f;
    double phase = 0.0;
};

} // namespace qivhettle
