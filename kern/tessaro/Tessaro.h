// Tessaro's rhythmic material: 100 rhythmic tiling canons, and the lattice of
// voice rows by pulses that one of them yields under rotation, reflection,
// multiplication by a unit of the cycle and the woven entry offsets.
#pragma once

#include <cstdint>

namespace tessaro {

inline constexpr int kAnzahlTilings = 100;

struct Tiling {
    const char* name;
    int32_t art; // 0 Round, 1 Canon, 2 Augment, 3 Maze
    int32_t n;   // pulses per cycle
    int32_t nv;  // voices
    int32_t nA;  // tile entries
    int32_t A[24];
    int32_t k[8]; // per voice: augmentation factor
    int32_t b[8]; // per voice: entry offset in pulses
};

struct Gitter {
    int32_t n = 0;
    int32_t nv = 0;
    uint8_t zellen[8][72] {};
};

extern const Tiling kTab[kAnzahlTilings];
inline int tilingAnzahl() { return kAnzahlTilings; }
const Tiling& tiling(int i);
// The unit of the integers mod n picked by i; negative i counts from the end.
int einheit(int n, int i);
void gitterRechnen(const Tiling& t, int weave, int rot, int mirror, int twist, Gitter& aus);

} // namespace tessaro
