// Parameter rows and factory presets of the Harlume synthesiser, written by
// tools/harlume/.
#pragma once

#include "GenKern.h"
#include "HarlumeInstrument.h"

namespace qivtarn::harlume {

constexpr int kAnzahlParam = 1000;
constexpr int kAnzahlGlobal = 40;
constexpr int kPresetWerte = 38; // presets leave follow and tuning alone
constexpr int kTabellenStart = 40;
constexpr int kTabelle = 960;
constexpr int kAnzahlPresets = 83;

extern const gen::ParamZeile kParam[kAnzahlParam];
extern const HarlumePresetInfo kPresets[kAnzahlPresets];

} // namespace qivtarn::harlume
