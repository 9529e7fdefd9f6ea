#include "Twangel.h"

#include <algorithm>

namespace twangel {

const qivtarn::ParamInfo kInfo[kAnzahlParam] = {
    { "every", "Twangel Every", 0, 16, 2, 1, "bars" },
    { "pos", "Twangel Pos", 0, 100, 30, 1, "%" },
    { "str", "Strength", 0, 100, 80, 1, "%" },
    { "shape", "Shape", 0, 5, 0, 1, "" },
    { "width", "Width", 1, 100, 40, 1, "%" },
    { "tension", "Tension", 5, 400, 100, 1, "%" },
    { "damp", "Damping", 0, 100, 25, 1, "%" },
    { "smooth", "Smoothing", 0, 100, 30, 1, "%" },
    { "pick", "Pickup", 0, 100, 20, 1, "%" },
    { "voices", "Voices", 1, 4, 1, 1, "" },
    { "spread", "Spread", 0, 100, 50, 1, "%" },
    { "cells", "Cells", 4, 32, 16, 1, "" },
    { "rate", "Rate", 0, 5, 1, 1, "" },
    { "range", "Range", 1, 24, 7, 1, "deg" },
    { "rest", "Rest", -12, 12, 0, 1, "deg" },
    { "reg", "Register", -3, 3, 0, 1, "oct" },
    { "snap", "Snap", 0, 100, 100, 1, "%" },
    { "thin", "Thin", 0, 100, 100, 1, "%" },
    { "floor", "Floor", 0, 50, 4, 1, "%" },
    { "repeat", "Repeat", 0, 2, 0, 1, "" },
    { "gate", "Gate", 5, 200, 80, 1, "%" },
    { "vel", "Velocity", 1, 127, 90, 1, "" },
    { "acc", "Accent", 0, 100, 50, 1, "%" },
    { "vary", "Vary", 0, 100, 0, 1, "%" },
    { "seed", "Seed", 1, 999, 1, 1, "" },
    { "vreg", "Voice Oct", -2, 2, 0, 1, "oct" },
    { "in", "Note Twangel", 0, 1, 1, 1, "" },
};

namespace {
constexpr double kRaster[6] = { 1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0 };
constexpr const char* kFormen[6] = { "Triangle", "Pulse", "Ramp", "Hammer", "Random", "Dipole" };

#include "TwangelPresets.inc"

double rasterD0(int rate) { return kRaster[std::clamp(rate, 0, 5)]; }
const char* formName(int i) { return kFormen[std::clamp(i, 0, 5)]; }

} // namespace twangel
