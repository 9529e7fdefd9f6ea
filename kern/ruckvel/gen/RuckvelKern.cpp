// Per-sample kernel of the Ruckvel reverb.
#include "RuckvelKern.h"

#include "TanhVier.h"
#include "Varianten.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace qivtarn::rkgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kZweiPi = 2.0 * kPi;
constexpr double kSr = 48000.0;
constexpr double kLn10 = 2.302585092994046;
constexpr double kLn100 = 4.605170185988092;
constexpr double kLn40 = 3.6888794541139363;
constexpr double kWurzel2 = 1.4142135623730951;

// Coefficients the control formulas give at their edges.
constexpr double kAd400 = 0.948987286154113;           // damping at 400 Hz
constexpr double kKr1ms = 0.02061781866875989;         // ducking release of 1 ms
constexpr double kKa5ms = 0.004157998154890041;        // ducking attack, 1 - e^(-1/240)
constexpr double kA1Hz = 0.9998691088730915;           // output filter at 1 Hz
constexpr double kShiftUnten = 3.0 / 8192.0;           // shift increment for a ratio of 1/4

constexpr double kSchritt = 0.001; // smoothing step per frame

// Smoothed inputs in the order of the state's glatt[] array.
enum : int {
    G_AMOUNT, G_AMOUNT2, G_RING, G_RING2, G_SHAPE, G_SHIFT, G_WET, G_SIZE, G_DECAY, G_TONE, G_PREDELAY,
    G_WIDTH, G_MODDEPTH, G_FREEZE, G_LFORATE, G_LFODEPTH, G_SHIMMER, G_DUCK, G_DUCKREL, G_DIFFUSION,
    G_LOWCUT, G_HIGHCUT
};

constexpr double Kern::*kGlattQuelle[kGlatt] = {
    &Kern::amount, &Kern::amount2, &Kern::ring_hz, &Kern::ring_hz2, &Kern::shape, &Kern::shift,
    &Kern::wet, &Kern::size, &Kern::decay, &Kern::tone, &Kern::predelay, &Kern::width, &Kern::moddepth,
    &Kern::freeze, &Kern::lfo_rate, &Kern::lfo_depth, &Kern::shimmer, &Kern::duck, &Kern::duck_rel,
    &Kern::diffusion, &Kern::lowcut, &Kern::highcut,
};

constexpr double Kern::*kSlot[kEingaenge] = {
    &Kern::mode, &Kern::amount, &Kern::mode2, &Kern::amount2, &Kern::ring_hz, &Kern::ring_hz2,
    &Kern::shape, &Kern::shift, &Kern::matrix, &Kern::wet, &Kern::size, &Kern::decay, &Kern::tone,
    &Kern::predelay, &Kern::width, &Kern::moddepth, &Kern::freeze, &Kern::gain, &Kern::limit,
    &Kern::frei19, &Kern::lines, &Kern::lfo_rate, &Kern::lfo_depth, &Kern::lfo_target, &Kern::shimmer,
    &Kern::shim_st, &Kern::duck, &Kern::duck_rel, &Kern::diffusion, &Kern::lowcut, &Kern::highcut,
};

constexpr int kBasis4[4] = {5328, 11280, 16656, 19200};
constexpr int kBasis16[kLinienMax] = {3408,  5328,  11280, 14256, 14736, 16656, 18288, 19200,
                                      3984,  6576,  8016,  12048, 13296, 15888, 17232, 18672};
constexpr int kAllpassVerz[8] = {113, 162, 240, 336, 127, 181, 267, 361};

constexpr double kStartPhase[kLinienMax] = {0,      0.125,  0.25,   0.375,  0.5,    0.625,  0.75,   0.875,
                                            0.0625, 0.1875, 0.3125, 0.4375, 0.5625, 0.6875, 0.8125, 0.9375};

// Each line's modulation phase step, (0.11 + 0.043 k) / kSr as the scalar
// loop works it out.
constexpr double modSchritt(int k) { return (0.11 + 0.043 * k) / kSr; }
alignas(32) constexpr double kModSchritt[kLinienMax] = {
    modSchritt(0),  modSchritt(1),  modSchritt(2),  modSchritt(3),  modSchritt(4),  modSchritt(5),
    modSchritt(6),  modSchritt(7),  modSchritt(8),  modSchritt(9),  modSchritt(10), modSchritt(11),
    modSchritt(12), modSchritt(13), modSchritt(14), modSchritt(15)};

// floor without a library call on the baseline instruction set (exact for
// |x| < 2^62, far beyond every phase and position here).
inline double boden(double x)
{
    const double t = double(int64_t(x));
    return t > x ? t - 1.0 : t;
}

inline double frac(double x) { return x - boden(x); }

// Four doubles side by side (the baseline build splits them in two); the
// helpers are inlined, so their vector returns cross no call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double V4 __attribute__((vector_size(32)));
inline V4 alle4(double x) { return V4{x, x, x, x}; }

// boden for 0 <= x, lane by lane: adding and taking away 2^52 rounds to the
// nearest integer, one less where that lies above x (the same value as boden
// for every x here; from 2^52 on every double is whole).
inline V4 boden4(V4 x)
{
    const V4 gross = alle4(4503599627370496.0);
    V4 t = (x + gross) - gross;
    t = t > x ? t - alle4(1.0) : t;
    return x >= gross ? x : t;
}

// sin2pi with the same operations in each lane, for phases 0 <= p.
inline V4 sin2pi4(V4 p)
{
    V4 r = p - boden4(p + alle4(0.5));
    r = r > alle4(0.25) ? alle4(0.5) - r : (r < alle4(-0.25) ? alle4(-0.5) - r : r);
    const V4 x = alle4(kZweiPi) * r, x2 = x * x;
    V4 t = alle4(-1.0 / 121645100408832000.0);
    t = t * x2 + alle4(1.0 / 355687428096000.0);
    t = t * x2 - alle4(1.0 / 1307674368000.0);
    t = t * x2 + alle4(1.0 / 6227020800.0);
    t = t * x2 - alle4(1.0 / 39916800.0);
    t = t * x2 + alle4(1.0 / 362880.0);
    t = t * x2 - alle4(1.0 / 5040.0);
    t = t * x2 + alle4(1.0 / 120.0);
    t = t * x2 - alle4(1.0 / 6.0);
    return x + x * x2 * t;
}

// sin(2 pi p) for any p: reduced to a quarter wave, then the Taylor series to
// x^19 (error below 3e-16 on the quarter wave). Inline, as the kernel's many
// LFO and head-weight sines would otherwise be a library call each.
inline double sin2pi(double p)
{
    double r = p - boden(p + 0.5); // -0.5 .. 0.5
    if (r > 0.25) r = 0.5 - r;
    else if (r < -0.25) r = -0.5 - r;
    const double x = kZweiPi * r, x2 = x * x;
    double t = -1.0 / 121645100408832000.0;          // -1/19!
    t = t * x2 + 1.0 / 355687428096000.0;            // 1/17!
    t = t * x2 - 1.0 / 1307674368000.0;              // -1/15!
    t = t * x2 + 1.0 / 6227020800.0;                 // 1/13!
    t = t * x2 - 1.0 / 39916800.0;                   // -1/11!
    t = t * x2 + 1.0 / 362880.0;                     // 1/9!
    t = t * x2 - 1.0 / 5040.0;                       // -1/7!
    t = t * x2 + 1.0 / 120.0;                        // 1/5!
    t = t * x2 - 1.0 / 6.0;                          // -1/3!
    return x + x * x2 * t;
}

// tanh of one value, through the same operations as tanh4 in one lane, so
// that a line computed alone sounds as one of four side by side.
inline double tanhS(double x) { return tanhVier::tanh4(alle4(x))[0]; }

// A line's length and gain for this size, decay and freeze, out of line:
// the vector loop makes no library call of its own.
__attribute__((noinline)) void linieStimmen(Kern::Merker& merk, int k, double Lk, double RT, double F)
{
    if (Lk != merk.fuerL[k] || RT != merk.fuerRt[k] || F != merk.fuerF[k]) {
        merk.fuerL[k] = Lk;
        merk.fuerRt[k] = RT;
        merk.fuerF[k] = F;
        const double g = std::exp(-3.0 * Lk / (RT * kSr) * kLn10);
        merk.g[k] = g + (1.0 - g) * F;
    }
}

inline int64_t klemmeIndex(int64_t i)
{
    // one unsigned compare for the index inside the buffer, as every index is
    if (__builtin_expect(uint64_t(i) < uint64_t(kPufferLaenge), 1)) return i;
    return i < 0 ? 0 : kPufferLaenge - 1;
}

// Linear read of the ring at [start, start + len) at a fractional delay d.
inline double lies(const double* buf, int64_t start, int64_t len, double w, double d)
{
    double p = w - d;
    if (p < 0) p += double(len);
    const double fl = boden(p);
    const double t = p - fl;
    int64_t i = int64_t(fl);
    int64_t j = i + 1;
    if (j >= len) j -= len;
    return (1.0 - t) * buf[klemmeIndex(start + i)] + t * buf[klemmeIndex(start + j)];
}

inline void schreibe(double* buf, int64_t start, int64_t w, double v) { buf[klemmeIndex(start + w)] = v; }

// Two heads sliding over a short ring: the pitch shifter and the shimmer.
inline void zweiKoepfe(const double* buf, int64_t start, double w, double phase, double& k1, double& k2,
                       double& ph2)
{
    ph2 = frac(phase + 0.5);
    k1 = lies(buf, start, kRingLaenge, w, phase * 2048.0 + 1.0);
    k2 = lies(buf, start, kRingLaenge, w, ph2 * 2048.0 + 1.0);
}

// x = H y / sqrt(N) for the N active lines, in butterflies; the line count
// fixed at compile time lets the stages unroll (the same additions in the
// same order).
template <int N>
inline __attribute__((always_inline)) void hadamard(const double* y, double* x)
{
    for (int k = 0; k < N; ++k) x[k] = y[k];
#pragma GCC unroll 4
    for (int h = 1; h < N; h <<= 1)
#pragma GCC unroll 8
        for (int i = 0; i < N; i += h << 1)
#pragma GCC unroll 8
            for (int j = i; j < i + h; ++j) {
                const double a = x[j], b = x[j + h];
                x[j] = a + b;
                x[j + h] = a - b;
            }
    const double norm = 1.0 / std::sqrt(double(N));
    for (int k = 0; k < N; ++k) x[k] *= norm;
}

struct Stufe {
    int modus;       // 0 off, 1 Sat, 2 Ring, 3 Rect, 4 Shift
    double a;        // amount 0 .. 1
    double satK;     // Sat drive
    double ringHz;   // before the line factor
    double sigma, h; // Rect
};

inline int modusVon(double m)
{
    const double f = std::floor(m + 0.5);
    if (f <= 0) return 0;
    if (f >= 4) return 4;
    return int(f);
}

inline double gleichrichter(double v, double& letzt)
{
    const double p = letzt;
    const double R = std::fabs(v - p) > 1e-6 ? (v * std::fabs(v) - p * std::fabs(p)) / (2.0 * (v - p))
                                             : std::fabs(p + v) / 2.0;
    letzt = v;
    return R;
}

} // namespace

Kern::Kern()
{
    puffer = new double[size_t(kPufferLaenge)]();
    startwerte();
    for (int64_t& z : stillLinie) z = kLinienLaenge;
}

Kern::~Kern() { delete[] puffer; }

double* Kern::zeiger(int k)
{
    if (k < 0 || k >= kEingaenge) return nullptr;
    return &(this->*kSlot[k]);
}

void Kern::startwerte()
{
    gestartet = 0;
    posLinie = posVor = posRing = 0;
    for (double& g : glatt) g = 0;
    lfoPhase = shimPhase = 0;
    letztL = letztR = 0;
    posDiff = 0;
    huelle = 0;
    for (double& f : filt) f = 0;
    for (int k = 0; k < kLinienMax; ++k) {
        linie[k] = Linie{};
        linie[k].modPhase = kStartPhase[k];
    }
    merk = Merker{};
    for (int k = 0; k < kLinienMax; ++k) merk.fuerL[k] = merk.fuerRt[k] = merk.fuerF[k] = -1e300;
    for (int64_t& z : stillLinie) z = 0;
}

void Kern::zuruecksetzen()
{
    startwerte();
    if (beruehrt) std::memset(puffer, 0, size_t(kPufferLaenge) * sizeof(double));
    beruehrt = false;
    for (int64_t& z : stillLinie) z = kLinienLaenge;
}

template <int Variante>
inline __attribute__((always_inline)) void Kern::rumpf(const double* in, double* out)
{
    beruehrt = true;
    double* const buf = puffer;

    // 1. smoothing
    if (gestartet < 0.5) {
        for (int i = 0; i < kGlatt; ++i) glatt[i] = this->*kGlattQuelle[i];
        gestartet = 1;
    } else {
        // unrolled, each source is a fixed member instead of a table lookup
#pragma GCC unroll 22
        for (int i = 0; i < kGlatt; ++i) glatt[i] += kSchritt * (this->*kGlattQuelle[i] - glatt[i]);
    }
    const double* s = glatt;

    // 2. control values
    const int n = lines < 0.5 ? 4 : (lines < 1.5 ? 8 : 16);
    if (gain != merk.fuerGain) {
        merk.fuerGain = gain;
        merk.G = std::exp(gain / 20.0 * kLn10);
    }
    const double G = merk.G;

    if (s[G_LFORATE] != merk.fuerLfoRate) {
        merk.fuerLfoRate = s[G_LFORATE];
        merk.fL = 0.05 * std::exp(s[G_LFORATE] / 100.0 * kLn100);
    }
    const double fL = merk.fL;
    const double tiefe = s[G_LFODEPTH] / 100.0;
    const double q = tiefe != 0.0 ? tiefe * sin2pi(lfoPhase) : 0.0;
    lfoPhase = frac(lfoPhase + fL / kSr);
    const int ziel = lfo_target < 0.5 ? 0 : (lfo_target < 1.5 ? 1 : 2);

    const double S = s[G_SHIFT] + (ziel == 2 ? 12.0 * q : 0.0);
    if (S != merk.fuerShift) {
        merk.fuerShift = S;
        merk.shiftInc = S < -24.0 ? kShiftUnten : (1.0 - std::exp2(std::min(S, 24.0) / 12.0)) / 2048.0;
    }
    const double cShift = merk.shiftInc;

    const double T = s[G_TONE] + (ziel == 1 ? 40.0 * q : 0.0);
    if (T != merk.fuerTone) {
        merk.fuerTone = T;
        merk.aD = T < 0 ? kAd400 : std::exp(-kZweiPi * (400.0 * std::exp(std::min(T, 100.0) / 100.0 * kLn40)) / kSr);
    }
    const double aD = merk.aD;

    const double z = ziel == 0 ? s[G_SIZE] / 100.0 * (1.0 + 0.12 * q / std::max(fL, 1.0)) : s[G_SIZE] / 100.0;

    if (s[G_DECAY] != merk.fuerDecay) {
        merk.fuerDecay = s[G_DECAY];
        merk.rt = 0.3 * std::exp(s[G_DECAY] / 100.0 * kLn40);
    }
    const double RT = merk.rt;
    const double D = s[G_MODDEPTH] / 100.0 * 0.003 * kSr;
    const double P = std::clamp(s[G_PREDELAY] * 0.001 * kSr, 0.0, 60000.0);

    if (shim_st != merk.fuerShimSt) {
        merk.fuerShimSt = shim_st;
        const double idx = std::floor(shim_st + 0.5);
        const double iv = idx <= 0 ? 12.0 : (idx == 1 ? 7.0 : (idx == 2 ? -12.0 : 19.0));
        merk.shimInc = (1.0 - std::exp2(iv / 12.0)) / 2048.0;
    }
    const double shimInc = merk.shimInc;

    const double e = std::clamp(s[G_DIFFUSION] / 100.0, 0.0, 1.0);
    const double gA = 0.3 + 0.45 * e;

    if (s[G_DUCKREL] != merk.fuerDuckRel) {
        merk.fuerDuckRel = s[G_DUCKREL];
        merk.kR = s[G_DUCKREL] < 1.0 ? kKr1ms
                                     : 1.0 - std::exp(-1.0 / (std::min(s[G_DUCKREL], 20000.0) * 0.001 * kSr));
    }
    const double kR = merk.kR;

    if (s[G_LOWCUT] != merk.fuerLow) {
        merk.fuerLow = s[G_LOWCUT];
        merk.aLo = s[G_LOWCUT] < 1.0 ? kA1Hz : std::exp(-kZweiPi * std::min(s[G_LOWCUT], 21600.0) / kSr);
    }
    if (s[G_HIGHCUT] != merk.fuerHigh) {
        merk.fuerHigh = s[G_HIGHCUT];
        merk.aHi = s[G_HIGHCUT] < 1.0 ? kA1Hz : std::exp(-kZweiPi * std::min(s[G_HIGHCUT], 21600.0) / kSr);
    }
    const double aLo = merk.aLo, aHi = merk.aHi;
    const double F = s[G_FREEZE];

    const int64_t wL = int64_t(posLinie);
    const int64_t wV = int64_t(posVor);
    const int64_t wR = int64_t(posRing);
    const int64_t wD = int64_t(posDiff);
    const double wRd = double(wR);

    // 3. pre-delay and freeze gate
    schreibe(buf, kVorL, wV, in[0]);
    schreibe(buf, kVorR, wV, in[1]);
    double inL = lies(buf, kVorL, kVorLaenge, double(wV), P) * (1.0 - F);
    double inR = lies(buf, kVorR, kVorLaenge, double(wV), P) * (1.0 - F);

    // 4. input diffusion
    if (e > 0) {
        auto kette = [&](double x, int erst) {
            for (int j = erst; j < erst + 4; ++j) {
                const int64_t st = kAllpass + j * kAllpassLaenge;
                const int64_t r = (wD - kAllpassVerz[j] + kAllpassLaenge) % kAllpassLaenge;
                const double d = buf[klemmeIndex(st + r)];
                const double v = x + gA * d;
                buf[klemmeIndex(st + wD)] = v;
                x = d - gA * v;
            }
            return x;
        };
        inL = inL + e * (kette(inL, 0) - inL);
        inR = inR + e * (kette(inR, 4) - inR);
    }

    // 5. shimmer read-out
    schreibe(buf, kShimL, wR, letztL);
    schreibe(buf, kShimR, wR, letztR);
    shimPhase = frac(shimPhase + shimInc);
    double shL = 0, shR = 0;
    if (s[G_SHIMMER] != 0.0) { // silent shimmer adds exactly nothing: skip the heads
        const double ph = shimPhase;
        const double ph2 = frac(ph + 0.5);
        const double s1 = sin2pi(0.5 * ph), s2 = sin2pi(0.5 * ph2);
        const double w1 = s1 * s1, w2 = s2 * s2;
        const double amt = s[G_SHIMMER] / 100.0;
        shL = (w1 * lies(buf, kShimL, kRingLaenge, wRd, ph * 2048.0 + 1.0)
               + w2 * lies(buf, kShimL, kRingLaenge, wRd, ph2 * 2048.0 + 1.0)) * amt;
        shR = (w1 * lies(buf, kShimR, kRingLaenge, wRd, ph * 2048.0 + 1.0)
               + w2 * lies(buf, kShimR, kRingLaenge, wRd, ph2 * 2048.0 + 1.0)) * amt;
    }

    // 6. and 7. the lines with their two nonlinear stages
    Stufe st[2];
    st[0].modus = modusVon(mode);
    st[1].modus = modusVon(mode2);
    const bool stufenAn = st[0].modus != 0 || st[1].modus != 0;
    if (stufenAn) { // both off (the default) need none of the rest
        const double amts[2] = {s[G_AMOUNT], s[G_AMOUNT2]};
        const double ringe[2] = {s[G_RING], s[G_RING2]};
        const double sigma = s[G_SHAPE] / 100.0;
        for (int i = 0; i < 2; ++i) {
            st[i].a = amts[i] / 100.0;
            st[i].satK = 1.0 + 7.0 * st[i].a;
            st[i].ringHz = ringe[i];
            st[i].sigma = sigma;
            st[i].h = std::sqrt(2.0 - 2.0 * std::fabs(sigma - 0.5));
        }
    }
    const int* basis = n == 4 ? kBasis4 : kBasis16;
    const double wLd = double(wL);
    double y[kLinienMax];
    // The shift phases of all lines usually move in step: their head weights
    // are computed once per distinct phase.
    double memoPh = -1, memoW1 = 0, memoW2 = 0;
    if (!stufenAn) {
        // Both stages off (the default): four lines at a time, each lane with
        // the operations of one line; the saturation still one by one.
        // Size, decay and freeze as all lines last had them: their lengths
        // and gains stand.
        const bool wieZuletzt = n == merk.fuerN && z == merk.fuerZ && RT == merk.fuerRtAlle && F == merk.fuerFAlle;
        for (int g = 0; g < n; g += 4) {
            if (!wieZuletzt)
                for (int k = g; k < g + 4; ++k)
                    linieStimmen(merk, k, std::clamp(double(basis[k]) * z, 64.0, 100000.0), RT, F);
            // The lanes are put together in registers (or loaded whole where
            // they lie side by side): four single stores read back as one
            // vector would wait for the stores each time.
            const Linie* li4 = linie + g;
            const V4 phase = {li4[0].modPhase, li4[1].modPhase, li4[2].modPhase, li4[3].modPhase};
            const V4 dmV = {li4[0].daempf, li4[1].daempf, li4[2].daempf, li4[3].daempf};
            const V4 dcEV = {li4[0].dcEin, li4[1].dcEin, li4[2].dcEin, li4[3].dcEin};
            const V4 dcAV = {li4[0].dcAus, li4[1].dcAus, li4[2].dcAus, li4[3].dcAus};
            V4 lkV, gkV;
            __builtin_memcpy(&lkV, merk.fuerL + g, sizeof lkV);
            __builtin_memcpy(&gkV, merk.g + g, sizeof gkV);
            const V4 verz = D != 0.0 ? lkV + alle4(D) * sin2pi4(phase) : lkV;
            V4 schritt;
            __builtin_memcpy(&schritt, kModSchritt + g, sizeof schritt);
            const V4 weiter = phase + schritt;
            const V4 neuPhase = weiter - boden4(weiter);
            // lies() lane by lane: the position, its floor and fraction as
            // vectors, the two loads one by one
            V4 p = alle4(wLd) - verz;
            p = p < alle4(0.0) ? p + alle4(double(kLinienLaenge)) : p;
            const V4 fl = boden4(p);
            const V4 t = p - fl;
            // (gathered through memory: lanes set one by one would be built
            // with a zero-extending move that valgrind does not know)
            alignas(32) double fls[4], as[4], bs[4];
            __builtin_memcpy(fls, &fl, sizeof fl);
            for (int l = 0; l < 4; ++l) {
                const int64_t start = int64_t(g + l) * kLinienLaenge;
                const int64_t i = int64_t(fls[l]);
                int64_t j = i + 1;
                if (j >= kLinienLaenge) j -= kLinienLaenge;
                as[l] = buf[klemmeIndex(start + i)];
                bs[l] = buf[klemmeIndex(start + j)];
            }
            V4 a, b;
            __builtin_memcpy(&a, as, sizeof a);
            __builtin_memcpy(&b, bs, sizeof b);
            const V4 wert = (alle4(1.0) - t) * a + t * b;
            const V4 daempf = alle4(aD) * dmV + alle4(1.0 - aD) * wert;
            const V4 v = gkV * daempf;
            const V4 yy = alle4(0.995) * dcAV + v - dcEV;
            for (int l = 0; l < 4; ++l) {
                Linie& li = linie[g + l];
                li.modPhase = neuPhase[l];
                li.daempf = daempf[l];
                li.dcEin = v[l];
                li.dcAus = yy[l];
            }
            const V4 th = tanhVier::tanh4(yy);
            __builtin_memcpy(y + g, &th, sizeof th);
        }
        merk.fuerN = n;
        merk.fuerZ = z;
        merk.fuerRtAlle = RT;
        merk.fuerFAlle = F;
        // An unused line's state went to zero when it fell out of use
        // (y is read for the first n lines only).
        for (int k = n; k < kLinienMax; ++k)
            if (stillLinie[k] == 0) linie[k].daempf = linie[k].dcEin = linie[k].dcAus = 0;
    } else {
        merk.fuerN = 0;
    }
    for (int k = 0; k < kLinienMax && stufenAn; ++k) {
        Linie& li = linie[k];
        if (k >= n) {
            y[k] = 0;
            li.daempf = li.dcEin = li.dcAus = 0;
            continue;
        }
        const double Lk = std::clamp(double(basis[k]) * z, 64.0, 100000.0);
        if (Lk != merk.fuerL[k] || RT != merk.fuerRt[k] || F != merk.fuerF[k]) {
            merk.fuerL[k] = Lk;
            merk.fuerRt[k] = RT;
            merk.fuerF[k] = F;
            const double g = std::exp(-3.0 * Lk / (RT * kSr) * kLn10);
            merk.g[k] = g + (1.0 - g) * F;
        }
        const double gk = merk.g[k];
        const double verz = Lk + (D != 0.0 ? D * sin2pi(li.modPhase) : 0.0);
        li.modPhase = frac(li.modPhase + (0.11 + 0.043 * k) / kSr);
        const double wert = lies(buf, int64_t(k) * kLinienLaenge, kLinienLaenge, wLd, verz);
        li.daempf = aD * li.daempf + (1.0 - aD) * wert;
        double v = gk * li.daempf;
        const double m = 1.0 + 0.0371 * k;

        // both stages off (the default) leave v as it is
        for (int i = 0; i < 2 && stufenAn; ++i) {
            const Stufe& sf = st[i];
            switch (sf.modus) {
            case 1: v = tanhS(sf.satK * v) / sf.satK; break;
            case 2: {
                double& ph = i == 0 ? li.ringA : li.ringB;
                ph = frac(ph + sf.ringHz * m / kSr);
                v = (1.0 - sf.a) * v + sf.a * kWurzel2 * v * sin2pi(ph);
                break;
            }
            case 3: {
                if (i == 1) {
                    li.rectBTief += 0.1 * (v - li.rectBTief);
                    v = v - li.rectBTief;
                }
                const double R = gleichrichter(v, i == 0 ? li.rectA : li.rectB);
                v = (1.0 - sf.a) * v + sf.a * sf.h * (sf.sigma * R + (1.0 - sf.sigma) * v);
                break;
            }
            case 4: {
                const int64_t ring = (i == 0 ? kShiftA : kShiftB) + int64_t(k) * kRingLaenge;
                schreibe(buf, ring, wR, v);
                double& ph = i == 0 ? li.shiftA : li.shiftB;
                ph = frac(ph + cShift);
                double k1, k2, ph2;
                zweiKoepfe(buf, ring, wRd, ph, k1, k2, ph2);
                if (ph != memoPh) {
                    memoPh = ph;
                    memoW1 = sin2pi(0.5 * ph);
                    memoW2 = sin2pi(0.5 * ph2);
                }
                v = (1.0 - sf.a) * v + sf.a * (memoW1 * k1 + memoW2 * k2);
                break;
            }
            default: break;
            }
        }

        const double yy = 0.995 * li.dcAus + v - li.dcEin;
        li.dcEin = v;
        li.dcAus = yy;
        y[k] = tanhS(yy);
    }

    // 8. wet tap
    double sumG = 0, sumU = 0;
    for (int k = 0; k < n; k += 2) {
        sumG += y[k];
        sumU += y[k + 1];
    }
    const double tap = std::sqrt(2.0 / n);
    const double wetL = tap * sumG, wetR = tap * sumU;
    letztL = wetL;
    letztR = wetR;

    // 9. feedback matrix
    double x[kLinienMax];
    if (matrix > 0.5) {
        double summe = 0;
        for (int k = 0; k < n; ++k) summe += y[k];
        const double c = 2.0 / n * summe;
        for (int k = 0; k < n; ++k) x[k] = y[k] - c;
    } else {
        // Sylvester-ordered Walsh-Hadamard butterflies: H[k][j] = (-1)^popcount(k & j).
        switch (n) {
        case 4: hadamard<4>(y, x); break;
        case 8: hadamard<8>(y, x); break;
        default: hadamard<16>(y, x); break;
        }
    }

    // 10. write-back
    const double zuG = 0.5 * (inL + shL), zuU = 0.5 * (inR + shR);
    for (int k = 0; k < n; ++k) {
        schreibe(buf, int64_t(k) * kLinienLaenge, wL, x[k] + ((k & 1) ? zuU : zuG));
        stillLinie[k] = 0;
    }
    // An unused line is cleared as the write position passes; once it went
    // round its whole ring, it holds zeros only and is left alone.
    for (int k = n; k < kLinienMax; ++k)
        if (stillLinie[k] < kLinienLaenge) {
            schreibe(buf, int64_t(k) * kLinienLaenge, wL, 0.0);
            ++stillLinie[k];
        }

    // 11. output filters
    const bool tiefAn = s[G_LOWCUT] > 20.5, hochAn = s[G_HIGHCUT] < 19999.0;
    auto filter = [&](double v, double* f) {
        f[0] = aLo * f[0] + (1.0 - aLo) * v;
        const double h1 = v - f[0];
        f[2] = aLo * f[2] + (1.0 - aLo) * h1;
        const double h2 = h1 - f[2];
        double u = tiefAn ? h2 : v;
        f[1] = aHi * f[1] + (1.0 - aHi) * u;
        f[3] = aHi * f[3] + (1.0 - aHi) * f[1];
        return hochAn ? f[3] : u;
    };
    double L = filter(wetL, filt);
    double R = filter(wetR, filt + 4);

    // 12. width
    const double M = (L + R) / 2.0, Sd = s[G_WIDTH] / 100.0 * (L - R) / 2.0;
    L = M + Sd;
    R = M - Sd;

    // 13. ducking
    const double spitze = std::max(std::fabs(in[0]), std::fabs(in[1]));
    huelle += (spitze > huelle ? kKa5ms : kR) * (spitze - huelle);
    double duck = 1.0;
    if (s[G_DUCK] != 0.0) {
        const double t = std::clamp((20.0 * std::log10(huelle + 1e-9) + 36.0) / 24.0, 0.0, 1.0);
        const double g = 1.0 - s[G_DUCK] / 100.0 * t;
        duck = g * g;
    }

    // 14. mix, gain on the wet part only
    const double w = s[G_WET] / 100.0;
    double oL = (1.0 - w) * in[0] + w * G * duck * L;
    double oR = (1.0 - w) * in[1] + w * G * duck * R;

    // 15. limiter
    if (limit > 0.5) {
        auto weich = [](double v) {
            const double a = std::fabs(v);
            if (a <= 0.8) return v;
            const double b = 0.8 + 0.2 * std::tanh((a - 0.8) / 0.2);
            return v < 0 ? -b : b;
        };
        oL = weich(oL);
        oR = weich(oR);
    }
    out[0] = oL;
    out[1] = oR;

    // 16. advance
    posLinie = double((wL + 1) & (kLinienLaenge - 1));
    posVor = double((wV + 1) & (kVorLaenge - 1));
    posRing = double((wR + 1) & (kRingLaenge - 1));
    posDiff = double((wD + 1) & (kAllpassLaenge - 1));
}

namespace {
using Ausfuehrung = Kern::Ausfuehrung;
void tickBasis(Kern& k, const double* in, double* out) { k.rumpf<0>(in, out); }
QIV_V3 void tickV3(Kern& k, const double* in, double* out) { k.rumpf<1>(in, out); }
const Ausfuehrung kGewaehlt = varianten::waehle<Ausfuehrung>(tickBasis, tickV3);
} // namespace

// Before static initialisation: the baseline.
void Kern::tick(const double* in, double* out)
{
    (ausfuehren ? ausfuehren : kGewaehlt ? kGewaehlt : tickBasis)(*this, in, out);
}

Kern::Ausfuehrung Kern::basis() { return tickBasis; }

} // namespace qivtarn::rkgen
