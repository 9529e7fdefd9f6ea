// What the page's lock buttons, the mutation and the capture mix share: the
// seven parameter groups, the seeded generator, and the two operations over
// whole value vectors. No JUCE and no processor, so they can be measured and
// checked on their own.
#pragma once

#include "Parameter.h"

#include <cstdint>

namespace murv {

constexpr int kGruppenZahl = 7;

// 0 motion, 1 sound engine, 2 pitch, 3 modulation, 4 sample file,
// 5 output and effects, 6 global. Macros count by their position in a
// system block, like the system rows they drive.
int gruppeVon(int index);

// 32-bit xorshift (13, 17, 5).
inline uint32_t xorshift(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}
inline float einheit(uint32_t x)
{
    return (float)(x >> 8) * (1.0f / 16777216.0f);
}

// Moves every unlocked row (never the bus channel) by up to amount of its
// range, choice rows only now and then; the seed advances.
void mutiere(Werte& werte, const bool (&sperren)[kGruppenZahl], uint32_t& saat, float menge);

// Which capture every group's switched rows come from (true = Y), drawn
// from the seed without changing it.
void ziehe(uint32_t saat, float t, bool (&ausY)[kGruppenZahl]);

// cur becomes the blend of x and y at t (0..1) for every unlocked row but
// the bus channel: stepped rows and rows whose meaning differs between the
// captures switch to the side ausY names, the rest interpolate.
void mische(Werte& cur, const Werte& x, const Werte& y, float t, const bool (&ausY)[kGruppenZahl],
            const bool (&sperren)[kGruppenZahl]);

} // namespace murv
