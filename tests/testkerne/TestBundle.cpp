// Entry point of a test-only bundle: one device processor around one test
// kernel, chosen at build time.
#include "QivProcessor.h"
#include "TestKerne.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    qivvst::GeraetInfo info;
#if QIV_TESTBUNDLE == 1
    info = { &qivtest::macheTestFolger, "testfolger", "Testfolger", true };
#elif QIV_TESTBUNDLE == 2
    info = { &qivtest::macheTestEffekt, "testeffekt", "Testeffekt", false };
#else
    info = { &qivtest::macheTestMidi, "testmidi", "Testmidi", true };
#endif
    return new qivvst::QivProcessor(info);
}
