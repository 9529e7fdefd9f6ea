// Programs 13 to 51 of the Ombrel effect slots: 13 groups of 3 variants on
// one fixed chain of blocks (follower, synth voice, LFO, ring modulator,
// crusher, filter, phaser, long delay, two pitch shifters, modulation line,
// tremolo, small reverb). Each program only chooses the blocks' settings
// from P1 .. P3, every tick.
#include "FxLinie.h"
#include "OmbrelKern.h"

#include <algorithm>
#include <cmath>

namespace qivtarn::obgen {

namespace {

using namespace fx;

// Memory of the slot's half.
constexpr int kLang = 292229, kLangOff = 0;
// Each offset is the previous one plus that line's length, as in 292229 + 7960 = 300189, so
// resizing one line moves every line after it.
constexpr int kSchieb = 7960, kSchieb1Off = 292229, kSchieb2Off = 300189;
constexpr int kModL = 5050, kModOff = 308149;
// Four combs of this length lie end to end: 313199 + 4 * 6505 = 339219, where the first all-pass
// begins.
constexpr int kKamm = 6505, kKammOff = 313199;
constexpr int kAp1 = 2333, kAp1Off = 339219, kAp2 = 2721, kAp2Off = 341552;
static_assert(kAp2Off + kAp2 == kFxHaelfte, "the bank fills the slot's half exactly");

// Registers (0..3 belong to the frame, 3 is the bank LFO phase).
enum : int {
    // Some names open a small array: R_PH0 takes six registers, R_KPOS four, R_APOS two and R_KZ
    // four. A name inserted inside such a range would share its register with an array element.
    R_LFO = 3, R_ENV = 4, R_LP, R_LPALT, R_ZAEHL, R_SPUR, R_SPH, R_SUBPH, R_BS1, R_BS2, R_GPH, R_MPH, R_RPH,
    R_SHZIEL, R_SHF, R_CZ, R_CHALT, R_F1A, R_F1B, R_F2A, R_F2B, R_PH0, R_PHFB = R_PH0 + 6, R_PHPH, R_DPOS,
    R_DT, R_PASS, R_RAMPE, R_FBLP, R_FBF, R_S1POS, R_S2POS, R_S1R, R_S2R, R_MPOS, R_TPH, R_KPOS, R_APOS = R_KPOS + 4,
    R_KZ = R_APOS + 2, R_DCF = R_KZ + 4, R_HALLZ, R_ENDE
};
static_assert(R_ENDE <= kRegister, "bank registers fit the slot");

enum Synth : int { S_AUS, S_SUBOKT, S_SAEGE, S_RECHTECK, S_SPARKS, S_INCLINE, S_VOWEL };
// V_PLAIN reads one tap forwards, V_TRIGGER plays a single reversed pass when the input exceeds a
// threshold, and V_LOOP plays overlapping reversed passes without a break.
enum Verz : int { V_AUS, V_PLAIN, V_TRIGGER, V_LOOP };

// Settings of the chain; what a program leaves alone stays neutral.
struct Einst {
    double lfo = 1;
    // ringT is the depth, and 0 skips the block. With sh set, ringF becomes the base of randomly
    // drawn frequencies and wobble has no effect.
    double ringT = 0, ringF = 200, wobble = 0, glide = 0;
    bool sh = false;
    // hold is the number of samples per held value, vor the gain ahead of the rounding. The sign
    // of holdMod picks what stretches the hold: the LFO when positive, a quiet input when
    // negative.
    double hold = 1, bits = 16, vor = 1, holdMod = 0;
    // 1 is a low-pass, 2 a band between c1 and c2, 3 two notches in series, 4 a filter whose
    // cutoff follows the envelope.
    int fModus = 0;
    double c1 = 1000, c2 = 1000, daempf = 0.3, envAmt = 0, mischung = 1, tiefHoch = 1;
    bool phaser = false;
    double phTiefe = 0, phRate = 1;
    int verz = V_AUS;
    double t = 0, fb = 0, fbCut = 8000, schwelle = 0, vmod = 0;
    // r1 and r2 are speed ratios (2 is an octave up, 0.5 an octave down), l1 and l2 the shifters'
    // levels, direkt the level of the unshifted signal.
    double r1 = 1, l1 = 0, r2 = 1, l2 = 0, direkt = 1;
    // s1Schleife puts the first shifter into the delay's feedback, so each repeat is shifted once
    // more. ausHall feeds both shifters from the reverb's previous output.
    bool s1Schleife = false, ausHall = false;
    double modMix = 0, modTiefe = 0, modBasis = 0.012, modFb = 0;
    bool zweite = false;
    double tremT = 0, tremRate = 2;
    double hall = 0, abkl = 2;
    bool vollNass = false;
    int synth = S_AUS;
    double subK = 0, bassCut = 120, bassReso = 0, subPegel = 0, f1 = 220, f2 = 220, fm = 0, hub = 0;
    bool murmur = false, ambient = false;
};

Einst einstellen(int prog, int s, double P1, double P2, double P3)
{
    // Rates and delay times differ a little by slot, so the same program in two slots does not run
    // in step: slot 1 gets rates times 1.037 and times times 1.029.
    const double rho = 1 + 0.037 * s, tau = 1 + 0.029 * s;
    Einst e;
    // Continuous ratio over two octaves: p = 0 gives 0.5, p = 0.5 gives 1, p = 1 gives 2.
    auto halb = [](double p) { return std::exp2((24 * p - 12) / 12); };
    // Whole semitones from -12 to 12. The factor 24.999 instead of 25 keeps p = 1 on the last
    // step: floor(12.999) = 12, not 13.
    auto stufig = [](double p) { return std::exp2(std::floor(24.999 * p - 12) / 12); };
    switch (prog) {
    case 13: // Glimmer
        e.hall = 1, e.vollNass = true, e.abkl = 0.8 * std::pow(15.0, P3);
        e.ausHall = true, e.r1 = 2, e.l1 = P1, e.r2 = 0.5, e.l2 = P2;
        break;
    case 14: // Ascend
        e.verz = V_PLAIN, e.t = 0.05 * std::pow(16.0, P2) * tau, e.fb = 0.9 * P1;
        e.s1Schleife = true, e.r1 = 2, e.hall = P3, e.abkl = 3;
        break;
    case 15: // Nebula
        e.verz = V_PLAIN, e.t = 0.06 * std::pow(16.0, P2) * tau, e.fb = 0.92 * P1, e.fbCut = 3500;
        e.hall = 0.3 + 0.7 * P3, e.abkl = 6;
        break;
    case 16: // Slide
        e.verz = V_PLAIN, e.t = 0.05 * std::pow(16.0, P2) * tau, e.fb = 0.9 * P1;
        e.s1Schleife = true, e.r1 = halb(P3);
        break;
    case 17: // Mirror
        e.verz = V_LOOP, e.vmod = 0, e.t = 0.1 + 1.1 * P2, e.fb = 0.9 * P1;
        e.s1Schleife = true, e.r1 = halb(P3);
        break;
    case 18: // Chime
        e.verz = V_PLAIN, e.t = 0.05 * std::pow(16.0, P2) * tau, e.fb = 0.9 * P1;
        e.s1Schleife = true, e.r1 = std::exp2(2 * P3), e.ringT = 0.5, e.ringF = 900 * rho;
        break;
    case 19: // Afterglow
        e.verz = V_PLAIN, e.t = 0.05 * std::pow(16.0, P2) * tau, e.fb = 0.9 * P1, e.hall = P3, e.abkl = 3;
        break;
    case 20: // Shiver
        e.verz = V_PLAIN, e.t = 0.05 * std::pow(16.0, P2) * tau, e.fb = 0.9 * P1;
        e.modMix = 0.5, e.modTiefe = 0.006 * P3, e.lfo = 0.7 * rho;
        break;
    case 21: // Wobble
        e.verz = V_PLAIN, e.t = 0.28 * tau, e.fb = 0.9 * P1;
        e.modMix = 1, e.modTiefe = 0.005 * P3, e.lfo = 0.1 * std::pow(80.0, P2) * rho;
        break;
    case 22: // Flutter
        e.tremT = P1, e.tremRate = 0.2 * std::pow(100.0, P2) * rho, e.hall = P3, e.abkl = 2.5;
        e.lfo = 0.1 * std::pow(80.0, P2) * rho;
        break;
    case 23: // Waver
    case 24: // Choir
        e.modMix = prog == 23 ? 1 : 0.5, e.zweite = prog == 24;
        e.modTiefe = 0.006 * P1, e.lfo = 0.1 * std::pow(80.0, P2) * rho, e.hall = P3, e.abkl = 2.5;
        break;
    case 25: // Mouth
        e.fModus = 4, e.c1 = 180, e.daempf = 0.15, e.envAmt = P2, e.mischung = 0.3 + 0.7 * P1;
        e.hall = P3, e.abkl = 2;
        break;
    case 26: // Window
        e.fModus = 2, e.c1 = 20 * std::pow(400.0, P1), e.c2 = 40 * std::pow(450.0, P2);
        // Runs from 0.71 at P3 = 0 to -0.03 at P3 = 1; the filter block raises it to at least
        // 0.02, so the end of the control's travel sits at the strongest resonance.
        e.daempf = (1 - P3) * 0.74 - 0.03;
        break;
    case 27: // Cleft
        e.fModus = 3, e.c1 = 60 * std::pow(150.0, P1), e.c2 = 60 * std::pow(150.0, P2);
        e.daempf = (1 - P3) * 0.74 - 0.03;
        break;
    case 28: // Whirl
        e.phaser = true, e.phTiefe = 2.5 * P1, e.phRate = 0.05 * std::pow(100.0, P2) * rho;
        e.hall = P3, e.abkl = 2.5;
        break;
    case 29: // Sweep
    case 30: // Hollow
        e.modMix = 0.5, e.modBasis = 0.0015, e.lfo = 0.05 * std::pow(100.0, P2) * rho;
        if (prog == 29) {
            e.modTiefe = 0.0035 * P1 + 0.0005, e.modFb = 0.75, e.hall = P3, e.abkl = 2.5;
        } else {
            e.modTiefe = 0.0045 * P3, e.modFb = 0.95 * P1;
        }
        break;
    case 31: // Undertow
    case 32: // Doubler
        if (prog == 31) e.synth = S_SUBOKT, e.subK = 0.8;
        e.r1 = 0.5, e.l1 = P1, e.r2 = 2, e.l2 = P2, e.direkt = P3;
        break;
    case 33: // Intervals
        e.r1 = stufig(P1), e.r2 = stufig(P2), e.l1 = e.l2 = P3, e.direkt = 1 - 0.7 * P3;
        break;
    case 34: // Cavern
        e.verz = V_PLAIN, e.t = 0.4 * P1 + 0.001, e.fbCut = 18000;
        e.modMix = 1, e.modTiefe = 0.008 * P2, e.lfo = 0.8;
        e.vollNass = true, e.hall = 1, e.abkl = 0.8 * std::pow(15.0, P3);
        break;
    case 35: // Grime
        e.verz = V_PLAIN, e.t = 0.05 * std::pow(16.0, P2) * tau, e.fb = 1.05 * P1, e.fbCut = 1800;
        // With a hold of 1 the crusher still rounds every sample to this depth, and because the
        // program counts as ambient the delay's feedback is rounded as well.
        e.s1Schleife = true, e.r1 = std::exp2(2 * P3 - 1), e.bits = 6;
        break;
    case 36: // Tunnel
        e.verz = V_PLAIN, e.t = 0.001 * std::pow(40.0, P2) * tau, e.fb = 0.98 * P1;
        e.s1Schleife = true, e.r1 = std::exp2(2 * P3 - 1);
        break;
    case 37: // Alloy
        e.ringT = 1, e.ringF = 40 * std::pow(100.0, P1) * rho;
        e.fModus = 1, e.c1 = 120 * std::pow(100.0, P1), e.daempf = (1 - P2) * 0.74 - 0.03;
        e.synth = S_SUBOKT, e.subK = P3;
        break;
    case 38: // Clang
        e.ringT = 1, e.ringF = 40 * std::pow(100.0, P1) * rho, e.wobble = 0.15;
        e.lfo = 0.1 * std::pow(80.0, P2) * rho, e.hall = P3, e.abkl = 3;
        break;
    case 39: // Scatter
        e.ringT = 1, e.sh = true, e.ringF = 80 * std::pow(40.0, P3), e.glide = P1;
        e.lfo = 0.2 * std::pow(100.0, P2) * rho;
        break;
    case 40: // Murmur
    case 41: // Thump
    case 42: // Squelch
        e.synth = prog == 42 ? S_RECHTECK : S_SAEGE, e.bassReso = P2, e.subPegel = P3;
        if (prog == 40) e.murmur = true, e.lfo = 0.5 * std::pow(30.0, P1);
        if (prog == 41) e.tremT = 0.9, e.tremRate = 0.5 * std::pow(40.0, P1) * rho;
        if (prog == 42) e.bassCut = 80 * std::pow(80.0, P1);
        break;
    case 43: // Grit
    case 44: // Stagger
    case 45: // Dust
        // P1 = 0 gives a hold of 1 and 16 bits, which skips the crusher together with its gain
        // vor. In slot 0, P1 = 1 gives about 90.5 samples and 4 bits.
        e.hold = (std::exp2(6.5 * P1) - 1) * rho + 1, e.bits = 16 - 12 * P1;
        if (prog == 43) e.vor = 1 + 3 * P3, e.fModus = 1, e.c1 = 80 * std::pow(200.0, P2), e.daempf = 0.4;
        if (prog == 44) e.holdMod = P3, e.lfo = 0.1 * std::pow(200.0, P2) * rho;
        if (prog == 45) e.holdMod = -P2, e.vor = 1 + 3 * P3;
        break;
    case 46: // Sparks
        e.synth = S_SPARKS, e.f1 = 40 * std::pow(100.0, P1), e.f2 = 40 * std::pow(100.0, P2), e.fm = 4 * P3;
        break;
    case 47: { // Incline
        e.synth = S_INCLINE, e.f1 = 40 * std::pow(100.0, P2), e.lfo = 0.1 * std::pow(80.0, P1) * rho;
        const double h = 4 * P3 - 2;
        // A sweep near zero is replaced by a quarter octave, so the middle of P3 still moves the
        // pitch: P3 = 0.5 gives h = 0 and hub = 0.25.
        e.hub = (h > -0.25 && h < 0.25) ? 0.25 : h;
        break;
    }
    case 48: // Vowel
        e.synth = S_VOWEL, e.f1 = 40 * std::pow(50.0, P2);
        e.fModus = 4, e.c1 = 80 * std::pow(100.0, P1), e.daempf = 0.4, e.tiefHoch = 1 - P3;
        break;
    case 49: // Backlong
    case 50: // Backshort
        e.verz = V_TRIGGER, e.t = prog == 49 ? 0.3 + 1.1 * P1 : 0.05 + 0.3 * P1;
        e.schwelle = 0.02 + 0.5 * P3, e.fb = 0.85 * P2;
        break;
    case 51: // Backloop
        e.verz = V_LOOP, e.t = 0.1 + 0.9 * P1, e.fb = 0.85 * P2, e.vmod = 2 * P3 - 1, e.lfo = 0.6;
        break;
    default: break;
    }
    e.ambient = prog >= 34 && prog <= 36;
    return e;
}

// The saturating state-variable filter of the kernel's filters, damping R.
struct Svf {
    double hp, bp, lp;
};
// s1 and s2 are the filter's memory and must belong to one filter alone. The high-pass is solved
// first from both states and the input, which closes the feedback loop within the same sample.
inline Svf svf(double& s1, double& s2, double x, double fc, double R)
{
    // The tangent grows without bound towards half the sample rate, so fc has to stay below 24000;
    // callers clamp it to 19200 or 21600.
    const double g = std::tan(kPi * fc / kSR);
    const double hp = (x - (2 * R + g) * s1 - s2) / (1 + 2 * R * g + g * g);
    const double a = g * hp;
    const double bp = s1 + a;
    // The tanh bounds the band-pass state, so a small R rings at a limited level instead of
    // growing.
    s1 = std::tanh(bp + a);
    const double bb = g * bp;
    const double lp = s2 + bb;
    s2 = lp + bb;
    return {hp, bp, lp};
}

// Smooths a jump of height 2 at the phase wrap over one sample on either side; dt is the phase
// step per sample. It runs to 1 just before the wrap and is -1 right after it, so the sawtooth 2 *
// p - 1 minus this passes through 0 there.
inline double blep(double x, double dt)
{
    if (x < dt) {
        const double t = x / dt;
        return 2 * t - t * t - 1;
    }
    if (x > 1 - dt) {
        const double t = (x - 1) / dt;
        return t * t + 2 * t + 1;
    }
    return 0;
}

// Two crossfaded reading taps of a reversing line, span samples long.
inline double rueckTaps(const Linie& l, double rampe, double span)
{
    double w = 0;
    // The two taps are half a cycle apart and their windows add up to 1, so one is silent while it
    // jumps back. A delay below 1 would blend in the oldest sample, which is about to be
    // overwritten.
    for (double q : {rampe, frac(rampe + 0.5)})
        w += l.lies(klemm(q * span + 2, 1, kLang - 3)) * (0.5 - 0.5 * schnell::cosZweiPi(q));
    return w;
}

// Time constant of 7200 samples, 0.15 s at 48 kHz.
const double kZeitGlatt = 1 - std::exp(-1.0 / 7200);

} // namespace

double fxBank(Kern& k, int s, int prog, double x, double P1, double P2, double P3)
{
    // An unknown program number yields silence and leaves the slot's registers and memory
    // untouched.
    if (prog < 13 || prog > 51) return 0;
    double* reg = k.fxReg + s * kRegister;
    double* mem = k.fxSpeicher + s * kFxHaelfte;
    // Settings are rebuilt from scratch each tick, so no choice outlives a program change; what
    // carries over between ticks is in reg and mem. A block that is switched off keeps its
    // registers frozen.
    const Einst e = einstellen(prog, s, P1, P2, P3);
    double u = x;

    // 1. envelope follower
    double& env = reg[R_ENV];
    const double ax = std::fabs(x);
    // Rises with a time constant of about 50 samples and falls with about 2000, so the level
    // catches attacks quickly and does not ripple with each wave.
    env += (ax > env ? 0.02 : 0.0005) * (ax - env);

    // 2. synth voice
    if (e.synth == S_SUBOKT || e.synth == S_SAEGE || e.synth == S_RECHTECK) {
        // The previous low-pass value is kept to detect an upward zero crossing; the low-pass
        // removes overtones that would add crossings of their own.
        const double alt = reg[R_LP];
        reg[R_LP] += 0.09942313071785158 * (x - reg[R_LP]);
        reg[R_ZAEHL] += 1;
        if (alt < 0 && reg[R_LP] >= 0) {
            const double n = reg[R_ZAEHL];
            // The sample count between crossings gives the pitch: 480 samples mean 100 Hz. Counts
            // outside 25 to 2399, that is about 1920 to 20 Hz, leave the last pitch standing, and
            // the step of 0.3 softens single misreadings.
            if (n >= 25 && n <= 2399) reg[R_SPUR] += 0.3 * (kSR / n - reg[R_SPUR]);
            reg[R_ZAEHL] = 0;
        }
        // The floor also covers the time before the first valid crossing, when the tracked pitch
        // may still be 0.
        double f = std::max(reg[R_SPUR], 20.0);
        if (e.murmur) f *= 1 + 0.02 * std::sin(kZweiPi * reg[R_LFO]);
        const double inc = klemm(f / kSR, 0.00001, 0.2);
        reg[R_SPH] = frac(reg[R_SPH] + inc);
        // Half the phase step makes this square wave sound one octave below the tracked pitch.
        reg[R_SUBPH] = frac(reg[R_SUBPH] + inc / 2);
        const double sub = reg[R_SUBPH] < 0.5 ? 1.0 : -1.0;
        if (e.synth == S_SUBOKT) {
            u = x + 2 * e.subK * sub * env;
        } else {
            const double p = reg[R_SPH];
            double osz;
            // The square has two edges, so it needs two corrections: one at phase 0 for the rise
            // and one shifted by half a cycle for the fall.
            if (e.synth == S_SAEGE)
                osz = 2 * p - 1 - blep(p, inc);
            else
                osz = (p < 0.5 ? 1.0 : -1.0) + blep(p, inc) - blep(frac(p + 0.5), inc);
            osz += e.subPegel * sub;
            const double R = std::max((1 - e.bassReso) * 0.72 - 0.02, 0.02);
            // The envelope opens the cutoff by up to five octaves and gets there at a level of
            // 1/3: 120 Hz becomes 3840 Hz.
            const double fc = klemm(e.bassCut * std::exp2(5 * std::min(1.0, 3 * env)), 20, 19200);
            const Svf f2 = svf(reg[R_BS1], reg[R_BS2], osz, fc, R);
            // The oscillator runs on without input, so the envelope gates it; full level is
            // reached at 0.25.
            u = std::min(1.0, 4 * env) * f2.lp * 0.7;
        }
    } else if (e.synth != S_AUS) {
        double m = 1, aus;
        if (e.synth == S_SPARKS) {
            // At P3 = 1, fm is 4 and the factor swings between 0 and 2, so the carrier can come to
            // a standstill but not run backwards.
            m = 1 + 0.25 * e.fm * std::sin(kZweiPi * reg[R_MPH]);
            reg[R_MPH] = frac(reg[R_MPH] + e.f2 / kSR);
        } else if (e.synth == S_INCLINE) {
            // The LFO phase serves as a ramp from -1 to 1. A hub of 2 sweeps from a quarter of f1
            // to four times f1, a negative hub sweeps downwards.
            m = std::exp2((2 * reg[R_LFO] - 1) * e.hub);
        }
        reg[R_GPH] = frac(reg[R_GPH] + e.f1 * m / kSR);
        aus = e.synth == S_SPARKS ? std::sin(kZweiPi * reg[R_GPH]) : 2 * reg[R_GPH] - 1;
        u = std::min(1.0, 8 * env) * aus * 0.7;
    }

    // 3. LFO
    const double lfoAlt = reg[R_LFO];
    reg[R_LFO] = frac(reg[R_LFO] + e.lfo / kSR);
    // The phase rises otherwise, so a smaller value than before means that a new LFO cycle has
    // begun.
    const bool gewickelt = reg[R_LFO] < lfoAlt;
    const double l = std::sin(kZweiPi * reg[R_LFO]);

    // 4. ring modulator
    if (e.ringT > 0.0001) {
        double f;
        if (e.sh) {
            // A drawn target is positive, so 0 can mark a slot that has none yet; it then draws at
            // once instead of waiting for the LFO to wrap.
            if (reg[R_SHZIEL] <= 0 || gewickelt) reg[R_SHZIEL] = e.ringF * std::exp2(3 * k.ziehe());
            reg[R_SHF] += (1 - std::exp(-1 / ((0.4 * e.glide + 0.002) * kSR))) * (reg[R_SHZIEL] - reg[R_SHF]);
            f = std::max(reg[R_SHF], 20.0);
        } else {
            f = e.wobble > 0.001 ? e.ringF * std::exp2(e.wobble * l) : e.ringF;
        }
        reg[R_RPH] = frac(reg[R_RPH] + f / kSR);
        // Crossfades between the plain signal and the product with the sine: at ringT = 0.5 the
        // factor moves between 0 and 1.
        u *= e.ringT * std::sin(kZweiPi * reg[R_RPH]) + 1 - e.ringT;
    }

    // 5. crusher
    if (e.hold > 1.001 || e.bits < 15.9) {
        // The LFO can lengthen the hold up to fivefold, a quiet input up to ninefold; from an
        // envelope of 0.25 on the latter adds nothing.
        const double a = e.holdMod > 0 ? 4 * e.holdMod * (0.5 * l + 0.5)
                                       : 8 * std::fabs(e.holdMod) * (1 - std::min(1.0, 4 * env));
        const double H = std::max(1.0, e.hold * (1 + a));
        reg[R_CZ] += 1;
        if (reg[R_CZ] >= H) {
            // Subtracting H instead of resetting keeps the fraction, so uneven holds come out
            // right on average: H = 2.5 alternates between 3 and 2 samples.
            reg[R_CZ] -= H;
            const double q = std::exp2(e.bits);
            // Rounds to the nearest multiple of 1/q. With 4 bits q is 16, and 0.3 becomes
            // floor(5.3) / 16 = 0.3125.
            reg[R_CHALT] = std::floor(klemm(e.vor * u, -1, 1) * q + 0.5) / q;
        }
        u = reg[R_CHALT] * 0.7;
    }

    // 6. filter
    if (e.fModus > 0) {
        const double R = std::max(e.daempf, 0.02);
        double c1 = e.c1;
        if (e.fModus == 4) c1 *= std::exp2(5 * std::min(1.0, (8 * e.envAmt + 1) * env));
        c1 = klemm(c1, 20, 21600);
        const double g1 = std::tan(kPi * c1 / kSR);
        const Svf a = svf(reg[R_F1A], reg[R_F1B], u, c1, R);
        const double c2 = klemm(e.c2, 20, 21600);
        if (e.fModus == 1) {
            u = a.lp;
        } else if (e.fModus == 2) {
            // The first filter takes out what lies below c1, the second what lies above c2, which
            // leaves the band between them.
            u = svf(reg[R_F2A], reg[R_F2B], u - (2 * R + g1) * a.bp - a.lp, c2, R).lp;
        } else if (e.fModus == 3) {
            const double ein = u - 2 * R * a.bp;
            u = ein - 2 * R * svf(reg[R_F2A], reg[R_F2B], ein, c2, R).bp;
        } else if (e.synth == S_VOWEL) {
            // w fades from the high-pass part at 0 to the low-pass part at 1; since tiefHoch is 1
            // - P3, P3 = 0 is fully low-pass.
            const double w = e.tiefHoch;
            u = e.mischung * ((u - 2 * R * a.bp - a.lp) * (1 - w) + w * a.lp) + (1 - e.mischung) * u;
        } else {
            // The band-pass peaks at about 1 / (2 * R), so multiplying by 2 * R evens out its
            // level at the centre.
            u = (1 - e.mischung) * u + e.mischung * 2 * std::max(R, 0.1) * a.bp;
        }
    }

    // 7. phaser
    if (e.phaser) {
        reg[R_PHPH] = frac(reg[R_PHPH] + e.phRate / kSR);
        const double f = std::min(700 * std::exp2(e.phTiefe * std::sin(kZweiPi * reg[R_PHPH])), 21600.0);
        const double t = std::tan(kPi * f / kSR);
        const double a = (t - 1) / (t + 1);
        // The last stage's output returns one tick later; the tanh below bounds it, so the loop
        // cannot run away.
        double v = u + 0.7 * reg[R_PHFB];
        for (int i = 0; i < 6; ++i) {
            double& z = reg[R_PH0 + i];
            const double y = a * v + z;
            z = v - a * y;
            v = y;
        }
        reg[R_PHFB] = std::tanh(v);
        // Adding the input to the phase-shifted signal is what creates the notches, where the two
        // are opposite in phase; the all-pass stages alone leave the spectrum's levels unchanged.
        u = (v + u) / 2;
    }

    // 8. delay read
    Linie lang{mem + kLangOff, kLang, reg[R_DPOS]};
    double d = 0;
    if (e.verz != V_AUS) {
        double& t = reg[R_DT];
        // A time still at 0 jumps straight to its target; later changes glide, so turning the
        // control bends the pitch of the repeats instead of clicking.
        if (t < 0.0001)
            t = e.t;
        else
            t += (e.t - t) * kZeitGlatt;
        if (e.verz == V_PLAIN) {
            d = lang.lies(klemm(kSR * t, 1, kLang - 3));
        } else if (e.verz == V_TRIGGER) {
            // A new pass can begin only after the running one has ended, so a loud input does not
            // restart it midway. Between passes the block's output is 0.
            if (reg[R_PASS] < 0.5 && ax > e.schwelle) {
                reg[R_PASS] = 1;
                reg[R_RAMPE] = 0;
            }
            if (reg[R_PASS] > 0.5) {
                const double r = reg[R_RAMPE];
                // The delay grows by two samples per tick while the line advances by one, so the
                // sound plays backwards at normal speed. The sine fades both ends of the pass.
                d = lang.lies(klemm(2 * kSR * t * r + 2, 1, kLang - 3)) * std::sin(kPi * r);
                reg[R_RAMPE] += 1 / (kSR * t);
                if (reg[R_RAMPE] >= 1) reg[R_PASS] = 0;
            }
        } else {
            const double zug = (k.ziehe() + 1) / 2; // drawn every sample, used only for a positive mod
            const double m = e.vmod < 0 ? l : zug;
            const double ts = t * (1 + 0.25 * e.vmod * m);
            reg[R_RAMPE] = frac(reg[R_RAMPE] + 1 / (kSR * ts));
            d = rueckTaps(lang, reg[R_RAMPE], 2 * kSR * ts - 2);
        }
    }

    // 9. pitch shifters
    double sch1 = 0, sag = e.direkt * u;
    if (e.s1Schleife || e.l1 > 0.0001 || e.l2 > 0.0001) {
        // The reverb runs last in the chain, so its value here dates from the previous tick; that
        // one-tick gap closes the loop through the shifters.
        const double ein = e.s1Schleife ? d : (e.ausHall ? reg[R_HALLZ] : u);
        Linie a{mem + kSchieb1Off, kSchieb, reg[R_S1POS]}, b{mem + kSchieb2Off, kSchieb, reg[R_S2POS]};
        // The delay has to change by 1 - r per sample: for r = 2 the ramp falls by 1/2400 and the
        // window of 2398 shrinks by almost one sample per tick, doubling the reading speed. For r
        // = 1 the ramp stands still.
        reg[R_S1R] = frac(reg[R_S1R] + (1 - e.r1) / 2400);
        reg[R_S2R] = frac(reg[R_S2R] + (1 - e.r2) / 2400);
        auto taps = [](const Linie& li, double r) {
            double w = 0;
            for (double q : {r, frac(r + 0.5)})
                w += li.lies(klemm(2398 * q + 2, 1, kSchieb - 3)) * (0.5 - 0.5 * schnell::cosZweiPi(q));
            return w;
        };
        sch1 = taps(a, reg[R_S1R]);
        const double sch2 = taps(b, reg[R_S2R]);
        a.schreibe(ein);
        b.schreibe(ein);
        // The programs that shift inside the delay leave l1 and l2 at 0, so there sch1 is heard
        // only through the feedback.
        sag = e.l2 * sch2 + e.l1 * sch1 + e.direkt * u;
    }

    // 10. delay write
    if (e.verz != V_AUS) {
        const double quelle = e.s1Schleife ? sch1 : d;
        reg[R_FBLP] += einpol(e.fbCut) * (quelle - reg[R_FBLP]);
        // A very slow follower of the feedback, subtracted in the next step, keeps a constant
        // offset from building up in the loop.
        reg[R_FBF] += 0.0057 * (reg[R_FBLP] - reg[R_FBF]);
        // Quiet signals pass at unit gain, loud ones stop at 1 / 1.2 = 0.83, so even a feedback of
        // 1.05 stays bounded.
        double h = std::tanh(1.2 * (reg[R_FBLP] - reg[R_FBF])) / 1.2;
        if (e.ambient && e.bits < 15.9) {
            const double q = std::exp2(e.bits);
            h = std::floor(h * q + 0.5) / q;
        }
        lang.schreibe(sag + e.fb * h);
        const double f = std::min(1.0, e.fb);
        // With the delay on, the input is heard only through the line. The output drops as the
        // feedback grows, to 0.757 at 0.9, to offset the repeats piling up.
        u = (1 - 0.3 * f * f) * d;
    } else {
        u = sag;
    }

    // 11. modulation line
    if (e.modMix > 0.0001) {
        Linie ml{mem + kModOff, kModL, reg[R_MPOS]};
        // Adding modTiefe once more keeps the sweep above modBasis: with 0.006 and the default
        // base it moves between 12.5 and 24.5 ms, or 600 and 1176 samples.
        const double d1 = klemm((e.modTiefe * l + e.modBasis + e.modTiefe + 0.0005) * kSR, 1, kModL - 3);
        const double t1 = ml.lies(d1);
        double t2 = t1;
        // The second tap moves against the first and around a longer base time, so the two voices
        // drift apart; without it t2 equals t1 and the average below changes nothing.
        if (e.zweite)
            t2 = ml.lies(klemm((e.modTiefe * (1 - l) + 1.37 * e.modBasis + 0.0005) * kSR, 1, kModL - 3));
        ml.schreibe(e.modFb * std::tanh(t1) + u);
        u = e.modMix * (t1 + t2) / 2 + (1 - e.modMix) * u;
    }

    // 12. tremolo
    if (e.tremT > 0.0001) {
        reg[R_TPH] = frac(reg[R_TPH] + e.tremRate / kSR);
        u *= 1 - e.tremT * (0.5 * std::sin(-kZweiPi * reg[R_TPH]) + 0.5);
    }

    // 13. small reverb
    if (e.hall > 0.0001) {
        // Fully wet, the reverb takes the whole signal and replaces it; otherwise hall sets how
        // much goes in and the result is added to the signal.
        double v = u * (e.vollNass ? 1 : e.hall);
        Linie ap[2] = {{mem + kAp1Off, kAp1, reg[R_APOS]}, {mem + kAp2Off, kAp2, reg[R_APOS + 1]}};
        const double apD[2] = {321.6, 484.8};
        for (int i = 0; i < 2; ++i) {
            const double dd = ap[i].lies(apD[i]);
            const double w = v - 0.6 * dd;
            ap[i].schreibe(w);
            v = 0.6 * w + dd;
        }
        const double T = std::max(e.abkl, 0.1);
        double summe = 0;
        for (int i = 0; i < 4; ++i) {
            Linie c{mem + kKammOff + kKamm * i, kKamm, reg[R_KPOS + i]};
            const double D = 0.0297 + 0.0073 * i;
            const double r = c.lies(std::min(D * kSR, 6502.0));
            double& z = reg[R_KZ + i];
            z += 0.55 * (r - z);
            // The gain lets a comb fall by 60 dB in T seconds: for D = 0.0297 and T = 3 it is
            // 10^-0.0297, about 0.934. The low-pass before it makes high tones die away sooner.
            c.schreibe(std::pow(10.0, -3 * D / T) * z + v);
            summe += r;
        }
        const double y = 2 * std::tanh(summe / 8);
        reg[R_DCF] += 0.002 * (y - reg[R_DCF]);
        const double y2 = y - reg[R_DCF];
        // Scaled down and bounded, because the shifters may feed this value back into the reverb
        // on the next tick.
        reg[R_HALLZ] = 0.2 * std::tanh(y2);
        u = e.vollNass ? y2 : u + y2;
    }
    return u;
}

} // namespace qivtarn::obgen
