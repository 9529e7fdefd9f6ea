// The Wexen device kernel: the coupled-oscillator drone in the chain, fed by
// the chain's running audio.
#pragma once

#include "Kern.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_wexen = "wexen";
inline constexpr const char* kGeraeteName_wexen = "Wexen";

std::unique_ptr<Kern> macheKern_wexen();

} // namespace qivvst
