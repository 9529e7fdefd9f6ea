// The Quillon per-sample kernel: eight voices whose waveforms are sums of
// Walsh functions, played band-limited ("Clean") or as raw steps ("Raw"),
// then filtered, enveloped, mixed and soft-clipped. One stereo frame per tick
// at 48000 Hz; voices update their control values every 32 samples.
#pragma once

#include "GenKern.h"

#include <cstdint>

namespace qivtarn::qlgen {

constexpr int kStimmen = 8;
constexpr int kSlots = 64;
constexpr int kHarm = 128;
constexpr int kAnzahlGlobal = 33;
constexpr int kSlotWerte = 832;
constexpr int kAnzeige = 133;

// Positions of the inputs in `ein`.
enum : int {
    VELSENS = 0, VELCURVE, LOOP, ENVSPEED, MORPH, MT1, MT2, MT3, MLOOP, CENTER, WIDTH, TILT, CALSAL,
    DYAD, DMODE, DDEPTH, DATK, DDEC, DSUS, DREL, DRATE, DSHAPE, SPREAD, ENGINE, FTYPE, CUTOFF, RESO,
    AATK, ADEC, ASUS, AREL, GLIDE, GAIN,
    STIMME0 = 33,                       // frequency, gate velocity, note-on counter per voice
    RESET = STIMME0 + 3 * kStimmen,     // 57
    SLOT0 = RESET + 1,                  // 58: the thirteen slot families
    ORDNUNG = SLOT0 + kSlotWerte,       // 890
    GRAY = ORDNUNG + kSlots,            // 954
    ANZAHL_EINGAENGE = GRAY + kSlots    // 1018
};

constexpr int kVf[kStimmen] = {33, 36, 39, 42, 45, 48, 51, 54};
constexpr int kVv[kStimmen] = {34, 37, 40, 43, 46, 49, 52, 55};
constexpr int kVt[kStimmen] = {35, 38, 41, 44, 47, 50, 53, 56};

// Slot families in the order of the inputs.
enum Familie : int { SOFT = 0, LOUD, P1, P2, P3, P4, ATK_T, ATK_L, D1_T, D1_L, D2_T, D2_L, REL_T };

struct Huelle {
    double pegel = 0, ziel = 0, schritt = 0, rest = -1, stufe = -1;
};

struct Kern {
    // --- inputs written by the engine
    double ein[ANZAHL_EINGAENGE];

    // --- state
    double init = 0;
    int32_t c = 0;
    double lfoPhase = 0, lfoZufall = 0, lfoAus = 0;
    uint32_t zufall = 12345u;
    double letzterReset = 0, serienZaehler = 0;
    double fCenter = -999, fWidth = -999, fTilt = -999, fCalsal = -999;
    double fenster[kSlots]{};

    struct Stimme {
        double phase = 0, aktiv = 0, gate = 0, letzterZaehler = 0, gamma = 1, serie = 0;
        double zielLog = 0, log2f = 0;
        double amp = 0, ampSchritt = 0, letzteA = 0;
        double vorM = 0, schleife = 0, spreizt = 0, dphase = 0;
        double zeigP = 0, zeigM = 0, zeigLimit = 0;
        double f = 0;
        Huelle schieb, amplitude, morph;
        Huelle slot[kSlots];
        double koeff[kSlots]{};
        double welle[kSlots]{};
        // Clean bank: [channel][h] real value, real step, imaginary value, imaginary step
        double re[2][kHarm + 1]{}, dre[2][kHarm + 1]{}, im[2][kHarm + 1]{}, dim[2][kHarm + 1]{};
        // Raw bank: [channel][step]
        double roh[2][kSlots]{}, droh[2][kSlots]{};
        double filt[8]{};
    };
    Stimme st[kStimmen];

    // tables of the first tick
    int32_t bitUm[kSlots]{};
    double cosT[kSlots]{}, sinT[kSlots]{};
    double sRe[kHarm + 1]{}, sIm[kHarm + 1]{};

    // coefficients that change only with their inputs
    double merkCut = -1, merkReso = -1, merkTyp = -1, fk[5]{};
    double merkGain = -1e300, gainWert = 1;

    double anzeige[kAnzeige]{};

    Kern();
    void tick(double* out);

    // Sleeping (see GenKern.h): no voice active, nothing pending at the
    // voices' next update and the filter memories silent.
    bool kannRuhen() const;
    void ruhe(int n);

    // N(T): steps of 32 samples, halves to even, at least one.
    static double schritte(double ms);

private:
    void erstInit();
    void fensterNeu();
    void lfoSchritt();
    void stimmeAktualisieren(int v);
    void bankAktualisieren(Stimme& s, int kanal, const double* y, bool clean);
    double stimmeAudio(Stimme& s, int v, int kanal, int m, bool clean);
};

} // namespace qivtarn::qlgen
