// Parameter rows of the Clippet engine: four zone blocks of 96 (8 stages of
// 10, then 16 zone values), the global rows, and four extra rows.
#pragma once

#include "GenKern.h"

namespace qivtarn::clippet {

constexpr int kAnzahlZeilen = 430;
constexpr int kAnzahlParam = 434;
constexpr int kBereiche = 4;
constexpr int kBlock = 96;

// Offsets inside a stage (index 96 z + 10 (s - 1) + k).
enum StufenWert { sPos = 0, sPulse, sGate, sRatchet, sProb, sStem, sPitch, sRev, sVel, sSkip };
// Offsets of the zone values (index 96 z + 80 + k).
enum BereichWert {
    bMode = 0, bOrder, bLen, bDiv, bMute, bSolo, bVol, bSemi, bGsize, bGdens, bGsprO, bGsprT, bGenv, bGdir, bAuto, bSnap
};
enum Global {
    gVol = 384, gSwing, gTeiler, gTasten, gGleiten, mDest, mArea, mLen, mDiv, mRamp, mS1, gDecay = 402, gOhr, gTuning,
    gOktave = 430, xHoerB, xHoerOrt, xHoerN
};

constexpr int stufenIndex(int z, int s, int k) { return kBlock * z + 10 * s + k; } // s = 0..7
constexpr int bereichIndex(int z, int k) { return kBlock * z + 80 + k; }

const gen::ParamZeile* kParam();   // 430 rows
const ParamInfo* kExtra();         // 4 rows
extern const char* const* const kEnumListen[14];

} // namespace qivtarn::clippet
