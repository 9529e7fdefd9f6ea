// The Trisk device kernel: the scanned-synthesis instrument in the chain, its
// gesture loop saved with the device.
#pragma once

#include "Kern.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_trisk = "trisk";
inline constexpr const char* kGeraeteName_trisk = "Trisk";

std::unique_ptr<Kern> macheKern_trisk();

} // namespace qivvst
