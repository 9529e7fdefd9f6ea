// Entry of the test bundle: the tarn512 host with the sequencer test row.
#include "PanthalProcessor.h"
#include "SeqPruef.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qivvst::PanthalProcessor(true, &seqpruef::tafel);
}
