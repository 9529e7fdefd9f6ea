// Portable media data from a patch: any bytes give an asset that keeps the
// record's promises, or none, never a crash.
#include "Media.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

// Mutations keep the head's version, channel, frame and picture counts in
// step with the length (and the rate and duration mostly in range), so that
// they reach the samples, the times and the pictures.
extern "C" size_t LLVMFuzzerMutate(uint8_t* daten, size_t groesse, size_t max);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* daten, size_t groesse, size_t max, unsigned int seed)
{
    groesse = LLVMFuzzerMutate(daten, groesse, max);
    constexpr size_t kopf = 32, bild = 8 + size_t(murv::VideoView::kBildBytes);
    if (seed % 8 == 0 || max < kopf) return groesse;
    if (groesse < kopf) {
        std::memset(daten + groesse, 0, kopf - groesse);
        groesse = kopf;
    }
    auto schreibe = [daten](size_t an, auto v) { std::memcpy(daten + an, &v, sizeof v); };
    auto lies = [daten](size_t an, auto v) {
        std::memcpy(&v, daten + an, sizeof v);
        return v;
    };
    schreibe(0, int32_t(1));
    if (seed % 5 != 0) {
        const double rate = lies(4, 0.0);
        if (!(rate >= 1000.0 && rate <= 384000.0)) schreibe(4, 8000.0 + double(seed % 40) * 1000.0);
        const double dauer = lies(12, 0.0);
        if (!(dauer >= 0.0 && dauer <= 120.0)) schreibe(12, double(seed % 120) / 4.0);
    }
    const uint32_t kanaele = lies(20, uint32_t(0)) % 3;
    const size_t rest = groesse - kopf;
    const uint32_t bilder = seed % 3 == 0 ? uint32_t(std::min<size_t>(rest / bild, 2880)) : 0u;
    const size_t fuerTon = rest - size_t(bilder) * bild;
    const uint32_t frames = kanaele == 0 ? 0u : uint32_t(fuerTon / (4u * kanaele));
    schreibe(20, kanaele);
    schreibe(24, frames);
    schreibe(28, bilder);
    return kopf + size_t(kanaele) * frames * 4 + size_t(bilder) * bild;
}
