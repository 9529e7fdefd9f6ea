// Musical role (stagger layer) of a device id, the index into a stagger word's
// per-role delays: 0 bass, 1 harmony, 2 melody, 3 rhythm, 4 texture, 5 effects.
#pragma once

#include <string_view>

namespace qivvst::kette {

// Exact, case-sensitive match on the id; every id not in the table plays melody (2).
int ebeneVon(std::string_view id);

} // namespace qivvst::kette
