#include "Knottel.h"

#include <algorithm>

namespace knottel {

const qivtarn::ParamInfo kInfo[kAnzahlParam] = {
    { "rate", "Rate", 0, 7, 4, 1, "" },
    { "sync", "Clock", 0, 1, 0, 1, "" },
    { "free", "Free Rate", 0.5f, 32, 4, 1, "Hz" },
    { "beat", "Beat", 0, 12, 0, 1, "" },
    { "chaos", "Chaos", 2.5f, 4, 3.2f, 1, "" },
    { "seed", "Seed", 1, 999, 1, 1, "" },
    { "taps", "Taps", 0, 255, 0, 1, "" },
    { "steps", "Steps", 3, 16, 8, 1, "" },
    { "off", "Offset", -12, 12, 0, 1, "deg" },
    { "octs", "Octaves", 0, 3, 1, 1, "" },
    { "reg", "Register", -3, 3, 0, 1, "oct" },
    { "span", "Span", 1, 16, 4, 1, "bars" },
    { "renew", "Renew", 0, 8, 1, 1, "" },
    { "thr", "Split", 10, 90, 50, 1, "%" },
    { "lock", "Lock", 0, 1, 0, 1, "" },
    { "loop", "Loop", 2, 32, 8, 1, "steps" },
    { "dens", "Density", 0, 100, 100, 1, "%" },
    { "gate", "Gate", 5, 200, 80, 1, "%" },
    { "vel", "Velocity", 1, 127, 90, 1, "" },
    { "acc", "Accent", 0, 100, 60, 1, "%" },
};

namespace {
constexpr double kRaten[8] = { 1, 1.5, 2, 3, 4, 6, 8, 12 };
constexpr const char* kRatenNamen[8] = { "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T" };
constexpr int kBeat[13][2] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 1, 1 }, { 5, 4 }, { 4, 3 },
                               { 3, 2 }, { 5, 3 }, { 2, 1 }, { 5, 2 }, { 3, 1 }, { 4, 1 } };
constexpr const char* kBeatNamen[13] = { "Off", "1:2", "2:3", "3:4", "1:1", "5:4", "4:3",
                                         "3:2", "5:3", "2:1", "5:2", "3:1", "4:1" };

#include "KnottelPresets.inc"

double rateTabelle(int i) { return kRaten[std::clamp(i, 0, 7)]; }
const char* rateName(int i) { return kRatenNamen[std::clamp(i, 0, 7)]; }
void beatBruch(int i, int& zaehler, int& nenner)
{
    const int k = std::clamp(i, 0, 12);
    zaehler = kBeat[k][0];
    nenner = kBeat[k][1];
}
const char* beatName(int i) { return kBeatNamen[std::clamp(i, 0, 12)]; }

} // namespace knottel
