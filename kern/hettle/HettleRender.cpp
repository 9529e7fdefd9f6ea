// The render: the block frame, the ten voices into four buses, and the
// per-sample output chain with its captures. Runs on the audio thread only;
// everything it touches is an engine member, so nothing allocates.
#include "HettleKern.h"
#include "HettleLanen.h"

#include "GenKern.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace qivhettle {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kZweiPi = 6.2831855f;
constexpr double kZweiPiD = 6.283185307179586;
constexpr int kMaske = 0x3fff;

const int kMults[5] = {2, 3, 4, 6, 9};
const float kGains[5] = {0.22f, 0.17f, 0.15f, 0.12f, 0.09f};
// exp(-k/6.5): the body share of the first twelve partials.
const float kKoerper[12] = {1.0f, 0.85740392f, 0.73514148f, 0.63031319f, 0.540433f, 0.46336937f,
                            0.39729471f, 0.34064204f, 0.29206782f, 0.2504201f, 0.21471117f, 0.1840942f};

// An SVF with its coefficients computed once.
struct Svf {
    float g, k, a1, a2, a3;
    Svf(float f, float kk) { setze(tanf(kPi * f / 48000.0f), kk); }
    void setze(float gg, float kk)
    {
        g = gg;
        k = kk;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void lauf(CytomicSVF& s, float x, float& bp, float& lp) const
    {
        const float e = x - s.ic2eq;
        bp = a1 * s.ic1eq + a2 * e;
        lp = s.ic2eq + a2 * s.ic1eq + a3 * e;
        s.ic1eq = 2.0f * bp - s.ic1eq;
        s.ic2eq = 2.0f * lp - s.ic2eq;
    }
    float hp(CytomicSVF& s, float x) const
    {
        float bp, lp;
        lauf(s, x, bp, lp);
        return x - k * bp - lp;
    }
    float bpOut(CytomicSVF& s, float x) const
    {
        float bp, lp;
        lauf(s, x, bp, lp);
        return k * bp;
    }
    float lp(CytomicSVF& s, float x) const
    {
        float bp, l;
        lauf(s, x, bp, l);
        return l;
    }
};

// Two filters' steps at once, one per channel: the left in lane 0, the right
// in lane 1, each operation as Svf does it.
struct SvfPaar {
    __m128 k, a1, a2, a3;
    SvfPaar() = default;
    SvfPaar(const Svf& l, const Svf& r)
        : k(_mm_setr_ps(l.k, r.k, 0.0f, 0.0f)), a1(_mm_setr_ps(l.a1, r.a1, 0.0f, 0.0f)),
          a2(_mm_setr_ps(l.a2, r.a2, 0.0f, 0.0f)), a3(_mm_setr_ps(l.a3, r.a3, 0.0f, 0.0f))
    {
    }
    explicit SvfPaar(const Svf& s) : SvfPaar(s, s) {}
    void lauf(CytomicSVF* s, __m128 x, __m128& bp, __m128& lp) const { svfPaarSchritt(s, x, a1, a2, a3, bp, lp); }
    __m128 hp(CytomicSVF* s, __m128 x) const
    {
        __m128 bp, lp;
        lauf(s, x, bp, lp);
        return _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(k, bp)), lp);
    }
    __m128 bpOut(CytomicSVF* s, __m128 x) const
    {
        __m128 bp, lp;
        lauf(s, x, bp, lp);
        return _mm_mul_ps(k, bp);
    }
    __m128 lp(CytomicSVF* s, __m128 x) const
    {
        __m128 bp, l;
        lauf(s, x, bp, l);
        return l;
    }
};

// Two filter pairs on one input pair in the four lanes of one register:
// lanes (first left, first right, second left, second right), the states of
// each pair as a CytomicSVF[2]; each operation as svfPaarSchritt.
struct SvfVier {
    __m128 k, a1, a2, a3;
    SvfVier(const Svf& l1, const Svf& r1, const Svf& l2, const Svf& r2)
        : k(_mm_setr_ps(l1.k, r1.k, l2.k, r2.k)), a1(_mm_setr_ps(l1.a1, r1.a1, l2.a1, r2.a1)),
          a2(_mm_setr_ps(l1.a2, r1.a2, l2.a2, r2.a2)), a3(_mm_setr_ps(l1.a3, r1.a3, l2.a3, r2.a3))
    {
    }
    // x holds the input pair twice; answers k bp and lp.
    void lauf(CytomicSVF* s, CytomicSVF* t, __m128 x, __m128& kbp, __m128& lp) const
    {
        const __m128 v = _mm_loadu_ps(&s[0].ic1eq), w = _mm_loadu_ps(&t[0].ic1eq);
        const __m128 ic1 = _mm_shuffle_ps(v, w, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 ic2 = _mm_shuffle_ps(v, w, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 e = _mm_sub_ps(x, ic2);
        const __m128 bp = _mm_add_ps(_mm_mul_ps(a1, ic1), _mm_mul_ps(a2, e));
        lp = _mm_add_ps(_mm_add_ps(ic2, _mm_mul_ps(a2, ic1)), _mm_mul_ps(a3, e));
        const __m128 zwei = _mm_set1_ps(2.0f);
        const __m128 n1 = _mm_sub_ps(_mm_mul_ps(zwei, bp), ic1);
        const __m128 n2 = _mm_sub_ps(_mm_mul_ps(zwei, lp), ic2);
        _mm_storeu_ps(&s[0].ic1eq, _mm_unpacklo_ps(n1, n2));
        _mm_storeu_ps(&t[0].ic1eq, _mm_unpackhi_ps(n1, n2));
        kbp = _mm_mul_ps(k, bp);
    }
};

inline __m128 paar(float l, float r) { return _mm_setr_ps(l, r, 0.0f, 0.0f); }
inline float links(__m128 v) { return _mm_cvtss_f32(v); }
inline float rechts(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }

// A variable frequency: capped below Nyquist, floored as each filter states.
inline Svf variabel(float f, float k, float boden)
{
    Svf s(0.0f, k);
    s.setze(tanf(kPi * std::min(std::max(f, boden), 21600.0f) / 48000.0f), k);
    return s;
}

inline double blep(double t, double dt)
{
    if (!(dt > 0.0 && dt < 0.5))
        return 0.0;
    if (t < dt) {
        const double u = t / dt;
        return 2.0 * u - u * u - 1.0;
    }
    if (t > 1.0 - dt) {
        const double u = (t - 1.0) / dt;
        return u * u + 2.0 * u + 1.0;
    }
    return 0.0;
}

// The floor is 0 or 1 for the phases of up to two turns; x + 0.0 keeps the
// sign of a zero as x - floor(x) gives it.
inline double frac(double x)
{
    if (x >= 0.0 && x < 2.0)
        return x < 1.0 ? x + 0.0 : x - 1.0;
    return x - std::floor(x);
}

inline float hermite(float xm, float x0, float x1, float x2, float t)
{
    const float c1 = (x1 - xm) * 0.5f;
    const float c3 = 0.5f * (x2 - xm) + 1.5f * (x0 - x1);
    const float c2 = xm - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    return ((c3 * t + c2) * t + c1) * t + x0;
}

inline int rund(float v) { return (int)std::lround(v); }

// The bins each display band of the scope spectrum looks at.
struct SpektrumBaender {
    int lo[64], hi[64];
    float leer; // the level of a band without energy
    SpektrumBaender()
    {
        for (int j = 0; j < 64; ++j) {
            const float cc = std::clamp(32.0f * std::pow(562.5f, (float)j / 63.0f) * 1024.0f / 48000.0f, 0.5f, 510.0f);
            lo[j] = std::max(1, (int)std::floor(0.92f * cc));
            hi[j] = std::min(511, (int)std::ceil(1.08f * cc));
        }
        leer = std::clamp(20.0f * std::log10(0.00001f + 0.0f), -60.0f, 0.0f);
    }
};
const SpektrumBaender kSpektrum;

} // namespace

namespace {

// The exciter's shaper on both channels: tanh(d h1) + g sin(clamp(2.4 h1)),
// the exponential and the sine in double (lanen), one channel at a time or
// both in the lanes of one register; the same bits.
inline float funkelTanh(float x)
{
    const float e = (float)lanen::schmal::expKern<lanen::D1>((double)(2.0f * std::clamp(x, -40.0f, 40.0f))).v;
    return 1.0f - 2.0f / (e + 1.0f);
}

void funkelnSchmal(const float* h1, float d, float g, float* z)
{
    for (int ch = 0; ch < 2; ++ch) {
        const float s = (float)lanen::schmal::cosKern<lanen::D1, bool, true>(
                            (double)std::clamp(2.4f * h1[ch], -3.0f, 3.0f)).v;
        z[ch] = funkelTanh(d * h1[ch]) + g * s;
    }
}

__attribute__((target("avx2"))) void funkelnAvx2(const float* h1, float d, float g, float* z)
{
    using lanen::D4;
    const __m128 h = _mm_setr_ps(h1[0], h1[1], 0.0f, 0.0f);
    const __m128 t = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_set1_ps(d), h), _mm_set1_ps(40.0f)), _mm_set1_ps(-40.0f));
    const __m128 e = _mm256_cvtpd_ps(lanen::breit::expKern<D4>(_mm256_cvtps_pd(_mm_mul_ps(_mm_set1_ps(2.0f), t))).v);
    const __m128 th = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(_mm_set1_ps(2.0f), _mm_add_ps(e, _mm_set1_ps(1.0f))));
    const __m128 a = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_set1_ps(2.4f), h), _mm_set1_ps(3.0f)), _mm_set1_ps(-3.0f));
    const __m128 s = _mm256_cvtpd_ps(lanen::breit::cosKern<D4, __m256d, true>(_mm256_cvtps_pd(a)).v);
    float w[4];
    _mm_storeu_ps(w, _mm_add_ps(th, _mm_mul_ps(_mm_set1_ps(g), s)));
    z[0] = w[0];
    z[1] = w[1];
    _mm256_zeroupper();
}

} // namespace

float HettleKern::bankWelle(int wave, double phi, double& syncPhase, double dt, bool wrapped, float shape,
                            float pw)
{
    float y;
    if (wave == 0) {
        y = (float)((2.0 * phi - 1.0) - blep(phi, dt));
        const double sync = 1.0 + 2.35 * (double)shape;
        const double dt2 = dt * sync;
        if (shape > 0.01f && dt2 < 0.44) {
            syncPhase = wrapped ? frac(phi * sync) : frac(syncPhase + dt2);
            const float y2 = (float)((2.0 * syncPhase - 1.0) - blep(syncPhase, dt2));
            y = y * (1.0f - 0.65f * shape) + (1.0f - 0.38f * (float)phi) * y2 * 0.85f * shape;
        }
    } else if (wave == 1) {
        y = (float)((phi < 1.0 - pw ? 1.0 : -1.0) - (1.0 - 2.0 * pw) + blep(phi, dt) - blep(frac(phi + pw), dt));
        y *= 0.88f;
    } else {
        y = 2.0f * std::fabs(2.0f * (float)phi - 1.0f) - 1.0f;
        if (shape > 0.01f && dt < 0.14) {
            const float w = kZweiPi * (float)phi;
            y = y * (1.0f - 0.72f * shape) + 0.88f * shape * std::sin(1.75f * shape * std::sin(w) + w * (1.0f + 2.8f * shape));
        }
    }
    return y;
}

void HettleKern::pushUiCmd(const UiCmd& c)
{
    const uint32_t w = uiWrite.load(std::memory_order_relaxed);
    if (w - uiRead.load(std::memory_order_acquire) > 63)
        return;
    uiRing[w % 64] = c;
    uiWrite.store(w + 1, std::memory_order_release);
}

void HettleKern::drainUiCmds()
{
    nimmUserDNA();
    nimmTonart();
    const uint32_t ende = uiWrite.load(std::memory_order_acquire);
    uint32_t r = uiRead.load(std::memory_order_relaxed);
    for (; r != ende; ++r) {
        const UiCmd c = uiRing[r % 64];
        switch (c.type) {
        case 1: triggerNoteOn(c.key, c.value, 0.0f); break;
        case 2: triggerNoteOff(c.key); break;
        case 3:
            globalBend = std::clamp(c.value, -24.0f, 24.0f);
            updateActiveVoicePitch();
            break;
        case 4: triggerAllNotesOff(); break;
        case 5:
            holdOn = false;
            paramSchreiben(42, 0.0f);
            std::fill(holdL.begin(), holdL.end(), 0.0f);
            std::fill(holdR.begin(), holdR.end(), 0.0f);
            break;
        default: break;
        }
    }
    uiRead.store(ende, std::memory_order_release);
}

void HettleKern::reicheTonart(const Tonart& t)
{
    std::lock_guard<std::mutex> sperre(tonSchreibMutex);
    tonSicht = t;
    tonSlots[tonSchreib] = t;
    // Bit 4 marks the middle slot as fresh.
    const uint32_t alt = tonMitte.exchange(tonSchreib | 4u, std::memory_order_acq_rel);
    tonSchreib = alt & 3u;
}

void HettleKern::nimmTonart()
{
    if (!(tonMitte.load(std::memory_order_relaxed) & 4u))
        return;
    const uint32_t alt = tonMitte.exchange(tonLese, std::memory_order_acq_rel);
    tonLese = alt & 3u;
    const Tonart& t = tonSlots[tonLese];
    follow = t.follow;
    hostKey = t.hostKey;
    root = ((t.root % 12) + 12) % 12;
    scaleIndex = std::clamp(t.scaleIndex, 0, kAnzahlScales - 1);
    a4Hz = t.a4Hz;
    periodCents = t.periodCents;
    stepCount = std::clamp(t.stepCount, 0, 72);
    std::copy(t.stepCents, t.stepCents + 72, stepCents);
    updateActiveVoicePitch();
    veroeffentlicheTonart();
}

DisplayFrame HettleKern::leseAnzeige() const
{
    std::lock_guard<std::mutex> l(leseMutex);
    if (publishIndex.load(std::memory_order_relaxed) & 4)
        leseSlot = publishIndex.exchange(leseSlot, std::memory_order_acq_rel) & 3;
    return published[leseSlot];
}

void HettleKern::leereKette()
{
    for (int ch = 0; ch < 2; ++ch) {
        sculptSvfA[ch] = sculptSvfB[ch] = sculptSvfC[ch] = CytomicSVF{};
        grainFilt[ch] = rumbleHp[ch] = bodyHp[ch] = formantF1[ch] = formantF2[ch] = emphasisShelf[ch] = dryLp[ch] =
            pocketBp[ch] = holdHp[ch] = excite3k1[ch] = excite5k1[ch] = excite6k4[ch] = excite11k6[ch] = keyHp[ch] =
                CytomicSVF{};
        adaaX[ch] = adaaF[ch] = combDamp[ch] = 0.0f;
        midStill[ch] = 0;
        midRuheDrive[ch] = -1.0f;
    }
    midOsOuter = midOsInner = HalfbandPaar{};
    std::memset(combLine, 0, sizeof combLine);
    combWrite = 0;
    std::fill(liveAmp, liveAmp + 64, 0.0f);
    std::fill(liveFormant, liveFormant + 64, 0.0f);
    std::fill(liveGain, liveGain + 64, 0.0f);
    std::fill(bodyW, bodyW + 16, 0.0f);
    formantGueltig = false;
    formantFb = -1.0f;
    display = DisplayFrame{}; // the construction values, so a cleared engine starts alike
    published[schreibSlot] = display;
    schreibSlot = publishIndex.exchange(schreibSlot | 4, std::memory_order_acq_rel) & 3;
    stageA.reset(1024 << std::clamp(rund(paramLesen(52)), 0, 3));
    stageB.reset(512 << std::clamp(rund(paramLesen(53)), 0, 2));
    std::memset(subDelay, 0, sizeof subDelay);
    subDelayWrite = 0;
    subDelaySmooth = 0.0f;
    subNull = 1 << 20;
    dcL = dcR = DcBlocker{};
    std::memset(limitL, 0, sizeof limitL);
    std::memset(limitR, 0, sizeof limitR);
    limitPos = 0;
    limitGain = 1.0f;
    std::memset(scopeRing, 0, sizeof scopeRing);
    scopeCount = 0;
    spectrumCounter = 0;
    std::fill(spectrumDb, spectrumDb + 64, -58.0f);
    lissaPos = 0;
    correlation = 1.0f;
}

void HettleKern::rechne(float* left, float* right, int n)
{
    if (fft.istBreit())
        rechneBreit(left, right, n);
    else
        rechneSchmal(left, right, n);
}

void HettleKern::rechneSchmal(float* left, float* right, int n)
{
#include "HettleRechne.inc"
}

// The same body for AVX2 (chosen where the FFT runs wide): the same IEEE
// operations in the same order, without fused multiply-add, so the same bits.
__attribute__((target("avx2"))) void HettleKern::rechneBreit(float* left, float* right, int n)
{
#include "HettleRechne.inc"
}

} // namespace qivhettle
