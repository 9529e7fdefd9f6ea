// The Quillon device kernel: the Walsh-function synthesiser in the chain.
#pragma once

#include "Kern.h"

#include <memory>
#include <string>

namespace qivvst {

inline constexpr const char* kGeraeteId_quillon = "quillon";
inline constexpr const char* kGeraeteName_quillon = "Quillon";

std::unique_ptr<Kern> macheKern_quillon();

// True for the ids of the 832 slot rows: "tb" followed by one or more digits.
bool quillonSlotId(const char* id);

// The device's record of which preset's slot weights are in force, as its
// state text carries it; -1 for any other text.
int quillonSlotPreset(const std::string& text);

} // namespace qivvst
