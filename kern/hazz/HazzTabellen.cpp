// The Hazz parameter table and the generated factory presets.
#include "HazzEffekt.h"

namespace qivtarn::hazz {

// Row positions are the indices Hazz.cpp reads by constant, and the first eleven rows line up with
// a preset's values, so a new row belongs at the end.
const HazzParam kParam[kAnzahlParam] = {
    {{"frost", "Freeze", 0, 100, 70, 1, "%"}, 0},
    {{"raster", "Grid", 0, 100, 60, 1, "%"}, 0},
    {{"glide", "Glide", 0, 2000, 300, 1, "ms"}, 0},
    {{"nebel", "Spread", 0, 100, 0, 1, "%"}, 0},
    {{"dichte", "Density", 5, 100, 100, 1, "%"}, 0},
    {{"pegel", "Level", -24, 6, 0, 1, "dB"}, 0},
    {{"mix", "Dry/Wet", 0, 100, 100, 1, "%"}, 0},
    {{"lock", "Phase-Lock", 0, 1, 1, 1, ""}, 2},
    {{"hold", "Freeze hold", 0, 1, 0, 1, ""}, 2},
    {{"grundton", "Root", 0, 11, 0, 1, ""}, 1},
    {{"skala", "Scale", 0, 408, 0, 1, ""}, 1},
    {{"folgen", "Follow Maestrel", 0, 1, 1, 1, ""}, 2},
    {{"stumm", "Mute", 0, 1, 0, 1, ""}, 2},
    {{"octave", "Device Octave", -3, 3, 0, 1, ""}, 1},
};

// Loading a preset leaves "folgen", "stumm" and "octave" as they stand, since its values end at
// "skala".
const HazzPreset kPresets[kAnzahlPresets] = {
#include "HazzPresets.inc"
};

} // namespace qivtarn::hazz
