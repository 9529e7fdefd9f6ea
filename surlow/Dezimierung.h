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

// The odd history (four vectors) against the weights of one rotation, in
// the order every Halfband2 path shares.
MURV_RUMPF Welle8 punkt(const Welle8* o, const float* w)
{
    return (o[0] * lade(w) + o[1] * lade(w + 8)) + (o[2] * lade(w + 16) + o[3] * lade(w + 24));
}

// Halfband2's dot product without its sum. The new odd sample goes into
// the loaded history in the register: read back from memory right after its
// store, the wide load would stall.
MURV_RUMPF Welle8 halbbandTeil(Halfband2& f, float earlier, float later)
{
    const uint32_t c = uint32_t(f.zaehler);
    f.gerade[c & 15] = earlier;
    const float* w = kDrehung.lang[c & 31];
    const Maske8 spur = {0, 1, 2, 3, 4, 5, 6, 7};
    const int32_t platz = int32_t(c & 31);
    const Welle8 neu = Welle8{} + later;
    Welle8 o[4];
    for (int k = 0; k < 4; ++k) o[k] = wahl(spur + 8 * k == platz, neu, lade(f.ungerade + 8 * k));
    const Welle8 s = punkt(o, w);
    f.ungerade[c & 31] = later;
    f.zaehler = int32_t(c + 1);
    return s;
}

MURV_RUMPF float halbband(Halfband2& f, float earlier, float later)
{
    const Welle8 s = halbbandTeil(f, earlier, later);
    // the even tap 13 calls back (the counter has moved on by one)
    return 0.5f * f.gerade[(uint32_t(f.zaehler) - 14) & 15] + summe(s);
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

// The lane sums of two and of four vectors at once, each in summe's order
// (so each is the value summe gives).
MURV_RUMPF void summen(Welle8 a, Welle8 b, float& sa, float& sb)
{
    const Welle8 ab = __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11) +
                      __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
    const Welle8 u = ab + __builtin_shufflevector(ab, ab, 2, 3, 0, 1, 6, 7, 4, 5);
    const Welle8 w = u + __builtin_shufflevector(u, u, 1, 0, 3, 2, 5, 4, 7, 6);
    sa = w[0];
    sb = w[4];
}
MURV_RUMPF void summen(Welle8 a, Welle8 b, Welle8 c, Welle8 d, float& sa, float& sb, float& sc, float& sd)
{
    const Welle8 ab = __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11) +
                      __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
    const Welle8 cd = __builtin_shufflevector(c, d, 0, 1, 2, 3, 8, 9, 10, 11) +
                      __builtin_shufflevector(c, d, 4, 5, 6, 7, 12, 13, 14, 15);
    const Welle8 u = __builtin_shufflevector(ab, cd, 0, 1, 8, 9, 4, 5, 12, 13) +
                     __builtin_shufflevector(ab, cd, 2, 3, 10, 11, 6, 7, 14, 15);
    const Welle8 w = u + __builtin_shufflevector(u, u, 1, 0, 3, 2, 5, 4, 7, 6);
    sa = w[0];
    sc = w[2];
    sb = w[4];
    sd = w[6];
}


// Both channels' HalfbandFast on consecutive pairs (an even number of them),
// two pairs of each at a time, their four sums at once: what halbband gives.
MURV_RUMPF void halbbandPaar(HalfbandFast& fl, HalfbandFast& fr, const float* xl, const float* xr, float* yl,
                             float* yr, int paare)
{
    const Maske8 spur = {0, 1, 2, 3, 4, 5, 6, 7};
    Welle8 ol = lade(fl.ungerade), or_ = lade(fr.ungerade);
    uint32_t c = uint32_t(fl.zaehler);
    for (int i = 0; i < paare; i += 2, c += 2) {
        fl.gerade[c & 3] = xl[2 * i];
        fr.gerade[c & 3] = xr[2 * i];
        ol = wahl(spur == int32_t(c & 7), Welle8{} + xl[2 * i + 1], ol);
        or_ = wahl(spur == int32_t(c & 7), Welle8{} + xr[2 * i + 1], or_);
        const Welle8 pl0 = ol * lade(kDrehung.kurz[c & 7]), pr0 = or_ * lade(kDrehung.kurz[c & 7]);
        const uint32_t c1 = c + 1;
        fl.gerade[c1 & 3] = xl[2 * i + 2];
        fr.gerade[c1 & 3] = xr[2 * i + 2];
        ol = wahl(spur == int32_t(c1 & 7), Welle8{} + xl[2 * i + 3], ol);
        or_ = wahl(spur == int32_t(c1 & 7), Welle8{} + xr[2 * i + 3], or_);
        const Welle8 pl1 = ol * lade(kDrehung.kurz[c1 & 7]), pr1 = or_ * lade(kDrehung.kurz[c1 & 7]);
        float sl0, sl1, sr0, sr1;
        summen(pl0, pr0, pl1, pr1, sl0, sr0, sl1, sr1);
        yl[i] = 0.5f * fl.gerade[(c - 2) & 3] + sl0;
        yr[i] = 0.5f * fr.gerade[(c - 2) & 3] + sr0;
        yl[i + 1] = 0.5f * fl.gerade[(c1 - 2) & 3] + sl1;
        yr[i + 1] = 0.5f * fr.gerade[(c1 - 2) & 3] + sr1;
    }
    std::memcpy(fl.ungerade, &ol, sizeof ol);
    std::memcpy(fr.ungerade, &or_, sizeof or_);
    fl.zaehler = fr.zaehler = int32_t(c);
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

// Both channels at once (their stages in step, as they are from a note's
// start): the values dezimiere gives each.
MURV_RUMPF void dezimierePaar(Halfband2* lang, HalfbandFast* h4, HalfbandFast* h8, float* xl, float* xr, int n,
                              float& l, float& r)
{
    if (lang[0].zaehler != lang[1].zaehler || h4[0].zaehler != h4[1].zaehler || h8[0].zaehler != h8[1].zaehler) {
        l = dezimiere(lang[0], h4[0], h8[0], xl, n);
        r = dezimiere(lang[1], h4[1], h8[1], xr, n);
        return;
    }
    // Each stage's results in locals of its own (kept in registers, not
    // read back from memory the stages also write).
    float al[4], ar[4], bl[2], br[2];
    if (n >= 8) {
        halbbandPaar(h8[0], h8[1], xl, xr, al, ar, 4);
        xl = al;
        xr = ar;
        n = 4;
    }
    if (n == 4) {
        halbbandPaar(h4[0], h4[1], xl, xr, bl, br, 2);
        xl = bl;
        xr = br;
        n = 2;
    }
    if (n == 2) {
        const float gl = lang[0].gerade[(uint32_t(lang[0].zaehler) - 13) & 15];
        const float gr = lang[1].gerade[(uint32_t(lang[1].zaehler) - 13) & 15];
        const float l0 = xl[0], l1 = xl[1], r0 = xr[0], r1 = xr[1];
        const Welle8 sl = halbbandTeil(lang[0], l0, l1), sr = halbbandTeil(lang[1], r0, r1);
        float a, b;
        summen(sl, sr, a, b);
        l = 0.5f * gl + a;
        r = 0.5f * gr + b;
        return;
    }
    l = xl[0];
    r = xr[0];
}

// Both channels' Halfband2 over m consecutive pairs, the odd histories kept
// in registers between the calls: what m calls of dezimierePaar's last stage give.
MURV_RUMPF void halbbandPaarBlock(Halfband2& fl, Halfband2& fr, const float* xl, const float* xr, float* yl, float* yr,
                                  int m)
{
    const Maske8 spur = {0, 1, 2, 3, 4, 5, 6, 7};
    Welle8 ol[4], or_[4];
    for (int k = 0; k < 4; ++k) {
        ol[k] = lade(fl.ungerade + 8 * k);
        or_[k] = lade(fr.ungerade + 8 * k);
    }
    uint32_t c = uint32_t(fl.zaehler);
    for (int i = 0; i < m; ++i, ++c) {
        const float gl = fl.gerade[(c - 13) & 15], gr = fr.gerade[(c - 13) & 15];
        fl.gerade[c & 15] = xl[2 * i];
        fr.gerade[c & 15] = xr[2 * i];
        const float* w = kDrehung.lang[c & 31];
        const int32_t platz = int32_t(c & 31);
        const Welle8 nl = Welle8{} + xl[2 * i + 1], nr = Welle8{} + xr[2 * i + 1];
        for (int k = 0; k < 4; ++k) {
            ol[k] = wahl(spur + 8 * k == platz, nl, ol[k]);
            or_[k] = wahl(spur + 8 * k == platz, nr, or_[k]);
        }
        const Welle8 sl = punkt(ol, w), sr = punkt(or_, w);
        float a, b;
        summen(sl, sr, a, b);
        yl[i] = 0.5f * gl + a;
        yr[i] = 0.5f * gr + b;
    }
    for (int k = 0; k < 4; ++k) {
        std::memcpy(fl.ungerade + 8 * k, &ol[k], sizeof ol[k]);
        std::memcpy(fr.ungerade + 8 * k, &or_[k], sizeof or_[k]);
    }
    fl.zaehler = fr.zaehler = int32_t(c);
}

// m host samples' n steps each (sample k's at x + k·n) down to m outputs per
// channel, each stage over the whole block: what m calls of dezimierePaar
// give (each stage's state is its own, so the order of the stages' calls
// does not matter). x is overwritten. n ≥ 2, m·n ≤ 256.
MURV_RUMPF void dezimiereBlock(Halfband2* lang, HalfbandFast* h4, HalfbandFast* h8, float* xl, float* xr, int n, int m,
                               float* l, float* r)
{
    if (lang[0].zaehler != lang[1].zaehler || h4[0].zaehler != h4[1].zaehler || h8[0].zaehler != h8[1].zaehler) {
        for (int k = 0; k < m; ++k) {
            l[k] = dezimiere(lang[0], h4[0], h8[0], xl + k * n, n);
            r[k] = dezimiere(lang[1], h4[1], h8[1], xr + k * n, n);
        }
        return;
    }
    alignas(32) float al[128], ar[128];
    if (n >= 8) {
        halbbandPaar(h8[0], h8[1], xl, xr, al, ar, 4 * m);
        xl = al;
        xr = ar;
        n = 4;
    }
    if (n == 4) {
        halbbandPaar(h4[0], h4[1], xl, xr, xl, xr, 2 * m);
        n = 2;
    }
    halbbandPaarBlock(lang[0], lang[1], xl, xr, l, r, m);
}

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

// The same with the plain decimators (the same bits in every build).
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

} // namespace
} // namespace murv

#undef MURV_RUMPF
#pragma GCC diagnostic pop
