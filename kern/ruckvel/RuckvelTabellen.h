// Parameter and preset tables of the Ruckvel reverb (generated rows).
#pragma once

#include "RuckvelEffekt.h"

namespace qivtarn::ruckvel {

constexpr int kAnzahlParam = 31;
constexpr int kAnzahlPresets = 75;
constexpr int kPaare = 29; // every parameter except limit and follow

extern const RuckvelParam kParam[kAnzahlParam];
extern const RuckvelPreset kPresets[kAnzahlPresets];

} // namespace qivtarn::ruckvel
