/*
 * Finds a bundle below a build folder and turns a bundle path into a plug-in instance that the
 * caller owns.
 */
#include "Lader.h"

namespace qivhost {

std::unique_ptr<juce::AudioPluginInstance> ladeBundle(const juce::String& pfad, double rate, int block,
                                                      juce::String& fehler)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> typen;
    const auto voll = juce::File::getCurrentWorkingDirectory().getChildFile(pfad).getFullPathName();
    format.findAllTypesForFile(typen, voll);
    if (typen.isEmpty()) {
        fehler = "no VST3 plug-in found in " + voll;
        return nullptr;
    }
    // Only the first type found is created; on failure the reason comes from this call.
    return format.createInstanceFromDescription(*typen[0], rate, block, fehler);
}

juce::File bundlePfad(const juce::String& artefaktOrdner, const juce::String& produktName)
{
    juce::File ordner(artefaktOrdner);
    // The first existing folder wins, so a RelWithDebInfo build hides a Debug one; the empty entry
    // looks in ordner itself.
    for (auto cfg : { "RelWithDebInfo", "Release", "Debug", "MinSizeRel", "" }) {
        auto b = ordner.getChildFile(cfg).getChildFile("VST3").getChildFile(produktName + ".vst3");
        if (b.isDirectory()) return b;
    }
    return {};
}

} // namespace qivhost
