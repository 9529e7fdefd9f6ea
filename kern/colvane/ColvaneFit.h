// The sample fitter: finds the Colvane parameters and lattice gains whose
// rendered note sounds closest to a short mono sample at 48 kHz. Blocking,
// deterministic for the same input and options, whatever the thread count.
#pragma once

#include "ColvaneKern.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace qivcolvane {

struct FitOptions {
    int32_t generations = 48;            // 0 or less: seeds and polish only
    int32_t population = 18;             // clamped to 6..128
    int32_t threads = 0;                 // 0 or less: chosen by the hardware
    double maxSeconds = 1.0;             // longest stretch used, finite and > 0
    const std::atomic<bool>* cancel = nullptr;
};

struct FitResult {
    bool ok = false;
    float f0Hz = 110.0f;
    int32_t midiNote = 45;
    float fineSemis = 0.0f;
    float inharmonicity = 0.0f;
    float initialLoss = 0.0f;
    float finalLoss = 0.0f;
    double elapsedMs = 0.0;
    int32_t evaluations = 0;
    std::array<float, kAnzahlParam> params {};
    std::array<float, kPartials> latticeDb {};
    std::array<uint8_t, kPartials> latticePin {};
    std::vector<float> target;

    FitResult() = default;
    FitResult(const FitResult&) = default;
    FitResult(FitResult&&) = default;
    FitResult& operator=(const FitResult&) = default;
    // Copies every field and moves only the (possibly large) target.
    FitResult& operator=(FitResult&& o) noexcept;
};

FitResult fitSampleToColvane(const float* samples, int count, const FitOptions& options);

// One note of length samples from a cleared engine: velocity 54, released at
// trunc(0.82 x length), rendered in blocks of at most 512 that never cross the
// release.
void renderFitNote(ColvaneKern& engine, int note, float pitchOffset, int length, std::vector<float>& left,
                   std::vector<float>& right);

// Sets parameters 0..44, the lattice, pins and fine tune of a finished result.
void applyFitToKern(ColvaneKern& engine, const FitResult& r);

constexpr int kFitDim = 51;

// Candidate vector (51 values in 0..1) to plain parameters and lattice dB.
void decodeCandidate(const ColvaneKern& engine, const float* candidate, std::array<float, kAnzahlParam>& params,
                     std::array<float, kPartials>& latticeDb);

} // namespace qivcolvane
