// Marrel's fixed tables: parameters, meters, prime indispensabilities, pulse
// lengths and the factory presets.
#include "Marrel.h"

#include <algorithm>

namespace marrel {

// Rows are addressed by the Param enum, so row i must describe enum value i; a preset's werte
// array has the same length. Inserting or swapping a row here alone would give a control another
// one's range and default.
const ParamDef kPar[kAnzahlParam] = {
    { "meter", "Meter", 0, 23, 2, "", true },
    { "meter_b", "Meter B", 0, 23, 3, "", true },
    { "morph", "Morph", 0, 100, 0, "%", false },
    { "rate", "Rate", 0, 5, 1, "", true },
    { "shift", "Shift", 0, 31, 0, "", true },
    { "against", "Against", 0, 100, 0, "%", false },
    { "edge", "Edge", 0, 100, 0, "%", false },
    { "seed", "Seed", 1, 999, 1, "", true },
    { "level", "Level", 0, 100, 60, "%", false },
    { "low_role", "Low Role", 0, 5, 1, "", true },
    { "low_trim", "Low Trim", -50, 50, 0, "%", false },
    { "low_oct", "Low Octave", -3, 3, -1, "", true },
    { "mid_role", "Mid Role", 0, 5, 3, "", true },
    { "mid_trim", "Mid Trim", -50, 50, 0, "%", false },
    { "mid_oct", "Mid Octave", -3, 3, 0, "", true },
    { "top_role", "Top Role", 0, 5, 4, "", true },
    { "top_trim", "Top Trim", -50, 50, 0, "%", false },
    { "top_oct", "Top Octave", -3, 3, 1, "", true },
    { "pass", "Passing", 0, 100, 0, "%", false },
    { "swing", "Swing", 0, 60, 0, "%", false },
    { "gate", "Gate", 10, 200, 80, "%", false },
    { "len_rank", "Length Rank", 0, 100, 0, "%", false },
    { "vel", "Velocity", 20, 127, 90, "", true },
    { "vel_rank", "Velocity Rank", 0, 100, 50, "%", false },
    { "rise_mode", "Rise", 0, 3, 0, "", true },
    { "rise_bars", "Rise Bars", 1, 16, 4, "", true },
    { "rise_depth", "Rise Depth", 0, 100, 0, "%", false },
};

// Out-of-range indices land on the nearest end: -1 yields meter, 99 yields rise_depth.
const ParamDef& paramDef(int i) { return kPar[std::clamp(i, 0, kAnzahlParam - 1)]; }

// The last number must equal the product of the factors, and unused factor slots are zero. The
// order of factors matters: 3x2x2 and 2x2x3 both have 12 pulses but are separate meters. The
// largest, 2x2x2x2x2, reaches 32, which is also the length of the arrays in Zyklus.
const Strat kStratTab[kAnzahlStrata] = {
    { "2x2x2", 3, { 2, 2, 2 }, 8 },
    { "2x2x2x2", 4, { 2, 2, 2, 2 }, 16 },
    { "3x2x2", 3, { 3, 2, 2 }, 12 },
    { "2x3x2", 3, { 2, 3, 2 }, 12 },
    { "2x2x3", 3, { 2, 2, 3 }, 12 },
    { "3x2", 2, { 3, 2 }, 6 },
    { "2x3", 2, { 2, 3 }, 6 },
    { "3x3", 2, { 3, 3 }, 9 },
    { "5x2", 2, { 5, 2 }, 10 },
    { "2x5", 2, { 2, 5 }, 10 },
    { "7", 1, { 7 }, 7 },
    { "7x2", 2, { 7, 2 }, 14 },
    { "2x7", 2, { 2, 7 }, 14 },
    { "5", 1, { 5 }, 5 },
    { "3x2x2x2", 4, { 3, 2, 2, 2 }, 24 },
    { "2x2x2x3", 4, { 2, 2, 2, 3 }, 24 },
    { "5x3", 2, { 5, 3 }, 15 },
    { "3x5", 2, { 3, 5 }, 15 },
    { "11", 1, { 11 }, 11 },
    { "13", 1, { 13 }, 13 },
    { "5x2x2", 3, { 5, 2, 2 }, 20 },
    { "2x2x5", 3, { 2, 2, 5 }, 20 },
    { "2x2x2x2x2", 5, { 2, 2, 2, 2, 2 }, 32 },
    { "3x3x2", 3, { 3, 3, 2 }, 18 },
};

const Strat& strat(int i) { return kStratTab[std::clamp(i, 0, kAnzahlStrata - 1)]; }

// Each prime table is a permutation of 0 to p-1: the first pulse holds the highest value, the
// second holds 0.
const int32_t kPsi2[2] = { 1, 0 };
const int32_t kPsi3[3] = { 2, 0, 1 };
const int32_t kPsi5[5] = { 4, 0, 3, 1, 2 };
const int32_t kPsi7[7] = { 6, 0, 4, 2, 5, 1, 3 };
const int32_t kPsi11[11] = { 10, 0, 6, 4, 9, 1, 7, 3, 8, 2, 5 };
const int32_t kPsi13[13] = { 12, 0, 7, 4, 10, 1, 8, 5, 11, 2, 9, 3, 6 };

// The table carries no length, so a caller may read exactly p entries, and must handle nullptr for
// a factor such as 4.
const int32_t* psiPrim(int p)
{
    switch (p) {
    case 2: return kPsi2;
    case 3: return kPsi3;
    case 5: return kPsi5;
    case 7: return kPsi7;
    case 11: return kPsi11;
    case 13: return kPsi13;
    default: return nullptr;
    }
}

int rateTicks(int r)
{
    // Ticks per pulse at 960 per beat. The list is not sorted: 320 and 160 split a beat into three
    // and six, after the binary divisions.
    static const int t[6] = { 960, 480, 240, 120, 320, 160 };
    return t[std::clamp(r, 0, 5)];
}

#include "MarrelPresets.inc"

// Clamped like the other lookups, so index 85 returns row 84.
const PresetZeile& preset(int i) { return kPresets[std::clamp(i, 0, kAnzahlPresets - 1)]; }

} // namespace marrel
