// The web-page editor of every kernel-based device.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

namespace qivvst {

class Kern;
class QivProcessor;

// The device's own page, or the shared host page; the generic editor when
// the device has no web files at all.
std::unique_ptr<juce::AudioProcessorEditor> makeQivEditor(QivProcessor& p);

// Folder for files a page hands over: the user's own, mode 0700, no links.
juce::File abwurfOrdner();

namespace webseite {

struct Antwort {
    std::vector<std::byte> daten;
    juce::String mime;
};

// What the editor's resource provider answers for a request path.
std::optional<Antwort> ressource(Kern* kern, const juce::String& pfad);
bool hatDatei(const juce::String& pfad);

} // namespace webseite

} // namespace qivvst
