// The Hazz scale table: the same scales in the same order as the Maestrel's,
// each row's steps in cents above the root with the period last. Rows are
// kept as they are (a few hold a 0, repeated or falling entries).
#pragma once

#include <cstdint>

namespace qivtarn::hazz {

struct SkalaZeile {
    const char* name;
    int32_t kategorie; // 0..10
    int32_t erster;    // first index into kSkCent
    int32_t stufen;    // 3..72
};

constexpr int kSkAnzahl = 409;
constexpr int kSkPool = 4946;
constexpr int kSkKategorien = 11;

extern const SkalaZeile kSk[kSkAnzahl];
extern const float kSkCent[kSkPool];
extern const char* const kSkKat[kSkKategorien];

} // namespace qivtarn::hazz
