// The Zirkov Notes device kernel: turns every audible hit of a Zirkov drum
// circle in the same instance into one note of the Maestrel's or its own
// scale, computed by its note script on a logic thread.
#pragma once

#include "Kern.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_zirkovnotes = "zirkovnotes";
inline constexpr const char* kGeraeteName_zirkovnotes = "Zirkov Notes";

std::unique_ptr<Kern> macheKern_zirkovnotes();

} // namespace qivvst
