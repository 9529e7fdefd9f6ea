// Tessaro's rhythmic material: 100 rhythmic tiling canons, and the lattice of
// voice rows by pulses that one of them yields under rotation, reflection,
// multiplication by a unit of the cycle and the woven entry offsets.
#pragma once

#include "MusterBasis.h"
#include "QivTarn.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace tessaro {

inline constexpr int kAnzahlTilings = 100;

struct Tiling {
    const char* name;
    int32_t art; // 0 Round, 1 Canon, 2 Augment, 3 Maze
    int32_t n;   // pulses per cycle
    int32_t nv;  // voices
    int32_t nA;  // tile entries
    int32_t A[24];
    int32_t k[8]; // per voice: augmentation factor
    int32_t b[8]; // per voice: entry offset in pulses
};

struct Gitter {
    int32_t n = 0;
    int32_t nv = 0;
    uint8_t zellen[8][72] {};
};

extern const Tiling kTab[kAnzahlTilings];
inline int tilingAnzahl() { return kAnzahlTilings; }
const Tiling& tiling(int i);
// The unit of the integers mod n picked by i; negative i counts from the end.
int einheit(int n, int i);
void gitterRechnen(const Tiling& t, int weave, int rot, int mirror, int twist, Gitter& aus);

inline constexpr int kAnzahlParam = 43;
enum Param { pTiling, pRate, pRot, pMirror, pTwist, pWeave, pLength, pSwing, pBuild, pFill, pFillreg, pSeed, pHuman,
             pRoles, pOut, pOct, pVel, pAccent, pWalk, pPull1, pLift1 = pPull1 + 8, pReg1 = pLift1 + 8 };

extern const qivtarn::ParamInfo kInfo[kAnzahlParam];

inline constexpr int kAnzahlPresets = 76;
struct TessaroPreset {
    const char* name;
    int anzahl; // always 43
    const float* werte;
};
int tessaroPresetAnzahl();
const TessaroPreset& tessaroPreset(int i);

// Pulse length in ticks (960 a quarter note) by Rate.
inline constexpr int32_t kPulsTicks[7] = { 120, 160, 240, 320, 480, 640, 960 };

using Ev = muster::Ereignis;

// The generator: parameters, lattice generation counter, state text and
// display, and the voices that play the lattice as MIDI.
class TessaroKern {
public:
    struct Snap {
        int32_t w[kAnzahlParam];
    };
    // Pitches in milli-cents (100000 an equal-tempered semitone), as delivered.
    struct Skala {
        int32_t N = 12;
        int64_t pitch[72] {};
        int64_t period = 1200000;
        int32_t root = 60;
        int64_t fine = 0;
    };
    struct Akkord {
        int32_t noten[8] { 60, 64, 67 };
        int32_t anzahl = 3;
        int32_t oktave = 0;
        bool stufig = false;
        int32_t stufen[8] {};
    };
    struct Stimme {
        bool an = false;
        int32_t note = 0;
        int32_t kanal = 0;
        int64_t ende = 0;
        int64_t beginn = 0;
    };
    static constexpr int kArbeit = 640;

    TessaroKern();

    static const qivtarn::ParamInfo& paramInfo(int i);
    static bool istGanz(int) { return true; }
    void setzeParam(int i, float v);
    float leseParam(int i) const;
    float wert(int i) const { return leseParam(i); }
    void setzeRate(double r) { rate = r; }
    double abtastrate() const { return rate; }
    static int anzahlPresets() { return kAnzahlPresets; }
    static const TessaroPreset& preset(int i) { return tessaroPreset(i); }
    // The page sends no commands of its own.
    void extra(const std::string&, const std::string&) {}
    void leeren();
    void setzeTransport(bool spielt, double tempo, double ppq, double schlaegeProTakt);
    void setzeTonart(int root, const float* cents, int n, double period, double a4);
    void setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave);
    void setzeStufig(bool s) { akkord.stufig = s; }
    void akkordNeu();
    const Skala& tonart() const { return skala; }
    const Akkord& akkordStand() const { return akkord; }
    const Stimme& stimme(int i) const { return slots[i < 0 ? 0 : i > 8 ? 8 : i]; }
    int holeMidiBlock(Ev* aus, int max, int64_t t0, int n);
    void schnappschuss(Snap& s) const;
    int32_t generation() const { return gen.load(); }
    int aktuelleStimmenAnzahl() const;
    void ladePreset(int i);

    std::string zustand() const;
    bool setzeZustand(const std::string& text);
    std::string anzeigeJson() const;

    static int64_t schrittMc(const Skala& k, int64_t s);
    static int schrittZuNote(const Skala& k, int note);
    static uint64_t mische(uint64_t x);
    static uint64_t rollenWert(int seed, int i);
    static uint64_t fuellWert(int seed, int64_t puls);
    static uint64_t menschWert(int seed, int slot, int64_t puls);

private:
    // Written on the audio thread, read by the display on the message thread.
    std::atomic<float> werte[kAnzahlParam];
    std::atomic<int32_t> position { -1 };
    std::atomic<int32_t> maske { 0 };
    double rate = 48000.0;
    Skala skala;
    Akkord akkord;
    bool spielt = false;
    double tempo = 120.0, ppq = 0.0, schlaegeProTakt = 4.0;
    bool hatAnker = false;
    double ankerPos = 0.0, ankerTempo = 120.0;
    int64_t ankerSample = 0;
    bool aktiv = false, mpeGesendet = false;
    Stimme slots[9];
    std::atomic<int32_t> treffer[9];
    std::atomic<int32_t> gen { 1 };
};

} // namespace tessaro
