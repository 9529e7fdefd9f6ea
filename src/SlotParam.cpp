/*
 * Passes the host's parameter calls on to the PanthalProcessor, addressed by block and slot. The
 * only value this code keeps itself is the last known default.
 */
#include "SlotParam.h"

#include "PanthalProcessor.h"

namespace qivvst {

thread_local juce::AudioProcessorParameter* slotSetztGerade = nullptr;

namespace {

juce::String slotId(int block, int slot)
{
    // Block 0 gives "u1_1" for slot 0 and "x1_1" for slot 32. Hosts store these ids with
    // automation, so changing them breaks saved projects.
    if (slot < 32) return "u" + juce::String(block + 1) + "_" + juce::String(slot + 1);
    return "x" + juce::String(block + 1) + "_" + juce::String(slot - 31);
}

juce::String slotBauName(int block, int slot)
{
    if (slot < 32) return "M" + juce::String(block + 1) + " Slot " + juce::String(slot + 1);
    return "M" + juce::String(block + 1) + " Extra " + juce::String(slot - 31);
}

} // namespace

SlotParam::SlotParam(PanthalProcessor& h, int b, int s)
    : juce::AudioProcessorParameterWithID(juce::ParameterID { slotId(b, s), s < 32 ? 1 : 2 }, slotBauName(b, s)),
      block(b), slot(s), host(h)
{
}

juce::String SlotParam::getName(int maximaleLaenge) const
{
    // A length of zero or less counts as no limit given and allows 64 characters.
    return host.slotName(block, slot).substring(0, maximaleLaenge > 0 ? maximaleLaenge : 64);
}

float SlotParam::getValue() const
{
    // JUCE's VST3 wrapper asks on the audio thread for every automation
    // point: never wait for the chain here.
    return host.slotWertOhneWarten(*this);
}

void SlotParam::setValue(float wert)
{
    host.slotSetzen(block, slot, wert);
}

float SlotParam::getDefaultValue() const
{
    const float s = host.slotStandard(block, slot);
    // A negative answer means no default is available; the last stored one is returned instead, 0
    // before any was stored.
    if (s >= 0.0f) standard.store(s, std::memory_order_relaxed);
    return standard.load(std::memory_order_relaxed);
}

juce::String SlotParam::getText(float wert, int) const
{
    return host.slotText(block, slot, wert);
}

float SlotParam::getValueForText(const juce::String& text) const
{
    return text.getFloatValue();
}

} // namespace qivvst
