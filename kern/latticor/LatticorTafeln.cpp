/*
 * Holds the constant tables of the latticor namespace: the parameter rows with their limits and
 * start values, and three small lookup tables. The preset rows are included into an unnamed
 * namespace, so other source files reach them through kSpecs().
 */
#include "Latticor.h"

namespace latticor {

// Columns are id, label, lower limit, upper limit, start value, a 1 and the unit, so "len" runs
// from 2 to 16 and starts at 8. A row's position is its index; inserting one shifts those after
// it.
const qivtarn::ParamInfo kInfo[kAnzahlParam] = {
    { "rate", "Pulse", 0, 5, 1, 1, "" },
    { "zoom", "Zoom", 0, 4, 2, 1, "" },
    { "zmode", "Zoom Mode", 0, 1, 0, 1, "" },
    { "to", "Zoom To", 0, 4, 4, 1, "" },
    { "move", "Move", 0, 3, 0, 1, "" },
    { "mbars", "Move Bars", 0, 5, 2, 1, "" },
    { "len", "Length", 2, 16, 8, 1, "tones" },
    { "root", "Root", -12, 12, 0, 1, "st" },
    { "fig", "Figure", 0, 6, 1, 1, "" },
    { "reach", "Reach", 0, 6, 2, 1, "st" },
    { "aim", "Aim", 0, 100, 70, 1, "%" },
    { "rests", "Rests", 0, 90, 0, 1, "%" },
    { "midsplit", "Mid Split", 0, 2, 0, 1, "" },
    { "on0", "On Scaffold", 0, 1, 1, 1, "" },
    { "on1", "On Mid", 0, 1, 1, 1, "" },
    { "on2", "On Fast", 0, 1, 1, 1, "" },
    { "lvl0", "Level Scaffold", 0, 100, 100, 1, "%" },
    { "lvl1", "Level Mid", 0, 100, 80, 1, "%" },
    { "lvl2", "Level Fast", 0, 100, 70, 1, "%" },
    { "oct0", "Oct Scaffold", -3, 3, -1, 1, "oct" },
    { "oct1", "Oct Mid", -3, 3, 0, 1, "oct" },
    { "oct2", "Oct Fast", -3, 3, 0, 1, "oct" },
    { "gate0", "Gate Scaffold", 5, 200, 90, 1, "%" },
    { "gate1", "Gate Mid", 5, 200, 75, 1, "%" },
    { "gate2", "Gate Fast", 5, 200, 60, 1, "%" },
    { "accent", "Accent", 0, 100, 40, 1, "%" },
    { "seed", "Seed", 0, 999, 1, 1, "" },
    { "vel", "Velocity", 20, 127, 96, 1, "" },
    { "jitter", "Jitter", 0, 50, 0, 1, "%" },
    { "out", "Out", 0, 2, 0, 1, "" },
};

const double kPuls[6] = { 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };
const int kTBars[6] = { 1, 2, 4, 8, 16, 32 };
// The second half repeats the first, so the line has a period of 8.
const int8_t kStartLinie[16] = { 0, 2, 4, 5, 4, 2, 3, 1, 0, 2, 4, 5, 4, 2, 3, 1 };

namespace {
#include "LatticorPresets.inc"
} // namespace

const Spec* kSpecs() { return kSpecZeilen; }

} // namespace latticor
