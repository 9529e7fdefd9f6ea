// The gesture loop's state text and its hand-over between the thread that
// saves or restores it and the audio thread.
#pragma once

#include "gen/TriskKern.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace qivtarn::trisk {

// "index:value;" for every value that is not 0, written the same way in
// every locale.
std::string gesteZuText(const float* werte);

// Reads such a text into 768 values that start at 0. Reading stops at the
// first malformed entry, keeping what came before; indices outside 0..767
// and values that are not finite are skipped.
void textZuGeste(const std::string& text, float* werte);

// Texts arrive through one seqlock-guarded slot, the audio thread's gesture
// leaves through another. The audio thread never waits: a torn read is
// retried at its next block; the other thread retries its own reads.
class GesteTausch {
public:
    // Other threads.
    void bringe(const float* werte);
    std::string text() const;

    // Audio thread: takes a text that arrived, true when it did.
    bool hole(float* werte);
    // Audio thread: publishes the gesture as it is now.
    void veroeffentliche(const float* werte);

private:
    mutable std::mutex schreiber; // between the non-audio callers only
    std::atomic<uint32_t> einSeq{0};
    std::atomic<uint32_t> einNr{0};
    std::atomic<uint32_t> angewandt{0};
    uint32_t geholt = 0; // audio thread
    std::atomic<float> ein[trgen::kGesteWerte]{};
    std::atomic<uint32_t> ausSeq{0};
    std::atomic<float> aus[trgen::kGesteWerte]{};
};

} // namespace qivtarn::trisk
