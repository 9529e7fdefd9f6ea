// The decimators of the oscillator sources, shared by the voice and by the
// voices rendered side by side. Internal to the voice files.
#pragma once

#include "Bausteine.h"
#include "Welle.h"

#include <cstdint>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#define MURV_RUMPF inline __attribute__((always_inline))

namespace murv {
namespace {

// The decimators of the oscillator sources as dot products: the odd taps,
// rotated by the call counter, against the whole odd history at once. The
// same filters as Halfband2 and HalfbandFast, on their state, summed in
// another order (differences near the float rounding, never fed back).
struct Drehungen {
    alignas(32) float lang[32][32];
    alignas(32) float kurz[8][8];
    constexpr Drehungen() : lang(), kurz()
    {
        float l[32] = {}, k[8] = {};
        for (int j = 1; j <= 14; ++j) l[14 - j] = l[13 + j] = Halfband2::h[j - 1]; // weight of o(n) at n
        for (int j = 0; j < 3; ++j) k[2 - j] = k[3 + j] = HalfbandFast::h[j];
        for (int m = 0; m < 32; ++m)
            for (int i = 0; i < 32; ++i) lang[m][i] = l[(m - i) & 31];
        for (int m = 0; m < 8; ++m)
            for (int i = 0; i < 8; ++i) kurz[m][i] = k[(m - i) & 7];
    }
};
constexpr Drehungen kDrehung;

MURV_RUMPF float summe(Welle8 x)
{
    typedef float Welle4 __attribute__((vector_size(16)));
    Welle4 a, b;
    std::memcpy(&a, &x, sizeof a);
    std::memcpy(&b, reinterpret_cast<const char*>(&x) + sizeof a, sizeof b);
    a += b;
    return (a[0] + a[2]) + (a[1] + a[3]);
}

MURV_RUMPF Welle8 lade(const float* x)
{
    Welle8 v;
    std::memcpy(&v, x, sizeof v);
    return v;
}

// The new odd sample goes into the loaded history in the register: read
// back from memory right after its store, the wide load would stall.
MURV_RUMPF float halbband(Halfband2& f, float earlier, float later)
{
    const uint32_t c = uint32_t(f.zaehler);
    f.gerade[c & 15] = earlier;
    const float* w = kDrehung.lang[c & 31];
    const Maske8 spur = {0, 1, 2, 3, 4, 5, 6, 7};
    const int32_t platz = int32_t(c & 31);
    const Welle8 neu = Welle8{} + later;
    Welle8 o[4];
    for (int k = 0; k < 4; ++k) o[k] = wahl(spur + 8 * k == platz, neu, lade(f.ungerade + 8 * k));
    const Welle8 s = (o[0] * lade(w) + o[1] * lade(w + 8)) + (o[2] * lade(w + 16) + o[3] * lade(w + 24));
    f.ungerade[c & 31] = later;
    f.zaehler = int32_t(c + 1);
    return 0.5f * f.gerade[(c - 13) & 15] + summe(s);
}

// Consecutive pairs x[2i], x[2i + 1] through one HalfbandFast, results to x[i].
MURV_RUMPF void halbband(HalfbandFast& f, float* x, int paare)
{
    const Maske8 spur = {0, 1, 2, 3, 4, 5, 6, 7};
    Welle8 o = lade(f.ungerade);
    uint32_t c = uint32_t(f.zaehler);
    for (int i = 0; i < paare; ++i, ++c) {
        f.gerade[c & 3] = x[2 * i];
        o = wahl(spur == int32_t(c & 7), Welle8{} + x[2 * i + 1], o);
        x[i] = 0.5f * f.gerade[(c - 2) & 3] + summe(o * lade(kDrehung.kurz[c & 7]));
    }
    std::memcpy(f.ungerade, &o, sizeof o);
    f.zaehler = int32_t(c);
}

// One channel's oversampled steps down to the host rate. Both builds sum in
// the same order, so that they give the same bits.
MURV_RUMPF float dezimiere(Halfband2& lang, HalfbandFast& h4, HalfbandFast& h8, float* x, int n)
{
    if (n >= 8) {
        halbband(h8, x, 4);
        n = 4;
    }
    if (n == 4) {
        halbband(h4, x, 2);
        n = 2;
    }
    if (n == 2) return halbband(lang, x[0], x[1]);
    return x[0];
}

// The same with the plain decimators (the same bits in every build).
MURV_RUMPF float dezimiereEinfach(Halfband2& lang, HalfbandFast& h4, HalfbandFast& h8, float* x, int n)
{
    if (n >= 8) {
        for (int i = 0; i < 4; ++i) x[i] = h8.process(x[2 * i], x[2 * i + 1]);
        n = 4;
    }
    if (n == 4) {
        x[0] = h4.process(x[0], x[1]);
        x[1] = h4.process(x[2], x[3]);
        n = 2;
    }
    if (n == 2) return lang.process(x[0], x[1]);
    return x[0];
}

} // namespace
} // namespace murv

#undef MURV_RUMPF
#pragma GCC diagnostic pop
