// Parameter, body-type and preset tables of the Hallorn resonator bank
// (generated rows).
#pragma once

#include "HallornEffekt.h"

namespace qivtarn::hallorn {

constexpr int kAnzahlParam = 43;
constexpr int kAnzahlPresets = 72;
constexpr int kPresetWerte = 41; // parameters 0 .. 40: never mix or gain
constexpr int kTypen = 12;

extern const HallornParam kParam[kAnzahlParam];
extern const double kRatios[kTypen][16];
extern const double kCharakter[kTypen][2]; // tilt, damping factor
extern const PresetInfo kPresets[kAnzahlPresets];

} // namespace qivtarn::hallorn
