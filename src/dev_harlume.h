// The Harlume device kernel: the additive synthesiser in the chain, its
// partial table hidden from the host and saved as hex text.
#pragma once

#include "Kern.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_harlume = "harlume";
inline constexpr const char* kGeraeteName_harlume = "Harlume";

std::unique_ptr<Kern> macheKern_harlume();

} // namespace qivvst
