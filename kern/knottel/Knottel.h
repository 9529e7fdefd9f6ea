// Knottel, a walk of the logistic map through the key: x picks the degree, a
// threshold on x feeds an 8-bit register whose bits pick accents and octaves.
// The walk is cut into seeded segments, so a setting plays the same notes at
// the same place; a captured loop of the last steps can be replayed.
#pragma once

#include "FamilieA.h"
#include "MusterBasis.h"
#include "QivTarn.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace knottel {

inline constexpr int kAnzahlParam = 20;
inline constexpr int kAnzahlRoh = 69;
// loopCode masks its index with 31, so this size and that mask belong together.
inline constexpr int kMaxLoop = 32;

// The values index werte and kInfo and are bit numbers in the whole-number mask, so their order
// must agree with the table.
enum Param {
    pRate, pSync, pFree, pBeat, pChaos, pSeed, pTaps, pSteps, pOff, pOcts,
    pReg, pSpan, pRenew, pThr, pLock, pLoop, pDens, pGate, pVel, pAcc
};

extern const qivtarn::ParamInfo kInfo[kAnzahlParam];
extern const muster::RohZeile kRoh[kAnzahlRoh];

// Steps per beat in synced mode, as the step times multiply beats by it.
double rateTabelle(int i);
const char* rateName(int i);
// A numerator of 0 means no beat pattern; otherwise the denominator is divided by and must not be
// 0.
void beatBruch(int i, int& zaehler, int& nenner);
const char* beatName(int i);

using Preset = muster::PresetA;
using Midi = muster::Ereignis;

// One block's settings in ready units: percentages as fractions, choices resolved through the
// tables. cfg fills it in one go, so rendering does not see a setting change halfway through a
// block.
struct Cfg {
    bool synced = true;
    double rate = 4.0;
    double freiRate = 4.0;
    double r = 3.2;
    double split = 0.5;
    int64_t seed = 1;
    uint32_t taps = 0;
    int zaehler = 0, nenner = 1;
    int steps = 8, offset = 0, octs = 1, reg = 0;
    int renew = 1, loop = 8;
    // Segment length in steps; erzeuge treats anything below 1 as 1.
    int64_t L = 64;
    double dichte = 1.0, gate = 0.8, akzent = 0.6, vel = 90.0;
    uint64_t signatur = 0;
};

// The walk's state just before step position of its segment. It is a cache that erzeuge may throw
// away and rebuild, and it holds no lock, so each thread needs its own.
struct Walk {
    bool gueltig = false;
    uint64_t signatur = 0;
    int64_t segment = 0;
    int64_t position = 0;
    double x = 0.5;
    uint8_t reg = 0;
};

struct Schritt {
    bool pause = false;
    bool akzent = false;
    // Degree before offset and register are added; schritt applies those when it plays, so they
    // also move a captured loop.
    int stufe = 0;
    int oktave = 0;
    double x = 0.5;
    int naechstesReg = 0;
};

double abbildung(double r, double x);
Schritt erzeuge(Walk& w, const Cfg& c, int64_t k);
// The code a captured step keeps: rest, accent, octave choice and degree.
int code(const Schritt& s);
Schritt ausCode(int c);

// Atomic members may be read by the display and state methods while a block is rendered. The plain
// ones, among them anchors, c and walk, belong to the thread that calls holeMidiBlock.
class KnottelKern : private muster::StimmenA {
public:
    KnottelKern();

    static const qivtarn::ParamInfo& paramInfo(int i) { return muster::zeileGeklemmt(kInfo, kAnzahlParam, i); }
    static int paramIndex(const char* id) { return muster::paramIndex(kInfo, kAnzahlParam, id); }
    static bool istGanz(int i);
    void setzeParam(int i, float v);
    float wert(int i) const;

    void leeren();
    void setzeRate(double r) { transport.rate = r; }
    double rate() const { return transport.rate; }
    void setzeTransport(bool spielt, double tempo, double ppq, double bpt);
    void setzeSchleife(bool an, double von, double bis) { transport.setzeSchleife(an, von, bis); }
    void setzeTonart(int grund, const float* cents, int n, double periode, double a4)
    {
        tonart.setzeTonart(grund, cents, n, periode, a4);
    }
    void setzeFolge(bool folgen, int grund) { tonart.setzeFolge(folgen, grund); }
    const muster::TonartA& aktuelleTonart() const { return tonart.aktuell(); }
    const muster::TransportA& holeTransport() const { return transport; }

    int holeMidiBlock(Midi* aus, int max, int64_t t0, int n);

    static int anzahlPresets() { return kAnzahlRoh; }
    static const Preset& preset(int i);
    void ladePreset(int i);

    std::string zustand() const;
    bool setzeZustand(const std::string& text);
    void extra(const std::string& key, const std::string& wert);
    std::string anzeigeJson() const;

    // Reads the plain transport record, so it suits the rendering thread.
    Cfg cfg() const { return cfg(transport.schlaegeProTakt); }
    // The display thread passes the beats per bar the audio thread published.
    Cfg cfg(double schlaegeProTakt) const;
    // Step k on a fresh walk with the current settings.
    Schritt noteBei(int64_t k) const;

    bool gesperrt() const { return locked.load(std::memory_order_acquire); }
    int loopLaenge() const { return laenge.load(std::memory_order_acquire); }
    int64_t loopStart() const { return loopStartStep.load(std::memory_order_relaxed); }
    // The mask keeps any index inside the array; entries from loopLaenge on are not part of the
    // loop.
    int loopCode(int i) const { return codes[i & 31].load(std::memory_order_relaxed); }
    int schrittZahl() const { return zaehler.load(std::memory_order_relaxed); }

private:
    void ankern(int64_t t0);
    double schrittPos(int64_t t) const;
    int64_t schrittS(int64_t k) const;
    void fange(int64_t t0);
    void segment(int64_t von, int64_t bis);
    void schritt(int64_t k, int64_t t);
    void loesen();

    std::atomic<float> werte[kAnzahlParam];
    muster::TonartPaarA tonart;
    muster::TransportA transport;
    std::atomic<float> anzeigeTakt { 4.0f };
    std::atomic<double> anzeigeTempo { 120.0 };

    double W = 24000.0;
    // Sample ankerProbe sounds at beat ankerPos; the two are meaningful only as a pair and are set
    // together.
    int64_t ankerProbe = 0;
    double ankerPos = 0.0;
    double ankerTempo = 120.0;
    // The sample at which free step 0 lies.
    int64_t freiAnker = 0;
    // Bounds of the segment being played; schritt uses the start as the earliest time for a
    // note-off.
    int64_t segVon = 0, segBis = 0;
    bool lief = false, verankert = false, freiVerankert = false, mpeGesendet = false;
    Cfg c;
    Walk walk;

    std::atomic<int32_t> codes[kMaxLoop];
    // 0 means nothing is captured. Written after the codes with release, so whoever acquires it
    // may read that many of them.
    std::atomic<int32_t> laenge { 0 };
    // The step on which code 0 plays; others are found by their distance from it, modulo the
    // length.
    std::atomic<int64_t> loopStartStep { 0 };
    std::atomic<bool> locked { false };

    std::atomic<float> letztesX { 0.5f };
    std::atomic<int32_t> letztesReg { 0 };
    std::atomic<int32_t> zaehler { 0 };
    // Place in the captured loop, or -1 while the walk itself plays.
    std::atomic<int32_t> loopPos { -1 };
    std::atomic<int32_t> ring[32];
    // Counts on without wrapping; the low five bits give the slot in ring, and the total tells how
    // many slots are filled.
    std::atomic<int32_t> ringZaehler { 0 };
};

} // namespace knottel
