// Control layer, voices, filters, drive, effect frame and output of the
// Ombrel kernel.
#include "OmbrelKern.h"
#include "SchnellMathe.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qivtarn::obgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kZweiPi = 2 * kPi;
// Twice this rate appears below as 96000.0 (oscillators take two sub-steps per tick) and sixty
// times it as 2880000.0 (ticks per minute), so those numbers and this constant must move together.
constexpr double kSR = 48000.0;

// Halves go up, for negatives too: 2.5 gives 3 and -2.5 gives -2. The result must fit an int.
inline int rund(double v) { return int(std::floor(v + 0.5)); }
// A NaN fails both comparisons and comes back unchanged, so clamping does not remove it.
inline double klemm(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Also brings negative phases into the cycle: -0.25 gives 0.75. The history refills further down
// step phases backwards and rely on this.
inline double frac(double v) { return v - std::floor(v); }

// Residual that rounds off a step at phase 0. It is zero except within one increment of the wrap,
// where it climbs to +1 just before and starts at -1 just after. x must lie in 0..1 and dt must be
// above zero, because it divides.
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

// Counterpart of blep for a corner rather than a jump: a bump one increment wide on either side of
// the wrap, peaking at 1/3 at phase 0 and reaching 0 at distance dt.
inline double blamp(double x, double dt)
{
    if (x < dt) {
        const double t = 1 - x / dt;
        return t * t * t / 3;
    }
    if (x > 1 - dt) {
        const double t = (x - 1) / dt + 1;
        return t * t * t / 3;
    }
    return 0;
}

// Four lanes side by side (one AVX register, two in the baseline).
typedef double Vier __attribute__((vector_size(32)));
// Comparing two Vier yields this type, with -1 in a lane where the test holds and 0 elsewhere. The
// lanes can therefore be combined with & and |.
typedef long long VierGanz __attribute__((vector_size(32)));

typedef double Paar __attribute__((vector_size(16)));

// Level and pan, neighbours in a voice block, smoothed side by side.
inline void pegelUndPan(double* b, double pegel, double pan, double c)
{
    // The order here must match the block: the pan slot has to follow B_PEGEL directly, since both
    // are loaded and stored as one 16-byte pair. memcpy keeps this free of any alignment demand on
    // b.
    const Paar ziel = {pegel, pan};
    Paar w;
    __builtin_memcpy(&w, b + B_PEGEL, sizeof w);
    w += (ziel - w) * c;
    __builtin_memcpy(b + B_PEGEL, &w, sizeof w);
}

// One subtraction, so it is enough for p below 2. dreieck passes at most a phase plus 0.5.
inline double wrap1(double p) { return p >= 1 ? p - 1 : p; }

// Both sides of the wrap meet in the middle: at p = 0 the raw value -1 loses a blep of -1 and
// gives 0, and just below 1 the raw +1 loses +1 and gives 0 as well.
inline double saege(double p, double dt) { return 2 * p - 1 - blep(p, dt); }
// Two steps, two corrections: the rising edge sits at phase 0, the falling one at duty. Adding 1 -
// duty moves the falling edge to phase 0, where blep expects it.
inline double rechteck(double p, double dt, double duty)
{
    return (p < duty ? 1.0 : -1.0) + blep(p, dt) - blep(frac(p + 1 - duty), dt);
}
// Runs from +1 at phase 0 down to -1 at 0.5 and back. The corners are pulled in by 8 * dt / 3:
// with dt = 0.03 the top reaches 0.92 instead of 1.
inline double dreieck(double p, double dt)
{
    return 4 * std::fabs(p - 0.5) - 1 + 8 * dt * (blamp(wrap1(p + 0.5), dt) - blamp(p, dt));
}

// Symmetric 19-tap half-band decimator over a newest-first history.
inline double halbband(const double* h)
{
    return 0.500169 * h[9] + 0.307808 * (h[8] + h[10]) - 0.077683 * (h[6] + h[12]) + 0.025546 * (h[4] + h[14]) -
           0.006282 * (h[2] + h[16]) + 0.000526 * (h[0] + h[18]);
}

// Both sub-steps' values into the history at once, the later newest.
inline void schiebe(double* h, const double* v)
{
    // through a copy of fixed size, which stays in registers (a loop over
    // the overlapping range becomes a library call)
    double t[17];
    __builtin_memcpy(t, h, sizeof t);
    __builtin_memcpy(h + 2, t, sizeof t);
    h[1] = v[0];
    h[0] = v[1];
}

// Shared envelope: gate edge to attack, release below 0.0001 to off. The
// sustain step is the caller's.
inline void huellkurveTor(double* b, double tor)
{
    if (tor > 0.5 && b[B_TOR] < 0.5) b[B_STUFE] = 1;
    if (tor < 0.5 && (b[B_STUFE] == 1 || b[B_STUFE] == 2)) b[B_STUFE] = 3;
    b[B_TOR] = tor;
}

// a is the attack time in ms, freigabe a ready per-tick factor from planen.
inline void huellkurveSchritt(double* b, double a, double freigabe)
{
    if (b[B_STUFE] == 1) {
        // A straight rise: a = 10 ms takes 480 ticks from 0 to 1. The floor of 0.1 ms keeps a zero
        // time from dividing by zero and still spreads the attack over about five ticks.
        b[B_WERT] += 1000.0 / (std::max(a, 0.1) * kSR);
        if (b[B_WERT] >= 1) {
            b[B_WERT] = 1;
            b[B_STUFE] = 2;
        }
    } else if (b[B_STUFE] == 3) {
        b[B_WERT] *= freigabe;
        // A geometric fall does not arrive at zero in reasonable time, so it is cut here. Stage 0
        // is what lets the voice loops in rumpf take their short path for a resting voice.
        if (b[B_WERT] < 0.0001) {
            b[B_WERT] = 0;
            b[B_STUFE] = 0;
        }
    }
}

inline double quelleVon(const Kern& k, double index)
{
    const int i = std::clamp(rund(index), 0, 31);
    return k.quelle[i];
}

// Member pointers to the inputs of one swarm, so that a single loop body serves four sets of
// separately named Kern fields.
struct SchwarmEin {
    double Kern::*t[5];
    double Kern::*mu, Kern::*mo, Kern::*sag, Kern::*ms, Kern::*ma, Kern::*rel, Kern::*hold, Kern::*lev,
        Kern::*pan, Kern::*wave, Kern::*oct, Kern::*gate;
};

// Pastes the swarm number into the field names. The initialiser is positional, so its order must
// follow the declaration of SchwarmEin exactly; two swapped double pointers would still compile.
#define QIV_SCHWARM(n)                                                                                          \
    SchwarmEin                                                                                                \
    {                                                                                                         \
        {&Kern::s##n##t1, &Kern::s##n##t2, &Kern::s##n##t3, &Kern::s##n##t4, &Kern::s##n##t5}, &Kern::s##n##mu, \
            &Kern::s##n##mo, &Kern::s##n##sag, &Kern::s##n##ms, &Kern::s##n##ma, &Kern::s##n##rel,            \
            &Kern::s##n##hold, &Kern::s##n##lev, &Kern::s##n##pan, &Kern::s##n##wave, &Kern::s##n##oct,       \
            &Kern::gate##n                                                                                    \
    }
const SchwarmEin kSchwarm[4] = {QIV_SCHWARM(1), QIV_SCHWARM(2), QIV_SCHWARM(3), QIV_SCHWARM(4)};
#undef QIV_SCHWARM

// The same scheme for the two buzz voices. Their fields are not named regularly (bfmd beside
// b2fmd), hence the written-out table.
struct BuzzEin {
    double Kern::*pit, Kern::*pr, Kern::*fm, Kern::*am, Kern::*hold, Kern::*lev, Kern::*wave, Kern::*oct,
        Kern::*fmd, Kern::*noi, Kern::*atk, Kern::*rel, Kern::*pan, Kern::*gate;
};
const BuzzEin kBuzz[2] = {
    {&Kern::b1pit, &Kern::b1pr, &Kern::b1fm, &Kern::b1am, &Kern::b1hold, &Kern::b1lev, &Kern::b1wave, &Kern::b1oct,
     &Kern::bfmd, &Kern::bnoi, &Kern::batk, &Kern::brel, &Kern::b1pan, &Kern::gate5},
    {&Kern::b2pit, &Kern::b2pr, &Kern::b2fm, &Kern::b2am, &Kern::b2hold, &Kern::b2lev, &Kern::b2wave, &Kern::b2oct,
     &Kern::b2fmd, &Kern::b2noi, &Kern::b2atk, &Kern::b2rel, &Kern::b2pan, &Kern::gate6}};

// The same scheme for the two tone voices, which live in blocks 6 and 7 of vb.
struct TonEin {
    double Kern::*wave, Kern::*shape, Kern::*oct, Kern::*tune, Kern::*fm, Kern::*hold, Kern::*lev, Kern::*pan,
        Kern::*att, Kern::*dec, Kern::*sus, Kern::*rel, Kern::*vf, Kern::*vg, Kern::*onc, Kern::*gate;
};
const TonEin kTon[2] = {
    {&Kern::t1wave, &Kern::t1shape, &Kern::t1oct, &Kern::t1tune, &Kern::t1fm, &Kern::t1hold, &Kern::t1lev,
     &Kern::t1pan, &Kern::tatt, &Kern::tdec, &Kern::tsus, &Kern::trel, &Kern::vf7, &Kern::vg7, &Kern::onc7,
     &Kern::gate7},
    {&Kern::t2wave, &Kern::t2shape, &Kern::t2oct, &Kern::t2tune, &Kern::t2fm, &Kern::t2hold, &Kern::t2lev,
     &Kern::t2pan, &Kern::t2att, &Kern::t2dec, &Kern::t2sus, &Kern::t2rel, &Kern::vf8, &Kern::vg8, &Kern::onc8,
     &Kern::gate8}};

// One row per matrix slot: source index, destination index, amount.
const double Kern::*const kMatrix[6][3] = {
    {&Kern::m1src, &Kern::m1dst, &Kern::m1amt}, {&Kern::m2src, &Kern::m2dst, &Kern::m2amt},
    {&Kern::m3src, &Kern::m3dst, &Kern::m3amt}, {&Kern::m4src, &Kern::m4dst, &Kern::m4amt},
    {&Kern::m5src, &Kern::m5dst, &Kern::m5amt}, {&Kern::m6src, &Kern::m6dst, &Kern::m6amt}};

// Destination indices.
enum : int {
    // Positions in mod. The code adds a voice number to several of them (D_T1PIT + i, D_T1SH + i,
    // D_B1PIT + i), so these pairs must stay neighbours.
    D_T1PIT = 0, D_T2PIT, D_T1SH, D_T2SH, D_FL, D_FR, D_RESO, D_P1, D_P2, D_P3, D_B1PIT, D_B2PIT, D_BRATE, D_SAG,
    // D_OPENS1 is 16 and covers 16 to 19 for the four swarms, which is why D_OPENB1 is set to 20
    // by hand; 21 is the second buzz voice.
    D_DRIVE, D_LEVEL, D_OPENS1, D_OPENB1 = 20
};

// The antiderivative of tanh, needed by the drive stage. Written this way it grows like |z| and
// does not overflow where cosh itself would; the constant is ln 2, which makes the value 0 at z =
// 0.
inline double logcosh(double z)
{
    const double a = std::fabs(z);
    return a + std::log1p(std::exp(-2 * a)) - 0.6931471805599453;
}

} // namespace

// Number of memory cells that must be cleared when effect p is left. At 512 cells per tick, 97913
// cells take 192 ticks and 4079 take 8. An effect that uses more cells than given here would leave
// old sound behind for its successor.
int fxLaenge(int p)
{
    if (p <= 2) return 97913;
    switch (p) {
    case 3: return 122444;
    case 4: return 127295;
    case 5: return 4079;
    case 8: return 3109;
    case 10: return 15920;
    case 12: return 17868;
    case 6: case 7: case 9: case 11: return 1;
    // An index without its own entry has the whole half of its slot cleared.
    default: return kFxHaelfte;
    }
}

// What a tick derives from the parameter inputs alone, each as the tick
// computed it.
void Kern::planen()
{
    Plan& p = plan;
    p.trig = rund(strig);
    // 0, 1 or 2 becomes 3, 4 or 5 steps, which matches the five step values read in rumpf.
    p.N = std::clamp(rund(sstages), 0, 2) + 3;
    p.srun = rund(srun);
    // 0 to 11 select a length from schrittLaenge, 12 to 17 an edge of another source as clock.
    p.srate = std::clamp(rund(srate), 0, 17);
    p.sgate = rund(sgate);
    p.rclk[0] = rund(r1clk);
    p.rclk[1] = rund(r2clk);
    p.kpm = rund(kpm);
    // Keeps the index inside the 32 sources, since rumpf reads quelle with it unchecked.
    const auto quellIndex = [](double index) { return std::clamp(rund(index), 0, 31); };
    p.tfm = quellIndex(tfmsrc);
    for (int k = 0; k < 6; ++k) {
        const bool an = rund(this->*kMatrix[k][0]) > 0.5;
        // Source 0 or below marks the slot as unused, and -1 makes the matrix loop skip it.
        p.mQuelle[k] = an ? quellIndex(this->*kMatrix[k][0]) : -1;
        p.mZiel[k] = std::clamp(rund(this->*kMatrix[k][1]), 0, 23);
    }
    // Per-tick release factor: after r ms the level has dropped to e^-4, about 1.8 percent. From
    // full level to the cut at 0.0001 takes about 2.3 times r, so 100 ms ends after some 230 ms.
    const auto freigabe = [](double r) { return std::exp(-4000.0 / (std::max(r, 0.1) * kSR)); };
    for (int n = 0; n < 4; ++n) {
        const SchwarmEin& e = kSchwarm[n];
        p.swMo[n] = rund(this->*e.mo);
        p.swMu[n] = rund(this->*e.mu);
        p.swWelle[n] = rund(this->*e.wave);
        p.swQuelle[n] = quellIndex(this->*e.ms);
        // Bit j of the mask as 0.0 or 1.0, so that the vector code can multiply by it instead of
        // branching.
        for (int j = 0; j < 5; ++j) p.swMj[n][j] = (p.swMo[n] >> j) & 1;
        p.freigabe[n] = freigabe(this->*e.rel);
    }
    const double brr[2] = {b1rr, b2rr};
    for (int i = 0; i < 2; ++i) {
        const BuzzEin& e = kBuzz[i];
        // Lowest modulator frequency in Hz. rumpf multiplies it by up to 100, giving 2 to 200 Hz
        // or 0.05 to 5 Hz.
        p.modBasis[i] = rund(brr[i]) >= 1 ? 2.0 : 0.05;
        p.bzBasis[i] = rund(this->*e.pr) >= 1 ? 164.81377845643496 : 16.351597831287414;
        p.bzTon[i] = std::exp2(this->*e.pit / 12);
        p.bzWelle[i] = rund(this->*e.wave);
        p.freigabe[4 + i] = freigabe(this->*e.rel);
        const TonEin& t = kTon[i];
        const double okt = this->*t.oct;
        // Below -3.5 the octave switch stops being linear: -3 gives -36 semitones, but -4 gives
        // -84, seven octaves down, which turns 440 Hz into about 3.4 Hz.
        p.tnO[i] = okt < -3.5 ? -84.0 : 12 * okt;
        p.tnWelle[i] = rund(this->*t.wave);
        p.freigabe[6 + i] = freigabe(this->*t.rel);
        // Share of the remaining distance to sustain covered per tick; after the decay time e^-4
        // of it is left, the same curve as the release.
        p.tonAbfall[i] = 1 - std::exp(-4000.0 / (std::max(this->*t.dec, 0.1) * kSR));
    }
    // bpan moves the two buzz voices in opposite directions, and each is held inside the pan range
    // on its own.
    p.bzPan[0] = klemm(b1pan - bpan, -1, 1);
    p.bzPan[1] = klemm(b2pan + bpan, -1, 1);
    // Drift depth in hundredths of a semitone, 25 at drift = 1. The exponent keeps the lower part
    // of the control fine.
    p.tiefe = 25 * std::pow(drift, 1.65);
    p.pgain = std::pow(10.0, pgain / 20);
    // Follower coefficients, 0 for rising and 1 for falling; rumpf picks by that index.
    p.folger[0] = 1 - std::exp(-1000.0 / (std::max(fatk, 0.1) * kSR));
    p.folger[1] = 1 - std::exp(-1000.0 / (std::max(frel, 0.1) * kSR));
    // Equal-power pan: at the centre both sides get 0.707, at -1 the left gets 1 and the right 0.
    p.ppanC = std::cos((ppan + 1) * kPi / 4);
    p.ppanS = std::sin((ppan + 1) * kPi / 4);
    // The time constant is 3 * tglide^2 seconds, so 0.5 gives 0.75 s. The + 1 keeps the divisor
    // above zero when tglide is 0.
    p.gleit = 1 - std::exp(-1 / (tglide * tglide * 3 * kSR + 1));
    // Cutoffs are kept as log2 of Hz, so that smoothing and modulation move in octaves. The floor
    // of 20 Hz also keeps the logarithm defined.
    p.cut[0] = std::log2(std::max(20.0, flf));
    p.cut[1] = std::log2(std::max(20.0, frf));
    // With sync or cross modulation one tone reads the other, so neither may rest while its
    // partner sounds.
    p.tonKopplung = tsync > 0.5 || txmod != 0;
    // The offset takes half the range and shrinks the stick's share accordingly. With offset 1 a
    // stick of -1..1 yields 0..1, so the sum stays within -1..1.
    p.stick[0] = stkxo / 2 + stkx * (1 - std::fabs(stkxo) / 2);
    p.stick[1] = stkyo / 2 + stky * (1 - std::fabs(stkyo) / 2);
}

// One tick at 48 kHz. out needs room for five values: left, right, the left filter's cutoff in
// octaves, the mask of sounding voices, and 0. The order of the numbered sections matters: sources
// must be current before the matrix, and the matrix before the voices and filters. Forced inlining
// puts the body into each caller, where it is compiled for that caller's instruction set.
template <bool Vektor>
inline __attribute__((always_inline)) void Kern::rumpf(double inLeft, double inRight, double* out)
{
    // A stamp of 0 means that changes are not tracked, so the plan is rebuilt on each tick. With a
    // nonzero stamp, whoever writes an input must also change the stamp, or the old plan stays in
    // use.
    if (eingabeStand == 0 || eingabeStand != planStand) {
        planen();
        planStand = eingabeStand;
    }
    // 1. first tick
    if (gen::ersterTick(init)) {
        cGlatt = gen::kGlatt5ms;
        dcPol = 0.9973820061220086;
        cDrift = 0.00005952203801695699;
        // Step lengths in beats, for the tempo-bound rates 0 to 11.
        const double laengen[12] = {16, 8, 4, 2, 4.0 / 3, 1, 2.0 / 3, 0.5, 1.0 / 3, 0.25, 1.0 / 6, 0.125};
        std::copy(laengen, laengen + 12, schrittLaenge);
        // Smoothed values start at their targets; from zero the first milliseconds would sweep the
        // filters and fade the levels.
        gCutL = std::log2(std::max(20.0, flf));
        gCutR = std::log2(std::max(20.0, frf));
        gResL = flr;
        gResR = frr;
        gGain = gain;
        gDrive = drgain;
        gDirt = drdirt;
        gMix = fxmix;
        gFxLev = fxlev;
        gLight = light;
        for (auto& b : vb)
            for (int j = 0; j < 5; ++j) b[B_COUNT + j] = 1;
    }
    const double c = cGlatt;

    // 2. smoothing
    {
        // the thirteen smoothed controls are neighbours: four at a time
        static_assert(offsetof(Kern, gP3) - offsetof(Kern, gCutL) == 12 * sizeof(double));
        // These must stand in the order in which the members follow gCutL. The assertion above
        // checks the distance to gP3, not the order, so swapping two members would pass it and
        // smooth each toward the other's target.
        const double ziel[12] = {plan.cut[0], plan.cut[1], flr, frr, gain, drgain, drdirt, fxmix, fxlev, light, fxp1, fxp2};
        char* g = reinterpret_cast<char*>(this) + offsetof(Kern, gCutL);
        for (int j = 0; j < 12; j += 4) {
            Vier w, z;
            __builtin_memcpy(&w, g + j * sizeof(double), sizeof w);
            __builtin_memcpy(&z, ziel + j, sizeof z);
            w += (z - w) * c;
            __builtin_memcpy(g + j * sizeof(double), &w, sizeof w);
        }
        // The thirteenth control, left over after three groups of four.
        gP3 += (fxp3 - gP3) * c;
    }

    // 3. destinations
    buzzRateAlt = mod[D_BRATE];
    {
        // all +0.0, in six whole-vector stores (a memset of this size becomes
        // a string instruction that is slow to start)
        typedef double VierU __attribute__((vector_size(32), aligned(8)));
        // Ties the six stores below to the size of mod: 192 bytes, or 24 destinations, the same
        // limit that planen clamps to.
        static_assert(sizeof mod == 6 * sizeof(VierU));
        VierU* m = reinterpret_cast<VierU*>(mod);
        m[0] = m[1] = m[2] = m[3] = m[4] = m[5] = VierU{};
    }
    // Source 0 must read as zero: the swarms and the tone FM use their planned index without the
    // -1 test of the matrix.
    quelle[0] = 0;

    // 4. light, input, follower, gate, pulser, previous envelopes
    quelle[1] = gLight;
    const double inL = klemm(inLeft, -4, 4), inR = klemm(inRight, -4, 4);
    {
        // an instrument's input is silent: tanh gives +0 for either zero
        const double x = plan.pgain * (inL + inR) / 2;
        preamp = x == 0 ? 0.0 : schnell::tanh(x);
    }
    {
        const double ziel = std::fabs(preamp);
        // 0 while the level is above the follower, 1 otherwise, so attack and release run at
        // different speeds.
        const int steigt = ziel > folger ? 0 : 1;
        folger += (ziel - folger) * plan.folger[steigt];
    }
    bool torFlanke = false;
    // Two thresholds keep the gate from chattering: with pthr = 0.5 it opens above 0.5 and closes
    // below 0.35, and in between it keeps its state. torFlanke is true just in the tick that opens
    // it.
    if (folger > pthr) {
        torFlanke = tor < 0.5;
        tor = 1;
    } else if (folger < 0.7 * pthr) {
        tor = 0;
    }
    quelle[25] = klemm(folger, 0, 1);
    quelle[26] = tor;
    // One subtraction at the wrap is enough as long as the rate stays below one cycle per tick.
    // The LFOs and buzz modulators below work the same way.
    pulsPhase += pulse / kSR;
    bool pulsWrap = false;
    if (pulsPhase >= 1) {
        pulsPhase -= 1;
        pulsWrap = true;
    }
    quelle[23] = pulsPhase < 0.5 ? 1 : 0;
    // The voices run later in the tick, so envelopes used as modulation sources are one tick old.
    // That breaks the loop in which an envelope controls what controls it.
    for (int n = 0; n < 4; ++n) quelle[16 + n] = vb[n][B_WERT];
    quelle[20] = vb[4][B_WERT];
    quelle[21] = vb[5][B_WERT];
    quelle[22] = vb[7][B_WERT];

    // 5. LFOs
    bool lfoWrap[2];
    const double lr[2] = {l1rate, l2rate}, ls[2] = {l1shape, l2shape};
    for (int i = 0; i < 2; ++i) {
        lfoPhase[i] += lr[i] / kSR;
        lfoWrap[i] = false;
        if (lfoPhase[i] >= 1) {
            lfoPhase[i] -= 1;
            lfoWrap[i] = true;
        }
        const double p = lfoPhase[i];
        const double tri = p < 0.5 ? 2 * p : 2 - 2 * p;
        const double sq = p < 0.5 ? 1 : 0;
        // Shape 1 is the triangle and 0 the square, both in 0..1. The smoothing takes the click
        // out of the square's edges, while lfoWrap stays sharp for use as a clock.
        lfoWert[i] += (ls[i] * tri + (1 - ls[i]) * sq - lfoWert[i]) * c;
        quelle[2 + i] = lfoWert[i];
    }
    // buzz modulators
    bool modWrap[2];
    const double br[2] = {b1rate, b2rate};
    for (int i = 0; i < 2; ++i) {
        // The matrix's rate contribution comes from the previous tick, saved before mod was
        // cleared, because this tick's matrix itself needs the modulators as sources.
        const double r = br[i] + 0.25 * buzzRateAlt;
        const double basis = plan.modBasis[i];
        // Exponential over two decades: r = 0.5 gives ten times the base, r of 1 or more gives a
        // hundred times. Below 0 the rate stays at the base.
        const double f =
            r < 0 ? basis : basis * mBuzzRate[i](r, [](double rr) { return std::pow(100.0, std::min(1.0, rr)); });
        modPhase[i] += f / kSR;
        modWrap[i] = false;
        if (modPhase[i] >= 1) {
            modPhase[i] -= 1;
            modWrap[i] = true;
        }
        double& q = vb[4 + i][B_MODQ];
        // Rounds the square over about twelve ticks, so that it can switch level and pitch without
        // a hard step.
        q += ((modPhase[i] < 0.5 ? 1.0 : 0.0) - q) * (1.0 / 12);
        quelle[9 + i] = q;
    }
    // steps
    bool schrittClock = false;
    {
        const int N = plan.N;
        const int m = plan.srun;
        // Mode 1 runs freely, mode 2 only while playing is set; in other modes the position stands
        // and the step gate stays shut.
        const bool laeuft = m == 1 || (m == 2 && playing > 0.5);
        const int rate = plan.srate;
        if (rate < 12) {
            const double L = schrittLaenge[rate];
            if (m == 1) {
                // One step is L beats: at tempo 120 and L = 1 each tick adds 1/24000, so a step
                // lasts 24000 ticks, half a second.
                schrittPos += tempo / (L * 2880000.0);
            } else if (m == 2 && playing > 0.5) {
                // beat may hold one value over many ticks. A new value is taken as it is; while it
                // repeats, the position is carried on from the tempo, so steps change on the right
                // tick and not in bursts.
                if (beat != schrittBeatAlt) {
                    schrittBeat = beat;
                    schrittBeatAlt = beat;
                } else {
                    schrittBeat += tempo / 2880000.0;
                }
                // Derived from the beat instead of accumulated, so a jump in the song lands on the
                // matching step at once.
                schrittPos = schrittBeat / L;
            }
        } else {
            bool flanke = false;
            double pegel = 0;
            switch (rate) {
            case 12: flanke = pulsWrap; pegel = pulsPhase < 0.5; break;
            case 13: flanke = lfoWrap[0]; pegel = lfoPhase[0] < 0.5; break;
            case 14: flanke = lfoWrap[1]; pegel = lfoPhase[1] < 0.5; break;
            case 15: flanke = modWrap[0]; pegel = modPhase[0] < 0.5; break;
            case 16: flanke = modWrap[1]; pegel = modPhase[1] < 0.5; break;
            default: flanke = torFlanke; pegel = tor; break;
            }
            // Kept as the clock's high or low state, which decides below how long the step gate
            // stays open.
            schrittPegel = pegel;
            if (laeuft && flanke) {
                schrittPos += 1;
                if (schrittPos >= N) schrittPos -= N;
            }
        }
        const double fl = std::floor(schrittPos);
        // the integer remainder is fmod's for every whole number it holds
        int kk = fl > -1e15 && fl < 1e15 ? int(static_cast<long long>(fl) % N) : int(std::fmod(fl, double(N)));
        // The remainder keeps the sign of a negative position: with four steps, position -1 gives
        // -1, and adding N turns it into step 3. Without this werte would be read before its
        // start.
        if (kk < 0) kk += N;
        // Fires on a changed index, whichever way it moved, including a change caused by a
        // different step count.
        if (kk != int(schrittK)) schrittClock = true;
        schrittK = kk;
        const double werte[5] = {sv1, sv2, sv3, sv4, sv5};
        schrittWert += (werte[kk] - schrittWert) * c;
        quelle[8] = schrittWert;
        // Bit kk of the gate pattern says whether the step sounds.
        bool offen = laeuft && ((plan.sgate >> kk) & 1);
        // Tempo-bound steps close after 80 percent of their length, so consecutive open steps
        // still give separate gate edges. With an outside clock the gate follows that clock's high
        // phase.
        if (offen) offen = rate < 12 ? (schrittPos - fl) < 0.8 : schrittPegel > 0.5;
        schrittTor = offen ? 1 : 0;
        quelle[24] = schrittTor;
    }
    // Random 1 and 2
    {
        for (int i = 0; i < 2; ++i) {
            bool neu = false;
            switch (plan.rclk[i]) {
            case 0: neu = schrittClock; break;
            case 1: neu = lfoWrap[0]; break;
            case 2: neu = lfoWrap[1]; break;
            case 3: neu = modWrap[0]; break;
            case 4: neu = modWrap[1]; break;
            case 5: neu = pulsWrap; break;
            case 6: neu = torFlanke; break;
            default: break;
            }
            // Sample and hold: one draw per clock edge. The draw comes from the shared sequence,
            // so additional draws shift what the voices receive afterwards.
            if (neu) zufHalt[i] = ziehe();
            zufWert[i] += (zufHalt[i] - zufWert[i]) * c;
            quelle[4 + i] = zufWert[i];
        }
    }
    // stick
    quelle[6] = plan.stick[0];
    quelle[7] = plan.stick[1];
    // note-on timer and vibrato
    const double summe = onc7 + onc8;
    // A changed sum of the two note counters marks a new note; their absolute values do not
    // matter.
    const bool neueNote = summe != oncSumme;
    oncSumme = summe;
    // Seconds since the last note, restarted at one tick.
    notenZeit = neueNote ? 1.0 / kSR : notenZeit + 1.0 / kSR;
    vibPhase += kvs / kSR;
    if (vibPhase >= 1) vibPhase -= 1;
    {
        // no depth: the sine of a finite phase times zero is zero
        const double tiefe = kvd * klemm(notenZeit * 1000 / std::max(kvl, 1.0), 0, 1) + kvp * press;
        // The depth grows linearly over kvl ms after a note, plus a share from press; the result
        // counts in semitones. A phase that is not finite still goes through sin, so the shortcut
        // does not alter the outcome.
        vibrato = tiefe == 0 && std::isfinite(vibPhase) ? 0.0 : std::sin(kZweiPi * vibPhase) * tiefe;
    }
    // Press
    {
        // 0 passes press through, 1 rises while a tone gate is held and falls after it, 2 makes
        // one rise and fall per note, 3 repeats that while held, and other values draw a random
        // level per note.
        const int pm = plan.kpm;
        if (pm == 0) {
            pressWert = press;
        } else {
            // Full travel per tick for a time in ms: 100 ms gives 1/4800. The floor of 1 ms avoids
            // division by zero.
            const double rise = 1000.0 / (std::max(kpr, 1.0) * kSR);
            const double fall = 1000.0 / (std::max(kpf, 1.0) * kSR);
            const bool gehalten = gate7 > 0.5 || gate8 > 0.5;
            if (pm == 1) {
                pressWert = gehalten ? std::min(1.0, pressWert + rise) : std::max(0.0, pressWert - fall);
            } else if (pm == 2 || pm == 3) {
                if (neueNote) pressSteigt = 1;
                if (pressSteigt > 0.5) {
                    pressWert += rise;
                    if (pressWert >= 1) {
                        pressWert = 1;
                        pressSteigt = 0;
                    }
                } else {
                    pressWert = std::max(0.0, pressWert - fall);
                    // Mode 3 turns round at the bottom; a released key lets the current fall
                    // finish and then leaves it at 0.
                    if (pm == 3 && gehalten && pressWert <= 0) pressSteigt = 1;
                }
            } else if (neueNote) {
                pressWert = 0.5 * ziehe() + 0.5;
            }
        }
        quelle[12] = pressWert;
    }
    quelle[13] = wheel;

    // 6. matrix
    for (int k = 0; k < 6; ++k)
        if (plan.mQuelle[k] >= 0) mod[plan.mZiel[k]] += quelle[plan.mQuelle[k]] * (this->*kMatrix[k][2]);

    // 7. voices
    const double pegelFaktor = std::max(0.0, 1 + mod[D_LEVEL]);
    double sumL = 0, sumR = 0;
    // Bit v is set for a voice whose envelope is above 0.0005: 0 to 3 swarms, 4 and 5 buzz, 6 and
    // 7 tones.
    int maske = 0;
    const double tiefe = plan.tiefe;
    // Adds one voice to the stereo sum with an equal-power pan. It must run after the envelope
    // step and pegelUndPan, since it reads B_WERT and B_PAN from the block.
    auto ausgeben = [&](double* b, double sig, int v) {
        sumL += sig * pegelFaktor * mPanC[v](b[B_PAN], [](double p) { return std::cos((p + 1) * kPi / 4); });
        sumR += sig * pegelFaktor * mPanS[v](b[B_PAN], [](double p) { return std::sin((p + 1) * kPi / 4); });
        if (b[B_WERT] > 0.0005) maske |= 1 << v;
    };
    // Drift countdowns: all five counted down side by side, then the due
    // ones draw in partial order (a draw touches only its own partial).
    const auto driftZaehlen = [this](double* b) {
        // four in one register, the fifth beside them
        Vier z;
        __builtin_memcpy(&z, b + B_COUNT, sizeof z);
        z -= 1;
        __builtin_memcpy(b + B_COUNT, &z, sizeof z);
        b[B_COUNT + 4] -= 1;
        const VierGanz f = z <= 0;
        const bool faellig = ((f[0] | f[1]) | (f[2] | f[3])) != 0 || b[B_COUNT + 4] <= 0;
        if (__builtin_expect(faellig, 0))
            for (int j = 0; j < 5; ++j)
                if (b[B_COUNT + j] <= 0) {
                    // Two draws per due partial, first the new target, then the wait until the
                    // next. For draws in -1..1 the wait is 0.7 to 1.5 s, or 33600 to 72000 ticks.
                    b[B_ZIEL + j] = ziehe();
                    b[B_COUNT + j] = (0.7 + 0.8 * (0.5 * ziehe() + 0.5)) * kSR;
                }
    };
    const int trig = plan.trig;
    // unrolled: each swarm's inputs become fixed places
#pragma GCC unroll 4
    for (int n = 0; n < 4; ++n) {
        const SchwarmEin& e = kSchwarm[n];
        double* b = vb[n];
        // Any one of four causes opens a swarm: its hold switch, its gate, the step gate when trig
        // names this swarm (1 to 4) or is 7 for the four together, or a matrix destination above
        // 0.5.
        const bool offen = this->*e.hold > 0.5 || this->*e.gate > 0.5 ||
                           (schrittTor > 0.5 && (trig == n + 1 || trig == 7)) || mod[D_OPENS1 + n] > 0.5;
        if (!offen && b[B_STUFE] == 0) {
            // Closed and released: it adds nothing and feeds nothing but
            // its own partials, which hold where they stand. Its drift
            // draws stay in the shared sequence, in partial order.
            driftZaehlen(b);
            // Without this the next opening would not look like an edge, and huellkurveTor would
            // not start an attack.
            b[B_TOR] = 0;
            // Level and pan keep following while silent, so the swarm reopens at its present
            // settings instead of sliding there from old ones.
            pegelUndPan(b, this->*e.lev, this->*e.pan, c);
            continue;
        }
        // Sag is subtracted from the pitch exponent, so 1 is a full octave down. Its upper half
        // additionally couples the partials through kop, which runs from 0 to 0.5.
        const double s = klemm(this->*e.sag + mod[D_SAG], 0, 1);
        const double kop = std::max(0.0, s - 0.5);
        const double M = this->*e.ma * 12 * quelle[plan.swQuelle[n]];
        // Sum over the previous tick's outputs. Below, each partial subtracts its own share and so
        // sees the other four, with a result that does not depend on the order of calculation.
        double S = 0;
        for (int j = 0; j < 5; ++j) S += b[B_LETZT + j];
        const int mo = plan.swMo[n], mu = plan.swMu[n], welle = plan.swWelle[n];
        const double okt = this->*e.oct;
        // The five partials in passes, each partial's arithmetic as it
        // stands: the draws in partial order first, then the ratios, then
        // increments and phases side by side, then the waves.
        driftZaehlen(b);
        double ratio[5], arg[5], pot[5];
        bool reicht = true;
        {
            // partials 1-4 in one register, the fifth beside them, each
            // lane with the partial's own operations
            const double* mj = plan.swMj[n];
            Vier d, ziel, m;
            __builtin_memcpy(&d, b + B_DRIFT, sizeof d);
            __builtin_memcpy(&ziel, b + B_ZIEL, sizeof ziel);
            __builtin_memcpy(&m, mj, sizeof m);
            // The drift creeps toward its drawn target with a time constant of about 16800 ticks,
            // or 0.35 s, so a new draw is not heard as a pitch jump.
            d += (ziel - d) * cDrift;
            __builtin_memcpy(b + B_DRIFT, &d, sizeof d);
            // Exponent in octaves. A drift of 1 at depth 25 is a quarter semitone, 0.0208 octaves.
            // A partial whose mask value is 0 loses drift and modulation and keeps just sag and
            // octave.
            const Vier a4 = m * (d * tiefe * 0.01 + M) * (1.0 / 12) - s + okt;
            __builtin_memcpy(arg, &a4, sizeof a4);
            b[B_DRIFT + 4] += (b[B_ZIEL + 4] - b[B_DRIFT + 4]) * cDrift;
            arg[4] = mj[4] * (b[B_DRIFT + 4] * tiefe * 0.01 + M) * (1.0 / 12) - s + okt;
            const VierGanz drin = (a4 > -1000) & (a4 < 1000);
            // True if each of the five exponents is in range for the fast power. NaN fails the
            // comparisons and so also ends up with std::exp2.
            reicht = ((drin[0] & drin[1]) & (drin[2] & drin[3])) != 0 && schnell::exp2Reicht(arg[4]);
        }
        // the five powers side by side
        for (int j = 0; j < 5; ++j) pot[j] = schnell::exp2Kern(arg[j]);
        // Replaces the five values together, in the rare case that one exponent is out of range.
        if (!reicht)
            for (int j = 0; j < 5; ++j) pot[j] = std::exp2(arg[j]);
        for (int j = 0; j < 5; ++j) {
            // a partial the drift and modulation reach moves every tick; one
            // they do not keeps its ratio
            ratio[j] = (mo >> j) & 1 ? pot[j] : mVerhaeltnis[n][j](arg[j], [](double a) { return std::exp2(a); });
        }
        double dts[5], ps[5], ys[5];
        {
            // the increments of partials 1-4 in one register, the fifth beside
            Vier L, rt;
            __builtin_memcpy(&L, b + B_LETZT, sizeof L);
            __builtin_memcpy(&rt, ratio, sizeof rt);
            const Vier ton = {this->*e.t[0], this->*e.t[1], this->*e.t[2], this->*e.t[3]};
            // Frequency coupling: the other four outputs push the increment by 0.25 * kop each, so
            // at full sag and outputs near 1 it swings by about half.
            const Vier d = (1 + 0.25 * kop * (S - L)) * rt * ton * (1 / kSR);
            // The increment must stay above zero: blep and blamp divide by it, and strong coupling
            // or a zero tone could otherwise bring it there.
            const Vier untergrenze = {0.0000001, 0.0000001, 0.0000001, 0.0000001};
            const Vier dt4 = d < untergrenze ? untergrenze : d; // std::max's choice
            __builtin_memcpy(dts, &dt4, sizeof dt4);
            dts[4] = std::max((1 + 0.25 * kop * (S - b[B_LETZT + 4])) * ratio[4] * (this->*e.t[4]) * (1 / kSR), 0.0000001);
        }
        for (int j = 0; j < 5; ++j) {
            const double dt = dts[j];
            double p = b[B_PHASE + j] + dt;
            p -= std::floor(p);
            b[B_PHASE + j] = p;
            ps[j] = p;
        }
        // The factors match loudness: saw and triangle have an RMS of 0.577, so the square is
        // scaled by 0.5774 and the sine (0.7071 * 0.8165) to the same value.
        switch (welle) {
        case 0: for (int j = 0; j < 5; ++j) ys[j] = saege(ps[j], dts[j]); break;
        case 1: for (int j = 0; j < 5; ++j) ys[j] = rechteck(ps[j], dts[j], 0.5) * 0.5774; break;
        case 2: for (int j = 0; j < 5; ++j) ys[j] = dreieck(ps[j], dts[j]); break;
        default: for (int j = 0; j < 5; ++j) ys[j] = schnell::sinZweiPi(ps[j]) * 0.8165; break;
        }
        double summeSw = 0;
        for (int j = 0; j < 5; ++j) {
            // A muted partial is still stored, so it goes on pulling the others through the
            // coupling; it is left out of the audible sum alone.
            b[B_LETZT + j] = ys[j];
            if (!((mu >> j) & 1)) summeSw += 0.25 * ys[j];
        }
        huellkurveTor(b, offen ? 1 : 0);
        if (b[B_STUFE] == 2) b[B_WERT] += (1 - b[B_WERT]) * 0.07995558537067671;
        huellkurveSchritt(b, sattk, plan.freigabe[n]);
        pegelUndPan(b, this->*e.lev, this->*e.pan, c);
        ausgeben(b, summeSw * b[B_WERT] * b[B_PEGEL], n);
    }
#pragma GCC unroll 2
    for (int i = 0; i < 2; ++i) {
        const BuzzEin& e = kBuzz[i];
        double* b = vb[4 + i];
        // Buzz voices answer the step gate at trig 5 and 6; the value 7, which opens the swarms,
        // does not open them.
        const bool offen = this->*e.hold > 0.5 || this->*e.gate > 0.5 || (schrittTor > 0.5 && trig == 5 + i) ||
                           mod[D_OPENB1 + i] > 0.5;
        const double panZiel = plan.bzPan[i];
        const bool laeuft = offen || b[B_STUFE] != 0;
        const double basis = plan.bzBasis[i];
        const double modq = b[B_MODQ];
        // The pitch drops by fmd semitones while the modulator is high and returns when it is low.
        const double F = this->*e.fm > 0.5 ? this->*e.fmd * modq / 12 : 0;
        const double f =
            basis * plan.bzTon[i] *
            mBuzzVersatz[i](mod[D_B1PIT + i] - F + this->*e.oct, [](double a) { return std::exp2(a); });
        // Increment per sub-step at two sub-steps per tick. The upper limit of 0.2 caps the pitch
        // at 19200 Hz and keeps the correction zones at both ends of the cycle apart.
        const double inc = klemm(f * (1 / 96000.0), 0.0000001, 0.2);
        const int welle = plan.bzWelle[i];
        const auto welleBei = [&](double p) __attribute__((always_inline)) {
            switch (welle) {
            case 0: return rechteck(p, inc, 0.475);
            case 1: return saege(p, inc) * 1.7;
            case 2: return dreieck(p, inc) * 1.7;
            default: return schnell::sinZweiPi(p) * 1.41;
            }
        };
        if (laeuft && verlaufAlt[4 + i] > 0.5) {
            // opening after a rest: the history as the oscillator's run up
            // to here, its phase stepped back
            for (int k = 0; k < 19; ++k) b[B_HIST + k] = welleBei(frac(b[B_OSZ] - k * inc));
            verlaufAlt[4 + i] = 0;
        }
        double neu[2] = {0, 0}; // formed only while it runs
#pragma GCC unroll 2
        for (int u = 0; u < 2; ++u) {
            // The phase advances whether or not the voice sounds, so a reopened voice stands where
            // it would have been without the rest.
            double p = b[B_OSZ] + inc;
            p -= std::floor(p);
            b[B_OSZ] = p;
            if (laeuft) neu[u] = welleBei(p);
        }
        if (!laeuft) {
            // closed and released: it adds nothing, its oscillator runs on
            // without forming its wave, its noise draw stays in the sequence
            ziehe();
            verlaufAlt[4 + i] = 1;
            b[B_TOR] = 0;
            pegelUndPan(b, this->*e.lev, panZiel, c);
            continue;
        }
        schiebe(b + B_HIST, neu);
        const double gefiltert = halbband(b + B_HIST);
        // With am on, the modulator chops the oscillator between silence and full level; the noise
        // is not affected.
        const double a = this->*e.am > 0.5 ? modq : 1;
        // One draw per tick and buzz voice, as in the resting branch above, so opening a buzz
        // voice does not shift the random values of the others.
        const double rausch = ziehe();
        const double noi = this->*e.noi;
        // noi fades from the oscillator at 0 to noise at 1.
        const double gemischt = rausch * 0.4 * noi + (1 - noi) * a * gefiltert * 0.4;
        huellkurveTor(b, offen ? 1 : 0);
        if (b[B_STUFE] == 2) b[B_WERT] += (1 - b[B_WERT]) * 0.07995558537067671;
        huellkurveSchritt(b, this->*e.atk, plan.freigabe[4 + i]);
        pegelUndPan(b, this->*e.lev, panZiel, c);
        ausgeben(b, gemischt * b[B_WERT] * b[B_PEGEL], 4 + i);
    }
    // Per sub-step: whether tone 2 wrapped, its phase and its increment. Tone 1 is calculated
    // first and therefore reads the set of the previous tick from sync.
    double syncNeu[6] = {0, 0, 0, 0, 0, 0};
    // A tone runs while it is open or still releasing; tone 2 also while
    // tone 1 runs synced to it, tone 1 while tone 2 reads it for X-Mod.
    bool tonLaeuft[2];
#pragma GCC unroll 2
    for (int i = 0; i < 2; ++i)
        tonLaeuft[i] = this->*kTon[i].hold > 0.5 || this->*kTon[i].gate > 0.5 || vb[6 + i][B_STUFE] != 0;
    if (plan.tonKopplung && (tonLaeuft[0] || tonLaeuft[1])) tonLaeuft[0] = tonLaeuft[1] = true;
#pragma GCC unroll 2
    for (int i = 0; i < 2; ++i) {
        const TonEin& e = kTon[i];
        double* b = vb[6 + i];
        // glide in the log domain
        const double ziel = std::max(this->*e.vf, 8.0);
        // Shorter glides jump straight to the target and save the power.
        if (tglide > 0.001) {
            double g = b[B_GLEIT];
            // A block that has not glided yet holds 0; starting at the target avoids a division by
            // zero and a sweep up from nothing.
            if (g < 1) g = ziel;
            b[B_GLEIT] =
                g * std::pow(ziel / g, plan.gleit);
        } else {
            b[B_GLEIT] = ziel;
        }
        // Transposition in semitones; it joins the other semitone terms below, while the matrix
        // pitch is in octaves and is multiplied by 12 first.
        const double O = plan.tnO[i];
        double f = b[B_GLEIT] * mTon[i]((12 * mod[D_T1PIT + i] + O + this->*e.tune + bend + vibrato) / 12,
                                        [](double a) { return std::exp2(a); });
        const double m = quelle[plan.tfm] * (this->*e.fm);
        // Two kinds of FM: exponential with three octaves per unit, or linear with 500 Hz per
        // unit.
        if (tfmmode > 0.5)
            f *= mTonFm[i](3 * m, [](double a) { return std::exp2(a); });
        else
            f += 500 * m;
        // Cross modulation of tone 2 by tone 1. Tone 1 ran earlier in this loop, so its value is
        // from this very tick.
        if (i == 1) f *= 1 + 2 * txmod * vb[6][B_TON];
        double inc;
        // Written as a negation so that NaN, like a frequency that is too low or negative, ends at
        // 0.05 Hz instead of spoiling the phase for good.
        if (!(f >= 0.05))
            inc = 0.05 / 96000.0;
        else
            inc = std::min(f, 21600.0) / 96000.0;
        // 21600 Hz would be 0.225 per sub-step, so this limit is the one that counts: 0.2, or
        // 19200 Hz.
        inc = klemm(inc, 0.0000001, 0.2);
        const double h = klemm(this->*e.shape + 0.5 * mod[D_T1SH + i], 0, 1);
        const int welle = plan.tnWelle[i];
        // The sub runs an octave lower with a phase of its own, B_SUB.
        const double subInc = inc * 0.5;
        const auto welleBei = [&](double p, double sp) __attribute__((always_inline)) {
            double y;
            switch (welle) {
            case 0: y = dreieck(p, inc); break;
            case 1: y = saege(p, inc); break;
            case 2: y = rechteck(p, inc, 0.05 + 0.9 * h); break;
            case 3: {
                // Bends the saw at phase d: the first half of the cycle takes d, the second 1 - d.
                // At h = 0.5 both are equal and a plain saw remains. The range 0.02 to 0.98 keeps
                // both divisors above zero, and the blamp terms round the two corners.
                const double d = 0.02 + 0.96 * h;
                const double q = p < d ? 0.5 * p / d : 0.5 + 0.5 * (p - d) / (1 - d);
                y = 2 * q - 1 - blep(p, inc) +
                    2 * inc * (0.5 / (1 - d) - 0.5 / d) * (blamp(frac(p - d + 1), inc) - blamp(p, inc));
                break;
            }
            case 4: y = (1 - h) * schnell::sinZweiPi(p) + h * dreieck(p, inc); break;
            default: y = schnell::sinZweiPi(p); break;
            }
            // without the sub its square would be added at weight zero
            return tsub == 0 ? y : y + rechteck(sp, subInc, 0.5) * 0.7 * tsub;
        };
        // As with the buzz voices, but the sub phase has to be stepped back too, at its own half
        // increment.
        if (tonLaeuft[i] && verlaufAlt[6 + i] > 0.5) {
            // opening after a rest: the history as the oscillator's run up
            // to here, its phases stepped back
            for (int k = 0; k < 19; ++k)
                b[B_HIST + k] = welleBei(frac(b[B_OSZ] - k * inc), frac(b[B_SUB] - k * subInc));
            verlaufAlt[6 + i] = 0;
        }
        double neu[2] = {0, 0}; // formed only while it runs
#pragma GCC unroll 2
        for (int u = 0; u < 2; ++u) {
            double p = b[B_OSZ] + inc;
            const bool wrap = p >= 1;
            p -= std::floor(p);
            // Hard sync with its position inside the sub-step. Phase over increment tells how long
            // ago tone 2 wrapped: 0.003 / 0.01 is 0.3 sub-steps, and with an increment of 0.02
            // tone 1 restarts at 0.006 instead of 0.
            if (i == 0 && tsync > 0.5 && sync[3 * u] > 0.5) p = frac(sync[3 * u + 1] / sync[3 * u + 2] * inc);
            b[B_OSZ] = p;
            if (i == 1) {
                syncNeu[3 * u] = wrap ? 1 : 0;
                syncNeu[3 * u + 1] = p;
                syncNeu[3 * u + 2] = inc;
            }
            double sp = b[B_SUB] + subInc;
            sp -= std::floor(sp);
            b[B_SUB] = sp;
            if (tonLaeuft[i]) neu[u] = welleBei(p, sp);
        }
        if (!tonLaeuft[i]) {
            // closed and released: it adds nothing, its oscillator runs on
            // without forming its wave
            verlaufAlt[6 + i] = 1;
            b[B_TOR] = 0;
            // Follows the note counter during the rest, so that old notes do not look new later.
            b[B_ONC] = this->*e.onc;
            pegelUndPan(b, this->*e.lev, this->*e.pan, c);
            // Otherwise the last value of the tone would stay standing as a modulation source.
            quelle[14 + i] = 0;
            continue;
        }
        schiebe(b + B_HIST, neu);
        // The divisor takes back part of the level that the sub adds: at tsub = 1 the raw peak of
        // 1.7 becomes about 1.13.
        const double ton = halbband(b + B_HIST) / (1 + 0.5 * tsub);
        b[B_TON] = ton;
        // envelope
        const bool offen = this->*e.hold > 0.5 || this->*e.gate > 0.5;
        const double onc = this->*e.onc;
        // A new note while the gate stays high gives no edge, so the changed counter starts the
        // attack, from the current level.
        if (offen && b[B_TOR] > 0.5 && onc != b[B_ONC]) b[B_STUFE] = 1;
        const double stufeVor = b[B_STUFE];
        huellkurveTor(b, offen ? 1 : 0);
        // The loop restarts on entering the attack or on a new note. The counter test is needed
        // for the retrigger above, which sets stage 1 before stufeVor is read. Both must come
        // before B_ONC is updated.
        if (b[B_STUFE] == 1 && (stufeVor != 1 || onc != b[B_ONC])) b[B_LOOP] = 0;
        b[B_ONC] = onc;
        const double A = this->*e.att, D = this->*e.dec, SU = this->*e.sus;
        if (tloop > 0.5 && (b[B_STUFE] == 1 || b[B_STUFE] == 2)) {
            // A higher sustain shortens the loop, down to a quarter at SU = 1. With A = 10, D =
            // 100 and SU = 0.5 the parts are 6.25 and 62.5 ms and T is 97.83 ms, about 4696 ticks.
            const double sk = 1 - 0.75 * SU;
            const double a = A * sk, d = D * sk, T = a + d + 29.08;
            b[B_LOOP] += 1000.0 / (T * kSR);
            if (b[B_LOOP] >= 1) b[B_LOOP] -= 1;
            const double r = a / T, ph = b[B_LOOP];
            // A straight rise to 1, then an exponential fall; T * (ph - r) is the time since the
            // peak in ms.
            const double q = ph < r ? ph / r : std::exp(T * (ph - r) * -4 / std::max(d, 0.01));
            // The loop swings between SU and 1. On release stage 3 leaves this branch, and the
            // fall goes on from the level reached.
            b[B_WERT] = (1 - SU) * q + SU;
        } else {
            if (b[B_STUFE] == 2)
                b[B_WERT] += plan.tonAbfall[i] * (SU - b[B_WERT]);
            huellkurveSchritt(b, A, plan.freigabe[6 + i]);
        }
        pegelUndPan(b, this->*e.lev, this->*e.pan, c);
        // The matrix sees this value in the next tick. Tone 2's own FM, however, already reads
        // tone 1's value of this tick if it selects source 14.
        quelle[14 + i] = ton * b[B_WERT];
        ausgeben(b, this->*e.vg * ton * b[B_WERT] * b[B_PEGEL], 6 + i);
    }
    // Copied after both tones are done, so tone 1 sees one complete set from one tick.
    std::copy(syncNeu, syncNeu + 6, sync);
    // Read by the next tick's matrix, just like the other envelopes copied in section 4.
    quelle[11] = vb[6][B_WERT];

    // 8. input mix, filters, drive, effects, output
    double kanal[2];
    // The input uses a balance rather than a pan: xpan = 0.5 halves the left side and leaves the
    // right at full level.
    kanal[0] = sumL + std::min(1.0, 1 - xpan) * xlev * inL + plan.ppanC * plev * preamp;
    kanal[1] = sumR + std::min(1.0, 1 + xpan) * xlev * inR + plan.ppanS * plev * preamp;
    // One unit of modulation is four octaves. With flink the left filter's modulation also moves
    // the right one.
    const double okt[2] = {gCutL + 4 * mod[D_FL], gCutR + 4 * mod[D_FR] + (flink > 0.5 ? 4 * mod[D_FL] : 0)};
    const double reso[2] = {gResL, gResR};
    const double modus[2] = {flm, frm};
    for (int ch = 0; ch < 2; ++ch) {
        const double g = mFilterG[ch](okt[ch], [](double o) {
            // The limit of 20 kHz lies below half the sample rate, where tan would run to
            // infinity; there g is about 3.73.
            const double fc = klemm(std::exp2(o), 20, 20000);
            return std::tan(kPi * fc / kSR);
        });
        const double r = reso[ch] + 0.5 * mod[D_RESO];
        // Damping: 0.71 without resonance and -0.03 at full. The negative end makes the filter
        // oscillate by itself, and the tanh on s1 below stops that from growing without limit.
        const double R = r < 0 ? 0.71 : (1 - std::min(1.0, r)) * 0.74 - 0.03;
        double& s1 = filt[ch][0];
        double& s2 = filt[ch][1];
        // The feedback of the two integrators is solved in closed form, so there is no delay of a
        // tick in the loop. s1 and s2 must still hold the previous tick's state here.
        const double hp = (kanal[ch] - (2 * R + g) * s1 - s2) / (1 + 2 * R * g + g * g);
        const double a = g * hp;
        const double bp = s1 + a;
        s1 = schnell::tanh(bp + a);
        const double bb = g * bp;
        const double lp = s2 + bb;
        s2 = lp + bb;
        // Low-pass or band-pass. The band-pass is scaled by the damping, so resonance does not
        // raise its peak; the floor of 0.1 keeps the factor from vanishing or turning negative.
        kanal[ch] = modus[ch] < 0.5 ? lp : 2 * std::max(R, 0.1) * bp;
    }
    out[2] = okt[0];
    {
        const double d = klemm(gDrive + mod[D_DRIVE], 0, 1);
        const double kv = 0.5 + 9.5 * d;
        // Reaches the full gDirt at a drive of 0.125, so the shaped signal blends in over the
        // first eighth of the control.
        const double mix = klemm(8 * d, 0, 1) * gDirt;
        const double t025 = std::tanh(0.25), nenner = std::max(0.3, mKv(kv, [](double v) { return std::tanh(v); }));
        for (int ch = 0; ch < 2; ++ch) {
            // The offset of 0.25 makes the curve lopsided and adds even harmonics; t025 takes its
            // constant part out again.
            const double x = kanal[ch] * kv + 0.25;
            const double u = drU[ch];
            if (mix == 0 && std::isfinite(x) && std::isfinite(u)) {
                // no dirt: the shaped value would be weighted by zero
                drU[ch] = x;
                nachDrive[ch] = kanal[ch];
                continue;
            }
            double y0;
            // The value is the mean of tanh between the last input and this one, taken from its
            // antiderivative, which lowers aliasing. When the two are nearly equal the quotient
            // would lose its digits, so tanh at their midpoint stands in.
            if (std::fabs(x - u) < 0.0001) {
                y0 = std::tanh((x + u) / 2);
            } else {
                // u is the last tick's x, whose value is usually kept
                const double lx = logcosh(x);
                y0 = (lx - mLogcosh[ch](u, logcosh)) / (x - u);
                // Filed under x, which is the next tick's u, so one logarithm per tick is enough.
                mLogcosh[ch].setze(x, lx);
            }
            drU[ch] = x;
            const double y = (y0 - t025) / nenner;
            nachDrive[ch] = (1 - mix) * kanal[ch] + mix * y;
        }
    }
    const double p1 = klemm(gP1 + mod[D_P1], 0, 1), p2 = klemm(gP2 + mod[D_P2], 0, 1),
                 p3 = klemm(gP3 + mod[D_P3], 0, 1);
    const double prog[2] = {fxl, fxr};
    double slotAus[2];
    // Two slots, fed by the left and right channel. reg[0] is the running program, reg[1] its fade
    // from 0 to 1, and reg[2] is 0 or one more than the clearing position. A change passes through
    // fade out, clearing and fade in, with the dry signal sounding meanwhile.
    for (int s = 0; s < 2; ++s) {
        double* reg = fxReg + s * kRegister;
        const double trocken = nachDrive[s];
        const int q = prog[s] < 0 ? 0 : rund(std::min(prog[s], 51.0));
        const int aktuell = int(reg[0]);
        if (reg[2] > 0.5) {
            double pos = reg[2] - 1;
            const int L = fxLaenge(aktuell);
            double* mem = fxSpeicher + s * kFxHaelfte;
            const int von = int(pos);
            // 512 cells per tick spread the cost of clearing over many ticks. The last block may
            // overshoot, and min sends the surplus writes to the final cell.
            for (int j = 0; j < 512; ++j) mem[std::min(von + j, L - 1)] = 0;
            pos += 512;
            if (pos >= L) {
                std::fill(reg, reg + kRegister, 0.0);
                // Takes the program wanted now, which may have changed again since the fade began.
                // The registers are zeroed before, so the new one fades in from 0.
                reg[0] = q;
                reg[3] = 0.27 * s;
            } else {
                // Stored plus one, because 0 means that no clearing is under way.
                reg[2] = 1 + pos;
            }
            slotAus[s] = trocken;
        } else if (aktuell == 0) {
            if (q != 0) {
                // An empty slot needs no clearing, as leaving a program has already done it.
                reg[0] = q;
                reg[1] = 0;
                reg[3] = 0.27 * s;
            }
            slotAus[s] = trocken;
        } else {
            if (q != aktuell) {
                // The old program runs on while it fades over 576 ticks, or 12 ms. If the choice
                // returns to it in time, the fade simply turns round.
                reg[1] -= 1.0 / 576;
                // Compared with half a step, since repeated subtraction of 1/576 does not land
                // exactly on 0.
                if (reg[1] < 0.5 / 576) {
                    reg[1] = 0;
                    reg[2] = 1;
                }
            } else {
                reg[1] = std::min(1.0, reg[1] + 1.0 / 576);
            }
            const double w = fxNass(*this, s, aktuell, trocken, p1, p2, p3);
            const double fade = reg[1];
            // At fade 0 this is the dry signal alone, so the passage to and from the other
            // branches makes no jump.
            slotAus[s] = w * fade * gFxLev * gMix + trocken * (1 - fade * gMix);
        }
    }
    const double v0 = mGain(gGain, [](double g) { return std::pow(10.0, g / 20); });
    for (int ch = 0; ch < 2; ++ch) {
        const double x = slotAus[ch];
        // Removes a constant offset: for a steady x the difference is 0 and y decays by dcPol per
        // tick.
        const double y = x - dcX[ch] + dcPol * dcY[ch];
        dcX[ch] = x;
        dcY[ch] = y;
        // The limiter comes after the gain, so raising the gain drives it harder.
        out[ch] = weichBegrenzt(v0 * y);
    }
    out[3] = maske;
    out[4] = 0;
}

// On x86-64 Linux the tick is built for the baseline, for AVX2 and for
// AVX-512 (floors and roundings become single instructions, the lane loops
// wider); one is chosen once. The file is built without contracted
// multiply-adds, so all three give the same bits.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QIV_OMBREL_VARIANTEN 1
#endif

namespace {
// n frames of the same input; L and R get the first two outputs as floats
// where given. One body per instruction set, which the single tick calls too.
using Lauf = void (*)(Kern&, int, double, double, float*, float*, double*);
// After the run, out holds the values of the last frame; with n = 0 it is left untouched. If L is
// given, R must be given too.
template <bool Vektor>
inline __attribute__((always_inline)) void lauf(Kern& k, int n, double l, double r, float* L, float* R, double* out)
{
    for (int s = 0; s < n; ++s) {
        k.rumpf<Vektor>(l, r, out);
        if (L != nullptr) {
            L[s] = float(out[0]);
            R[s] = float(out[1]);
        }
    }
}
__attribute__((noinline)) void laufBasis(Kern& k, int n, double l, double r, float* L, float* R, double* out)
{
    lauf<false>(k, n, l, r, L, R, out);
}
void tickBasis(Kern& k, double l, double r, double* out) { laufBasis(k, 1, l, r, nullptr, nullptr, out); }
#ifdef QIV_OMBREL_VARIANTEN
// The target attribute applies to this function and to the body inlined into it. It may run only
// on a processor with these instructions, which waehle checks.
__attribute__((target("arch=x86-64-v3"), noinline)) void laufV3(Kern& k, int n, double l, double r, float* L, float* R,
                                                               double* out)
{
    lauf<true>(k, n, l, r, L, R, out);
}
__attribute__((target("arch=x86-64-v4"), noinline)) void laufV4(Kern& k, int n, double l, double r, float* L, float* R,
                                                               double* out)
{
    lauf<true>(k, n, l, r, L, R, out);
}
void tickV3(Kern& k, double l, double r, double* out) { laufV3(k, 1, l, r, nullptr, nullptr, out); }
void tickV4(Kern& k, double l, double r, double* out) { laufV4(k, 1, l, r, nullptr, nullptr, out); }
#endif
// Couples a single tick with the block run of the same instruction set, so that ticks can find the
// run from the tick pointer.
struct Wahl {
    Kern::Ausfuehrung tick;
    Lauf lauf;
};
const Wahl kWahlen[] = {
#ifdef QIV_OMBREL_VARIANTEN
    {tickV4, laufV4},
    {tickV3, laufV3},
#endif
    {tickBasis, laufBasis}};
// Asks for the largest set first, because a processor with v4 also reports v3.
Wahl waehle()
{
#ifdef QIV_OMBREL_VARIANTEN
    // Needed because this runs during static initialisation, possibly before the runtime has
    // filled in its processor data.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4")) return {tickV4, laufV4};
    if (__builtin_cpu_supports("x86-64-v3")) return {tickV3, laufV3};
#endif
    return {tickBasis, laufBasis};
}
const Wahl kGewaehlt = waehle();
} // namespace

Kern::Ausfuehrung Kern::basis() { return tickBasis; }
Kern::Ausfuehrung Kern::gewaehlt() { return kGewaehlt.tick ? kGewaehlt.tick : tickBasis; } // before static initialisation: the baseline

// Runs n frames with silent input. A known tick is exchanged for its block run, which saves an
// indirect call per frame; the results are the same.
void Kern::ticks(int n, float* L, float* R, double* out)
{
    // A tick set in ausfuehren takes precedence over the one chosen for this processor.
    const Ausfuehrung a = ausfuehren != nullptr ? ausfuehren : gewaehlt();
    for (const Wahl& w : kWahlen)
        if (w.tick == a) {
            w.lauf(*this, n, 0.0, 0.0, L, R, out);
            return;
        }
    // a tick of the caller's own, frame by frame
    for (int s = 0; s < n; ++s) {
        a(*this, 0.0, 0.0, out);
        // Written without a test, so on this path L and R must both have room for n frames.
        L[s] = float(out[0]);
        R[s] = float(out[1]);
    }
}

} // namespace qivtarn::obgen
