/*
 * Renders a monophonic drum and bass voice at 48 kHz, one sample per tick: a two-operator
 * oscillator with sub, noise and click, a resonant low-pass, saturation, a level stage and a
 * stereo widener. Controls arrive as plain doubles in the Kern object, and changes of the trigger
 * and preset counters are the only events. The baseline and the second build both inline the same
 * step function, and tick and ticks pick between them through one function pointer. After anfang,
 * the first tick finishes the setup. Once kannRuhen holds, ruhe can replace ticks: it advances
 * phases, envelopes and the random seed without making sound, and the next tick or ticks call
 * catches up what it deferred.
 */
#include "DrubbKern.h"

#include "Varianten.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace qivtarn::drubbgen {
namespace {

constexpr double kZweiPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
// One-pole coefficient 1 - exp(-1/96): the LFO smoothing has a time constant of 96 samples, 2 ms
// at 48 kHz.
constexpr double kLfoGlatt = 0.01036260108500342;
// Natural logarithm of 100, so exp(-kEinProzent) is 0.01.
constexpr double kEinProzent = 4.605170186;

inline double klemme(double x, double a, double b) { return x < a ? a : (x > b ? b : x); }
inline double frac(double x) { return x - std::floor(x); }
// Halves round upwards, also below zero: 2.5 gives 3 and -0.5 gives 0.
inline double naechste(double x) { return std::floor(x + 0.5); }

// fmax and fmin against a bound that is neither zero nor NaN: the
// comparison gives the library's value (a NaN yields the bound) and stays
// inline, where the library call does not.
inline double mindestens(double x, double c) { return x > c ? x : c; }
inline double hoechstens(double x, double c) { return x < c ? x : c; }

inline double zug(uint32_t& seed)
{
    // Linear congruential step that relies on unsigned wrap at 2^32; the result lies in -1 up to
    // but excluding 1. Seed 12345 becomes 87628868, which gives about -0.959. The seed is shared
    // by LFOs and noise, so adding, dropping or reordering a draw changes everything random that
    // follows.
    seed = 1664525u * seed + 1013904223u;
    return 2.0 * double(seed) / 4294967296.0 - 1.0;
}

inline double merkExp2(Merk& m, double a)
{
    // A one-entry cache compared by exact value. The flag is needed because a fresh entry's
    // argument could equal a by chance.
    if (!m.gueltig || m.arg != a) {
        m.arg = a;
        m.wert = std::exp2(a);
        m.gueltig = true;
    }
    return m.wert;
}

inline double merkExp(Merk& m, double a)
{
    // The entry does not record which function filled it, so a Merk must be used with one function
    // only; sharing it with merkExp2 would return the wrong base.
    if (!m.gueltig || m.arg != a) {
        m.arg = a;
        m.wert = std::exp(a);
        m.gueltig = true;
    }
    return m.wert;
}

// Factor per sample that decays to 1 % in t ms.
inline double abfall(Merk& m, double t) { return merkExp(m, -kEinProzent / (t * 48.0)); }

// Triangle in phase with the sine for p in 0..1: 0 at 0, 1 at 0.25, -1 at 0.75 and back to 0 at 1.
inline double dreieck(double p) { return p < 0.25 ? 4 * p : (p < 0.75 ? 2 - 4 * p : 4 * p - 4); }

// sin(2 pi p) for the LFOs: folded to a quarter wave, then the odd series to
// x^21 (error below 3e-16), cheaper than the library call six times a sample.
inline double lfoSin(double p)
{
    // Brings the phase to -0.5..0.5; the two lines after it mirror it into -0.25..0.25, where the
    // series converges fast. Phase 0.4 becomes 0.1 and phase 0.7 becomes -0.3, then -0.2, each
    // with the same sine.
    double t = p - std::floor(p + 0.5);
    if (t > 0.25) t = 0.5 - t;
    if (t < -0.25) t = -0.5 - t;
    const double x = kZweiPi * t, x2 = x * x;
    // Horner form from the 1/21! term down to 1; multiplying by -x2 each time gives the
    // alternating signs.
    double r = 1.0 / 51090942171709440000.0;
    r = r * -x2 + 1.0 / 121645100408832000.0;
    r = r * -x2 + 1.0 / 355687428096000.0;
    r = r * -x2 + 1.0 / 1307674368000.0;
    r = r * -x2 + 1.0 / 6227020800.0;
    r = r * -x2 + 1.0 / 39916800.0;
    r = r * -x2 + 1.0 / 362880.0;
    r = r * -x2 + 1.0 / 5040.0;
    r = r * -x2 + 1.0 / 120.0;
    r = r * -x2 + 1.0 / 6.0;
    r = r * -x2 + 1.0;
    return x * r;
}

// Four doubles in the compiler's vector extension. Arithmetic works per lane, and a comparison
// with ?: selects per lane, so the folds need no branches.
typedef double Vier __attribute__((vector_size(32)));

// lfoSin for four phases side by side, each lane with the same operations.
inline void lfoSinVier(const double* p, double* aus)
{
    Vier t;
    for (int i = 0; i < 4; ++i) t[i] = p[i] - std::floor(p[i] + 0.5);
    t = t > 0.25 ? 0.5 - t : t;
    t = t < -0.25 ? -0.5 - t : t;
    const Vier x = kZweiPi * t, x2 = x * x;
    constexpr double kHoechstes = 1.0 / 51090942171709440000.0;
    Vier r = {kHoechstes, kHoechstes, kHoechstes, kHoechstes};
    r = r * -x2 + 1.0 / 121645100408832000.0;
    r = r * -x2 + 1.0 / 355687428096000.0;
    r = r * -x2 + 1.0 / 1307674368000.0;
    r = r * -x2 + 1.0 / 6227020800.0;
    r = r * -x2 + 1.0 / 39916800.0;
    r = r * -x2 + 1.0 / 362880.0;
    r = r * -x2 + 1.0 / 5040.0;
    r = r * -x2 + 1.0 / 120.0;
    r = r * -x2 + 1.0 / 6.0;
    r = r * -x2 + 1.0;
    const Vier y = x * r;
    // Copied as bytes because aus need not have the 32-byte alignment of the vector type.
    __builtin_memcpy(aus, &y, sizeof y);
}

inline double lfoFrequenz(const Kern& k, const double* q)
{
    // Without sync the rate is taken in Hz. With sync it is beats per second divided by the
    // division's length in beats: tempo 120 and entry 3 (4 beats) give 2 / 4 = 0.5 Hz. Needs the
    // division table, which the first tick fills; before that it holds zeros.
    if (q[L_SYNC] <= 0.5) return q[L_RATE];
    const int d = int(klemme(naechste(q[L_DIV]), 0, 19));
    return (mindestens(k.tempo, 20) / 60) / k.teilung[d];
}

// True when n doubles have the same bits.
inline bool gleicheBits(const double* a, const double* b, int n)
{
    // Comparing bits rather than values makes a NaN equal to itself, so a NaN input does not
    // rebuild the plan every sample; 0 and -0 count as different. The differences are gathered
    // without an early exit.
    uint64_t d = 0;
    for (int i = 0; i < n; ++i) {
        uint64_t x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        d |= x ^ y;
    }
    return d == 0;
}

// The LFO plan, formed again when an LFO input or the tempo changed.
inline const Kern::LfoPlan& lfoPlanVon(Kern& k)
{
    // The key is the 42 LFO inputs, six groups of seven lying in a row from l1_rate, followed by
    // the tempo. The division table is not part of it, so whoever changes that table must clear
    // lfoPlanGueltig.
    Kern::LfoPlan& lp = k.lfoPlan;
    const double* e = k.in + l1_rate;
    constexpr int kEingaenge = 6 * 7;
    if (k.lfoPlanGueltig && gleicheBits(lp.schluessel, e, kEingaenge) && gleicheBits(lp.schluessel + kEingaenge, &k.tempo, 1))
        return lp;
    for (int n = 0; n < 6; ++n) {
        const double* q = e + 7 * n;
        lp.inc[n] = lfoFrequenz(k, q) / 48000;
        lp.form[n] = int(klemme(naechste(q[L_FORM]), 0, 6));
        const double t = naechste(q[L_TGT]);
        // A target outside 0..11, or a NaN, becomes -1 and the LFO is routed nowhere.
        lp.ziel[n] = t >= 0 && t <= 11 ? int(t) : -1;
    }
    std::memcpy(lp.schluessel, e, sizeof(double) * kEingaenge);
    lp.schluessel[kEingaenge] = k.tempo;
    k.lfoPlanGueltig = true;
    return lp;
}

// Advances an LFO's phase by a sample, drawing on the wrap.
inline void lfoPhase(Kern& k, Kern::Lfo& l, double inc)
{
    l.phase += inc;
    // A wrap takes exactly two draws whatever the LFO's form, so changing a form does not shift
    // the random sequence for the rest of the voice. The older values move down so that the random
    // forms have something to interpolate from.
    if (l.phase >= 1) {
        l.phase = frac(l.phase);
        l.shVor = l.shJetzt;
        l.shJetzt = zug(k.seed);
        l.hist[0] = l.hist[1];
        l.hist[1] = l.hist[2];
        l.hist[2] = l.hist[3];
        l.hist[3] = zug(k.seed);
    }
}

// The smoothed value of an LFO whose phase has advanced; sinus is the
// sine of its phase where the form needs it.
inline double lfoWert(Kern::Lfo& l, int form, double sinus)
{
    const double ph = l.phase;
    double w;
    switch (form) {
    case 0: w = sinus; break;
    case 1: w = dreieck(ph); break;
    case 2: w = 2 * ph - 1; break;
    case 3: w = ph < 0.5 ? 1 : -1; break;
    case 4: w = l.shJetzt; break;
    // Raised-cosine glide from the previous random value at phase 0 to the current one at phase 1.
    case 5: w = l.shVor + (l.shJetzt - l.shVor) * (0.5 - 0.5 * std::cos(kPi * ph)); break;
    default: {
        const double h0 = l.hist[0], h1 = l.hist[1], h2 = l.hist[2], h3 = l.hist[3];
        // Catmull-Rom cubic through four random values: it is h1 at phase 0 and h2 at phase 1. At
        // the wrap h2 moves into h1's place, so the curve stays continuous. It can overshoot its
        // points, hence the clamp.
        w = 0.5 * (2 * h1 + (h2 - h0) * ph + (2 * h0 - 5 * h1 + 4 * h2 - h3) * ph * ph +
                   (3 * (h1 - h2) + h3 - h0) * ph * ph * ph);
        w = klemme(w, -1, 1);
    }
    }
    // Rounds off the jumps of the square, saw and sample-and-hold forms, and of a phase reset.
    l.glatt += (w - l.glatt) * kLfoGlatt;
    return l.glatt;
}

// Advances one LFO by a sample and returns its smoothed value.
inline double lfoSchritt(Kern& k, Kern::Lfo& l, double inc, int form)
{
    lfoPhase(k, l, inc);
    return lfoWert(l, form, form == 0 ? lfoSin(l.phase) : 0.0);
}

// Two-stage envelope (attack, then decay without sustain) of the operator
// and the noise burst.
inline void zweiStufen(bool start, double& lvl, double& stufe, Merk& md, double atk, double dec)
{
    // Stage 0 is idle, 1 attack, 2 decay. A start changes only the stage, so the attack climbs
    // from whatever level is left and a fast retrigger does not jump to zero.
    if (start) stufe = 1;
    if (stufe > 0.5 && stufe < 1.5) {
        // Linear rise: an attack of 1 ms adds 1/48 per sample and takes 48 samples from zero. The
        // floor of 0.05 ms keeps the divisor above zero.
        lvl += 1 / (mindestens(atk, 0.05) * 48);
        if (lvl >= 1) {
            stufe = 2;
            // The sample that reaches 1 already takes the first decay step, so the level tops out
            // one step below 1.
            lvl = abfall(md, mindestens(dec, 1));
        }
    } else if (stufe > 1.5) {
        lvl *= abfall(md, mindestens(dec, 1));
    }
}

inline double blep(double t, double dt)
{
    // Polynomial correction for a rising... jump at the phase wrap, nonzero only within one sample
    // of it. It is -1 at t = 0 and nears 1 just before t = 1; subtracted from the saw 2t - 1 it
    // brings both ends to 0. dt is at most 0.45 here, so the two zones never overlap.
    if (t < dt) {
        const double x = t / dt;
        return 2 * x - x * x - 1;
    }
    if (t > 1 - dt) {
        const double x = (t - 1) / dt;
        return x * x + 2 * x + 1;
    }
    return 0;
}

// One sample of the whole signal flow, inlined into both builds of the tick.
inline __attribute__((always_inline)) void schritt(Kern& k, double* out)
{
    const double* p = k.in;
    if (k.init < 0.5) {
        k.init = 1;
        // Division lengths in beats; the rounded L_DIV input is the index, so the order is part of
        // the meaning of stored settings.
        static constexpr double kTeil[20] = {32, 16, 8, 4, 2, 1, 0.5, 0.25, 0.125, 1.333333333,
                                            0.6666666667, 0.3333333333, 0.1666666667, 3, 1.5, 0.75,
                                            64, 128, 256, 512};
        for (int d = 0; d < 20; ++d) k.teilung[d] = kTeil[d];
        // The plan's key does not cover the table just written.
        k.lfoPlanGueltig = false;
        for (auto& l : k.lfo) {
            l.shVor = zug(k.seed);
            l.shJetzt = zug(k.seed);
            for (double& h : l.hist) h = zug(k.seed);
        }
    }

    // 1. Events.
    bool start = false, presetNeu = false;
    // The trigger is a counter, not a level: a change by more than 0.5 in either direction is one
    // start, and several changes between two ticks still give one.
    if (std::fabs(k.trigger - k.gesehenTrig) > 0.5) {
        k.gesehenTrig = k.trigger;
        start = true;
        // Velocity is held from here to the next trigger, so later changes of the input do not
        // touch a sounding note.
        k.latchVel = klemme(k.velocity / 127.0, 0, 1);
    }
    if (std::fabs(k.presetGen - k.gesehenGen) > 0.5) {
        k.gesehenGen = k.presetGen;
        presetNeu = true;
    }
    // Velocity mapped to -1..1, so velocity amounts push both ways around the middle and do
    // nothing at 0.5.
    const double vb = 2 * k.latchVel - 1;

    // 2. LFOs.
    // The phases in LFO order (a wrap draws from the shared generator), the
    // six sines side by side, then the values in LFO order.
    double S[12] = {};
    // Eight slots for six LFOs because the sine runs in groups of four; the last two stay at phase
    // 0 and are not read.
    double phasen[8] = {}, sinus[8];
    const Kern::LfoPlan& lp = lfoPlanVon(k);
    for (int n = 0; n < 6; ++n) {
        const double* q = p + l1_rate + 7 * n;
        Kern::Lfo& l = k.lfo[n];
        // The reset comes before the advance, so the first sample of a retriggered LFO is at one
        // increment, not at 0.
        if (presetNeu || (start && q[L_RTG] > 0.5)) l.phase = 0;
        lfoPhase(k, l, lp.inc[n]);
        phasen[n] = l.phase;
    }
    lfoSinVier(phasen, sinus);
    lfoSinVier(phasen + 4, sinus + 4);
    for (int n = 0; n < 6; ++n) {
        const double* q = p + l1_rate + 7 * n;
        Kern::Lfo& l = k.lfo[n];
        lfoWert(l, lp.form[n], sinus[n]);
        // LFOs aimed at the same target add up; the consumers clamp the sum where a range matters.
        if (lp.ziel[n] >= 0) S[lp.ziel[n]] += l.glatt * q[L_DEPTH];
    }

    // 3. Pitch.
    const double P = (k.pitch - 36) * p[y_keytrk] + 36 + p[y_pitch];
    // The glide flag raises the shortest glide from 1.5 to 15 ms, so a flagged note slides audibly
    // even with the control at 0.
    const double gzeit = k.glide > 0.5 ? mindestens(p[y_glide], 15) : mindestens(p[y_glide], 1.5);
    // After the glide time e^-3, about 5 %, of the distance is left.
    const double c = merkExp(k.mGlide, -3 / (gzeit * 48));
    if (k.pitchInit < 0.5) {
        k.pitchInit = 1;
        k.curPitch = P;
    } else if (start && p[y_glide] < 0.05 && k.glide < 0.5) {
        // An unflagged note with the glide control near 0 takes its pitch at once instead of
        // sliding for 1.5 ms.
        k.curPitch = P;
    } else {
        k.curPitch += (P - k.curPitch) * (1 - c);
    }
    if (start)
        k.penv = 1;
    else
        k.penv *= abfall(k.mPenv, mindestens(p[y_bendt], 1));
    const double klang = 12 * S[0] + k.penv * (p[y_bend] + 24 * p[yv_bend] * vb) + k.curPitch;
    // Pitch 69 is 440 Hz; pitch 36 gives 440 * 2^(-33/12), about 65.41 Hz.
    const double f = 440 * merkExp2(k.mTon, (klang - 69) / 12);
    // Holds the oscillator between 2 Hz and 0.45 of the sample rate; a NaN fails the comparison
    // and ends at 2 Hz.
    const double inc = f >= 2 ? hoechstens(f, 21600) / 48000 : 2.0 / 48000;

    // 4. Envelopes.
    {
        // Velocity scales the decay by up to two octaves of time: with an amount of 1, full
        // velocity gives four times the decay and zero velocity a quarter.
        const double D = mindestens(p[y_decay] * (p[yv_decay] != 0 ? std::exp2(2 * p[yv_decay] * vb) : 1.0), 1);
        const double s = klemme(p[y_sustain], 0, 1);
        const double rel = abfall(k.mAmpR, mindestens(p[y_release], 1));
        // Stages: 0 idle, 1 attack, 2 decay towards the sustain level, 3 release. This must
        // precede reading the stage below, so that the attack begins on the trigger's own sample.
        if (start) k.ampStufe = 1;
        const int st = int(k.ampStufe);
        // Only a closed gate during attack or decay goes to the other branch, which switches to
        // release; a release already running or an idle voice is handled here whatever the gate
        // does.
        if (k.gate >= 0.5 || st == 0 || st == 3) {
            if (st == 1) {
                k.amp += 1.0 / 48;
                if (k.amp >= 1) {
                    k.ampStufe = 2;
                    k.amp = (1 - s) * abfall(k.mAmpD, D) + s;
                }
            } else if (st == 2) {
                k.amp = (k.amp - s) * abfall(k.mAmpD, D) + s;
            } else if (st == 3) {
                k.amp *= rel;
                // An exponential would take very long to reach zero; at -100 dB it is cut, and
                // stage 0 is what kannRuhen waits for.
                if (k.amp < 0.00001) {
                    k.amp = 0;
                    k.ampStufe = 0;
                }
            }
        } else {
            k.ampStufe = 3;
            k.amp *= rel;
            if (k.amp < 0.00001) {
                k.amp = 0;
                k.ampStufe = 0;
            }
        }
    }
    if (start)
        k.fenv = 1;
    else
        k.fenv *= abfall(k.mFenv, mindestens(p[y_fdec], 1));
    zweiStufen(start, k.fm, k.fmStufe, k.mFmD, p[y_fmatk], p[y_fmdec]);
    zweiStufen(start, k.nz, k.nzStufe, k.mNzD, p[y_natk], p[y_ndec]);
    if (start) {
        k.clk = 1;
        // The click runs at 1/32 cycle per sample, 1500 Hz, and restarts at the same phase with
        // each trigger so that every hit has the same transient.
        k.clkPhase = 1.0 / 32;
    } else {
        k.clk *= abfall(k.mClk, mindestens(p[y_cllen], 0.05));
        k.clkPhase += 1.0 / 32;
        if (k.clkPhase >= 1) k.clkPhase -= 1;
    }

    // 5. Oscillators.
    const double r = mindestens(p[y_fmfreq], 0.05) * (S[4] != 0 ? std::exp2(2 * klemme(S[4], -1, 1)) : 1.0);
    // Without key tracking the operator uses the increment of pitch 36, 65.41 / 48000.
    const double basis = p[y_fmkeytrk] >= 0.5 ? inc : 0.0013626331526072845;
    k.fmPhase = frac(k.fmPhase + basis * r);
    k.phase = frac(k.phase + inc);
    k.subPhase = frac(k.subPhase + inc / 2);
    // Drawn even when the noise is silent, as ruhe does too, so the sequence depends on time and
    // not on levels.
    const double n = zug(k.seed);

    // 8 (side values). Cutoff and damping of the main filter.
    const double fexp = 4 * p[yv_cut] * vb + 6 * p[y_fenv] * k.fenv + 6 * klemme(S[1], -1, 1);
    // The exponent counts octaves: a 100 Hz cutoff with envelope amount 0.5 and the envelope at 1
    // opens by 3 octaves to 800 Hz.
    const double fc = p[y_cut] * (fexp != 0 ? merkExp2(k.mCut, fexp) : 1.0);
    const double cut = fc < 20 ? 20 : hoechstens(fc, 20000);
    const double res = p[y_res] + S[2];
    // Damping is 1/Q: resonance 0 gives 2 (Q 0.5) and resonance 1 gives 0.04 (Q 25), never 0.
    const double kd = res < 0 ? 2 : (res > 1 ? 0.04 : 2 - 1.96 * res);
    const double slope = p[y_slope] > 0.5 ? 1.0 : 0.0;

    {
        const double b = klemme(p[y_fmfb], 0, 1);
        const double a = klemme(p[y_fmamt] + p[yv_fmamt] * vb + S[3], 0, 1);
        double q = k.phase;
        if (a == 0 && b == 0) {
            // The operator is not heard and its feedback is off: its output
            // is sin(2 pi phase), computed when it is next needed.
            k.fmOffen = true;
            k.fmOffenPhase = k.fmPhase;
        } else {
            if (k.fmOffen) {
                k.fmLetzt = std::sin(kZweiPi * k.fmOffenPhase);
                k.fmOffen = false;
            }
            const double m = std::sin(kZweiPi * k.fmPhase + 2.2 * b * k.fmLetzt);
            k.fmLetzt = m;
            // The squared amount gives fine control at the low end; at full amount and envelope
            // the phase swings by 1.5 cycles. frac brings the sum back into 0..1, which the
            // waveforms and blep expect.
            q = frac(k.phase + 1.5 * a * a * k.fm * m);
        }
        const double dt = inc;
        const double x0 = p[y_shape] + p[yv_shape] * vb + S[5];
        // Morph through four shapes in three segments: sine, triangle, saw, square. Shape 0.5
        // gives u = 1.5, segment 1, z = 0.5: half triangle, half saw.
        const double u = x0 > 1 ? 3 : (x0 < 0 ? 0 : 3 * x0);
        // Capped at 2 so that shape 1 (u = 3) stays in the last segment with z = 1, the pure
        // square.
        const double g0 = hoechstens(std::floor(u), 2);
        const double z = u - g0;
        double osz;
        if (g0 < 0.5) {
            const double si = std::sin(kZweiPi * q);
            osz = si + (dreieck(q) - si) * z;
        } else if (g0 < 1.5) {
            const double tr = dreieck(q);
            osz = tr + ((2 * q - 1 - blep(q, dt)) - tr) * z;
        } else {
            const double sa = 2 * q - 1 - blep(q, dt);
            // The square rises at phase 0 and falls at 0.5, so it needs one correction at each
            // edge, with opposite signs.
            const double sq = (q < 0.5 ? 1.0 : -1.0) + blep(q, dt) - blep(frac(q + 0.5), dt);
            osz = sa + (sq - sa) * z;
        }
        const double subPegel = klemme(p[y_sub] + S[10], 0, 1);
        // Only the sine is skipped at level 0; subPhase keeps running, so the sub returns in step.
        const double sub = subPegel > 0 ? std::sin(kZweiPi * k.subPhase) : 0.0;

        // 6. Noise.
        const double fn = p[y_nfilt] * (S[9] != 0 ? std::exp2(6 * klemme(S[9], -1, 1)) : 1.0);
        double gn;
        if (!k.mNg.gueltig || k.mNg.arg != fn) {
            k.mNg.arg = fn;
            k.mNg.wert = fn >= 20 ? std::tan(kPi * hoechstens(fn, 21600) / 48000) : std::tan(kPi * 20 / 48000);
            k.mNg.gueltig = true;
        }
        gn = k.mNg.wert;
        const double kn = 2 - 1.96 * klemme(p[y_nreso], 0, 1);
        // Trapezoidal state-variable filter: the high-pass is solved first from the input and the
        // two old memories, then band-pass and low-pass follow from it. The memories may be
        // updated only after all three outputs exist.
        const double hpN = (n - (gn + kn) * k.ns1 - k.ns2) / (1 + gn * (gn + kn));
        const double bpN = gn * hpN + k.ns1;
        const double lpN = gn * bpN + k.ns2;
        k.ns1 = bpN + gn * hpN;
        k.ns2 = lpN + gn * bpN;
        const double modus = naechste(p[y_nmode]);
        const double rausch = modus == 0 ? lpN : (modus == 1 ? 1.6 * bpN : hpN);

        // 7. Mix.
        const double klickPegel = k.clk * klemme(p[y_clvl] + p[yv_clvl] * vb, 0, 1);
        const double x = (klickPegel != 0 ? std::cos(kZweiPi * k.clkPhase) * klickPegel : 0.0) +
                         k.nz * rausch * klemme(p[y_nlvl] + p[yv_nlvl] * vb + S[8], 0, 1) * 0.7 +
                         osz * klemme(p[y_body], 0, 1) + sub * subPegel;

        // 8. Main filter.
        if (!k.mG.gueltig || k.mG.arg != cut) {
            k.mG.arg = cut;
            k.mG.wert = std::tan(kPi * cut / 48000);
            k.mG.gueltig = true;
        }
        const double g = k.mG.wert;
        const double hp1 = (x - (g + kd) * k.f1s1 - k.f1s2) / (1 + g * (g + kd));
        const double bp1 = g * hp1 + k.f1s1;
        const double lp1 = g * bp1 + k.f1s2;
        k.f1s1 = bp1 + g * hp1;
        k.f1s2 = lp1 + g * bp1;
        // About the square root of 2: the second stage is a Butterworth section without resonance
        // of its own. It runs even when the slope switch is off, so its memories are current when
        // it is switched on.
        constexpr double k2 = 1.414214;
        const double hp2 = (lp1 - (g + k2) * k.f2s1 - k.f2s2) / (1 + g * (g + k2));
        const double bp2 = g * hp2 + k.f2s1;
        const double lp2 = g * bp2 + k.f2s2;
        k.f2s1 = bp2 + g * hp2;
        k.f2s2 = lp2 + g * bp2;
        const double y = slope > 0.5 ? lp2 : lp1;

        // 9. Drive and amplitude.
        const double d = klemme(p[y_drive] + p[yv_drive] * vb + S[6], 0, 1);
        double v = k.amp * y;
        if (d > 0) {
            const double td = std::tanh((24 * d * d + 1) * y);
            // The saturator works on the signal before the amplitude, so its colour does not fade
            // with the note. The blend is complete from d = 0.05, where the gain is only 1.06, so
            // turning the drive up from 0 causes no jump.
            v = k.amp * (y + (td * (1 - 0.6 * d) - y) * hoechstens(20 * d, 1));
        }

        // 10. Console.
        const double cs = klemme(p[y_console] + S[7], 0, 1);
        if (cs > 0) {
            const double K = 3 * cs + 1;
            // The squared term makes the curve asymmetric, which adds even harmonics and an offset
            // that the DC blocker then removes. Dividing by K below restores the gain of quiet
            // signals: at cs = 1, K is 4 and the output cannot exceed 1.8 / 4 = 0.45.
            const double tc = std::tanh((0.35 * cs * v * v + v) * K);
            v = v + ((0.8 * cs + 1) * tc / K - v) * hoechstens(20 * cs, 1);
        }

        // 11. DC blocker.
        const double w = v - k.dcEin + 0.9986910416666667 * k.dcAus;
        // Both memories are taken after w is formed; the pole puts the corner near 10 Hz at 48
        // kHz.
        k.dcEin = v;
        k.dcAus = w;

        // 12. Output level.
        const double yo = p[yv_out];
        // The sign of the output velocity amount picks the direction: positive makes hard hits
        // louder, negative makes soft hits louder. With 0.5, velocity 0 plays at half level and
        // full velocity at 1.
        const double e = yo >= 0 ? k.latchVel : 1 - k.latchVel;
        if (!k.mOut.gueltig || k.mOut.arg != p[y_out]) {
            k.mOut.arg = p[y_out];
            k.mOut.wert = std::pow(10.0, p[y_out] / 20);
            k.mOut.gueltig = true;
        }
        const double pegel = k.mOut.wert;
        double o = w * klemme(1 + S[11], 0, 2) * pegel * (e * std::fabs(yo) + 1 - std::fabs(yo));
        o = klemme(o, -1, 1);

        // 13. Widener.
        const double h = 0.979273850327901 * (k.wHp + o - k.wEin);
        k.wHp = h;
        k.wEin = o;
        k.wLp += (h - k.wLp) * 0.02072614967209896;
        const int wp = int(klemme(k.wPos, 0, kVerzoegerung - 1));
        // Second high-pass at the same corner of about 160 Hz, so bass stays out of the side
        // signal and remains mono.
        const double hl = h - k.wLp;
        k.verz[wp] = hl;
        // Reads 431 samples back, about 9 ms, in the ring; the wrap brings a negative position
        // back to the end.
        double rp = k.wPos - 431;
        if (rp < 0) rp += kVerzoegerung;
        const double breite = p[y_width] < 0 ? 0 : 0.7 * hoechstens(p[y_width], 1);
        const double seite = k.verz[int(klemme(rp, 0, kVerzoegerung - 1))] * breite;
        k.wPos += 1;
        if (k.wPos >= kVerzoegerung) k.wPos = 0;

        // 14. Outputs.
        out[0] = klemme(o + seite, -1, 1);
        out[1] = klemme(o - seite, -1, 1);
        // out must hold 11 values: left, right, six LFOs, then cutoff, damping and slope for a
        // filter that follows this one.
        for (int l = 0; l < 6; ++l) out[2 + l] = k.lfo[l].glatt;
        out[8] = cut;
        out[9] = kd;
        out[10] = slope;

        k.waechter.melde(w);
        k.waechter.melde(o);
        k.waechter.melde(hl);
        k.waechter.melde(k.wLp);
        // Kept for kannRuhen, which sees the verdict of the last tick.
        k.ruhig = k.waechter.schritt();
    }
}

} // namespace

void Kern::anfang(const double* vorgabe)
{
    seed = 12345;
    // vorgabe must hold as many doubles as the input array.
    std::memcpy(in, vorgabe, sizeof in);
    presetGen = trigger = gate = glide = 0;
    velocity = 100;
    pitch = 36;
    tempo = 120;
    // Clearing init makes the first tick fill the division table and draw the LFOs' random values;
    // clearing pitchInit makes it jump to the first pitch instead of gliding there.
    init = gesehenGen = gesehenTrig = pitchInit = penv = 0;
    amp = ampStufe = fenv = fm = fmStufe = nz = nzStufe = clk = clkPhase = 0;
    phase = subPhase = fmPhase = fmLetzt = 0;
    f1s1 = f1s2 = ns1 = ns2 = dcEin = dcAus = f2s1 = f2s2 = 0;
    wHp = wEin = wLp = wPos = 0;
    latchVel = 0.8;
    curPitch = 36;
    std::memset(lfo, 0, sizeof lfo);
    std::memset(teilung, 0, sizeof teilung);
    std::memset(verz, 0, sizeof verz);
    waechter.zurueck();
    fmOffen = false;
    fmOffenPhase = 0;
    // With no deferred samples the phase ring is not read, so its contents need no clearing.
    for (int32_t& a : lfoAufschub) a = 0;
    lfoPlanGueltig = false;
    ringPos = 0;
    ruhig = false;
    schlaeft = false;
    for (Merk* m : {&mGlide, &mPenv, &mAmpD, &mAmpR, &mFenv, &mFmD, &mNzD, &mClk, &mOut, &mNg, &mTon, &mCut, &mG})
        m->gueltig = false;
}

// A sine LFO of depth 0 asleep only kept its phases; its smoothed value is
// worked out over the last of them (what came before has decayed by e^-42).
void Kern::holeNach(int l)
{
    const int n = lfoAufschub[l] < kLfoRing ? lfoAufschub[l] : kLfoRing;
    double g = lfo[l].glatt;
    for (int k = 0; k < n; ++k) {
        // ringPos is the next free slot, so the n newest phases end just before it. The mask wraps
        // the index and needs kLfoRing to be a power of two: with ringPos 2 and n = 3 the slots
        // are the last one, 0 and 1.
        const double w = lfoSin(lfoRing[l][(ringPos - n + k) & (kLfoRing - 1)]);
        g += (w - g) * kLfoGlatt;
    }
    lfo[l].glatt = g;
    lfoAufschub[l] = 0;
}

namespace {
using Ausfuehrung = Kern::Ausfuehrung;
// n ticks, the last one's outputs in out; left and right, and the side values
// where given, into the arrays. One body per instruction set, which the
// single tick calls too.
using Lauf = void (*)(Kern&, int, double*, float*, float*, float*, float*, float*);
inline __attribute__((always_inline)) void lauf(Kern& k, int n, double* out, float* L, float* R, float* cut,
                                                float* damp, float* slope)
{
    for (int s = 0; s < n; ++s) {
        schritt(k, out);
        // L and R come as a pair, and so do the three side arrays; only the first of each group is
        // tested.
        if (L != nullptr) {
            L[s] = float(out[0]);
            R[s] = float(out[1]);
        }
        if (cut != nullptr) {
            cut[s] = float(out[8]);
            damp[s] = float(out[9]);
            slope[s] = float(out[10]);
        }
    }
}
__attribute__((noinline)) void laufBasis(Kern& k, int n, double* out, float* L, float* R, float* cut, float* damp,
                                         float* slope)
{
    lauf(k, n, out, L, R, cut, damp, slope);
}
QIV_V3 __attribute__((noinline)) void laufV3(Kern& k, int n, double* out, float* L, float* R, float* cut, float* damp,
                                             float* slope)
{
    lauf(k, n, out, L, R, cut, damp, slope);
}
// The address of this wrapper also identifies the build: ticks compares against it to find the
// matching block loop.
void tickBasis(Kern& k, double* out) { laufBasis(k, 1, out, nullptr, nullptr, nullptr, nullptr, nullptr); }
void tickV3(Kern& k, double* out) { laufV3(k, 1, out, nullptr, nullptr, nullptr, nullptr, nullptr); }
// Zero until its initialiser has run, which is why the callers test it before use.
const Ausfuehrung kGewaehlt = varianten::waehle<Ausfuehrung>(tickBasis, tickV3);
} // namespace

// Before static initialisation: the baseline.
void Kern::tick(double* out)
{
    // Deferred LFOs must be caught up before the step reads their smoothed values, and while
    // ringPos still points behind their last phase.
    if (schlaeft)
        for (int l = 0; l < 6; ++l)
            if (lfoAufschub[l] > 0) holeNach(l);
    schlaeft = false;
    (ausfuehren ? ausfuehren : kGewaehlt ? kGewaehlt : tickBasis)(*this, out);
}

Kern::Ausfuehrung Kern::basis() { return tickBasis; }

void Kern::ticks(int n, float* L, float* R, float* cut, float* damp, float* slope)
{
    // Returns before waking, so an empty block leaves a sleeping voice asleep.
    if (n <= 0) return;
    if (schlaeft)
        for (int l = 0; l < 6; ++l)
            if (lfoAufschub[l] > 0) holeNach(l);
    schlaeft = false;
    const Ausfuehrung a = ausfuehren ? ausfuehren : kGewaehlt ? kGewaehlt : tickBasis;
    double o[11];
    // Turns the chosen tick into its block loop, which saves an indirect call per sample. A tick
    // set from outside has no such loop and gives null.
    const Lauf l = a == tickBasis ? laufBasis : a == tickV3 ? laufV3 : nullptr;
    if (l != nullptr) {
        l(*this, n, o, L, R, cut, damp, slope);
        return;
    }
    // a tick of the caller's own, frame by frame
    for (int s = 0; s < n; ++s) {
        a(*this, o);
        L[s] = float(o[0]);
        R[s] = float(o[1]);
        if (cut != nullptr) {
            cut[s] = float(o[8]);
            damp[s] = float(o[9]);
            slope[s] = float(o[10]);
        }
    }
}

double Kern::lfoSinus(double p) { return lfoSin(p); }
void Kern::lfoSinusVier(const double* p, double* aus) { lfoSinVier(p, aus); }

bool Kern::kannRuhen() const
{
    // To be checked before ruhe, which handles no events: a pending trigger or preset change must
    // go through a tick. init ensures that the division table is filled.
    return ruhig && init >= 0.5 && ampStufe == 0 && gate < 0.5 && std::fabs(trigger - gesehenTrig) <= 0.5 &&
           std::fabs(presetGen - gesehenGen) <= 0.5;
}

void Kern::ruhe(int n, float* cut, float* damp, float* slope)
{
    if (!schlaeft) {
        // What the output memories still hold is below the threshold; from
        // here on they rest at exact zero, and the filters and the operator's
        // feedback start from rest at the next note.
        schlaeft = true;
        // Done only on falling asleep, not on every block. wPos can stay where it is because the
        // whole delay ring becomes zero.
        dcEin = dcAus = wHp = wEin = wLp = 0;
        std::memset(verz, 0, sizeof verz);
        f1s1 = f1s2 = f2s1 = f2s2 = ns1 = ns2 = fmLetzt = 0;
        // Otherwise the next tick with the operator in use would replace the zeroed feedback by
        // the sine of the stored phase.
        fmOffen = false;
    }
    // Nothing starts while asleep (no trigger or preset change is pending)
    // and the inputs hold still, so everything per block is worked out once.
    const double* p = in;
    double lInc[6], lTiefe[6];
    int lForm[6], lZiel[6];
    bool aufschub[6];
    for (int l = 0; l < 6; ++l) {
        const double* q = p + l1_rate + 7 * l;
        lInc[l] = lfoFrequenz(*this, q) / 48000;
        lForm[l] = int(klemme(naechste(q[L_FORM]), 0, 6));
        const double t = naechste(q[L_TGT]);
        // An unrouted LFO writes to the spare slot 12, which nothing reads, so the loop needs no
        // test.
        lZiel[l] = (t >= 0 && t <= 11) ? int(t) : 12;
        lTiefe[l] = q[L_DEPTH];
        // Unheard sine LFOs keep only their phases; the others run in full.
        aufschub[l] = lTiefe[l] == 0 && lForm[l] == 0;
        // An LFO that was deferred in an earlier block but now has depth or another form must
        // first be brought up to date, or its smoothing would go on from an old value.
        if (!aufschub[l] && lfoAufschub[l] > 0) holeNach(l);
    }
    const double vb = 2 * latchVel - 1;
    const double P = (pitch - 36) * p[y_keytrk] + 36 + p[y_pitch];
    const double gzeit = glide > 0.5 ? mindestens(p[y_glide], 15) : mindestens(p[y_glide], 1.5);
    const double cGlide = merkExp(mGlide, -3 / (gzeit * 48));
    const double fPenv = abfall(mPenv, mindestens(p[y_bendt], 1));
    const double fFenv = abfall(mFenv, mindestens(p[y_fdec], 1));
    const double fClk = abfall(mClk, mindestens(p[y_cllen], 0.05));
    const double bend = p[y_bend] + 24 * p[yv_bend] * vb;
    const double fmBasis = mindestens(p[y_fmfreq], 0.05);
    const bool fmTon = p[y_fmkeytrk] >= 0.5;
    const double steil = p[y_slope] > 0.5 ? 1.0 : 0.0;
    for (int i = 0; i < n; ++i) {
        double S[13] = {};
        for (int l = 0; l < 6; ++l) {
            if (aufschub[l]) {
                // Still wraps and draws as in a tick, so the random sequence stays the same
                // whether the voice slept or not.
                lfoPhase(*this, lfo[l], lInc[l]);
                lfoRing[l][ringPos] = lfo[l].phase;
                // Stops at the ring size, since older phases have been overwritten.
                if (lfoAufschub[l] < kLfoRing) ++lfoAufschub[l];
            } else {
                S[lZiel[l]] += lfoSchritt(*this, lfo[l], lInc[l], lForm[l]) * lTiefe[l];
            }
        }
        // One step per sample for all LFOs, including those that stored nothing, so a deferred
        // LFO's phases always lie in a row.
        ringPos = (ringPos + 1) & (kLfoRing - 1);
        curPitch += (P - curPitch) * (1 - cGlide);
        penv *= fPenv;
        const double klang = 12 * S[0] + penv * bend + curPitch;
        const double f = 440 * merkExp2(mTon, (klang - 69) / 12);
        const double inc = f >= 2 ? hoechstens(f, 21600) / 48000 : 2.0 / 48000;
        fenv *= fFenv;
        // The levels must keep falling during sleep because the next attack starts from what is
        // left of them.
        zweiStufen(false, fm, fmStufe, mFmD, p[y_fmatk], p[y_fmdec]);
        zweiStufen(false, nz, nzStufe, mNzD, p[y_natk], p[y_ndec]);
        clk *= fClk;
        clkPhase += 1.0 / 32;
        if (clkPhase >= 1) clkPhase -= 1;
        const double r = fmBasis * (S[4] != 0 ? std::exp2(2 * klemme(S[4], -1, 1)) : 1.0);
        fmPhase = frac(fmPhase + (fmTon ? inc : 0.0013626331526072845) * r);
        phase = frac(phase + inc);
        subPhase = frac(subPhase + inc / 2);
        // Stands for the noise draw of a tick, in the same place after the LFO draws; without it
        // the next note would get different noise.
        zug(seed);
        // Cutoff, damping and slope follow the same formulas as in a tick, so a filter fed by them
        // sees no jump when the voice falls asleep or wakes.
        if (cut != nullptr) {
            const double fexp = 4 * p[yv_cut] * vb + 6 * p[y_fenv] * fenv + 6 * klemme(S[1], -1, 1);
            const double fc = p[y_cut] * (fexp != 0 ? merkExp2(mCut, fexp) : 1.0);
            const double res = p[y_res] + S[2];
            cut[i] = float(fc < 20 ? 20 : hoechstens(fc, 20000));
            damp[i] = float(res < 0 ? 2 : (res > 1 ? 0.04 : 2 - 1.96 * res));
            slope[i] = float(steil);
        }
    }
}

} // namespace qivtarn::drubbgen
