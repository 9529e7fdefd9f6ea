// The Surlow editor: one web view showing the Surlow page from the device's
// own asset set, the page's native functions, the file choosers and drops.
#pragma once

#include "WebAnsicht.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace murv {

class Processor;

std::unique_ptr<juce::AudioProcessorEditor> macheEditor(Processor& p);

namespace editor {

constexpr int kBreite = 1440, kHoehe = 864;

// What the page's resource provider answers for a request path: exact,
// case-sensitive rows; "/" is the page.
std::optional<qivweb::WebBrowserComponent::Resource> resource(const juce::String& pfad);
// The zoom step of a stored size: 75, 100, 125 or 150.
int zoomStufe(int size);
// Whether a file is one the sample slots take, by its extension.
bool audioEndung(const juce::File& f);

} // namespace editor

} // namespace murv
