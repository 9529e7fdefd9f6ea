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
#include <type_traits>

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
    // Both halves joined in the vector first: one move out of it instead of four.
    typedef int32_t Haelfte __attribute__((vector_size(16)));
    Haelfte a, b;
    std::memcpy(&a, &m, sizeof a);
    std::memcpy(&b, reinterpret_cast<const char*>(&m) + sizeof a, sizeof b);
    a |= b;
    uint64_t q[2];
    std::memcpy(q, &a, sizeof q);
    return (q[0] | q[1]) != 0;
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

// The feedback oscillator's pieces. sin(2πx) for any x (|x| < 2^22) without
// a quarter-period reduction: with r = x less its nearest integer,
// r·(1/4 − r²)·Q(r²), zero at 0 and ±1/2 (error below 2e-9 before rounding).
constexpr float kSinusQ[6] = {25.132741080068151f, -64.835822575097221f, 67.076758686384507f,
                              -38.498418794491937f, 14.065504041052133f,  -3.193371808821357f};
// The nearest integer (|x| < 2^22, ties to even), by the float rounding
// itself; with SSE4.1 by one rounding instruction, the same value.
template <class T>
MURV_TRAEGER T naechste(T x, std::false_type)
{
    return (x + 12582912.0f) - 12582912.0f;
}
MURV_TRAEGER Welle4 naechste(Welle4 x, std::true_type)
{
    Welle4 r;
    asm("vroundps $8, %1, %0" : "=x"(r) : "x"(x));
    return r;
}
template <class T, class R = std::false_type>
MURV_TRAEGER void sin2piTeile(T x, T& A, T& q, R runden = {})
{
    const T r = x - naechste(x, runden);
    const T z = r * r, z2 = z * z, z4 = z2 * z2;
    q = ((kSinusQ[0] + kSinusQ[1] * z) + z2 * (kSinusQ[2] + kSinusQ[3] * z)) + z4 * (kSinusQ[4] + kSinusQ[5] * z);
    A = r * (0.25f - z);
}
MURV_TRAEGER Welle4 betrag(Welle4 x)
{
    typedef int32_t Maske4f __attribute__((vector_size(16)));
    Maske4f b;
    std::memcpy(&b, &x, sizeof b);
    b &= 0x7fffffff;
    std::memcpy(&x, &b, sizeof x);
    return x;
}
// The drive's soft clip c = g·s / (1 + 0.4·|g·s|) (g > 0) of s = A·q with
// q > 0 (12 .. 26): its divisor 1 + (0.4·g·|A|)·q waits only on q, not on
// the product.
template <class T>
MURV_TRAEGER T weichTeiler(T A, T q, float g04)
{
    return 1.0f + (g04 * betrag(A)) * q;
}

MURV_TRAEGER bool nicht(bool m) { return !m; }
MURV_TRAEGER Maske8 nicht(Maske8 m) { return ~m; }

// cos(πw) for |w| <= 1/2 as a polynomial in w² (minimax, error below 5e-8).
constexpr float kKosinus[5] = {0.99999995346669674f, -4.9347928586756285f, 4.0584119141634588f,
                               -1.33188016119871f, 0.21969679847098887f};

// The morph's two shapes and the fold's depth as one set of weights. With w
// the warped phase less one half (-1/2 .. 1/2 before and behind the corner)
// and v = +1 before, -1 behind it, the four plain shapes are
//   sine v·cos(πw), triangle v·2w, saw w - v/2, pulse v,
// so their weighted sum is v·(polynomial in w) and needs no other function.
template <class T>
struct Mischung {
    T a0, a1, a2, a3, a4; // the even part, in powers of w²
    T vorn, hinten;       // the factor of w before and behind the corner
    T sinus, dreieck, saege, puls; // the weights, for the corner corrections
};

template <class T>
MURV_TRAEGER Mischung<T> mischungAus(T g0, T g1, T g2, T g3)
{
    Mischung<T> m;
    m.a0 = g0 * kKosinus[0] - 0.5f * g2 + g3;
    m.a1 = g0 * kKosinus[1];
    m.a2 = g0 * kKosinus[2];
    m.a3 = g0 * kKosinus[3];
    m.a4 = g0 * kKosinus[4];
    m.vorn = 2.0f * g1 + g2;
    m.hinten = 2.0f * g1 - g2;
    m.sinus = g0;
    m.dreieck = g1;
    m.saege = g2;
    m.puls = g3;
    return m;
}
MURV_TRAEGER Mischung<float> mischung(const Morph& m, float tiefe)
{
    float g[4] = {};
    g[m.i] = tiefe * (1.0f - m.t);
    g[m.i + 1] = tiefe * m.t;
    return mischungAus(g[0], g[1], g[2], g[3]);
}
MURV_TRAEGER Mischung<Welle8> mischung(const MorphSpuren& m, Welle8 tiefe)
{
    const Welle8 null = Welle8{} + 0.0f, unten = tiefe * (1.0f - m.t), oben = tiefe * m.t;
    Welle8 g[4];
    for (int j = 0; j < 4; ++j) g[j] = wahl(m.i == j, unten, wahl(m.i + 1 == j, oben, null));
    return mischungAus(g[0], g[1], g[2], g[3]);
}
// Whether the sine is part of the mix (only then the polynomial is needed).
MURV_TRAEGER bool mitSinus(const Morph& m) { return m.i == 0; }
MURV_TRAEGER bool mitSinus(const MorphSpuren& m) { return (m.bedarf & 1u) != 0; }

// The weighted shapes at a phase in 0 .. 1, without the corner corrections.
template <class T>
MURV_TRAEGER T welleGlatt(T ph, const WellenForm<T>& f, const Mischung<T>& m, bool sinus)
{
    const auto vorn = ph < f.d;
    const T w = wahl(vorn, ph * f.id - 0.5f, ph * f.i1d - f.hinten);
    T e = m.a0 + wahl(vorn, m.vorn, m.hinten) * w;
    if (sinus) {
        const T z = w * w, z2 = z * z;
        e = (e + m.a1 * z) + z2 * ((m.a2 + m.a3 * z) + m.a4 * z2);
    }
    return wahl(vorn, e, -e);
}

// The polyBLEP/polyBLAMP corrections of the weighted shapes (zero away from
// the corners), and whether the phase lies within a step of a corner.
template <class T>
MURV_TRAEGER T eckenRest(T ph, T q)
{
    q = 1.0f + ph - q;
    return wahl(q >= 1.0f, q - 1.0f, q);
}
template <class T>
MURV_TRAEGER T ecken(T ph, const WellenForm<T>& f, const Mischung<T>& m)
{
    const T q = eckenRest(ph, f.d);
    const T A = welleBlamp(ph, f.h, f.ih), B = welleBlamp(q, f.h, f.ih);
    const T P = welleBlep(ph, f.h, f.ih), Q = welleBlep(q, f.h, f.ih);
    return (m.sinus * (f.sinus * (A + B)) + m.dreieck * (f.dreieck * (A - B))) +
           (m.saege * (f.saege * (A - B) - P) + m.puls * (P - Q));
}

// A shape at a phase in 0 .. 1 with its corrections, which are zero away
// from the corners and only worked out near one (the ensemble's shapes).
template <class T>
MURV_TRAEGER T welleMitEcken(T ph, const WellenForm<T>& f, const Mischung<T>& m, bool sinus)
{
    T x = welleGlatt(ph, f, m, sinus);
    const T abstand = betrag(ph - f.d);
    const auto nahe = (betrag(ph - 0.5f) > 0.5f - f.h) | (abstand < f.h) | (abstand > 1.0f - f.h);
    // Lanes away from a corner keep x itself (adding a zero could turn -0 into +0).
    if (irgendeine(nahe)) x = wahl(nahe, x + ecken(ph, f, m), x);
    return x;
}
MURV_TRAEGER Mischung<Welle8> aufAlle(const Mischung<float>& m)
{
    const Welle8 n = Welle8{} + 0.0f;
    return {n + m.a0,   n + m.a1,     n + m.a2,      n + m.a3,    n + m.a4,  n + m.vorn,
            n + m.hinten, n + m.sinus, n + m.dreieck, n + m.saege, n + m.puls};
}

// The fold's running state, in halves of the fold's input: the previous
// input, its piece k (the fold is linear on each -1/2 .. 1/2 around k, with
// the sign (-1)^k) and whether a first value has been seen.
template <class T, class M>
struct Faltung {
    T vorher, stueck, zeichen;
    M bereit;
    T unten, oben; // the piece's bounds; none before a first value
};

template <class T, class M>
MURV_TRAEGER void grenzen(Faltung<T, M>& z)
{
    const T nie = T{} + 3.0e38f;
    z.unten = wahl(z.bereit, z.stueck - 0.5f, nie);
    z.oben = wahl(z.bereit, z.stueck + 0.5f, -nie);
}

MURV_TRAEGER void stueckVon(float x, float& k, float& zeichen)
{
    k = bodenf(x + 0.5f);
    zeichen = (int32_t(k) & 1) ? -1.0f : 1.0f;
}
MURV_TRAEGER void stueckVon(Welle8 x, Welle8& k, Welle8& zeichen)
{
    const Welle8 y = x + 0.5f;
    const Welle8 i = __builtin_convertvector(__builtin_convertvector(y, Maske8), Welle8);
    k = wahl(y < i, i - 1.0f, i);
    zeichen = wahl((__builtin_convertvector(k, Maske8) & 1) != 0, Welle8{} - 1.0f, Welle8{} + 1.0f);
}

// A carrier step's result: the output is k0 + k1 · x, with x the shape (in
// halves of the fold's input where the fold is on). Linear in x on the usual
// path, so that the next step's phase waits on one multiply-add.
template <class T>
struct Stufe {
    T x, k0, k1;
};

// One oversampled carrier step from its phase (unwrapped, the modulator and
// the phase feedback already added): the shape, then the fold by its
// antiderivative. The usual case (no corner within the step, the fold's
// input in the previous input's piece, where the antiderivative's quotient
// is the fold at the midpoint) is on the loop's path; the others are worked
// out in full where they occur.
// `voll()` gives the whole form for the corners; `f` needs only h, d, id,
// i1d and hinten (the rest is read only where a corner is near).
template <class T, class M, class G>
MURV_TRAEGER Stufe<T> traegerStufe(T roh, const WellenForm<T>& f, G voll, const Mischung<T>& m, bool sinus,
                                   M faltAn, Faltung<T, M>& z)
{
    const T null = T{} + 0.0f, eins = T{} + 1.0f;
    // roh less -1, 1 or 0 (the same values): the three formed beside the
    // comparisons, so that the step's chain waits on a selection only.
    const T ph = wahl(roh < 0.0f, roh + 1.0f, wahl(roh >= 1.0f, roh - 1.0f, roh - 0.0f));
    Stufe<T> r;
    r.x = welleGlatt(ph, f, m, sinus);
    const T c = z.vorher - 2.0f * z.stueck;
    r.k1 = wahl(faltAn, z.zeichen, eins);
    r.k0 = wahl(faltAn, z.zeichen * c, null);
    // Within a step of a corner: of the wrap at 0 | 1 (or outside 0 .. 1, a
    // phase beyond -1 .. 2), or of the corner d.
    const M ecke = (betrag(ph - 0.5f) > 0.5f - f.h) | (betrag(ph - f.d) < f.h);
    const M anders = faltAn & nicht((r.x >= z.unten) & (r.x < z.oben));
    const M langsam = ecke | anders;
    if (irgendeine(langsam)) {
        const WellenForm<T>& g = voll(); // a reference where the form is at hand, no copy
        const M weit = betrag(roh - 0.5f) > 1.5f;
        const T p = jeSpur(weit, ph, roh, [](float t) { return float(bruch(double(t))); });
        const T x = wahl(langsam, welleGlatt(p, g, m, sinus) + ecken(p, g, m), r.x);
        const T X = 2.0f * x, V = 2.0f * z.vorher, dx = X - V;
        const T stamm = (falteIntegral(X) - falteIntegral(V)) / dx;
        const T eben = falte(wahl(z.bereit, 0.5f * (X + V), X));
        const T s = wahl(faltAn, wahl(z.bereit & (betrag(dx) > 0.0001f), stamm, eben), x);
        T k, zeichen;
        stueckVon(x, k, zeichen);
        r.x = x;
        r.k0 = wahl(langsam, s, r.k0);
        r.k1 = wahl(langsam, null, r.k1);
        z.stueck = wahl(faltAn & langsam, k, z.stueck);
        z.zeichen = wahl(faltAn & langsam, zeichen, z.zeichen);
        z.bereit = z.bereit | faltAn;
        grenzen(z);
    }
    z.vorher = wahl(faltAn, r.x, z.vorher);
    return r;
}
template <class T, class M>
MURV_TRAEGER Stufe<T> traegerStufe(T roh, const WellenForm<T>& f, const Mischung<T>& m, bool sinus, M faltAn,
                                   Faltung<T, M>& z)
{
    return traegerStufe(roh, f, [&]() __attribute__((always_inline)) -> const WellenForm<T>& { return f; }, m, sinus,
                        faltAn, z);
}

} // namespace
} // namespace murv

#undef MURV_TRAEGER
#pragma GCC diagnostic pop
