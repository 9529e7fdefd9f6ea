/*
 * Turns a range of beats into a list of strokes with whole frame numbers. zeitleiste ties beats to
 * frames, gather walks the cycles, tracks and loop passes in the range, gatherVals expands a hit
 * with values of its own into strokes, and ordne sorts the list and drops doubles. Random choices
 * are hashed from seed, cycle and pass instead of drawn from a running generator, so gathering a
 * hit twice gives the same strokes.
 */
#include "TamberlScheduler.h"

#include "TamberlFormat.h"

namespace tamberlseq {

namespace {

constexpr std::uint64_t kG = 0x9E3779B97F4A7C15ull;

// Each step can be undone, so different inputs give different outputs; 0 stays 0.
std::uint64_t M(std::uint64_t z) {
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ull;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z;
}
// The top 24 bits fit a float exactly, so the result lies in 0..1 and never reaches 1.
float U(std::uint64_t z) { return float(M(z) >> 40) * (1.0f / 16777216.0f); }
float B(std::uint64_t z) { return 2.0f * U(z) - 1.0f; }
// The low bit is set so that a seed is never 0.
std::uint32_t S32(std::uint64_t z) { return std::uint32_t(M(z) >> 32) | 1u; }

float klemme(float v, float lo, float hi) {
  if (!(v > lo)) return lo;
  return v > hi ? hi : v;
}

} // namespace

bool resolveCtl(const HitVals& v, std::uint64_t h, HitCtl& ctl) {
  static constexpr std::uint64_t C[10] = {
      0xC7BB2A8D0C691C60ull, 0x2AE71028E61DFC79ull, 0x8E12F5C4BFD2DC92ull, 0xF13EDB609987BCABull,
      0x546AC0FC733C9CC4ull, 0xB796A6984CF17CDDull, 0x1AC28C3426A65CF6ull, 0x7DEE71D0005B3D0Full,
      0xE11A576BDA101D28ull, 0x44463D07B3C4FD41ull};
  const float HitVals::*quelle[10] = {&HitVals::tn, &HitVals::bd, &HitVals::ht, &HitVals::mt, &HitVals::sn,
                                      &HitVals::fm, &HitVals::dc, &HitVals::pn, &HitVals::bl, &HitVals::sp};
  float HitCtl::*ziel[10] = {&HitCtl::tn, &HitCtl::bd, &HitCtl::ht, &HitCtl::mt, &HitCtl::sn,
                             &HitCtl::fm, &HitCtl::dc, &HitCtl::pn, &HitCtl::bl, &HitCtl::sp};
  bool wirkt = false;
  for (int q = 0; q < 10; ++q) {
    float x = v.*quelle[q];
    // Each field adds its own constant to h and so gets its own draw. The clamp comes after the
    // wobble: tn 23 with wobble 4 and a draw of 0.5 gives 25, held at 24.
    if (v.wb[std::size_t(q)] > 0.0f) x += B(h + C[q]) * v.wb[std::size_t(q)];
    x = q == 0 ? klemme(x, -24.0f, 24.0f) : klemme(x, -1.0f, 1.0f);
    ctl.*ziel[q] = x;
    if (x != 0.0f) wirkt = true;
  }
  ctl.sk = v.sk;
  ctl.sw = v.sw != 0;
  ctl.seed = S32((h ^ 0x5BD1E995ull) + kG);
  // False means that ctl carries no change of sound; it is filled in either way.
  return wirkt || v.sk >= 0 || v.sw != 0;
}

bool previewCtl(const std::string& text, std::uint32_t a, std::uint64_t b, HitCtl& ctl) {
  JV wurzel;
  JP leser(text.data(), text.data() + text.size());
  if (!leser.value(wurzel) || wurzel.art != JV::Art::objekt) return false;
  HitVals v;
  if (!parseVals(wurzel, v)) return false;
  // Hashes as gatherVals does for pass 0, with a in place of the event's seed and b in place of
  // the cycle, so equal inputs give equal controls. A locked record ignores b.
  const std::uint64_t c = v.lk ? 0 : M((b + 1) * kG + 0x165667B1ull);
  const std::uint64_t h = M(((v.ws != 0 ? v.ws : a) ^ c) + kG);
  return resolveCtl(v, h, ctl);
}

// Counts frames from the anchor. At 120 beats per minute and 48000 Hz a beat has 24000 frames, so
// 1.5 beats give 36000.
double Scheduler::frameOf(double b) const {
  const double d = b - anchorBeat;
  if (slope == 0.0) return d * framesPerBeat;
  // On a ramp the tempo is linear in frames, so the beat is quadratic in them. This is the root,
  // with the sum in the denominator so that a small slope loses no precision; max() covers a
  // falling ramp beyond tempo 0.
  return 2.0 * d * 60.0 * rate /
         (std::sqrt(std::max(anchorTempo * anchorTempo + 4.0 * slope * d * 60.0 * rate, 0.0)) + anchorTempo);
}

void Scheduler::zeitleiste(double beat, double startTempo, double endTempo_, int n, double rate_) {
  const double s = endTempo_ != startTempo ? (endTempo_ - startTempo) / (2.0 * n) : 0.0;
  auto anker = [&](double b) {
    anchorFrame = total;
    anchorBeat = b;
    anchorTempo = startTempo;
    rate = rate_;
    framesPerBeat = rate_ * 60.0 / startTempo;
    slope = s;
    endTempo = endTempo_;
    anchored = true;
  };
  if (!anchored || rate_ != rate) {
    anker(beat);
    return;
  }
  const double p = beatAt(double(total - anchorFrame));
  // More than half a frame away from the predicted beat counts as a jump, and the given beat
  // becomes the new anchor.
  if (std::abs(beat - p) * 60.0 * rate_ / startTempo > 0.5) {
    anker(beat);
    return;
  }
  // A steady, unchanged tempo keeps its anchor, so rounding does not add up over the calls.
  if (startTempo == anchorTempo && endTempo_ == startTempo && slope == 0.0) return;
  // A tempo change starts from the predicted beat, which leaves no step in the timeline.
  anker(p);
}

void Scheduler::fuege(const Hit& h) {
  // A full list drops further strokes instead of growing.
  if (hitCount >= kMaxHits) return;
  hits[hitCount++] = h;
}

void Scheduler::gather(const Pattern& P, double from, double to, std::int64_t lo, std::int64_t hi) {
  const double von = std::max(from, 0.0);
  if (!(to > von)) return;
  const double L = P.globalLen;
  std::int64_t erst = 0, letzt = 0;
  if (L > 0.0) {
    erst = std::int64_t(std::floor(von / L));
    letzt = std::int64_t(std::floor(to / L));
    if (erst > letzt) return;
  }
  // With L 4, the range 7.5 to 8.5 splits into 3.5 to 4 of cycle 1 and 0 to 0.5 of cycle 2.
  // Without a global length there is one cycle starting at 0.
  for (std::int64_t i = erst; i <= letzt; ++i) {
    const double A = L > 0.0 ? double(i) * L : 0.0;
    const double ws = std::max(von - A, 0.0);
    const double we = L > 0.0 ? std::min(to - A, L) : to - A;
    if (!(we > ws)) continue;
    for (int j = 0; j < Pattern::kTracks; ++j) {
      const Track& tr = P.tracks[std::size_t(j)];
      if (tr.events.empty()) continue;
      const double T = tr.loopLen;
      if (T < 1.0 / 64.0 || (we - ws) / T > 100000.0) continue;
      // Each pass restarts the track's loop. With T 3 and the part 3.5 to 4, pass 1 starts at 3
      // and is searched from 0.5 to 1.
      for (std::int64_t k = std::int64_t(std::floor(ws / T)); double(k) * T < we; ++k) {
        const double H = double(k) * T;
        const double ps = std::max(ws - H, 0.0);
        const double pe = std::min(we - H, T);
        if (!(pe > ps)) continue;
        auto it = std::lower_bound(tr.events.begin(), tr.events.end(), ps,
                                   [](const Event& e, double t) { return e.t < t; });
        for (; it != tr.events.end() && it->t < pe; ++it) {
          const Event& e = *it;
          const double tile = H + e.t;
          if (L > 0.0 && tile >= L) continue;
          const double beat = tile + A;
          if (e.x && !hitValsPlain(*e.x)) {
            gatherVals(e, j, beat, tile, i, k, lo, hi);
            continue;
          }
          // Takes the first whole frame not before the hit; the small deduction keeps a rounding
          // error from pushing it one frame later.
          const double f = std::ceil(frameOf(beat) - 0.000001);
          if (f >= double(lo) && f < double(hi)) {
            Hit h;
            h.frame = std::int64_t(f);
            h.tileBeat = tile;
            h.track = j;
            h.vel = e.vel;
            h.place = e.place;
            h.seed = e.seed;
            h.id = e.id;
            h.cycle = i;
            h.pass = k;
            h.stroke = 1;
            fuege(h);
          }
        }
      }
    }
  }
}

void Scheduler::gatherVals(const Event& e, int j, double beat, double tile, std::int64_t i, std::int64_t k,
                           std::int64_t lo, std::int64_t hi) {
  const HitVals& v = *e.x;
  const std::uint64_t s = v.ws != 0 ? v.ws : e.seed;
  const std::uint64_t c =
      v.lk ? 0 : M(std::uint64_t(i + 1) * kG + std::uint64_t(k) * 0xC2B2AE3D27D4EB4Full + 0x165667B1ull);
  const std::uint64_t h = M((c ^ s) + kG);
  // One draw decides for the flam, the main stroke and the ratchets together. The draw can be 0,
  // so chance 0 never plays.
  if (v.ch < 1.0f && !(v.ch > U(h + 0x01635F5558FF5C2Eull))) return;
  // Shared by all strokes of the hit, so their spacing stays intact.
  const double J = v.jt > 0.0f ? double(v.jt * B(h + 0x648F44F132B43C47ull)) : 0.0;
  Hit basis;
  basis.tileBeat = tile;
  basis.track = j;
  basis.id = e.id;
  basis.cycle = i;
  basis.pass = k;
  basis.hasCtl = resolveCtl(v, h, basis.ctl);
  float vel = e.vel;
  if (v.wb[10] > 0.0f) vel = klemme(vel + B(h + 0xA77222A38D79DD5Aull) * v.wb[10], 0.0f, 1.0f);
  float place = e.place;
  if (v.wb[11] > 0.0f) place = klemme(place + B(h + 0x0A9E083F672EBD73ull) * v.wb[11], 0.0f, 1.0f);
  basis.place = place;
  const double f0 = frameOf(beat);
  auto strich = [&](int nr, double versatzMs, float sv, std::uint32_t seed) {
    // Each stroke is tested against the frame window by itself, so part of a hit can lie inside
    // and the rest outside.
    const double f = std::ceil((versatzMs + J) * 0.001 * rate + f0 - 0.000001);
    if (!(f >= double(lo) && f < double(hi))) return;
    Hit hh = basis;
    hh.frame = std::int64_t(f);
    hh.stroke = nr;
    hh.vel = sv;
    hh.seed = seed;
    fuege(hh);
  };
  if (v.fl > 0.0f) strich(0, -double(v.fl), 0.55f * vel, S32((std::uint64_t(e.seed) ^ 0xF1A30000ull) + kG));
  strich(1, 0.0, vel, e.seed);
  // Spacing is in milliseconds and does not follow the tempo. With ra 3, rt 70, rd 0.25 and vel
  // 0.8, stroke 2 comes after 70 ms at 0.6 and stroke 3 after 140 ms at 0.45.
  for (int m = 1; m < v.ra; ++m)
    strich(m + 1, double(m) * double(v.rt), vel * std::pow(1.0f - v.rd, float(m)),
           S32(std::uint64_t(e.seed) + 0x9E3779BA1D81F5C6ull + std::uint64_t(m - 1) * 0x9E3779B1ull));
}

void Scheduler::ordne() {
  Hit* a = hits.get();
  // Cycle and pass last, so that copies of one hit sit side by side.
  std::sort(a, a + hitCount, [](const Hit& x, const Hit& y) {
    if (x.frame != y.frame) return x.frame < y.frame;
    if (x.track != y.track) return x.track < y.track;
    if (x.tileBeat != y.tileBeat) return x.tileBeat < y.tileBeat;
    if (x.id != y.id) return x.id < y.id;
    if (x.stroke != y.stroke) return x.stroke < y.stroke;
    if (x.cycle != y.cycle) return x.cycle < y.cycle;
    return x.pass < y.pass;
  });
  // Duplicates (an event found in two overlapping windows) are neighbours now.
  int behalten = 0;
  for (int i = 0; i < hitCount; ++i) {
    if (behalten > 0) {
      const Hit& b = a[behalten - 1];
      if (b.frame == a[i].frame && b.track == a[i].track && b.id == a[i].id && b.cycle == a[i].cycle &&
          b.pass == a[i].pass && b.stroke == a[i].stroke)
        continue;
    }
    // behalten never passes i, so the list can be compacted in place.
    a[behalten++] = a[i];
  }
  hitCount = behalten;
}

} // namespace tamberlseq
