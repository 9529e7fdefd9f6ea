// Parameter rows and factory presets of the Sorvel doubled-keys synthesiser.
#pragma once

#include "QivTarn.h"

#include <cstdint>

namespace sorvel {

constexpr int kAnzahlParam = 45;
constexpr int kAnzahlPresets = 25;

// Row indices the engine reads by name.
enum Par : int {
    pWave, pPw, pOsc2, pOsc2Wave, pOsc2Tune, pDetune, pSub, pNoise, pCutoff, pReso, pKeytrack, pEnvAmt,
    pFAttack, pFDecay, pFSustain, pFRelease, pVelFilter, pPmod, pAAttack, pADecay, pASustain, pARelease,
    pVelAmp, pVoices, pAge, pWidth, pGlide, pTine, pTineDecay, pSwell, pSwellRate, pSwellShape, pDirt,
    pComp, pTone, pScrub, pScrubSize, pScrubChance, pScrubReverse, pScrubStutter, pScrubFreeze,
    pScrubSeed, pSpace, pSpaceSize, pLevel
};

// A preset as written: the values that differ from the defaults, by id.
struct PresetPaar {
    const char* id;
    float wert;
};
struct PresetQuelle {
    const char* name;
    const PresetPaar* paare;
    int32_t anzahl;
};

// A built preset: name, value count (always 45) and the values.
// A bank row as the device table reads it: name and the full value row.
using SorvelPreset = qivtarn::PresetInfo;

extern const qivtarn::ParamInfo kInfo[kAnzahlParam];
extern const bool kGanz[kAnzahlParam]; // whole-numbered rows
extern const PresetQuelle kPresetQuellen[kAnzahlPresets];

// Index of the row with this id, -1 when none.
int paramIndex(const char* id);

// Defaults, then each pair clamped into its row; an unknown id is reported
// on stderr and skipped.
void baueVoreinstellung(const PresetQuelle& q, float* werte);

} // namespace sorvel
