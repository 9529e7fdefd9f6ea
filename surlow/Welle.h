// The voice oscillator's shape: sine, triangle, saw and pulse with a movable
// corner, each corrected by polyBLEP/polyBLAMP so that the corners do not
// alias, and a continuous morph through the four. Internal to the voice (and
// its test): everything here has internal linkage.
//
// The shape is written once for plain floats and for vectors of floats (GCC
// vector extensions): the voice evaluates the ensemble's two shapes of all
// oversampled steps side by side, and every lane does exactly the operations
// of the scalar form, so both give the same bits.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The vector shapes are only ever inlined: no vector crosses a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#define MURV_WELLE inline __attribute__((always_inline))

namespace murv {
namespace {

typedef float Welle8 __attribute__((vector_size(32)));
typedef int32_t Maske8 __attribute__((vector_size(32)));

// Selection and magnitude for both lane types.
MURV_WELLE float wahl(bool m, float a, float b) { return m ? a : b; }
MURV_WELLE Welle8 wahl(Maske8 m, Welle8 a, Welle8 b) { return m ? a : b; }
MURV_WELLE float betrag(float x) { return std::fabs(x); }
MURV_WELLE Welle8 betrag(Welle8 x)
{
    Maske8 b;
    std::memcpy(&b, &x, sizeof b);
    b &= 0x7fffffff;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// sin(2πx) for x in -0.25 .. 0.25 by a polynomial: error below 1e-7, a
// fraction of the cost of the library sine in the oversampled loops.
template <class T>
MURV_WELLE T sinViertel(T x)
{
    // Estrin's scheme: the feedback loops wait on this, so latency counts.
    const T w = 6.28318530717959f * x, w2 = w * w, w4 = w2 * w2, w8 = w4 * w4;
    const T a = 1.0f - w2 * (1.0f / 6), b = 1.0f / 120 - w2 * (1.0f / 5040);
    const T c = 1.0f / 362880 - w2 * (1.0f / 39916800);
    return w * ((a + w4 * b) + w8 * c);
}

// sin(2πx) for any x (|x| < 2^22).
template <class T>
MURV_WELLE T sin2pi(T x)
{
    x -= (x + 12582912.0f) - 12582912.0f; // nearest integer off (|x| < 2^22): -0.5 .. 0.5
    return sinViertel(wahl(x > 0.25f, 0.5f - x, wahl(x < -0.25f, -0.5f - x, x)));
}

// The same for x in 0 .. 1.25 (the shape's warped phase), reduced to the same
// quarter period by comparisons alone: shorter on the carrier loop's path.
template <class T>
MURV_WELLE T sin2piEins(T x)
{
    return sinViertel(wahl(x <= 0.25f, x, wahl(x <= 0.75f, 0.5f - x, x - 1.0f)));
}

template <class T>
MURV_WELLE T welleBlep(T x, T h, T ih)
{
    const T r0 = x * ih, r1 = (x - 1.0f) * ih;
    return wahl(x < h, 2.0f * r0 - r0 * r0 - 1.0f, wahl(x > 1.0f - h, r1 * r1 + 2.0f * r1 + 1.0f, T{} + 0.0f));
}

template <class T>
MURV_WELLE T welleBlamp(T x, T h, T ih)
{
    const T r0 = 1.0f - x * ih, r1 = (x - 1.0f) * ih + 1.0f;
    return wahl(x < h, r0 * r0 * r0 * (1.0f / 6.0f),
                wahl(x > 1.0f - h, r1 * r1 * r1 * (1.0f / 6.0f), T{} + 0.0f));
}

// What a shape needs of its increment and symmetry, worked out apart from
// the phase: off the feedback loop's path and shared by steps of one increment.
template <class T>
struct WellenForm {
    T h, ih, d, id, i1d;
    T sinus, dreieck, saege; // the BLAMP weights of sine, triangle and saw
    T hinten; // behind the corner the warped phase less one half is phase * i1d - hinten
};

// The increment as the form takes it: kept within 1e-6 .. 0.45.
template <class T>
MURV_WELLE T schrittweite(T dt)
{
    return wahl(dt < 0.000001f, T{} + 0.000001f, wahl(dt < 0.45f, dt, T{} + 0.45f));
}

template <class T>
MURV_WELLE WellenForm<T> wellenForm(T dt, float symmetry)
{
    constexpr float kPi = 3.14159265358979f;
    WellenForm<T> f;
    f.h = schrittweite(dt);
    const T h105 = 1.05f * f.h, oben0 = 1.0f - h105;
    const T unten = wahl(h105 < 0.1f, T{} + 0.1f, h105), oben = wahl(0.9f < oben0, T{} + 0.9f, oben0);
    const T mitte = T{} + (0.1f + 0.8f * symmetry);
    const T innen = wahl(oben < mitte, oben, mitte);
    f.d = wahl(innen < unten, unten, innen);
    f.ih = 1.0f / f.h;
    f.id = 1.0f / f.d;
    f.i1d = 1.0f / (1.0f - f.d);
    const T s = f.id - f.i1d;
    f.sinus = kPi * s * f.h;
    f.dreieck = 2.0f * f.h * f.id * f.i1d;
    f.saege = s * f.h;
    f.hinten = f.d * f.i1d + 0.5f;
    return f;
}

// Whether every lane's increment leaves the corner at its plain place (away
// from both of its limits): then the corner's part of the form is that of any
// such increment, and only the increment's own part is new.
MURV_WELLE bool eckeFrei(Welle8 dt)
{
    const Welle8 h = schrittweite(dt);
    const Welle8 h105 = 1.05f * h, oben0 = 1.0f - h105;
    const Maske8 frei = (h105 < 0.1f) & (0.9f < oben0);
    Maske8 nicht = ~frei;
    uint64_t q[4];
    std::memcpy(q, &nicht, sizeof q);
    return (q[0] | q[1] | q[2] | q[3]) == 0;
}
// The increment's part of the form at dt (h, ih and the BLAMP weights), the
// corner's part being that of `eben`, at its plain place (eckeFrei(dt)):
// the same values wellenForm gives.
template <class T>
MURV_WELLE void wellenSchritt(WellenForm<T>& f, const WellenForm<T>& eben, T piS, T dt)
{
    f.h = schrittweite(dt);
    f.ih = 1.0f / f.h;
    f.sinus = piS * f.h;
    f.dreieck = 2.0f * f.h * eben.id * eben.i1d;
    f.saege = (eben.id - eben.i1d) * f.h;
}

// The morph position: the lower of the two neighbouring shapes and the weight
// of the upper one.
struct Morph {
    int i;
    float t;
};
MURV_WELLE Morph morphLage(float morph)
{
    // NaN reads as 0: the index below must stay in range whatever a route sends.
    const float k = morph > 0.0f ? 3.0f * std::min(morph, 1.0f) : 0.0f;
    const int i = std::min(int(k), 2);
    return {i, k - float(i)};
}

template <class T, class M>
MURV_WELLE T welleForm(int j, T phase, T u, T q, T A, T B, M vorn, const WellenForm<T>& f)
{
    switch (j) {
    case 0: return sin2piEins(u) + f.sinus * (A + B);
    case 1: return 1.0f - 4.0f * betrag(u - 0.5f) + f.dreieck * (A - B);
    case 2: return 2.0f * u - 1.0f - welleBlep(phase, f.h, f.ih) + f.saege * (A - B);
    default: return wahl(vorn, T{} + 1.0f, T{} - 1.0f) + welleBlep(phase, f.h, f.ih) - welleBlep(q, f.h, f.ih);
    }
}

// The same for eight voices side by side, each at its own position: the
// shapes any lane needs are worked out, each lane takes its two.
struct MorphSpuren {
    Maske8 i;
    Welle8 t;
    unsigned bedarf; // bit j: some lane needs shape j
};

template <class T, class M>
MURV_WELLE void wellenPaar(const Morph& m, T phase, T u, T q, T A, T B, M vorn, const WellenForm<T>& f, T& a, T& b)
{
    a = welleForm(m.i, phase, u, q, A, B, vorn, f);
    b = welleForm(m.i + 1, phase, u, q, A, B, vorn, f);
}
template <class M>
MURV_WELLE void wellenPaar(const MorphSpuren& m, Welle8 phase, Welle8 u, Welle8 q, Welle8 A, Welle8 B, M vorn,
                           const WellenForm<Welle8>& f, Welle8& a, Welle8& b)
{
    Welle8 w[4] = {};
    for (int j = 0; j < 4; ++j)
        if (m.bedarf >> j & 1u) w[j] = welleForm(j, phase, u, q, A, B, vorn, f);
    a = wahl(m.i == 0, w[0], wahl(m.i == 1, w[1], w[2]));
    b = wahl(m.i == 0, w[1], wahl(m.i == 1, w[2], w[3]));
}

template <class T, class L>
MURV_WELLE T welleMit(T phase, const WellenForm<T>& f, const L& m)
{
    const T a0 = 0.5f * phase * f.id, a1 = 0.5f + 0.5f * (phase - f.d) * f.i1d;
    const auto vorn = phase < f.d;
    const T u = wahl(vorn, a0, a1);
    T q = 1.0f + phase - f.d;
    q = wahl(q >= 1.0f, q - 1.0f, q);
    const T A = welleBlamp(phase, f.h, f.ih), B = welleBlamp(q, f.h, f.ih);
    // Only the two neighbours of the morph position are needed.
    T a, b;
    wellenPaar(m, phase, u, q, A, B, vorn, f, a, b);
    return a + (b - a) * m.t;
}

MURV_WELLE float wave(float phase, float morph, float symmetry, float dt)
{
    return welleMit(phase, wellenForm(dt, symmetry), morphLage(morph));
}

} // namespace
} // namespace murv

#undef MURV_WELLE
#pragma GCC diagnostic pop
