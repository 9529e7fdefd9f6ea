// The plug-in's only entry into our code: the instrument variant.
#include "PanthalProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qivvst::PanthalProcessor(true);
}
