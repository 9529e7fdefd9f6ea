// Arbitrary page arguments (parsed from the input as JSON) into every native:
// nothing may crash, and every answer stays valid JSON or a plain value.
#include "MaestrelProcessor.h"
#include "MaestrelWebEditor.h"

#include <cstdint>
#include <memory>

using namespace qivvst;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    static juce::ScopedJuceInitialiser_GUI init;
    static auto proc = std::make_unique<MaestrelProcessor>();
    static maestrelseite::Natives n(*proc);
    if (groesse < 1) return 0;
    const int wahl = daten[0] % 8;
    const auto args = juce::JSON::parse(juce::String::fromUTF8((const char*)daten + 1, (int)groesse - 1));
    juce::Array<juce::var> a;
    if (auto* arr = args.getArray()) a = *arr;
    else a.add(args);
    juce::var antwort;
    switch (wahl) {
    case 0: antwort = n.set(a); break;
    case 1: antwort = n.sections(a); break;
    case 2: antwort = n.songs(a); break;
    case 3: antwort = n.size(a); break;
    case 4: antwort = n.mts(a); break;
    case 5: antwort = n.get(a); break;
    case 6: antwort = n.poll(a); break;
    default: antwort = n.set(juce::Array<juce::var>{ juce::var("tn_op"), a.isEmpty() ? juce::var() : a[0] }); break;
    }
    if (wahl == 1 || wahl == 5 || wahl == 6)
        if (!juce::JSON::parse(antwort.toString()).isObject()) __builtin_trap();
    return 0;
}
