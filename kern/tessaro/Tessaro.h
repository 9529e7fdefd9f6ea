// Tessaro's rhythmic material: 100 rhythmic tiling canons, and the lattice of
// voice rows by pulses that one of them yields under rotation, reflection,
// multiplication by a unit of the cycle and the woven entry offsets.
#pragma once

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

// The parameters, the lattice generation counter, the state text and the
// display; the voices and their MIDI output come with the renderer.
class TessaroKern {
public:
    struct Snap {
        int32_t w[kAnzahlParam];
    };

    TessaroKern();

    static const qivtarn::ParamInfo& paramInfo(int i);
    void setzeParam(int i, float v);
    float leseParam(int i) const;
    void schnappschuss(Snap& s) const;
    int32_t generation() const { return gen.load(); }
    int aktuelleStimmenAnzahl() const;
    void ladePreset(int i);

    std::string zustand() const;
    bool setzeZustand(const std::string& text);
    std::string anzeigeJson() const;

private:
    // Written on the audio thread, read by the display on the message thread.
    std::atomic<float> werte[kAnzahlParam];
    int32_t position = -1;
    int32_t aktiv = 0;
    std::atomic<int32_t> treffer[9];
    std::atomic<int32_t> gen { 1 };
};

} // namespace tessaro
