// The plug-in's only entry into our code: the instrument variant.
#include "PanthalProcessor.h"
#include "QivEditor.h"
#include "QivProcessor.h"
#include "QivSeqEditor.h"
#include "QivSeqProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Devices in this image open their web pages from its embedded table.
    qivvst::QivProcessor::setzeEditorFabrik(&qivvst::makeQivEditor);
    qivvst::QivSeqProcessor::setzeEditorFabrik(&qivvst::macheQivSeqEditor);
    return new qivvst::PanthalProcessor(true);
}
