// Parameter rows and factory presets of the Snarel chord synthesiser.
#pragma once

#include "GenKern.h"

#include <cstdint>

namespace snarel {

namespace gen = qivtarn::gen;

constexpr int kAnzahlParam = 52;
constexpr int kAnzahlPresets = 32;
constexpr int kSchritte = 16;

// Row indices the engine reads by name.
enum Par : int {
    pRate, pMode, pGate, pSwing, pOctaves, pLength, pSource, pColor, pLChord, pLBass, pLTop, pLOct,
    pLAccent, pLFx, pO2Shape, pO2Semi, pO2Mix, pUnison, pDetune, pWidth, pSub, pNoise, pFType, pCutoff,
    pReso, pDrive, pKeytrack, pFAmt, pFAtk, pFDec, pLfoRate, pLfoAmt, pAtk, pDec, pSus, pRel, pAccent,
    pLevel, pDlyTime, pDlyFb, pDlyMix, pRevSize, pRevMix, pChorus, pShift, pSeed, pChance, pRatchet,
    pFill, pPump, pGlide, pRise
};

// A preset as written: the values that differ from the defaults, by id.
struct PresetPaar {
    const char* id;
    float wert;
};
struct PresetQuelle {
    const char* name;
    const char* maske; // 16 characters, digit d sounds at d / 9
    const PresetPaar* paare;
    int32_t anzahl;
};

// A built preset: the head the device reads (all 52 values) and the mask.
struct SnarelPreset {
    qivtarn::PresetInfo kopf;
    float werte[kAnzahlParam];
    float maske[kSchritte];
};

extern const gen::ParamZeile kParam[kAnzahlParam];
extern const PresetQuelle kPresetQuellen[kAnzahlPresets];

// Defaults, then each known pair clamped into its row; unknown ids are skipped.
void baueVoreinstellung(const PresetQuelle& q, SnarelPreset& aus);

// The 32 built presets, made once on first use.
const SnarelPreset* presets();

} // namespace snarel
