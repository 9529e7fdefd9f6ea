// The two overlap-add spectral stages: A (Focus, Sweep comb, Smear) and
// B (Tame with gate, ballistics and Freeze). Periodic Hann, hop N/4, output
// scale 2/3, so an untouched spectrum comes back delayed by N - 1 samples.
#include "HettleKern.h"
#include "HettleLanen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace qivhettle {

namespace {

// Runs both stages sample by sample: tauscheA and tauscheB store the input in a ring, start a hop
// every quarter frame, then read and clear one output cell. A hop turns the last N samples into
// magnitudes and phases, changes them, and adds the windowed result to the output ring. Stage A
// alters phases first, then blurs and combs magnitudes; stage B reshapes bins that stand out from
// their neighbours. Both share the magnitude, phase and work buffers, so one hop must finish
// before another begins. The AVX2 helpers mirror the scalar loops, which take the bins left over.
constexpr float kPi = 3.1415927f;
constexpr float kZweiPi = 6.2831855f;
// Index mask for rings of 16384 samples; positions count up and are masked at each access.
constexpr int kMaske = 0x3fff;

// Brings a phase into -pi to pi. For x = 4, r = 7.142 lies past one period, one subtraction gives
// 0.858, and the result is -2.283, which is 4 - 2 pi.
inline float wickle(float x)
{
    // fmod returns its argument below one period; only larger values need it.
    // Below two periods its exact remainder is one subtraction, itself exact.
    float r = x + kPi;
    if (!(r > -kZweiPi && r < kZweiPi)) {
        if (r >= kZweiPi && r < 2.0f * kZweiPi)
            r -= kZweiPi;
        else if (r <= -kZweiPi && r > -2.0f * kZweiPi)
            r += kZweiPi;
        else
            r = std::fmod(r, kZweiPi);
    }
    if (r < 0.0f)
        r += kZweiPi;
    return r - kPi;
}

// Logarithmic display scale from 32 Hz at j = 0 to 18000 Hz at j = 63.
inline float anzeigeHz(int j) { return 32.0f * std::pow(562.5f, (float)j / 63.0f); }

// What the display bands take from their frequency alone, worked out once.
// The bin nearest to a band's frequency at a Stage B size.
inline int tameBin(float fj, int N) { return std::clamp((int)std::lround(fj * (float)N / 48000.0f), 0, N / 2); }

struct AnzeigeBaender {
    // hz is the band frequency, tief the comb's fade-in from 170 to 310 Hz, lg and lin its
    // logarithmic and linear position. They must match the comb's own formulas, or the display
    // drifts from the sound.
    float hz[64], lg[64], tief[64], lin[64];
    int bin[3][64]; // tameBin at the three Stage B sizes
    AnzeigeBaender()
    {
        for (int j = 0; j < 64; ++j) {
            const float fj = anzeigeHz(j);
            hz[j] = fj;
            tief[j] = std::clamp((fj - 170.0f) / 140.0f, 0.0f, 1.0f);
            lin[j] = std::clamp(fj / 24000.0f, 0.0f, 1.0f);
            lg[j] = std::clamp(std::log2(std::max(fj, 24.0f) / 24.0f) / 9.840254f, 0.0f, 1.0f);
            for (int i = 0; i < 3; ++i)
                bin[i][j] = tameBin(fj, 512 << i);
        }
    }
};
const AnzeigeBaender kBaender;

// The comb's logarithmic position of every bin of the four Stage A sizes.
inline float binLage(float f) { return std::clamp(std::log2(std::max(f, 24.0f) / 24.0f) / 9.840254f, 0.0f, 1.0f); }
struct BinLagen {
    // 4097 entries hold bins 0 to N / 2 of the largest size, 8192. Entry 0 is left at zero, since
    // the comb starts at bin 1.
    float lg[4][4097];
    BinLagen()
    {
        for (int i = 0; i < 4; ++i) {
            const int N = 1024 << i;
            for (int k = 1; k <= N / 2; ++k)
                lg[i][k] = binLage((float)k * 48000.0f / (float)N);
        }
    }
};
const BinLagen kBinLagen;

// Soft band edges: each factor is one half at its own corner. With corners at 200 and 5000 Hz, f =
// 200 gives 0.5 * 0.998 = 0.499. The upper corner is held at no less than 1.25 times the lower
// one, so the two cannot swap.
inline float bandGewicht(float f, float lowHz, float highHz)
{
    const float r = f / std::max(lowHz, 20.0f);
    const float s = f / std::max(highHz, 1.25f * lowHz);
    return (r * r / (r * r + 1.0f)) * (1.0f / (s * s + 1.0f));
}


// wickle on eight lanes, comparison for comparison; lanes a float remainder
// would take (beyond two periods) come back marked.
__attribute__((target("avx2"))) inline __m256 wickle8(__m256 x, int& weit)
{
    const __m256 pi = _mm256_set1_ps(kPi), zp = _mm256_set1_ps(kZweiPi), vp = _mm256_set1_ps(2.0f * kZweiPi);
    const __m256 r = _mm256_add_ps(x, pi);
    const __m256 innen = _mm256_and_ps(_mm256_cmp_ps(r, _mm256_sub_ps(_mm256_setzero_ps(), zp), _CMP_GT_OQ),
                                       _mm256_cmp_ps(r, zp, _CMP_LT_OQ));
    const __m256 hoch = _mm256_and_ps(_mm256_cmp_ps(r, zp, _CMP_GE_OQ), _mm256_cmp_ps(r, vp, _CMP_LT_OQ));
    const __m256 tief = _mm256_and_ps(_mm256_cmp_ps(r, _mm256_sub_ps(_mm256_setzero_ps(), zp), _CMP_LE_OQ),
                                      _mm256_cmp_ps(r, _mm256_sub_ps(_mm256_setzero_ps(), vp), _CMP_GT_OQ));
    // Collects the sign bit of each lane that falls in none of the three ranges; NaN fails every
    // ordered comparison and is caught too. Bits are added to weit, so the caller must start it at
    // 0.
    weit |= _mm256_movemask_ps(_mm256_andnot_ps(_mm256_or_ps(innen, _mm256_or_ps(hoch, tief)), _mm256_set1_ps(-0.0f)))
            | _mm256_movemask_ps(_mm256_cmp_ps(r, r, _CMP_UNORD_Q));
    __m256 q = _mm256_blendv_ps(r, _mm256_sub_ps(r, zp), hoch);
    q = _mm256_blendv_ps(q, _mm256_add_ps(r, zp), tief);
    q = _mm256_blendv_ps(q, _mm256_add_ps(q, zp), _mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_LT_OQ));
    return _mm256_sub_ps(q, pi);
}

// The focus phases of bins k .. k + 7 from the draws of each bin (the
// scalar loop's operations lane by lane); false where a lane needs the
// float remainder, so the caller does those bins one at a time.
__attribute__((target("avx2"))) bool fokus8(float* phL, float* phR, const float* refL, const float* refR,
                                            const float* zL, const float* zR, float wRef, float wOwn, float wRand,
                                            float focusMix)
{
    const __m256 vRef = _mm256_set1_ps(wRef), vOwn = _mm256_set1_ps(wOwn), vRand = _mm256_set1_ps(wRand);
    const __m256 pi = _mm256_set1_ps(kPi), mix = _mm256_set1_ps(focusMix);
    int weit = 0;
    __m256 aus[2];
    const float* ph[2] = {phL, phR};
    const float* rf[2] = {refL, refR};
    const float* z[2] = {zL, zR};
    for (int ch = 0; ch < 2; ++ch) {
        const __m256 p = _mm256_loadu_ps(ph[ch]);
        const __m256 arg = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(vRef, _mm256_loadu_ps(rf[ch])), _mm256_mul_ps(vOwn, p)),
                                         _mm256_mul_ps(_mm256_mul_ps(vRand, pi), _mm256_loadu_ps(z[ch])));
        const __m256 theta = wickle8(arg, weit);
        if (focusMix < 0.99f)
            aus[ch] = wickle8(_mm256_add_ps(p, _mm256_mul_ps(mix, wickle8(_mm256_sub_ps(theta, p), weit))), weit);
        else
            aus[ch] = theta;
    }
    // Returns before anything is stored, so the caller can redo all eight bins from their old
    // phases; a half-written group would be processed twice.
    if (weit)
        return false;
    _mm256_storeu_ps(phL, aus[0]);
    _mm256_storeu_ps(phR, aus[1]);
    return true;
}

// The comb's gains on bins k .. k + 7 (cos in double, as cosKern).
__attribute__((target("avx2"))) void kamm8(float* magL, float* magR, int k, int N, int B, const float* lagen,
                                           float sweepDepth, float sweepScale, float teeth, float zyklus, float o)
{
    using lanen::D4;
    const __m256 kv = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256 f = _mm256_div_ps(_mm256_mul_ps(kv, _mm256_set1_ps(48000.0f)), _mm256_set1_ps((float)N));
    const __m256 t = _mm256_div_ps(_mm256_sub_ps(f, _mm256_set1_ps(170.0f)), _mm256_set1_ps(140.0f));
    const __m256 d = _mm256_mul_ps(_mm256_max_ps(_mm256_min_ps(t, _mm256_set1_ps(1.0f)), _mm256_setzero_ps()),
                                   _mm256_set1_ps(sweepDepth));
    // Lanes with hardly any depth keep their magnitude untouched, as the scalar loop's continue
    // does.
    const __m256 an = _mm256_cmp_ps(d, _mm256_set1_ps(0.001f), _CMP_GT_OQ);
    const __m256 lin = _mm256_mul_ps(_mm256_div_ps(kv, _mm256_set1_ps((float)B)), _mm256_set1_ps(1.0f - sweepScale));
    const __m256 pos = _mm256_sub_ps(
        _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(lagen + k), _mm256_set1_ps(sweepScale)), lin),
                      _mm256_set1_ps(teeth)),
        _mm256_set1_ps(zyklus));
    const __m256 zp = _mm256_set1_ps(kZweiPi), halb = _mm256_set1_ps(0.5f), eins = _mm256_set1_ps(1.0f);
    float* mags[2] = {magL, magR};
    for (int ch = 0; ch < 2; ++ch) {
        // The offset o moves the teeth in opposite directions for left and right, which spreads
        // the comb across the stereo image.
        const __m256 x = _mm256_mul_ps(zp, ch == 0 ? _mm256_sub_ps(pos, _mm256_set1_ps(o)) : _mm256_add_ps(pos, _mm256_set1_ps(o)));
        const __m128 c0 = _mm256_cvtpd_ps(lanen::breit::cosKern<D4, __m256d>(_mm256_cvtps_pd(_mm256_castps256_ps128(x))).v);
        const __m128 c1 = _mm256_cvtpd_ps(lanen::breit::cosKern<D4, __m256d>(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1))).v);
        const __m256 c = _mm256_insertf128_ps(_mm256_castps128_ps256(c0), c1, 1);
        __m256 g = _mm256_add_ps(_mm256_mul_ps(halb, c), halb);
        // Cubing narrows the teeth: halfway down the cosine 0.5 becomes 0.125, while the peaks
        // stay at 1.
        g = _mm256_mul_ps(_mm256_mul_ps(g, g), g);
        const __m256 m = _mm256_loadu_ps(mags[ch] + k);
        const __m256 neu = _mm256_mul_ps(m, _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(g, d), eins), d));
        _mm256_storeu_ps(mags[ch] + k, _mm256_blendv_ps(m, neu, an));
    }
}

// Tame's detection of bins i .. i + 7 (the scalar loop's operations lane by
// lane, std::max and std::clamp as their comparisons pick): the gains on
// both magnitudes, the detections and holds, the largest g and detection.
struct TameWerte {
    // Values that hold for a whole hop. lowTeil and highTeil are the corners after bandGewicht's
    // floors, ka and kr the rise and fall per hop, kappa the share of the local mean that is taken
    // off.
    float binHz, lowTeil, highTeil, kappa, gateTeil, ka, kr, staerke, amount;
    int mode;
    bool hold, frozen;
};

__attribute__((target("avx2"))) inline __m256 groesser8(__m256 a, __m256 b) // std::max(a, b)
{
    // The plain max instruction would pick the second operand when one is NaN; std::max keeps a,
    // and so does this comparison.
    return _mm256_blendv_ps(a, b, _mm256_cmp_ps(a, b, _CMP_LT_OQ));
}

__attribute__((target("avx2"))) inline __m256 klemme8(__m256 v, float lo, float hi) // std::clamp(v, lo, hi)
{
    const __m256 l = _mm256_set1_ps(lo), h = _mm256_set1_ps(hi);
    const __m256 t = _mm256_blendv_ps(v, h, _mm256_cmp_ps(h, v, _CMP_LT_OQ));
    return _mm256_blendv_ps(t, l, _mm256_cmp_ps(v, l, _CMP_LT_OQ));
}

// binTemp of bins i .. i + 7: hypot in double, as the library's float hypot
// rounds it.
__attribute__((target("avx2"))) void tamePegel8(const float* magL, const float* magR, float* binTemp, int i, int N,
                                                float binHz)
{
    const __m128 l0 = _mm_loadu_ps(magL + i), l1 = _mm_loadu_ps(magL + i + 4);
    const __m128 r0 = _mm_loadu_ps(magR + i), r1 = _mm_loadu_ps(magR + i + 4);
    const __m256d a0 = _mm256_cvtps_pd(l0), b0 = _mm256_cvtps_pd(r0), a1 = _mm256_cvtps_pd(l1), b1 = _mm256_cvtps_pd(r1);
    // In double the squares of float values can neither overflow nor vanish, so the root needs no
    // scaling.
    const __m128 h0 = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(a0, a0), _mm256_mul_pd(b0, b0))));
    const __m128 h1 = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(a1, a1), _mm256_mul_pd(b1, b1))));
    const __m256 h = _mm256_insertf128_ps(_mm256_castps128_ps256(h0), h1, 1);
    const __m256 iv = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256 q = _mm256_div_ps(_mm256_mul_ps(iv, _mm256_set1_ps(binHz)), _mm256_set1_ps(1000.0f));
    const __m256 q2 = _mm256_mul_ps(q, q);
    const __m256 eins = _mm256_set1_ps(1.0f);
    // Treble weight: 1 at 0 Hz, 1.755 at 1 kHz, approaching 2.51 far above, so high resonances are
    // detected sooner.
    const __m256 w = _mm256_add_ps(eins, _mm256_div_ps(_mm256_mul_ps(_mm256_set1_ps(1.51f), q2), _mm256_add_ps(q2, eins)));
    _mm256_storeu_ps(binTemp + i, _mm256_mul_ps(_mm256_div_ps(h, _mm256_set1_ps((float)N)), w));
}

__attribute__((target("avx2"))) inline void tame8(float* magL, float* magR, const float* binTemp, const float* mittel,
                                           float* detect, float* held, int i, const TameWerte& t, __m256& G,
                                           __m256& Dmax)
{
    const __m256 eins = _mm256_set1_ps(1.0f), null = _mm256_setzero_ps();
    const __m256 iv = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256 f = _mm256_mul_ps(iv, _mm256_set1_ps(t.binHz));
    const __m256 r = _mm256_div_ps(f, _mm256_set1_ps(t.lowTeil));
    const __m256 s = _mm256_div_ps(f, _mm256_set1_ps(t.highTeil));
    const __m256 rr = _mm256_mul_ps(r, r), ss = _mm256_mul_ps(s, s);
    const __m256 wb = _mm256_mul_ps(_mm256_div_ps(rr, _mm256_add_ps(rr, eins)), _mm256_div_ps(eins, _mm256_add_ps(ss, eins)));
    const __m256 roh = _mm256_sub_ps(_mm256_loadu_ps(binTemp + i), _mm256_mul_ps(_mm256_set1_ps(t.kappa), _mm256_loadu_ps(mittel + i)));
    const __m256 p = klemme8(_mm256_sub_ps(_mm256_mul_ps(groesser8(roh, null), wb), _mm256_set1_ps(t.gateTeil)), 0.0f, 1.0f);
    __m256 det = _mm256_loadu_ps(detect + i);
    const __m256 k = _mm256_blendv_ps(_mm256_set1_ps(t.kr), _mm256_set1_ps(t.ka), _mm256_cmp_ps(p, det, _CMP_GT_OQ));
    det = _mm256_add_ps(det, _mm256_mul_ps(_mm256_sub_ps(p, det), k));
    _mm256_storeu_ps(detect + i, det);
    __m256 v = det;
    if (t.hold) {
        v = _mm256_loadu_ps(held + i);
        if (!t.frozen) {
            // The held value jumps up with the detection but loses no more than 8 percent per hop;
            // once frozen it is no longer written.
            v = groesser8(det, _mm256_mul_ps(_mm256_set1_ps(0.92f), v));
            _mm256_storeu_ps(held + i, v);
        }
    }
    const __m256 g = _mm256_mul_ps(wb, klemme8(_mm256_mul_ps(v, _mm256_set1_ps(t.staerke)), 0.0f, 1.0f));
    __m256 gain;
    if (t.mode == 1) {
        // Lets through just what was detected: g = 0 gives silence, and g = 1 a gain of 2.8 *
        // amount + 2.4, so 3.8 at amount 0.5.
        gain = _mm256_mul_ps(_mm256_mul_ps(g, _mm256_sqrt_ps(g)), _mm256_set1_ps(2.8f * t.amount + 2.4f));
    } else if (t.mode == 2) {
        // Cuts below and lifts above, crossing over from 3000 to 4800 Hz. At g = 1 the gain is
        // 0.18 below the range and 2.85 * 0.7376 = 2.10 above it.
        const __m256 tt = klemme8(_mm256_div_ps(_mm256_sub_ps(f, _mm256_set1_ps(3000.0f)), _mm256_set1_ps(1800.0f)), 0.0f, 1.0f);
        const __m256 a = _mm256_add_ps(eins, _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(1.85f), g), tt));
        const __m256 b = _mm256_sub_ps(eins, _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.82f), g),
                                                          _mm256_sub_ps(eins, _mm256_mul_ps(_mm256_set1_ps(0.68f), tt))));
        gain = _mm256_mul_ps(a, b);
    } else {
        gain = _mm256_sub_ps(eins, _mm256_mul_ps(_mm256_set1_ps(0.92f), g));
    }
    _mm256_storeu_ps(magL + i, _mm256_mul_ps(_mm256_loadu_ps(magL + i), gain));
    _mm256_storeu_ps(magR + i, _mm256_mul_ps(_mm256_loadu_ps(magR + i), gain));
    G = groesser8(G, g);
    Dmax = groesser8(Dmax, det);
}

__attribute__((target("avx2"))) inline float groesstes8(__m256 v)
{
    alignas(32) float w[8];
    _mm256_store_ps(w, v);
    float m = w[0];
    for (int j = 1; j < 8; ++j)
        m = std::max(m, w[j]);
    return m;
}

// Bins 0 .. 8n - 1 eight at a time; answers the first bin left.
__attribute__((target("avx2"))) int tameBreit(float* magL, float* magR, const float* binTemp, const float* mittel,
                                              float* detect, float* held, int B, const TameWerte& t, float& G,
                                              float& Dmax)
{
    __m256 g8 = _mm256_setzero_ps(), d8 = _mm256_setzero_ps();
    int i = 0;
    // With B a multiple of 8 the groups cover 0 to B - 1, and the caller's scalar loop gets bin B.
    // N = 1024 gives 64 groups and leaves bin 512.
    for (; i + 7 <= B; i += 8)
        tame8(magL, magR, binTemp, mittel, detect, held, i, t, g8, d8);
    G = groesstes8(g8);
    Dmax = groesstes8(d8);
    _mm256_zeroupper();
    return i;
}

// cos of a float phase as the comb takes it, one bin at a time.
inline float kammCos(float x) { return (float)lanen::schmal::cosKern<lanen::D1, bool>((double)x).v; }

} // namespace

void HettleKern::SpectralStageA::reset(int n)
{
    fftSize = n;
    writePos = hopCounter = 0;
    wetFade = 1.0f;
    std::memset(inL, 0, sizeof inL);
    std::memset(inR, 0, sizeof inR);
    std::memset(refL, 0, sizeof refL);
    std::memset(refR, 0, sizeof refR);
    std::memset(outL, 0, sizeof outL);
    std::memset(outR, 0, sizeof outR);
    std::memset(smearL, 0, sizeof smearL);
    std::memset(smearR, 0, sizeof smearR);
    // The empty rings count as long silent, more than the largest frame, so the first hops can
    // take the short path.
    stille = 1 << 20;
}

void HettleKern::SpectralStageB::reset(int n)
{
    fftSize = n;
    writePos = hopCounter = 0;
    wetFade = 1.0f;
    std::memset(inL, 0, sizeof inL);
    std::memset(inR, 0, sizeof inR);
    std::memset(outL, 0, sizeof outL);
    std::memset(outR, 0, sizeof outR);
    std::memset(detect, 0, sizeof detect);
    loeseFrost();
    stille = 1 << 20;
    // Must agree with the cleared detect and held arrays: it lets a silent hop skip the analysis.
    ruhig = true;
}

// Ends the freeze and forgets the held values, so that the next hold builds up from current
// detections. Runs at each hop without hold.
void HettleKern::SpectralStageB::loeseFrost()
{
    frozen = false;
    freezeHops = 0;
    lastPeak = 0.0f;
    std::memset(held, 0, sizeof held);
}

// The frame in the ring as at most two contiguous pieces, so that the
// loops over it vectorise.
void HettleKern::analysiere(const float* ring, int P, int N, float* mag, float* phase)
{
    const float* w = getHann(N);
    // P is one past the newest sample. With P = 100 and N = 1024 the frame starts at 15460, reads
    // 924 samples to the ring's end and the last 100 from its start.
    const int a = (P - N) & kMaske;
    const int erst = std::min(N, kMaske + 1 - a);
    for (int n = 0; n < erst; ++n)
        fftIn[n] = w[n] * ring[a + n];
    for (int n = erst; n < N; ++n)
        fftIn[n] = w[n] * ring[n - erst];
    fft.forwardPolar(fftIn, mag, phase, N);
}

// Adds the frame from P onwards rather than overwriting, because four frames overlap at each
// point. Their squared Hann windows sum to 1.5, which the factor 2/3 undoes.
void HettleKern::synthetisiere(const float* mag, const float* phase, float* ring, int P, int N)
{
    const float* w = getHann(N);
    fft.inversePolar(mag, phase, fftOut, N);
    const int a = P & kMaske;
    const int erst = std::min(N, kMaske + 1 - a);
    for (int n = 0; n < erst; ++n)
        ring[a + n] += fftOut[n] * w[n] * 0.6666667f;
    for (int n = erst; n < N; ++n)
        ring[n - erst] += fftOut[n] * w[n] * 0.6666667f;
}

void HettleKern::processStageAHop(int N, float focusMix, float focusAmt, float refHz, float sweepDepth,
                                  float combCount, float combPos, float sweepScale, float sweepBlur, float width)
{
    SpectralStageA& st = stageA;
    const int P = st.writePos;
    const int B = N / 2;
    // A frame of exact zeros gives zero magnitudes whatever the phases become;
    // with Smear at rest nothing but the random draws and the display remain.
    bool still = st.stille >= N;
    // With blur on, the smear memory can still sound after the input has stopped, so one nonzero
    // value keeps the hop running.
    if (still && sweepBlur > 0.005f)
        for (int k = 1; k <= B && still; ++k)
            still = st.smearL[k] == 0.0f && st.smearR[k] == 0.0f;
    if (still && focusMix > 0.002f)
        springeZufall(N);
    if (!still) {
    analysiere(st.inL, P, N, magL, phaseL);
    analysiere(st.inR, P, N, magR, phaseR);
    }

    if (!still && focusMix > 0.002f) {
        // Of the reference only its phases are taken.
        analysiere(st.refL, P, N, nullptr, refPhaseL);
        analysiere(st.refR, P, N, nullptr, refPhaseR);
        const float a = 4.0f * focusAmt + 1.0f;
        // focusAmt runs through three zones: 0 keeps the own phase, 0.25 (a = 2) is fully random,
        // 0.5 (a = 3) takes the reference phase fully. From there c grows and reaches 1 at
        // focusAmt = 1.
        const float wOwn = std::clamp(2.0f - a, 0.0f, 1.0f);
        const float wRef = std::clamp(a - 2.0f, 0.0f, 1.0f);
        const float wRand = std::clamp(a < 2.0f ? a - 1.0f : 3.0f - a, 0.0f, 1.0f);
        const float c = std::clamp((a - 3.0f) / 2.0f, 0.0f, 1.0f);
        const float refTeil = std::clamp(refHz / 110.0f, 0.35f, 4.0f);
        // One bin's phases from its two draws.
        auto fokusBin = [&](int k, float r1, float r2) {
            float* ph[2] = {&phaseL[k], &phaseR[k]};
            const float refPh[2] = {refPhaseL[k], refPhaseR[k]};
            const float r[2] = {r1, r2};
            for (int ch = 0; ch < 2; ++ch) {
                const float theta = wickle(wRef * refPh[ch] + wOwn * *ph[ch] + wRand * kPi * r[ch]);
                // Wrapping the difference makes the blend take the short way round: from 3 to -3
                // the step is 0.283 and not -6, so a mix of 0.25 gives 3.07.
                if (focusMix < 0.99f)
                    *ph[ch] = wickle(*ph[ch] + focusMix * wickle(theta - *ph[ch]));
                else
                    *ph[ch] = theta;
            }
        };
        if (fft.istBreit()) {
            // The draws first, in their order (fftIn and fftOut are free
            // between the transforms); then eight bins at a time.
            float* zL = fftIn;
            float* zR = fftOut;
            if (wRand == 0.0f) {
                // Draws weighed by zero add nothing (wickle drops the sign
                // of a zero sum): the generator jumps past them.
                std::fill(zL + 1, zL + B, 0.0f);
                std::fill(zR + 1, zR + B, 0.0f);
                springeZufall(N);
            } else {
                // Left then right for each bin, the order of the scalar path, so both paths use
                // the same random values.
                for (int j = 1; j < B; ++j) {
                    zL[j] = randBipolar();
                    zR[j] = randBipolar();
                }
            }
            int k = 1;
            // Bins 0 and B are left out. For B = 512 the groups cover 1 to 504, and the loop below
            // does 505 to 511.
            for (; k + 7 < B; k += 8)
                if (!fokus8(phaseL + k, phaseR + k, refPhaseL + k, refPhaseR + k, zL + k, zR + k, wRef, wOwn, wRand,
                            focusMix))
                    for (int j = k; j < k + 8; ++j)
                        fokusBin(j, zL[j], zR[j]);
            for (; k < B; ++k)
                fokusBin(k, zL[k], zR[k]);
        } else if (wRand == 0.0f) {
            springeZufall(N);
            for (int k = 1; k < B; ++k)
                fokusBin(k, 0.0f, 0.0f);
        } else {
            for (int k = 1; k < B; ++k) {
                const float r1 = randBipolar();
                const float r2 = randBipolar();
                fokusBin(k, r1, r2);
            }
        }
        // Each bin on its own, after its phases.
        for (int k = 1; k < B && c > 0.005f; ++k) {
            // Bins where the sine is negative form alternating bands, which are turned down and
            // shifted in phase. With refTeil = 1 there are about 2 cycles over the spectrum at
            // small c and 48 at c = 1.
            const float s = std::sin((float)k / (float)B * (46.0f * c * c + 2.0f) * refTeil * kZweiPi);
            if (s < 0.0f) {
                const float m = 1.0f - 0.9f * c * focusMix;
                magL[k] *= m;
                magR[k] *= m;
                phaseL[k] = wickle(phaseL[k] + c * kPi * focusMix);
                phaseR[k] = wickle(phaseR[k] + c * kPi * focusMix);
            }
        }
    }

    // Ranges from 0.5 at combCount 0 to 42.5 at 1, with fine steps at the low end. The floor at 0
    // matters because pow of a negative base with this exponent is NaN. The display needs the
    // value on silent hops as well.
    const float teeth = 42.0f * std::pow(std::max(combCount, 0.0f), 2.35f) + 0.5f;
    if (!still && (sweepDepth > 0.002f || sweepBlur > 0.002f)) {
        if (sweepBlur > 0.005f) {
            // The window reaches i + 1 bins to each side: a blur of 0.5 gives i = 4 and 11 bins,
            // full blur 19, fewer at the edges.
            const int i = (int)(8.0f * sweepBlur);
            // Bins below about 220 Hz stay sharp; N = 2048 gives k0 = 9.
            const int k0 = std::max(1, (int)((float)N * 220.0f / 48000.0f));
            const float b = 0.74f * sweepBlur + 0.18f;
            float* mags[2] = {magL, magR};
            float* smear[2] = {st.smearL, st.smearR};
            for (int ch = 0; ch < 2; ++ch) {
                float* mag = mags[ch];
                float* sm = smear[ch];
                // Running sum over the window of each bin k0..B.
                int lo = std::max(1, k0 - i - 1), hi = std::min(B, k0 + i + 1);
                double summe = 0.0;
                for (int j = lo; j <= hi; ++j)
                    summe += mag[j];
                for (int k = k0; k <= B; ++k) {
                    // Entering bins are added before leaving ones are taken off, so the window
                    // never empties, and a sum in double keeps rounding drift small.
                    const int nlo = std::max(1, k - i - 1), nhi = std::min(B, k + i + 1);
                    while (hi < nhi)
                        summe += mag[++hi];
                    while (lo < nlo)
                        summe -= mag[lo++];
                    const int anz = hi - lo + 1;
                    const float m = (float)(summe / (anz >= 2 ? anz : 1));
                    sm[k] = sm[k] * b + m * (1.0f - b);
                    // Written to binTemp first, because the running sum still has to subtract the
                    // unblurred magnitudes.
                    binTemp[k] = mag[k] * (1.0f - 0.8f * sweepBlur) + 0.8f * sweepBlur * sm[k];
                }
                for (int k = k0; k <= B; ++k)
                    mag[k] = binTemp[k];
            }
        }
        if (sweepDepth > 0.002f) {
            const float o = 0.09f * width;
            const float zyklus = (float)sweepPhase + combPos;
            const float* lagen = nullptr;
            // Finds the table for this size; with another size lagen stays null and the positions
            // are computed bin by bin.
            for (int i = 0; i < 4; ++i)
                if (N == (1024 << i))
                    lagen = kBinLagen.lg[i];
            int k = 1;
            if (fft.istBreit() && lagen)
                for (; k + 7 <= B; k += 8)
                    kamm8(magL, magR, k, N, B, lagen, sweepDepth, sweepScale, teeth, zyklus, o);
            for (; k <= B; ++k) {
                const float f = (float)k * 48000.0f / (float)N;
                const float d = std::clamp((f - 170.0f) / 140.0f, 0.0f, 1.0f) * sweepDepth;
                if (d <= 0.001f)
                    continue;
                const float lg = lagen ? lagen[k] : binLage(f);
                const float pos = (lg * sweepScale + (float)k / (float)B * (1.0f - sweepScale)) * teeth - zyklus;
                float gL = 0.5f * kammCos(kZweiPi * (pos - o)) + 0.5f;
                float gR = 0.5f * kammCos(kZweiPi * (pos + o)) + 0.5f;
                gL = gL * gL * gL;
                gR = gR * gR * gR;
                magL[k] *= gL * d + 1.0f - d;
                magR[k] *= gR * d + 1.0f - d;
            }
        }
    }

    if (sweepDepth <= 0.002f) {
        std::fill(display.sweep, display.sweep + 64, 1.0f);
    } else {
        // Shows the comb midway between left and right, without the stereo offset, and also moves
        // on during silence.
        for (int j = 0; j < 64; ++j) {
            const float d = kBaender.tief[j] * sweepDepth;
            const float lin = kBaender.lin[j] * (1.0f - sweepScale);
            const float lg = kBaender.lg[j];
            const float pos = (lg * sweepScale + lin) * teeth - combPos - (float)sweepPhase;
            float g = 0.5f * std::cos(kZweiPi * pos) + 0.5f;
            display.sweep[j] = g * g * g * d + 1.0f - d;
        }
    }

    if (!still) {
        synthetisiere(magL, phaseL, st.outL, P, N);
        synthetisiere(magR, phaseR, st.outR, P, N);
    }
}

void HettleKern::processStageBHop(int N, float amount, int mode, bool hold, float gate, float attackMs,
                                  float releaseMs, float lowHz, float highHz)
{
    SpectralStageB& st = stageB;
    const int P = st.writePos;
    const int B = N / 2;
    if (st.stille >= N && st.ruhig) {
        // A silent frame with every detection at rest: the gains meet zero
        // magnitudes and the detections stay zero.
        if (!hold)
            st.loeseFrost();
        // Same reading as the full path gives with nothing detected: -12.04 dB in mode 1 and 0 dB
        // otherwise.
        display.tameDb = mode == 1 ? 20.0f * std::log10(0.25f) : 0.0f;
        std::fill(display.tame, display.tame + 64, 0.0f);
        return;
    }
    analysiere(st.inL, P, N, magL, phaseL);
    analysiere(st.inR, P, N, magR, phaseR);

    const float binHz = 48000.0f / (float)N;
    const bool breit = fft.istBreit();
    int i0 = 0;
    if (breit)
        for (; i0 + 7 <= B; i0 += 8)
            tamePegel8(magL, magR, binTemp, i0, N, binHz);
    for (int i = i0; i <= B; ++i) {
        const float q = (float)i * binHz / 1000.0f;
        const float q2 = q * q;
        binTemp[i] = std::hypot(magL[i], magR[i]) / (float)N * (1.0f + 1.51f * q2 / (q2 + 1.0f));
    }
    // Half width of the averaging window: 10 bins for N = 512, 21 for 1024, 42 for 2048, so about
    // 1 kHz to each side.
    const int h = std::max(6, N / 48);
    const float kappa = mode == 1 ? 0.72f : 0.56f;
    const float hopSek = (float)(N / 4) / 48000.0f;
    // One-pole rate per hop. At N = 1024 a hop is 5.33 ms, so an attack of 5.33 ms moves the
    // detection 63 percent of the way. The floor prevents a division by zero.
    const float ka = 1.0f - std::exp(-hopSek / std::max(attackMs * 0.001f, 0.0004f));
    const float kr = 1.0f - std::exp(-hopSek / std::max(releaseMs * 0.001f, 0.0015f));
    const float gateTeil = 0.075f * gate * gate;
    // Strength grows faster than the control: amount 0.5 gives 11, amount 1 gives 36.
    const float staerke = (28.0f * amount + 8.0f) * amount;
    float G = 0.0f, Dmax = 0.0f;
    {
        // The running mean of every bin's window, in its order: each bin
        // adds at most the one entering on top, then takes away at most the
        // one leaving below.
        int lo = 0, hi = std::min(B, h);
        double summe = 0.0;
        for (int j = lo; j <= hi; ++j)
            summe += binTemp[j];
        for (int i = 0; i <= B; ++i) {
            if (i + h <= B && i + h > hi)
                summe += binTemp[++hi];
            if (i - h > lo)
                summe -= binTemp[lo++];
            // Divides by the bins really in the window, which shrinks near 0 and B.
            binMittel[i] = (float)(summe / (double)(hi - lo + 1));
        }
    }
    int i = 0;
    if (breit) {
        // The corners get the same floors as in bandGewicht, since tame8 repeats its formula and
        // bin B still goes through the scalar one.
        const TameWerte t{binHz, std::max(lowHz, 20.0f), std::max(highHz, 1.25f * lowHz), kappa, gateTeil, ka, kr,
                          staerke, amount, mode, hold, st.frozen};
        i = tameBreit(magL, magR, binTemp, binMittel, st.detect, st.held, B, t, G, Dmax);
    }
    for (; i <= B; ++i) {
        const float mean = binMittel[i];
        const float f = (float)i * binHz;
        const float wb = bandGewicht(f, lowHz, highHz);
        // Only the part of a bin above its scaled local mean counts. A level of 0.10 over a mean
        // of 0.05 with kappa 0.56 leaves 0.072 before band weight and gate.
        const float p = std::clamp(std::max(binTemp[i] - kappa * mean, 0.0f) * wb - gateTeil, 0.0f, 1.0f);
        float& det = st.detect[i];
        det += (p - det) * (p > det ? ka : kr);
        float v;
        if (hold) {
            v = st.held[i];
            if (!st.frozen) {
                v = std::max(det, 0.92f * st.held[i]);
                st.held[i] = v;
            }
        } else {
            v = det;
        }
        const float g = wb * std::clamp(v * staerke, 0.0f, 1.0f);
        float gain;
        if (mode == 1) {
            gain = g * std::sqrt(g) * (2.8f * amount + 2.4f);
        } else if (mode == 2) {
            const float t = std::clamp((f - 3000.0f) / 1800.0f, 0.0f, 1.0f);
            gain = (1.0f + 1.85f * g * t) * (1.0f - 0.82f * g * (1.0f - 0.68f * t));
        } else {
            gain = 1.0f - 0.92f * g;
        }
        magL[i] *= gain;
        magR[i] *= gain;
        G = std::max(G, g);
        Dmax = std::max(Dmax, det);
    }
    if (hold) {
        if (!st.frozen && Dmax > 0.012f) {
            const int n = st.freezeHops;
            st.freezeHops = n + 1;
            // Hops with a clear peak are counted. The freeze comes at the third or later once the
            // peak stops growing and is above 0.022, at the tenth in any case. Peaks of 0.03, 0.05
            // and 0.04 freeze on the third hop.
            if (n >= 2 && (n + 1 >= 10 || (Dmax <= st.lastPeak && Dmax > 0.022f)))
                st.frozen = true;
            st.lastPeak = Dmax;
        }
    } else {
        st.loeseFrost();
    }
    // Estimates the strongest effect from G and not from the gains: G = 1 reads 6.02 dB in mode 1
    // and -18.4 dB otherwise, where the 0.12 floor bounds the logarithm.
    display.tameDb = mode == 1 ? 20.0f * std::log10(1.75f * G + 0.25f)
                               : 20.0f * std::log10(std::max(1.0f - 0.88f * G, 0.12f));
    float heldMax = 0.0f;
    for (int i = 0; i <= B; ++i)
        heldMax = std::max(heldMax, st.held[i]);
    // Needs exact zeros, because the silent path stops updating and would leave a remaining
    // detection stuck.
    st.ruhig = Dmax == 0.0f && heldMax == 0.0f;
    const float* src = hold ? st.held : st.detect;
    const int* bins = N == 512 ? kBaender.bin[0] : N == 1024 ? kBaender.bin[1] : N == 2048 ? kBaender.bin[2] : nullptr;
    for (int j = 0; j < 64; ++j) {
        const float fj = kBaender.hz[j];
        const int b = bins ? bins[j] : tameBin(fj, N);
        display.tame[j] = std::clamp(src[b] * staerke * bandGewicht(fj, lowHz, highHz), 0.0f, 1.0f);
    }
    synthetisiere(magL, phaseL, st.outL, P, N);
    synthetisiere(magR, phaseR, st.outR, P, N);
}

void HettleKern::tauscheA(float iL, float iR, float rL, float rR, float& oL, float& oR, const HopA& h)
{
    SpectralStageA& st = stageA;
    const int w = st.writePos & kMaske;
    st.inL[w] = iL;
    st.inR[w] = iR;
    st.refL[w] = rL;
    st.refR[w] = rR;
    // The cap stops the count from overflowing during long silence and is still far above the
    // largest frame.
    st.stille = (iL == 0.0f && iR == 0.0f) ? std::min(st.stille + 1, 1 << 20) : 0;
    // Moves on before the hop, so that P points one past the newest sample, as analysiere expects.
    ++st.writePos;
    if (++st.hopCounter >= st.fftSize / 4) {
        st.hopCounter = 0;
        processStageAHop(st.fftSize, h.focusMix, h.focusAmt, h.refHz, h.sweepDepth, h.combCount, h.combPos,
                         h.sweepScale, h.sweepBlur, h.width);
    }
    // Read after the hop, since the frame just added begins at this very cell.
    const int r = st.writePos & kMaske;
    oL = st.outL[r];
    oR = st.outR[r];
    // Emptied for the next lap: synthetisiere adds to the cell, so old sound would come back 16384
    // samples later.
    st.outL[r] = st.outR[r] = 0.0f;
    // The step is 1/576, so a fade from 0 to 1 takes 576 samples, 12 ms at 48 kHz.
    st.wetFade = std::min(st.wetFade + 0.0017361111f, 1.0f);
}

void HettleKern::tauscheB(float iL, float iR, float& oL, float& oR, const HopB& h)
{
    SpectralStageB& st = stageB;
    const int w = st.writePos & kMaske;
    st.inL[w] = iL;
    st.inR[w] = iR;
    st.stille = (iL == 0.0f && iR == 0.0f) ? std::min(st.stille + 1, 1 << 20) : 0;
    ++st.writePos;
    if (++st.hopCounter >= st.fftSize / 4) {
        st.hopCounter = 0;
        processStageBHop(st.fftSize, h.amount, h.mode, h.hold, h.gate, h.attackMs, h.releaseMs, h.lowHz, h.highHz);
    }
    const int r = st.writePos & kMaske;
    oL = st.outL[r];
    oR = st.outR[r];
    st.outL[r] = st.outR[r] = 0.0f;
    // The step is 1/480, so this fade takes 10 ms from 0 to 1.
    st.wetFade = std::min(st.wetFade + 0.0020833334f, 1.0f);
}

} // namespace qivhettle
