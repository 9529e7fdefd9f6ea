// Entry point of one Maestrel bundle; the MIDI-effect bundle is compiled
// with QIV_MAESTREL_MIDI=1.
#include "MaestrelProcessor.h"

#ifndef QIV_MAESTREL_MIDI
#define QIV_MAESTREL_MIDI 0
#endif

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qivvst::MaestrelProcessor(QIV_MAESTREL_MIDI != 0);
}
