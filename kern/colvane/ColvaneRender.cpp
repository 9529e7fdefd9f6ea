// The audio half of the Colvane engine: voices (body, partials, shapers),
// chorus, reverb and the output stage. Per-voice constants are worked out
// once per 32-sample piece; per sample only running phases and filters run.
#include "ColvaneKern.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qivcolvane {

namespace {

constexpr double kZweiPiD = 6.283185307179586476925;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kFs = 48000.0f;

float klemme(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }

// The rational curve reaches 1 with zero slope at ±3 and overshoots beyond
// it, so it is held at ±1 from there.
float sc(float v)
{
    if (v < -3.0f) return -1.0f;
    if (v > 3.0f) return 1.0f;
    return klemme(v * (v * v + 27.0f) / (9.0f * v * v + 27.0f), -1.0f, 1.0f);   // rounding near ±3
}

void weiter(double& phase, double schritt)
{
    phase += schritt;
    if (phase >= kZweiPiD) phase -= kZweiPiD;
}

uint32_t bitsVon(float f) { return __builtin_bit_cast(uint32_t, f); }
uint64_t bitsVon(double f) { return __builtin_bit_cast(uint64_t, f); }
float alsFloat(uint32_t u) { return __builtin_bit_cast(float, u); }
double alsDouble(uint64_t u) { return __builtin_bit_cast(double, u); }
uint32_t maske(bool b) { return 0u - static_cast<uint32_t>(b); }
uint64_t maske64(bool b) { return 0u - static_cast<uint64_t>(b); }

// One turn off a phase that is never negative, without a branch: the same
// value as `weiter`.
double faltePhase(double p)
{
    return p - alsDouble(bitsVon(kZweiPiD) & maske64(bitsVon(p) >= bitsVon(kZweiPiD)));
}

// Cheap sine for the unison copies, exact enough beside the first copy.
float polySin(float x)
{
    // Without branches: the phases fold unpredictably. The folds compare the
    // bit patterns of values that are never negative (ordered as integers)
    // and select by masks, so the loop vectorises and gives the values of
    // the branches.
    x -= alsFloat(bitsVon(2.0f * kPi) & maske(bitsVon(x) > bitsVon(kPi)));
    const float ax = std::fabs(x);
    const float b = kPi - ax;
    const uint32_t m = maske(bitsVon(b) < bitsVon(ax));
    const float y = alsFloat((bitsVon(b) & m) | (bitsVon(ax) & ~m));
    const float y2 = y * y;
    const float p = y * (1.0f - y2 * (0.16666667f - y2 * (0.008333333f - y2 * (0.0001984127f - y2 * 2.7557319e-6f))));
    return std::copysign(p, x);
}

// The sine of float arguments worked out in doubles: reduced by the nearest
// multiple of pi (split in two parts), then the odd series to r^15, whose
// error at pi/2 is far below a float's step. Rounded to float it is the
// correctly rounded sine nearly always (the library's float sine misses
// that by a step now and then). Four lanes at once, and one alone by the
// same operations.
typedef double D4 __attribute__((vector_size(32)));
typedef float G4 __attribute__((vector_size(16)));
typedef long long Q4 __attribute__((vector_size(32)));

template <class T>
[[gnu::always_inline]] inline T sinusReihe(T r)
{
    // r - r^3 (1/3! - r^2/5! + ... - r^12/15!), the bracket by pairs of
    // terms so that its steps do not wait on one another
    const T r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const T a0 = 1.0 / 6.0 - r2 * (1.0 / 120.0), a1 = 1.0 / 5040.0 - r2 * (1.0 / 362880.0);
    const T a2 = 1.0 / 39916800.0 - r2 * (1.0 / 6227020800.0);
    const T b0 = a0 + r4 * a1, b1 = a2 + r4 * (1.0 / 1307674368000.0);
    return r - (r * r2) * (b0 + r8 * b1);
}

constexpr double kDrehZahl = 6755399441055744.0; // 2^52 + 2^51: adding it rounds to a whole number
constexpr double kEinsDurchPi = 0.31830988618379067154;
constexpr double kPiHoch = 3.141592653589793116, kPiTief = 1.2246467991473532072e-16;

[[gnu::always_inline]] inline G4 sinusVier(G4 xf)
{
    const D4 x = __builtin_convertvector(xf, D4);
    const D4 t = x * kEinsDurchPi + kDrehZahl;
    const D4 n = t - kDrehZahl;
    const D4 s = sinusReihe((x - n * kPiHoch) - n * kPiTief);
    // an odd multiple of pi turns the sign
    const Q4 vorzeichen = ((Q4)t & 1) << 63;
    return __builtin_convertvector((D4)((Q4)s ^ vorzeichen), G4);
}

// sc in four lanes: the same quotient, the bounds by selection.
[[gnu::always_inline]] inline G4 scVier(G4 v)
{
    const G4 eins = { 1.0f, 1.0f, 1.0f, 1.0f };
    G4 q = v * (v * v + 27.0f) / (9.0f * v * v + 27.0f);
    // klemme's order, so that a NaN comes out as -1 there too
    q = -eins < q ? q : -eins;
    q = q < eins ? q : eins;
    q = v < -3.0f ? -eins : q;
    return v > 3.0f ? eins : q;
}

// The sine of four doubles, with the same reduction, for float results.
[[gnu::always_inline]] inline D4 sinusVierD(D4 x)
{
    const D4 t = x * kEinsDurchPi + kDrehZahl;
    const D4 n = t - kDrehZahl;
    const D4 s = sinusReihe((x - n * kPiHoch) - n * kPiTief);
    return (D4)((Q4)s ^ (((Q4)t & 1) << 63));
}

[[gnu::always_inline]] inline float sinusEins(float xf)
{
    const double x = xf;
    const double t = x * kEinsDurchPi + kDrehZahl;
    const double n = t - kDrehZahl;
    const double s = sinusReihe((x - n * kPiHoch) - n * kPiTief);
    return static_cast<float>(alsDouble(bitsVon(s) ^ ((bitsVon(t) & 1) << 63)));
}

// The spectrum's fixed powers of the harmonic numbers, worked out once by
// the same calls the per-tick formulas made.
struct Potenzen {
    float h09[25], h07[25], i078[22];
    Potenzen()
    {
        for (int h = 0; h < 25; ++h) {
            h09[h] = std::pow(static_cast<float>(h), 0.9f);
            h07[h] = std::pow(static_cast<float>(h), 0.7f);
        }
        for (int i = 0; i < 22; ++i) i078[i] = std::pow(i + 1.0f, 0.78f);
    }
};
const Potenzen& potenzen()
{
    static const Potenzen p;
    return p;
}

constexpr float kKoeffA[6] = { 0.0366815f, 0.27463177f, 0.5610987f, 0.76974183f, 0.89226085f, 0.96209455f };
constexpr float kKoeffB[6] = { 0.13654763f, 0.42313862f, 0.67754006f, 0.83988965f, 0.931542f, 0.9878164f };

// One step of the bandpass with coefficients worked out beforehand.
float band(CytomicSVF& f, float x, const float* a)
{
    const float d = x - f.ic2;
    const float b = a[0] * f.ic1 + a[1] * d;
    const float low = f.ic2 + a[1] * f.ic1 + a[2] * d;
    f.ic1 = 2.0f * b - f.ic1;
    f.ic2 = 2.0f * low - f.ic2;
    return b;
}

// Turns partial i's (cos, sin) pair on by one step and returns the new sine.
// The pairs lie in rows, not interleaved: a vectorised loop over interleaved
// pairs is built with fused complex multiply-adds, whose bits differ.
float dreheWeiter(float (&z)[2][22], const float (&d)[2][22], int i)
{
    const float c = z[0][i] * d[0][i] - z[1][i] * d[1][i];
    const float sn = z[0][i] * d[1][i] + z[1][i] * d[0][i];
    z[0][i] = c;
    z[1][i] = sn;
    return sn;
}

float leseLinear(const float* buf, int maske, float pos)
{
    const float f = std::floor(pos);
    const int i = static_cast<int>(f) & maske;
    const float t = pos - f;
    return buf[i] + (buf[(i + 1) & maske] - buf[i]) * t;
}

} // namespace

// Each section: y = a x + s, s = x - a y.
inline __attribute__((always_inline)) void Halbband::paar(float xa, float xb, float& ya, float& yb)
{
    typedef float F2 __attribute__((vector_size(8)));
    F2 x = { xa, xb };
    for (int i = 0; i < 6; ++i) {
        const F2 a = { kKoeffA[i], kKoeffB[i] };
        F2 st;
        __builtin_memcpy(&st, s[i], sizeof st);
        const F2 y = a * x + st;
        const F2 z = x - a * y;
        __builtin_memcpy(s[i], &z, sizeof z);
        x = y;
    }
    ya = x[0];
    yb = x[1];
}

inline __attribute__((always_inline)) void HalbbandPaar::paar(const float (&xe)[4], float (&ye)[4])
{
    typedef float F4 __attribute__((vector_size(16)));
    F4 x;
    __builtin_memcpy(&x, xe, sizeof x);
    for (int i = 0; i < 6; ++i) {
        const F4 a = { kKoeffA[i], kKoeffB[i], kKoeffA[i], kKoeffB[i] };
        F4 st;
        __builtin_memcpy(&st, s[i], sizeof st);
        const F4 y = a * x + st;
        const F4 z = x - a * y;
        __builtin_memcpy(s[i], &z, sizeof z);
        x = y;
    }
    __builtin_memcpy(ye, &x, sizeof x);
}

float CytomicSVF::bandpass(float x, float fc, float q, float fs)
{
    const float f = std::min(0.44f * fs, std::max(35.0f, fc));
    const float g = std::tan(kPi * f / fs);
    const float k = 1.0f / std::max(0.5f, q);
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float d = x - ic2;
    const float band = a1 * ic1 + a2 * d;
    const float low = ic2 + a2 * ic1 + a3 * d;
    ic1 = 2.0f * band - ic1;
    ic2 = 2.0f * low - ic2;
    return band;
}

float CytomicSVF::lowshelf(float x, float fc, float gain, float fs)
{
    const float f = klemme(fc, 25.0f, 400.0f);
    const float A = std::sqrt(std::max(0.25f, gain));
    const float g = std::tan(kPi * f / fs) / std::sqrt(A);
    const float k = 1.41421356f;
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float d = x - ic2;
    const float band = a1 * ic1 + a2 * d;
    const float low = ic2 + a2 * ic1 + a3 * d;
    ic1 = 2.0f * band - ic1;
    ic2 = 2.0f * low - ic2;
    return x + k * (A - 1.0f) * band + (A * A - 1.0f) * low;
}

namespace {
// The comb's step, inlined into the voice loop of each build.
[[gnu::always_inline]] inline float kammSchritt(CombLine& c, float x, float delay, float feedback, float damp)
{
    float* buf = c.buf;
    int32_t& w = c.w;
    float& state = c.state;
    const float d = klemme(delay, 4.0f, 2044.0f);
    const int i = static_cast<int>(d);
    const float f = d - static_cast<float>(i);
    const float a = buf[(w - i) & 2047];
    const float y = a + (buf[(w - i - 1) & 2047] - a) * f;
    state = y + (state - y) * damp;
    buf[w] = sc(state * feedback + x);
    w = (w + 1) & 2047;
    return y;
}
} // namespace

float CombLine::process(float x, float delay, float feedback, float damp)
{
    return kammSchritt(*this, x, delay, feedback, damp);
}

// What every voice of one piece shares.
struct ColvaneKern::Stueck {
    float bronze, comb, ring, fold, vowel, chord, colour, reso, sub, drive, fury, sustain, spread;
    float attack, decayTau, releaseTau;
    int U;
    float ratio[4], gl[4], gr[4], norm;
    float g[kPartials];
    float cb, shelfGain, fundLvl, oktLvl;
    float shelf[4];   // a1, a2, a3, A
    bool foldAn, scope, parallel;
    float vowelE, kd, cd;
};

// One voice's envelope and body over a piece, worked out before the rest of
// the voice: the body's feedback through its sines is a chain of latencies
// that, with the voices side by side, runs for all of them at once.
struct ColvaneKern::Koerper {
    float x[32], xs[32], level[32], halo[32][2];
    int ende; // the sample at which the voice fell silent, else the piece's length
};

void ColvaneKern::rechne(float* L, float* R, int n)
{
    applyPendingPresetReset();
    if (n < 1 || !L || !R) return;
    std::fill(L, L + n, 0.0f);
    std::fill(R, R + n, 0.0f);

    Stueck s;
    s.bronze = param(P_BRONZE) * 0.01f;
    s.comb = param(P_COMB) * 0.01f;
    s.ring = param(P_RING) * 0.01f;
    s.fold = param(P_FOLD) * 0.01f;
    s.vowel = param(P_VOWEL) * 0.01f;
    s.chord = param(P_CHORD) * 0.01f;
    s.colour = param(P_COLOR) * 0.01f;
    s.reso = param(P_RESO) * 0.01f;
    s.sub = param(P_SUB) * 0.01f;
    s.drive = param(P_DRIVE) * 0.01f;
    s.fury = param(P_FURY) * 0.01f;
    s.sustain = param(P_SUSTAIN) * 0.01f;
    const float damp = param(P_DAMP) * 0.01f;
    s.spread = param(P_SPREAD) * 0.01f;
    s.attack = std::max(0.0001f, param(P_ATTACK) * 0.001f);
    s.decayTau = std::max(0.015f, param(P_DECAY) * 0.001f);
    s.releaseTau = std::max(0.025f, 0.38f * param(P_DECAY) * 0.001f);
    const float G = std::pow(10.0f, param(P_VOL) / 20.0f) * presetTrimLin.load(std::memory_order_relaxed);

    s.U = std::clamp(static_cast<int>(std::lround(param(P_UNISON))), 1, 4);
    for (int u = 0; u < 4; ++u) s.ratio[u] = s.gl[u] = s.gr[u] = 1.0f;
    if (s.U >= 2) {
        const float detune = param(P_DETUNE);
        for (int u = 0; u < s.U; ++u) {
            const float pos = 2.0f * u / (s.U - 1) - 1.0f;
            const float th = (1.0f + s.spread * pos) * kPi / 4.0f;
            s.ratio[u] = std::exp2(detune * pos / 1200.0f);
            s.gl[u] = 1.41421356f * std::cos(th);
            s.gr[u] = 1.41421356f * std::sin(th);
        }
    }
    s.norm = 1.0f / std::sqrt(static_cast<float>(s.U));

    // A writer holding the lattice must not stall the audio thread: the last
    // copy stays in use, at most one block late.
    {
        std::unique_lock<std::mutex> l(gitterMutex, std::try_to_lock);
        if (l.owns_lock())
            for (int k = 0; k < kPartials; ++k)
                gitterGain[k] = gitterDb[k] <= -17.5f ? 0.0f : std::pow(10.0f, gitterDb[k] / 20.0f);
    }
    std::copy(std::begin(gitterGain), std::end(gitterGain), s.g);

    s.cb = klemme(s.colour + 0.35f * param(P_SC_DRIVE) * 0.01f * scTransient, 0.0f, 1.0f);
    s.shelfGain = 1.0f + 1.4f * s.sub;
    {   // the sub shelf's coefficients, as lowshelf at 105 Hz computes them
        const float A = std::sqrt(std::max(0.25f, s.shelfGain));
        const float g = std::tan(kPi * 105.0f / kFs) / std::sqrt(A);
        s.shelf[0] = 1.0f / (1.0f + g * (g + 1.41421356f));
        s.shelf[1] = g * s.shelf[0];
        s.shelf[2] = g * s.shelf[1];
        s.shelf[3] = A;
    }
    s.fundLvl = (0.34f * s.sub + 0.64f) * s.g[0];
    s.oktLvl = (0.28f * s.drive + 0.28f) * s.g[1];
    s.foldAn = s.fold > 0.005f || s.ring > 0.005f;
    s.scope = param(P_LOOP_POLY) >= 0.5f;
    s.parallel = param(P_ROUTING) >= 0.5f;

    int fertig = 0;
    while (fertig < n) {
        if (tickCountdown < 1) {
            updateControlTick(32.0f / 48000.0f);
            tickCountdown = 32;
            for (VoiceState& v : voices) v.konstGueltig = false;
        }
        const int len = std::min(tickCountdown, n - fertig);
        tickCountdown -= len;
        s.vowelE = klemme(s.vowel + lfoVowel, 0.0f, 1.0f);
        const float dampE = klemme(damp + lfoDamp, 0.0f, 1.0f);
        s.kd = 1.35f * dampE + 0.15f;
        s.cd = 0.45f * dampE + 0.32f;
        VoiceState* klingend[kStimmen];
        int nv = 0;
        for (VoiceState& v : voices)
            if (v.active) {
                if (!v.konstGueltig) bereiteStimme(v, s);
                klingend[nv++] = &v;
            }
        if (nv > 0) rechneStimmen(klingend, nv, s, L + fertig, R + fertig, len);
        fertig += len;
    }

    effekte(L, R, n);

    for (int t = 0; t < n; ++t) {
        const float xl = G * L[t], xr = G * R[t];
        dcL = 0.9976438f * dcL + (xl - dcXL);
        dcR = 0.9976438f * dcR + (xr - dcXR);
        dcXL = xl;
        dcXR = xr;
        L[t] = 0.65f * sc(1.15f * dcL);
        R[t] = 0.65f * sc(1.15f * dcR);
    }
}

void ColvaneKern::bereiteStimme(VoiceState& v, const Stueck& s)
{
    const float c = voiceColor(v, s.cb);
    const float La = (s.scope ? v.loopGate : loopGate) * s.fury;
    const float F = s.scope ? v.loopFury : loopFury;

    const Potenzen& P = potenzen();
    // A steady colour and setting keep the spectrum from piece to piece.
    VoiceState::SpektrumMerk& sm = v.spektrumMerk;
    if (!(sm.gueltig && sm.c == c && sm.La == La && sm.bronze == s.bronze && sm.comb == s.comb && sm.chord == s.chord
          && std::equal(s.g, s.g + kPartials, sm.g))) {
        sm.gueltig = true;
        sm.c = c;
        sm.La = La;
        sm.bronze = s.bronze;
        sm.comb = s.comb;
        sm.chord = s.chord;
        std::copy(s.g, s.g + kPartials, sm.g);
        float* spek = sm.spek;
        float summe = 0.0f;
        for (int i = 0; i < 22; ++i) {
            const int h = i + 3;
            float b = 1.0f / P.h09[h];
            if (s.bronze > 0.01f)
                b = b * (1.0f - s.bronze)
                    + (0.7f * std::fabs(std::sin(2.07f * h + 1.9f * c)) + 0.5f) * s.bronze / P.h07[h];
            if (s.comb > 0.01f)
                b *= 0.95f * s.comb * std::fabs(std::cos(h * kPi / 2.0f * (0.65f * c + 0.85f))) + 1.0f - 0.78f * s.comb;
            if (s.chord > 0.01f) {
                const bool akkord = h == 3 || h == 4 || h == 5 || h == 6 || h == 7 || h == 9 || h == 12 || h == 15;
                b *= akkord ? 1.0f + 1.35f * s.chord : 1.0f - 0.65f * s.chord;
            }
            b *= (1.0f + 4.8f * La * klemme((h - 2.5f) / 5.0f, 0.0f, 1.5f)) * s.g[h - 1];
            spek[i] = b;
            summe += b * b;
        }
        sm.summe = summe;
    }
    const float* spek = sm.spek;
    const float summe = sm.summe;
    const float skal = (0.46f * La + 0.48f) / std::sqrt(0.000001f + summe);

    const float B = 0.0036f * La + 0.0042f * s.bronze * (0.4f + 0.6f * c);
    const float e = -(1.0f - 0.55f * La) * v.age * s.kd;
    const float r = 0.52f * La;
    const bool partner = r > 0.02f;
    const float eigen = std::sqrt(std::max(0.0f, 1.0f - r * r));

    VoiceState::Konst& K = v.konst;
    float* a = K.a;
    double* schritt = K.schritt;
    double* schrittB = K.schrittB;
    // A held note keeps its partials' frequencies while its pitch, stiffness
    // and detunes stay.
    VoiceState::FrequenzMerk& fm = v.frequenzMerk;
    const bool gleicherTon = fm.hz == v.hz && fm.B == B;
    fm.hz = v.hz;
    fm.B = B;
    for (int i = 0; i < 22; ++i) {
        const int h = i + 3;
        if (!(gleicherTon && fm.cents[i] == v.partialCents[i + 2])) {
            const float fn = v.hz * h * std::sqrt(1.0f + B * std::max(0, h * h - 4));
            fm.cents[i] = v.partialCents[i + 2];
            fm.f[i] = fn * std::exp2(v.partialCents[i + 2] / 1200.0f);
        }
        const float f = fm.f[i];
        a[i] = 0.0f;
        schritt[i] = schrittB[i] = 0.0;
        if (!(f < 22320.0f)) continue;   // NaN too stays silent
        schritt[i] = kZweiPiD * f / 48000.0;
        schrittB[i] = kZweiPiD * std::min(22560.0f, f + (1.0f + 0.035f * h) * (22.0f * La + 24.0f)) / 48000.0;
        const int g = std::min(5, 6 * i / 22);
        a[i] = (3.6f * v.ping[g] + 1.0f) * spek[i] * skal * std::exp(0.35f * P.i078[i] * e);
    }

    if (s.U >= 2 && !v.unisonGesetzt) {
        v.unisonGesetzt = true;
        constexpr double phi[3] = { 1.1331089282968305, 3.18292223954053, 2.832772320742071 };
        for (int u = 0; u < 3; ++u)
            for (int i = 0; i < 22; ++i) v.phaseU[u][i + 2] = std::fmod(phi[u] + 3.883222 * i, kZweiPiD);
    }

    {
        std::unique_lock<std::mutex> l(displayMutex, std::try_to_lock);
        if (l.owns_lock() && v.note == anzeige.note) {
            anzeige.amp[0] = klemme(v.level * (0.45f * s.sub + 0.55f) * s.g[0], 0.0f, 1.0f);
            anzeige.amp[1] = klemme(v.level * (0.45f * s.drive + 0.35f) * s.g[1], 0.0f, 1.0f);
            for (int i = 0; i < 22; ++i) anzeige.amp[2 + i] = klemme(v.level * a[i] * 2.5f, 0.0f, 1.0f);
        }
    }

    const float fb = std::min(1.52f, 0.58f * La + 0.92f * s.drive + 0.42f);
    const float q = 0.32f * s.drive + 0.35f * La;
    const float S = 0.45f * La + 0.18f;
    const float subLvl = 0.5f * s.sub + 0.38f * La * (0.65f * s.sub + 0.35f);
    const double halo = c > 0.5f ? 1.5 : 0.5;
    const double w = kZweiPiD * v.hz / 96000.0;
    const double kStep[4] = { 0.5 * w, w, 2.0 * w, halo * w };

    const float D = klemme(klemme(48000.0f / std::max(28.0f, v.hz * (1.0f + c)), 8.0f, 1800.0f), 4.0f, 2044.0f);
    const float DB = klemme(1.007f * D, 4.0f, 2044.0f);
    const float kammFb = 0.44f * s.reso + 0.42f;
    const float k = 3.2f * La + 4.8f * s.fold + 1.4f;
    const float O = klemme(0.45f * La + s.fold, 0.0f, 1.0f);
    const float Qv = 4.0f * La + 10.5f * s.reso + 2.8f;
    const bool foldAn = s.foldAn || La > 0.05f;
    const float vg0 = (0.62f * v.velocity + 0.38f) * 0.22f;
    const float faltAnteil = std::max(O, s.ring);

    K.c = c;
    K.La = La;
    K.F = F;
    K.r = r;
    K.eigen = eigen;
    K.partner = partner;
    K.fb = fb;
    K.q = q;
    K.S = S;
    K.subLvl = subLvl;
    std::copy(std::begin(kStep), std::end(kStep), K.kStep);
    K.D = D;
    K.DB = DB;
    K.kammFb = kammFb;
    K.k = k;
    K.O = O;
    K.Qv = Qv;
    K.foldAn = foldAn;
    K.vg0 = vg0;
    K.faltAnteil = faltAnteil;
    // The pointers of the partials on their phases, four partials at once
    // (cosine as the sine a quarter turn on).
    float zeigerNeu[2][24], zeigerNeuB[2][24];
    {
        constexpr double kViertel = 1.5707963267948966192;
        const auto zeiger = [](const double* ph, float (&z)[2][24]) {
            for (int i = 0; i < 24; i += 4) {
                D4 x = { 0, 0, 0, 0 };
                for (int l = 0; l < 4 && i + l < 22; ++l) x[l] = ph[i + l];
                const G4 c = __builtin_convertvector(sinusVierD(x + kViertel), G4);
                const G4 sn = __builtin_convertvector(sinusVierD(x), G4);
                __builtin_memcpy(z[0] + i, &c, sizeof c);
                __builtin_memcpy(z[1] + i, &sn, sizeof sn);
            }
        };
        zeiger(v.phaseA + 2, zeigerNeu);
        if (partner) zeiger(v.phaseB + 2, zeigerNeuB);
    }
    for (int i = 0; i < 22; ++i) {
        if (!(a[i] > 0.000001f)) continue;
        const double st = s.U >= 2 ? schritt[i] * s.ratio[0] : schritt[i];
        // A held partial often keeps its step from tick to tick.
        if (!(st == v.drehVon[0][i] && st > 0.0)) {
            v.drehVon[0][i] = st;
            v.drehWert[0][0][i] = static_cast<float>(std::cos(st));
            v.drehWert[0][1][i] = static_cast<float>(std::sin(st));
        }
        if (!(schrittB[i] == v.drehVon[1][i] && schrittB[i] > 0.0)) {
            v.drehVon[1][i] = schrittB[i];
            v.drehWert[1][0][i] = static_cast<float>(std::cos(schrittB[i]));
            v.drehWert[1][1][i] = static_cast<float>(std::sin(schrittB[i]));
        }
        K.dreh[0][i] = v.drehWert[0][0][i];
        K.dreh[1][i] = v.drehWert[0][1][i];
        K.drehB[0][i] = v.drehWert[1][0][i];
        K.drehB[1][i] = v.drehWert[1][1][i];
        v.zeiger[0][i] = zeigerNeu[0][i];
        v.zeiger[1][i] = zeigerNeu[1][i];
        // Only the partners read their pointers, and each tick sets them afresh.
        if (partner) {
            v.zeigerB[0][i] = zeigerNeuB[0][i];
            v.zeigerB[1][i] = zeigerNeuB[1][i];
        }
    }
    for (int i = 0; i < 22; ++i) {
        const bool hoerbar = a[i] > 0.000001f;
        K.aU[i] = hoerbar ? a[i] * s.norm : 0.0f;
        K.hoerbar[i] = hoerbar ? ~0u : 0u;
        K.schrittA[i] = hoerbar ? schritt[i] * s.ratio[0] : 0.0;
        K.schrittBU[i] = hoerbar && partner ? schrittB[i] : 0.0;
        if (!hoerbar) {
            K.dreh[0][i] = K.drehB[0][i] = 1.0f;
            K.dreh[1][i] = K.drehB[1][i] = 0.0f;
        }
        for (int u = 1; u < 4; ++u) K.schrittU[u - 1][i] = hoerbar && u < s.U ? schritt[i] * s.ratio[u] : 0.0;
    }
    // The formants move only at the tick: the band coefficients hold for its period.
    const float qs[3] = { 0.85f * Qv, Qv, 1.1f * Qv };
    for (int f = 0; f < 3; ++f) {
        const float fr = std::min(0.44f * kFs, std::max(35.0f, v.formantHz[f]));
        const float g = std::tan(kPi * fr / kFs);
        const float kk = 1.0f / std::max(0.5f, qs[f]);
        K.bp[f][0] = 1.0f / (1.0f + g * (g + kk));
        K.bp[f][1] = g * K.bp[f][0];
        K.bp[f][2] = g * K.bp[f][1];
    }
    v.konstGueltig = true;
}

// Sample by sample, every voice in turn: each voice's steps are those it ran
// alone, and their chains of latencies overlap.
inline __attribute__((always_inline)) void ColvaneKern::rechneKoerper(VoiceState* const* stimmen, int nv,
                                                                      const Stueck& s, Koerper* kb, int n)
{
    for (int j = 0; j < nv; ++j) kb[j].ende = n;
    for (int t = 0; t < n; ++t) {
        for (int j = 0; j < nv; ++j) {
            Koerper& k = kb[j];
            if (k.ende < n) continue;
            VoiceState& v = *stimmen[j];
            const VoiceState::Konst& K = v.konst;
            // Envelope.
            if (v.gate) {
                v.age += 1.0f / 48000.0f;
                v.level = v.age < s.attack ? v.age / s.attack
                                           : s.sustain + (1.0f - s.sustain) * std::exp(-(v.age - s.attack) / s.decayTau);
            } else {
                v.releaseAge += 1.0f / 48000.0f;
                v.level = v.releaseLevel * std::exp(-v.releaseAge / s.releaseTau);
                if (v.level < 0.00001f) {
                    k.ende = t;
                    continue;
                }
            }
            k.level[t] = v.level;

            // Body at 96 kHz: two half-steps, joined by the halfband. The
            // sines of both half-steps in three rounds: what each needs of
            // the other goes first.
            const bool haloNoetig = K.foldAn && s.ring > 0.005f;
            const float q = K.q, fb = K.fb, S = K.S, subLvl = K.subLvl;
            float ph[2][4];
            for (int h = 0; h < 2; ++h)
                for (int p = 0; p < 4; ++p) {
                    weiter(v.koerper[p], K.kStep[p]);
                    ph[h][p] = static_cast<float>(v.koerper[p]);
                }
            const float m0 = 0.5f * (v.grundAlt[0] + v.grundAlt[1]);
            const float o0 = 0.5f * (v.oktAlt[0] + v.oktAlt[1]);
            const G4 w1 = sinusVier(G4 { (m0 * m0 - 0.5f) * q + fb * m0 + ph[0][1], 0.65f * fb * o0 + ph[0][2], ph[0][3],
                                        ph[1][3] });
            const float grund0 = w1[0], okt0 = w1[1];
            if (haloNoetig) {
                k.halo[t][0] = w1[2];
                k.halo[t][1] = w1[3];
            }
            const float m1 = 0.5f * (grund0 + v.grundAlt[0]);
            const float o1 = 0.5f * (okt0 + v.oktAlt[0]);
            const G4 w2 = sinusVier(G4 { S * grund0 + ph[0][0], (m1 * m1 - 0.5f) * q + fb * m1 + ph[1][1],
                                        0.65f * fb * o1 + ph[1][2], 0.0f });
            const float grund1 = w2[1], okt1 = w2[2];
            v.grundAlt[1] = grund0;
            v.grundAlt[0] = grund1;
            v.oktAlt[1] = okt0;
            v.oktAlt[0] = okt1;
            const float sub0 = sc(1.48f * w2[0]);
            const float sub1 = sc(1.48f * sinusEins(S * grund1 + ph[1][0]));
            const float mix[2] = { s.oktLvl * okt0 + s.fundLvl * grund0 + subLvl * sub0,
                                   s.oktLvl * okt1 + s.fundLvl * grund1 + subLvl * sub1 };
            const float x = v.koerperRunter.runter(mix[0], mix[1]);
            CytomicSVF& f = v.subShelf;
            const float d = x - f.ic2;
            const float band = s.shelf[0] * f.ic1 + s.shelf[1] * d;
            const float low = f.ic2 + s.shelf[1] * f.ic1 + s.shelf[2] * d;
            f.ic1 = 2.0f * band - f.ic1;
            f.ic2 = 2.0f * low - f.ic2;
            k.x[t] = x;
            k.xs[t] = x + 1.41421356f * (s.shelf[3] - 1.0f) * band + (s.shelf[3] * s.shelf[3] - 1.0f) * low;
        }
    }
}

inline __attribute__((always_inline)) void ColvaneKern::rechneStimmeKern(VoiceState& v, const Stueck& s,
                                                                         const Koerper& kb, float* L, float* R, int n)
{
    const VoiceState::Konst& K = v.konst;
    const float c = K.c, F = K.F, r = K.r, eigen = K.eigen;
    const float D = K.D, DB = K.DB, kammFb = K.kammFb, k = K.k, O = K.O, vg0 = K.vg0;
    const float faltAnteil = K.faltAnteil;
    const bool partner = K.partner, foldAn = K.foldAn;
    const float* a = K.a;
    // the samples the voice sounds in this piece
    const int ende = std::min(n, kb.ende);

    // hoch, ring and fold, runter: each over the piece in turn.
    const auto faltRing = [&](const float* xl, const float* xr, float rho, float* ol, float* orr)
                              __attribute__((always_inline)) {
        float H[32][4];
        for (int t = 0; t < ende; ++t) v.hoch.paar({ xl[t], xl[t], xr[t], xr[t] }, H[t]);
        for (int t = 0; t < ende; ++t) {
            float hl[2] = { H[t][0], H[t][1] }, hr[2] = { H[t][2], H[t][3] };
            if (rho > 0.005f)
                for (int h = 0; h < 2; ++h) {
                    hl[h] = (1.0f - rho) * hl[h] + rho * 1.85f * kb.halo[t][h] * hl[h];
                    hr[h] = (1.0f - rho) * hr[h] + rho * 1.85f * kb.halo[t][h] * hr[h];
                }
            if (O > 0.005f) {
                // the four sines of both channels and half-steps at once
                const G4 w = sinusVier(G4 { k * hl[0] + 0.35f * c, k * hl[1] + 0.35f * c, k * hr[0] - 0.35f * c,
                                            k * hr[1] - 0.35f * c });
                const G4 x4 = { hl[0], hl[1], hr[0], hr[1] };
                const G4 y4 = (1.0f - O) * x4 + 0.68f * O * (w + 0.35f * scVier(2.2f * k * x4));
                hl[0] = y4[0];
                hl[1] = y4[1];
                hr[0] = y4[2];
                hr[1] = y4[3];
            }
            H[t][0] = hl[0];
            H[t][1] = hl[1];
            H[t][2] = hr[0];
            H[t][3] = hr[1];
        }
        for (int t = 0; t < ende; ++t) {
            // runter of both channels at once
            float y[4];
            v.runter.paar({ H[t][1], H[t][0], H[t][3], H[t][2] }, y);
            ol[t] = (y[0] + y[1]) * 0.5f;
            orr[t] = (y[2] + y[3]) * 0.5f;
        }
    };
    const auto vokal = [&](float xl, float xr, float amt, float& ol, float& orr) __attribute__((always_inline)) {
        const float hg = (1.25f * s.reso + 0.85f) * amt;
        const float l1 = band(v.vokal[0], xl, K.bp[0]);
        const float l2 = band(v.vokal[1], xl, K.bp[1]);
        const float l3 = band(v.vokal[2], xl, K.bp[2]);
        const float r1 = band(v.vokal[3], xr, K.bp[0]);
        const float r2 = band(v.vokal[4], xr, K.bp[1]);
        const float r3 = band(v.vokal[5], xr, K.bp[2]);
        ol = xl * (1.0f - 0.72f * amt) + hg * (0.95f * l1 + 0.85f * l2 + 0.65f * l3);
        orr = xr * (1.0f - 0.72f * amt) + hg * (0.95f * r1 + 0.78f * r2 + 0.72f * r3);
    };

    // Sample by sample the partials and the noise; then each shaper over
    // the whole piece in turn, every sample with the steps it had: a stage's
    // chain through its states then overlaps from sample to sample.
    float inL[32], inR[32], outL[32], outR[32];
    for (int t = 0; t < ende; ++t) {
        const float x = kb.x[t];

        // Partials.
        float pl = 0.0f, pr = 0.0f;
        if (s.U < 2) {
            // Every lane at once: a silent partial keeps its phases (its
            // steps are 0 and its phases below a turn) and turns by (1, 0),
            // and its terms are masked to 0, which the sums below pass over
            // as the skipped partial did.
            // Written whole below: cleared, they cost a string store per sample.
            float tl[22], tr[22];
            double* phA = v.phaseA + 2;
            double* phB = v.phaseB + 2;
            if (partner) {
                for (int i = 0; i < 22; ++i) {
                    phA[i] = faltePhase(phA[i] + K.schrittA[i]);
                    phB[i] = faltePhase(phB[i] + K.schrittBU[i]);
                    const float w = dreheWeiter(v.zeiger, K.dreh, i);
                    const float wert = eigen * w + r * dreheWeiter(v.zeigerB, K.drehB, i);
                    tl[i] = alsFloat(bitsVon(wert * a[i] * panL[i + 2]) & K.hoerbar[i]);
                    tr[i] = alsFloat(bitsVon(wert * a[i] * panR[i + 2]) & K.hoerbar[i]);
                }
            } else {
                for (int i = 0; i < 22; ++i) {
                    phA[i] = faltePhase(phA[i] + K.schrittA[i]);
                    const float wert = dreheWeiter(v.zeiger, K.dreh, i);
                    tl[i] = alsFloat(bitsVon(wert * a[i] * panL[i + 2]) & K.hoerbar[i]);
                    tr[i] = alsFloat(bitsVon(wert * a[i] * panR[i + 2]) & K.hoerbar[i]);
                }
            }
            // Both sums side by side in the first two lanes, each in partial order.
            typedef float F4 __attribute__((vector_size(16)));
            F4 summe = { 0.0f, 0.0f, 0.0f, 0.0f };
            int i = 0;
            for (; i + 4 <= 22; i += 4) {
                F4 l, rr;
                __builtin_memcpy(&l, tl + i, sizeof l);
                __builtin_memcpy(&rr, tr + i, sizeof rr);
                const F4 vorn = __builtin_shufflevector(l, rr, 0, 4, 1, 5), hinten = __builtin_shufflevector(l, rr, 2, 6, 3, 7);
                summe += vorn;
                summe += __builtin_shufflevector(vorn, vorn, 2, 3, 2, 3);
                summe += hinten;
                summe += __builtin_shufflevector(hinten, hinten, 2, 3, 2, 3);
            }
            for (; i < 22; ++i) summe += F4 { tl[i], tr[i], 0.0f, 0.0f };
            pl = summe[0];
            pr = summe[1];
        } else {
            // Copy by copy over all partials, so the copies' sines run side by
            // side; a silent partial has amplitude and step 0 here.
            // The first copy runs every lane too: a silent partial's phases
            // step by 0 and its pointers turn by (1, 0), so they keep their
            // values, and its mask gives 0.
            float ul[24] = {}, ur[24] = {}, x[24] = {};
            double* phA = v.phaseA + 2;
            double* phB = v.phaseB + 2;
            const float gl0 = s.gl[0], gr0 = s.gr[0];
            if (partner) {
                for (int i = 0; i < 22; ++i) {
                    phA[i] = faltePhase(phA[i] + K.schrittA[i]);
                    phB[i] = faltePhase(phB[i] + K.schrittBU[i]);
                    const float w = eigen * dreheWeiter(v.zeiger, K.dreh, i) + r * dreheWeiter(v.zeigerB, K.drehB, i);
                    const float wert = alsFloat(bitsVon(w) & K.hoerbar[i]);
                    ul[i] = wert * gl0;
                    ur[i] = wert * gr0;
                }
            } else {
                for (int i = 0; i < 22; ++i) {
                    phA[i] = faltePhase(phA[i] + K.schrittA[i]);
                    const float wert = alsFloat(bitsVon(dreheWeiter(v.zeiger, K.dreh, i)) & K.hoerbar[i]);
                    ul[i] = wert * gl0;
                    ur[i] = wert * gr0;
                }
            }
            for (int u = 1; u < s.U; ++u) {
                double* ph = v.phaseU[u - 1] + 2;
                const double* st = K.schrittU[u - 1];
                const float gl = s.gl[u], gr = s.gr[u];
                for (int i = 0; i < 22; ++i) {
                    const double p = faltePhase(ph[i] + st[i]);
                    ph[i] = p;
                    x[i] = static_cast<float>(p);
                }
                // 24 lanes (two idle) so the sines vectorise without a tail.
                for (int i = 0; i < 24; ++i) {
                    const float y = polySin(x[i]);
                    ul[i] += y * gl;
                    ur[i] += y * gr;
                }
            }
            for (int i = 0; i < 22; ++i) {
                const float an = K.aU[i];
                pl += an * panL[i + 2] * ul[i];
                pr += an * panR[i + 2] * ur[i];
            }
        }

        // Accent noise.
        float rausch = 0.0f;
        if (v.accent > 0.005f || F > 0.01f) {
            uint32_t x = v.rausch;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            v.rausch = x;
            const float z = static_cast<float>(static_cast<int32_t>(x) * (1.0 / 2147483648.0));
            v.accent *= 0.9953704f;
            rausch = (0.1f * v.accent + 0.16f * F) * z;
        }
        inL[t] = pl + 0.42f * x + rausch;
        inR[t] = pr + 0.42f * x - 0.5f * rausch;
    }

    if (!s.parallel) {
        for (int t = 0; t < ende; ++t) {
            outL[t] = inL[t];
            outR[t] = inR[t];
        }
        if (s.comb > 0.005f)
            for (int t = 0; t < ende; ++t) {
                const float yl = kammSchritt(v.kammA, outL[t], D, kammFb, s.cd);
                const float yr = kammSchritt(v.kammB, outR[t], DB, kammFb, s.cd);
                outL[t] = outL[t] * (1.0f - 0.65f * s.comb) + 0.8f * s.comb * yl;
                outR[t] = outR[t] * (1.0f - 0.65f * s.comb) + 0.8f * s.comb * yr;
            }
        if (foldAn) faltRing(outL, outR, s.ring, outL, outR);
        if (s.vowelE > 0.005f)
            for (int t = 0; t < ende; ++t) vokal(outL[t], outR[t], s.vowelE, outL[t], outR[t]);
    } else {
        const float w0 = std::max({ 0.25f, s.chord, s.bronze });
        for (int t = 0; t < ende; ++t) {
            outL[t] = w0 * inL[t];
            outR[t] = w0 * inR[t];
        }
        float W = w0 * w0;
        if (s.comb > 0.005f) {
            for (int t = 0; t < ende; ++t) {
                outL[t] += s.comb * kammSchritt(v.kammA, inL[t], D, kammFb, 0.35f);
                outR[t] += s.comb * kammSchritt(v.kammB, inR[t], DB, kammFb, 0.35f);
            }
            W += s.comb * s.comb;
        }
        if (foldAn) {
            float fl[32], fr[32];
            faltRing(inL, inR, s.ring, fl, fr);
            for (int t = 0; t < ende; ++t) {
                outL[t] += faltAnteil * fl[t];
                outR[t] += faltAnteil * fr[t];
            }
            W += faltAnteil * faltAnteil;
        }
        if (s.vowelE > 0.005f) {
            for (int t = 0; t < ende; ++t) {
                float vl, vr;
                vokal(inL[t], inR[t], 1.0f, vl, vr);
                outL[t] += s.vowelE * vl;
                outR[t] += s.vowelE * vr;
            }
            W += s.vowelE * s.vowelE;
        }
        const float nrm = 1.0f / std::sqrt(std::max(0.25f, W));
        for (int t = 0; t < ende; ++t) {
            outL[t] *= nrm;
            outR[t] *= nrm;
        }
    }

    for (int t = 0; t < ende; ++t) {
        const float vg = vg0 * kb.level[t];
        L[t] += (0.58f * kb.xs[t] + outL[t]) * vg;
        R[t] += (0.58f * kb.xs[t] + outR[t]) * vg;
    }
    if (ende < n) v.active = false;
}

// The voice loop is built for the baseline and for AVX2 (the unison copies'
// sines run eight wide); one is chosen once. The file is built without
// contracted multiply-adds, so both give the same bits.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QIV_COLVANE_VARIANTEN 1
#endif

struct StimmenLauf {
    using Lauf = void (*)(ColvaneKern&, VoiceState* const*, int, const ColvaneKern::Stueck&, float*, float*, int);
    [[gnu::always_inline]] static inline void lauf(ColvaneKern& k, VoiceState* const* v, int nv,
                                                   const ColvaneKern::Stueck& s, float* L, float* R, int n)
    {
        ColvaneKern::Koerper kb[kStimmen];
        k.rechneKoerper(v, nv, s, kb, n);
        for (int j = 0; j < nv; ++j) k.rechneStimmeKern(*v[j], s, kb[j], L, R, n);
    }
    static void basis(ColvaneKern& k, VoiceState* const* v, int nv, const ColvaneKern::Stueck& s, float* L, float* R,
                      int n)
    {
        lauf(k, v, nv, s, L, R, n);
    }
#ifdef QIV_COLVANE_VARIANTEN
    __attribute__((target("arch=x86-64-v3"))) static void v3(ColvaneKern& k, VoiceState* const* v, int nv,
                                                            const ColvaneKern::Stueck& s, float* L, float* R, int n)
    {
        lauf(k, v, nv, s, L, R, n);
    }
#endif
    static Lauf waehle()
    {
#ifdef QIV_COLVANE_VARIANTEN
        __builtin_cpu_init();
        if (__builtin_cpu_supports("x86-64-v3")) return v3;
#endif
        return basis;
    }
};

namespace {
const StimmenLauf::Lauf kStimmenLauf = StimmenLauf::waehle();
}

void ColvaneKern::rechneStimmen(VoiceState* const* v, int nv, const Stueck& s, float* L, float* R, int n)
{
    (kStimmenLauf && !basisLauf ? kStimmenLauf : StimmenLauf::basis)(*this, v, nv, s, L, R, n);
}

void ColvaneKern::effekte(float* L, float* R, int n)
{
    const float m = param(P_CHO_MIX) * 0.01f;
    if (m > 0.001f) {
        const float trocken = std::cos(m * kPi / 4.0f), nass = 1.25f * std::sin(m * kPi / 4.0f);
        const float u = 0.6f + 0.054f * param(P_CHO_DEPTH);
        const double rate = param(P_CHO_RATE) / 48000.0;
        for (int t = 0; t < n; ++t) {
            choL[choIdx] = L[t];
            choR[choIdx] = R[t];
            float tl[4], tr[4];
            for (int p = 0; p < 4; ++p) {
                const float sp = std::sin(static_cast<float>(kZweiPiD * (choPhase + 0.25 * p)));
                const float pos = static_cast<float>(choIdx) - 48.0f * (12.0f + u * sp) + 4096.0f;
                tl[p] = leseLinear(choL, 4095, pos);
                tr[p] = leseLinear(choR, 4095, pos);
            }
            L[t] = L[t] * trocken + nass * (tl[2] + tl[0]) * 0.5f;
            R[t] = R[t] * trocken + nass * (tr[3] + tr[1]) * 0.5f;
            choIdx = (choIdx + 1) & 4095;
            choPhase += rate;
            choPhase -= std::floor(choPhase);
        }
    }

    const float w = param(P_REV_MIX) * 0.01f;
    if (w > 0.001f) {
        const float z = param(P_REV_SIZE) * 0.01f, e = 1.1f * z + 0.45f;
        constexpr int basis[4] = { 1087, 1409, 1783, 2053 };
        int len[4];
        float g[4];
        const float T = std::max(0.2f, param(P_REV_DECAY)) * 48000.0f;
        for (int i = 0; i < 4; ++i) {
            len[i] = static_cast<int>(basis[i] * e);
            if (len[i] < 65) len[i] = 64;
            if (len[i] >= 8176) len[i] = 8176;
            g[i] = std::pow(10.0f, -3.0f * len[i] / T);
        }
        const float a = 1.0f - (0.22f * (1.0f - z) + 0.06f);
        for (int t = 0; t < n; ++t) {
            float x = 0.5f * (L[t] + R[t]);
            {
                const float u1 = -0.6f * x + revAp1[revAp1Idx];
                revAp1[revAp1Idx] = x + 0.6f * u1;
                revAp1Idx = (revAp1Idx + 1) % 211;
                const float u2 = -0.6f * u1 + revAp2[revAp2Idx];
                revAp2[revAp2Idx] = u1 + 0.6f * u2;
                revAp2Idx = (revAp2Idx + 1) % 337;
                x = u2;
            }
            const float Z = 5.0f * std::sin(static_cast<float>(kZweiPiD * revPhase));
            revPhase += 7.291666666666667e-6;
            revPhase -= std::floor(revPhase);
            float av[4];
            for (int i = 0; i < 4; ++i) {
                const float pos = static_cast<float>(revIdx[i] - len[i]) + ((i & 1) ? Z : -Z) + 8192.0f;
                av[i] = leseLinear(revLinie[i], 8191, pos);
            }
            const float ziel[4] = { (av[0] + av[1] + av[2] + av[3]) * 0.5f * g[0] + 0.35f * x,
                                    (av[0] - av[1] + av[2] - av[3]) * 0.5f * g[1] - 0.35f * x,
                                    (av[0] + av[1] - av[2] - av[3]) * 0.5f * g[2] - 0.35f * x,
                                    (av[0] - av[1] - av[2] + av[3]) * 0.5f * g[3] + 0.35f * x };
            for (int i = 0; i < 4; ++i) {
                revDaempf[i] += (ziel[i] - revDaempf[i]) * a;
                revLinie[i][revIdx[i]] = std::fabs(revDaempf[i]) < 1e-20f ? 0.0f : revDaempf[i];
                revIdx[i] = (revIdx[i] + 1) & 8191;
            }
            L[t] = L[t] * (1.0f - 0.3f * w) + 0.9f * w * (av[0] + av[1] - av[2] - av[3]) * 0.5f;
            R[t] = R[t] * (1.0f - 0.3f * w) + 0.9f * w * (av[0] - av[1] + av[2] - av[3]) * 0.5f;
        }
    }
}

} // namespace qivcolvane
