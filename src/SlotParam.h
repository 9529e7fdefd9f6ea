// One of the 384 host parameters of tarn512: it proxies one of the first 48
// parameters of the device on its block, whatever that device is.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace qivvst {

class PanthalProcessor;

class SlotParam : public juce::AudioProcessorParameterWithID {
public:
    // slot 0..31 for the Slot group, 32..47 for the Extra group.
    SlotParam(PanthalProcessor& host, int block, int slot);

    juce::String getName(int maximaleLaenge) const override;
    float getValue() const override;
    void setValue(float wert) override;
    juce::String getText(float wert, int maximaleLaenge) const override;
    float getValueForText(const juce::String& text) const override;
    // The default of the parameter the slot is mapped to (0 while it is free).
    float getDefaultValue() const override;
    juce::String getLabel() const override { return {}; }
    int getNumSteps() const override { return 2147483647; }

    // The value last read from or written to the device; what the audio
    // thread answers when the chain is busy.
    void merke(float wert) const { letzterWert.store(wert, std::memory_order_relaxed); }
    float gemerkt() const { return letzterWert.load(std::memory_order_relaxed); }

    const int block;
    const int slot;
    PanthalProcessor& host;

private:
    mutable std::atomic<float> letzterWert { 0.0f };
    mutable std::atomic<float> standard { 0.0f };
};

// The device parameter this thread is setting from the host right now, so
// that its echo is not sent back to the host.
extern thread_local juce::AudioProcessorParameter* slotSetztGerade;

} // namespace qivvst
