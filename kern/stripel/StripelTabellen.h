// Parameter, band, scale and preset tables of the Stripel vocoder.
#pragma once

#include "StripelEffekt.h"

namespace qivtarn::stripel {

constexpr int kAnzahlParam = 38;
constexpr int kAnzahlPresets = 72;
constexpr int kPresetWerte = 34; // "vmode" .. "spread"

extern const gen::ParamZeile kParam[kAnzahlParam];
extern const StripelPreset kPresets[kAnzahlPresets];

constexpr double kBand[10] = {230, 320, 560, 830, 1200, 1700, 2300, 3200, 4500, 5400};

constexpr double kSkala[8][12] = {
    {0, 200, 400, 500, 700, 900, 1100},
    {0, 200, 300, 500, 700, 800, 1000},
    {0, 200, 300, 500, 700, 900, 1000},
    {0, 200, 400, 700, 900},
    {0, 300, 500, 700, 1000},
    {0, 200, 400, 600, 800, 1000},
    {0, 300, 500, 600, 700, 1000},
    {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100},
};
constexpr int kSkalaN[8] = {7, 7, 7, 5, 5, 6, 6, 12};

// Output trim in filter-bank mode with the program as carrier: buzz, hiss.
constexpr double kFilterTrimSelf[2] = {-13.0, -22.0};

} // namespace qivtarn::stripel
