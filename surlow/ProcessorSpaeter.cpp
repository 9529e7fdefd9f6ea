// Placeholders for the page description, the display poll, the shape
// preview and the editor. Each answers as an empty page would until its
// own code replaces this file.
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

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

} // namespace murv
