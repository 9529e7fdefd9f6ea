// Parameter and preset rows of the Caromel engine (written by
// tools/caromel/caromel_daten.py into CaromelTabellen.inc).
#pragma once

#include "QivTarn.h"

#include <cstdint>

namespace caromel {

constexpr int kAnzahlParam = 25;
constexpr int kAnzahlPresets = 34;

// One lane edit of a preset over the default curves.
struct KurvenEdit {
    enum : int32_t {
        Spanne = 0, // points of the beats [a, b) take w[0]
        Taps = 1,   // the eight tap points of an echo lane take w[0..7]
        Raster = 2, // each point takes w[grid step of the point mod n]
        Gruppe = 3, // each point takes w[(point / a) mod n]
    };
    int32_t art;
    int32_t spur;
    double a;
    double b;
    int32_t n;
    float w[8];
};

struct PresetZeile {
    const char* name;
    float werte[kAnzahlParam];
    const KurvenEdit* edits;
    int32_t anzahlEdits;
};

extern const qivtarn::ParamInfo kParams[kAnzahlParam];
extern const bool kGanz[kAnzahlParam];
extern const PresetZeile kPresetZeilen[kAnzahlPresets];

// Beats per grid step for the grid choices 1/8, 1/16, 1/32, 1/8T, 1/16T, 1/32T.
constexpr double kRasterBeats[6] = {0.5, 0.25, 0.125, 1.0 / 3.0, 1.0 / 6.0, 1.0 / 12.0};

} // namespace caromel
