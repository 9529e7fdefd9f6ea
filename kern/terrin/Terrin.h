// Terrin: a figure of three phrases whose last note lands exactly on a bar
// line some bars ahead, every few bars or once on request, over a quiet
// repeating ground line. Both come from one drawn line of scale degrees, or
// the figures from the last notes played into the device.
#pragma once

#include "FamilieA.h"
#include "Linie.h"
#include "MusterBasis.h"
#include "QivTarn.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace terrin {

inline constexpr int kAnzahlParam = 18;
inline constexpr int kAnzahlRoh = 64;
inline constexpr int8_t kPause = muster::kLinienPause;
inline constexpr int kRing = 64;

enum Param {
    pTerrin, pEvery, pPhrase, pGap, pSteps, pDens, pVel, pBuild, pRise, pReg, pHold, pChord, pGate, pAcc, pSeed,
    pGround, pRate, pSrc
};

extern const qivtarn::ParamInfo kInfo[kAnzahlParam];
extern const muster::RohZeile kRoh[kAnzahlRoh];

using Preset = muster::PresetA;
using Midi = muster::Ereignis;

// Phrase length in beats for the `phrase` value; 0 means "from the gap".
double phraseWert(int i);
// Ground step in beats for the `rate` value.
double grundSchritt(int i);

struct Geste {
    double start = 0.0;
    double end = 0.0; // the arrival note's time
    double p = 0.0;   // phrase length
    double g = 0.0;   // gap length
    int64_t id = 0;
    bool valid = false;
};

// The 64-bit finaliser both note choices hash with.
uint64_t fmix(uint64_t x);
// Chance draw 0..9999 of note j of phrase i in figure `id`.
uint32_t notenHash(int64_t id, int i, int j, int64_t seed);

class TerrinKern {
public:
    struct Motiv {
        bool valid = false;
        int64_t gesteId = -1;
        double start = 0.0;
        int32_t count = 0;
        int8_t degrees[16] = {};
    };
    struct Eingang {
        int64_t zeit = 0;
        int32_t note = 0;
    };

    TerrinKern();

    static const qivtarn::ParamInfo& paramInfo(int i) { return muster::zeileGeklemmt(kInfo, kAnzahlParam, i); }
    static int paramIndex(const char* id) { return muster::paramIndex(kInfo, kAnzahlParam, id); }
    static bool istGanz(int i);
    void setzeParam(int i, float v);
    float wert(int i) const;

    void leeren();
    void setzeRate(double r) { rahmen.transport.rate = r; }
    double rate() const { return rahmen.transport.rate; }
    void setzeTransport(bool spielt, double tempo, double ppq, double bpt);
    void setzeSchleife(bool an, double von, double bis) { rahmen.transport.setzeSchleife(an, von, bis); }
    void setzeTonart(int grund, const float* cents, int n, double periode, double a4)
    {
        tonart.setzeTonart(grund, cents, n, periode, a4);
    }
    void setzeFolge(bool folgen, int grund) { tonart.setzeFolge(folgen, grund); }
    const muster::TonartA& aktuelleTonart() const { return tonart.aktuell(); }

    void midiEin(int64_t zeit, int status, int d1, int d2);
    uint32_t eingangsZahl() const { return ringZahl; }
    // Entry k of the played notes ever stored (only the newest 64 are kept).
    Eingang eingang(uint32_t k) const { return ring[k % kRing]; }

    void push(int64_t t, int prio, int status, int d1, int d2) { rahmen.push(t, prio, status, d1, d2); }
    void toeten(int64_t t) { rahmen.toeten(t); }
    int klingend() const { return rahmen.klingend(); }
    int holeMidiBlock(Midi* aus, int max, int64_t t0, int n);

    static int anzahlPresets() { return kAnzahlRoh; }
    static const Preset& preset(int i);
    void ladePreset(int i);

    void setzeLinie(const int8_t* stufen);
    void holeLinie(int8_t* aus) const;
    uint32_t linienVersion() const { return linie.version(); }
    std::string zustand() const;
    bool setzeZustand(const std::string& text);
    void extra(const std::string& key, const std::string& wert);
    std::string anzeigeJson() const;

    // Figures, from the current parameters.
    Geste bauGeste(double start, double end, int64_t id) const;
    Geste autoGeste(int64_t k, double vpt) const;
    Geste manuelleGeste(double pos, double vpt);
    bool inGeste(double beat, double vpt) const;
    void holeMotiv(const Geste& g, Motiv& m) const;
    const Motiv& motiv() const { return motivCache; }
    const Geste& manuell() const { return manGeste; }
    void tonhoehe(int stufe, int oktave, int& note, int& bend) const;

    // The block frame's calls.
    void blockEinstellungen(int64_t t0);
    void erzeuge(int64_t von, int64_t bis);

    const muster::RahmenA& block() const { return rahmen; }
    muster::RahmenA& block() { return rahmen; }

private:
    void segment(int64_t s0, int64_t s1);
    void geste(const Geste& f, double b0, double b1);
    void grund(double b0, double b1);
    void spiele(int slot, int stufe, int oktave, int staerke, int64_t start, int64_t ende, bool forced);
    double w(int i) const { return double(werte[i].load(std::memory_order_relaxed)); }
    int wi(int i) const { return muster::rundeInt(w(i)); }

    std::atomic<float> werte[kAnzahlParam];
    muster::Linie16 linie;
    std::atomic<uint8_t> anfrage { 0 };
    muster::TonartPaarA tonart;
    muster::RahmenA rahmen;
    Eingang ring[kRing];
    uint32_t ringZahl = 0;
    Geste manGeste;
    int64_t manZahl = 0;
    Motiv motivCache;
    int64_t spanVon = 0, spanBis = 0;
    int64_t blockT0 = 0;
    bool anfrageGenommen = false;
    // The editor's copies, written by the audio thread.
    std::atomic<double> anzeigePos { -1.0 };
    std::atomic<float> anzeigeTakt { 4.0f };
    std::atomic<double> anzeigeTempo { 120.0 };
    std::atomic<bool> anzeigeManGueltig { false };
    std::atomic<double> anzeigeManStart { 0.0 }, anzeigeManEnde { 0.0 };
};

} // namespace terrin
