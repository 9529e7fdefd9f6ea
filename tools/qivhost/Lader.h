// Loads a built VST3 bundle through its factory, as a host does.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qivhost {

// pfad: the .vst3 bundle folder (made absolute here). Null and a reason on failure.
std::unique_ptr<juce::AudioPluginInstance> ladeBundle(const juce::String& pfad, double rate, int block,
                                                      juce::String& fehler);

// Where the build put a bundle of ours: <build>/.../<target>_artefacts/<config>/VST3/<name>.vst3.
// Tests get the folder from the environment variable or compile definition they were given.
juce::File bundlePfad(const juce::String& artefaktOrdner, const juce::String& produktName);

} // namespace qivhost
