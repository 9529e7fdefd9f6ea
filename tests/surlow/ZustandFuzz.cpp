// Arbitrary bytes as Surlow's host block, then a block and a save: whatever
// was accepted plays finite samples, and what is saved passes the structure
// check and restores.
#include "Processor.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n)
{
    static murv::Processor p(nullptr);
    static const bool bereit = (p.setPlayConfigDetails(0, 2, 48000.0, 64), p.prepareToPlay(48000.0, 64), true);
    (void)bereit;
    p.setStateInformation(daten, (int)n);
    juce::AudioBuffer<float> audio(2, 64);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 3);
    p.processBlock(audio, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            if (!std::isfinite(audio.getSample(c, i))) std::abort();
    juce::MemoryBlock m;
    p.getStateInformation(m);
    if (!murv::Processor::baumGeprueft(m.getData(), m.getSize())) std::abort();
    const auto zurueck = juce::ValueTree::readFromData(m.getData(), m.getSize());
    if (!zurueck.hasType("QivSurlow")) std::abort();
    return 0;
}
