// The stages around Tinctor's engines: the arpeggio gate, the bass sine and
// the colour stages of the wet signal (three-band compressor, frequency
// shifter, vowel filter, wobble low-pass, crusher). Plain value types, so
// each stage can be driven and measured on its own.
#pragma once

#include "TinctorFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tinctor {

inline float folgeAufAb(float w, float x, float auf, float ab) { return w + (x > w ? auf : ab) * (x - w); }

// ---- Arpeggio -------------------------------------------------------------

namespace arp {

inline int mod(int64_t t, int m) { return int(((t % m) + m) % m); }

// Outside in: 0, N-1, 1, N-2, ...
inline int falte(int x, int N) { return (x & 1) == 0 ? x / 2 : (N - 1) - (x - 1) / 2; }

inline uint32_t hash(int64_t t)
{
    uint32_t x = uint32_t(int32_t(t)) * 0x9E3779B1u + 17u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The voice that step t selects in mode m (1..4, 6..8), N >= 2 voices.
inline int wahl(int m, int N, int64_t t)
{
    const int Q = 2 * N - 2;
    switch (m) {
    case 1: return mod(t, N);
    case 2: return N - 1 - mod(t, N);
    case 3: {
        const int x = mod(t, Q);
        return x < N ? x : Q - x;
    }
    case 4: return int(hash(t) % uint32_t(N));
    case 6: return falte(mod(t, N), N);
    case 7: return falte(N - 1 - mod(t, N), N);
    case 8: {
        const int y = mod(t, Q);
        return falte(y < N ? y : Q - y, N);
    }
    default: return 0;
    }
}

// Gain targets of the eight voices for step s at phase p (0..1).
inline void ziele(int m, int N, int64_t s, int o, float p, float* ziel)
{
    const float gate = p < 0.5f ? 1.0f : 0.0f;
    for (int v = 0; v < 8; ++v) {
        if (v >= N) ziel[v] = 0.0f;
        else if (N < 2 || m == 0) ziel[v] = m == 5 ? gate : 1.0f;
        else if (m == 5) ziel[v] = gate;
        else {
            const bool an = v == wahl(m, N, s) || (o >= 1 && v == wahl(m, N, s + o)) ||
                            (o >= 2 && v == wahl(m, N, s + 2 * o));
            ziel[v] = an ? 1.0f : 0.0f;
        }
    }
}

} // namespace arp

// ---- Bass sine ------------------------------------------------------------

struct Bass {
    double phase = 0, tonhoehe = 0, ziel = 0;
    float huelle = 0, gain = 0;
    bool an = false;

    // Once per sub-block: lane pitch (log2 Hz) or off.
    void teil(bool ein, double log2Hz)
    {
        an = ein;
        if (!ein) return;
        ziel = log2Hz;
        if (gain < 0.001f) tonhoehe = ziel;
    }
    // Replaces part of the low band sum by the sine; p is the raw input peak.
    float tick(float p, float tiefSumme)
    {
        huelle = folgeAufAb(huelle, p, 0.010362625f, 0.00034713745f);
        if (!an && gain <= 0.00001f) return tiefSumme;
        gain += 0.0010411143f * ((an ? 1.0f : 0.0f) - gain);
        tonhoehe += (ziel - tonhoehe) * 0.001734614372253418;
        phase += std::exp2(tonhoehe) / 48000.0;
        if (phase >= 1.0) phase -= 1.0;
        const float b = 1.4f * huelle * float(std::sin(6.283185307179586 * phase));
        return tiefSumme + gain * (b - tiefSumme);
    }
    void null() { *this = Bass{}; }
};

// ---- Three-band compressor ------------------------------------------------

// Gain in dB of one band at detector level L (dBFS), before the amount.
inline float ottGainDb(float L)
{
    if (L > -20.0f) return -0.75f * (L + 20.0f);
    if (L > -80.0f && L < -40.0f) return std::min((-40.0f - L) * 0.6667f, 18.0f);
    return 0.0f;
}

struct Ott {
    Weiche w88[2], w2500[2], allpass[2];
    float huelle[3] = {};

    Ott()
    {
        for (int c = 0; c < 2; ++c) {
            w88[c].setze(88.0f);
            w2500[c].setze(2500.0f);
            allpass[c].setze(2500.0f);
        }
    }
    // One stereo sample with smoothed amount a.
    void tick(float& l, float& r, float a)
    {
        float* x[2] = {&l, &r};
        float b[2][3];
        for (int c = 0; c < 2; ++c) {
            float tief, rest;
            w88[c].tick(*x[c], tief, rest);
            w2500[c].tick(rest, b[c][1], b[c][2]);
            b[c][0] = allpass[c].allpass(tief);
        }
        const float misch = std::min(50.0f * a, 1.0f);
        if (a <= 0.001f) {
            for (int c = 0; c < 2; ++c) *x[c] += (b[c][0] + b[c][1] + b[c][2] - *x[c]) * misch;
            return;
        }
        float g[3];
        for (int i = 0; i < 3; ++i) {
            huelle[i] = folgeAufAb(huelle[i], std::max(std::fabs(b[0][i]), std::fabs(b[1][i])), 0.0069203973f,
                                   0.00026035309f);
            const float L = 20.0f * std::log10(huelle[i] + 1e-9f);
            g[i] = std::pow(10.0f, ottGainDb(L) * a / 20.0f);
        }
        for (int c = 0; c < 2; ++c) {
            const float y = b[c][0] * g[0] + b[c][1] * g[1] + b[c][2] * g[2];
            *x[c] += (y - *x[c]) * misch;
        }
    }
    void null()
    {
        for (int c = 0; c < 2; ++c) {
            w88[c].null();
            w2500[c].null();
            allpass[c].null();
        }
        huelle[0] = huelle[1] = huelle[2] = 0;
    }
};

// ---- Frequency shifter ----------------------------------------------------

// Moves every frequency by -hz: a positive shift lowers.
struct Schieber {
    Hilbert h[2];
    double phi = 0;

    void tick(float& l, float& r, float sigma, float hz)
    {
        const float co = float(std::cos(phi)), si = float(std::sin(phi));
        float* x[2] = {&l, &r};
        for (int c = 0; c < 2; ++c) {
            float re, im;
            h[c].tick(*x[c], re, im);
            const float y = co * re - si * im;
            *x[c] += sigma * (y - *x[c]);
        }
        phi += 6.283185307179586 * hz / 48000.0;
        if (phi >= 6.283185307179586) phi -= 6.283185307179586;
        else if (phi < 0.0) phi += 6.283185307179586;
    }
    void null()
    {
        h[0].null();
        h[1].null();
        phi = 0;
    }
};

// ---- Vowel filter ---------------------------------------------------------

// Centre of the vowel pair from the mean voice pitch (log2 Hz): the mean's
// pitch class, placed in 500..1000 Hz.
inline float vokalMitte(double mu)
{
    double f = std::exp2(mu - std::floor(mu)) * 512.0;
    while (f >= 1000.0) f *= 0.5;
    while (f < 500.0) f *= 2.0;
    return float(f);
}

struct Vokal {
    Svf bp[2][2];
    float alpha = 0;

    // Sub-block: mean pitch mu, smoothed vowel v, width factor from wobble.
    void setze(double mu, float v, float breiteFaktor)
    {
        const float f0 = vokalMitte(mu);
        const float beta = ((1.0f - v) * 1.6f + 0.15f) * breiteFaktor;
        for (int c = 0; c < 2; ++c) {
            bp[c][0].setzeK(f0 * std::exp2(-beta), 0.25f);
            bp[c][1].setzeK(f0 * std::exp2(beta), 0.25f);
        }
        alpha = std::min(4.0f * v, 1.0f);
    }
    float tick(int c, float x)
    {
        const float y = 1.2f * (bp[c][0].k * bp[c][0].tick(x).bp + bp[c][1].k * bp[c][1].tick(x).bp);
        return x + (y - x) * alpha;
    }
    void null()
    {
        for (auto& k : bp)
            for (auto& s : k) s.null();
    }
};

// ---- Wobble low-pass ------------------------------------------------------

constexpr float kLog2_16000 = 13.965784f;

// Cut-off at LFO value lambda, depth w (0..1), split frequency in Hz.
inline float wobbleHz(float lambda, float w, float split)
{
    const float spanne = kLog2_16000 - std::log2(std::max(1.5f * split, 120.0f));
    return std::exp2(kLog2_16000 - (1.0f - lambda) * w * spanne);
}

struct Wobble {
    Svf lp[2];
    float tiefe = 0, lambda = 0;
    bool aktiv = false;

    Wobble() { ruhe(); }
    void ruhe()
    {
        for (auto& s : lp) s.setzeK(16000.0f, 0.9090909f);
    }
    // Sub-block: target wobble/100 (-1..1), smoothed value omega, arpeggio phase p.
    void setze(float zielWert, float omega, float p, float split)
    {
        const float w = std::fabs(omega);
        tiefe = std::min(30.0f * w, 1.0f);
        aktiv = std::fabs(zielWert) > 0.0001f || w > 0.0001f;
        if (!aktiv) {
            lambda = 0;
            ruhe();
            return;
        }
        lambda = omega > 0.0f ? 0.5f - 0.5f * std::cos(6.2831853f * p) : 1.0f - p;
        const float hz = wobbleHz(lambda, w, split);
        for (auto& s : lp) s.setzeK(hz, 0.9090909f);
    }
    float tick(int c, float x)
    {
        const float y = lp[c].tick(x).lp;
        return aktiv ? x + (y - x) * tiefe : x;
    }
    void null()
    {
        lp[0].null();
        lp[1].null();
    }
};

// ---- Crusher --------------------------------------------------------------

struct Crush {
    Svf lp[2];
    float zaehler = 0;
    float halt[2] = {};

    void setze(float c)
    {
        for (auto& s : lp) s.setzeK((1.0f - 0.7f * c) * 16000.0f, 1.4142135f);
    }
    void tick(float& l, float& r, float c)
    {
        const float H = 14.0f * c * c + 1.0f;
        zaehler += 1.0f;
        if (zaehler >= H) {
            zaehler -= H;
            const float q = std::exp2(14.0f - 12.0f * c);
            halt[0] = std::floor(l * q + 0.5f) / q;
            halt[1] = std::floor(r * q + 0.5f) / q;
        }
        const float m = std::min(10.0f * c, 1.0f);
        l += (lp[0].tick(halt[0]).lp - l) * m;
        r += (lp[1].tick(halt[1]).lp - r) * m;
    }
    void null()
    {
        lp[0].null();
        lp[1].null();
        zaehler = 0;
        halt[0] = halt[1] = 0;
    }
};

} // namespace tinctor
