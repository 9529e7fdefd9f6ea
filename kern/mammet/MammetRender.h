// The Mammet offline re-render: its order (Job), its outcome (Result), the
// analysed segments and the whole render from source to finished channels.
// Runs on the render worker only; everything here allocates freely.
#pragma once

#include "MammetDehnen.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace qivtarn::mammet {

// Time shift of one event group, seconds.
struct Edit {
    double shift = 0;
};

struct Job {
    double width = 30;
    double thresh = -40;
    double group = 0.05;
    int32_t order = 0;
    double unfold = 0;
    double scatter = 0;
    double copies = 0;
    double spacing = 0.25;
    double poly = 0;
    double rest = 0;
    std::map<int32_t, Edit> edits;
    std::vector<int32_t> solo;
    double timeAmount = 1;
    double protectBelow = 0;
    double grid = 0;
    double quantize = 0;
    double swing = 0;
    double spread = 0;
    uint64_t seed = 1;
    int32_t renderEngine = 0;
    double phaseScale = 1;
    double transientKeep = 0;
    bool levelMatch = true;
    bool follow = false;
    int32_t pitchMode = 0;
    bool autoPitch = true;
    double sourceNote = 60;
    bool scaleModel = false;
    double scaleAmount = 1;
    double noiseKeep = 1;
    double attackKeep = 0;
    double scaleRoot = 60;
    std::vector<double> scaleCents = {0, 1200};
    double scalePeriod = 1200;
    double targetDuration = 0;
};

// One spectral component of the whole-signal transform.
struct Seg {
    int64_t lo = 0;
    int64_t hi = 0; // inclusive
    int64_t peak = 0;
    double freq = 0;
    double level = 0;
    double time = 0; // seconds from the start of the transformed buffer
    int32_t group = 0;
};

// A segment as the page shows it.
struct SegInfo {
    double loHz = 0;
    double hiHz = 0;
    double freqHz = 0;
    double time = 0;
    double newTime = 0;
    double levelDb = 0;
    int32_t group = 0;
};

struct Result {
    int32_t rate = 48000;
    std::vector<std::vector<float>> audio;
    double sourceSeconds = 0;
    double outputSeconds = 0;
    int64_t fftSize = 0;
    std::vector<SegInfo> segments;
    std::vector<float> spectrum;
    int32_t groupCount = 0;
    std::vector<double> onsets;
    std::vector<float> overview;
    bool follow = false;
    double shiftSemitones = 0;
    double sourceNote = 0;
    double renderSeconds = 0;
    std::string message;
};

static_assert(std::is_nothrow_move_constructible_v<Result> && std::is_nothrow_move_assignable_v<Result>);
static_assert(std::is_nothrow_move_constructible_v<Job>);

// Renders `frameCount` frames of 1 or 2 planar channels; false with
// `result.message` set on failure. `cancel` (may be null) is polled after
// the analysis and after every rebuilt channel.
bool mammetRender(const float* const* channels, int channelCount, int64_t frameCount, int rate, const Job& job,
                  Result& result, const std::atomic<bool>* cancel);

// Nearest note of the scale (root in semitones, steps and period in cents).
std::vector<double> naechsteSkala(const std::vector<double>& notes, double root, const std::vector<double>& steps,
                                  double period);
// Partials moved onto the job's scale, shifted by `shift` semitones first;
// every channel comes back as long as channel 0.
Kanaele retuneKern(const Kanaele& channels, int rate, const Job& job, double shift, std::string& summary);

} // namespace qivtarn::mammet
