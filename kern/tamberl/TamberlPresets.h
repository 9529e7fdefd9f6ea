// The 28 built-in Tamberl sounds, each a complete slot record.
#pragma once

#include "TamberlEngine.h"

#include <string_view>

namespace tamberl {

struct Preset {
  const char* id;   // what a saved state names the sound by
  const char* name; // shown to the user
  SlotParams slot;
  const char* group; // "Werk" or "Vorbild"
};

// Sets count to the number of rows and returns the first; the table is built
// on the first call and never changes.
const Preset* presets(int& count);

// The row whose id is exactly this text, or -1.
int presetIndex(std::string_view id);

} // namespace tamberl
