// The Hallorn kernel as it was while its body stage took the library's
// tanh, kept to compare renders with.
#pragma once

namespace qivtarn::hrgen_vorher {

constexpr int kStimmen = 4;
constexpr int kTeile = 16;
constexpr int kModi = kStimmen * kTeile;
constexpr int kTabelle = 32;

// The inputs of one voice, written by the engine.
struct StimmeEin {
    double f0;           // base frequency in Hz
    double neig;         // tilt exponent over the partial ratios
    double dmpx;         // damping factor
    double lvl;          // level
    double r[kTeile];    // partial ratios
    double idx;          // scale-table index of the voice's step
    double acc;          // accumulator step -7 .. 7
};

struct Kern {
    // --- inputs (the engine writes them by member; `schlag` before every sample)
    double transp = 0, mix = 0.5, decay = 600, damp = 0.35, tone = 0.5, point = 0.3, body = 0.3,
           spread = 0.5, gain = 1, beef = 0, xmod = 0, acc_range = 4, acc_mode = 0, acc_trig = 0,
           acc_rate = 2, acc_sens = 50, acc_glide = 5, zaehlerReset = 0, gong_bend = 0, gong_shim = 0,
           laeuft = 0, tempo = 120, taktViertel = 4, schlag = 0;
    StimmeEin v[kStimmen] = {
        {110, 0, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0, 0},
        {165, 0, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0, 0},
        {220, 0, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0, 0},
        {330, 0, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0, 0},
    };
    double tb[kTabelle] = {};

    // --- state, in order
    double gTransp = 0;                                        // 1
    double zaehler = 0;                                        // 2
    double lpVor1 = 0, lpVor2 = 0, lp = 0;                     // 3
    double gMix = 0.5, gGain = 1, gBody = 0.3, gSpread = 0.5, gTone = 0.5;
    double gLvl[kStimmen] = {1, 0, 0, 0};                      // 4
    double schnell = 0, langsam = 0, scharf = 1, sperre = 0;   // 5: detector
    double aSchnell = 0, rSchnell = 0, aLangsam = 0, rLangsam = 0;
    double schwelle = 2, wiederScharf = 1.5, gleitK = 1;
    double letzterReset = 0, spielteVor = 0;                   // 6
    double huelleAn = 0, huelleAb = 0;                         // 7
    double freiPos = 0, rasterIndex = 0, vorPos = 0, vorTrig = 0, gestartet = 0; // 8
    double gBeef = 0, gXmod = 0;                               // 9
    double summeVor = 0;                                       // 10
    double tL1 = 0, tL2 = 0, tR1 = 0, tR2 = 0, formVor = 0, dcAus = 0; // 11
    double rKopie[kModi] = {};                                 // 12
    // The modes partial by partial, the four voices side by side: [p * kStimmen + k].
    double re[kModi] = {}, im[kModi] = {}, c[kModi] = {}, s[kModi] = {}, einG[kModi] = {}; // 13
    double energie[kStimmen] = {};                             // 14
    double f0Kopie[kStimmen] = {}, neigKopie[kStimmen] = {}, dmpxKopie[kStimmen] = {}, idxKopie[kStimmen] = {}; // 15
    double omega[kModi] = {};                                  // 16, laid out as re
    double ausVor[kStimmen] = {};                              // 17
    double tbKopie[kTabelle] = {};                             // 18
    double naechst[kStimmen] = {}, aktuell[kStimmen] = {}, gleit[kStimmen] = {}, accKopie[kStimmen] = {},
           vorStufe[kStimmen] = {}, laut[kStimmen] = {}, tiefVor[kStimmen] = {}; // 19

    // A mode's tuning and what it gave, reused while the tuning stays.
    struct ModusMerker {
        double f = -1, T = -1, point = 0, neig = 0, rho = 0;
        double g = 0, A = 0, c = 0, s = 0, einG = 0, energie = 0, omega = 0;
    };
    // Values of smoothed quantities, kept while those stay the same.
    struct Merker {
        ModusMerker modus[kModi];
        double fuerTransp = -1e300, tonhoehe = 1;
        double fuerTone = -1e300, lpK = 0;
        double fuerSpread = -1e300, cosTh[kStimmen] = {}, sinTh[kStimmen] = {};
        double fuerMix = -1e300, sinPhi = 0, cosPhi = 1;
        double fuerBeef = -1e300, tanhBeef = 0;
        // What a voice's modes were last tuned from: while all of it stands,
        // its modes and energy stand too.
        struct Stimme {
            bool gueltig = false;
            double f0 = 0, tonhoehe = 0, accF = 0, biegF = 0, neig = 0, dmpx = 0, decay = 0, damp = 0, point = 0;
            double r[kTeile] = {};
            unsigned ausser = 0; // bit p: partial p out of range
        } stimme[kStimmen];
    } merk;

    // Set by the last tick: a hit, a grid trigger (for tests and display).
    bool letzterTreffer = false, letzterRaster = false;

    void tick(double inL, double inR, double beatFraction, double* out);
    // The tick's body, built once for the baseline and once for AVX2 (the
    // same bits: the file is built without contracted multiply-adds).
    using Ausfuehrung = void (*)(Kern&, double inL, double inR, double beatFraction, double* out);
    // Empty: the tick chosen for this CPU; the tests set the baseline's.
    Ausfuehrung ausfuehren = nullptr;
    static Ausfuehrung basis();
    template <int Variante>
    void rumpf(double inL, double inR, double beatFraction, double* out);
};

} // namespace qivtarn::hrgen_vorher
