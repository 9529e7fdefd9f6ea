// The Tamberl device kernel: five percussion tracks on the synthesis engine,
// played by MIDI notes 36..40, preview hits and pattern hits, with a note of
// accompaniment MIDI for every pattern hit.
#pragma once

#include "Kern.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_tamberl = "tamberl";
inline constexpr const char* kGeraeteName_tamberl = "Tamberl";

std::unique_ptr<Kern> macheKern_tamberl();

} // namespace qivvst
