// Arbitrary bytes as Surlow's host block, then a block and a save: whatever
// was accepted plays finite samples, and what is saved passes the structure
// check and restores.
//
// A whole block holds a runtime record far longer than the fuzzer's inputs,
// so an input that begins with "RT" is a list of patches instead, each a
// 4-byte offset, a length byte and that many bytes, put into the record a
// playing processor saved; the digest is computed again, so that changed
// fields reach the record's validity rules and the restore.
#include "Processor.h"
#include "Runtime.h"
#include "Sha256.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

void spiele(murv::Processor& p, int note)
{
    juce::AudioBuffer<float> audio(2, 64);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), 3);
    p.processBlock(audio, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            if (!std::isfinite(audio.getSample(c, i))) std::abort();
}

// A host block with its runtime patched as the input says.
juce::MemoryBlock gepatcht(const uint8_t* daten, size_t n)
{
    static const juce::ValueTree vorlage = [] {
        murv::Processor q(nullptr);
        q.setPlayConfigDetails(0, 2, 48000.0, 64);
        q.prepareToPlay(48000.0, 64);
        for (int b = 0; b < 40; ++b) spiele(q, 48 + b % 24);
        juce::MemoryBlock m;
        q.getStateInformation(m);
        return juce::ValueTree::readFromData(m.getData(), m.getSize());
    }();
    juce::ValueTree t = vorlage.createCopy();
    juce::ValueTree lauf = t.getChildWithName("Runtime");
    const auto* alt = lauf.getProperty("data").getBinaryData();
    if (alt == nullptr || alt->getSize() != sizeof(murv::Runtime)) std::abort();
    juce::MemoryBlock r(*alt);
    auto* z = static_cast<uint8_t*>(r.getData());
    for (size_t i = 2; i + 5 <= n;) {
        uint32_t an;
        std::memcpy(&an, daten + i, 4);
        an %= uint32_t(sizeof(murv::Runtime));
        const size_t laenge = std::min<size_t>({ daten[i + 4], n - i - 5, sizeof(murv::Runtime) - an });
        std::memcpy(z + an, daten + i + 5, laenge);
        i += 5 + laenge;
    }
    lauf.setProperty("sha256", juce::String(murv::Sha256::von(r.getData(), r.getSize())), nullptr);
    lauf.setProperty("data", r, nullptr);
    juce::MemoryOutputStream aus;
    t.writeToStream(aus);
    return aus.getMemoryBlock();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n)
{
    static murv::Processor p(nullptr);
    static const bool bereit = (p.setPlayConfigDetails(0, 2, 48000.0, 64), p.prepareToPlay(48000.0, 64), true);
    (void)bereit;
    if (n >= 2 && daten[0] == 'R' && daten[1] == 'T') {
        const juce::MemoryBlock b = gepatcht(daten, n);
        p.setStateInformation(b.getData(), (int)b.getSize());
    } else {
        p.setStateInformation(daten, (int)n);
    }
    spiele(p, 60);
    juce::MemoryBlock m;
    p.getStateInformation(m);
    if (!murv::Processor::baumGeprueft(m.getData(), m.getSize())) std::abort();
    const auto zurueck = juce::ValueTree::readFromData(m.getData(), m.getSize());
    if (!zurueck.hasType("QivSurlow")) std::abort();
    return 0;
}
