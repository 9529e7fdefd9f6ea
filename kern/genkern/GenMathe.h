// Inlined replacements for the library's sin and tanh in per-sample loops,
// where a call per voice or line and sample dominates the cost.
#pragma once

#include <cmath>
#include <cstdint>

namespace qivtarn::gen {

// sin(2π t) for any |t| below 2^51: reduced to a quarter turn, then the odd
// Taylor series to x^19 (within 1e-15 of the library's sin).
inline double sinUmlauf(double t)
{
    constexpr double kRund = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    t -= (t + kRund) - kRund;                    // -0.5 .. 0.5
    if (t > 0.25) t = 0.5 - t;
    else if (t < -0.25) t = -0.5 - t;
    const double x = t * 6.283185307179586, x2 = x * x;
    double r = -1.0 / 121645100408832000.0;
    r = r * x2 + 1.0 / 355687428096000.0;
    r = r * x2 - 1.0 / 1307674368000.0;
    r = r * x2 + 1.0 / 6227020800.0;
    r = r * x2 - 1.0 / 39916800.0;
    r = r * x2 + 1.0 / 362880.0;
    r = r * x2 - 1.0 / 5040.0;
    r = r * x2 + 1.0 / 120.0;
    r = r * x2 - 1.0 / 6.0;
    r = r * x2 + 1.0;
    return r * x;
}

inline double cosUmlauf(double t) { return sinUmlauf(t + 0.25); }

// sin(2π t) and cos(2π t) at once: reduced to an eighth of a turn around the
// nearest quarter, both series there, then turned by that quarter.
inline void sinCosUmlauf(double t, double& sinus, double& kosinus)
{
    constexpr double kRund = 6755399441055744.0;
    const double q = ((4.0 * t) + kRund) - kRund; // nearest quarter
    const double r = t - 0.25 * q;                 // -1/8 .. 1/8
    const double x = r * 6.283185307179586, x2 = x * x;
    double sr = 1.0 / 1307674368000.0;
    sr = sr * -x2 + 1.0 / 6227020800.0;
    sr = sr * -x2 + 1.0 / 39916800.0;
    sr = sr * -x2 + 1.0 / 362880.0;
    sr = sr * -x2 + 1.0 / 5040.0;
    sr = sr * -x2 + 1.0 / 120.0;
    sr = sr * -x2 + 1.0 / 6.0;
    sr = (sr * -x2 + 1.0) * x;
    double cr = 1.0 / 20922789888000.0;
    cr = cr * -x2 + 1.0 / 87178291200.0;
    cr = cr * -x2 + 1.0 / 479001600.0;
    cr = cr * -x2 + 1.0 / 3628800.0;
    cr = cr * -x2 + 1.0 / 40320.0;
    cr = cr * -x2 + 1.0 / 720.0;
    cr = cr * -x2 + 1.0 / 24.0;
    cr = cr * -x2 + 0.5;
    cr = cr * -x2 + 1.0;
    switch (int(int64_t(q) & 3)) {
    case 0: sinus = sr; kosinus = cr; break;
    case 1: sinus = cr; kosinus = -sr; break;
    case 2: sinus = -sr; kosinus = -cr; break;
    default: sinus = -cr; kosinus = sr; break;
    }
}

// tanh through one exp; near zero its series, so that small values keep
// their relative precision (within a few ulp everywhere).
inline double tanhSchnell(double x)
{
    const double a = std::fabs(x);
    if (a < 0.05) {
        const double x2 = x * x;
        double r = 21844.0 / 6081075.0;
        r = r * x2 - 1382.0 / 155925.0;
        r = r * x2 + 62.0 / 2835.0;
        r = r * x2 - 17.0 / 315.0;
        r = r * x2 + 2.0 / 15.0;
        r = r * x2 - 1.0 / 3.0;
        return x + x * x2 * r;
    }
    if (!(a < 20.0)) return x != x ? x : std::copysign(1.0, x);
    const double e = std::exp(2.0 * a);
    return std::copysign(1.0 - 2.0 / (e + 1.0), x);
}

} // namespace qivtarn::gen
