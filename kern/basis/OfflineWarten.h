// How long an offline block waits for a device's logic thread to reach the
// block's end. Offline, every note must land in its own block however slow
// the machine: starting a script context alone can take seconds on a busy
// one. The bound only keeps a wedged thread from hanging the render.
#pragma once

#include <chrono>

namespace qivtarn {

inline constexpr std::chrono::seconds kOfflineWarten{30};

} // namespace qivtarn
