/*
 * Compares, clamps and orders pattern data. hitValsSanitize brings a record into range,
 * computeMargins derives how far strokes reach before and after their events, and sortTrack sets
 * the order the scheduler searches in. Equality goes by bits while hitValsPlain goes by effect, so
 * a record can be plain without being the default.
 */
#include "TamberlMuster.h"

#include <algorithm>
#include <cstring>

namespace tamberlseq {

// memcmp works because the record has no padding, which the size assertion in the header guards.
bool operator==(const HitVals& a, const HitVals& b) {
  return std::memcmp(&a, &b, sizeof(HitVals)) == 0;
}

bool hitValsDefault(const HitVals& v) { return v == HitVals{}; }

// rt and rd are not tested because they act only from the second ratchet stroke on, ws and lk
// because they steer only random draws that a plain hit does not make.
bool hitValsPlain(const HitVals& v) {
  const float off[] = {v.tn, v.bd, v.ht, v.mt, v.sn, v.fm, v.dc, v.pn, v.bl, v.sp};
  for (float f : off)
    if (!(f == 0.0f)) return false;
  if (v.ch < 1.0f) return false;
  if (v.ra >= 2) return false;
  if (v.sk >= 0 || v.sw != 0) return false;
  if (v.fl > 0.0f || v.jt > 0.0f) return false;
  for (float w : v.wb)
    if (w > 0.0f) return false;
  return true;
}

namespace {

// Above hi gives hi, not above lo gives lo (so a NaN gives lo).
float klemme(float v, float lo, float hi) {
  if (v > hi) return hi;
  if (!(v > lo)) return lo;
  return v;
}

} // namespace

void hitValsSanitize(HitVals& v) {
  v.tn = klemme(v.tn, -24.0f, 24.0f);
  for (float* f : {&v.bd, &v.ht, &v.mt, &v.sn, &v.fm, &v.dc, &v.pn, &v.bl, &v.sp})
    *f = klemme(*f, -1.0f, 1.0f);
  v.ch = klemme(v.ch, 0.0f, 1.0f);
  if (v.ra < 2) v.ra = 1;
  else if (v.ra > 8) v.ra = 8;
  v.rt = klemme(v.rt, 8.0f, 250.0f);
  v.rd = klemme(v.rd, 0.0f, 0.9f);
  v.fl = klemme(v.fl, 0.0f, 60.0f);
  v.jt = klemme(v.jt, 0.0f, 30.0f);
  if (v.sk < 0) v.sk = -1;
  else if (v.sk > 63) v.sk = 63;
  if (v.sw != 0) v.sw = 1;
  if (v.lk != 0) v.lk = 1;
  for (std::size_t i = 0; i < v.wb.size(); ++i)
    v.wb[i] = klemme(v.wb[i], 0.0f, i == 0 ? 12.0f : 1.0f);
}

namespace {

template <typename T> bool gleicheBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

} // namespace

bool identical(const Pattern& a, const Pattern& b) {
  if (!gleicheBits(a.globalLen, b.globalLen) || a.nextId != b.nextId) return false;
  for (int k = 0; k < Pattern::kTracks; ++k) {
    const Track& ta = a.tracks[k];
    const Track& tb = b.tracks[k];
    if (!gleicheBits(ta.loopLen, tb.loopLen) || ta.events.size() != tb.events.size()) return false;
    for (std::size_t i = 0; i < ta.events.size(); ++i) {
      const Event& ea = ta.events[i];
      const Event& eb = tb.events[i];
      if (!gleicheBits(ea.t, eb.t) || !gleicheBits(ea.vel, eb.vel) ||
          !gleicheBits(ea.place, eb.place) || ea.seed != eb.seed || ea.id != eb.id)
        return false;
      // Null and a record differ, even when the record holds only defaults.
      if (!ea.x != !eb.x) return false;
      if (ea.x && !(*ea.x == *eb.x)) return false;
    }
  }
  return true;
}

// Jitter can go either way, so it counts on both sides: ra 4, rt 70 and jt 10 give a tail of 3 *
// 70 + 10 = 220 ms.
void computeMargins(Pattern& p) {
  double lead = 0.0, tail = 0.0;
  for (const Track& tr : p.tracks)
    for (const Event& e : tr.events) {
      if (!e.x || hitValsPlain(*e.x)) continue;
      const HitVals& v = *e.x;
      lead = std::max(lead, double(v.fl) + double(v.jt));
      tail = std::max(tail, double(v.rt) * double(v.ra - 1) + double(v.jt));
    }
  p.maxLeadMs = lead;
  p.maxTailMs = tail;
}

namespace detail {

// The id breaks ties, since std::sort does not keep the order of equal elements.
void sortTrack(Track& track) {
  std::sort(track.events.begin(), track.events.end(), [](const Event& a, const Event& b) {
    return a.t < b.t || (a.t == b.t && a.id < b.id);
  });
}

} // namespace detail

} // namespace tamberlseq
