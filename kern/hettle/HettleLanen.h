// exp, log1p, cos and tan in double precision (the mid drive, the sweep
// comb, the sculpt filter's tangent), written once over a lane type: a plain
// double, or four doubles in one AVX2 register. Both run the same IEEE
// operations in the same order (no fused multiply-add), so they give the
// same bits. Rounded to float the results are the correctly rounded values
// but for rare ties.
#pragma once

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace qivhettle::lanen {

// A double lane; bit and mask helpers spelled like the wide ones.
struct D1 {
    double v;
    D1(double x) : v(x) {}
};
inline D1 operator+(D1 a, D1 b) { return a.v + b.v; }
inline D1 operator-(D1 a, D1 b) { return a.v - b.v; }
inline D1 operator*(D1 a, D1 b) { return a.v * b.v; }
inline D1 operator/(D1 a, D1 b) { return a.v / b.v; }
inline bool groesser(D1 a, D1 b) { return a.v > b.v; }
inline D1 waehle(bool m, D1 a, D1 b) { return m ? a : b; }
// The low bits of a double that holds 1.5 * 2^52 + k: (k + 1023) << 52 as a double, 2^k.
inline D1 zweiHoch(D1 kd)
{
    uint64_t b;
    std::memcpy(&b, &kd.v, 8);
    b = (b << 52) + (uint64_t(1023) << 52);
    double r;
    std::memcpy(&r, &b, 8);
    return r;
}
inline uint32_t quadrant(D1 kd)
{
    uint64_t b;
    std::memcpy(&b, &kd.v, 8);
    return uint32_t(b & 3u);
}

#define QIV_LANE __attribute__((target("avx2"), always_inline)) inline
struct D4 {
    __m256d v;
    QIV_LANE D4(__m256d x) : v(x) {}
    QIV_LANE D4(double x) : v(_mm256_set1_pd(x)) {}
};
QIV_LANE D4 operator+(D4 a, D4 b) { return _mm256_add_pd(a.v, b.v); }
QIV_LANE D4 operator-(D4 a, D4 b) { return _mm256_sub_pd(a.v, b.v); }
QIV_LANE D4 operator*(D4 a, D4 b) { return _mm256_mul_pd(a.v, b.v); }
QIV_LANE D4 operator/(D4 a, D4 b) { return _mm256_div_pd(a.v, b.v); }
QIV_LANE __m256d groesser(D4 a, D4 b) { return _mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ); }
QIV_LANE D4 waehle(__m256d m, D4 a, D4 b) { return _mm256_blendv_pd(b.v, a.v, m); }
QIV_LANE D4 zweiHoch(D4 kd)
{
    const __m256i b = _mm256_add_epi64(_mm256_slli_epi64(_mm256_castpd_si256(kd.v), 52),
                                       _mm256_set1_epi64x(int64_t(1023) << 52));
    return _mm256_castsi256_pd(b);
}

QIV_LANE __m256d groesserIdx(D4 kd, int64_t q) // the quadrant of kd equals q
{
    const __m256i b = _mm256_and_si256(_mm256_castpd_si256(kd.v), _mm256_set1_epi64x(3));
    return _mm256_castsi256_pd(_mm256_cmpeq_epi64(b, _mm256_set1_epi64x(q)));
}
inline bool groesserIdx(D1 kd, int64_t q) { return quadrant(kd) == uint32_t(q); }

// Two AVX2 registers side by side (both channels of the drive): the same
// operations on each, issued together so that their chains overlap.
struct D8 {
    __m256d a, b;
    QIV_LANE D8(__m256d x, __m256d y) : a(x), b(y) {}
    QIV_LANE D8(double x) : a(_mm256_set1_pd(x)), b(_mm256_set1_pd(x)) {}
};
struct M8 {
    __m256d a, b;
};
QIV_LANE D8 operator+(D8 x, D8 y) { return {_mm256_add_pd(x.a, y.a), _mm256_add_pd(x.b, y.b)}; }
QIV_LANE D8 operator-(D8 x, D8 y) { return {_mm256_sub_pd(x.a, y.a), _mm256_sub_pd(x.b, y.b)}; }
QIV_LANE D8 operator*(D8 x, D8 y) { return {_mm256_mul_pd(x.a, y.a), _mm256_mul_pd(x.b, y.b)}; }
QIV_LANE D8 operator/(D8 x, D8 y) { return {_mm256_div_pd(x.a, y.a), _mm256_div_pd(x.b, y.b)}; }
QIV_LANE M8 groesser(D8 x, D8 y) { return {_mm256_cmp_pd(x.a, y.a, _CMP_GT_OQ), _mm256_cmp_pd(x.b, y.b, _CMP_GT_OQ)}; }
QIV_LANE D8 waehle(M8 m, D8 x, D8 y) { return {_mm256_blendv_pd(y.a, x.a, m.a), _mm256_blendv_pd(y.b, x.b, m.b)}; }
QIV_LANE D8 zweiHoch(D8 kd) { return {zweiHoch(D4(kd.a)).v, zweiHoch(D4(kd.b)).v}; }
QIV_LANE M8 groesserIdx(D8 kd, int64_t q) { return {groesserIdx(D4(kd.a), q), groesserIdx(D4(kd.b), q)}; }

constexpr double kVerschub = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

namespace schmal {
#define QIV_KERN __attribute__((always_inline)) inline
#include "HettleLanenKerne.inc"
#undef QIV_KERN
} // namespace schmal

namespace breit {
#define QIV_KERN __attribute__((target("avx2"), always_inline)) inline
#include "HettleLanenKerne.inc"
#undef QIV_KERN
} // namespace breit

} // namespace qivhettle::lanen
