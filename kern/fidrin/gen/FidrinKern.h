// The Fidrin per-sample kernel: four voices of up to three dynamic stochastic
// oscillators (breakpoint cycles whose amplitudes and durations take a bounded
// random walk once per cycle), per-voice filter chain, master stage and the
// display code. One stereo frame per tick at 48000 Hz, double precision.
#pragma once

#include <cstdint>

namespace qivtarn::fdgen {

// Kernel input order of the parameters.
enum Eingang : int {
    POINTS = 0, ASTEP, DSTEP, ABAR, DBAR, DIST, SWALK, INTERP, LOCK, DRIFT, DRATE, SNAP, RSMODE,
    RSFREE, SEED, HUB, HUBRATE, HUBSHAPE, LAYERS, SPREAD, SMOOTH, SAT, FTYPE, CUTOFF, RESO, KEYTRK,
    ATTACK, DECAY, SUSTAIN, RELEASE, WIDTH, GLIDE, GAIN, VELCHAOS, ATCHAOS, WHCHAOS, QUALITY,
    TUNING, PULL, GA0, GD0 = GA0 + 24,
    ANZAHL_EINGAENGE = GD0 + 24
};

constexpr int kStimmen = 4;
constexpr int kSchichten = 3;
constexpr int kPunkte = 24;
constexpr int kStufen = 32;

// Defaults of the parameter inputs, in kernel order.
extern const double kStandard[ANZAHL_EINGAENGE];

// One stochastic oscillator.
struct Schicht {
    double A[kPunkte]{}, D[kPunkte]{}, SA[kPunkte]{}, SD[kPunkte]{}, W[kPunkte]{};
    double traeger = 0;   // carried amplitude: new breakpoint 0
    double zufall = 1;    // Park-Miller state
    double neuSaat = 0;   // 0 none, 1 clock or seed, 2 note start
    double seg = 99, pos = 0;
    double offen = 0, yEnde = 0, mEnde = 0, ueber = 0; // pending step/kink correction
};

// The history of one half-band decimator, the stereo frames of the four
// voices side by side ([voice][channel]). It answers after every second frame, so
// the frames that meet the non-zero side taps are always the newest and every
// second one before it: they sit in their own ring, doubled so that both arms
// read it without a wrap. The frames between them only ever meet the centre
// tap (the oldest of the last Z of them). A voice that falls silent has its
// lane cleared: a ring of zeros reads the same at any index.
template <int M, int Z>
struct Halbband {
    // a frame a cache line
    alignas(64) double arm[2 * M][kStimmen][2]{};
    alignas(64) double mitte[Z][kStimmen][2]{};
    int i = 0, zi = 0; // next slot of `arm` and of `mitte`
};

struct Stimme {
    double fEin = 0, gEin = 0;
    double fGlide = 100;
    double stufe = 0, pegel = 0, vel = 0;
    double onGesehen = 0;
    double dWeg = 0, dGlatt = 0, dZaehler = 0, dZufall = 1;
    double vTerm = 0;
    double dcX[2]{}, dcY[2]{}, g1[2]{}, g2[2]{}, s1[2]{}, s2[2]{};
    double chaos = 0;
    // filter coefficients for the glided frequency and cutoff they were made for
    double fcGlide = -1, fcCut = -1, fcTrk = -1, fcDaempf = -1, fG = 0, fA1 = 0, fA2 = 0;
};

struct Kern {
    // --- inputs written by the engine
    double p[ANZAHL_EINGAENGE];
    double rad = 0;
    double druck[kStimmen]{};
    double neustart = 0;
    double kammerton = 440;
    double spielt = 0, tempo = 120, viertelProTakt = 4, ganzerSchlag = 0;
    double freq[kStimmen]{}, gate[kStimmen]{}, onset[kStimmen]{};
    double stufen[kStufen]{};
    double stufenZahl = 12, periode = 1200, grundton = 0;

    // --- global state
    double init = 0;
    double ankerZaehler = 0, zugWert = 0;
    double sCut = 13, sReso = 0.2;
    double hubMul = 1;
    double freiUhr = 0;
    double letzteTeilung = -1000000000.0;
    double saatGesehen = 1;
    double letztePhase = 0, schlaege = 0, letzterSchlag = -1;
    double anzZaehler = 0, anzIndex = 0, anzStimme = 0, anzCode = 0, anzSumme = 1;
    double stufenKopie[kStufen]{};
    double ankerA[kPunkte]{}, ankerD[kPunkte]{};

    // coefficients of the block values, remade when a parameter changes
    double koeffFuer[ANZAHL_EINGAENGE]{};
    double koeffGueltig = 0;
    // 1 while a caller guarantees that the parameters stay as they were at its
    // last `blockAnfang`: tick then skips comparing them.
    double koeffFest = 0;
    double kCg = 0, kCd = 0, kCr = 0, kAtt = 0, kSus = 0, kDHalt = 0, kDGlatt = 0, kG = 0, kK = 0, kTk = 1;
    double kGain = 1, kCutZiel = 13;
    double kPanL[kSchichten][kStimmen]{}, kPanR[kSchichten][kStimmen]{};
    double kN = 12, kSchichtZahl = 2, kIp = 1, kSperre = 1, kRsModus = 0, kDist = 1, kSchrittWeg = 0;
    double kHoch = 1, kAusSkala = 1, kFtyp = 1, kC240 = 0, kCChaos = 0;
    double kGl[kSchichten][kStimmen]{}, kGr[kSchichten][kStimmen]{}; // pan gains × layer gain

    Schicht schicht[kStimmen * kSchichten];
    Stimme stimme[kStimmen];
    // High quality: the last sub-sample of each voice and the decimators
    double letzt[kStimmen][2]{};
    Halbband<12, 6> h23;  // 23 taps at every second sub-sample
    Halbband<40, 20> h79; // 79 taps once a sample

    Kern();
    // Every member back to its default; the next tick initialises again.
    void zuruecksetzen();
    void tick(double phase, double* out);
    // For a caller that writes the parameters once for a run of ticks:
    // brings the coefficients up to date now and lets the ticks trust them
    // until `blockEnde`. The ticks give the same bits as without.
    void blockAnfang();
    void blockEnde() { koeffFest = 0; }
    // The tick's body, built once for the baseline and once for AVX2 (the
    // same bits: the file is built without contracted multiply-adds).
    using Ausfuehrung = void (*)(Kern&, double phase, double* out);
    // Empty: the tick chosen for this CPU; the tests set the baseline's.
    Ausfuehrung ausfuehren = nullptr;
    static Ausfuehrung basis();
    template <int Variante>
    void rumpf(double phase, double* out);
};

// Value and slope (per unit t) of a layer's readout curve in segment `seg` of
// an n-point cycle at t (0 .. 1) with interpolation ip (0 hold .. 1 linear
// .. 2 Catmull-Rom).
void lese(const Schicht& s, int seg, int n, double t, double ip, double& y, double& m);

// The master stage of one channel: gain in dB, soft knee above 0.8.
double meister(double x, double gainDb);

} // namespace qivtarn::fdgen
