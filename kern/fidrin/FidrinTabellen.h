// Parameter and preset tables of the Fidrin synthesiser (generated rows).
#pragma once

#include "GenKern.h"

namespace qivtarn::fidrin {

constexpr int kAnzahlParam = 99;
constexpr int kPresetWerte = 39; // points .. pull

extern const gen::ParamZeile kParam[kAnzahlParam];
extern const int kAnzahlPresets;
extern const gen::PresetZeile kPresets[];

} // namespace qivtarn::fidrin
