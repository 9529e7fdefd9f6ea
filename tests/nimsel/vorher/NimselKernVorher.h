// The Nimsel per-sample kernel as it was before the cheaper voice path and sleeping stages (kept to compare the sound against): five voices, plate reverb, drive, DC blocker,
// gain and limiter. One stereo frame per tick at 48000 Hz, double precision.
#pragma once

#include <cstdint>

namespace qivtarn::nmvorher {

// Kernel input order: table rows 0 .. 82, then follow, tuning, then the five
// fifth switches (table rows 88, 89, 83 .. 87).
enum Eingang : int {
    V1ON = 0, V1LEV = 5, V1OCT = 10, V1WAVE = 15,
    OSCLEV = 20, SUBLEV, SUBOCT, SUBSHAPE, PNOISE, COLOR, CUTOFF, RESO, FTRACK, FTYPE,
    WFOLD, PD, AATT, ADEC, ASUS, AREL, ALOOP, AKTRK, ECLK, MATT, MDEC, MSUS, MREL, MLOOP,
    MKTRK, MPD, MCUT, MLFO, MSPR, MFOLD, LRATE, LRANGE, LKTRK, LSHAPE, LCLK, LPD, LCUT,
    LRVMIX, LDRMIX, LFXAMT, LFXCOL, LSPR, LFOLD, RVAMT, RVMIX, DRAMT, DRMIX, FXCOL, SPREAD,
    DRIFT, WOW, FLUTTER, SPARK, ASH, SCATTER, PMODE, MPRIO, GLIDE, ATPITCH, ATCUT, ATLFO,
    GAIN, OCTAVE, FOLLOW, TUNING, V1FIFTH,
    ANZAHL_EINGAENGE = 90
};

// Table row of kernel input i.
constexpr int tabellenZeile(int i) { return i < 83 ? i : (i < 85 ? i + 5 : i - 2); }

constexpr int kStimmen = 5;
constexpr int kHallSpeicher = 205824;

struct Kern {
    // --- inputs written by the engine
    double p[ANZAHL_EINGAENGE];
    double at = 0, bpm = 120;
    double vf[kStimmen]{}, gate[kStimmen]{}, vg[kStimmen]{}, onc[kStimmen]{}, gl[kStimmen]{};

    // --- state
    double init = 0, zaehler = 0;
    // coefficients of the first tick
    double c5 = 0, c300 = 0, c12 = 0, c250 = 0, f120 = 0, f40 = 0;
    double hallSkala = 0, dcPol = 0, gTilt = 0, gFarbe = 0;
    double teilung[27]{};
    double cluster[kStimmen]{}, panVz[kStimmen]{};
    // smoothed inputs
    double sCut = 0, sReso = 0, sOsc = 0, sColor = 0, sSub = 0, sPink = 0, sFold = 0, sPd = 0,
           sSpread = 0, sRvamt = 0, sRvmix = 0, sDramt = 0, sDrmix = 0, sFxcol = 0, sGain = 0, sAt = 0;
    double zeit[6]{}; // amp att, dec, rel; mod att, dec, rel (ms)
    double lfoBasis = 1;
    double snap[kStimmen][9]{};
    double st[kStimmen][64]{};
    double pan[kStimmen]{}, lfo[kStimmen]{};

    // --- mix stage
    double mr = 0, md = 0, ha = 0, hc = 0;
    double lfoHi = 0, lfoLo = 0;
    double hallPhase = 0;
    double daempf[2]{};
    int32_t pos[12]{};
    double farbe[2]{};
    double drivePhase = 0;
    double driveF[2][2]{};
    double driveAlt[2]{};
    double dcEin[2]{}, dcAus[2]{};
    double kreuz[2]{};
    double letztA = 0, letztB = 0;

    // --- caches of coefficients that change only with their inputs
    struct Merk {
        double arg = -1e300, wert = 0;
    };
    struct Schleife {
        double K = 0, schritt = -1, faktor = 1, phase = -1, form = 0;
        double A = -1, D = -1, S = -1, kt = -1, neuSchritt = 0, a = 1, invA = 1, neuK = 0;
    };
    Schleife schleife[kStimmen][2];
    Merk mHallA, mFarbeC, mGain, mTilt, mReso, mDriveF;
    double hallG = 0, hallD2 = 0, hallH = 0, hallE = 0, hallW = 0, farbeHoch = 1, farbeTief = 1;
    double tiltHoch = 1, tiltTief = 1, resoK = 0, resoD = 0, resoMake = 1;
    Merk mDec[kStimmen][2], mRel[kStimmen][2], mGl[kStimmen], mPan[kStimmen], mVf[kStimmen];
    double fcArg[8]{}, fcG[8]{}; // filter gain per voice lane and its log2 cutoff term
    alignas(32) double filt[8][8]{}; // filter states, [state][voice lane]
    Merk mSub, mCut, mDriveG;
    double panL[kStimmen]{}, panR[kStimmen]{};
    int32_t laenge[26]{}; // scaled reverb lines, then the output taps

    double rv[kHallSpeicher]{};
    uint32_t zufall = 1;

    Kern();
    void tick(double* out);

    // the tick body; R: floor by instruction
    template <bool R>
    void rumpf(double* out);
    using Ausfuehrung = void (*)(Kern&, double*);
    Ausfuehrung ausfuehren = nullptr; // the variant for this CPU
    // With `befehle` the AVX2 and FMA variant where the CPU has it, else the
    // baseline one.
    static Ausfuehrung variante(bool befehle);
};

} // namespace qivtarn::nmvorher
