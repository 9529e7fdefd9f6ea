// Mockel imitates: it keeps a memory of notes (a built-in phrase or notes
// learnt from input), indexes it with a factor oracle and improvises from it.
// This is the engine object: parameters, requests, key, transport, presets,
// the state text and its hand-off to the renderer, the walk over the memory,
// block rendering and the display.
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

using Ev = muster::Ereignis;

inline constexpr char kZustandTag[] = "mockel1;";

// The salts of the walk's draws, one per purpose.
inline constexpr uint32_t kSaltPause = 0xC3D5F39Cu;
inline constexpr uint32_t kSaltStaerke = 0x16B8B70Fu;
inline constexpr uint32_t kSaltSprung = 0x8688A1D1u;
inline constexpr uint32_t kSaltZiel = 0x493B5006u;
inline constexpr uint32_t kSaltNeustart = 0x0BEDFE3Bu;
inline constexpr uint32_t kSaltZeit = 0x540608DAu;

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
    struct In {
        int64_t zeit;
        int32_t status;
        int32_t daten1;
        int32_t daten2;
    };
    struct Stimme {
        bool aktiv = false;
        int64_t ende = 0;
        int64_t start = 0;
        uint8_t note = 0;
        uint8_t kanal = 0;
        int32_t taste = -1;
    };
    // The walk, all on the audio thread.
    struct Gang {
        double spq = 24000.0; // samples per quarter
        double segPos = 0.0;
        int64_t segStart = 0;
        bool gestartet = false;
        int32_t pos = 1;
        int64_t rasterZeit = 0;
        double rasterRest = 0.0; // the exact grid time less rasterZeit (samples)
        int64_t naechste = 0;
        int32_t lauf = 0;
        int32_t gap = 0;
        int64_t schritte = 0;
        int64_t takt = 0;
        int32_t stillstand = 0; // steps in a row that did not move the time
    };

    MockelKern();

    static const qivtarn::ParamInfo& paramInfo(int i) { return muster::zeileGeklemmt(kInfo, kAnzahlParam, i); }
    static int paramIndex(const char* id) { return muster::paramIndex(kInfo, kAnzahlParam, id); }
    static bool istGanz(int i);
    void setzeParam(int i, float v);
    float wert(int i) const;
    Snap snap() const;

    void vorbereiten(int) { anfRuecksetzen.store(1); }
    void rueckstellen() { anfRuecksetzen.store(1); }
    void setzeRate(double r) { rahmen.transport.rate = r; }
    double rate() const { return rahmen.transport.rate; }
    void setzeTonart(int grund, const float* cents, int n, double periode, double a4)
    {
        skala.setzeTonart(grund, cents, n, periode, a4);
    }
    void setzeFolge(bool folgen, int grund) { skala.setzeFolge(folgen, grund); }
    const Skala& tonart() const { return skala; }
    void setzeTransport(bool spielt, double tempo, double ppq, double bpt)
    {
        rahmen.transport.setze(spielt, tempo, ppq, bpt);
    }
    const muster::TransportB& transportB() const { return rahmen.transport; }
    // The adapter writes the loop here.
    muster::RahmenB& rahmenB() { return rahmen; }
    const muster::RahmenB& rahmenB() const { return rahmen; }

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
    // Publishes a copy of the memory for zustand and the display when it
    // changed; veroeffentliche always does.
    void veroeffentlichen(bool geaendert);
    void veroeffentliche() { veroeffentlichen(true); }

    // Rendering (audio thread; midiEin and holeMidiBlock on the same thread).
    void midiEin(int64_t zeit, int status, int d1, int d2);
    int holeMidiBlock(Ev* aus, int max, int64_t t0, int n);
    std::string anzeigeJson() const;

    // The walk's pieces, open for the tests.
    static uint32_t mische(uint32_t x);
    uint32_t wurf(uint32_t salt) const;
    static int32_t promille(uint32_t e) { return int32_t(((e >> 8) ^ (e >> 24)) % 1000u); }
    static uint32_t roh(uint32_t e) { return (e >> 8) ^ (e >> 24); }
    static int32_t vorzeichen(uint32_t e) { return int32_t(e >> 16) - 32768; }
    static int32_t gewicht(int32_t kontext, int32_t bias);
    // The degree of a symbol after folding it into the range.
    static int32_t stufeImBereich(int32_t symbol, int32_t bereich, int32_t faltung);
    // Scale index -> note and 14-bit bend, with the fine offset as "out" asks.
    void tonS(int64_t x, bool einzeln, int32_t& note, int32_t& bend) const;
    int64_t dtSmp(int64_t ticks) const;
    double dtGenau(int64_t ticks) const;
    int64_t ausrichten(int64_t t) const;
    void neuStart(int64_t t);
    void spieleAnstehende();
    void waehleNaechste();
    int32_t springe(int32_t pos);
    void setzeSnap(const Snap& s) { sn = s; }
    const Gang& gang() const { return g; }
    const Stimme& stimme(int i) const { return stimmen[i]; }
    int32_t letztePosition() const { return letztePos.load(std::memory_order_relaxed); }
    uint32_t sprungZahl() const { return nSpruenge.load(std::memory_order_relaxed); }

    Modell modell;
    int32_t geladenePhrase = -1;

private:
    static void hakenKuerzen(void* z, int32_t d);
    static void hakenErsetzt(void* z);
    void lauf(int64_t bis, bool spielend);
    void verarbeiteEingang(const In& e);
    void spieleNote(int32_t p, int64_t t);
    int stimmeHolen(int64_t t, int note);
    void freigeben(int i, int64_t t);
    void faellige(int64_t t);
    void alleAus(int64_t t);
    void spielen(int64_t t0, int n, bool neustart, bool reset);
    // A consistent copy of the snapshot; false when the counter moved.
    bool liesSnapshot(int32_t& n, uint64_t* noten, uint32_t* orakel, int32_t& tr) const;

    std::atomic<float> werte[kAnzahlParam];
    std::atomic<uint8_t> anfRuecksetzen { 0 };
    std::atomic<uint8_t> anfLoeschen { 0 };
    std::atomic<uint8_t> anfNeuladen { 0 };
    Skala skala;
    muster::RahmenB rahmen;

    Snap sn {};
    Gang g;
    uint32_t stempel[Modell::kMax + 1] = {};
    uint32_t stempelZaehler = 0;
    double vorhergesagt = 0.0;
    bool warSpielend = false;
    int32_t letzteLaenge = 0;
    int64_t blockStart = 0, blockEnde = 0;
    int32_t maxBlock = 0;
    Stimme stimmen[15];
    int32_t cursor = 0;
    int32_t durch[128];
    In eingang[256];
    int32_t lesen = 0, schreiben = 0;
    uint32_t letzteVersion = 0xFFFFFFFFu;

    // Published copy of the memory under a sequence counter (odd while it is
    // written): one word per note (symbol, gap, length, velocity) and one per
    // oracle state (suffix link, repeated-suffix length). Every word is an
    // atomic so a reader never races the audio thread.
    std::atomic<uint32_t> pubSeq { 0 };
    std::atomic<int32_t> pubAnzahl { 0 };
    std::atomic<int32_t> pubTr { 0 };
    std::atomic<uint32_t> pubVersion { 0 };
    std::atomic<uint64_t> pubNoten[Modell::kMax];
    std::atomic<uint32_t> pubOrakel[Modell::kMax];
    // Written by the walk, outside the counter.
    std::atomic<int32_t> letztePos { 0 };
    std::atomic<uint32_t> gespielt { 0 };
    std::atomic<uint32_t> ring[24];
    std::atomic<uint32_t> nSpruenge { 0 };

    // The display's cached model text (the editor's thread only).
    mutable std::string anzModell;
    mutable bool anzHat = false;
    mutable uint32_t anzVersion = 0;

    // Hand-off of a loaded state: 0 free, 1 being written, 2 ready.
    std::atomic<int32_t> slotZustand { 0 };
    int32_t slotAnzahl = 0;
    Note slotNoten[Modell::kMax];
};

}  // namespace mockel
