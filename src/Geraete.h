// The device table: every device a tarn512 chain can hold, by stable id.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qivvst {

enum class ModulArt : int32_t { midi = 0, instrument = 1, effekt = 2 };

struct ModulDef {
    std::string id;     // lower-case ASCII; saved chains refer to it
    std::string name;   // display name
    ModulArt art = ModulArt::midi;
    std::function<std::unique_ptr<juce::AudioProcessor>()> fabrik;
};

// The rows in their fixed order; built once, the same object on every call.
const std::vector<ModulDef>& modulListe();

// Exact lookup (same length, same bytes); null when the id is unknown.
const ModulDef* modulDef(const std::string& id);

// A table source: the release table or, in test builds, one of the tests.
using ModulTafel = const std::vector<ModulDef>& (*)();
const ModulDef* modulDefIn(ModulTafel tafel, const std::string& id);

} // namespace qivvst
