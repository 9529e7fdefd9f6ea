// The Ruckvel device kernel: the delay-network reverb in the chain, its
// shift interval following the key.
#pragma once

#include "Kern.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_ruckvel = "ruckvel";
inline constexpr const char* kGeraeteName_ruckvel = "Ruckvel";

std::unique_ptr<Kern> macheKern_ruckvel();

} // namespace qivvst
