// A scale as the Maestrel publishes it (root, period, up to 72 steps, not
// necessarily 12-tone) and the two uses Surlow makes of it. Pitches are
// semitones on the MIDI scale.
#pragma once

#include <cstdint>

namespace murv {

struct Tuning {
    int32_t count = 0;      // 0: no scale, pitches pass unchanged
    int32_t root = 0;       // pitch class above C
    float period = 12.0f;   // semitones
    float steps[72] = {};   // semitones above the root, ascending
};
static_assert(sizeof(Tuning) == 300, "the tuning is stored byte for byte");

// Pitch of scale degree d above the root (negative degrees below it).
float degree(const Tuning& t, int d);
// Pitch snapped to the nearest scale note; the reference (the voice's own
// note) wins while it is a scale note and not clearly farther away.
float quantize(const Tuning& t, float pitch, float reference);

} // namespace murv
