// Parameter and preset tables of the Trisk synthesiser (generated rows).
#pragma once

#include "GenKern.h"

namespace qivtarn::trisk {

constexpr int kAnzahlParam = 31;
constexpr int kPresetWerte = 17; // presets set speed .. pend decay only

extern const gen::ParamZeile kParam[kAnzahlParam];
extern const int kAnzahlPresets;
extern const gen::PresetZeile kPresets[];

} // namespace qivtarn::trisk
