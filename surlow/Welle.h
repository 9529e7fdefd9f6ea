// The voice oscillator's shape: sine, triangle, saw and pulse with a movable
// corner, each corrected by polyBLEP/polyBLAMP so that the corners do not
// alias, and a continuous morph through the four. Internal to the voice (and
// its test): everything here has internal linkage.
#pragma once

#include <algorithm>
#include <cmath>

namespace murv {
namespace {

inline float welleBlep(float x, float h)
{
    if (x < h) {
        const float r = x / h;
        return 2.0f * r - r * r - 1.0f;
    }
    if (x > 1.0f - h) {
        const float r = (x - 1.0f) / h;
        return r * r + 2.0f * r + 1.0f;
    }
    return 0.0f;
}

inline float welleBlamp(float x, float h)
{
    if (x < h) {
        const float r = 1.0f - x / h;
        return r * r * r / 6.0f;
    }
    if (x > 1.0f - h) {
        const float r = (x - 1.0f) / h + 1.0f;
        return r * r * r / 6.0f;
    }
    return 0.0f;
}

inline float wave(float phase, float morph, float symmetry, float dt)
{
    constexpr float kPi = 3.14159265358979f;
    float h = std::min(dt, 0.45f);
    if (dt < 0.000001f) h = 0.000001f;
    const float unten = std::max(1.05f * h, 0.1f), oben = std::min(1.0f - 1.05f * h, 0.9f);
    const float d = std::max(std::min(0.1f + 0.8f * symmetry, oben), unten);
    float u, vorzeichen;
    if (phase < d) {
        u = 0.5f * phase / d;
        vorzeichen = 1.0f;
    } else {
        u = 0.5f + 0.5f * (phase - d) / (1.0f - d);
        vorzeichen = -1.0f;
    }
    float q = 1.0f + phase - d;
    q -= std::floor(q);
    const float A = welleBlamp(phase, h), B = welleBlamp(q, h);
    const float s = 1.0f / d - 1.0f / (1.0f - d);
    const float form[4] = {
        std::sin(2.0f * kPi * u) + kPi * s * h * (A + B),
        1.0f - 4.0f * std::fabs(u - 0.5f) + 2.0f * h / (d * (1.0f - d)) * (A - B),
        2.0f * u - 1.0f - welleBlep(phase, h) + s * h * (A - B),
        vorzeichen + welleBlep(phase, h) - welleBlep(q, h),
    };
    const float k = morph < 0.0f ? 0.0f : 3.0f * std::min(morph, 1.0f);
    const int i = std::min(int(k), 2);
    return form[i] + (form[i + 1] - form[i]) * (k - float(i));
}

} // namespace
} // namespace murv
