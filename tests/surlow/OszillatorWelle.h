// The shape pieces both plain oscillator copies of the tests share, written
// step by step: the quarter-period sine, the corner corrections and the
// morphing shape.
#pragma once

#include <algorithm>
#include <cmath>

namespace {
namespace oszwelle {

// Computes one sample of a morphing oscillator shape from a phase in 0 to 1. wave bends the phase
// around a movable midpoint d, takes its pieces from sin2pi, blep and blamp, and blends two
// neighbouring shapes. No state is kept here, so the phase comes from the caller.
inline float sin2pi(float x)
{
    // 12582912 is 1.5 times 2 to the 23rd, where floats lie one apart, so the sum rounds x to a
    // whole number. 0.7 becomes -0.3, then folds to -0.2.
    x -= (x + 12582912.0f) - 12582912.0f;
    if (x > 0.25f) x = 0.5f - x;
    else if (x < -0.25f) x = -0.5f - x;
    const float w = 6.28318530717959f * x, w2 = w * w, w4 = w2 * w2, w8 = w4 * w4;
    const float a = 1.0f - w2 * (1.0f / 6), b = 1.0f / 120 - w2 * (1.0f / 5040);
    const float c = 1.0f / 362880 - w2 * (1.0f / 39916800);
    return w * ((a + w4 * b) + w8 * c);
}

inline float blep(float x, float h, float ih)
{
    if (x < h) {
        const float r = x * ih;
        return 2.0f * r - r * r - 1.0f;
    }
    if (x > 1.0f - h) {
        const float r = (x - 1.0f) * ih;
        return r * r + 2.0f * r + 1.0f;
    }
    return 0.0f;
}

inline float blamp(float x, float h, float ih)
{
    if (x < h) {
        const float r = 1.0f - x * ih;
        return r * r * r * (1.0f / 6.0f);
    }
    if (x > 1.0f - h) {
        const float r = (x - 1.0f) * ih + 1.0f;
        return r * r * r * (1.0f / 6.0f);
    }
    return 0.0f;
}

inline float wave(float phase, float morph, float symmetry, float dt)
{
    constexpr float kPi = 3.14159265358979f;
    float h = std::min(dt, 0.45f);
    if (dt < 0.000001f) h = 0.000001f;
    // Each part of the cycle stays longer than h, so a ramp ends before the next corner; with h
    // 0.45, d stays in 0.4725 to 0.5275.
    const float unten = std::max(1.05f * h, 0.1f), oben = std::min(1.0f - 1.05f * h, 0.9f);
    const float d = std::max(std::min(0.1f + 0.8f * symmetry, oben), unten);
    const float ih = 1.0f / h, id = 1.0f / d, i1d = 1.0f / (1.0f - d);
    float u, vorzeichen;
    if (phase < d) {
        u = 0.5f * phase * id;
        vorzeichen = 1.0f;
    } else {
        u = 0.5f + 0.5f * (phase - d) * i1d;
        vorzeichen = -1.0f;
    }
    float q = 1.0f + phase - d;
    if (q >= 1.0f) q -= 1.0f;
    const float A = blamp(phase, h, ih), B = blamp(q, h, ih);
    const float s = id - i1d;
    const float k = morph < 0.0f ? 0.0f : 3.0f * std::min(morph, 1.0f);
    // The cap at 2 keeps form(i + 1) in range: morph 1 gives i 2 and blend 1.
    const int i = std::min(int(k), 2);
    const auto form = [&](int j) {
        switch (j) {
        case 0: return sin2pi(u) + kPi * s * h * (A + B);
        case 1: return 1.0f - 4.0f * std::fabs(u - 0.5f) + 2.0f * h * id * i1d * (A - B);
        case 2: return 2.0f * u - 1.0f - blep(phase, h, ih) + s * h * (A - B);
        default: return vorzeichen + blep(phase, h, ih) - blep(q, h, ih);
        }
    };
    const float a = form(i), b = form(i + 1);
    return a + (b - a) * (k - float(i));
}

inline double bruch(double x) { return x - std::floor(x); }

} // namespace oszwelle
} // namespace
