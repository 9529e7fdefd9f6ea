// The oscillator's per-step pieces: phase wrap, the wavefold with its
// antiderivative and the carrier step (phase feedback, shape, fold,
// low-pass). Written once over the lane type: plain float/double for one
// voice, eight-float vectors (and pairs of four-double vectors) for eight
// voices side by side. Every lane does exactly the scalar operations, so a
// voice gives the same bits alone or in a group; change the arithmetic here
// and both change together. Internal to the voice files.
#pragma once

#include "Welle.h"

#include <cstdint>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#define MURV_TRAEGER inline __attribute__((always_inline))

namespace murv {
namespace {

typedef double Doppel4 __attribute__((vector_size(32)));
typedef int64_t Maske4 __attribute__((vector_size(32)));
typedef float Welle4 __attribute__((vector_size(16)));

// Eight doubles as two halves: lanes 0..3 and 4..7.
struct Doppel8 {
    Doppel4 a, b;
};
MURV_TRAEGER Doppel8 operator+(Doppel8 x, Doppel8 y) { return {x.a + y.a, x.b + y.b}; }

MURV_TRAEGER double zuDoppel(float x) { return double(x); }
MURV_TRAEGER float zuFloat(double x) { return float(x); }
MURV_TRAEGER Doppel8 zuDoppel(Welle8 x)
{
    const Welle4 a = __builtin_shufflevector(x, x, 0, 1, 2, 3), b = __builtin_shufflevector(x, x, 4, 5, 6, 7);
    return {__builtin_convertvector(a, Doppel4), __builtin_convertvector(b, Doppel4)};
}
MURV_TRAEGER Welle8 zuFloat(Doppel8 x)
{
    const Welle4 a = __builtin_convertvector(x.a, Welle4), b = __builtin_convertvector(x.b, Welle4);
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}

// Whether any lane of a condition holds.
MURV_TRAEGER bool irgendeine(bool m) { return m; }
MURV_TRAEGER bool irgendeine(Maske8 m)
{
    uint64_t q[4];
    std::memcpy(q, &m, sizeof q);
    return (q[0] | q[1] | q[2] | q[3]) != 0;
}
MURV_TRAEGER bool irgendeine(Maske4 m)
{
    uint64_t q[4];
    std::memcpy(q, &m, sizeof q);
    return (q[0] | q[1] | q[2] | q[3]) != 0;
}

// The general case of a lane, taken only where its condition holds: the
// scalar form itself, lane by lane.
template <class F>
MURV_TRAEGER float jeSpur(bool m, float wert, float x, F f) { return m ? f(x) : wert; }
template <class F>
MURV_TRAEGER double jeSpur(bool m, double wert, double x, F f) { return m ? f(x) : wert; }
template <class F>
MURV_TRAEGER Welle8 jeSpur(Maske8 m, Welle8 wert, Welle8 x, F f)
{
    if (irgendeine(m))
        for (int k = 0; k < 8; ++k)
            if (m[k]) wert[k] = f(x[k]);
    return wert;
}
template <class F>
MURV_TRAEGER Doppel4 jeSpur(Maske4 m, Doppel4 wert, Doppel4 x, F f)
{
    if (irgendeine(m))
        for (int k = 0; k < 4; ++k)
            if (m[k]) wert[k] = f(x[k]);
    return wert;
}
MURV_TRAEGER bool nicht(bool m) { return !m; }
MURV_TRAEGER Maske8 nicht(Maske8 m) { return ~m; }
MURV_TRAEGER double wahl(bool m, double a, double b) { return m ? a : b; }
MURV_TRAEGER Doppel4 wahl(Maske4 m, Doppel4 a, Doppel4 b) { return m ? a : b; }

// floor by integer conversion: far cheaper than std::floor on the baseline
// instruction set, and the phases and fold inputs stay well inside int range.
MURV_TRAEGER double bruch(double x)
{
    const double i = double(int64_t(x));
    return x - (x < i ? i - 1.0 : i);
}
MURV_TRAEGER float bodenf(float x)
{
    const float i = float(int32_t(x));
    return x < i ? i - 1.0f : i;
}

// The fraction of a value known to lie in -1 .. 2 (a phase plus a step) by
// comparisons, shorter on the oscillator loops' paths; elsewhere the general form.
template <class D>
MURV_TRAEGER D bruchNah(D x)
{
    const D n = wahl(x < 0.0, D{} - 1.0, wahl(x >= 1.0, D{} + 1.0, D{} + 0.0));
    return jeSpur(!(x >= -1.0 && x < 2.0), x - n, x, [](double t) { return bruch(t); });
}
MURV_TRAEGER Doppel4 bruchNah4(Doppel4 x)
{
    const Doppel4 n = wahl(x < 0.0, Doppel4{} - 1.0, wahl(x >= 1.0, Doppel4{} + 1.0, Doppel4{} + 0.0));
    return jeSpur((x < -1.0) | (x >= 2.0) | (x != x), x - n, x, [](double t) { return bruch(t); });
}
MURV_TRAEGER Doppel8 bruchNah(Doppel8 x) { return {bruchNah4(x.a), bruchNah4(x.b)}; }

// One step of phases below one: wrapped by comparison; where a step may be
// a whole period or more (a fast modulator) the general form.
MURV_TRAEGER Doppel4 phaseWeiter(Doppel4 ph, Doppel4 schritt, Maske4 allgemein)
{
    const Doppel4 t = ph + schritt;
    return jeSpur(allgemein & ~(t < 2.0), wahl(t >= 1.0, t - 1.0, t), t, [](double x) { return bruch(x); });
}

// The wavefold and its antiderivative over one period of four.
template <class T>
MURV_TRAEGER T faltRest(T x)
{
    const T y = x + 1.0f;
    // floor(y / 4) by comparisons on y itself where the fold's inputs lie.
    T k = wahl(y < -4.0f, T{} - 2.0f, wahl(y < 0.0f, T{} - 1.0f, wahl(y < 4.0f, T{} + 0.0f, T{} + 1.0f)));
    k = jeSpur(!(y >= -8.0f && y < 8.0f), k, y, [](float t) { return bodenf(t * 0.25f); });
    const T u = y - 4.0f * k;
    return wahl(u >= 4.0f, T{} + 0.0f, u);
}
template <>
MURV_TRAEGER Welle8 faltRest(Welle8 x)
{
    const Welle8 y = x + 1.0f;
    Welle8 k = wahl(y < -4.0f, Welle8{} - 2.0f,
                    wahl(y < 0.0f, Welle8{} - 1.0f, wahl(y < 4.0f, Welle8{} + 0.0f, Welle8{} + 1.0f)));
    k = jeSpur((y < -8.0f) | (y >= 8.0f) | (y != y), k, y, [](float t) { return bodenf(t * 0.25f); });
    const Welle8 u = y - 4.0f * k;
    return wahl(u >= 4.0f, Welle8{} + 0.0f, u);
}
template <class T>
MURV_TRAEGER T falte(T x) { return 1.0f - betrag(faltRest(x) - 2.0f); }
template <class T>
MURV_TRAEGER T falteIntegral(T x)
{
    const T u = faltRest(x);
    return wahl(u < 2.0f, 0.5f * (u - 1.0f) * (u - 1.0f) - 0.5f, -0.5f * (u - 3.0f) * (u - 3.0f) + 0.5f);
}

// The fold's running state: the previous input, the antiderivative there,
// and whether a first value has been seen.
template <class T, class M>
struct FaltStand {
    T vorher, integral;
    M bereit;
};

// The fold of one step where it is on (elsewhere s passes). The
// antiderivative form keeps the corners from aliasing; the first value and
// tiny steps take the plain fold.
template <class T, class M>
MURV_TRAEGER T faltSchritt(T s, T tiefe, M an, FaltStand<T, M>& z)
{
    if (!irgendeine(an)) return s;
    const T x = s * tiefe;
    const T fx = falteIntegral(x);
    const T dx = x - z.vorher;
    const M stammform = z.bereit & (betrag(dx) > 0.0001f);
    const T stamm = (fx - z.integral) / dx;
    // The plain fold only where some lane needs it.
    const T f = irgendeine(M(an & nicht(stammform)))
                    ? wahl(stammform, stamm, falte(wahl(z.bereit, 0.5f * (x + z.vorher), x)))
                    : stamm;
    z.integral = wahl(an, fx, z.integral);
    z.vorher = wahl(an, x, z.vorher);
    z.bereit = z.bereit | an;
    return wahl(an, f, s);
}

// One oversampled carrier step: the phase moved by the modulator and by the
// low-passed output (the phase feedback), the shape, the fold, the low-pass.
template <class T, class D, class L, class M>
MURV_TRAEGER T traegerSchritt(D traeger, T versatz, T zurueck, const WellenForm<T>& form, const L& lage, M faltAn,
                              T tiefe, FaltStand<T, M>& falt, T glatt, T& y)
{
    const T ph = zuFloat(bruchNah(traeger + zuDoppel(versatz + zurueck * y)));
    const T s = faltSchritt(welleMit(ph, form, lage), tiefe, faltAn, falt);
    y += (s - y) * glatt;
    return s;
}

// The feedback oscillator's running state: two sines whose phases the
// smoothed outputs push, the DC blocker after them.
template <class T, class D>
struct RueckStand {
    D ph0, ph1;
    T y1, y2, mittel, aus;
};

// One oversampled step of the feedback oscillator; the output after the DC blocker.
template <class T, class D>
MURV_TRAEGER T rueckSchritt(RueckStand<T, D>& z, T g, T a, T R, T self1, T self2, T c12, T c21, D versatz, D h,
                            D hr)
{
    const T s1 = sin2pi(zuFloat(z.ph0) + 0.37f * (c21 * z.y2 + self1 * z.y1));
    const T s2 = sin2pi(zuFloat(z.ph1 + versatz) + 0.37f * (c12 * z.y1 + self2 * z.y2));
    T c1 = g * s1, c2 = g * s2;
    c1 = c1 / (1.0f + 0.4f * betrag(c1));
    c2 = c2 / (1.0f + 0.4f * betrag(c2));
    z.y1 = c1 + a * (z.y1 - c1);
    z.y2 = c2 + a * (z.y2 - c2);
    const T avg = 0.5f * (z.y1 + z.y2);
    z.aus = avg - z.mittel + R * z.aus;
    z.mittel = avg;
    z.ph0 = bruchNah(z.ph0 + h);
    z.ph1 = bruchNah(z.ph1 + hr);
    return z.aus;
}

} // namespace
} // namespace murv

#undef MURV_TRAEGER
#pragma GCC diagnostic pop
