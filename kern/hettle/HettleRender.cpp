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
    if (n < 1)
        return;
    // Decaying filter and stage states would otherwise end in slow subnormals.
    qivtarn::gen::FtzSchutz ftz;
    drainUiCmds();
    const HettleDNA& d = activeDNA();
    float p[kAnzahlParam];
    for (int i = 0; i < kAnzahlParam; ++i)
        p[i] = paramLesen(i);
    const int oscWave = std::clamp(rund(p[1]), 0, 2);
    const float oscShape = p[2], resynth = p[3], scanP = p[4], motion = p[5], tilt = p[6], stretch = p[7];
    const int unison = std::clamp(rund(p[8]), 1, 7);
    const float detune = p[9], halo = p[10], subP = p[11];
    const int fltMode = std::clamp(rund(p[12]), 0, 7);
    const float fltCut = p[13], fltReso = p[14], fltEnv = p[15], shift = p[16], formant = p[17], drive = p[18];
    const float A = std::max(0.001f * p[19], 0.001f);
    const float D = std::max(0.001f * p[20], 0.02f);
    const float S = std::clamp(p[21], 0.0f, 1.0f);
    const float R = std::max(0.001f * p[22], 0.01f);
    const float focusMix = p[23], focusAmt = p[24], sweepDepth = p[25], sweepSpeed = p[26], tameAmt = p[27];
    const int tameMode = std::clamp(rund(p[28]), 0, 2);
    const float sparkle = p[29], width = p[30], volGain = std::pow(10.0f, p[31] / 20.0f);
    const float snap = p[32], noise = p[33], pinch = p[34], fltMove = p[35], focusTune = p[36], focusWide = p[37];
    const float sweepBands = p[38], sweepPhaseP = p[39], sweepScale = p[40], sweepBlur = p[41];
    const bool hold = p[42] >= 0.5f;
    const float glitch = p[43], freqShift = p[44];
    const bool tameHold = p[45] >= 0.5f;
    const float tameLow = p[46], tameHigh = p[47], tameGate = p[48], tameAtk = p[49], tameRel = p[50];
    const int focusWave = std::clamp(rund(p[51]), 0, 1);
    const int focusWin = std::clamp(rund(p[52]), 0, 3);
    const int tameWin = std::clamp(rund(p[53]), 0, 2);
    const bool pocket = p[54] >= 0.5f;
    const bool mono = p[55] >= 0.5f;
    const float rootHz = a4Hz * std::exp2((float)(root - 9) / 12.0f);
    const float rootBoden = std::max(rootHz, 20.0f);

    if (fltMode != lastFltMode) {
        for (int ch = 0; ch < 2; ++ch) {
            sculptSvfA[ch] = sculptSvfB[ch] = sculptSvfC[ch] = CytomicSVF{};
            combDamp[ch] = 0.0f;
        }
        std::memset(combLine, 0, sizeof combLine);
        lastFltMode = fltMode;
    }

    // Spectral stages: a changed size restarts the stage from silence.
    const int nA = focusMix > 0.002f ? (1024 << focusWin) : 2048;
    const int nB = 512 << tameWin;
    if (nA != stageA.fftSize) {
        stageA.reset(nA);
        stageA.wetFade = 0.0f;
    }
    if (nB != stageB.fftSize) {
        stageB.reset(nB);
        stageB.wetFade = 0.0f;
    }
    if (presetLoaded.exchange(false))
        stageB.loeseFrost();
    const bool tameRuns = tameHold || tameAmt > 0.002f;
    if (!tameRuns) {
        stageB.frozen = false;
        stageB.freezeHops = 0;
        stageB.lastPeak = 0.0f;
        display.tameDb = 0.0f;
        std::fill(display.tame, display.tame + 64, 0.0f);
    }
    const bool aRuns = focusMix > 0.002f || sweepDepth > 0.002f || sweepBlur > 0.002f;
    if (!aRuns)
        std::fill(display.sweep, display.sweep + 64, 1.0f);
    const int lat = (tameRuns ? nB : 0) + (aRuns ? nA : 0);
    display.lat = lat;
    display.focusZ = focusMix > 0.002f ? 4.0f * focusAmt + 1.0f : 0.0f;

    // Voice summary at the block start.
    float F = display.f0;
    int startKey = -1;
    float fe = 0.0f;
    float L = 20000.0f;
    float pMax = expression;
    {
        float best = -1.0f;
        for (const Voice& v : voices) {
            if (!v.active)
                continue;
            if (v.envLevel >= best) {
                best = v.envLevel;
                F = v.curHz;
                startKey = v.key;
                fe = v.transient;
            }
            if (v.envLevel > 0.02f)
                L = std::min(L, v.curHz);
            pMax = std::max(pMax, v.pressure);
        }
        if (L > 19000.0f)
            L = F;
    }

    // Source envelope bands and the two formant peaks, kept while what they
    // are computed from stays.
    const float sigma = shift + 4.0f * pMax;
    {
        FormantSchluessel s{};
        std::copy(d.bandEnv, d.bandEnv + 32, s.band);
        s.sigma = sigma;
        s.shift = shift;
        s.formant = formant;
        s.rootHz = rootHz;
        s.sparkle = sparkle;
        s.period = periodCents;
        s.follow = follow ? 1 : 0;
        s.stepCount = stepCount;
        std::copy(stepCents, stepCents + 72, s.steps);
        if (!formantGueltig || std::memcmp(&s, &formantSchluessel, sizeof s) != 0) {
            formantSchluessel = s;
            formantGueltig = true;
            formantFb = -1.0f;
            for (auto& h : haloHz)
                std::fill(h, h + 5, -1.0f);
            float g1 = 0.0f, g2 = 0.0f;
            cepsF1 = 240.0f;
            cepsF2 = 1250.0f;
            for (int i = 0; i < 32; ++i) {
                const float hz = 60.0f * std::pow(233.33333f, (float)i / 31.0f);
                const float g = evalCepstralGain(d, hz, sigma, formant, rootHz);
                display.ceps[i] = g;
                if (hz > 680.0f && hz <= 3200.0f && g > g2) {
                    g2 = g;
                    cepsF2 = hz;
                }
                if (hz >= 95.0f && hz <= 680.0f && g > g1) {
                    g1 = g;
                    cepsF1 = hz;
                }
            }
            cepsMitte = 0.5f
                        * (evalCepstralGain(d, 4800.0f, shift, formant, rootHz)
                           + evalCepstralGain(d, 9200.0f, shift, formant, rootHz));
        }
    }
    const float F1 = cepsF1, F2 = cepsF2, mCeps = cepsMitte;

    float* uniRatio = unisonRatio;
    float* uniGL = unisonGainL;
    float* uniGR = unisonGainR;
    for (int i = 0; i < unison; ++i) {
        const float o = unison == 1 ? 0.0f : 2.0f * (float)i / (float)(unison - 1) - 1.0f;
        uniRatio[i] = std::exp2(o * detune * 48.0f / 1200.0f);
        const float c = 0.85f * o * width;
        uniGL[i] = std::sqrt((1.0f - c) / 2.0f) / std::sqrt((float)unison);
        uniGR[i] = std::sqrt((1.0f + c) / 2.0f) / std::sqrt((float)unison);
    }

    const float transDecay = 0.35f * D <= 0.04f ? 0.9994793f : std::exp(-1.0f / (48000.0f * 0.35f * D));
    const float decayTau = 0.38f * D;
    const float relTau = 0.28f * R <= 0.004f ? 0.004f : 0.28f * R;
    const float glide = mono ? 0.00094652176f : 0.0051947832f;
    const float pw = std::clamp(0.5f - 0.41f * oscShape, 0.08f, 0.5f);
    float lv = 1.0f - 0.78f * resynth;
    if (unison > 1)
        lv = std::max(lv, 0.45f);
    const float inharm = stretch * std::fabs(stretch) * 0.00036f;
    const float Dd = (0.85f * std::fabs(stretch) + 0.15f) * 0.35f;
    const double motionRate = 0.85 * std::fabs(motion) / 48000.0;
    const double sweepRate = (double)sweepSpeed * std::fabs(sweepSpeed) * 3.6 / 48000.0;
    const double lfoRate = fltMove > 0.01f ? (2.8 * fltMove * fltMove + 0.18) / 48000.0 : 0.0;
    const float T = 0.022f * snap + 0.005f;
    const float baseHz = std::max(d.baseHz, 30.0f);
    float harm[64], fMul[64], spL_[64], spR_[64];
    for (int k = 0; k < 64; ++k) {
        harm[k] = (float)partialHarmonicNumber(k);
        fMul[k] = harm[k] * std::clamp(d.partialDetune[k] * Dd + 1.0f + harm[k] * harm[k] * inharm, 0.45f, 2.4f);
        spL_[k] = (1.0f + 0.4f * width * spreadA[k]) * resynth;
        spR_[k] = (1.0f + 0.4f * width * spreadB[k]) * resynth;
    }

    // The output chain's fixed filters.
    const Svf sRumble(72.0f, 1.4144272f), sBody(68.0f, 1.4144272f), sDry(190.0f, 1.4144272f),
        sPocket(198.0f, 0.23809525f), sHold(95.0f, 1.4144272f), sEx3(3100.0f, 1.3888888f),
        sEx11(11600.0f, 1.4285715f), sSpark4(2900.0f, 1.1764705f), sSpark2(3200.0f, 1.25f),
        sGrainL(3400.0f, 1.5384615f), sGrainR(3700.0f, 1.5384615f);
    const float kf = 1.0f / std::max(2.4f * formant + 2.0f, 0.25f);
    const Svf sF1 = variabel(F1, kf, 20.0f), sF2 = variabel(F2, kf, 20.0f);
    const float gE = 10.0f * focusAmt * focusMix;
    const float shelfA = std::pow(10.0f, gE / 40.0f);
    Svf sShelf(0.0f, 1.5384616f);
    sShelf.setze(tanf(kPi * 1000.0f / 48000.0f) * std::sqrt(shelfA), 1.5384616f);
    const HopA hopA{focusMix, focusAmt, 0.0f, sweepDepth, sweepBands, sweepPhaseP, sweepScale, sweepBlur, width};
    const HopB hopB{tameAmt, tameMode, tameHold, tameGate, tameAtk, tameRel, tameLow, tameHigh};
    const float tg = (tameRuns && tameMode == 1) ? 0.42f : 1.0f;
    const float exTa = std::clamp(sparkle * (1.0f + 0.22f * halo), 0.0f, 1.25f);
    const bool exciter = exTa > 0.01f || halo > 0.02f;
    const float exDrive = 1.25f + 1.35f * sparkle + 0.35f * halo;
    const float gritPegel = 0.16f * std::min(2.0f * noise, 1.0f);
    const float gritRing = 0.95f * std::max(0.0f, (noise - 0.35f) / 0.65f);

    // The Hold edge.
    if (hold != holdOn) {
        if (hold) {
            holdLoopLen = 40800;
            holdLoopStart = (holdWritePos + 55200) % 96000;
            holdPos = 0.0;
            glitchPhase = 0.0;
            holdRefHz = std::max(display.f0, 27.5f);
            holdLevel = 0.85f;
        }
        holdOn = hold;
    }

    for (auto& pc : partialCache)
        pc.hz = -1.0f;
    float tiltTab[64];
    for (int k = 0; k < 64; ++k)
        tiltTab[k] = std::clamp(std::pow(harm[k] / 6.0f, 0.78f * tilt), 0.14f, 3.6f);
    float ktF = -1.0f, kt = 0.0f, expL = NAN, expR = NAN, potL = 1.0f, potR = 1.0f;
    const float tuneFak = std::exp2(focusTune / 12.0f);
    // The exciter's two width-dependent filters: fixed within the block.
    const Svf sEx5[2] = {variabel(5100.0f * (1.0f - 0.03f * width), 0.7407407f, 20.0f),
                         variabel(5100.0f * (1.0f + 0.03f * width), 0.7407407f, 20.0f)};
    const Svf sEx6[2] = {variabel(6400.0f * (1.0f + 0.03f * width), 1.6129032f, 16.0f),
                         variabel(6400.0f * (1.0f - 0.03f * width), 1.6129032f, 16.0f)};

    // Notes arrive between blocks: without a voice at the start there is none in the block.
    const bool stimmenDa = std::any_of(voices, voices + 10, [](const Voice& v) { return v.active; });
    // The voices active at the block start, in slot order: only they can sound in it.
    int aktiv[10], nAktiv = 0;
    for (int vi = 0; vi < 10; ++vi)
        if (voices[vi].active)
            aktiv[nAktiv++] = vi;
    float keyHzZuletzt = -1.0f;
    Svf keySvf(100.0f, 1.4144272f);
    // Where the lanes run, the output chain's filters take both channels at once.
    const bool paare = fft.istBreit();
    const SvfPaar pRumble(sRumble), pBody(sBody), pF1(sF1), pF2(sF2), pShelf(sShelf), pDry(sDry), pPocket(sPocket),
        pEx3(sEx3), pEx5(sEx5[0], sEx5[1]), pEx6(sEx6[0], sEx6[1]), pEx11(sEx11);
    SvfPaar pKey(keySvf);
    float keyPaarHz = NAN;
    int c = 0;
    float largest = 0.0f;
    // The control-rate tables, every 32nd sample.
    auto steuere = [&]() {
        const float ms = std::sin(kZweiPi * (float)motionPhase);
        const float scan = std::clamp((fe * 0.5f + ms * 0.22f) * motion + scanP + 0.25f * pMax, 0.0f, 1.0f);
        display.scanPos = scan;
        display.sweepPh = (float)sweepPhase;
        const float x = 7.0f * scan;
        const int a = std::max(0, (int)x);
        const int i0 = std::min(a, 7), i1 = std::min(a, 6) + 1;
        const float fr = x - (float)i0;
        const float fb = std::max(F, 32.0f);
        // While the block's inputs stay, only fb moves the formant gains and sparkle lift.
        if (fb != formantFb) {
            formantFb = fb;
            for (int k = 0; k < 64; ++k) {
                const float hz = harm[k] * fb;
                sparkLift[k] = hz > 2200.0f ? 0.45f * sparkle
                                                  + 1.35f * sparkle * std::clamp((hz - 2200.0f) / 4800.0f, 0.0f, 1.0f)
                                                  + 0.55f
                                            : 1.0f;
                liveFormant[k] = evalCepstralGain(d, hz, sigma, formant, rootBoden);
            }
        }
        float sumRaw = 0.0f, sumA = 0.0f;
        for (int k = 0; k < 64; ++k) {
            const float raw = (1.0f - fr) * d.partialAmp[i0][k] + fr * d.partialAmp[i1][k];
            const float ak = raw * tiltTab[k] * sparkLift[k];
            liveAmp[k] = ak;
            sumRaw += raw * raw;
            sumA += ak * ak;
        }
        const float q = std::clamp(std::sqrt((1e-5f + sumRaw) / std::max(1e-5f + sumA, 1e-5f)), 0.45f, 1.85f);
        for (int k = 0; k < 64; ++k) {
            liveAmp[k] *= q;
            liveGain[k] = liveAmp[k] * liveFormant[k];
        }
        for (int k = 0; k < 12; ++k)
            bodyW[k] = (0.55f * liveFormant[k] + 0.45f) * kKoerper[k];
    };
    // The focus reference oscillator's next sample (both sides); answers its frequency.
    auto referenz = [&](float r[2]) {
        const float fr = std::clamp(tuneFak * F, 18.0f, 8000.0f);
        const double dt = fr / 48000.0;
        refOscPhaseL = frac(refOscPhaseL + dt);
        refOscPhaseR = frac(refOscPhaseL + 0.5 * focusWide);
        const double phs[2] = {refOscPhaseL, refOscPhaseR};
        for (int ch = 0; ch < 2; ++ch) {
            const double ph = phs[ch];
            r[ch] = focusWave == 0 ? (float)((2.0 * ph - 1.0) - blep(ph, dt))
                                   : (float)((ph < 0.5 ? 1.0 : -1.0) + blep(ph, dt) - blep(frac(ph + 0.5), dt));
        }
        return fr;
    };
    // The sculpt filter's cutoffs of this sample.
    auto grenzen = [&](float& cL, float& cR) {
        if (F != ktF) {
            ktF = F;
            kt = F / 130.0f < 0.25f ? -0.6f : 0.3f * std::log2(std::min(F / 130.0f, 8.0f));
        }
        const float ev = 0.72f * fe + 0.28f * largest;
        const float mu = kt + (0.25f * pMax + ev) * 4.4f * fltEnv;
        float mL = 0.0f, mR = 0.0f;
        if (fltMove > 0.01f) {
            mL = std::sin(kZweiPi * (float)filterLfoPhase) * fltMove;
            mR = std::sin(kZweiPi * ((float)filterLfoPhase + 0.08f * width)) * fltMove;
        } else if (fltMove < -0.01f) {
            mL = 1.15f * fltMove;
            mR = -1.15f * fltMove;
        }
        // The exponent rarely moves while nothing plays; keep the last powers.
        if (mu + mL != expL) {
            expL = mu + mL;
            potL = std::exp2(expL);
        }
        if (mu + mR != expR) {
            expR = mu + mR;
            potR = expR == expL ? potL : std::exp2(expR);
        }
        cL = std::clamp(potL * fltCut, 24.0f, 20000.0f);
        cR = std::clamp(potR * fltCut, 24.0f, 20000.0f);
        display.fltCut = 0.5f * (cL + cR);
    };
    // Lissajous, correlation, scope and its spectrum.
    auto erfasse = [&](int idx, float outL, float outR) {
        if ((idx & 15) == 0) {
            display.lissL[lissaPos] = outL;
            display.lissR[lissaPos] = outR;
            lissaPos = (lissaPos + 1) & 31;
            const float e2 = outL * outL + outR * outR;
            if (e2 > 0.00001f)
                correlation += (2.0f * outL * outR / (e2 + 0.000001f) - correlation) * 0.08f;
        }
        const float mitte = 0.5f * (outL + outR);
        scopeRing[scopeCount & 1023] = mitte;
        ++scopeCount;
        scopeNull = mitte == 0.0f ? std::min(scopeNull + 1, 1 << 20) : 0;
        if (spectrumCounter++ >= 511) {
            spectrumCounter = 0;
            // A ring of zeros has no spectrum to transform.
            const bool leer = scopeNull >= 1024;
            if (!leer) {
                const float* hw = getHann(1024);
                for (int j = 0; j < 1024; ++j)
                    fftIn[j] = hw[j] * scopeRing[(scopeCount + j) & 1023];
                fft.forwardPolar(fftIn, refMag, nullptr, 1024); // the display reads magnitudes only
            }
            for (int j = 0; j < 64; ++j) {
                float best = 0.0f;
                if (!leer)
                    for (int b = kSpektrum.lo[j]; b <= kSpektrum.hi[j]; ++b)
                        best = std::max(best, refMag[b] / 256.0f);
                const float db = leer ? kSpektrum.leer : std::clamp(20.0f * std::log10(0.00001f + best), -60.0f, 0.0f);
                const float old = spectrumDb[j];
                spectrumDb[j] = db > old ? 0.58f * db + 0.42f * old : 0.18f * db + 0.82f * old;
                display.spec[j] = spectrumDb[j];
            }
        }
    };
    // At rest every sample gives exact zeros: no voice and no de-click tail,
    // every filter the signal passes at zero, the distortion's buffers empty,
    // both stages past their last output and the delay and limiter rings
    // empty. Only what moves without sound is carried on.
    // Without a voice the filters' decay ends in a few values near the
    // smallest normal float that never reach zero; those go to zero here, far
    // below anything audible, so that the chain can come to rest. Not while
    // Smear still rings: it lends the phases of even such a faint input its
    // own magnitudes.
    bool smearLeer = true;
    if (aRuns && sweepBlur > 0.005f)
        for (int k = 0; k <= stageA.fftSize / 2 && smearLeer; ++k)
            smearLeer = stageA.smearL[k] == 0.0f && stageA.smearR[k] == 0.0f;
    if (smearLeer && !stimmenDa
        && std::none_of(declick, declick + 6, [](const DeclickTail& t) { return t.active; })) {
        auto klein = [](float& v) {
            if (std::fabs(v) < 1e-30f)
                v = 0.0f;
        };
        for (int ch = 0; ch < 2; ++ch)
            for (CytomicSVF* f : {&rumbleHp[ch], &bodyHp[ch], &formantF1[ch], &formantF2[ch], &sculptSvfA[ch],
                                  &sculptSvfB[ch], &sculptSvfC[ch], &emphasisShelf[ch], &dryLp[ch], &pocketBp[ch],
                                  &excite3k1[ch], &excite5k1[ch], &excite6k4[ch], &excite11k6[ch], &keyHp[ch]}) {
                klein(f->ic1eq);
                klein(f->ic2eq);
            }
        for (DcBlocker* dc : {&dcL, &dcR}) {
            klein(dc->out);
            klein(dc->lastIn);
        }
        // Tame's detections decay alike.
        if (!stageB.ruhig) {
            bool null = true;
            for (int i = 0; i <= stageB.fftSize / 2; ++i) {
                klein(stageB.detect[i]);
                klein(stageB.held[i]);
                null = null && stageB.detect[i] == 0.0f && stageB.held[i] == 0.0f;
            }
            stageB.ruhig = null;
        }
    }
    auto ruht = [](const CytomicSVF& s) { return s.ic1eq == 0.0f && s.ic2eq == 0.0f; };
    bool ruhe = ruhePfad && !stimmenDa && fltMode < 7 && !holdOn && holdFade <= 0.001f
                && std::fabs(freqShift) <= 0.25f && subNull >= 16384 && dcL.out == 0.0f && dcL.lastIn == 0.0f
                && dcR.out == 0.0f && dcR.lastIn == 0.0f;
    for (const DeclickTail& t : declick)
        ruhe = ruhe && !t.active;
    for (int ch = 0; ch < 2 && ruhe; ++ch) {
        ruhe = ruht(rumbleHp[ch]) && ruht(bodyHp[ch]) && ruht(keyHp[ch])
               && (formant <= 0.04f || (ruht(formantF1[ch]) && ruht(formantF2[ch])))
               && (fltMode < 1 || (ruht(sculptSvfA[ch]) && ruht(sculptSvfB[ch]) && ruht(sculptSvfC[ch])))
               && (!aRuns || (ruht(dryLp[ch]) && (gE < 0.05f || ruht(emphasisShelf[ch]))))
               && (!pocket || ruht(pocketBp[ch]))
               && (!exciter
                   || (ruht(excite3k1[ch]) && ruht(excite5k1[ch]) && ruht(excite6k4[ch]) && ruht(excite11k6[ch])))
               && (drive <= 0.005f || (midStill[ch] >= 64 && adaaX[ch] == 0.0f));
    }
    if (ruhe && aRuns) {
        ruhe = stageA.stille >= 2 * stageA.fftSize;
        if (sweepBlur > 0.005f)
            for (int k = 0; k <= stageA.fftSize / 2 && ruhe; ++k)
                ruhe = stageA.smearL[k] == 0.0f && stageA.smearR[k] == 0.0f;
    }
    if (ruhe && tameRuns)
        ruhe = stageB.stille >= 2 * stageB.fftSize && stageB.ruhig;
    for (int j = 0; j < 64 && ruhe; ++j)
        ruhe = limitL[j] == 0.0f && limitR[j] == 0.0f;
    if (ruhe) {
        ++ruheBloecke;
        int midSchritte = 0;
        float midMenge = 0.0f;
        for (int idx = 0; idx < n; ++idx) {
            motionPhase = frac(motionPhase + motionRate);
            sweepPhase = frac(sweepPhase + sweepRate);
            filterLfoPhase = frac(filterLfoPhase + lfoRate);
            if ((controlCounter & 31) == 0)
                steuere();
            ++controlCounter;
            // No voice sounds: the smoothed polyphony heads for 0, the count for 1.
            voiceStats[0] += (0.0f - voiceStats[0]) * (0.0f > voiceStats[0] ? 0.00415802f : 0.00046283007f);
            voiceStats[1] += (1.0f - voiceStats[1]) * (1.0f > voiceStats[1] ? 0.0051947832f : 0.00041657686f);
            const float pa = mono ? 0.0f : voiceStats[0];
            // The distortion at rest only counts its zeros; its integral at 0
            // follows the last drive of the block.
            const float menge = (1.0f - 0.82f * pa) * drive;
            if (menge > 0.005f) {
                ++midSchritte;
                midMenge = menge;
            }
            if (fltMode >= 1) {
                if (idx == n - 1) {
                    float cL, cR;
                    grenzen(cL, cR);
                }
                combWrite = (combWrite + 1) & 0x7ff;
            } else {
                display.fltCut = fltCut;
            }
            if (aRuns) {
                float r[2];
                const float fr = referenz(r);
                HopA h = hopA;
                h.refHz = fr;
                float oL, oR;
                tauscheA(0.0f, 0.0f, r[0], r[1], oL, oR, h);
            }
            holdL[holdWritePos] = 0.0f;
            holdR[holdWritePos] = 0.0f;
            holdWritePos = holdWritePos == 95999 ? 0 : holdWritePos + 1;
            holdFade += (0.0f - holdFade) * 0.003466189f;
            holdLevel *= 0.9999053f;
            if (holdLevel < 0.0001f)
                holdLevel = 0.0f;
            if (tameRuns) {
                float oL, oR;
                tauscheB(0.0f, 0.0f, oL, oR, hopB);
            }
            subDelay[subDelayWrite & kMaske] = 0.0f;
            subNull = std::min(subNull + 1, 1 << 20);
            subDelaySmooth += ((float)lat - subDelaySmooth) * 0.002600789f;
            ++subDelayWrite;
            limitGain = 1.0f < limitGain ? 1.0f : limitGain + (1.0f - limitGain) * 0.00046283007f;
            limitL[limitPos] = 0.0f;
            limitR[limitPos] = 0.0f;
            limitPos = (limitPos + 1) & 63;
            left[idx] = 0.0f;
            right[idx] = 0.0f;
            erfasse(idx, 0.0f, 0.0f);
        }
        if (midSchritte > 0)
            for (int ch = 0; ch < 2; ++ch) {
                midStill[ch] = std::min(midStill[ch] + midSchritte - 1, 1 << 20);
                processMidDistortionChannel(0.0f, ch, midMenge, L);
            }
    }
    for (int idx = 0; idx < (ruhe ? 0 : n); ++idx) {
        motionPhase = frac(motionPhase + motionRate);
        sweepPhase = frac(sweepPhase + sweepRate);
        filterLfoPhase = frac(filterLfoPhase + lfoRate);

        if ((controlCounter & 31) == 0)
            steuere();
        ++controlCounter;

        float sub = 0.0f;
        for (DeclickTail& t : declick) {
            if (!t.active)
                continue;
            sub += (std::cos(kPi * t.pos) + 1.0f) * 0.5f * t.value;
            t.pos += t.rate;
            if (t.pos >= 1.0f)
                t.active = false;
        }

        c = 0;
        float lmin = 20000.0f;
        for (int a = 0; a < nAktiv; ++a) {
            const Voice& v = voices[aktiv[a]];
            if (v.active && v.envLevel > 0.02f) {
                ++c;
                lmin = std::min(lmin, v.curHz);
            }
        }
        if (lmin <= 19000.0f)
            L = lmin;
        const float polyZiel = (mono || c < 2) ? 0.0f : std::min(1.0f, 0.5f * (float)(c - 1));
        const float zahlZiel = (float)std::max(c, 1);
        voiceStats[0] += (polyZiel - voiceStats[0]) * (polyZiel > voiceStats[0] ? 0.00415802f : 0.00046283007f);
        voiceStats[1] += (zahlZiel - voiceStats[1]) * (zahlZiel > voiceStats[1] ? 0.0051947832f : 0.00041657686f);
        const float pa = mono ? 0.0f : voiceStats[0];

        const float dm = (0.85f * pa + 0.2f * halo) * drive;
        const float ds = 1.0f + 2.2f * dm;
        const float beta = 0.14f * drive;
        const bool klingt =
            stimmenDa && (c > 0 || std::any_of(aktiv, aktiv + nAktiv, [this](int vi) { return voices[vi].active; }));
        const float tanhBeta = klingt && dm > 0.015f ? std::tanh(beta) : 0.0f;
        const float driveNorm = klingt && dm > 0.015f ? 1.0f / std::tanh(0.85f * ds) : 0.0f;
        const float vn = !klingt ? 0.0f : mono ? 0.52f : 0.46f / std::pow(voiceStats[1], 0.38f);
        float mainL = 0, mainR = 0, bodyL = 0, bodyR = 0, spL = 0, spR = 0;
        largest = 0.0f;
        float feNow = fe;

        for (int a = 0; a < nAktiv; ++a) {
            const int vi = aktiv[a];
            Voice& v = voices[vi];
            if (!v.active)
                continue;
            v.curHz += (v.targetHz - v.curHz) * glide;
            v.age += 1.0f / 48000.0f;
            v.fadeIn = std::min(v.fadeIn + 0.013888889f, 1.0f);
            v.transient *= transDecay;
            float env;
            if (v.gate) {
                env = v.age < A ? (1.0f - std::cos(kPi * v.age / A)) * 0.5f
                                : S + (1.0f - S) * std::exp(-(v.age - A) / decayTau);
            } else {
                v.releaseAge += 1.0f / 48000.0f;
                env = v.releaseLevel * std::exp(-v.releaseAge / relTau);
                if (env < 0.0001f) {
                    v.active = false;
                    v.envLevel = 0.0f;
                    continue;
                }
            }
            v.envLevel = env;
            if (env >= largest) {
                F = v.curHz;
                feNow = v.transient;
            }
            largest = std::max(largest, env);
            const float e = v.fadeIn * env * (0.35f + 0.65f * v.velocity);
            const float hz = v.curHz;

            // Sub.
            v.subPhase = frac(v.subPhase + hz / 48000.0);
            const float theta = (float)(kZweiPiD * v.subPhase);
            const float pp = std::clamp(1.0f - (hz - 175.0f) / 180.0f, 0.0f, 1.0f) * pinch;
            float s1, c1;
            sincosf(theta, &s1, &c1);
            const float s2 = 2.0f * s1 * c1, s3 = s1 * (3.0f - 4.0f * s1 * s1);
            float s = s1 + 0.48f * pp * s2 + 0.22f * pp * s3;
            if (pp > 0.02f) {
                // The normalisation follows the pitch only; kept while it stays.
                if (!(subNennerPp[vi] == pp)) {
                    subNennerPp[vi] = pp;
                    subNenner[vi] = tanhSchnell(1.0f + 0.9f * pp);
                }
                s = tanhSchnell(s * (1.0f + 0.9f * pp)) / subNenner[vi];
            }
            const float gs = std::clamp(1.35f - (hz - 95.0f) / 260.0f, 0.28f, 1.0f);
            float cw = 1.0f;
            if (pa > 0.05f && hz > 1.12f * L)
                cw = 0.2f * pa * std::exp(-(hz - L) / 140.0f) + 1.0f - pa;
            sub += s * subP * gs * cw * e * 0.54f;

            // Sparkle oscillators.
            if (sparkle > 0.01f) {
                float w = std::clamp(1.0f - (hz - 260.0f) / 180.0f, 0.0f, 1.0f);
                double dt = 4.0 * hz / 48000.0;
                if (w > 0.001f && dt < 0.22) {
                    const double t = frac(4.0 * v.subPhase);
                    const float x = (float)((2.0 * t - 1.0) - blep(t, dt));
                    const float h = sSpark4.hp(v.sparkFilt4, x);
                    const float val = w * e * (0.2f + 0.22f * mCeps) * sparkle * h;
                    spL += val;
                    spR += val;
                }
                w = std::clamp(1.0f - (hz - 860.0f) / 280.0f, 0.0f, 1.0f) * std::clamp((hz - 175.0f) / 130.0f, 0.0f, 1.0f);
                dt = 2.0 * hz / 48000.0;
                if (w > 0.001f && dt < 0.12) {
                    const double t = frac(2.0 * v.subPhase);
                    const float x = (float)((2.0 * t - 1.0) - blep(t, dt));
                    const float h = sSpark2.hp(v.sparkFilt2, x);
                    const float val = w * e * (0.22f + 0.22f * mCeps + 0.18f * halo) * sparkle * h;
                    spL += val * (1.0f - 0.45f * v.pan * width);
                    spR += val * (1.0f + 0.45f * v.pan * width);
                }
            }

            // Punch and the attack transient.
            float duck = 1.0f, tr = 0.0f;
            if (v.age < 1.4f * T) {
                const float x = std::clamp(v.age / T, 0.0f, 1.0f);
                if (snap > 0.01f) {
                    const float ss = x * x * (3.0f - 2.0f * x);
                    duck = 1.0f - 0.68f * snap * (1.0f - ss);
                    if (!v.attackDone) {
                        const int i = (int)v.attackPos;
                        if (i > 1021) {
                            v.attackDone = true;
                        } else {
                            const double rate = std::clamp((double)hz / baseHz, 0.55, 2.2);
                            const float t = (float)(v.attackPos - i);
                            const float* aw = d.attackWave;
                            const float a = hermite(aw[std::max(i - 1, 0)], aw[i], aw[i + 1], aw[i + 2], t);
                            const Svf sa = variabel(std::max(1.25f * hz, 120.0f), 1.4144272f, 16.0f);
                            const float h = sa.hp(v.attackFilt, a);
                            v.attackPos += rate;
                            tr = (0.6f * v.velocity + 0.4f) * (std::cos(kPi * x) + 1.0f) * 0.5f * h * snap * 0.85f;
                        }
                    }
                }
            }

            const float pL = 1.0f - 0.34f * width * v.pan, pR = 1.0f + 0.34f * width * v.pan;
            float zL = tr * pL, zR = tr * pR;

            // Oscillator bank.
            float bankL = 0.0f, bankR = 0.0f;
            for (int j = 0; j < unison; ++j) {
                const double dt = uniRatio[j] * (double)hz / 48000.0;
                if (dt >= 0.46)
                    continue;
                double phi = v.uniPhaseL[j] + dt;
                const bool wrapped = phi >= 1.0;
                if (wrapped)
                    phi -= std::floor(phi);
                v.uniPhaseL[j] = phi;
                float y = bankWelle(oscWave, phi, v.uniPhaseR[j], dt, wrapped, oscShape, pw);
                if (std::fabs(tilt) > 0.02f)
                    y = tilt > 0.0f ? tanhSchnell(y * (1.0f + 0.85f * tilt)) : y * (1.0f - 0.22f * std::fabs(tilt));
                bankL += uniGL[j] * y;
                bankR += uniGR[j] * y;
            }
            zL += bankL * lv * 0.52f * pL;
            zR += bankR * lv * 0.52f * pR;
            float uL = bankL * lv * 0.28f * pL, uR = bankR * lv * 0.28f * pR;

            // Resynthesis: the partials up to the first one at or above 22320 Hz.
            if (resynth > 0.01f) {
                // Increments, count and top fade follow the pitch; kept while it stays.
                PartialCache& pc = partialCache[vi];
                if (pc.hz != hz) {
                    pc.hz = hz;
                    int anz = 0;
                    while (anz < 64 && fMul[anz] * hz < 22320.0f)
                        ++anz;
                    pc.anz = anz;
                    for (int k = 0; k < anz; ++k) {
                        const float f = fMul[k] * hz;
                        pc.inc[k] = (double)f * (kZweiPiD / 48000.0);
                        pc.fade[k] = f > 19200.0f ? (std::cos(kPi * (f - 19200.0f) / 3120.0f) + 1.0f) * 0.5f : 1.0f;
                    }
                }
                const int anz = pc.anz;
                float wert[64], su[4];
                teiltoene(fft.istBreit(), v.partialPhase, pc.inc, liveGain, pc.fade, spL_, spR_, bodyW, wert, anz, su);
                zL += su[0] * pL;
                zR += su[1] * pR;
                uL += su[2] * pL;
                uR += su[3] * pR;
            }

            // Halo: the multiples of the sub phase by rotation, sin(M.theta +- delta).
            if (halo > 0.005f) {
                const std::complex<float> z1(c1, s1), z2 = z1 * z1, z3 = z2 * z1, z6 = z3 * z3;
                const std::complex<float> zm[5] = {z2, z3, z2 * z2, z6, z6 * z3};
                float sd1, cd1;
                sincosf(0.9f * v.age * width, &sd1, &cd1);
                const std::complex<float> w1(cd1, sd1);
                std::complex<float> wj = w1;
                for (int j = 0; j < 5; ++j, wj *= w1) {
                    const float hf = (float)kMults[j] * hz;
                    if (hf >= 20640.0f)
                        break;
                    float g = kGains[j] * halo;
                    if (j == 1 || j == 3 || j == 4) {
                        // The weight only changes with the pitch while root and key stay.
                        if (haloHz[vi][j] != hf) {
                            haloHz[vi][j] = hf;
                            haloSchwere[vi][j] = 0.68f + 0.32f * scaleGravityBoost(hf, rootHz);
                        }
                        g *= haloSchwere[vi][j];
                    }
                    const float sm = zm[j].imag(), cm = zm[j].real();
                    const float hL = (sm * wj.real() + cm * wj.imag()) * g * pL;
                    const float hR = (sm * wj.real() - cm * wj.imag()) * g * pR;
                    uL += hL;
                    uR += hR;
                    if (hf > 1800.0f) {
                        spL += hL * 0.55f;
                        spR += hR * 0.55f;
                    }
                }
            }

            if (dm > 0.015f) {
                zL = zL * (1.0f - dm) + dm * 0.85f * (tanhSchnell(zL * ds + beta) - tanhBeta) * driveNorm;
                zR = zR * (1.0f - dm) + dm * 0.85f * (tanhSchnell(zR * ds + beta) - tanhBeta) * driveNorm;
            }
            mainL += zL * duck * e * vn;
            mainR += zR * duck * e * vn;
            bodyL += uL * e * vn * 0.75f;
            bodyR += uR * e * vn * 0.75f;
        }
        fe = feNow;

        // ---- Output chain ----
        if (noise > 0.005f && largest > 0.002f) {
            const float nL = randBipolar();
            const float nR = randBipolar();
            const float bL = sGrainL.bpOut(grainFilt[0], nL);
            const float bR = sGrainR.bpOut(grainFilt[1], nR);
            mainL += gritPegel * largest * bL + mainL * bL * gritRing;
            mainR += gritPegel * largest * bR + mainR * bR * gritRing;
        }
        float y[2];
        const float mainB[2] = {mainL, mainR}, bodyB[2] = {bodyL, bodyR};
        float hp[2], dd[2];
        if (paare) {
            const __m128 h = pRumble.hp(rumbleHp, paar(mainL, mainR));
            hp[0] = links(h);
            hp[1] = rechts(h);
        } else {
            for (int ch = 0; ch < 2; ++ch)
                hp[ch] = sRumble.hp(rumbleHp[ch], mainB[ch]);
        }
        processMidDistortionStereo(hp, (1.0f - 0.82f * pa) * drive, L, dd);
        if (paare) {
            const __m128 kb = _mm_set1_ps(0.32f + 0.25f * formant + 0.2f * pa);
            __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.82f), paar(dd[0], dd[1])),
                                  _mm_mul_ps(kb, pBody.hp(bodyHp, paar(bodyL, bodyR))));
            if (formant > 0.04f) {
                const __m128 b1 = pF1.bpOut(formantF1, v), b2 = pF2.bpOut(formantF2, v);
                v = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(1.0f - 0.24f * formant)),
                               _mm_mul_ps(_mm_set1_ps(formant), _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.64f), b1),
                                                                           _mm_mul_ps(_mm_set1_ps(0.54f), b2))));
            }
            y[0] = links(v);
            y[1] = rechts(v);
        } else {
            for (int ch = 0; ch < 2; ++ch) {
                float v = 0.82f * dd[ch] + (0.32f + 0.25f * formant + 0.2f * pa) * sBody.hp(bodyHp[ch], bodyB[ch]);
                if (formant > 0.04f)
                    v = v * (1.0f - 0.24f * formant)
                        + formant * (0.64f * sF1.bpOut(formantF1[ch], v) + 0.54f * sF2.bpOut(formantF2[ch], v));
                y[ch] = v;
            }
        }

        if (fltMode >= 1) {
            float cL, cR;
            grenzen(cL, cR);
            processSculptFilterStereo(y, fltMode, cL, cR, fltReso, F, paare);
            combWrite = (combWrite + 1) & 0x7ff;
        } else {
            display.fltCut = fltCut;
        }

        if (aRuns) {
            float r[2];
            const float fr = referenz(r);
            float in[2] = {y[0], y[1]};
            if (gE >= 0.05f) {
                if (paare) {
                    __m128 bp, lp;
                    const __m128 x = paar(y[0], y[1]);
                    pShelf.lauf(emphasisShelf, x, bp, lp);
                    const __m128 k = _mm_set1_ps(sShelf.k), a = _mm_set1_ps(shelfA);
                    const __m128 v = _mm_add_ps(
                        _mm_add_ps(_mm_mul_ps(_mm_mul_ps(a, a), _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(k, bp)), lp)),
                                   _mm_mul_ps(_mm_mul_ps(k, a), bp)),
                        lp);
                    in[0] = links(v);
                    in[1] = rechts(v);
                } else {
                    for (int ch = 0; ch < 2; ++ch) {
                        float bp, lp;
                        sShelf.lauf(emphasisShelf[ch], y[ch], bp, lp);
                        const float k = sShelf.k;
                        in[ch] = shelfA * shelfA * (y[ch] - k * bp - lp) + k * shelfA * bp + lp;
                    }
                }
            }
            HopA h = hopA;
            h.refHz = fr;
            float oL, oR;
            tauscheA(in[0], in[1], r[0], r[1], oL, oR, h);
            const int di = (stageA.writePos - stageA.fftSize) & kMaske;
            float dL, dR;
            if (paare) {
                const __m128 dd2 = pDry.lp(dryLp, paar(stageA.inL[di], stageA.inR[di]));
                dL = links(dd2);
                dR = rechts(dd2);
            } else {
                dL = sDry.lp(dryLp[0], stageA.inL[di]);
                dR = sDry.lp(dryLp[1], stageA.inR[di]);
            }
            const float fA = stageA.wetFade;
            y[0] = y[0] * (1.0f - fA) + fA * (0.45f * focusMix * dL + oL);
            y[1] = y[1] * (1.0f - fA) + fA * (0.45f * focusMix * dR + oR);
        }

        if (pocket) {
            const float a = (1.0f - 0.72f * pa) * 0.45f;
            if (paare) {
                const __m128 x = paar(y[0], y[1]);
                const __m128 v = _mm_sub_ps(x, _mm_mul_ps(_mm_set1_ps(a), pPocket.bpOut(pocketBp, x)));
                y[0] = links(v);
                y[1] = rechts(v);
            } else {
                y[0] -= a * sPocket.bpOut(pocketBp[0], y[0]);
                y[1] -= a * sPocket.bpOut(pocketBp[1], y[1]);
            }
        }

        // Hold loop.
        if (!holdOn) {
            holdL[holdWritePos] = y[0];
            holdR[holdWritePos] = y[1];
            holdWritePos = (holdWritePos + 1) % 96000;
        }
        holdFade += ((holdOn ? 1.0f : 0.0f) - holdFade) * 0.003466189f;
        holdLevel *= 0.9999053f;
        if (holdLevel < 0.0001f)
            holdLevel = 0.0f;
        if (holdFade > 0.001f && holdLoopLen > 511) {
            double rate = std::clamp((double)F / std::max(holdRefHz, 27.5f), 0.25, 4.0);
            glitchPhase += (6.0 * glitch + 2.5) / 48000.0;
            if (glitchPhase >= 1.0)
                glitchPhase -= 1.0;
            if (glitch > 0.02f) {
                rate *= 1.0 + 0.22 * glitch * std::sin(kZweiPiD * glitchPhase);
                if (glitch > 0.45f && glitchPhase > 0.72)
                    rate = -rate;
            }
            const double sp = glitch > 0.55f ? glitchPhase : 0.0;
            int len = holdLoopLen;
            if (sp > 0.38 && sp < 0.68)
                len = std::max(1024, (int)((float)len * (1.0f - 0.72f * glitch)));
            holdPos += rate;
            while (holdPos >= len)
                holdPos -= len;
            while (holdPos < 0.0)
                holdPos += len;
            const int s0 = holdLoopStart;
            auto ringIdx = [](long long i) { return (int)(((i % 96000) + 96000) % 96000); };
            auto lies = [&](const std::vector<float>& ring) {
                const double pp = holdPos;
                const int u = (int)pp;
                const float t = (float)(pp - u);
                float x[4];
                for (int m = -1; m <= 2; ++m) {
                    const int wi = (((u + m) % len) + len) % len;
                    x[m + 1] = ring[ringIdx((long long)s0 + wi)];
                }
                float val = hermite(x[0], x[1], x[2], x[3], t);
                if (pp > len - 128) {
                    const double q = pp - len;
                    const double b = std::floor(q);
                    const float t2 = (float)(q - b);
                    float z[4];
                    for (int m = -1; m <= 2; ++m)
                        z[m + 1] = ring[ringIdx((long long)s0 + (long long)b + m)];
                    const float w = (float)((pp - (len - 128)) / 128.0);
                    val = val * (1.0f - w) + hermite(z[0], z[1], z[2], z[3], t2) * w;
                }
                return val;
            };
            const float sL = lies(holdL), sR = lies(holdR);
            const float zL = sHold.hp(holdHp[0], shifterL.process(sL, freqShift, 48000.0f));
            const float zR = sHold.hp(holdHp[1], shifterR.process(sR, -0.92f * freqShift, 48000.0f));
            const float lev = std::max(holdLevel, largest);
            y[0] = y[0] * (1.0f - holdFade) + holdFade * lev * zL;
            y[1] = y[1] * (1.0f - holdFade) + holdFade * lev * zR;
            display.capHead = (float)(holdPos / len);
        } else if (std::fabs(freqShift) > 0.25f) {
            y[0] = sHold.hp(holdHp[0], shifterL.process(y[0], freqShift, 48000.0f));
            y[1] = sHold.hp(holdHp[1], shifterR.process(y[1], freqShift, 48000.0f));
        }

        if (tameRuns) {
            float oL, oR;
            tauscheB(y[0], y[1], oL, oR, hopB);
            const float fB = stageB.wetFade;
            y[0] = y[0] * (1.0f - fB) + fB * oL;
            y[1] = y[1] * (1.0f - fB) + fB * oR;
        }

        const float spB[2] = {spL, spR};
        const float keyHz = std::clamp(0.62f * L, 68.0f, 640.0f);
        if (keyHz != keyHzZuletzt) {
            keyHzZuletzt = keyHz;
            keySvf = variabel(keyHz, 1.4144272f, 16.0f);
        }
        const Svf& sKey = keySvf;
        if (paare && !(keyPaarHz == keyHz)) {
            keyPaarHz = keyHz;
            pKey = SvfPaar(keySvf);
        }
        // The exciter's first filter on both channels, then its shaper on
        // both at once, then the rest per channel (the channels share nothing).
        bool exAn[2];
        float xiEx[2] = {0.0f, 0.0f}, h1[2] = {0.0f, 0.0f}, zEx[2] = {0.0f, 0.0f};
        for (int ch = 0; ch < 2; ++ch) {
            const float s = ch == 0 ? -1.0f : 1.0f;
            const bool exRuhe = excite3k1[ch].ic1eq == 0.0f && excite3k1[ch].ic2eq == 0.0f && excite5k1[ch].ic1eq == 0.0f
                                && excite5k1[ch].ic2eq == 0.0f && excite6k4[ch].ic1eq == 0.0f
                                && excite6k4[ch].ic2eq == 0.0f && excite11k6[ch].ic1eq == 0.0f
                                && excite11k6[ch].ic2eq == 0.0f;
            exAn[ch] = exciter && !(exRuhe && y[ch] == 0.0f && spB[ch] == 0.0f);
            if (exAn[ch]) {
                const float rho = aRuns ? 0.35f : 1.0f;
                xiEx[ch] = y[ch] + (1.0f + 0.18f * s * width) * spB[ch] * rho;
            }
        }
        // Both channels in lanes while both run.
        const bool exPaar = paare && exAn[0] && exAn[1];
        if (exPaar) {
            const __m128 h = pEx3.hp(excite3k1, paar(xiEx[0], xiEx[1]));
            h1[0] = links(h);
            h1[1] = rechts(h);
        } else {
            for (int ch = 0; ch < 2; ++ch)
                if (exAn[ch])
                    h1[ch] = sEx3.hp(excite3k1[ch], xiEx[ch]);
        }
        if (exAn[0] || exAn[1]) {
            if (fft.istBreit())
                funkelnAvx2(h1, exDrive, 0.16f * sparkle, zEx);
            else
                funkelnSchmal(h1, exDrive, 0.16f * sparkle, zEx);
        }
        float b5[2] = {}, h6[2] = {}, h11[2] = {};
        if (exPaar) {
            const __m128 z = paar(zEx[0], zEx[1]);
            const __m128 b = pEx5.bpOut(excite5k1, z), h = pEx6.hp(excite6k4, z), e = pEx11.hp(excite11k6, z);
            b5[0] = links(b);
            b5[1] = rechts(b);
            h6[0] = links(h);
            h6[1] = rechts(h);
            h11[0] = links(e);
            h11[1] = rechts(e);
        } else {
            for (int ch = 0; ch < 2; ++ch)
                if (exAn[ch]) {
                    b5[ch] = sEx5[ch].bpOut(excite5k1[ch], zEx[ch]);
                    h6[ch] = sEx6[ch].hp(excite6k4[ch], zEx[ch]);
                    h11[ch] = sEx11.hp(excite11k6[ch], zEx[ch]);
                }
        }
        bool keyAn[2];
        for (int ch = 0; ch < 2; ++ch) {
            if (exAn[ch]) {
                const float z = zEx[ch];
                y[ch] += exTa * (0.58f * h11[ch] + 0.68f * h6[ch] + 0.34f * z + 0.38f * b5[ch])
                         + halo * (0.2f * h6[ch] + 0.18f * h11[ch]);
            }
            keyAn[ch] = !(y[ch] == 0.0f && keyHp[ch].ic1eq == 0.0f && keyHp[ch].ic2eq == 0.0f);
        }
        if (paare && keyAn[0] && keyAn[1]) {
            const __m128 v = pKey.hp(keyHp, paar(y[0], y[1]));
            y[0] = links(v);
            y[1] = rechts(v);
        } else {
            for (int ch = 0; ch < 2; ++ch)
                if (keyAn[ch])
                    y[ch] = sKey.hp(keyHp[ch], y[ch]);
        }

        // Output stage.
        const int w = subDelayWrite;
        subDelay[w & kMaske] = sub;
        subNull = sub == 0.0f ? std::min(subNull + 1, 1 << 20) : 0;
        subDelaySmooth += ((float)lat - subDelaySmooth) * 0.002600789f;
        const int si = (int)subDelaySmooth;
        const float sf = subDelaySmooth - (float)si;
        const float sd = ((1.0f - sf) * subDelay[(w - si) & kMaske] + sf * subDelay[(w - si - 1) & kMaske]) * tg;
        ++subDelayWrite;
        float x[2] = {(y[0] + sd) * volGain, (y[1] + sd) * volGain};
        DcBlocker* dc[2] = {&dcL, &dcR};
        for (int ch = 0; ch < 2; ++ch) {
            dc[ch]->out = 0.9984292f * dc[ch]->out + (x[ch] - dc[ch]->lastIn);
            dc[ch]->lastIn = x[ch];
            float v = dc[ch]->out;
            const float r = v / 0.855f;
            if (std::fabs(r) > 0.9f)
                v = (r >= 0.0f ? 1.0f : -1.0f) * 0.855f * (0.9f + 0.1f * std::tanh((std::fabs(r) - 0.9f) / 0.1f));
            x[ch] = v;
        }
        const float pk = std::max(std::fabs(x[0]), std::fabs(x[1]));
        const float target = pk > 0.855f ? 0.855f / pk : 1.0f;
        limitGain = target < limitGain ? target : limitGain + (1.0f - limitGain) * 0.00046283007f;
        limitL[limitPos] = x[0];
        limitR[limitPos] = x[1];
        limitPos = (limitPos + 1) & 63;
        const float outL = limitL[limitPos] * limitGain;
        const float outR = limitR[limitPos] * limitGain;
        left[idx] = outL;
        right[idx] = outR;

        erfasse(idx, outL, outR);
    }

    display.f0 = F;
    display.note = startKey;
    display.vox = c;
    display.envNow = largest;
    display.capOn = holdOn ? 1 : 0;
    display.corr = std::clamp(correlation, -1.0f, 1.0f);
    {
        const int start = holdOn ? holdLoopStart : (holdWritePos - holdLoopLen + 96000) % 96000;
        const int step = std::max(holdLoopLen, 64);
        for (int j = 0; j < 64; ++j) {
            const int acc = j * step;
            const int base = (start + acc / 64) % 96000;
            float v = 0.0f;
            for (int m = 0; m < 16; ++m) {
                const int xx = base + 8 * m < 96000 ? base + 8 * m : base + 8 * m - 96000;
                v = std::max(v, 0.5f * (std::fabs(holdL[xx]) + std::fabs(holdR[xx])));
            }
            display.stem[j] = std::clamp(1.6f * v, 0.0f, 1.0f);
        }
    }
    published[schreibSlot] = display;
    schreibSlot = publishIndex.exchange(schreibSlot | 4, std::memory_order_acq_rel) & 3;
}

} // namespace qivhettle
