// The Amblet device kernel: the chord partner, a MIDI device whose logic is
// the Amblet script, run on a logic thread of its own.
#pragma once

#include "Kern.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_amblet = "amblet";
inline constexpr const char* kGeraeteName_amblet = "Amblet";

std::unique_ptr<Kern> macheKern_amblet();

} // namespace qivvst
