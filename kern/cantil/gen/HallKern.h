// The Cantil reverb: a feedback delay network of 4, 8 or 16 modulated lines
// behind a predelay and an input diffuser, with damping, a decay time, two
// optional in-loop effects, a pitch-shifted shimmer feedback, output low and
// high cut, width, ducking, dry/wet mix and an optional soft clipper. After
// 1.5 s of silent input and tail it only passes the dry share.
//
// 48000 Hz, doubles. The delay memory is allocated once, at construction;
// ticks allocate nothing, take no lock and never fail.
#pragma once

#include <cstdint>
#include <memory>

namespace qivtarn::ctgen {

constexpr int64_t kHallSpeicher = 2383872;
constexpr int kHallLinien = 16;

struct HallKern {
    // --- controls, written by the engine between ticks
    double artA = 0, mengeA = 50, artB = 0, mengeB = 50, ringHzA = 220, ringHzB = 220, gleichrichtMix = 50,
           tonhoehe = 12, matrix = 0, mix = 100, groesse = 60, abklingen = 50, helligkeit = 60,
           vorverzoegerung = 10, breite = 100, modTiefe = 20, halten = 0, nassDb = 0, begrenzen = 0,
           loeschen = 0, linien = 1, globalModRate = 40, globalModTiefe = 0, lfoZiel = 1, schimmer = 0,
           schimmerIntervall = 0, ducken = 0, duckenMs = 300, diffusion = 0, tiefenSchnitt = 20,
           hoehenSchnitt = 20000;

    HallKern();
    void reset();
    void tick(const double* in, double* out) { lauf(*this, in, out); }
    // Past the idle time, or while nothing but exact silence has come in
    // since the last reset, a tick of silent input gives silence; ruhe(n)
    // moves what such ticks move, n of them.
    bool imLeerlauf() const;
    void ruhe(int n);
    template <bool V3>
    void ruheRumpf(int n);
    // The tick's body, built once per instruction set.
    template <bool V3>
    void rumpf(const double* in, double* out);

    // Where the regions of the delay memory begin.
    static constexpr int64_t kLinienBasis = 0, kVorLinks = 2097152, kVorRechts = 2162688, kTonA = 2228224,
                             kSchimmerLinks = 2293760, kSchimmerRechts = 2297856, kAllpass = 2301952,
                             kTonB = 2318336;

    // --- state
    // Smoothed copies, in the order of the smoothed controls.
    enum : int {
        G_MENGEA, G_MENGEB, G_RINGA, G_RINGB, G_GLEICHRICHT, G_TON, G_MIX, G_GROESSE, G_ABKLINGEN, G_HELL, G_VOR,
        G_BREITE, G_MODTIEFE, G_HALTEN, G_GMRATE, G_GMTIEFE, G_SCHIMMER, G_DUCKEN, G_DUCKENMS, G_DIFFUSION,
        G_TIEF, G_HOCH, kGeglaettet
    };
    double glatt[kGeglaettet] = {};
    double gestartet = 0;
    int64_t pos131k = 0, pos64k = 0, pos4k = 0, pos2k = 0;
    double globalPhase = 0, schimmerPhase = 0;
    double nassAlt[2] = {0, 0};
    double duckHuelle = 0;
    double filter[8] = {};
    // Per line: damping, DC in, DC out, rectifier A, ring A, pitch A,
    // modulation phase, rectifier B, pre-filter B, ring B, pitch B.
    enum : int { L_DAEMPF, L_DCEIN, L_DCAUS, L_GLEICHA, L_RINGA, L_TONA, L_MODPH, L_GLEICHB, L_VORB, L_RINGB, L_TONB, kLinienFelder };
    double linie[kHallLinien][kLinienFelder] = {};
    double leerlauf = 0;
    bool leerSeitReset = true; // memory and filters hold exact zeros
    std::unique_ptr<double[]> speicher;

private:
    // The tick built for the CPU at hand.
    void (*lauf)(HallKern&, const double*, double*) = nullptr;
    void (*ruheLauf)(HallKern&, int) = nullptr;
    int letzteAnzahl = -1;
    // Derived per-line gains, recomputed only when size or decay moved.
    double mGroesse = -1, mT = -1, mBasisVier = -1;
    double laenge[kHallLinien] = {}, gewinn[kHallLinien] = {};
    // Derived coefficients, recomputed only when their controls moved.
    double mHell = -1e300, daempfA = 0;
    double mTief = -1e300, tiefC = 0, mHoch = -1e300, hochC = 0;
    double mTon = -1e300, tonSchritt = 0;
    double mAbkl = -1e300, T = 0;
    double mRate = -1e300, rateHz = 0;
    double mNass = -1e300, nassGain = 1;
    double mDuckMs = -1e300, duckFall = 0;
};

} // namespace qivtarn::ctgen
