// Parameter and preset tables of the Quillon synthesiser (generated rows) and
// the Walsh ordering tables.
#pragma once

#include "GenKern.h"

#include <cstdint>

namespace qivtarn::quillon {

constexpr int kAnzahlParam = 880;
constexpr int kPresetWerte = 869; // presets leave follow, tuning and the pad rows alone
constexpr int kAnzahlPresets = 122;
constexpr int kErsterSlot = 37;

extern const gen::ParamZeile kParam[kAnzahlParam];
extern const gen::PresetZeile kPresets[kAnzahlPresets];

// Slot k -> row of the natural-order Hadamard matrix, per choice of `order`
// (Walsh = sequency, Paley, Hadamard), and the Gray code of k.
struct Ordnungen {
    int32_t ord[3][64];
    int32_t gray[64];
};
const Ordnungen& ordnungen();

} // namespace qivtarn::quillon
