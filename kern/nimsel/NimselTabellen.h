// Parameter and preset tables of the Nimsel synthesiser (generated rows).
#pragma once

#include "GenKern.h"

namespace qivtarn::nimsel {

constexpr int kAnzahlParam = 90;
constexpr int kPresetWerte = 88; // presets leave follow and tuning alone

extern const gen::ParamZeile kParam[kAnzahlParam];
extern const int kAnzahlPresets;
extern const gen::PresetZeile kPresets[];

} // namespace qivtarn::nimsel
