/*
 * Turns real sample blocks into magnitude and phase and back, and supplies per-sample filters: a
 * state-variable filter, 2x halfband resamplers and a frequency shifter. FastRealFFT needs init()
 * before a transform, because the transforms read the tables it fills. The real transforms treat n
 * samples as n/2 complex values in the work buffer, run butterflies() on them and split or join
 * the two half spectra bin by bin, so one object can run only one of them at a time. Where breit
 * is set, 256-bit loops go first and hand their index to the four-lane and scalar loops. The
 * filters carry state from sample to sample, so independent signals need their own object or
 * channel.
 */
#include "HettleDsp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <emmintrin.h>
#include <immintrin.h>

namespace qivhettle {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Reorders d in place for a radix-2 transform; n must be a power of two. j counts in bit-reversed
// order beside i: the inner loop adds one at the top bit and carries downwards. For n = 8, i = 1,
// 2, 3 give j = 4, 2, 6.
void bitUmkehr(std::complex<float>* d, int n)
{
    int j = 0;
    for (int i = 1; i < n; ++i) {
        int m = n;
        do {
            m >>= 1;
            j ^= m;
        } while (!(j & m)); // the bit was set before the flip
        // Every pair turns up twice, once from each side, so only the visit with i < j swaps;
        // swapping on both would undo the permutation.
        if (i < j)
            std::swap(d[i], d[j]);
    }
}

// atan2 to within a few 1e-7 rad, branch-free so the bin loop vectorises
// (the library call dominated the transform's cost).
inline float schnellAtan2(float y, float x)
{
    // The angle is found in the first octant from the smaller over the larger magnitude, then
    // unfolded by the tests below.
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float gross = std::max(ax, ay), klein = std::min(ax, ay);
    // At the origin the quotient would be 0/0; the test makes it 0, so the angle comes out as zero
    // with the sign of y.
    float a = gross > 0.0f ? klein / gross : 0.0f;
    // Reduce to |a| <= tan(pi/8).
    const bool oben = a > 0.41421356f;
    // Above tan(pi/8) the angle is measured from 45 degrees by the tangent difference formula,
    // which keeps |b| small enough for the short polynomial; pi/4 is added back below. For a = 1,
    // b is 0 and the result is exactly the added constant.
    const float b = oben ? (a - 1.0f) / (a + 1.0f) : a;
    const float z = b * b;
    float r = (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * b + b;
    r += oben ? 0.78539816f : 0.0f;
    // The unfolding order matters: first the mirror at 45 degrees, then the one at the y axis, the
    // sign last. For y = 2, x = -1: a = 0.5, b = -0.333, r = -0.3217 + 0.7854 = 0.4636, then
    // 1.5708 - r = 1.1071, then 3.1416 - r = 2.0344.
    r = ay > ax ? 1.5707963f - r : r;
    r = x < 0.0f ? 3.1415927f - r : r;
    return std::signbit(y) ? -r : r;
}

// schnellAtan2 on four lanes, operation for operation.
inline __m128 schnellAtan2x4(__m128 y, __m128 x)
{
    const __m128 betrag = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 zeichen = _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN));
    const __m128 eins = _mm_set1_ps(1.0f);
    const __m128 ax = _mm_and_ps(x, betrag), ay = _mm_and_ps(y, betrag);
    const __m128 gross = _mm_max_ps(ax, ay), klein = _mm_min_ps(ax, ay);
    // The division runs in all lanes, so a lane at the origin yields NaN there; the comparison
    // mask is zero in that lane and turns it into the 0 of the scalar version.
    const __m128 a = _mm_and_ps(_mm_cmpgt_ps(gross, _mm_setzero_ps()), _mm_div_ps(klein, gross));
    const __m128 oben = _mm_cmpgt_ps(a, _mm_set1_ps(0.41421356f));
    const __m128 red = _mm_div_ps(_mm_sub_ps(a, eins), _mm_add_ps(a, eins));
    // Both branches are computed and the mask picks one per lane: and keeps the reduced value,
    // andnot the plain one. The later selections work the same way.
    const __m128 b = _mm_or_ps(_mm_and_ps(oben, red), _mm_andnot_ps(oben, a));
    const __m128 z = _mm_mul_ps(b, b);
    __m128 r = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(8.05374449538e-2f), z), _mm_set1_ps(1.38776856032e-1f));
    r = _mm_add_ps(_mm_mul_ps(r, z), _mm_set1_ps(1.99777106478e-1f));
    r = _mm_sub_ps(_mm_mul_ps(r, z), _mm_set1_ps(3.33329491539e-1f));
    r = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(r, z), b), b);
    r = _mm_add_ps(r, _mm_and_ps(oben, _mm_set1_ps(0.78539816f)));
    const __m128 steil = _mm_cmpgt_ps(ay, ax);
    r = _mm_or_ps(_mm_and_ps(steil, _mm_sub_ps(_mm_set1_ps(1.5707963f), r)), _mm_andnot_ps(steil, r));
    const __m128 links = _mm_cmplt_ps(x, _mm_setzero_ps());
    r = _mm_or_ps(_mm_and_ps(links, _mm_sub_ps(_mm_set1_ps(3.1415927f), r)), _mm_andnot_ps(links, r));
    // r is not negative here, so flipping its sign bit with that of y equals the scalar negation,
    // including y = -0.
    return _mm_xor_ps(r, _mm_and_ps(y, zeichen));
}

// sin and cos of four phases: reduction by quarter turns in three parts,
// then the minimax polynomials on [-pi/4, pi/4] (within 1e-7 of the exact
// values for phases up to 1e4; larger ones take the library path).
inline bool sinCosx4(__m128 x, __m128& sinus, __m128& cosinus)
{
    const __m128 betrag = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    // One large lane refuses all four and leaves sinus and cosinus unwritten, so the caller must
    // test the answer before using them. A NaN phase compares false, stays on this path and comes
    // out as NaN.
    if (_mm_movemask_ps(_mm_cmpgt_ps(_mm_and_ps(x, betrag), _mm_set1_ps(1.0e4f))) != 0)
        return false;
    // q is the nearest number of quarter turns, which leaves a remainder within about pi/4 of
    // zero. The conversion rounds by the current SSE rounding mode, so that must be round to
    // nearest.
    const __m128i q = _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(0.63661977f)));
    const __m128 qf = _mm_cvtepi32_ps(q);
    // pi/2 is subtracted in three parts, largest first. 1.5703125 is 201/128, and q stays below
    // 6400 for accepted phases, so this first product fits a float exactly; a single subtraction
    // with a rounded pi/2 would lose the low bits of large phases.
    __m128 r = _mm_sub_ps(x, _mm_mul_ps(qf, _mm_set1_ps(1.5703125f)));
    r = _mm_sub_ps(r, _mm_mul_ps(qf, _mm_set1_ps(4.837512969970703125e-4f)));
    r = _mm_sub_ps(r, _mm_mul_ps(qf, _mm_set1_ps(7.54978995489188216e-8f)));
    const __m128 z = _mm_mul_ps(r, r);
    __m128 sp = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-1.9515295891e-4f), z), _mm_set1_ps(8.3321608736e-3f));
    sp = _mm_sub_ps(_mm_mul_ps(sp, z), _mm_set1_ps(1.6666654611e-1f));
    const __m128 sv = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(r, z), sp));
    __m128 cp = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.443315711809948e-5f), z), _mm_set1_ps(1.388731625493765e-3f));
    cp = _mm_add_ps(_mm_mul_ps(cp, z), _mm_set1_ps(4.166664568298827e-2f));
    const __m128 cv = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_set1_ps(0.5f), z)),
                                 _mm_mul_ps(_mm_mul_ps(z, z), cp));
    // Quadrant: odd ones swap sine and cosine; sin turns negative in 2 and 3,
    // cos in 1 and 2.
    const __m128 tausch = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128 s0 = _mm_or_ps(_mm_and_ps(tausch, cv), _mm_andnot_ps(tausch, sv));
    const __m128 c0 = _mm_or_ps(_mm_and_ps(tausch, sv), _mm_andnot_ps(tausch, cv));
    // Bit 1 of q is shifted up to the float sign bit. For q = 2 the sine flips, and q + 1 = 3
    // flips the cosine too; for q = 3 only the sine flips, since q + 1 = 4 has bit 1 clear. Two's
    // complement makes this hold for negative q as well.
    const __m128i sSign = _mm_slli_epi32(_mm_and_si128(q, _mm_set1_epi32(2)), 30);
    const __m128i cSign = _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(q, _mm_set1_epi32(1)), _mm_set1_epi32(2)), 30);
    sinus = _mm_xor_ps(s0, _mm_castsi128_ps(sSign));
    cosinus = _mm_xor_ps(c0, _mm_castsi128_ps(cSign));
    return true;
}

} // namespace

// Only sizes the buffers; init() fills the tables. maxGroesse must be a power of two. stufenTw
// holds 4 + 8 + ... + h/2 = h - 4 twiddles for h = maxGroesse / 2, and the 32 spare entries of
// zeigerJeGroesse take the one extra entry each size needs for its upper end. Members are
// initialised in declaration order, so stufenTw has to be declared before the three vectors sized
// from it.
FastRealFFT::FastRealFFT(int maxGroesse)
    : nmax(maxGroesse), twiddleHalf(maxGroesse / 2), twiddleFull(maxGroesse / 2 + 1), work(maxGroesse / 2),
      kartesisch(maxGroesse / 2 + 1), zeigerJeGroesse(maxGroesse + 32), umkehr(maxGroesse / 2), stufenTw(std::max(maxGroesse / 2 - 4, 0)),
      stufenRe(2 * stufenTw.size()), stufenImV(2 * stufenTw.size()), stufenImR(2 * stufenTw.size())
{
}

// Fills all tables once for the largest size; smaller transforms read the same tables with a
// stride, an offset or a shift. Angles are computed in double and rounded once, so the error does
// not grow with the index.
void FastRealFFT::init()
{
    const int h = nmax / 2;
    for (int k = 0; k < h; ++k) {
        const double t = -2.0 * kPi * k / h;
        twiddleHalf[k] = {(float)std::cos(t), (float)std::sin(t)};
    }
    for (int k = 0; k <= h; ++k) {
        const double t = -2.0 * kPi * k / nmax;
        twiddleFull[k] = {(float)std::cos(t), (float)std::sin(t)};
    }
    // The half-turn entry is set by constants, so it does not hang on what the library's sine
    // returns next to pi.
    twiddleFull[h] = {-1.0f, -1.2246469e-16f};
    // Per real size n: twiddleFull[k nmax/n] for k = 0 .. n/2, side by side.
    int lage = 0;
    // i is log2(n) and selects the start of that size's block. With nmax = 16, size 4 starts at 0
    // with 3 entries, size 8 at 3 with 5 and size 16 at 8 with 9.
    for (int n = 4, i = 2; n <= nmax; n <<= 1, ++i) {
        zeigerLage[i] = lage;
        for (int k = 0; k <= n / 2; ++k)
            zeigerJeGroesse[lage + k] = twiddleFull[k * (nmax / n)];
        lage += n / 2 + 1;
    }
    int logH = 0;
    while ((1 << logH) < h)
        ++logH;
    for (int i = 0; i < h; ++i) {
        uint32_t r = 0;
        for (int b = 0; b < logH; ++b)
            r |= (uint32_t)((i >> b) & 1) << (logH - 1 - b);
        // The reversal covers the full logH bits. A shorter transform drops the surplus low bits
        // by a right shift: with h = 8, umkehr[1] is 4, and for four points 4 >> 1 = 2 is the
        // two-bit reversal of 1.
        umkehr[i] = r;
    }
    // Stage of length L (8 ... h) at L/2 - 4: its twiddles j * h/L.
    for (int len = 8; len <= h; len <<= 1)
        for (int j = 0; j < len / 2; ++j)
            stufenTw[len / 2 - 4 + j] = twiddleHalf[j * (h / len)];
    // The wide butterflies' twiddles as they enter the products: the real
    // part twice, the imaginary part twice with the direction's signs.
    for (size_t i = 0; i < stufenTw.size(); ++i) {
        const float re = stufenTw[i].real(), im = stufenTw[i].imag();
        stufenRe[2 * i] = stufenRe[2 * i + 1] = re;
        // With the swapped operand (b.im, b.re), the signs (-im, im) complete the product b w for
        // the forward direction; the pair below has the opposite signs and so multiplies by the
        // conjugate for the inverse.
        stufenImV[2 * i] = -im;
        stufenImV[2 * i + 1] = im;
        stufenImR[2 * i] = im;
        stufenImR[2 * i + 1] = -im;
    }
}

namespace {

// The stages from length 8 on, four butterflies per 256-bit register: in
// each 128-bit half the same shuffles, products and sums as the two-at-a-time
// loop below (no fused multiply-add), so the same bits.
// The first two stages of two groups of four at once, each 128-bit lane
// one group with the operations of the four-lane loop; answers the points done.
__attribute__((target("avx2"))) int ersteStufenAvx2(float* f, int n, __m128 dreh4)
{
    const __m256 dreh = _mm256_set_m128(dreh4, dreh4);
    int s = 0;
    for (; s + 8 <= n; s += 8) {
        float* a = f + 2 * s;
        // lanes: group s in the low half, group s + 4 in the high half
        const __m256 v0 = _mm256_loadu2_m128(a + 8, a), v1 = _mm256_loadu2_m128(a + 12, a + 4);
        // Per lane s0 holds points 0 and 2, s1 points 1 and 3, so p and q are the sums and
        // differences of the first stage for both pairs at once.
        const __m256 s0 = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 s1 = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 p = _mm256_add_ps(s0, s1), q = _mm256_sub_ps(s0, s1);
        const __m256 P = _mm256_shuffle_ps(p, q, _MM_SHUFFLE(1, 0, 1, 0));
        // Swapping real and imaginary part and flipping one sign in dreh multiplies the second
        // difference by -i or +i, which is the only twiddle of the second stage other than 1.
        const __m256 qt = _mm256_shuffle_ps(q, q, _MM_SHUFFLE(2, 3, 2, 3));
        const __m256 Q = _mm256_xor_ps(_mm256_shuffle_ps(p, qt, _MM_SHUFFLE(1, 0, 3, 2)), dreh);
        _mm256_storeu2_m128(a + 8, a, _mm256_add_ps(P, Q));
        _mm256_storeu2_m128(a + 12, a + 4, _mm256_sub_ps(P, Q));
    }
    // Clears the upper register halves so that SSE code running next pays no transition penalty;
    // the other 256-bit loops end the same way.
    _mm256_zeroupper();
    // The answer is a multiple of eight, so for a power of two from 8 up it is n itself and the
    // caller's four-point loop finds nothing left.
    return s;
}

// Four butterflies (a, b) with the twiddles' real parts at wrp and signed
// imaginary parts at wip: b = a - t, a = a + t, t = b w.
__attribute__((target("avx2"), always_inline)) inline void schmetterling4(const float* wrp, const float* wip,
                                                                         __m256& av, __m256& bv)
{
    const __m256 wr = _mm256_loadu_ps(wrp);
    const __m256 wi = _mm256_loadu_ps(wip);
    // Swaps real and imaginary part in every complex value, so that one product with wr and one
    // with wi add up to the complex product.
    const __m256 bt = _mm256_shuffle_ps(bv, bv, _MM_SHUFFLE(2, 3, 0, 1));
    const __m256 t = _mm256_add_ps(_mm256_mul_ps(bv, wr), _mm256_mul_ps(bt, wi));
    // bv is overwritten first, while av still holds the old upper value; in the other order the
    // difference would use the new sum.
    bv = _mm256_sub_ps(av, t);
    av = _mm256_add_ps(av, t);
}

// twR, twI: the stages' twiddles spread out, two floats per twiddle, the
// imaginary parts signed for the direction.
__attribute__((target("avx2"))) void spaeteStufenAvx2(float* f, int n, const float* twR, const float* twI)
{
    // Works on data that has been through the first two stages. Stages are taken in pairs, with
    // one single stage left when their number is odd: n = 64 runs 8 with 16, then 32 with 64,
    // while n = 32 runs 8 with 16 and then 32 alone.
    int len = 8;
    // Two stages per pass over each block of 2 len: the same butterflies,
    // each on the first stage's results, with half the loads and stores.
    for (; 2 * len <= n; len <<= 2) {
        const int half = len / 2;
        // The stage with this half length starts at twiddle half - 4, and each twiddle takes two
        // floats. The second stage of the pair has half length len, hence the offset len - 4
        // below.
        const float* r1 = twR + 2 * (half - 4);
        const float* i1 = twI + 2 * (half - 4);
        const float* r2 = twR + 2 * (len - 4);
        const float* i2 = twI + 2 * (len - 4);
        for (int s = 0; s < n; s += 2 * len) {
            float* q0 = f + 2 * s;
            float* q1 = q0 + 2 * half;
            float* q2 = q0 + 2 * len;
            float* q3 = q2 + 2 * half;
            for (int j = 0; j < half; j += 4) {
                __m256 v0 = _mm256_loadu_ps(q0 + 2 * j), v1 = _mm256_loadu_ps(q1 + 2 * j);
                __m256 v2 = _mm256_loadu_ps(q2 + 2 * j), v3 = _mm256_loadu_ps(q3 + 2 * j);
                // The first stage joins quarters 0 with 1 and 2 with 3 using the same twiddles.
                // The second joins 0 with 2 and 1 with 3; quarter 1 lies half a first-stage block
                // further on, so its twiddles start at j + half. The first pair must be finished
                // before the second begins.
                schmetterling4(r1 + 2 * j, i1 + 2 * j, v0, v1);
                schmetterling4(r1 + 2 * j, i1 + 2 * j, v2, v3);
                schmetterling4(r2 + 2 * j, i2 + 2 * j, v0, v2);
                schmetterling4(r2 + 2 * (j + half), i2 + 2 * (j + half), v1, v3);
                _mm256_storeu_ps(q0 + 2 * j, v0);
                _mm256_storeu_ps(q1 + 2 * j, v1);
                _mm256_storeu_ps(q2 + 2 * j, v2);
                _mm256_storeu_ps(q3 + 2 * j, v3);
            }
        }
    }
    // Reached with len <= n only when one stage is left over; after an even number of stages len
    // is already 2n.
    if (len <= n) {
        const int half = len / 2;
        const float* r = twR + 2 * (half - 4);
        const float* i = twI + 2 * (half - 4);
        for (int s = 0; s < n; s += len) {
            float* a = f + 2 * s;
            float* b = a + 2 * half;
            for (int j = 0; j < half; j += 4) {
                __m256 av = _mm256_loadu_ps(a + 2 * j), bv = _mm256_loadu_ps(b + 2 * j);
                schmetterling4(r + 2 * j, i + 2 * j, av, bv);
                _mm256_storeu_ps(b + 2 * j, bv);
                _mm256_storeu_ps(a + 2 * j, av);
            }
        }
    }
    _mm256_zeroupper();
}

} // namespace

namespace {

// The polar transforms' bin loops eight bins at a time: in each lane the
// operations of the four-lane loops, so the same bits.
__attribute__((target("avx2"))) inline __m256 schnellAtan2x8(__m256 y, __m256 x)
{
    const __m256 betrag = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 zeichen = _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN));
    const __m256 eins = _mm256_set1_ps(1.0f);
    const __m256 ax = _mm256_and_ps(x, betrag), ay = _mm256_and_ps(y, betrag);
    const __m256 gross = _mm256_max_ps(ax, ay), klein = _mm256_min_ps(ax, ay);
    // As in the four-lane version, the mask clears the NaN of 0/0 at the origin.
    const __m256 a = _mm256_and_ps(_mm256_cmp_ps(gross, _mm256_setzero_ps(), _CMP_GT_OS), _mm256_div_ps(klein, gross));
    const __m256 oben = _mm256_cmp_ps(a, _mm256_set1_ps(0.41421356f), _CMP_GT_OS);
    const __m256 red = _mm256_div_ps(_mm256_sub_ps(a, eins), _mm256_add_ps(a, eins));
    const __m256 b = _mm256_or_ps(_mm256_and_ps(oben, red), _mm256_andnot_ps(oben, a));
    const __m256 z = _mm256_mul_ps(b, b);
    __m256 r = _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(8.05374449538e-2f), z), _mm256_set1_ps(1.38776856032e-1f));
    r = _mm256_add_ps(_mm256_mul_ps(r, z), _mm256_set1_ps(1.99777106478e-1f));
    r = _mm256_sub_ps(_mm256_mul_ps(r, z), _mm256_set1_ps(3.33329491539e-1f));
    r = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(r, z), b), b);
    r = _mm256_add_ps(r, _mm256_and_ps(oben, _mm256_set1_ps(0.78539816f)));
    const __m256 steil = _mm256_cmp_ps(ay, ax, _CMP_GT_OS);
    r = _mm256_or_ps(_mm256_and_ps(steil, _mm256_sub_ps(_mm256_set1_ps(1.5707963f), r)), _mm256_andnot_ps(steil, r));
    const __m256 links = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LT_OS);
    r = _mm256_or_ps(_mm256_and_ps(links, _mm256_sub_ps(_mm256_set1_ps(3.1415927f), r)), _mm256_andnot_ps(links, r));
    return _mm256_xor_ps(r, _mm256_and_ps(y, zeichen));
}

// sinCosx4 on eight lanes: a single phase beyond 1e4 rejects the whole group and leaves both
// results unwritten.
__attribute__((target("avx2"))) inline bool sinCosx8(__m256 x, __m256& sinus, __m256& cosinus)
{
    const __m256 betrag = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_and_ps(x, betrag), _mm256_set1_ps(1.0e4f), _CMP_GT_OS)) != 0)
        return false;
    const __m256i q = _mm256_cvtps_epi32(_mm256_mul_ps(x, _mm256_set1_ps(0.63661977f)));
    const __m256 qf = _mm256_cvtepi32_ps(q);
    __m256 r = _mm256_sub_ps(x, _mm256_mul_ps(qf, _mm256_set1_ps(1.5703125f)));
    r = _mm256_sub_ps(r, _mm256_mul_ps(qf, _mm256_set1_ps(4.837512969970703125e-4f)));
    r = _mm256_sub_ps(r, _mm256_mul_ps(qf, _mm256_set1_ps(7.54978995489188216e-8f)));
    const __m256 z = _mm256_mul_ps(r, r);
    __m256 sp = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(-1.9515295891e-4f), z), _mm256_set1_ps(8.3321608736e-3f));
    sp = _mm256_sub_ps(_mm256_mul_ps(sp, z), _mm256_set1_ps(1.6666654611e-1f));
    const __m256 sv = _mm256_add_ps(r, _mm256_mul_ps(_mm256_mul_ps(r, z), sp));
    __m256 cp = _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(2.443315711809948e-5f), z), _mm256_set1_ps(1.388731625493765e-3f));
    cp = _mm256_add_ps(_mm256_mul_ps(cp, z), _mm256_set1_ps(4.166664568298827e-2f));
    const __m256 cv = _mm256_add_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(_mm256_set1_ps(0.5f), z)),
                                    _mm256_mul_ps(_mm256_mul_ps(z, z), cp));
    const __m256 tausch =
        _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(q, _mm256_set1_epi32(1)), _mm256_set1_epi32(1)));
    const __m256 s0 = _mm256_or_ps(_mm256_and_ps(tausch, cv), _mm256_andnot_ps(tausch, sv));
    const __m256 c0 = _mm256_or_ps(_mm256_and_ps(tausch, sv), _mm256_andnot_ps(tausch, cv));
    const __m256i sSign = _mm256_slli_epi32(_mm256_and_si256(q, _mm256_set1_epi32(2)), 30);
    const __m256i cSign =
        _mm256_slli_epi32(_mm256_and_si256(_mm256_add_epi32(q, _mm256_set1_epi32(1)), _mm256_set1_epi32(2)), 30);
    sinus = _mm256_xor_ps(s0, _mm256_castsi256_ps(sSign));
    cosinus = _mm256_xor_ps(c0, _mm256_castsi256_ps(cSign));
    return true;
}

// Eight complex values from f (natural order) as real and imaginary lanes.
__attribute__((target("avx2"))) inline void trenne8(const float* f, __m256& re, __m256& im)
{
    const __m256 p0 = _mm256_loadu_ps(f), p1 = _mm256_loadu_ps(f + 8);
    // The shuffle works inside each 128-bit half and yields the order 0 1 4 5 | 2 3 6 7; the
    // permutation swaps the middle pairs to give 0 ... 7. The casts to double only move two floats
    // as one unit, nothing is converted.
    re = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0))),
                                                _MM_SHUFFLE(3, 1, 2, 0)));
    im = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1))),
                                                _MM_SHUFFLE(3, 1, 2, 0)));
}

// The eight complex values ending at f + 14 (f[14], f[15] the first lane), backwards.
__attribute__((target("avx2"))) inline void trenneRueckwaerts8(const float* f, __m256& re, __m256& im)
{
    const __m256 q0 = _mm256_loadu_ps(f), q1 = _mm256_loadu_ps(f + 8);
    // The shuffle leaves 5 4 1 0 | 7 6 3 2, and the permutation turns that into 7 ... 0, so lane i
    // faces lane i of the ascending half in the callers.
    re = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(q1, q0, _MM_SHUFFLE(0, 2, 0, 2))),
                                                _MM_SHUFFLE(1, 3, 0, 2)));
    im = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(q1, q0, _MM_SHUFFLE(1, 3, 1, 3))),
                                                _MM_SHUFFLE(1, 3, 0, 2)));
}

// Loads eight twiddles from w0 on; ws is the distance between them in floats, so 2 means adjacent
// complex values, which need no single loads.
__attribute__((target("avx2"))) inline void zeiger8(const float* w0, int ws, __m256& wr, __m256& wi)
{
    if (ws == 2) {
        trenne8(w0, wr, wi);
        return;
    }
    wr = _mm256_setr_ps(w0[0], w0[ws], w0[2 * ws], w0[3 * ws], w0[4 * ws], w0[5 * ws], w0[6 * ws], w0[7 * ws]);
    wi = _mm256_setr_ps(w0[1], w0[ws + 1], w0[2 * ws + 1], w0[3 * ws + 1], w0[4 * ws + 1], w0[5 * ws + 1],
                        w0[6 * ws + 1], w0[7 * ws + 1]);
}

// forwardPolar's bins from k on while eight fit below m; answers the next k.
// z[j] = pair rev(j) of in for j = 0 .. m - 1 (the reversal is its own
// inverse), four pairs a gather; answers the pairs done.
__attribute__((target("avx2"))) int umgekehrtLaden4(const float* in, std::complex<float>* z, const uint32_t* umkehr,
                                                     int bits, int m)
{
    const __m128i schub = _mm_cvtsi32_si128(bits);
    const __m256d alle = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    int j = 0;
    // Reading from the reversed place while writing in order gives the same result as storing pair
    // k at rev(k). A pair of floats travels as one double, and scale 8 makes the index count
    // pairs. With m = 2 no group fits and the caller's loop does everything.
    for (; j + 3 < m; j += 4) {
        const __m128i r = _mm_srl_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(umkehr + j)), schub);
        _mm256_storeu_pd(reinterpret_cast<double*>(z + j),
                         _mm256_mask_i32gather_pd(_mm256_setzero_pd(), reinterpret_cast<const double*>(in), r, alle, 8));
    }
    _mm256_zeroupper();
    return j;
}

// Splits the half-size transform into the spectra of the even and the odd samples, then joins them
// as X = E + w O. k has to start at 1 or later, since bins 0 and m come from z[0] alone. The flags
// are compile-time constants, so an output that is not wanted costs nothing and its pointer may be
// null.
template <bool kMag, bool kPhase>
__attribute__((target("avx2"))) int vorwaertsBins8(const float* zf, const float* wf, float* mag, float* phase, int k,
                                                   int m, int schritt)
{
    const __m256 halb = _mm256_set1_ps(0.5f);
    for (; k + 7 < m; k += 8) {
        __m256 zr, zi, gr, gi, wr, wi;
        trenne8(zf + 2 * k, zr, zi);
        // Loads z[m - k - 7] ... z[m - k] reversed. The loop condition keeps the lowest index at 1
        // or above, so z[0] stays out of the pairing.
        trenneRueckwaerts8(zf + 2 * (m - k - 7), gr, gi);
        const __m256 er = _mm256_mul_ps(_mm256_add_ps(zr, gr), halb);
        const __m256 ei = _mm256_mul_ps(_mm256_sub_ps(zi, gi), halb);
        const __m256 orr = _mm256_mul_ps(_mm256_add_ps(zi, gi), halb);
        // O is -i times half the difference of z[k] and the conjugate partner, which leaves the
        // negated real difference as its imaginary part.
        const __m256 oi = _mm256_xor_ps(_mm256_mul_ps(_mm256_sub_ps(zr, gr), halb),
                                        _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN)));
        zeiger8(wf + 2 * k * schritt, 2 * schritt, wr, wi);
        const __m256 xr = _mm256_sub_ps(_mm256_add_ps(er, _mm256_mul_ps(wr, orr)), _mm256_mul_ps(wi, oi));
        const __m256 xi = _mm256_add_ps(_mm256_add_ps(ei, _mm256_mul_ps(wr, oi)), _mm256_mul_ps(wi, orr));
        if (kMag)
            _mm256_storeu_ps(mag + k, _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(xr, xr), _mm256_mul_ps(xi, xi))));
        if (kPhase)
            _mm256_storeu_ps(phase + k, schnellAtan2x8(xi, xr));
    }
    _mm256_zeroupper();
    return k;
}

// inversePolar's bins to cartesian from j on, eight at a time, until a
// phase needs the library; answers the next j.
__attribute__((target("avx2"))) int kartesisch8(const float* mag, const float* phase, float* kw, int j, int m)
{
    for (; j + 7 < m; j += 8) {
        __m256 sv, cv;
        // The caller goes on from this j with narrower loops, so the bins already written stay
        // valid and the refused group is done again there.
        if (!sinCosx8(_mm256_loadu_ps(phase + j), sv, cv))
            break;
        const __m256 mv = _mm256_loadu_ps(mag + j);
        const __m256 re = _mm256_mul_ps(mv, cv), im = _mm256_mul_ps(mv, sv);
        // The interleaving also stays inside the 128-bit halves, so the two stores gather the low
        // halves first and the high halves second to restore bin order.
        const __m256 lo = _mm256_unpacklo_ps(re, im), hi = _mm256_unpackhi_ps(re, im);
        // lo: bins 0, 1 | 4, 5; hi: 2, 3 | 6, 7
        _mm256_storeu_ps(kw + 2 * j, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(kw + 2 * j + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    _mm256_zeroupper();
    return j;
}

// inversePolar's pairing from k on, eight bins at a time, each result to
// its bit-reversed place; answers the next k.
__attribute__((target("avx2"))) int paare8(const float* kf, const float* wf, float* zf, const uint32_t* umkehr,
                                           int bits, int k, int m, int schritt)
{
    const __m256 halb = _mm256_set1_ps(0.5f);
    for (; k + 7 < m; k += 8) {
        __m256 xr, xi, gr, gi, wr, wi;
        trenne8(kf + 2 * k, xr, xi);
        trenneRueckwaerts8(kf + 2 * (m - k - 7), gr, gi);
        const __m256 er = _mm256_mul_ps(_mm256_add_ps(xr, gr), halb);
        const __m256 ei = _mm256_mul_ps(_mm256_sub_ps(xi, gi), halb);
        const __m256 hr = _mm256_mul_ps(_mm256_sub_ps(xr, gr), halb);
        const __m256 hi = _mm256_mul_ps(_mm256_add_ps(xi, gi), halb);
        zeiger8(wf + 2 * k * schritt, 2 * schritt, wr, wi);
        // Multiplies the half difference by the conjugated twiddle, undoing the w of the forward
        // direction; the next step forms E + i O, the packed value whose real part is an even
        // sample and whose imaginary part is an odd one.
        const __m256 orr = _mm256_add_ps(_mm256_mul_ps(hr, wr), _mm256_mul_ps(hi, wi));
        const __m256 oi = _mm256_sub_ps(_mm256_mul_ps(hi, wr), _mm256_mul_ps(hr, wi));
        const __m256 zr = _mm256_sub_ps(er, oi), zi = _mm256_add_ps(ei, orr);
        const __m256 a = _mm256_unpacklo_ps(zr, zi), b = _mm256_unpackhi_ps(zr, zi);
        // a: bins 0, 1 | 4, 5; b: 2, 3 | 6, 7
        const __m128 a0 = _mm256_castps256_ps128(a), a1 = _mm256_extractf128_ps(a, 1);
        const __m128 b0 = _mm256_castps256_ps128(b), b1 = _mm256_extractf128_ps(b, 1);
        // Each target is one complex value of eight bytes, which is what the low and high half
        // stores write. k starts at 1 and only index 0 reverses to 0, so z[0] is not touched.
        auto ziel = [&](int i) { return reinterpret_cast<__m64*>(zf + 2 * (umkehr[k + i] >> bits)); };
        _mm_storel_pi(ziel(0), a0);
        _mm_storeh_pi(ziel(1), a0);
        _mm_storel_pi(ziel(2), b0);
        _mm_storeh_pi(ziel(3), b0);
        _mm_storel_pi(ziel(4), a1);
        _mm_storeh_pi(ziel(5), a1);
        _mm_storel_pi(ziel(6), b1);
        _mm_storeh_pi(ziel(7), b1);
    }
    _mm256_zeroupper();
    return k;
}

} // namespace

bool FastRealFFT::avx2Da()
{
    // Initialises the compiler's CPU data, which is needed if this runs before the program's
    // constructors have done so; later calls do no harm.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Answers how far umkehr entries must be shifted for n points; n must be a power of two no larger
// than nmax / 2. With nmax = 4096 and n = 256, 256 << 3 reaches 2048, so the answer is 3.
int FastRealFFT::umkehrSchub(int n) const
{
    int bits = 0;
    while ((n << bits) < nmax / 2)
        ++bits;
    return bits;
}

// Transforms d in place without scaling; n must be a power of two of at least 2, as the four-point
// branch reads whole groups. With umgestellt the values must already lie in bit-reversed order,
// otherwise they are reordered first.
void FastRealFFT::butterflies(std::complex<float>* d, int n, bool inverse, bool umgestellt) const
{
    // The same permutation as bitUmkehr, read from the table of the largest
    // size; the polar transforms place their values so already.
    if (!umgestellt) {
        const int bits = umkehrSchub(n);
        for (int i = 1; i < n; ++i) {
            const int j = (int)(umkehr[i] >> bits);
            if (i < j)
                std::swap(d[i], d[j]);
        }
    }
    // Products written out: std::complex's multiply checks for infinities.
    float* f = reinterpret_cast<float*>(d);
    // The first two stages have the twiddles 1 and -i (+i inverse): no products.
    if (n == 2) {
        const float br = f[2], bi = f[3];
        f[2] = f[0] - br;
        f[3] = f[1] - bi;
        f[0] += br;
        f[1] += bi;
    } else {
        // Both stages per group of four; b * (0, -vz) = (vz * b.im, -vz * b.re).
        const __m128 dreh = _mm_castsi128_ps(inverse ? _mm_set_epi32(0, INT32_MIN, 0, 0)
                                                     : _mm_set_epi32(INT32_MIN, 0, 0, 0));
        // The wide loop needs eight points; with n = 4, or without breit, the loop below does all
        // groups.
        int s = breit && n >= 8 ? ersteStufenAvx2(f, n, dreh) : 0;
        for (; s < n; s += 4) {
            float* a = f + 2 * s;
            const __m128 v0 = _mm_loadu_ps(a), v1 = _mm_loadu_ps(a + 4);
            const __m128 s0 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 0, 1, 0)); // a0 a2
            const __m128 s1 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 2, 3, 2)); // a1 a3
            const __m128 p = _mm_add_ps(s0, s1), q = _mm_sub_ps(s0, s1);
            // Example forward: the natural input 1, 2, 3, 4 lies reversed as 1, 3, 2, 4. The sums
            // are 4 and 6, the differences -2 and -2, so P = (4, -2) and Q = (6, 2i). The results
            // P + Q = (10, -2 + 2i) and P - Q = (-2, -2 - 2i) are bins 0 to 3.
            const __m128 P = _mm_shuffle_ps(p, q, _MM_SHUFFLE(1, 0, 1, 0));
            const __m128 qt = _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 3, 2, 3));
            const __m128 Q = _mm_xor_ps(_mm_shuffle_ps(p, qt, _MM_SHUFFLE(1, 0, 3, 2)), dreh);
            _mm_storeu_ps(a, _mm_add_ps(P, Q));
            _mm_storeu_ps(a + 4, _mm_sub_ps(P, Q));
        }
    }
    if (breit && n >= 8) {
        spaeteStufenAvx2(f, n, stufenRe.data(), inverse ? stufenImR.data() : stufenImV.data());
        return;
    }
    // Later stages two butterflies at a time, each stage reading its own
    // contiguous twiddles; the same products and sums as one at a time.
    const __m128 zeichen = _mm_castsi128_ps(inverse ? _mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0)
                                                    : _mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
    for (int len = 8; len <= n; len <<= 1) {
        const int half = len / 2;
        // The twiddles of half length 4 start at 0, of 8 at 4, of 16 at 12, which is half - 4 each
        // time.
        const float* w = reinterpret_cast<const float*>(stufenTw.data() + (half - 4));
        for (int s = 0; s < n; s += len) {
            float* a = f + 2 * s;
            float* b = a + 2 * half;
            for (int j = 0; j < half; j += 2) {
                const __m128 wv = _mm_loadu_ps(w + 2 * j);
                const __m128 wr = _mm_shuffle_ps(wv, wv, _MM_SHUFFLE(2, 2, 0, 0));
                const __m128 wi = _mm_xor_ps(_mm_shuffle_ps(wv, wv, _MM_SHUFFLE(3, 3, 1, 1)), zeichen);
                const __m128 bv = _mm_loadu_ps(b + 2 * j);
                const __m128 bt = _mm_shuffle_ps(bv, bv, _MM_SHUFFLE(2, 3, 0, 1));
                // (br wr - bi wi, bi wr + br wi) per butterfly
                const __m128 t = _mm_add_ps(_mm_mul_ps(bv, wr), _mm_mul_ps(bt, wi));
                const __m128 av = _mm_loadu_ps(a + 2 * j);
                _mm_storeu_ps(b + 2 * j, _mm_sub_ps(av, t));
                _mm_storeu_ps(a + 2 * j, _mm_add_ps(av, t));
            }
        }
    }
}

// Transforms in place with natural order on both sides. The forward direction is unscaled and the
// inverse divides by n, so one after the other restores the data. n must be a power of two up to
// nmax / 2; n of 1 or less leaves the data unchanged.
void FastRealFFT::complexFft(std::complex<float>* data, int n, bool inverse)
{
    if (n <= 1)
        return;
    butterflies(data, n, inverse);
    if (inverse) {
        const float s = 1.0f / (float)n;
        for (int i = 0; i < n; ++i)
            data[i] *= s;
    }
}

// Reads n real samples and writes n/2 + 1 bins to each output that is not null; with both null it
// does nothing. Magnitudes are unscaled, so a constant signal of 1 gives n in bin 0.
void FastRealFFT::forwardPolar(const float* in, float* mag, float* phase, int n)
{
    // Only what the caller reads: a display wants no phases, a reference
    // whose phases alone are taken no magnitudes (the rest the same bits).
    if (mag && phase)
        vorwaerts<true, true>(in, mag, phase, n);
    else if (mag)
        vorwaerts<true, false>(in, mag, phase, n);
    else if (phase)
        vorwaerts<false, true>(in, mag, phase, n);
}

// Packs even samples as real and odd ones as imaginary parts, so a complex transform of half the
// size does the work. The input is read completely into work before an output is written.
template <bool kMag, bool kPhase>
void FastRealFFT::vorwaerts(const float* in, float* mag, float* phase, int n)
{
    const int m = n / 2;
    std::complex<float>* z = work.data();
    // Each pair straight to its bit-reversed place.
    if (m > 1) {
        const int bits = umkehrSchub(m);
        if (breit) {
            // The gather answers how many pairs it placed; the scalar loop continues there, which
            // matters for m = 2, where no group of four fits.
            for (int j = umgekehrtLaden4(in, z, umkehr.data(), bits, m); j < m; ++j)
                z[j] = {in[2 * (umkehr[j] >> bits)], in[2 * (umkehr[j] >> bits) + 1]};
        } else {
            for (int k = 0; k < m; ++k)
                z[umkehr[k] >> bits] = {in[2 * k], in[2 * k + 1]};
        }
        butterflies(z, m, false, true);
    } else {
        z[0] = {in[0], in[1]};
    }
    // z[0] holds the sum of the even samples in its real part and of the odd ones in its imaginary
    // part. Their sum is bin 0, their difference bin m. Both are real, so the phase can only be 0
    // or pi.
    const float x0 = z[0].real() + z[0].imag();
    const float xm = z[0].real() - z[0].imag();
    if (kMag) {
        mag[0] = std::fabs(x0);
        mag[m] = std::fabs(xm);
    }
    if (kPhase) {
        phase[0] = x0 < 0.0f ? 3.1415927f : 0.0f;
        phase[m] = xm < 0.0f ? 3.1415927f : 0.0f;
    }
    // This size's twiddles side by side (the table's every nmax/n-th).
    const int schritt = 1;
    const std::complex<float>* tw = zeigerFuer(n);
    const float* zf = reinterpret_cast<const float*>(z);
    const float* wf = reinterpret_cast<const float*>(tw);
    const __m128 halb = _mm_set1_ps(0.5f); // halving is exact, as the division by 2
    // Bins 1 ... m - 1 are left, an odd count, so the loops share them. For n = 32, m = 16: the
    // wide loop takes 1 to 8, the four-lane loop 9 to 12 and the scalar loop 13 to 15.
    int k = breit ? vorwaertsBins8<kMag, kPhase>(zf, wf, mag, phase, 1, m, schritt) : 1;
    // Four bins at a time, each with the scalar loop's operations below.
    for (; k + 3 < m; k += 4) {
        const __m128 p0 = _mm_loadu_ps(zf + 2 * k), p1 = _mm_loadu_ps(zf + 2 * k + 4);
        const __m128 zr = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 zi = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1));
        // z[m - k - 3] ... z[m - k], reversed into lane order k ... k + 3
        const __m128 q0 = _mm_loadu_ps(zf + 2 * (m - k - 3)), q1 = _mm_loadu_ps(zf + 2 * (m - k - 1));
        const __m128 gr = _mm_shuffle_ps(q1, q0, _MM_SHUFFLE(0, 2, 0, 2));
        const __m128 gi = _mm_shuffle_ps(q1, q0, _MM_SHUFFLE(1, 3, 1, 3));
        const __m128 er = _mm_mul_ps(_mm_add_ps(zr, gr), halb);
        const __m128 ei = _mm_mul_ps(_mm_sub_ps(zi, gi), halb);
        const __m128 orr = _mm_mul_ps(_mm_add_ps(zi, gi), halb);
        const __m128 oi = _mm_xor_ps(_mm_mul_ps(_mm_sub_ps(zr, gr), halb), _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN)));
        const float* w0 = wf + 2 * k * schritt;
        const int ws = 2 * schritt;
        const __m128 wr = _mm_setr_ps(w0[0], w0[ws], w0[2 * ws], w0[3 * ws]);
        const __m128 wi = _mm_setr_ps(w0[1], w0[ws + 1], w0[2 * ws + 1], w0[3 * ws + 1]);
        const __m128 xr = _mm_sub_ps(_mm_add_ps(er, _mm_mul_ps(wr, orr)), _mm_mul_ps(wi, oi));
        const __m128 xi = _mm_add_ps(_mm_add_ps(ei, _mm_mul_ps(wr, oi)), _mm_mul_ps(wi, orr));
        if (kMag)
            _mm_storeu_ps(mag + k, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(xr, xr), _mm_mul_ps(xi, xi))));
        if (kPhase)
            _mm_storeu_ps(phase + k, schnellAtan2x4(xi, xr));
    }
    for (; k < m; ++k) {
        // Example with the input 1, 2, 3, 4: z[0] = 4 + 6i gave bins 10 and -2, and z[1] = -2 - 2i
        // pairs with itself for k = 1. Then e = -2, o = -2 and w = -i, so x = -2 + 2i, with
        // magnitude 2.828 and phase 2.356.
        const std::complex<float> f = z[k] + z[m - k];
        const std::complex<float> u = z[k] - z[m - k];
        const std::complex<float> e(f.real() / 2, u.imag() / 2);
        const std::complex<float> o(f.imag() / 2, -u.real() / 2);
        const std::complex<float> w = tw[k * schritt];
        const std::complex<float> x(e.real() + w.real() * o.real() - w.imag() * o.imag(),
                                    e.imag() + w.real() * o.imag() + w.imag() * o.real());
        if (kMag)
            mag[k] = std::sqrt(x.real() * x.real() + x.imag() * x.imag());
        if (kPhase)
            phase[k] = schnellAtan2(x.imag(), x.real());
    }
}

// Undoes forwardPolar including the scaling, so a round trip restores the samples up to rounding.
// It needs both arrays with n/2 + 1 entries and leaves them unchanged; z takes the joined bins
// before out is written.
void FastRealFFT::inversePolar(const float* mag, const float* phase, float* out, int n)
{
    const int m = n / 2;
    std::complex<float>* z = work.data();
    // Bins 0 and m of a real signal have no imaginary part, so only the cosine of their phase
    // counts. Then z[0] is rebuilt as the inverse of the forward split: 10 and -2 give 4 + 6i.
    const float x0 = mag[0] * std::cos(phase[0]);
    const float xm = mag[m] * std::cos(phase[m]);
    z[0] = {(x0 + xm) / 2, (x0 - xm) / 2};
    if (n > 3) {
        const int schritt = 1;
        const std::complex<float>* tw = zeigerFuer(n);
        // Each bin to cartesian once; the pairing below reads every bin twice.
        std::complex<float>* kart = kartesisch.data();
        float* kw = reinterpret_cast<float*>(kart);
        int j = breit ? kartesisch8(mag, phase, kw, 1, m) : 1;
        for (; j + 3 < m; j += 4) {
            __m128 sv, cv;
            // From the first refused group on, the scalar loop does all remaining bins through the
            // library, not just the large one. With a phase of 2e4 in bin 12, bins 1 to 8 are done
            // in lanes and 9 onwards singly.
            if (!sinCosx4(_mm_loadu_ps(phase + j), sv, cv))
                break;
            const __m128 mv = _mm_loadu_ps(mag + j);
            const __m128 re = _mm_mul_ps(mv, cv), im = _mm_mul_ps(mv, sv);
            _mm_storeu_ps(kw + 2 * j, _mm_unpacklo_ps(re, im));
            _mm_storeu_ps(kw + 2 * j + 4, _mm_unpackhi_ps(re, im));
        }
        // Also takes the last bins that fill no group. All bins must be in kart before the pairing
        // starts, because bin k reads bin m - k as well.
        for (; j < m; ++j) {
            float s, c;
            sincosf(phase[j], &s, &c);
            kart[j] = {mag[j] * c, mag[j] * s};
        }
        const float* kf = reinterpret_cast<const float*>(kart);
        const float* wf = reinterpret_cast<const float*>(tw);
        float* zf = reinterpret_cast<float*>(z);
        // Each result straight to its bit-reversed place (z[0] stays at 0).
        const int bits = umkehrSchub(m);
        const __m128 halb = _mm_set1_ps(0.5f);
        int k = breit ? paare8(kf, wf, zf, umkehr.data(), bits, 1, m, schritt) : 1;
        // Four bins at a time, each with the scalar loop's operations below.
        for (; k + 3 < m; k += 4) {
            const __m128 p0 = _mm_loadu_ps(kf + 2 * k), p1 = _mm_loadu_ps(kf + 2 * k + 4);
            const __m128 xr = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 xi = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 q0 = _mm_loadu_ps(kf + 2 * (m - k - 3)), q1 = _mm_loadu_ps(kf + 2 * (m - k - 1));
            const __m128 gr = _mm_shuffle_ps(q1, q0, _MM_SHUFFLE(0, 2, 0, 2));
            const __m128 gi = _mm_shuffle_ps(q1, q0, _MM_SHUFFLE(1, 3, 1, 3));
            // a = conj(kart[m - k]): adding a subtracts gi, exactly
            const __m128 er = _mm_mul_ps(_mm_add_ps(xr, gr), halb);
            const __m128 ei = _mm_mul_ps(_mm_sub_ps(xi, gi), halb);
            const __m128 hr = _mm_mul_ps(_mm_sub_ps(xr, gr), halb);
            const __m128 hi = _mm_mul_ps(_mm_add_ps(xi, gi), halb);
            const float* w0 = wf + 2 * k * schritt;
            const int ws = 2 * schritt;
            const __m128 wr = _mm_setr_ps(w0[0], w0[ws], w0[2 * ws], w0[3 * ws]);
            const __m128 wi = _mm_setr_ps(w0[1], w0[ws + 1], w0[2 * ws + 1], w0[3 * ws + 1]);
            const __m128 orr = _mm_add_ps(_mm_mul_ps(hr, wr), _mm_mul_ps(hi, wi));
            const __m128 oi = _mm_sub_ps(_mm_mul_ps(hi, wr), _mm_mul_ps(hr, wi));
            const __m128 zr = _mm_sub_ps(er, oi), zi = _mm_add_ps(ei, orr);
            const __m128 za = _mm_unpacklo_ps(zr, zi), zb = _mm_unpackhi_ps(zr, zi);
            _mm_storel_pi(reinterpret_cast<__m64*>(zf + 2 * (umkehr[k] >> bits)), za);
            _mm_storeh_pi(reinterpret_cast<__m64*>(zf + 2 * (umkehr[k + 1] >> bits)), za);
            _mm_storel_pi(reinterpret_cast<__m64*>(zf + 2 * (umkehr[k + 2] >> bits)), zb);
            _mm_storeh_pi(reinterpret_cast<__m64*>(zf + 2 * (umkehr[k + 3] >> bits)), zb);
        }
        for (; k < m; ++k) {
            const std::complex<float> xk = kart[k];
            const std::complex<float> a = std::conj(kart[m - k]);
            const std::complex<float> e = (xk + a) / 2.0f;
            const std::complex<float> h = (xk - a) / 2.0f;
            const std::complex<float> w = tw[k * schritt]; // used conjugated
            const std::complex<float> o(h.real() * w.real() + h.imag() * w.imag(),
                                        h.imag() * w.real() - h.real() * w.imag());
            // Adds i times o to e. Every k from 1 to m - 1 has its own reversed place, so no
            // result overwrites another.
            z[umkehr[k] >> bits] = {e.real() - o.imag(), e.imag() + o.real()};
        }
        butterflies(z, m, true, true);
    }
    if (n > 1) {
        // butterflies() does not scale, so the factor 1/m is applied while the complex values are
        // spread out into even and odd samples. For n = 2 only z[0] exists and the factor is 1.
        const float s = 1.0f / (float)m;
        for (int k = 0; k < m; ++k) {
            out[2 * k] = z[k].real() * s;
            out[2 * k + 1] = z[k].imag() * s;
        }
    }
}

// Stand-alone transform in place that needs no tables and no FastRealFFT object; the vector's
// length must be a power of two, and lengths below 2 stay as they are. The inverse divides by n.
void fftRadix2Offline(std::vector<std::complex<float>>& a, bool inverse)
{
    const int n = (int)a.size();
    if (n < 2)
        return;
    bitUmkehr(a.data(), n);
    for (int len = 2; len <= n; len <<= 1) {
        float winkel = 6.2831855f / (float)len;
        if (!inverse)
            winkel = -winkel;
        const std::complex<float> step(cosf(winkel), sinf(winkel));
        for (int s = 0; s < n; s += len) {
            std::complex<float> w(1.0f, 0.0f);
            for (int j = 0; j < len / 2; ++j) {
                const std::complex<float> t = a[s + j + len / 2] * w;
                a[s + j + len / 2] = a[s + j] - t;
                a[s + j] += t;
                // Each twiddle comes from the one before by multiplication, so rounding errors
                // build up along a block, unlike with the tables of FastRealFFT.
                w = w * step;
            }
        }
    }
    if (inverse) {
        const float s = 1.0f / (float)n;
        for (auto& v : a)
            v *= s;
    }
}

namespace {

// The floor is tested first and wins even where it lies above the cap. The cap keeps the tangent
// in the callers away from its pole at half the sample rate: at 0.45 fs it is about 6.3.
float begrenze(float fc, float boden, float kappe)
{
    return fc < boden ? boden : std::min(fc, kappe);
}

} // namespace

// One trapezoidal step of the state-variable filter, with g the warped cutoff and k the damping.
// Solving the feedback in closed form through a1 avoids a delay in the loop. bp and lp must both
// come from the old states before these are advanced. Each process method runs one such step on
// the same two states, so an object should do one filter job per sample.
void CytomicSVF::schritt(float x, float g, float k, float& bp, float& lp)
{
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float e = x - ic2eq;
    bp = a1 * ic1eq + a2 * e;
    lp = ic2eq + a2 * ic1eq + a3 * e;
    ic1eq = 2.0f * bp - ic1eq;
    ic2eq = 2.0f * lp - ic2eq;
}

float CytomicSVF::processHighpass(float x, float cutoffHz, float q, float fs)
{
    const float g = tanf(3.1415927f * begrenze(cutoffHz, 16.0f, 0.45f * fs) / fs);
    // Damping is the reciprocal of q; the floor of 0.25 limits k to 4 and keeps a q of zero from
    // dividing by zero.
    const float k = 1.0f / std::max(q, 0.25f);
    float bp, lp;
    schritt(x, g, k, bp, lp);
    // The input is the sum of the highpass, k times the bandpass and the lowpass, so taking away
    // the last two leaves the highpass.
    return x - k * bp - lp;
}

float CytomicSVF::processNotch(float x, float cutoffHz, float q, float fs)
{
    const float g = tanf(3.1415927f * begrenze(cutoffHz, 20.0f, 0.45f * fs) / fs);
    const float k = 1.0f / std::max(q, 0.25f);
    float bp, lp;
    schritt(x, g, k, bp, lp);
    // Removing only the damped bandpass leaves highpass plus lowpass, which cancel at the cutoff.
    return x - k * bp;
}

float CytomicSVF::processBandpass(float x, float cutoffHz, float q, float fs)
{
    const float g = tanf(3.1415927f * begrenze(cutoffHz, 20.0f, 0.45f * fs) / fs);
    const float k = 1.0f / std::max(q, 0.25f);
    float bp, lp;
    schritt(x, g, k, bp, lp);
    // The factor k brings the gain at the centre frequency to 1 whatever q is.
    return k * bp;
}

float CytomicSVF::processLowpass(float x, float cutoffHz, float q, float fs)
{
    const float g = tanf(3.1415927f * begrenze(cutoffHz, 20.0f, 0.45f * fs) / fs);
    const float k = 1.0f / std::max(q, 0.25f);
    float bp, lp;
    schritt(x, g, k, bp, lp);
    return lp;
}

float CytomicSVF::processHighShelf(float x, float cutoffHz, float q, float gainDb, float fs)
{
    // Next to 0 dB the input passes unchanged and the filter states keep their values.
    if (std::fabs(gainDb) < 0.05f)
        return x;
    // a is the square root of the linear gain, because the output applies it twice to the highs.
    // For +12 dB, a = 1.995 and a * a = 3.98; the lows pass with gain 1 and the bandpass gets the
    // value between, a.
    const float a = std::pow(10.0f, gainDb / 40.0f);
    const float g = tanf(3.1415927f * begrenze(cutoffHz, 40.0f, 0.44f * fs) / fs) * std::sqrt(a);
    const float k = 1.0f / std::max(q, 0.3f);
    float bp, lp;
    schritt(x, g, k, bp, lp);
    return a * k * bp + a * a * (x - k * bp - lp) + lp;
}

// Both rings hold each value twice, half a ring apart, so that every tap
// reads without wrapping.
void HalfbandStage::upsample2x(float x, float& y0, float& y1)
{
    // The second copy eight places on keeps z[-7] ... z[0] contiguous at every upPos from 0 to 7:
    // at upPos = 0 they are entries 1 to 8.
    upBuf[upPos] = x;
    upBuf[upPos + 8] = x;
    const float* z = upBuf + upPos + 8; // z[-d]: d samples back
    // The even-length half of the filter interpolates midway between z[-3] and z[-4]. The tap
    // pairs sum to 0.25, so twice over both sides with the factor 2 gives a gain of 1 for a
    // constant.
    y0 = 2.0f * (0.312596f * (z[-3] + z[-4]) - 0.091021f * (z[-2] + z[-5]) + 0.035162f * (z[-1] + z[-6])
                 - 0.006737f * (z[0] + z[-7]));
    // The other half of a halfband filter has only its centre tap, 0.5 times 2, so this output is
    // the input three samples back without arithmetic.
    y1 = z[-3];
    upPos = (upPos + 1) & 7;
}

float HalfbandStage::downsample2x(float a, float b)
{
    // a is the earlier and b the later sample of the pair. downPos moves in twos and stays even,
    // so downPos + 17 is at most 31.
    downBuf[downPos] = a;
    downBuf[downPos + 16] = a;
    downBuf[downPos + 1] = b;
    downBuf[downPos + 17] = b;
    const float* s = downBuf + downPos + 17; // s[-d]: d samples back from b
    // Apart from the centre, taps an odd distance back are zero and left out. The weights sum to
    // 0.5 + 2 * 0.25 = 1, so a constant keeps its level.
    const float y = 0.5f * s[-7] + 0.312596f * (s[-6] + s[-8]) - 0.091021f * (s[-4] + s[-10])
                    + 0.035162f * (s[-2] + s[-12]) - 0.006737f * (s[0] + s[-14]);
    downPos = (downPos + 2) & 15;
    return y;
}

// The filter of HalfbandStage with the channels side by side in each slot. Each channel has its
// own write position, so channels can be run one after the other without disturbing each other.
void HalfbandPaar::upsample2x(int ch, float x, float& y0, float& y1)
{
    const uint32_t p = upPos[ch];
    up[p][ch] = x;
    up[p + 8][ch] = x;
    auto z = [&](int d) { return up[p + 8 - d][ch]; };
    y0 = 2.0f * (0.312596f * (z(3) + z(4)) - 0.091021f * (z(2) + z(5)) + 0.035162f * (z(1) + z(6))
                 - 0.006737f * (z(0) + z(7)));
    y1 = z(3);
    upPos[ch] = (p + 1) & 7;
}

// Works as HalfbandStage::downsample2x for channel ch, with a as the earlier sample of the pair
// and its own even write position.
float HalfbandPaar::downsample2x(int ch, float a, float b)
{
    const uint32_t p = downPos[ch];
    down[p][ch] = a;
    down[p + 16][ch] = a;
    down[p + 1][ch] = b;
    down[p + 17][ch] = b;
    auto s = [&](int d) { return down[p + 17 - d][ch]; };
    const float y = 0.5f * s(7) + 0.312596f * (s(6) + s(8)) - 0.091021f * (s(4) + s(10))
                    + 0.035162f * (s(2) + s(12)) - 0.006737f * (s(0) + s(14));
    downPos[ch] = (p + 2) & 15;
    return y;
}

// Computes the allpass coefficients for the sample rate and clears the state; it must run before
// process() and again when the rate changes.
void HilbertShifter::prepare(double sampleRate)
{
    const float fsf = (float)sampleRate;
    // Holds the highest corner below half the sample rate, where the tangent has its pole: at
    // 48000 Hz the fixed 18900 applies, at 32000 Hz the limit is 14080.
    const float b3 = std::min((float)(0.44 * sampleRate), 18900.0f);
    // Chain A sections, then chain B, with their 90-degree frequencies times pi.
    const float k[8] = {71.0f, 532.18579f, 3606.5486f, 24479.291f,
                        200.43361f, 1392.3539f, 9434.2031f, 3.1415927f * b3};
    for (int i = 0; i < 8; ++i) {
        // t is the prewarped tangent of the corner, and (t - 1) / (t + 1) is the first-order
        // allpass coefficient that puts the 90-degree point there.
        const float t = tanf(k[i] / fsf);
        sec[i].c = (t - 1.0f) / (t + 1.0f);
    }
    reset();
}

void HilbertShifter::reset()
{
    for (auto& s : sec)
        s.x1 = s.y1 = 0.0f;
    prevInput = 0.0f;
    phase = 0.0;
}

float HilbertShifter::process(float x, float shiftHz, float sampleRate)
{
    float i = x;
    for (int s = 0; s < 4; ++s)
        i = sec[s].tick(i);
    // Chain B runs on the input one sample late. That delay belongs to the phase relation between
    // the two chains; feeding it x directly would spoil the quadrature.
    float q = prevInput;
    for (int s = 4; s < 8; ++s)
        q = sec[s].tick(q);
    prevInput = x;
    // Near zero shift the oscillator stands still and chain A's output is returned, so the result
    // is still allpass filtered and not the plain input. Both chains and prevInput were updated
    // before this, so a shift can set in without stale state.
    if (std::fabs(shiftHz) < 0.15f)
        return i;
    phase += (double)shiftHz / (double)sampleRate;
    // The phase is kept in turns within one cycle, which preserves precision over long runs. floor
    // also wraps negative shifts: -0.25 becomes 0.75.
    phase -= std::floor(phase);
    const float th = (float)(phase * 2.0 * kPi);
    // Multiplying the quadrature pair by cosine and sine and taking the difference cancels one
    // sideband, so the frequencies move by shiftHz instead of appearing on both sides.
    return i * cosf(th) - q * sinf(th);
}

} // namespace qivhettle
