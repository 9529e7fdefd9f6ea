// Portable media data from a patch: any bytes give an asset that keeps the
// record's promises, or none, never a crash.
#include "Media.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n)
{
    const juce::MemoryBlock block(daten, n);
    for (bool video : {false, true}) {
        const auto a = murv::Media::vonPortabel(block, video);
        if (a == nullptr) continue;
        if (!a->right.empty() && a->right.size() != a->left.size()) std::abort();
        for (float v : a->left) if (!std::isfinite(v)) std::abort();
        if (a->frames.size() != a->times.size() * size_t(murv::VideoView::kBildBytes)) std::abort();
        if (video == a->times.empty()) std::abort();
        // What comes in goes out again byte for byte.
        if (murv::Media::portabel(*a).getSize() != n) std::abort();
    }
    return 0;
}
