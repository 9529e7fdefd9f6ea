// The resolved controls of one stroke: offsets that a pattern event or a
// preview hit lays over the track's sound.
#pragma once

#include <cstdint>

namespace tamberlseq {

struct HitCtl {
  float tn = 0.0f; // tune, semitones
  float bd = 0.0f;
  float ht = 0.0f;
  float mt = 0.0f;
  float sn = 0.0f;
  float fm = 0.0f;
  float dc = 0.0f; // sample decay
  float pn = 0.0f;
  float bl = 0.0f; // blend toward the sample
  float sp = 0.0f; // sample pitch
  std::int32_t sk = -1; // kit sample, -1 none
  std::uint32_t seed = 0;
  bool sw = false; // kit shuffle
};

} // namespace tamberlseq
