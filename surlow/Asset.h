// A decoded medium of a Surlow slot: a sample or a film, immutable once a
// slot has published it. No JUCE here.
#pragma once

#include "Ansichten.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace murv {

struct Asset {
    static constexpr int kSpitzen = 128;
    std::string path;          // absolute file path or a factory key ("factory:wood")
    std::string hash;          // SHA-256 of the source bytes, 64 lowercase hex digits
    std::vector<float> left;   // first channel; empty for a film
    std::vector<float> right;  // second channel; empty for mono and for a film
    std::vector<uint8_t> frames;  // VideoView::kBildBytes per frame
    std::vector<double> times;    // start time of each frame, non-decreasing
    bool portable = false;     // came in as portable data inside a patch
    double rate = 48000.0;
    double duration = 0.0;     // film length in seconds; 0 for audio
    std::array<float, kSpitzen> peaks{};

    // How far past full scale a sample may reach: float files may go over 1,
    // but one wild value would hold the voices, sends and limiter for seconds.
    static constexpr float kGrenze = 4.0f;

    // Non-finite samples become 0, the rest stay within ±kGrenze; then the
    // 128-point overview over both channels.
    void saeubereUndSpitzen()
    {
        for (auto* kanal : {&left, &right})
            for (float& v : *kanal)
                v = std::isfinite(v) ? std::clamp(v, -kGrenze, kGrenze) : 0.0f;
        peaks.fill(0.0f);
        const size_t n = left.size();
        for (size_t j = 0; j < n; ++j) {
            const size_t k = static_cast<size_t>((static_cast<uint64_t>(j) * kSpitzen) / n);
            float m = std::fabs(left[j]);
            if (j < right.size()) m = std::fmax(m, std::fabs(right[j]));
            if (m > peaks[k]) peaks[k] = m;
        }
    }
};

// The audio thread's views of an acquired asset (null gives the empty view).
inline SampleView sampleView(const Asset* a)
{
    SampleView v;
    if (a == nullptr) return v;
    v.left = a->left.empty() ? nullptr : a->left.data();
    v.right = a->right.empty() ? nullptr : a->right.data();
    v.frames = static_cast<int64_t>(a->left.size());
    v.rate = a->rate;
    return v;
}

inline VideoView videoView(const Asset* a)
{
    VideoView v;
    if (a == nullptr) return v;
    v.frames = a->frames.empty() ? nullptr : a->frames.data();
    v.times = a->times.empty() ? nullptr : a->times.data();
    v.count = static_cast<int32_t>(a->times.size());
    v.duration = a->duration;
    return v;
}

} // namespace murv
