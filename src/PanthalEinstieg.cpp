// The plug-in's only entry into our code: the instrument variant.
#include "PanthalProcessor.h"
#include "QivEditor.h"
#include "QivProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Devices in this image open their web pages from its embedded table.
    qivvst::QivProcessor::setzeEditorFabrik(&qivvst::makeQivEditor);
    return new qivvst::PanthalProcessor(true);
}
