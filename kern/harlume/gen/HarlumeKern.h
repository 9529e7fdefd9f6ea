// The Harlume per-sample kernel: eight voices of 64 sine partials read from
// the partial table, with per-partial envelopes and drift, a spectral morph,
// a formant curve, even/odd and band weights, key tilt, an alias fade, three
// voice envelopes, glide, a four-pole filter per voice and a soft clip. One
// stereo frame per tick at 48000 Hz; each voice updates its control values
// every 32 samples, voice v at counter 4 v.
#pragma once

#include "GenKern.h"

#include <cstdint>

namespace qivtarn::hlgen {

constexpr int kStimmen = 8;
constexpr int kSlots = 64;
constexpr int kTabelle = 960;
constexpr int kAnzeige = 68;
constexpr int kAnzahlGlobal = 35;

// Blocks of the partial table (offsets of 64-value blocks, formant 128 values).
enum : int {
    T_SOFT = 0, T_LOUD = 64, T_M1 = 128, T_M2 = 192, T_M3 = 256, T_M4 = 320, T_ATK_T = 384, T_ATK_L = 448,
    T_D1_T = 512, T_D1_L = 576, T_D2_T = 640, T_D2_L = 704, T_REL_T = 768, T_FORMANT = 832
};

// A linear segment envelope stepped at the control rate.
struct Huelle {
    double wert = 0, schritt = 0, ziel = 0, rest = 0, stufe = 0;
};

struct Kern {
    // --- inputs written by the engine
    const float* tabelle = nullptr; // 960 values
    float* anzeige = nullptr;       // at least 68 values
    double hrange, velsens, velcurve, loop, envspeed, morph, mt1, mt2, mt3, mloop, fbias, fmode, fdepth, fatk,
        fdec, fsus, frel, frate, fshape, hlo, hhi, evenodd, ksgain, stretch, drift, spread, ftype, cutoff, reso,
        aatk, adec, asus, arel, glide, gain;
    double frequenz[kStimmen], staerke[kStimmen], ausloeser[kStimmen];
    double reset;

    // --- state
    uint64_t zufall;
    double zuege;
    int32_t zaehler;
    double init, lfoPhase, lfoZufall, lfoAus, letzterSpread, letzterReset, pegel, notenZaehler;

    // per partial, index 64 v + k; kept as separate rows so that the audio
    // loop over a voice's partials runs on contiguous values
    double re[kStimmen * kSlots], im[kStimmen * kSlots], c[kStimmen * kSlots], s[kStimmen * kSlots];
    double amp[kStimmen * kSlots], ampSchritt[kStimmen * kSlots], cent[kStimmen * kSlots], ziel[kStimmen * kSlots];
    Huelle ph[kStimmen * kSlots];

    struct Stimme {
        double aktiv, gehalten, w, logGlatt, logLetzt, amp, ampSchritt, letzteE, letzterAusloeser, anzahl, stempel,
            formant, morphPos;
        Huelle fHuelle, aHuelle, mHuelle;
        double filt[8];
    };
    Stimme st[kStimmen];

    double fSlot[kSlots], panL[kSlots], panR[kSlots];
    double b0, b1, b2, a1, a2;
    double merkTyp, merkCut, merkReso;

    Kern();
    // All inputs to the row defaults, every state to its start value.
    void zuruecksetzen();
    void tick(double* out);

    // Sleeping (see GenKern.h): no voice active, no trigger pending and the
    // filter memories silent; then a block only advances the LFO and counter.
    bool kannRuhen() const;
    void ruhe(int n);

    // Steps of 32 samples for a duration in ms: halves to even, at least one.
    static double schritte(double ms);
    double zug(); // one uniform draw in [0, 1)

private:
    void erstInit();
    void panNeu();
    void lfoSchritt();
    void stimmeAktualisieren(int v);
    void partialSchritt(Huelle& h, int k);
    void stimmHuelleSchritt(Huelle& h, int art);
    void filterKoeff();
};

} // namespace qivtarn::hlgen
