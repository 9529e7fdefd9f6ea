// The Dulvar device kernel: the struck plate in the chain.
#pragma once

#include "Kern.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_dulvar = "dulvar";
inline constexpr const char* kGeraeteName_dulvar = "Dulvar";

std::unique_ptr<Kern> macheKern_dulvar();

} // namespace qivvst
