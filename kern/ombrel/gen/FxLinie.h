// Delay lines and small helpers the effect programs of the Ombrel kernel's
// slots share: a line reads first, then writes at its position and advances.
#pragma once

#include "SchnellMathe.h"

#include <cmath>

namespace qivtarn::obgen::fx {

constexpr double kPi = 3.14159265358979323846;
constexpr double kZweiPi = 2 * kPi;
constexpr double kSR = 48000.0;

inline double klemm(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double frac(double v) { return v - std::floor(v); }
// One-pole low-pass coefficient of cutoff f.
inline double einpol(double f) { return 1 - std::exp(-kZweiPi * f / kSR); }

// A circular line of length n in the slot's memory; its write position lives
// in a register.
struct Linie {
    double* m;
    int n;
    double& pos;

    // Element at write position - d, linearly interpolated.
    double lies(double d) const
    {
        double p = pos - d;
        while (p < 0) p += n;
        const int i = int(p);
        const double fr = p - i;
        // the remainder only where the index has left the line: a division
        // per read is the line's main cost otherwise
        const int ia = unsigned(i) < unsigned(n) ? i : i % n;
        const int ib = unsigned(i + 1) < unsigned(n) ? i + 1 : (i + 1) % n;
        const double a = m[ia], b = m[ib];
        return a + fr * (b - a);
    }
    void schreibe(double v)
    {
        m[int(pos)] = v;
        pos += 1;
        if (pos >= n) pos = 0;
    }
};

// Two crossfaded taps of a pitch-shifting line: ramp r, window length span.
inline double schiebeTaps(const Linie& l, double r, double span)
{
    const double r2 = frac(r + 0.5);
    return l.lies(2 + span * r) * (0.5 - 0.5 * schnell::cosZweiPi(r)) +
           l.lies(2 + span * r2) * (0.5 - 0.5 * schnell::cosZweiPi(r2));
}

} // namespace qivtarn::obgen::fx
