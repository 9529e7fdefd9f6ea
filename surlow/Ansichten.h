// What the audio thread reads of a system's media: views into a decoded asset,
// valid from the slot's acquisition at a block's start until its release at
// the block's end. No JUCE here.
#pragma once

#include <cstdint>

namespace murv {

// The system's sample, as its voices play it.
struct SampleView {
    const float* left = nullptr;   // null without samples
    const float* right = nullptr;  // null for mono: the left data serves both
    int64_t frames = 0;            // size of left
    double rate = 48000.0;         // the sample's own rate in Hz
};

// The system's film, as its world reads it: 96 × 64 luminance bytes per
// frame, row by row from the top, frames one after another.
struct VideoView {
    static constexpr int kBreite = 96, kHoehe = 64, kBildBytes = kBreite * kHoehe;
    const uint8_t* frames = nullptr;  // null when empty
    const double* times = nullptr;    // start time of each frame, ascending; null when empty
    int32_t count = 0;                // number of frame times
    double duration = 0.0;            // seconds
};

} // namespace murv
