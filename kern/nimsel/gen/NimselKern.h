// The Nimsel per-sample kernel: five voices, plate reverb, drive, DC blocker,
// gain and limiter. One stereo frame per tick at 48000 Hz, double precision.
#pragma once

#include "GenKern.h"

#include <cstdint>

namespace qivtarn::nmgen {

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
constexpr int kHallSpeicher = 51200;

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
    double st[kStimmen][64]{};
    double pan[kStimmen]{};
    alignas(64) double lfo[8]{}, lfoPhase[8]{}; // LFO value and phase per voice lane
    alignas(64) double subPhase[8]{};            // sub oscillator phase per voice lane
    double panSpread[kStimmen]{}; // the spread an unmodulated pan was computed for

    // --- mix stage
    double mr = 0, md = 0, ha = 0, hc = 0;
    double lfoHi = 0, lfoLo = 0;
    double hallPhase = 0;
    double daempf[2]{};
    uint32_t hallZeit = 0; // write position of every reverb line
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
    Merk mHallA, mFarbeC, mGain, mTilt, mReso;
    double hallG = 0, hallD2 = 0, hallH = 0, hallE = 0, hallW = 0, farbeHoch = 1, farbeTief = 1;
    double tiltHoch = 1, tiltTief = 1, resoK = 0, resoD = 0, resoMake = 1;
    Merk mDec[kStimmen][2], mRel[kStimmen][2], mGl[kStimmen], mPan[kStimmen], mVf[kStimmen];
    double fcArg[8]{}, fcG[8]{}; // filter gain per voice lane and its log2 cutoff term
    double fcGG[8]{}, fcInv[8]{}; // g / (1 + g) and 1 / (1 + g) of that gain
    alignas(64) double fcKehr[8]{}; // the ladder's 1 / (k G^4 + 1) for that gain
    double fcResoK[2] = {-1, -1};    // and the k it was computed for, per lane half
    double dpArg[8]{}, dpWert[8]{}; // phase increment per lane and its log2 pitch
    double knieArg[8]{}, hArg[8]{}, invHW[8]{}, sLoW[8]{}, sHiW[8]{}; // oscillator quotients
    bool knickW[2] = {true, true}; // some lane of that half with sLo != sHi
    // Per-lane values the voice stage forms each sample. Whatever an idle
    // lane holds is masked away where they are used, so they are kept from
    // sample to sample rather than cleared (padding lanes stay zero).
    struct Bahnen {
        alignas(64) double wander[8]{};
        alignas(64) double track[8]{};
        alignas(64) double rausch[8]{};
        alignas(64) double sub[8]{};
        alignas(64) double t[8]{};
        alignas(64) double a[8]{};
        alignas(64) double xp[8]{};
        alignas(64) double w[8]{};
    };
    Bahnen lauf;
    double welleArg[8]{}; // waveform per lane (0 in idle lanes)
    bool welleDa[2][5]{};  // which waveforms each lane half holds
    int32_t welleSchluessel = -1; // the sounding voices and waveforms they were laid out for
    alignas(64) double tiltW[8]{};    // tilt filter state per voice lane
    alignas(64) double oszPhase[8]{}; // main oscillator phase per voice lane
    alignas(64) double oszHist[8][8]{}; // decimator history, [slot][voice lane]
    alignas(32) double filt[8][8]{}; // filter states, [state][voice lane]
    alignas(64) double rosa[3][8]{};  // pink noise filter states, [stage][voice lane]
    Merk mSub, mCut, mDriveG;
    double panL[kStimmen]{}, panR[kStimmen]{};
    int32_t laenge[26]{}; // scaled reverb lines, then the output taps

    double rv[kHallSpeicher]{};
    uint32_t zufall = 1;

    // --- sleeping (see GenKern.h): the mix stage after the voices, and the
    // whole kernel once every voice has ended and the inputs stay the same
    gen::StilleWaechter mixWaechter;
    bool mixSchlaeft = false;
    bool mixBeobachtet = false; // no voice sounds: the stage's writes are watched
    int32_t ruhigSeit = 0; // samples rendered in full since the inputs last changed
    double ruheEin[ANZAHL_EINGAENGE + 2 + 5 * kStimmen]{};

    // What the tick derives from the parameter inputs alone, kept for a
    // block on the span path (made anew when the inputs change).
    struct Schalter {
        bool ampSchleife, modSchleife, bp36, lfoRateMod, lfoFx, lfoGehoert, tonBewegt, lfoVorab, lfoWertVorab;
        bool kniePd, posMod, panMod, faltMod;
        int lshape;
        double ampRef, modRef, gTiltN;
        int welle[kStimmen];
    };
    Schalter schalter{};
    bool schalterGueltig = false;

    Kern();
    void tick(double* out);
    // a voice's octave offset, its fifth included
    double oktave(int v) const { return p[V1OCT + v] + p[V1FIFTH + v] * (7.0 / 12.0); }

    // The same frame in two passes, for the engine: `stimmen` renders the
    // voices of one sample into slot i of a span (out[2] .. out[4] as from
    // tick), `mischeSpanne` then runs the stage after them over the span's
    // first n slots into L and R, as n ticks would have.
    static constexpr int kSpanne = 64;
    void stimmen(double* out, int i) { stimmenAusf(*this, out, i); }
    void mischeSpanne(float* L, float* R, int n) { mischAusf(*this, L, R, n); }

    // Called by the engine at each block start, after writing the inputs:
    // a change wakes the mix stage and restarts the count towards rest.
    void eingaengeGeschrieben();
    // After a block rendered in full.
    void blockGerechnet(int n) { ruhigSeit = ruhigSeit > (1 << 30) - n ? ruhigSeit : ruhigSeit + n; }
    bool kannRuhen() const;
    void ruhe(int n) { ruhen(*this, n); }

    // the tick body; R: floor by instruction, B: voice lanes per vector;
    // with S only the voices, into the span's slot i
    template <bool R, int B, bool S>
    void rumpf(double* out, int i);
    template <bool R>
    void mische(double trockenL, double trockenR, int aktiv, int i, double* out);
    template <bool R, class T>
    void mischRumpf(T* L, T* R_, int n);
    template <bool R, class T>
    void mischeLaut(T* L, T* R_, int n);
    template <bool R>
    void ruhRumpf(int n);
    template <bool R>
    bool ruhtRumpf() const;
    using Ausfuehrung = void (*)(Kern&, double*);
    using Ruhen = void (*)(Kern&, int);
    Ausfuehrung ausfuehren = nullptr; // the variant for this CPU
    Ruhen ruhen = nullptr;            // and its resting block
    using Ruht = bool (*)(const Kern&);
    Ruht ruhtGeprueft = nullptr; // and its check that the smoothers rest
    void (*stimmenAusf)(Kern&, double*, int) = nullptr; // and the span path
    void (*mischAusf)(Kern&, float*, float*, int) = nullptr;
    // a span's dry voice sums and LFO extremes, sample by sample
    double spanneL[kSpanne]{}, spanneR[kSpanne]{}, spanneHi[kSpanne]{}, spanneLo[kSpanne]{};
    int32_t spanneAktiv[kSpanne]{};
    // and what the stage after the voices derives from them before it runs
    // (the modulation phases first, their sines then)
    double spanneMr[kSpanne]{}, spanneMd[kSpanne]{}, spanneHa[kSpanne]{}, spanneHc[kSpanne]{};
    double spanneSin[kSpanne]{}, spanneCos[kSpanne]{}, spanneGd[kSpanne]{}, spanneGk[kSpanne]{};
    // With `befehle` the AVX2 and FMA variant where the CPU has it, else the
    // baseline one.
    static Ausfuehrung variante(bool befehle);
    static Ruhen ruhVariante(bool befehle);
};

} // namespace qivtarn::nmgen
