// Fit files come from outside: any bytes are read without a crash; a refused
// file leaves both outputs untouched, an accepted one writes and reads back
// to the same fit.
#include "ColvaneFitDatei.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    using namespace qivcolvane;
    static const juce::File ordner = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                         .getNonexistentChildFile("colvane_fuzz", "", false);
    ordner.createDirectory();
    const juce::File datei = ordner.getChildFile("eingang.json");
    if (!datei.replaceWithData(daten, groesse) && groesse > 0) return 0;

    FitResult r;
    r.midiNote = 99;
    r.target = {1.0f};
    juce::String name = "unchanged";
    if (!readFitPatch(datei, r, name)) {
        if (r.ok || r.midiNote != 99 || r.target.size() != 1 || name != "unchanged") std::abort();
        return 0;
    }
    if (!r.ok || r.midiNote < 0 || r.midiNote > 127 || !r.target.empty()) std::abort();
    const juce::File wieder = ordner.getChildFile("wieder.json");
    if (!writeFitPatch(wieder, juce::File("/q").getChildFile(name + ".wav"), r)) std::abort();
    FitResult g;
    juce::String n2;
    if (!readFitPatch(wieder, g, n2)) std::abort();
    if (g.midiNote != r.midiNote || g.params != r.params || g.latticeDb != r.latticeDb || g.latticePin != r.latticePin
        || g.f0Hz != r.f0Hz)
        std::abort();
    return 0;
}
