// The decimators of the oscillator sources, shared by the voice and by the
// voices rendered side by side. Internal to the voice files.
#pragma once

#include "Bausteine.h"
#include "Welle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#define MURV_RUMPF inline __attribute__((always_inline))

namespace murv {
namespace {

MURV_RUMPF Welle8 lade(const float* x)
{
    Welle8 v;
    std::memcpy(&v, x, sizeof v);
    return v;
}

// Lane i[t] & 7 of v at lane t.
MURV_RUMPF Welle8 dreh(Welle8 v, Maske8 i)
{
#if defined(__clang__)
    // clang has no shuffle by a mask known only at run time.
    Welle8 w;
    for (int t = 0; t < 8; ++t) w[t] = v[i[t] & 7];
    return w;
#else
    return __builtin_shuffle(v, i & 7);
#endif
}
constexpr Maske8 kSpur = {0, 1, 2, 3, 4, 5, 6, 7};

// Consecutive pairs x[2i], x[2i + 1] through HalfbandFast::process, results
// to x[i]: the same operations in the same order, on the odd history laid
// out in a row (the calls' histories overlap), so that the pairs' sums run
// side by side. paare ≤ 4.
MURV_RUMPF void halbbandEinfach(HalfbandFast& f, float* x, int paare)
{
    const uint32_t c = uint32_t(f.zaehler);
    // zeile[5 + j]: the odd sample of call c + j (j from -5 on)
    float zeile[9], gerade[4];
    for (int j = 0; j < 5; ++j) zeile[j] = f.ungerade[(c + uint32_t(j) - 5u) & 7];
    for (int i = 0; i < paare; ++i) zeile[5 + i] = x[2 * i + 1];
    // the even sample two calls back of each call
    for (int i = 0; i < paare; ++i) gerade[i] = i < 2 ? f.gerade[(c + uint32_t(i) - 2u) & 3] : x[2 * (i - 2)];
    const float h0 = HalfbandFast::h[0], h1 = HalfbandFast::h[1], h2 = HalfbandFast::h[2];
    float y[4];
    for (int i = 0; i < paare; ++i)
        y[i] = 0.5f * gerade[i] + h0 * (zeile[i + 3] + zeile[i + 2]) + h1 * (zeile[i + 4] + zeile[i + 1]) +
               h2 * (zeile[i + 5] + zeile[i]);
    for (int i = 0; i < paare; ++i) {
        f.gerade[(c + uint32_t(i)) & 3] = x[2 * i];
        f.ungerade[(c + uint32_t(i)) & 7] = x[2 * i + 1];
    }
    f.zaehler = int32_t(c + uint32_t(paare));
    for (int i = 0; i < paare; ++i) x[i] = y[i];
}

// One host sample's oversampled steps down to the host rate through the
// plain decimators (the same bits in every build).
MURV_RUMPF float dezimiereEinfach(Halfband2& lang, HalfbandFast& h4, HalfbandFast& h8, float* x, int n)
{
    if (n >= 8) {
        halbbandEinfach(h8, x, 4);
        n = 4;
    }
    if (n == 4) {
        halbbandEinfach(h4, x, 2);
        n = 2;
    }
    if (n == 2) return lang.process(x[0], x[1]);
    return x[0];
}

// Both channels of one sample; x is overwritten.
MURV_RUMPF void dezimierePaar(Halfband2* lang, HalfbandFast* h4, HalfbandFast* h8, float* xl, float* xr, int n,
                              float& l, float& r)
{
    l = dezimiereEinfach(lang[0], h4[0], h8[0], xl, n);
    r = dezimiereEinfach(lang[1], h4[1], h8[1], xr, n);
}

// Lanes t + r of the row a, b (a's lanes 0..7, then b's): eight values from r on.
template <int r>
MURV_RUMPF Welle8 fenster(Welle8 a, Welle8 b)
{
    if constexpr (r == 0) return a;
    else if constexpr (r == 1) return __builtin_shufflevector(a, b, 1, 2, 3, 4, 5, 6, 7, 8);
    else if constexpr (r == 2) return __builtin_shufflevector(a, b, 2, 3, 4, 5, 6, 7, 8, 9);
    else if constexpr (r == 3) return __builtin_shufflevector(a, b, 3, 4, 5, 6, 7, 8, 9, 10);
    else if constexpr (r == 4) return __builtin_shufflevector(a, b, 4, 5, 6, 7, 8, 9, 10, 11);
    else if constexpr (r == 5) return __builtin_shufflevector(a, b, 5, 6, 7, 8, 9, 10, 11, 12);
    else if constexpr (r == 6) return __builtin_shufflevector(a, b, 6, 7, 8, 9, 10, 11, 12, 13);
    else return __builtin_shufflevector(a, b, 7, 8, 9, 10, 11, 12, 13, 14);
}

// Pairs 8q .. 8q + 7 of x apart: the earlier of each to e, the later to o
// (zero past `paare`; nothing read past the pairs).
MURV_RUMPF void trenne(const float* x, int paare, int q, Welle8& e, Welle8& o)
{
    if (8 * q + 8 <= paare) {
        const Welle8 a = lade(x + 16 * q), b = lade(x + 16 * q + 8);
        e = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
        o = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
        return;
    }
    e = o = Welle8{} + 0.0f;
    for (int t = 0; 8 * q + t < paare; ++t) {
        e[t] = x[2 * (8 * q + t)];
        o[t] = x[2 * (8 * q + t) + 1];
    }
}

MURV_RUMPF void lege(float* y, Welle8 s, int n)
{
    if (n >= 8) {
        std::memcpy(y, &s, sizeof s);
    } else {
        for (int t = 0; t < n; ++t) y[t] = s[t];
    }
}

// Values zeile[0 .. anzahl), the first for slot `ab`, into a ring of
// `laenge` slots: every slot its newest.
template <int laenge>
MURV_RUMPF void inRing(float* ring, uint32_t ab, const float* zeile, int anzahl)
{
    for (int p = std::max(0, anzahl - laenge); p < anzahl; ++p) ring[(ab + uint32_t(p)) & (laenge - 1)] = zeile[p];
}
// The same for a ring of eight or four slots (the first lanes of `alt`, its
// values before) from the block's vector v of calls vorn .. vorn + 7, where
// the last call is the block's last (or fewer calls, from vorn = 0 on).
template <int laenge>
MURV_RUMPF Welle8 ringNeu(Welle8 alt, Welle8 v, uint32_t ab, int anzahl, int vorn)
{
    // slot j's newest call p: the last one of the block in j's residue
    const Maske8 p = (anzahl - 1) - ((int32_t(ab & (laenge - 1)) + (anzahl - 1) - kSpur) & (laenge - 1));
    return wahl(p >= 0, dreh(v, p - vorn), alt);
}
// The stages over a whole block: `paare` consecutive calls of process() at
// once, eight calls to a vector. Lane t does what the t-th call does, the same
// products and sums in the same order, on the filter's history as a row of
// vectors (the calls' histories overlap; the block's values stay in vectors
// of their own, the rest is read where process() keeps it), so each result
// has process()'s bits. The filter ends in the state the calls leave.
MURV_RUMPF void halbbandZeile(Halfband2& f, const float* x, int paare, float* y)
{
    // paare ≤ 32. zo[4 + i] lane t: the odd sample of call c + 8i + t (i from
    // -4 on: the ring's two copies give them as one row); ze[2 + i] the even one.
    const uint32_t c = uint32_t(f.zaehler), s0 = c & 31;
    const int stuecke = (paare + 7) / 8;
    if (paare <= 0) return;
    alignas(32) Welle8 zo[9], ze[6];
    for (int i = 0; i < 4; ++i) zo[i] = lade(f.ungerade + s0 + 8 * i);
    const Welle8 g0 = lade(f.gerade), g1 = lade(f.gerade + 8);
    {
        const Maske8 i = (int32_t(c & 15) + kSpur) & 15; // ze[1]'s slots are these less or more eight
        const Welle8 a = dreh(g0, i), b = dreh(g1, i);
        ze[0] = wahl(i < 8, a, b);
        ze[1] = wahl(i < 8, b, a);
    }
    for (int q = 0; q < stuecke; ++q) trenne(x, paare, q, ze[2 + q], zo[4 + q]);
    zo[4 + stuecke] = Welle8{} + 0.0f; // beside the last, never in a result
    for (int q = 0; q < stuecke; ++q) {
        const Welle8* o = zo + 4 + q;
        // o(k) of call c + 8q + t: lane t + r of the row from o[-hinten] on.
        const auto zurueck = [&](auto k) __attribute__((always_inline)) {
            constexpr int K = decltype(k)::value, hinten = (K + 7) / 8, r = 8 * hinten - K;
            return fenster<r>(o[-hinten], o[1 - hinten]);
        };
        // the even tap 13 calls back
        Welle8 s = 0.5f * fenster<3>(ze[q], ze[q + 1]);
        const auto schritt = [&](auto j) __attribute__((always_inline)) {
            constexpr int J = decltype(j)::value;
            s += Halfband2::h[J - 1] *
                 (zurueck(std::integral_constant<int, 14 - J>()) + zurueck(std::integral_constant<int, 13 + J>()));
        };
        [&]<int... J>(std::integer_sequence<int, J...>) __attribute__((always_inline)) {
            (schritt(std::integral_constant<int, J + 1>()), ...);
        }(std::make_integer_sequence<int, 14>());
        lege(y + 8 * q, s, paare - 8 * q);
    }
    // The new odd samples into both copies of their slots (s0 + p < 64, the
    // other copy 32 away), the newest even ones into their ring.
    const float* neuO = reinterpret_cast<const float*>(zo + 4);
    for (int q = 0; q < stuecke; ++q) {
        const uint32_t a = s0 + uint32_t(8 * q);
        if (8 * q + 8 > paare) {
            for (int t = 0; 8 * q + t < paare; ++t)
                f.ungerade[a + uint32_t(t)] = f.ungerade[(a + uint32_t(t)) ^ 32u] = neuO[8 * q + t];
            continue;
        }
        std::memcpy(f.ungerade + a, &zo[4 + q], sizeof(Welle8));
        if ((a & 32u) == ((a + 7u) & 32u)) {
            std::memcpy(f.ungerade + (a ^ 32u), &zo[4 + q], sizeof(Welle8));
        } else {
            for (int t = 0; t < 8; ++t) f.ungerade[(a + uint32_t(t)) ^ 32u] = neuO[8 * q + t];
        }
    }
    if (paare <= 8) {
        // slot j's newest call, if any: lane p of the block's first vector
        const Maske8 j0 = kSpur, j1 = kSpur + 8;
        const Maske8 p0 = (paare - 1) - ((int32_t(c & 15) + (paare - 1) - j0) & 15);
        const Maske8 p1 = (paare - 1) - ((int32_t(c & 15) + (paare - 1) - j1) & 15);
        const Welle8 n0 = wahl(p0 >= 0, dreh(ze[2], p0), g0), n1 = wahl(p1 >= 0, dreh(ze[2], p1), g1);
        std::memcpy(f.gerade, &n0, sizeof n0);
        std::memcpy(f.gerade + 8, &n1, sizeof n1);
    } else {
        inRing<16>(f.gerade, c, reinterpret_cast<const float*>(ze + 2), paare);
    }
    f.zaehler = int32_t(c + uint32_t(paare));
}

MURV_RUMPF void halbbandZeile(HalfbandFast& f, const float* x, int paare, float* y)
{
    // paare ≤ 128. o(k) lies at most five calls back, the even tap two: each
    // vector of calls needs only the one before it beside it.
    if (paare <= 0) return;
    const uint32_t c = uint32_t(f.zaehler);
    // lane t: call c - 8 + t (the even ring's four from lane 4 on)
    const Welle8 altO = lade(f.ungerade);
    Welle8 altE = Welle8{} + 0.0f;
    std::memcpy(&altE, f.gerade, sizeof f.gerade);
    Welle8 vo = dreh(altO, int32_t(c & 7) + kSpur), ve = dreh(altE, (int32_t(c & 3) + kSpur) & 3);
    const float h0 = HalfbandFast::h[0], h1 = HalfbandFast::h[1], h2 = HalfbandFast::h[2];
    const int stuecke = (paare + 7) / 8;
    alignas(32) Welle8 letzteO[2], letzteE[2]; // the rows' last two vectors
    for (int q = 0; q < stuecke; ++q) {
        Welle8 e, o;
        trenne(x, paare, q, e, o);
        const Welle8 s = 0.5f * fenster<6>(ve, e) + h0 * (fenster<6>(vo, o) + fenster<5>(vo, o)) +
                         h1 * (fenster<7>(vo, o) + fenster<4>(vo, o)) + h2 * (o + fenster<3>(vo, o));
        lege(y + 8 * q, s, paare - 8 * q);
        letzteO[0] = vo;
        letzteE[0] = ve;
        letzteO[1] = vo = o;
        letzteE[1] = ve = e;
    }
    if (paare <= 8 || paare % 8 == 0) {
        // the last vector holds the newest calls: from paare - 8 on, or from 0 on
        const int vorn = std::max(0, paare - 8);
        const Welle8 o = ringNeu<8>(altO, letzteO[1], c, paare, vorn);
        const Welle8 e = ringNeu<4>(altE, letzteE[1], c, paare, vorn);
        std::memcpy(f.ungerade, &o, sizeof f.ungerade);
        std::memcpy(f.gerade, &e, sizeof f.gerade);
    } else {
        // Call p's values lie at lane p - vorn of the last two vectors.
        const int vorn = 8 * (stuecke - 2);
        inRing<8>(f.ungerade, c + uint32_t(vorn), reinterpret_cast<const float*>(letzteO), paare - vorn);
        inRing<4>(f.gerade, c + uint32_t(vorn), reinterpret_cast<const float*>(letzteE), paare - vorn);
    }
    f.zaehler = int32_t(c + uint32_t(paare));
}

// m host samples' n steps each (sample k's at x + k·n) down to m outputs per
// channel, each stage over the whole block: what m calls of dezimierePaar
// give (each stage's state is its own, so the order of the stages' calls
// does not matter). n ≥ 2, m ≤ 32.
MURV_RUMPF void dezimiereBlock(Halfband2* lang, HalfbandFast* h4, HalfbandFast* h8, const float* xl, const float* xr,
                               int n, int m, float* l, float* r)
{
    for (int k = 0; k < 2; ++k) {
        const float* s = k == 0 ? xl : xr;
        alignas(32) float a[128], b[64];
        if (n >= 8) {
            halbbandZeile(h8[k], s, 4 * m, a);
            s = a;
        }
        if (n >= 4) {
            halbbandZeile(h4[k], s, 2 * m, b);
            s = b;
        }
        halbbandZeile(lang[k], s, m, k == 0 ? l : r);
    }
}

} // namespace
} // namespace murv

#undef MURV_RUMPF
#pragma GCC diagnostic pop
