#include "Terrin.h"

namespace terrin {

const qivtarn::ParamInfo kInfo[kAnzahlParam] = {
    { "terrin", "Terrin in", 1, 8, 4, 1, "bars" },
    { "every", "Every", 0, 16, 8, 1, "bars" },
    { "phrase", "Phrase", 0, 7, 0, 1, "" },
    { "gap", "Gap", 0, 200, 50, 1, "%" },
    { "steps", "Steps", 2, 16, 5, 1, "" },
    { "dens", "Density", 0, 100, 100, 1, "%" },
    { "vel", "Velocity", 1, 127, 90, 1, "" },
    { "build", "Build", 0, 100, 40, 1, "%" },
    { "rise", "Rise", -7, 7, 0, 1, "deg" },
    { "reg", "Register", -3, 3, 0, 1, "oct" },
    { "hold", "Hold", 0, 16, 0, 1, "beats" },
    { "chord", "Chord", 0, 3, 0, 1, "" },
    { "gate", "Gate", 5, 200, 70, 1, "%" },
    { "acc", "Accent", 0, 100, 70, 1, "%" },
    { "seed", "Seed", 1, 999, 1, 1, "" },
    { "ground", "Ground", 0, 100, 60, 1, "%" },
    { "rate", "Rate", 0, 3, 2, 1, "" },
    { "src", "Source", 0, 1, 0, 1, "" },
};

namespace {
#include "TerrinPresets.inc"

} // namespace terrin
