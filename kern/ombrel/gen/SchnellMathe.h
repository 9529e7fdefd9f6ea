// exp2 and tanh for the kernel's hot calls, each a polynomial within a few
// units in the last place of the library's (the library call pays for its
// tables and its corner cases on every tick). Arguments outside the range
// the polynomials cover go to the library.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qivtarn::obgen::schnell {

// Within range, for any number of lanes side by side: no branch, the
// power of two built in the integer lanes.
inline double exp2Kern(double x)
{
    // round to the nearest integer through the mantissa's last place; the
    // integer then sits in the low bits of t
    constexpr double kRunde = 6755399441055744.0; // 1.5 * 2^52
    const double t = x + kRunde;
    const double n = t - kRunde;
    const double z = (x - n) * 0.6931471805599453; // |z| <= ln2 / 2
    // Taylor series of e^z to the 12th power (the 13th term is below 2e-16),
    // in Estrin's order so the steps overlap
    const double z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const double a0 = 1.0 + z, a1 = 0.5 + z * 0.1666666666666667;
    const double a2 = 0.04166666666666666 + z * 0.008333333333333333;
    const double a3 = 0.001388888888888889 + z * 0.0001984126984126984;
    const double a4 = 2.48015873015873e-05 + z * 2.755731922398589e-06;
    const double a5 = 2.755731922398589e-07 + z * 2.505210838544172e-08;
    const double a6 = 2.08767569878681e-09;
    const double b0 = a0 + z2 * a1, b1 = a2 + z2 * a3, b2 = a4 + z2 * a5;
    const double p = (b0 + z4 * b1) + z8 * (b2 + z4 * a6);
    uint64_t tb;
    std::memcpy(&tb, &t, sizeof tb);
    const uint64_t bits = (tb + 1023) << 52;
    double skala;
    std::memcpy(&skala, &bits, sizeof skala);
    return p * skala;
}

inline bool exp2Reicht(double x) { return x > -1000 && x < 1000; }

inline double exp2(double x) { return exp2Reicht(x) ? exp2Kern(x) : std::exp2(x); }

inline double tanh(double x)
{
    const double a = std::fabs(x);
    if (!(a < 19)) return std::tanh(x); // 1 to the last place, or not finite
    double y;
    if (a < 0.125) {
        // odd series: its terms shrink by about (2a/pi)^2 each
        const double q = a * a;
        double p = 0.0005900274409455859;
        p = p * q - 0.001455834387051318;
        p = p * q + 0.003592128036572481;
        p = p * q - 0.008863235529902197;
        p = p * q + 0.02186948853615520;
        p = p * q - 0.05396825396825397;
        p = p * q + 0.1333333333333333;
        p = p * q - 0.3333333333333333;
        y = a + a * q * p;
    } else {
        const double e = exp2(2.8853900817779268 * a); // e^(2a)
        y = 1 - 2 / (e + 1);
    }
    return x < 0 ? -y : y;
}

// sin(2 pi r) of a phase r, reduced to an eighth of a turn where the Taylor
// series of sin and cos reach the last place (their next terms are below
// 5e-17 at pi/4).
inline double sinZweiPi(double r)
{
    if (!(std::fabs(r) < 1e15)) return std::sin(6.283185307179586 * r);
    constexpr double kRunde = 6755399441055744.0; // 1.5 * 2^52
    const double x = r - ((r + kRunde) - kRunde); // [-1/2, 1/2]
    const double qt = (4 * x + kRunde) - kRunde;  // quarter turns, -2..2
    const double t = (x - 0.25 * qt) * 6.283185307179586; // [-pi/4, pi/4]
    const double t2 = t * t;
    double ps = -7.647163731819816e-13;
    ps = ps * t2 + 1.6059043836821613e-10;
    ps = ps * t2 + -2.505210838544172e-08;
    ps = ps * t2 + 2.7557319223985893e-06;
    ps = ps * t2 + -0.0001984126984126984;
    ps = ps * t2 + 0.008333333333333333;
    ps = ps * t2 + -0.16666666666666666;
    ps = ps * t2 + 1.0;
    double pc = 4.779477332387385e-14;
    pc = pc * t2 + -1.1470745597729725e-11;
    pc = pc * t2 + 2.08767569878681e-09;
    pc = pc * t2 + -2.755731922398589e-07;
    pc = pc * t2 + 2.48015873015873e-05;
    pc = pc * t2 + -0.001388888888888889;
    pc = pc * t2 + 0.041666666666666664;
    pc = pc * t2 + -0.5;
    pc = pc * t2 + 1.0;
    const double sn = t * ps;
    switch ((int(qt) + 4) & 3) {
    case 0: return sn;
    case 1: return pc;
    case 2: return -sn;
    default: return -pc;
    }
}

inline double cosZweiPi(double r) { return sinZweiPi(r + 0.25); }

} // namespace qivtarn::obgen::schnell
