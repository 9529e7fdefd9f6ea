// Patch files from outside: any bytes opened as a patch are refused or
// loaded, never a crash, a hang or a runaway allocation.
#include "Processor.h"

#include <juce_events/juce_events.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n)
{
    // Kept until the process ends: JUCE's own shutdown must not race them.
    static auto* start = new juce::ScopedJuceInitialiser_GUI();
    static auto& p = *new murv::Processor(nullptr);
    juce::ignoreUnused(start);
    static const juce::File datei = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                        .getChildFile("surlow_fuzz_" + juce::String(juce::Time::currentTimeMillis()) + ".surlow");
    datei.replaceWithData(daten, n);
    if (n == 0) datei.create();
    p.fileAction("open", (int)(n & 1), datei);
    return 0;
}
