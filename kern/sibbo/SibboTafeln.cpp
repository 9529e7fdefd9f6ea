#include "Sibbo.h"

namespace sibbo {

const qivtarn::ParamInfo kInfo[kAnzahlParam] = {
    { "kind", "Kind", 0, 1, 0, 1, "" },
    { "steps", "Steps", 2, 16, 8, 1, "" },
    { "block", "Block", 1, 8, 2, 1, "" },
    { "rate", "Rate", 0, 3, 2, 1, "" },
    { "dist", "Variation", 0, 100, 50, 1, "%" },
    { "ret", "Return", 1, 8, 4, 1, "cyc" },
    { "reorder", "Reorder", 0, 100, 50, 1, "%" },
    { "repeat", "Repeat", 0, 100, 30, 1, "%" },
    { "split", "Split", 0, 100, 20, 1, "%" },
    { "dens", "Density", 0, 100, 100, 1, "%" },
    { "gate", "Gate", 5, 200, 70, 1, "%" },
    { "vel", "Velocity", 1, 127, 90, 1, "" },
    { "acc", "Accent", 0, 100, 60, 1, "%" },
    { "reg", "Register", -3, 3, 0, 1, "oct" },
    { "src", "Source", 0, 1, 0, 1, "" },
    { "seed", "Seed", 1, 999, 1, 1, "" },
};

namespace {
#include "SibboPresets.inc"

} // namespace sibbo
