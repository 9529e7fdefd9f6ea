// Fuzzed bytes through the FFmpeg reader: open, then block reads forward and
// back. Inputs whose first byte picks a container start get it in front.
#include "FfmpegFormat.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const std::string kAnfaenge[] = {
    std::string(),
    std::string("\xFF\xFB\x90\x64", 4),
    std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10),
    std::string("caff\x00\x01\x00\x00", 8),
    std::string("\x00\x00\x00\x18" "ftypM4A \x00\x00\x00\x00" "M4A mp42", 24),
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n)
{
    if (n < 1)
        return 0;
    std::string bytes = kAnfaenge[daten[0] % (sizeof(kAnfaenge) / sizeof(kAnfaenge[0]))];
    bytes.append(reinterpret_cast<const char*>(daten + 1), n - 1);
    qivvst::FfmpegFormat format;
    std::unique_ptr<juce::AudioFormatReader> leser(
        format.createReaderFor(new juce::MemoryInputStream(bytes.data(), bytes.size(), false), true));
    if (leser == nullptr)
        return 0;
    const int kanaele = static_cast<int>(std::min(leser->numChannels, 8u));
    constexpr int kBlock = 4096;
    std::vector<float> puffer(static_cast<size_t>(kanaele) * kBlock);
    std::vector<float*> z(static_cast<size_t>(kanaele));
    for (int c = 0; c < kanaele; ++c)
        z[static_cast<size_t>(c)] = puffer.data() + static_cast<size_t>(c) * kBlock;
    const juce::int64 ende = std::min<juce::int64>(leser->lengthInSamples, 64 * kBlock);
    for (juce::int64 pos = 0; pos < ende; pos += kBlock)
        leser->read(z.data(), kanaele, pos, kBlock);
    leser->read(z.data(), kanaele, ende / 3, kBlock); // backwards: a fresh pass
    return 0;
}
