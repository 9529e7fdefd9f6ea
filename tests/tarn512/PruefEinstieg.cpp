// Entry of the test bundle: the tarn512 host with the test devices' table.
#include "PanthalProcessor.h"
#include "PruefGeraete.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qivvst::PanthalProcessor(true, &pruef::tafel);
}
