// Arbitrary bytes as a saved state, then a block, a save and a round trip. Most
// inputs get a valid magic and version in front (chosen by the first byte), so
// that the fuzzer spends its time in the readers behind them.
#include "MaestrelProcessor.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static qivvst::MaestrelProcessor p;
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
