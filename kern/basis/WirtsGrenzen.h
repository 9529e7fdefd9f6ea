// Bounds on what a host or the key bus hands a pattern generator. A position
// that is no number or lies beyond a billion quarter notes (sixteen years at
// 120 BPM), and key steps that are no finite number of cents, would overflow
// the generators' tick and milli-cent arithmetic.
#pragma once

#include <algorithm>
#include <cmath>

namespace qivtarn {

// A host rate at or below it is taken as no rate at all: the generator runs
// at 48000. Pinnet, Mockel and Latticor, whose rows count in finer steps, ask
// for more.
inline constexpr double kRateSchwelle = 1000.0;
inline constexpr double kRateSchwelleFein = 8000.0;

inline constexpr double kPositionGrenze = 1.0e9; // quarter notes
inline constexpr double kCentGrenze = 1.0e6;     // cents, a key's step or period

inline double sicherePosition(double ppq)
{
    return std::isfinite(ppq) ? std::clamp(ppq, -kPositionGrenze, kPositionGrenze) : 0.0;
}

// A key is taken only when every step and the period are finite and in range.
inline bool tonartBrauchbar(const float* cents, int n, double periode)
{
    if (!std::isfinite(periode) || std::fabs(periode) > kCentGrenze) return false;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(cents[i]) || std::fabs(double(cents[i])) > kCentGrenze) return false;
    return true;
}

} // namespace qivtarn
