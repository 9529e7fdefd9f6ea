// A device table for the sequencer device in the built host bundle: "seqtest"
// plays a fixed plan in engine time, "seqfolge" plays every key the bus
// follower tells it as a short root note on the channel's MIDI channel.
#pragma once

#include "Geraete.h"

#include <cstdint>
#include <vector>

namespace seqpruef {

// Engine sample of note-on k (k = 0, 1, ...); its note-off follows 6000 later.
inline int64_t notenZeit(int k) { return 1000 + int64_t(k) * 12007; }
constexpr int kNote = 67;

const std::vector<qivvst::ModulDef>& tafel();

} // namespace seqpruef
