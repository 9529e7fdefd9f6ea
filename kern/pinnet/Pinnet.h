// Pinnet plays one self-similar integer row at five speeds at once (x1 down to
// x1/16 of a base pulse): every level reads the row at its own pulse count,
// folds it into a register and adds its own octave; a movable focus weights
// how likely each level sounds.
#pragma once

#include "FamilieB.h"
#include "MusterBasis.h"
#include "QivTarn.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace pinnet {

inline constexpr int kAnzahlParam = 38;
inline constexpr int kAnzahlPresets = 72;
inline constexpr int kEbenen = 5;

enum Param {
    pRate, pSeries, pCell, pStart, pCycle, pVary, pFocus, pSpread, pLvl0, pLvl1, pLvl2, pLvl3, pLvl4,
    pOn0, pOn1, pOn2, pOn3, pOn4, pOct0, pOct1, pOct2, pOct3, pOct4, pRange, pFold, pRoot, pGate, pTilt,
    pAccent, pSwing, pRests, pSeed, pVel, pJitter, pTravel, pTbars, pTshape, pOut
};

extern const qivtarn::ParamInfo kInfo[kAnzahlParam];
extern const double kStepQ[6];  // base pulse in quarter notes by "rate"
extern const int kTBars[6];     // travel period in bars by "tbars"
extern const int kCycle[7];     // row cycle in base pulses by "cycle"; 0 none

using Ev = muster::Ereignis;

// The 72 raw preset rows, written by the preset generator.
const muster::RohZeile* kRoh();

struct Preset {
    const char* name;
    const char* kategorie;
    int32_t anzahl;
    const float* werte;
};

// The row value at an index; 0 for an index of 0 or less.
int64_t reihe(int64_t index, int series, int cell);
// The chance draws' 32-bit mixer.
uint32_t mische32(uint32_t x);

class PinnetKern {
public:
    // The one key record, rewritten in place.
    using Skala = muster::TonartB;
    struct Snap {
        int rate, series, cell, start, cycle, vary;
        int lvl[kEbenen], on[kEbenen], oct[kEbenen];
        int range, fold, root, gate, tilt, accent, swing, rests, seed, vel, jitter, tbars, tshape, out;
        float focus, spread, travel;
        uint16_t cut[kEbenen];
        double schlaegeProTakt;
    };
    struct Entscheidung {
        bool klingt = false;
        int stufe = 0;
        int staerke = 0;
        int gate = 0;    // per mille of the level's pulse
        int gewicht = 0; // 0..1000
        double einsatz = 0.0, laenge = 0.0; // quarter notes
    };

    PinnetKern();

    static const qivtarn::ParamInfo& paramInfo(int i) { return muster::zeileGeklemmt(kInfo, kAnzahlParam, i); }
    static int paramIndex(const char* id) { return muster::paramIndex(kInfo, kAnzahlParam, id); }
    static bool istGanz(int i);
    void setzeParam(int i, float v);
    float wert(int i) const;

    void vorbereiten(int) { rahmen.rueckstellen(); }
    void rueckstellen() { rahmen.rueckstellen(); }
    void setzeRate(double r) { rahmen.transport.rate = r; }
    double rate() const { return rahmen.transport.rate; }
    void setzeTransport(bool spielt, double tempo, double ppq, double bpt) { rahmen.transport.setze(spielt, tempo, ppq, bpt); }
    void setzeTonart(int grund, const float* cents, int n, double periode, double a4)
    {
        skala.setzeTonart(grund, cents, n, periode, a4);
    }
    void setzeFolge(bool folgen, int grund) { skala.setzeFolge(folgen, grund); }
    const Skala& tonart() const { return skala; }
    muster::RahmenB& rahmenB() { return rahmen; }
    const muster::RahmenB& rahmenB() const { return rahmen; }

    int holeMidiBlock(Ev* aus, int max, int64_t t0, int n);

    static int anzahlPresets() { return kAnzahlPresets; }
    static const Preset& preset(int i);
    void ladePreset(int i);

    uint16_t maske(int k) const { return k >= 0 && k < kEbenen ? maskeA[k].load() : 0; }
    std::string zustand() const;
    bool setzeZustand(const std::string& text);
    void extra(const std::string& key, const std::string& wert);
    std::string anzeigeJson() const;

    Snap snap(double schlaegeProTakt) const;
    Snap snap() const { return snap(rahmen.transport.schlaegeProTakt); }
    // The five weights at a position; the effective focus when asked.
    static void gewichte(const Snap& s, double position, int* w, float* fokus = nullptr);
    Entscheidung entscheideS(const Snap& s, int k, int64_t n) const;
    Entscheidung entscheide(int k, int64_t n) const { return entscheideS(snap(), k, n); }
    void stufeZuTon(const Snap& s, int stufe, int k, int& note, int& bend) const;

private:
    struct Note {
        int64_t start, ende;
        int ebene;
        int64_t puls;
        int hoehe, bend, staerke, kanal;
    };

    std::atomic<float> werte[kAnzahlParam];
    std::atomic<uint16_t> maskeA[kEbenen];
    Skala skala;
    muster::RahmenB rahmen;
    double erwartet = 0.0;
    bool warSpielend = false;
    int letzteLaenge = 0;
    std::atomic<int64_t> letzterPuls[kEbenen];
    std::atomic<int32_t> treffer[kEbenen];
    Note noten[512];
    Note notenHilfe[512];
    int anzahlNoten = 0;
};

} // namespace pinnet
