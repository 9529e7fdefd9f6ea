#include "Pinnet.h"

namespace pinnet {

const qivtarn::ParamInfo kInfo[kAnzahlParam] = {
    { "rate", "Rate", 0, 5, 1, 1, "" },
    { "series", "Series", 0, 3, 0, 1, "" },
    { "cell", "Cell", 1, 5, 1, 1, "st" },
    { "start", "Start", 0, 255, 0, 1, "st" },
    { "cycle", "Cycle", 0, 6, 0, 1, "" },
    { "vary", "Vary", 0, 2, 0, 1, "" },
    { "focus", "Focus", 0, 4, 1, 1, "" },
    { "spread", "Spread", 1, 6, 1.6f, 1, "" },
    { "lvl0", "Level x1", 0, 100, 100, 1, "%" },
    { "lvl1", "Level x1/2", 0, 100, 90, 1, "%" },
    { "lvl2", "Level x1/4", 0, 100, 80, 1, "%" },
    { "lvl3", "Level x1/8", 0, 100, 70, 1, "%" },
    { "lvl4", "Level x1/16", 0, 100, 60, 1, "%" },
    { "on0", "On x1", 0, 1, 1, 1, "" },
    { "on1", "On x1/2", 0, 1, 1, 1, "" },
    { "on2", "On x1/4", 0, 1, 1, 1, "" },
    { "on3", "On x1/8", 0, 1, 1, 1, "" },
    { "on4", "On x1/16", 0, 1, 1, 1, "" },
    { "oct0", "Oct x1", -3, 3, 0, 1, "oct" },
    { "oct1", "Oct x1/2", -3, 3, 0, 1, "oct" },
    { "oct2", "Oct x1/4", -3, 3, -1, 1, "oct" },
    { "oct3", "Oct x1/8", -3, 3, -1, 1, "oct" },
    { "oct4", "Oct x1/16", -3, 3, -2, 1, "oct" },
    { "range", "Range", 3, 36, 14, 1, "st" },
    { "fold", "Fold", 0, 2, 0, 1, "" },
    { "root", "Root", -12, 12, 0, 1, "st" },
    { "gate", "Gate", 5, 200, 80, 1, "%" },
    { "tilt", "Gate Tilt", -100, 100, 0, 1, "%" },
    { "accent", "Accent", 0, 100, 40, 1, "%" },
    { "swing", "Swing", 0, 66, 0, 1, "%" },
    { "rests", "Rests", 0, 90, 0, 1, "%" },
    { "seed", "Seed", 0, 999, 1, 1, "" },
    { "vel", "Velocity", 20, 127, 96, 1, "" },
    { "jitter", "Jitter", 0, 50, 0, 1, "%" },
    { "travel", "Travel", 0, 4, 0, 1, "" },
    { "tbars", "Travel Bars", 0, 5, 2, 1, "" },
    { "tshape", "Travel Shape", 0, 2, 0, 1, "" },
    { "out", "Out", 0, 1, 0, 1, "" },
};

const double kStepQ[6] = { 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };
const int kTBars[6] = { 1, 2, 4, 8, 16, 32 };
const int kCycle[7] = { 0, 16, 32, 64, 128, 256, 512 };

namespace {
#include "PinnetPresets.inc"

const muster::RohZeile* kRoh() { return kRohZeilen; }

} // namespace pinnet
