// The Nimsel device kernel: the five-voice synthesiser in the chain.
#pragma once

#include "Kern.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_nimsel = "nimsel";
inline constexpr const char* kGeraeteName_nimsel = "Nimsel";

std::unique_ptr<Kern> macheKern_nimsel();

} // namespace qivvst
