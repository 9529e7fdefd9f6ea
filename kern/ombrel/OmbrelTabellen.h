// Parameter and preset tables of the Ombrel synthesiser (generated rows).
#pragma once

#include "GenKern.h"
#include "gen/OmbrelKern.h"

namespace qivtarn::ombrel {

constexpr int kAnzahlParam = 237;
constexpr int kPresetWerte = 218; // presets leave tkeys, follow and the sequence alone
constexpr int kAnzahlPresets = 151;
constexpr int kAnzahlKern = 205;  // rows the kernel reads

// A parameter row with its help text.
struct Zeile {
    ParamInfo kopf;
    int32_t art;
    const char* const* wahl; // null-terminated, only for choices
    const char* info;
};

// Where a row goes in the kernel.
struct KernGlied {
    int zeile;
    double obgen::Kern::*glied;
};

extern const Zeile kParam[kAnzahlParam];
extern const char* const kKategorien[15];
extern const gen::PresetZeile kPresets[kAnzahlPresets];
extern const KernGlied kKernGlieder[kAnzahlKern];

} // namespace qivtarn::ombrel
