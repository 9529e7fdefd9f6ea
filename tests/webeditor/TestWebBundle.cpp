// A test-only bundle whose device opens the real web editor on the probe page.
#include "ProbeKern.h"
#include "QivEditor.h"
#include "QivProcessor.h"

namespace {

class WebGeraet : public qivvst::QivProcessor {
public:
    using qivvst::QivProcessor::QivProcessor;
    juce::AudioProcessorEditor* createEditor() override { return qivvst::makeQivEditor(*this).release(); }
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto log = std::make_shared<qivtest::ProbeLog>();
    qivvst::GeraetInfo info;
    info.fabrik = [log] { return qivtest::macheProbeKern(log, false, true); };
    info.id = "dulvar";
    info.name = "Testweb";
    info.midi = true;
    return new WebGeraet(info);
}
