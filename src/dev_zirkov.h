// The Zirkov device kernel: the drum-circle instrument with its hits on the
// host's hit hub, its clock words between device instances, an accompaniment
// track of notes 36..39, four sample slots and the page's file exchange.
#pragma once

#include "Kern.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_zirkov = "zirkov";
inline constexpr const char* kGeraeteName_zirkov = "Zirkov";

std::unique_ptr<Kern> macheKern_zirkov();

} // namespace qivvst
