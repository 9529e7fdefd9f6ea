// The built-in scale table. A scale index 0..408 names the same scale in
// every deliverable; row order is part of the state format.
#pragma once

#include <cstdint>

struct Skala {
    const char* name;     // UTF-8 display name (26 rows begin "Ableton/")
    int32_t stufen;       // 3..72
    float periode;        // cents
    const float* cents;   // stufen values, ascending, first 0
};

constexpr int kAnzahlSkalen = 409;
extern const Skala kSkalen[kAnzahlSkalen];

// How each MOS row was built: generator stacked in periode / teile, the
// part repeated teile times, rotated by modus.
struct SkalaMosBau {
    int32_t zeile;
    double generator;
    double periode;
    int32_t teile;
    int32_t modus;
};
extern const SkalaMosBau kSkalenMosBau[];
extern const int kAnzahlSkalenMosBau;

namespace qivvst {
// Index clamped to 0..408.
inline const Skala& skala(int index)
{
    return kSkalen[index < 0 ? 0 : (index >= kAnzahlSkalen ? kAnzahlSkalen - 1 : index)];
}
// Display name without the "Ableton/" prefix.
const char* skalaAnzeigeName(int index);
} // namespace qivvst
