// Mockel imitates: it keeps a memory of notes (a built-in phrase or notes
// learnt from input), indexes it with a factor oracle and improvises from it.
// This is the engine object: parameters, requests, key, transport, presets,
// the state text and its hand-off to the renderer.
#pragma once

#include "FamilieB.h"
#include "Modell.h"
#include "MusterBasis.h"
#include "QivTarn.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace mockel {

inline constexpr int kAnzahlParam = 22;
inline constexpr int kAnzahlPresets = 72;

enum Param {
    pPhrase, pMemory, pLearn, pJump, pRun, pCtx, pBias, pSpeed, pGrid, pGate, pVel, pDyn, pOct, pRange,
    pFold, pRoot, pRests, pSeed, pHuman, pStart, pThru, pOut
};

extern const qivtarn::ParamInfo kInfo[kAnzahlParam];

// The 72 raw preset rows, written by the preset generator.
const muster::RohZeile* kRoh();

struct Preset {
    const char* name;
    const char* kategorie;
    int32_t anzahl;
    const float* werte;
};

class MockelKern {
public:
    using Skala = muster::TonartB;
    struct Snap {
        int32_t w[kAnzahlParam];
    };

    MockelKern();

    static const qivtarn::ParamInfo& paramInfo(int i) { return muster::zeileGeklemmt(kInfo, kAnzahlParam, i); }
    static int paramIndex(const char* id) { return muster::paramIndex(kInfo, kAnzahlParam, id); }
    static bool istGanz(int i);
    void setzeParam(int i, float v);
    float wert(int i) const;
    Snap snap() const;

    void vorbereiten(int) { anfRuecksetzen.store(1); }
    void setzeTonart(int grund, const float* cents, int n, double periode, double a4)
    {
        skala.setzeTonart(grund, cents, n, periode, a4);
    }
    void setzeFolge(bool folgen, int grund) { skala.setzeFolge(folgen, grund); }
    const Skala& tonart() const { return skala; }
    void setzeTransport(bool spielt, double tempo, double ppq, double bpt) { transport.setze(spielt, tempo, ppq, bpt); }
    const muster::TransportB& transportB() const { return transport; }

    void extra(const std::string& key, const std::string& wert);

    static int anzahlPresets() { return kAnzahlPresets; }
    static const Preset& preset(int i);
    void ladePreset(int i);
    static int32_t anzahlPhrasen() { return mockel::anzahlPhrasen(); }
    static const char* phrasenName(int32_t i) { return mockel::phrasenName(i); }

    std::string zustand() const;
    bool setzeZustand(const std::string& text);

    // Renderer side (audio thread). Takes each request by exchange.
    bool nimmRuecksetzen() { return anfRuecksetzen.exchange(0) != 0; }
    bool nimmLoeschen() { return anfLoeschen.exchange(0) != 0; }
    bool nimmNeuladen() { return anfNeuladen.exchange(0) != 0; }
    // A pending state text replaces the memory; true when one was taken.
    bool uebernimmZustand();
    // Publishes a copy of the memory for zustand and the display.
    void veroeffentliche();

    Modell modell;
    int32_t geladenePhrase = -1;

private:
    std::atomic<float> werte[kAnzahlParam];
    std::atomic<uint8_t> anfRuecksetzen { 0 };
    std::atomic<uint8_t> anfLoeschen { 0 };
    std::atomic<uint8_t> anfNeuladen { 0 };
    Skala skala;
    muster::TransportB transport;

    // Published copy of the memory, packed one note per word, under a
    // sequence counter (odd while it is written).
    std::atomic<uint32_t> pubSeq { 0 };
    std::atomic<int32_t> pubAnzahl { 0 };
    std::atomic<uint64_t> pubNoten[Modell::kMax];

    // Hand-off of a loaded state: 0 free, 1 being written, 2 ready.
    std::atomic<int32_t> slotZustand { 0 };
    int32_t slotAnzahl = 0;
    Note slotNoten[Modell::kMax];
};

}  // namespace mockel
