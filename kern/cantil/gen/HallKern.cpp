// Per-sample kernel of the Cantil reverb.
#include "HallKern.h"

#include "GenMathe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// On x86-64 Linux the tick is built twice, for the baseline and for CPUs
// with AVX2 and FMA; the constructor picks one.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QIV_CT_ZWEI 1
#endif

namespace qivtarn::ctgen {
namespace {

// Runs a feedback delay network of 4, 8 or 16 lines one stereo sample at a time. Input passes
// predelay and diffusion into the lines; each line is damped, scaled and sent through two effect
// slots, then a matrix mixes the lines back into their rings, and filters, width, ducking and mix
// shape the output. The shimmer feeds on the wet signal of the previous tick. The quiet path
// repeats only the state changes that a silent tick would make, so the two bodies must be changed
// together.
constexpr double kPi = 3.14159265358979323846;
// Share of the remaining distance covered per tick: about 63 percent after 1000 ticks, or 21 ms at
// 48 kHz.
constexpr double kGlatt = 0.001;
// Powers of two, since positions wrap with a mask of length - 1.
constexpr int64_t kRing131k = 131072, kRing64k = 65536, kRing4k = 4096, kRing2k = 2048;
constexpr double kLeerSchwelle = 0.00001;
constexpr double kLeerTicks = 72000; // 1.5 s

// Line lengths in samples at 48 kHz and size 100 percent (3408 is 71 ms). Eight lines use the
// first row only.
constexpr double kBasis8[kHallLinien] = {3408,  5328,  11280, 14256, 14736, 16656, 18288, 19200,
                                         3984,  6576,  8016,  12048, 13296, 15888, 17232, 18672};
constexpr double kBasis4[4] = {5328, 11280, 16656, 19200};
constexpr int kAllpassLaenge[8] = {113, 162, 240, 336, 127, 181, 267, 361}; // left four, right four

// Spreads the modulators evenly over the cycle: the second eight fall halfway between the first.
inline double startPhase(int k) // k = 0 .. 15
{
    return k < 8 ? 0.125 * k : 0.0625 + 0.125 * (k - 8);
}
inline double modRate(int k) { return (0.11 + 0.043 * k) / 48000.0; }
inline double verstimmung(int k) { return 1.0 + 0.0371 * k; }

// Feedback coefficient of a one-pole low-pass at f Hz; the nearer to 1, the lower the cutoff.
inline double einpol(double f) { return std::exp(-2.0 * kPi * f / 48000.0); }
inline double umlauf(double x) { return x - std::floor(x); }
// The same value without a library call: the phases stay far below 2^52.
inline double umlaufKurz(double x)
{
    // The cast rounds towards zero, so a negative value needs one more step down: -0.25 gives t =
    // 0, then -1, and returns 0.75.
    double t = double(int64_t(x));
    if (t > x) t -= 1.0;
    return x - t;
}
inline double klemme(double x, double a, double b) { return x < a ? a : (x > b ? b : x); }
inline int gerundet(double x) { return int(std::floor(x + 0.5)); }

// Linear interpolation between the two ring samples around a fractional
// delay; the ring has a power-of-two length.
inline double liesRing(const double* ring, int64_t maske, int64_t schreib, double verz)
{
    // Counts back from the write position, so a delay of 2.25 mixes 0.75 of the sample two back
    // with 0.25 of the one three back. The mask also brings negative indices into the ring.
    const double ganz = std::floor(verz);
    const double f = verz - ganz;
    const int64_t i = int64_t(ganz);
    const double a = ring[(schreib - i) & maske], b = ring[(schreib - i - 1) & maske];
    return a + f * (b - a);
}

// Two interpolated taps half a cycle apart, weighted by sin(π phase) and
// sin(π phase2) (= |cos(π phase)|), squared when `quadrat`.
struct Fenster {
    // Starts at -1, which no phase in 0 .. 1 equals, so the first setze computes the weights.
    double phase = -1, a = 0, b = 0;
    // Lines whose phases agree share the windows.
    void setze(double p, bool quadrat)
    {
        if (p == phase) return;
        phase = p;
        double s, c;
        gen::sinCosUmlauf(0.5 * p, s, c);
        c = std::fabs(c);
        // Squared weights add up to 1; plain ones keep the sum of their squares at 1.
        a = quadrat ? s * s : s;
        b = quadrat ? c * c : c;
    }
};
inline double zweiAbgriffe(const double* ring, int64_t schreib, double phase, const Fenster& f)
{
    // Delays run from 1 to below 2049 samples, inside the 4096 ring. Each tap's weight is zero
    // where its phase wraps, which hides the jump: phase 0.25 reads 513 and 1537 samples back.
    const double phase2 = umlauf(phase + 0.5);
    return liesRing(ring, kRing4k - 1, schreib, phase * 2048.0 + 1.0) * f.a +
           liesRing(ring, kRing4k - 1, schreib, phase2 * 2048.0 + 1.0) * f.b;
}

} // namespace

namespace {
// Plain functions that `lauf` and `ruheLauf` can point to; the always-inline bodies are compiled
// into each with that function's instruction set.
void tickBasis(HallKern& k, const double* in, double* out) { k.rumpf<false>(in, out); }
void ruheBasis(HallKern& k, int n) { k.ruheRumpf<false>(n); }
#ifdef QIV_CT_ZWEI
__attribute__((target("arch=x86-64-v3"))) void tickV3(HallKern& k, const double* in, double* out)
{
    k.rumpf<true>(in, out);
}
__attribute__((target("arch=x86-64-v3"))) void ruheV3(HallKern& k, int n) { k.ruheRumpf<true>(n); }
#endif
} // namespace

// Tick and quiet path are chosen as a pair, because mixing the two builds would let their rounding
// differ.
HallKern::HallKern() : speicher(new double[kHallSpeicher]())
{
    lauf = tickBasis;
    ruheLauf = ruheBasis;
#ifdef QIV_CT_ZWEI
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v3")) {
        lauf = tickV3;
        ruheLauf = ruheV3;
    }
#endif
    reset();
}

void HallKern::reset()
{
    std::memset(glatt, 0, sizeof glatt);
    // Makes the next tick copy the parameter targets outright instead of gliding up from zero.
    gestartet = 0;
    pos131k = pos64k = pos4k = pos2k = 0;
    globalPhase = schimmerPhase = 0;
    nassAlt[0] = nassAlt[1] = 0;
    duckHuelle = 0;
    std::memset(filter, 0, sizeof filter);
    std::memset(linie, 0, sizeof linie);
    for (int k = 0; k < kHallLinien; ++k) linie[k][L_MODPH] = startPhase(k);
    leerlauf = 0;
    // No line count equals -1, so the next full tick takes the branch that recomputes the line
    // lengths.
    letzteAnzahl = -1;
    std::memset(speicher.get(), 0, sizeof(double) * size_t(kHallSpeicher));
    // Records that memory and filters hold exact zeros, until the first input sample that is not
    // zero.
    leerSeitReset = true;
}

// Computes one stereo sample. V3 is not read in the body; it only gives each dispatcher its own
// instance. Steps share the ring positions, which advance together at the end, so a read with
// delay 0 sees what this tick wrote.
template <bool V3>
__attribute__((always_inline)) inline void HallKern::rumpf(const double* in, double* out)
{
    // 1. smoothing
    const double ziele[kGeglaettet] = {mengeA, mengeB, ringHzA, ringHzB, gleichrichtMix, tonhoehe, mix, groesse,
                                       abklingen, helligkeit, vorverzoegerung, breite, modTiefe, halten,
                                       globalModRate, globalModTiefe, schimmer, ducken, duckenMs, diffusion,
                                       tiefenSchnitt, hoehenSchnitt};
    if (gestartet < 0.5) {
        std::memcpy(glatt, ziele, sizeof glatt);
        gestartet = 1;
    } else {
        for (int i = 0; i < kGeglaettet; ++i) glatt[i] += (ziele[i] - glatt[i]) * kGlatt;
    }
    // While loeschen is on, this factor of 0 zeroes what is written and mutes what is read. The
    // rings are cleared only as the positions pass over them; the long ones need 131072 ticks,
    // about 2.7 s.
    const double tor = loeschen > 0.5 ? 0.0 : 1.0;
    const bool leeren = tor == 0.0;
    // 2. global modulator
    if (glatt[G_GMRATE] != mRate) {
        // Recomputed only when the smoothed value changes, to spare the pow call, as with the
        // other cached values below. 0, 50 and 100 give 0.05, 0.5 and 5 Hz.
        mRate = glatt[G_GMRATE];
        rateHz = 0.05 * std::pow(100.0, mRate / 100.0);
    }
    const double m = glatt[G_GMTIEFE] != 0.0 ? gen::sinUmlauf(globalPhase) * glatt[G_GMTIEFE] / 100.0 : 0.0;
    globalPhase = leeren ? 0.0 : umlauf(globalPhase + rateHz / 48000.0);
    // 3. input gate
    const double eingangTor = (mix <= 0.0 && glatt[G_MIX] < 0.001) ? 0.0 : 1.0;
    const double spitze = std::max(std::fabs(in[0]), std::fabs(in[1]));
    const double mixAnteil = glatt[G_MIX] / 100.0;
    // 4. idle bypass
    const bool stillEin = !(spitze * eingangTor > kLeerSchwelle);
    if (stillEin && leerlauf >= kLeerTicks) {
        // The line modulators keep turning during the bypass, although nothing is read through
        // them. Only the dry share is put out, as the wet part is taken as silent.
        for (int k = 0; k < kHallLinien; ++k) linie[k][L_MODPH] = umlauf(linie[k][L_MODPH] + modRate(k));
        out[0] = in[0] * (1.0 - mixAnteil);
        out[1] = in[1] * (1.0 - mixAnteil);
        return;
    }
    if (!stillEin) leerlauf = 0;
    // Tests the raw input, not the gated one, so any sample other than zero ends the state that
    // follows a reset.
    if (in[0] != 0.0 || in[1] != 0.0) leerSeitReset = false;

    // 5. derived values
    const int N = linien < 0.5 ? 4 : (linien < 1.5 ? 8 : 16);
    if (N != letzteAnzahl) {
        // lines that stop being computed fall silent and forget their filters
        for (int k = N; k < kHallLinien; ++k) linie[k][L_DAEMPF] = linie[k][L_DCEIN] = linie[k][L_DCAUS] = 0;
        letzteAnzahl = N;
        // Forces new lengths and gains: they are computed for the first N lines only, so a larger
        // N would otherwise meet stale ones.
        mGroesse = -1;
    }
    // The swing shrinks as the modulator gets faster: 12 percent up to 1 Hz, 2.4 percent at 5 Hz.
    const double groesseF =
        lfoZiel < 0.5 ? glatt[G_GROESSE] / 100.0 * (1.0 + 0.12 / std::max(rateHz, 1.0) * m) : glatt[G_GROESSE] / 100.0;
    const double hell = std::min(lfoZiel >= 0.5 && lfoZiel < 1.5 ? glatt[G_HELL] + 40.0 * m : glatt[G_HELL], 100.0);
    if (hell != mHell) {
        mHell = hell;
        // Damping cutoff: 400 Hz at 0, about 2530 Hz at 50 and 16000 Hz at 100.
        daempfA = einpol(hell < 0.0 ? 400.0 : 400.0 * std::pow(40.0, hell / 100.0));
    }
    const double ton = std::min(lfoZiel >= 1.5 ? glatt[G_TON] + 12.0 * m : glatt[G_TON], 24.0);
    if (ton != mTon) {
        mTon = ton;
        // Phase step of the moving taps. At +12 it is -1 / 2048, so the delay shrinks by one
        // sample per tick and the ring is read at double speed. The constant is the value at -24,
        // 0.75 / 2048.
        tonSchritt = ton < -24.0 ? 0.0003662109375 : (1.0 - std::exp2(ton / 12.0)) / 2048.0;
    }
    const int intervallWahl = gerundet(schimmerIntervall);
    const double intervall = intervallWahl <= 0 ? 12.0 : (intervallWahl == 1 ? 7.0 : (intervallWahl == 2 ? -12.0 : 19.0));
    const double schimmerSchritt = (1.0 - std::exp2(intervall / 12.0)) / 2048.0;
    if (glatt[G_ABKLINGEN] != mAbkl) {
        mAbkl = glatt[G_ABKLINGEN];
        // Decay time in samples: 0.3 s at 0 and 12 s at 100.
        T = 0.3 * std::pow(40.0, mAbkl / 100.0) * 48000.0;
    }
    const double modTiefeS = glatt[G_MODTIEFE] / 100.0 * 0.003 * 48000.0;
    // 48 samples per ms, capped at 60000 to stay inside the 65536 ring.
    const double vor = glatt[G_VOR] > 0.0 ? std::min(glatt[G_VOR] * 48.0, 60000.0) : 0.0;
    const double d = klemme(glatt[G_DIFFUSION] / 100.0, 0.0, 1.0);
    const double halt = glatt[G_HALTEN];
    if (nassDb != mNass) {
        mNass = nassDb;
        nassGain = std::pow(10.0, nassDb / 20.0);
    }
    const bool vier = N == 4;
    if (groesseF != mGroesse || T != mT || double(vier) != mBasisVier) {
        mGroesse = groesseF;
        mT = T;
        mBasisVier = double(vier);
        for (int k = 0; k < N; ++k) {
            laenge[k] = klemme((vier ? kBasis4[k] : kBasis8[k]) * groesseF, 64.0, 100000.0);
            // Gain at which a line loses 60 dB in T samples: a length of 4800 with T = 48000 gives
            // 10^-0.3, about 0.5 per pass. Long lines thus lose more per pass and all decay at one
            // rate.
            gewinn[k] = std::pow(10.0, -3.0 * laenge[k] / T);
        }
    }
    double* const mem = speicher.get();

    // 6. predelay
    double* const vorL = mem + kVorLinks;
    double* const vorR = mem + kVorRechts;
    vorL[pos64k] = in[0] * eingangTor;
    vorR[pos64k] = in[1] * eingangTor;
    // Full hold closes the input, so the held sound is not added to.
    const double zufuhr = (1.0 - halt) * tor;
    double xL = liesRing(vorL, kRing64k - 1, pos64k, vor) * zufuhr;
    double xR = liesRing(vorR, kRing64k - 1, pos64k, vor) * zufuhr;
    // 7. diffusion
    if (d > 0.0) {
        const double g = 0.45 * d + 0.3;
        double* x[2] = {&xL, &xR};
        for (int seite = 0; seite < 2; ++seite) {
            double y = *x[seite];
            for (int j = 0; j < 4; ++j) {
                double* ring = mem + kAllpass + kRing2k * (seite * 4 + j);
                // Four all-passes in series per side, each reading its ring before writing it.
                // Diffusion sets both g (0.3 to 0.75) and how much of the result replaces the
                // direct signal.
                const double z = ring[(pos2k - kAllpassLaenge[seite * 4 + j]) & (kRing2k - 1)];
                const double v = y + g * z;
                ring[pos2k] = v * tor;
                y = z - g * v;
            }
            *x[seite] += d * (y - *x[seite]);
        }
    }
    // 8. shimmer
    double* const schL = mem + kSchimmerLinks;
    double* const schR = mem + kSchimmerRechts;
    // The lines of this tick are not computed yet, so the wet output of the last tick is what gets
    // shifted.
    schL[pos4k] = nassAlt[0] * tor;
    schR[pos4k] = nassAlt[1] * tor;
    schimmerPhase = leeren ? 0.0 : umlauf(schimmerPhase + schimmerSchritt);
    double schimmerL = 0, schimmerR = 0;
    const double schimmerMenge = glatt[G_SCHIMMER] / 100.0 * (1.0 - halt) * tor;
    // Ring and phase run on even at amount 0, so turning the shimmer up finds current sound; only
    // the costly reads are skipped.
    if (schimmerMenge != 0.0) {
        Fenster f;
        f.setze(schimmerPhase, true);
        schimmerL = zweiAbgriffe(schL, pos4k, schimmerPhase, f);
        schimmerR = zweiAbgriffe(schR, pos4k, schimmerPhase, f);
    }

    // 9. the lines
    const int artAw = gerundet(artA), artBw = gerundet(artB);
    const double qA = glatt[G_MENGEA] / 100.0, qB = glatt[G_MENGEB] / 100.0;
    const double w = glatt[G_GLEICHRICHT] / 100.0;
    // Level make-up for the blend of rectified and plain signal: 1 at either end, 1.41 in the
    // middle.
    const double gleichC = std::sqrt(2.0 - 2.0 * std::fabs(w - 0.5));
    double h[kHallLinien];
    Fenster tonFenster[2];
    for (int k = 0; k < N; ++k) {
        double* z = linie[k];
        double* ring = mem + kLinienBasis + kRing131k * k;
        // the modulated read never reaches the sample this tick writes
        const double verz = std::max(laenge[k] + gen::sinUmlauf(z[L_MODPH]) * modTiefeS, 1.0);
        const double probe = liesRing(ring, kRing131k - 1, pos131k, verz);
        z[L_MODPH] = umlauf(z[L_MODPH] + modRate(k));
        if (leeren) {
            z[L_MODPH] = startPhase(k);
            z[L_RINGA] = z[L_TONA] = z[L_RINGB] = z[L_TONB] = 0;
            z[L_VORB] = 0;
        }
        double y = z[L_DAEMPF] * daempfA * tor + probe * tor * (1.0 - daempfA);
        z[L_DAEMPF] = y;
        // Hold moves the gain towards 1, so at full hold the decay loss is gone.
        y *= gewinn[k] + (1.0 - gewinn[k]) * halt;
        for (int e = 0; e < 2; ++e) {
            const int art = e == 0 ? artAw : artBw;
            if (art <= 0 || art > 4) continue;
            const double q = e == 0 ? qA : qB;
            if (art == 1) {
                // Dividing by the drive again leaves quiet signals near their level, while loud
                // ones saturate.
                const double f = 1.0 + 7.0 * q;
                y = gen::tanhSchnell(y * f) / f;
            } else if (art == 2) {
                double& ph = z[e == 0 ? L_RINGA : L_RINGB];
                ph = umlauf(ph + glatt[e == 0 ? G_RINGA : G_RINGB] * verstimmung(k) / 48000.0);
                // The factor of root 2 makes up for the level lost by multiplying with a sine.
                y = q * std::sqrt(2.0) * y * gen::sinUmlauf(ph) + (1.0 - q) * y;
            } else if (art == 3) {
                if (e == 1) {
                    // The second slot first takes out a slow average, so the rectifier works on a
                    // signal centred on zero.
                    z[L_VORB] += (y - z[L_VORB]) * 0.1;
                    y -= z[L_VORB];
                }
                double& p = z[e == 0 ? L_GLEICHA : L_GLEICHB];
                // Mean of |x| on the straight line from the last sample to this one, which aliases
                // less than a plain absolute value. From -0.5 to 0.5 it gives 0.5 / 2 = 0.25. For
                // nearly equal samples the quotient would divide by almost zero, so the midpoint
                // is used.
                const double v = std::fabs(y - p) <= 0.000001 ? std::fabs(y + p) * 0.5
                                                             : (y * std::fabs(y) - p * std::fabs(p)) / (2.0 * (y - p));
                p = y;
                y = q * gleichC * (w * v + (1.0 - w) * y) + (1.0 - q) * y;
            } else {
                double* tr = mem + (e == 0 ? kTonA : kTonB) + kRing4k * k;
                tr[pos4k] = y;
                double& ph = z[e == 0 ? L_TONA : L_TONB];
                ph = umlauf(ph + tonSchritt);
                tonFenster[e].setze(ph, false);
                const double summe = zweiAbgriffe(tr, pos4k, ph, tonFenster[e]);
                y = q * summe + (1.0 - q) * y;
            }
        }
        const double u = y * tor;
        // DC blocker: rectifying and saturation can leave an offset that would build up in the
        // loop.
        z[L_DCAUS] = (0.995 * z[L_DCAUS] + u - z[L_DCEIN]) * tor;
        z[L_DCEIN] = u;
        // Bounds what enters the matrix, so the loop cannot grow without limit whatever the
        // effects do.
        h[k] = gen::tanhSchnell(z[L_DCAUS]);
    }
    // 10. feedback matrix
    double f[kHallLinien];
    if (matrix <= 0.5) {
        std::memcpy(f, h, sizeof(double) * size_t(N));
        // Hadamard transform in butterflies, which needs N to be a power of two. The 1 / sqrt(N)
        // below keeps the energy unchanged.
        for (int len = 1; len < N; len *= 2)
            for (int i = 0; i < N; i += 2 * len)
                for (int j = i; j < i + len; ++j) {
                    const double a = f[j], b = f[j + len];
                    f[j] = a + b;
                    f[j + len] = a - b;
                }
        const double norm = 1.0 / std::sqrt(double(N));
        for (int k = 0; k < N; ++k) f[k] *= norm;
    } else {
        double summe = 0;
        for (int k = 0; k < N; ++k) summe += h[k];
        // Householder reflection, also energy-preserving: (1, 0, 0, 0) becomes (0.5, -0.5, -0.5,
        // -0.5).
        for (int k = 0; k < N; ++k) f[k] = h[k] - 2.0 / N * summe;
    }
    // 11. injection
    const double eL = 0.5 * (xL + schimmerL * schimmerMenge), eR = 0.5 * (xR + schimmerR * schimmerMenge);
    for (int k = 0; k < N; ++k) mem[kLinienBasis + kRing131k * k + pos131k] = (((k & 1) == 0 ? eL : eR) + f[k]) * tor;
    // Unused lines are overwritten with zeros, so old sound does not return when the line count
    // goes up again.
    for (int k = N; k < kHallLinien; ++k) mem[kLinienBasis + kRing131k * k + pos131k] = 0;
    // 12. wet output
    double nassL = 0, nassR = 0;
    for (int k = 0; k < N; k += 2) nassL += h[k];
    for (int k = 1; k < N; k += 2) nassR += h[k];
    // Evens out the level across line counts: 0.71 for 4 lines, 0.5 for 8, 0.35 for 16.
    const double skala = 0.5 * std::sqrt(8.0 / N);
    nassL *= skala;
    nassR *= skala;
    nassAlt[0] = nassL;
    nassAlt[1] = nassR;
    // 13., 14. low and high cut
    const double tief = glatt[G_TIEF], hoch = glatt[G_HOCH];
    if (tief != mTief) {
        mTief = tief;
        tiefC = einpol(tief < 1.0 ? 1.0 : std::min(tief, 21600.0));
    }
    if (hoch != mHoch) {
        mHoch = hoch;
        hochC = einpol(hoch < 1.0 ? 1.0 : std::min(hoch, 21600.0));
    }
    double nass[2] = {nassL, nassR};
    for (int seite = 0; seite < 2; ++seite) {
        double* fz = filter + 4 * seite;
        const double x = nass[seite];
        // Two one-pole stages per cut. They run even when a cut is bypassed (low cut up to 20.5,
        // high cut from 19999), so switching it in meets filters that already follow the signal.
        fz[0] = fz[0] * tiefC * tor + (1.0 - tiefC) * x;
        const double b = x - fz[0];
        fz[1] = fz[1] * tiefC * tor + (1.0 - tiefC) * b;
        const double nachTief = tief > 20.5 ? b - fz[1] : x;
        fz[2] = fz[2] * hochC * tor + (1.0 - hochC) * nachTief;
        fz[3] = fz[3] * hochC * tor + (1.0 - hochC) * fz[2];
        nass[seite] = hoch < 19999.0 ? fz[3] : nachTief;
    }
    // 15. width
    const double mitte = (nass[0] + nass[1]) * 0.5, seite = glatt[G_BREITE] / 100.0 * (nass[0] - nass[1]) * 0.5;
    nass[0] = mitte + seite;
    nass[1] = mitte - seite;
    // 16. ducking
    double kd;
    if (spitze > duckHuelle) {
        // Attack coefficient; it equals the release formula below at 5 ms, as the next constant
        // does at 1 ms.
        kd = 0.004157998154890041;
    } else if (glatt[G_DUCKENMS] < 1.0) {
        kd = 0.02061781866875989;
    } else {
        if (glatt[G_DUCKENMS] != mDuckMs) {
            mDuckMs = glatt[G_DUCKENMS];
            duckFall = 1.0 - std::exp(-1.0 / (std::min(mDuckMs, 20000.0) * 48.0));
        }
        kd = duckFall;
    }
    duckHuelle = (duckHuelle + (spitze - duckHuelle) * kd) * tor;
    double duck = 1.0;
    if (glatt[G_DUCKEN] != 0.0) {
        // Ducking begins at an envelope of -36 dB and is full at -12 dB, so -24 dB gives half. The
        // tiny offset avoids the logarithm of zero.
        const double stufe = klemme((20.0 * std::log10(duckHuelle + 1e-9) + 36.0) / 24.0, 0.0, 1.0);
        duck = 1.0 - glatt[G_DUCKEN] / 100.0 * stufe;
    }
    // 17., 18. mix and soft clip
    for (int s = 0; s < 2; ++s) {
        double o = mixAnteil * nass[s] * nassGain * duck + in[s] * (1.0 - mixAnteil);
        // Linear up to 0.8, then bent towards a limit of 1: an input of 1.0 comes out as about
        // 0.95.
        if (begrenzen > 0.5 && std::fabs(o) > 0.8)
            o = std::copysign(0.8 + 0.2 * std::tanh((std::fabs(o) - 0.8) / 0.2), o);
        out[s] = o;
    }
    // 19. idle counter
    if (stillEin) leerlauf = (std::fabs(nass[0]) < kLeerSchwelle && std::fabs(nass[1]) < kLeerSchwelle) ? leerlauf + 1 : 0;
    // 20.
    pos131k = (pos131k + 1) & (kRing131k - 1);
    pos64k = (pos64k + 1) & (kRing64k - 1);
    pos4k = (pos4k + 1) & (kRing4k - 1);
    pos2k = (pos2k + 1) & (kRing2k - 1);
}

// Defined after the dispatchers, as the tick's body is, so that both are
// built alike for each instruction set.
// Silent input over a silent hall: the ticks of the idle bypass, and those
// of a hall whose memory and filters have held exact zeros since the last
// reset, which move only the smoothing, the modulators and phases, the ring
// positions and the idle count (their lines carry zeros and give zeros).
template <bool V3>
__attribute__((always_inline)) inline void HallKern::ruheRumpf(int n)
{
    const double ziele[kGeglaettet] = {mengeA, mengeB, ringHzA, ringHzB, gleichrichtMix, tonhoehe, mix, groesse,
                                       abklingen, helligkeit, vorverzoegerung, breite, modTiefe, halten,
                                       globalModRate, globalModTiefe, schimmer, ducken, duckenMs, diffusion,
                                       tiefenSchnitt, hoehenSchnitt};
    // Once a smoothing step no longer changes any value in double precision, later ones cannot
    // either while the targets stay put, so the loop may skip them.
    bool gleitet = false;
    for (int i = 0; i < kGeglaettet; ++i)
        if (glatt[i] + (ziele[i] - glatt[i]) * kGlatt != glatt[i]) gleitet = true;
    const bool leeren = loeschen > 0.5;
    const int N = linien < 0.5 ? 4 : (linien < 1.5 ? 8 : 16);
    const int artAw = gerundet(artA), artBw = gerundet(artB);
    const int intervallWahl = gerundet(schimmerIntervall);
    const double intervall = intervallWahl <= 0 ? 12.0 : (intervallWahl == 1 ? 7.0 : (intervallWahl == 2 ? -12.0 : 19.0));
    const double schimmerSchritt = (1.0 - std::exp2(intervall / 12.0)) / 2048.0;
    for (int s = 0; s < n; ++s) {
        if (gleitet)
            for (int i = 0; i < kGeglaettet; ++i) glatt[i] += (ziele[i] - glatt[i]) * kGlatt;
        if (glatt[G_GMRATE] != mRate) {
            mRate = glatt[G_GMRATE];
            rateHz = 0.05 * std::pow(100.0, mRate / 100.0);
        }
        const double m = glatt[G_GMTIEFE] != 0.0 ? gen::sinUmlauf(globalPhase) * glatt[G_GMTIEFE] / 100.0 : 0.0;
        globalPhase = leeren ? 0.0 : umlaufKurz(globalPhase + rateHz / 48000.0);
        if (leerlauf >= kLeerTicks) {
            for (int k = 0; k < kHallLinien; ++k) linie[k][L_MODPH] = umlaufKurz(linie[k][L_MODPH] + modRate(k));
            // As in the tick's early return, ring positions and the idle count stand still during
            // the bypass.
            continue;
        }
        if (N != letzteAnzahl) {
            for (int k = N; k < kHallLinien; ++k) linie[k][L_DAEMPF] = linie[k][L_DCEIN] = linie[k][L_DCAUS] = 0;
            letzteAnzahl = N;
            mGroesse = -1;
        }
        // Still needed per tick, since m moves the pitch and with it the phases advanced below.
        const double ton = std::min(lfoZiel >= 1.5 ? glatt[G_TON] + 12.0 * m : glatt[G_TON], 24.0);
        if (ton != mTon) {
            mTon = ton;
            tonSchritt = ton < -24.0 ? 0.0003662109375 : (1.0 - std::exp2(ton / 12.0)) / 2048.0;
        }
        schimmerPhase = leeren ? 0.0 : umlaufKurz(schimmerPhase + schimmerSchritt);
        for (int k = 0; k < N; ++k) {
            double* z = linie[k];
            z[L_MODPH] = umlaufKurz(z[L_MODPH] + modRate(k));
            if (leeren) {
                z[L_MODPH] = startPhase(k);
                z[L_RINGA] = z[L_TONA] = z[L_RINGB] = z[L_TONB] = 0;
                z[L_VORB] = 0;
            }
            // Only ring modulation (2) and pitch shift (4) own a phase; the other effects leave
            // zeros as they are.
            for (int e = 0; e < 2; ++e) {
                const int art = e == 0 ? artAw : artBw;
                if (art == 2) {
                    double& ph = z[e == 0 ? L_RINGA : L_RINGB];
                    ph = umlaufKurz(ph + glatt[e == 0 ? G_RINGA : G_RINGB] * verstimmung(k) / 48000.0);
                } else if (art == 4) {
                    double& ph = z[e == 0 ? L_TONA : L_TONB];
                    ph = umlaufKurz(ph + tonSchritt);
                }
            }
        }
        leerlauf += 1;
        pos131k = (pos131k + 1) & (kRing131k - 1);
        pos64k = (pos64k + 1) & (kRing64k - 1);
        pos4k = (pos4k + 1) & (kRing4k - 1);
        pos2k = (pos2k + 1) & (kRing2k - 1);
    }
}

// Tells whether ruhe may stand in for ticks. The caller must also know that the input is silent,
// since ruhe takes no input and writes no output. At least one tick must have run, because
// ruheRumpf does not do the first copy of the targets.
bool HallKern::imLeerlauf() const { return gestartet >= 0.5 && (leerlauf >= kLeerTicks || leerSeitReset); }

// Built for the same instruction set as the tick, so that the smoothing and
// the phases round as they do there (multiply-adds fuse on AVX2).
void HallKern::ruhe(int n) { ruheLauf(*this, n); }

} // namespace qivtarn::ctgen
