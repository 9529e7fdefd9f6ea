// Arbitrary bytes as a saved state, then a playing block (so that the song,
// diamond and Tonnetz just read are used), a save and a round trip. Most
// inputs get a valid magic and version in front (chosen by the first byte), so
// that the fuzzer spends its time in the readers behind them.
#include "MaestrelProcessor.h"

#include <cstring>
#include <vector>

namespace {

// A host that plays, at a bar the input's last byte picks.
struct Kopf : juce::AudioPlayHead {
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo i;
        i.setIsPlaying(true);
        i.setPpqPosition(ppq);
        i.setBpm(120.0);
        i.setTimeSignature(TimeSignature { 4, 4 });
        return i;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static qivvst::MaestrelProcessor p;
    static Kopf kopf;
    static const bool bereit = (p.prepareToPlay(48000.0, 64), p.setPlayHead(&kopf), true);
    (void) bereit;
    kopf.ppq = size > 0 ? 2.0 * data[size - 1] : 0.0;
    std::vector<uint8_t> block;
    if (size > 0 && data[0] < 0xF0) {
        const uint8_t kopf[8] = { 'C', 'V', 'I', 'Q', (uint8_t)(1 + data[0] % 3), 0, 0, 0 };
        block.assign(kopf, kopf + 8);
        block.insert(block.end(), data + 1, data + size);
    } else {
        block.assign(data, data + size);
    }
    p.setStateInformation(block.data(), (int)block.size());
    juce::AudioBuffer<float> audio(2, 64);
    juce::MidiBuffer midi;
    p.processBlock(audio, midi);
    juce::MemoryBlock mb;
    p.getStateInformation(mb);
    // Whatever was read, its saved form restores to the same bytes.
    static qivvst::MaestrelProcessor q;
    q.setStateInformation(mb.getData(), (int)mb.getSize());
    juce::MemoryBlock wieder;
    q.getStateInformation(wieder);
    if (wieder != mb) __builtin_trap();
    return 0;
}
