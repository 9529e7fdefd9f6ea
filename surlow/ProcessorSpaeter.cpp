// Placeholders for the page commands and the system copy / morph. Each
// answers as an empty page would until its own code replaces this file.
#include "Processor.h"

namespace murv {

juce::var Processor::action(const juce::String&, int, const juce::var&)
{
    return false;
}

bool Processor::fileAction(const juce::String&, int, const juce::File&)
{
    return false;
}

int Processor::groupFor(int) const
{
    return 0;
}

void Processor::changeSystem(int, int, int, bool) {}

void Processor::mix(float, bool) {}

} // namespace murv
