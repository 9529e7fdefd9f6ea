// Placeholders for the page description, the display poll, the shape
// preview, the editor, the page commands and the system copy / morph. Each
// answers as an empty page would until its own code replaces this file.
#include "Processor.h"

namespace murv {

juce::var Processor::init() const
{
    return juce::var(new juce::DynamicObject());
}

juce::var Processor::poll() const
{
    return juce::var(new juce::DynamicObject());
}

juce::var Processor::sourceShape(int) const
{
    std::lock_guard<std::recursive_mutex> sperre(editorLock_);
    if (shapeCache_.shape.isVoid()) shapeCache_.shape = juce::var(new juce::DynamicObject());
    return shapeCache_.shape;
}

juce::var Processor::action(const juce::String&, int, const juce::var&)
{
    return false;
}

bool Processor::fileAction(const juce::String&, int, const juce::File&)
{
    return false;
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

int Processor::groupFor(int) const
{
    return 0;
}

void Processor::changeSystem(int, int, int, bool) {}

void Processor::mix(float, bool) {}

} // namespace murv
