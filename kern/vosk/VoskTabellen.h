// Parameter rows and factory presets of the Vosk engine (generated rows).
#pragma once

#include "GenKern.h"

namespace qivtarn::vosk {

constexpr int kAnzahlParam = 118;
constexpr int kPresetWerte = 18; // era … octave; follow, restart, tuning and the lyrics stay
constexpr int kAnzahlPresets = 76;

extern const gen::ParamZeile kParam[kAnzahlParam];
extern const gen::PresetZeile kPresets[kAnzahlPresets];

} // namespace qivtarn::vosk
