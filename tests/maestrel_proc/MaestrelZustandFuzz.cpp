// Arbitrary bytes as a saved state, then a block and a save.
#include "MaestrelProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static qivvst::MaestrelProcessor p;
    p.setStateInformation(data, (int)size);
    juce::AudioBuffer<float> audio(2, 64);
    juce::MidiBuffer midi;
    p.processBlock(audio, midi);
    juce::MemoryBlock mb;
    p.getStateInformation(mb);
    return 0;
}
