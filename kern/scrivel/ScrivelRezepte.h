// Scrivel tables and the recipes that build the factory sounds.
#pragma once

#include "QivTarn.h"

namespace qivtarn::scrivel {

constexpr int kFrames = 512;
constexpr int kZellen = 32;
constexpr int kPresets = 75;
constexpr int kPresetWerte = 27;

// The working table: amplitudes of A and B, ratios of A and B, cell gains.
struct Tab {
    float amp[2][kFrames][kZellen];
    float ratio[2][kFrames][kZellen];
    float gain[kZellen];
};

// One recipe: the cell's amplitude (any positive scale) and frequency ratio
// for a frame at time ms and position t in 0..1.
struct Rezept {
    const char* name;
    int frames;
    double hopMs;
    void (*fuellen)(int zelle, int frame, double ms, double t, double* aus);
};

// A factory sound: its parameter values 0..26 and the recipes of its tables.
struct PresetZeile {
    const char* name;
    const char* kategorie;
    const char* beschreibung;
    const float* werte;
    const char* rezeptA;
    const char* rezeptB; // null: table B copies table A
    int frames;          // 0: recipe A's own
    float hopMs;         // 0: recipe A's own
};

extern const Rezept kWerk[19];
extern const Rezept kBsp[10];
extern const PresetZeile kPresetZeilen[kPresets];
extern const PresetInfo kPresetInfo[kPresets];

const Rezept* rezeptSuchen(const char* name);
void werkFuellen(Tab& tab, int welche, const Rezept* rezept, int frames, double hopMs);
void presetBasis(int preset, Tab& tab, int& frames, double& hopMs);

} // namespace qivtarn::scrivel
