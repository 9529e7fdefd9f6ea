// Turns the published pattern into sample-exact strokes for each block of the
// kernel, following the host transport. Audio thread only (previewCtl aside);
// all variation is hashed from seeds, cycle and pass, so a pass replays alike.
#pragma once

#include "TamberlEditor.h"
#include "TamberlHitCtl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace tamberlseq {

// Resolves the ten offsets with their wobble; true when the sound changes.
bool resolveCtl(const HitVals& v, std::uint64_t h, HitCtl& ctl);
// Per-hit controls of a preview hit from an "x"-style JSON text.
bool previewCtl(const std::string& text, std::uint32_t seed, std::uint64_t counter, HitCtl& ctl);

// process cuts a block at the loop end, run maps each piece to beats, has gather collect the hits
// and hands them to the callback in the order ordne leaves. total counts frames whether playing or
// not, so it keeps rising over stops and loop jumps.
class Scheduler {
public:
  static constexpr int kMaxHits = 16384;

  struct Hit {
    // Counted from anchorFrame like rel in run, so it is a block offset only once rel is taken
    // off.
    std::int64_t frame = 0;
    double tileBeat = 0.0;
    std::int32_t track = 0;
    float vel = 0.0f;
    float place = 0.0f;
    std::uint32_t seed = 0;
    std::uint32_t id = 0;
    std::int64_t cycle = 0;
    std::int64_t pass = 0;
    std::int32_t stroke = 1;
    bool hasCtl = false;
    HitCtl ctl;
  };

  explicit Scheduler(Editor* editor) : editor(editor), hits(new Hit[kMaxHits]) {}

  // callback(track, offset, vel, place, seed, const HitCtl* or nullptr)
  template <typename Cb>
  void process(double beat, double startTempo, double endTempo, int n, double rate, bool playing,
               double loopStart, double loopEnd, Cb&& callback) {
    const double G = endTempo > 0.0 ? endTempo : startTempo;
    const bool schleife = playing && std::isfinite(beat) && std::isfinite(loopStart) &&
                          std::isfinite(loopEnd) && rate > 0.0 && startTempo > 0.0 &&
                          loopEnd > loopStart && !std::isinf(G) && loopStart <= beat && beat < loopEnd;
    if (!schleife) {
      run(beat, startTempo, G, n, rate, playing, callback, 0);
      return;
    }
    int done = 0;
    double N = startTempo;
    while (done < n) {
      const int rest = n - done;
      // Beats after x frames are beat + (N x + Q x²) / (60 rate), so Q is half the tempo change
      // per frame.
      const double Q = (G - N) / (2.0 * rest);
      const double O = (loopEnd - beat) * 60.0 * rate;
      // Frames to the loop end, in the root form that also works when Q is 0. At 120 bpm, 48000 Hz
      // and 0.01 beat left, O is 28800 and u is 57600 / 240 = 240. The small subtraction keeps
      // rounding noise from adding a frame.
      double u = std::ceil(2.0 * O / (std::sqrt(std::max(N * N + 4.0 * Q * O, 0.0)) + N) - 0.000001);
      // At least one frame per turn, also for NaN, or the while loop would not advance.
      if (!(u >= 1.0)) u = 1.0;
      if (u >= double(rest)) {
        run(beat, N, G, rest, rate, true, callback, done);
        return;
      }
      const int U = int(u);
      const double W = (G - N) * U / rest + N;
      run(beat, N, W, U, rate, true, callback, done);
      const double Z = (N * U + Q * double(U) * U) / (60.0 * rate) + beat - loopEnd + loopStart;
      // The overshoot past the loop end carries into the next turn; if it exceeds the whole loop,
      // playback restarts at loopStart.
      beat = (loopStart <= Z && Z < loopEnd) ? Z : loopStart;
      done += U;
      N = W;
    }
  }

  template <typename Cb>
  void run(double beat, double startTempo, double endTempo, int n, double rate, bool playing, Cb& callback,
           int verschub) {
    if (n <= 0) return;
    if (!std::isfinite(beat) || !std::isfinite(startTempo) || !std::isfinite(endTempo) ||
        !std::isfinite(rate) || startTempo <= 0.0 || rate <= 0.0 || !playing) {
      anchored = false;
      total += n;
      return;
    }
    zeitleiste(beat, startTempo, endTempo, n, rate);
    const Pattern* P = editor->acquire();
    hitCount = 0;
    const std::int64_t rel = total - anchorFrame;
    if (P) {
      double lead = 0.0, tail = 0.0;
      if (P->maxLeadMs > 0.0 || P->maxTailMs > 0.0) {
        // An upper bound of beats per second, to widen the search by the offsets. A 20 ms lead at
        // 120 bpm gives 25 * 0.001 * 2.002, about 0.05 beat.
        const double b = std::max({anchorTempo, this->endTempo, startTempo, endTempo}) * 1.001 / 60.0;
        lead = (P->maxLeadMs + 5.0) * 0.001 * b;
        tail = (P->maxTailMs + 5.0) * 0.001 * b;
      }
      gather(*P, beatAt(double(rel - 2)) - tail, beatAt(double(rel + n + 2)) + lead, rel, rel + n);
    }
    // Paired with acquire even when that gave no pattern; P must not be read after this.
    editor->release();
    ordne();
    for (int i = 0; i < hitCount; ++i) {
      const Hit& h = hits[i];
      // The control pointer leads into hits, which the next run fills again, so the callback must
      // not keep it.
      callback(int(h.track), int(h.frame - rel) + verschub, h.vel, h.place, h.seed, h.hasCtl ? &h.ctl : nullptr);
    }
    total += n;
  }

  void gather(const Pattern& P, double fromBeat, double toBeat, std::int64_t lo, std::int64_t hi);
  void gatherVals(const Event& e, int track, double beat, double tileBeat, std::int64_t cycle,
                  std::int64_t pass, std::int64_t lo, std::int64_t hi);

  double beatAt(double x) const {
    return anchorBeat + (x * anchorTempo + slope * x * x) / (60.0 * rate);
  }
  double frameOf(double b) const;

  Editor* editor;
  bool anchored = false;
  std::int64_t total = 0;
  std::int64_t anchorFrame = 0;
  double anchorBeat = 0.0;
  double anchorTempo = 0.0;
  double rate = 0.0;
  double framesPerBeat = 1.0;
  // Half the tempo change per frame: the tempo at x is anchorTempo + 2 * slope * x.
  double slope = 0.0;
  double endTempo = 0.0;
  int hitCount = 0;
  std::unique_ptr<Hit[]> hits;

private:
  void zeitleiste(double beat, double startTempo, double endTempo, int n, double rate);
  void fuege(const Hit& h);
  void ordne(); // sort and drop duplicates
};

} // namespace tamberlseq
