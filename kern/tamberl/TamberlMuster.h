// The Tamberl drum pattern: five tracks of freely timed hits, each hit with
// optional values of its own. Versions are immutable once published and are
// shared between the editor, its history and the audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tamberlseq {

// Per-hit values; 32 four-byte fields, named by their keys in the document.
struct HitVals {
  float tn = 0.0f; // tune offset, semitones -24..24
  float bd = 0.0f; // offsets -1..1
  float ht = 0.0f;
  float mt = 0.0f;
  float sn = 0.0f;
  float fm = 0.0f;
  float dc = 0.0f;
  float pn = 0.0f;
  float bl = 0.0f;
  float sp = 0.0f;
  float ch = 1.0f;        // chance 0..1
  std::int32_t ra = 1;    // ratchet strokes 1..8
  float rt = 70.0f;       // ratchet spacing ms 8..250
  float rd = 0.25f;       // ratchet velocity decay 0..0.9
  float fl = 0.0f;        // flam ms 0..60
  float jt = 0.0f;        // jitter ms 0..30
  std::int32_t sk = -1;   // kit sample -1..63
  std::int32_t sw = 0;    // kit shuffle 0/1
  std::int32_t lk = 0;    // lock seed 0/1
  std::uint32_t ws = 0;   // own seed, 0 = the event's
  std::array<float, 12> wb{}; // wobble: tn (semitones, 0..12), then 0..1
};
static_assert(sizeof(HitVals) == 32 * 4, "HitVals is 32 four-byte fields");

struct Event {
  double t = 0.0;
  float vel = 1.0f;
  float place = 0.5f;
  std::uint32_t seed = 0;
  std::uint32_t id = 0;
  std::shared_ptr<const HitVals> x; // null: a plain hit
};

struct Track {
  static constexpr std::size_t kMaxEvents = 2048;
  double loopLen = 4.0;
  std::vector<Event> events; // sorted by t, then id
};

struct Pattern {
  static constexpr int kTracks = 5;
  double globalLen = 4.0; // 0: tracks loop on their own
  std::uint32_t nextId = 1;
  std::array<Track, kTracks> tracks;
  double maxLeadMs = 0.0;
  double maxTailMs = 0.0;
};

// Bitwise: -0.0 differs from 0.0.
bool operator==(const HitVals& a, const HitVals& b);
inline bool operator!=(const HitVals& a, const HitVals& b) { return !(a == b); }

bool hitValsDefault(const HitVals& v);
// True when the values change neither scheduling nor sound.
bool hitValsPlain(const HitVals& v);
// Clamps every field into its range; a NaN goes to the low end.
void hitValsSanitize(HitVals& v);
// Field-by-field identity; the derived margins are not compared.
bool identical(const Pattern& a, const Pattern& b);

// Fills maxLeadMs and maxTailMs from the events' values.
void computeMargins(Pattern& p);

namespace detail {
void sortTrack(Track& track);
}

} // namespace tamberlseq
