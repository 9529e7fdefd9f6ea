// The Ombrel device kernel: the drone and keyboard synthesiser in the chain.
#pragma once

#include "Kern.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_ombrel = "ombrel";
inline constexpr const char* kGeraeteName_ombrel = "Ombrel";

std::unique_ptr<Kern> macheKern_ombrel();

} // namespace qivvst
