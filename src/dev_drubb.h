// The Drubb device kernel: the bass synthesiser with its weight and post
// stages, fed either by the chain's notes or by the figure script's notes.
#pragma once

#include "Kern.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_drubb = "drubb";
inline constexpr const char* kGeraeteName_drubb = "Drubb";

std::unique_ptr<Kern> macheKern_drubb();

} // namespace qivvst
