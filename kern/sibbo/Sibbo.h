// Sibbo: a short motif played over and over, each pass a relative of it: the
// motif is cut into blocks that a seeded hash of the cycle number reorders,
// repeats or folds, and every few cycles the unchanged theme returns. It plays
// scale degrees on rotating MPE channels or a five-piece drum kit.
#pragma once

#include "FamilieA.h"
#include "Linie.h"
#include "MusterBasis.h"
#include "QivTarn.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <string>

namespace sibbo {

inline constexpr int kAnzahlParam = 16;
inline constexpr int kAnzahlRoh = 70;
inline constexpr int8_t kPause = muster::kLinienPause;
inline constexpr int kRing = 256;

enum Param {
    pKind, pSteps, pBlock, pRate, pDist, pRet, pReorder, pRepeat, pSplit, pDens, pGate, pVel, pAcc, pReg, pSrc, pSeed
};

extern const qivtarn::ParamInfo kInfo[kAnzahlParam];
extern const muster::RohZeile kRoh[kAnzahlRoh];

using Preset = muster::PresetA;
using Midi = muster::Ereignis;

// Step length in beats: 1, 1/2, 1/4, 1/8.
double rateViertel(int rate);
// The 64-bit finaliser every choice hashes with.
uint64_t fmix(uint64_t x);

// The variation settings, whole numbers.
struct VP {
    int32_t n = 8, b = 2, dist = 50, ret = 4, reorder = 50, repeat = 30, split = 20, seed = 1;
};

struct Variante {
    struct Eintrag {
        int8_t index; // motif position that sounds here
        int8_t block; // the block it came from
    };
    Eintrag e[16] = {};
    int32_t anzahl = 0;
    bool thema = false;
};

// The variant of a cycle: only the seed and the cycle number choose it.
void baueVariante(const VP& vp, int64_t cycle, Variante& out);

class SibboKern {
public:
    struct Motiv {
        int32_t v[16];
    };
    struct Eingang {
        int64_t zeit = 0;
        int32_t note = 0;
    };

    SibboKern();

    static const qivtarn::ParamInfo& paramInfo(int i) { return muster::zeileGeklemmt(kInfo, kAnzahlParam, i); }
    static int paramIndex(const char* id) { return muster::paramIndex(kInfo, kAnzahlParam, id); }
    static bool istGanz(int i);
    void setzeParam(int i, float v);
    float wert(int i) const;
    VP vp() const;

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

    void midiEin(int64_t zeit, int status, int d1, int d2);
    uint32_t eingangsZahl() const { return ringZahl; }

    void push(int64_t t, int prio, int status, int d1, int d2) { rahmen.push(t, prio, status, d1, d2); }
    void toeten(int64_t t) { rahmen.toeten(t); }
    int klingend() const { return rahmen.klingend(); }
    int holeMidiBlock(Midi* aus, int max, int64_t t0, int n);

    static int anzahlPresets() { return kAnzahlRoh; }
    static const Preset& preset(int i);
    void ladePreset(int i);

    void setzeLinie(const int8_t* stufen) { linie.setze(stufen); }
    void holeLinie(int8_t* aus) const { linie.hole(aus); }
    uint32_t linienVersion() const { return linie.version(); }
    std::string zustand() const { return linie.zustand("sibbo1;"); }
    bool setzeZustand(const std::string& text) { return linie.setzeZustand("sibbo1;", text); }
    void extra(const std::string& key, const std::string& wert);
    std::string anzeigeJson(int undoCount = 0) const;

    // The motif cycle `cycle` plays: the line, or the notes played before it began.
    void motivFuer(int64_t cycle, int n, double stepBeats, Motiv& out);
    void stufe(int64_t s, int& budget);
    void segment(int64_t von, int64_t bis, int& budget);

    // The block frame's calls.
    void blockEinstellungen(int64_t t0);
    void erzeuge(int64_t von, int64_t bis);

    const muster::RahmenA& block() const { return rahmen; }
    muster::RahmenA& block() { return rahmen; }

private:
    double w(int i) const { return double(werte[i].load(std::memory_order_relaxed)); }
    int wi(int i) const { return muster::rundeInt(w(i)); }
    void tonhoehe(int v, int& note, int& bend) const;

    std::atomic<float> werte[kAnzahlParam];
    muster::Linie16 linie;
    muster::TonartPaarA tonart;
    muster::RahmenA rahmen;
    Eingang ring[kRing];
    uint32_t ringZahl = 0;
    // The cycle the cached motif belongs to; the smallest value: none.
    int64_t cacheZyklus = INT64_MIN;
    Motiv cache {};
    int64_t spanVon = 0, spanBis = 0;
    int64_t blockT0 = 0;
    // The page's copies, written by the audio thread.
    std::atomic<int64_t> anzeigeZyklus { 0 };
    std::atomic<int32_t> anzeigeIndex[16], anzeigeBlock[16];
    std::atomic<int32_t> anzeigeAnzahl { 0 };
    std::atomic<bool> anzeigeThema { true };
    std::atomic<float> anzeigeTakt { 4.0f };
    std::atomic<double> anzeigeTempo { 120.0 };
};

} // namespace sibbo
