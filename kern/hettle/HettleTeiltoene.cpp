// The resynthesis partials of one voice one sample on, plain and in AVX2
// lanes, the same bits either way.
#include "HettleKern.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace qivhettle {

namespace {

constexpr float kPi = 3.1415927f;
constexpr double kZweiPiD = 6.283185307179586;

// sin of a phase in [0, 2pi): folded to [-pi/2, pi/2], then the odd Taylor
// series to the 11th power (error below 1e-7).
inline float sinPhase(float x)
{
    const float y = x - kPi;
    const float a = std::copysign(std::min(std::fabs(y), kPi - std::fabs(y)), y);
    const float a2 = a * a;
    const float p = a * (1.0f + a2 * (-1.6666667e-1f + a2 * (8.3333333e-3f + a2 * (-1.984127e-4f + a2 * (2.7557319e-6f + a2 * -2.5052108e-8f)))));
    return -p;
}

// The partials one sample on and their weighted sines; inlined into both
// widths, so each lane does the same operations. Zeros follow up to the
// next eighth partial, and at least up to the sixteenth.
__attribute__((always_inline)) inline int teiltoeneRumpf(double* ph, const double* inc, const float* gain,
                                                         const float* fade, float* wert, int anz)
{
    for (int k = 0; k < anz; ++k) {
        const double q = ph[k] + inc[k];
        const double r = q - kZweiPiD; // both sides computed: a plain select
        ph[k] = q >= kZweiPiD ? r : q;
    }
    for (int k = 0; k < anz; ++k)
        wert[k] = sinPhase((float)ph[k]) * gain[k] * fade[k];
    const int bis = (anz + 7) & ~7;
    for (int k = anz; k < std::max(bis, 16); ++k)
        wert[k] = 0.0f;
    return bis;
}

// The sums each in eight lanes of every eighth partial, then pairwise:
// ((l0 + l4) + (l2 + l6)) + ((l1 + l5) + (l3 + l7)).
inline float paarweise(const float* a)
{
    return ((a[0] + a[4]) + (a[2] + a[6])) + ((a[1] + a[5]) + (a[3] + a[7]));
}

void teiltoeneSchmal(double* ph, const double* inc, const float* gain, const float* fade, const float* spL,
                     const float* spR, const float* body, float* wert, int anz, float* summe)
{
    const int bis = teiltoeneRumpf(ph, inc, gain, fade, wert, anz);
    float aL[8] = {}, aR[8] = {}, bL[8] = {}, bR[8] = {};
    for (int k = 0; k < std::max(bis, 16); k += 8)
        for (int l = 0; l < 8; ++l) {
            const float pL = wert[k + l] * spL[k + l], pR = wert[k + l] * spR[k + l];
            if (k < bis) {
                aL[l] += pL;
                aR[l] += pR;
            }
            if (k < 16) {
                bL[l] += pL * body[k + l];
                bR[l] += pR * body[k + l];
            }
        }
    summe[0] = paarweise(aL);
    summe[1] = paarweise(aR);
    summe[2] = paarweise(bL);
    summe[3] = paarweise(bR);
}

__attribute__((target("avx2"))) inline float paarweiseAvx2(__m256 a)
{
    const __m128 s = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    const __m128 t = _mm_add_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, 1)));
}

// Eight partials a round, the last round masked at anz: a lane past it keeps
// its phase and gives 0, as the narrow loops leave it.
__attribute__((target("avx2"))) void teiltoeneAvx2(double* ph, const double* inc, const float* gain,
                                                    const float* fade, const float* spL, const float* spR,
                                                    const float* body, float* wert, int anz, float* summe)
{
    const int bis = (anz + 7) & ~7;
    const __m256d zweiPi = _mm256_set1_pd(kZweiPiD);
    const __m256 pi = _mm256_set1_ps(kPi), betrag = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 vorz = _mm256_castsi256_ps(_mm256_set1_epi32(int(0x80000000u)));
    const __m256i anz8 = _mm256_set1_epi32(anz);
    const __m256i anz4 = _mm256_set1_epi64x(anz);
    __m256 aL = _mm256_setzero_ps(), aR = aL, bL = aL, bR = aL;
    for (int k = 0; k < std::max(bis, 16); k += 8) {
        __m256 w = _mm256_setzero_ps();
        if (k < bis) {
            __m128 f[2];
            for (int h = 0; h < 2; ++h) {
                const int i = k + 4 * h;
                const __m256d alt = _mm256_loadu_pd(ph + i);
                const __m256d q = _mm256_add_pd(alt, _mm256_loadu_pd(inc + i));
                const __m256d r = _mm256_sub_pd(q, zweiPi);
                __m256d n = _mm256_blendv_pd(q, r, _mm256_cmp_pd(q, zweiPi, _CMP_GE_OQ));
                if (i + 4 > anz) {
                    const __m256i idx = _mm256_add_epi64(_mm256_set1_epi64x(i), _mm256_setr_epi64x(0, 1, 2, 3));
                    n = _mm256_blendv_pd(alt, n, _mm256_castsi256_pd(_mm256_cmpgt_epi64(anz4, idx)));
                }
                _mm256_storeu_pd(ph + i, n);
                f[h] = _mm256_cvtpd_ps(n);
            }
            // sinPhase, operation for operation
            const __m256 x = _mm256_insertf128_ps(_mm256_castps128_ps256(f[0]), f[1], 1);
            const __m256 y = _mm256_sub_ps(x, pi);
            const __m256 ay = _mm256_and_ps(y, betrag);
            const __m256 m = _mm256_min_ps(_mm256_sub_ps(pi, ay), ay);
            const __m256 a = _mm256_or_ps(m, _mm256_and_ps(y, vorz));
            const __m256 a2 = _mm256_mul_ps(a, a);
            __m256 p = _mm256_add_ps(_mm256_set1_ps(2.7557319e-6f), _mm256_mul_ps(a2, _mm256_set1_ps(-2.5052108e-8f)));
            p = _mm256_add_ps(_mm256_set1_ps(-1.984127e-4f), _mm256_mul_ps(a2, p));
            p = _mm256_add_ps(_mm256_set1_ps(8.3333333e-3f), _mm256_mul_ps(a2, p));
            p = _mm256_add_ps(_mm256_set1_ps(-1.6666667e-1f), _mm256_mul_ps(a2, p));
            p = _mm256_add_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(a2, p));
            const __m256 sn = _mm256_xor_ps(_mm256_mul_ps(a, p), vorz);
            w = _mm256_mul_ps(_mm256_mul_ps(sn, _mm256_loadu_ps(gain + k)), _mm256_loadu_ps(fade + k));
            if (k + 8 > anz) {
                const __m256i idx = _mm256_add_epi32(_mm256_set1_epi32(k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
                w = _mm256_and_ps(w, _mm256_castsi256_ps(_mm256_cmpgt_epi32(anz8, idx)));
            }
        }
        _mm256_storeu_ps(wert + k, w);
        const __m256 pL = _mm256_mul_ps(w, _mm256_loadu_ps(spL + k));
        const __m256 pR = _mm256_mul_ps(w, _mm256_loadu_ps(spR + k));
        if (k < bis) {
            aL = _mm256_add_ps(aL, pL);
            aR = _mm256_add_ps(aR, pR);
        }
        if (k < 16) {
            const __m256 b = _mm256_loadu_ps(body + k);
            bL = _mm256_add_ps(bL, _mm256_mul_ps(pL, b));
            bR = _mm256_add_ps(bR, _mm256_mul_ps(pR, b));
        }
    }
    summe[0] = paarweiseAvx2(aL);
    summe[1] = paarweiseAvx2(aR);
    summe[2] = paarweiseAvx2(bL);
    summe[3] = paarweiseAvx2(bR);
    _mm256_zeroupper();
}

} // namespace

void HettleKern::teiltoene(bool breit, double* ph, const double* inc, const float* gain, const float* fade,
                           const float* spL, const float* spR, const float* body, float* wert, int anz, float* summe)
{
    if (breit)
        teiltoeneAvx2(ph, inc, gain, fade, spL, spR, body, wert, anz, summe);
    else
        teiltoeneSchmal(ph, inc, gain, fade, spL, spR, body, wert, anz, summe);
}

} // namespace qivhettle
