#include "Pursel.h"

#include <cmath>

namespace pursel {

const qivtarn::ParamInfo kInfo[kAnzahlParam] = {
    { "voices", "Voices", 1, 4, 3, 1, "" },
    { "set", "Ratios", 0, 15, 3, 1, "" },
    { "spread", "Spread", 0, 200, 100, 1, "%" },
    { "conv", "Converge", -50, 150, 50, 1, "%" },
    { "length", "Length", 1, 16, 4, 1, "bars" },
    { "rate", "Rate", 0, 5, 1, 1, "" },
    { "curve", "Curve", -100, 100, 0, 1, "%" },
    { "side", "Window", 0, 2, 0, 1, "" },
    { "steps", "Steps", 2, 16, 8, 1, "" },
    { "off", "Offset", -12, 12, 0, 1, "deg" },
    { "vreg", "Voice Oct", -2, 2, 0, 1, "oct" },
    { "reg", "Register", -3, 3, 0, 1, "oct" },
    { "mode1", "Dir 1", 0, 3, 0, 1, "" },
    { "mode2", "Dir 2", 0, 3, 0, 1, "" },
    { "mode3", "Dir 3", 0, 3, 0, 1, "" },
    { "mode4", "Dir 4", 0, 3, 0, 1, "" },
    { "dens", "Density", 0, 100, 100, 1, "%" },
    { "gate", "Gate", 5, 200, 80, 1, "%" },
    { "vel", "Velocity", 1, 127, 90, 1, "" },
    { "vtilt", "Vel Tilt", 0, 100, 25, 1, "%" },
    { "acc", "Accent", 0, 100, 60, 1, "%" },
    { "seed", "Seed", 1, 999, 1, 1, "" },
};

namespace {
constexpr double kWurzel2 = 1.4142135623730951;
constexpr double kPhi = 1.618033988749895;
constexpr double kPiHalbe = 1.5707963267948966;
constexpr double kEHalbe = 1.3591409142295225;
constexpr double kWurzel3 = 1.7320508075688772;
} // namespace

const double kVerhaeltnisse[16][4] = {
    { 1, 2, 4, 8 },
    { 2, 3, 4, 6 },
    { 3, 4, 6, 8 },
    { 4, 5, 6, 8 },
    { 5, 6, 7, 8 },
    { 12, 15, 20, 30 },
    { 6, 7, 8, 9 },
    { 8, 9, 10, 12 },
    { 3, 5, 8, 13 },
    { 1, kWurzel2, 2, 2 * kWurzel2 },
    { 1, kPhi, kPhi * kPhi, kPhi * kPhi * kPhi },
    { 1, kPiHalbe, 2 * kPiHalbe, 3 * kPiHalbe },
    { 1, kEHalbe, 2 * kEHalbe, 4 * kEHalbe },
    { 1, kWurzel3, 3, 3 * kWurzel3 },
    { 16, 17, 18, 19 },
    { 24, 25, 26, 27 },
};

const char* const kSatzNamen[16] = {
    "1:2:4:8", "2:3:4:6", "3:4:6:8", "4:5:6:8", "5:6:7:8", "12:15:20:30", "6:7:8:9", "8:9:10:12",
    "3:5:8:13", "1:rt2", "1:phi", "2:pi", "2:e", "1:rt3", "16:17:18:19", "24:25:26:27",
};

const double kRaten[6] = { 1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0 };

namespace {
#include "PurselPresets.inc"

} // namespace pursel
