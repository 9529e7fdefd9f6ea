// The scheduler over a real editor, with a callback that records what it is
// handed, driven block by block as the kernel drives it.
#include "TamberlScheduler.h"
#include "Allokzaehler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace tamberlseq;

namespace {

struct Schlag {
  std::int64_t frame; // absolute, counted over all blocks
  int track;
  float vel;
  std::uint32_t seed;
  bool ctl;
};

struct Lauf {
  Editor ed;
  Scheduler s{&ed};
  std::vector<Schlag> schlaege;
  std::int64_t frames = 0;

  // Plays `bloecke` blocks of n frames from `beat` at `bpm`, beat advancing exactly.
  void spiele(double& beat, double bpm, int n, int bloecke, double ls = 0, double le = 0) {
    for (int b = 0; b < bloecke; ++b) {
      s.process(beat, bpm, bpm, n, 48000.0, true, ls, le,
                [&](int t, int off, float vel, float, std::uint32_t seed, const HitCtl* c) {
                  schlaege.push_back({frames + off, t, vel, seed, c != nullptr});
                });
      frames += n;
      beat += n * bpm / 60.0 / 48000.0;
      if (le > ls && beat >= le) beat = ls + (beat - le);
    }
  }
};

TEST(TamberlScheduler, GridLoopsAndCycles) {
  {
    Lauf l;
    l.ed.setGlobalLen(0);
    l.ed.setLoopLen(0, 1);
    l.ed.addEvent(0, 0, 1, 0.5f, 0);
    double beat = 0;
    l.spiele(beat, 120, 1000, 100);
    ASSERT_EQ(l.schlaege.size(), 5u);
    for (std::size_t i = 0; i < l.schlaege.size(); ++i) EXPECT_EQ(l.schlaege[i].frame, std::int64_t(i) * 24000);
  }
  {
    Lauf l;
    l.ed.addEvent(1, 2, 1, 0.5f, 0);
    l.ed.addEvent(1, 3.5, 1, 0.5f, 0);
    l.ed.setLoopLen(1, 3); // the event at 3.5 now lies past its loop: never
    double beat = 0;
    l.spiele(beat, 120, 500, 15 * 24000 / 500); // beats 0..15
    std::vector<std::int64_t> f;
    for (const auto& s : l.schlaege) f.push_back(s.frame);
    // beats 2, 6, 10, 14 (not 5)
    const std::vector<std::int64_t> soll = {2 * 24000, 6 * 24000, 10 * 24000, 14 * 24000};
    EXPECT_EQ(f, soll);
  }
}

TEST(TamberlScheduler, HostLoopSplitsTheBlock) {
  Lauf l;
  l.ed.addEvent(0, 0, 1, 0.5f, 0);
  std::vector<int> offs;
  l.s.process(3.99, 120, 120, 1024, 48000.0, true, 0, 4,
              [&](int, int off, float, float, std::uint32_t, const HitCtl*) { offs.push_back(off); });
  ASSERT_EQ(offs.size(), 1u);
  EXPECT_EQ(offs[0], 240);
  EXPECT_EQ(l.s.anchorBeat, 0.0);
}

TEST(TamberlScheduler, AnchorKeptOrMovedAndTempoChange) {
  Lauf l;
  l.ed.addEvent(0, 1, 1, 0.5f, 0);
  auto nichts = [](int, int, float, float, std::uint32_t, const HitCtl*) {};
  l.s.process(0, 120, 120, 1000, 48000, true, 0, 0, nichts);
  const auto anker = l.s.anchorFrame;
  // Predicted beat after 1000 frames is 1000/24000; a small error keeps the anchor.
  l.s.process(1000.0 / 24000 + 0.4 / 24000, 120, 120, 1000, 48000, true, 0, 0, nichts);
  EXPECT_EQ(l.s.anchorFrame, anker);
  l.s.process(2000.0 / 24000 + 0.01, 120, 120, 1000, 48000, true, 0, 0, nichts);
  EXPECT_EQ(l.s.anchorFrame, 2000);
  EXPECT_EQ(l.s.anchorBeat, 2000.0 / 24000 + 0.01);

  // 120 -> 60 BPM at beat 0.5: the hit at beat 1 comes 0.5 beat later at 60 BPM.
  Lauf t;
  t.ed.addEvent(0, 1, 1, 0.5f, 0);
  double beat = 0;
  t.spiele(beat, 120, 1000, 12); // 12000 frames = beat 0.5
  t.spiele(beat, 60, 1000, 40);
  ASSERT_FALSE(t.schlaege.empty());
  EXPECT_EQ(t.schlaege[0].frame, 12000 + 24000);
}

TEST(TamberlScheduler, StrokesOfValues) {
  Lauf l;
  const auto a = l.ed.addEvent(0, 0, 0.8f, 0.5f, 0);
  HitVals r;
  r.ra = 3;
  r.rt = 100;
  r.rd = 0.5f;
  l.ed.setVals(a, &r);
  const auto b = l.ed.addEvent(1, 1, 1, 0.5f, 0);
  HitVals f;
  f.fl = 30;
  l.ed.setVals(b, &f);
  double beat = 0;
  l.spiele(beat, 120, 1024, 40);
  std::vector<Schlag> s0, s1;
  for (const auto& s : l.schlaege) (s.track == 0 ? s0 : s1).push_back(s);
  ASSERT_GE(s0.size(), 3u);
  const std::int64_t fr[] = {0, 4800, 9600};
  const float vel[] = {0.8f, 0.4f, 0.2f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s0[i].frame, fr[i]);
    EXPECT_FLOAT_EQ(s0[i].vel, vel[i]);
  }
  ASSERT_GE(s1.size(), 2u);
  EXPECT_EQ(s1[0].frame, 24000 - 1440);
  EXPECT_FLOAT_EQ(s1[0].vel, 0.55f);
  EXPECT_EQ(s1[1].frame, 24000);
  EXPECT_FALSE(s1[1].ctl); // flam and timing only: the sound is unchanged
}

TEST(TamberlScheduler, ChanceLockOrderAndRepeat) {
  auto zaehle = [](float ch, bool lk, std::uint32_t seed) {
    Lauf l;
    l.ed.setLoopLen(0, 0.25);
    l.ed.setGlobalLen(0);
    const auto id = l.ed.addEvent(0, 0, 1, 0.5f, seed);
    HitVals v;
    v.ch = ch;
    v.lk = lk;
    l.ed.setVals(id, &v);
    double beat = 0;
    l.spiele(beat, 120, 1000, 240); // 40 passes
    return l.schlaege.size();
  };
  EXPECT_EQ(zaehle(0, false, 5), 0u);
  EXPECT_EQ(zaehle(1, false, 5), 40u);
  const auto frei = zaehle(0.5f, false, 5);
  EXPECT_GT(frei, 5u);
  EXPECT_LT(frei, 35u);
  for (std::uint32_t seed = 1; seed < 20; ++seed) {
    const auto n = zaehle(0.5f, true, seed);
    EXPECT_TRUE(n == 0 || n == 40) << seed << " " << n;
  }

  Lauf o;
  o.ed.addEvent(3, 1, 1, 0.5f, 0);
  o.ed.addEvent(1, 1, 1, 0.5f, 0);
  double beat = 0;
  o.spiele(beat, 120, 1000, 30);
  ASSERT_EQ(o.schlaege.size(), 2u);
  EXPECT_EQ(o.schlaege[0].track, 1);
  EXPECT_EQ(o.schlaege[1].track, 3);

  // The same pass replays the same strokes; the reader allocates nothing.
  Lauf w;
  const auto id = w.ed.addEvent(2, 0.5, 0.7f, 0.5f, 0);
  HitVals v;
  v.jt = 10;
  v.wb[0] = 3;
  v.wb[10] = 0.5f;
  v.ra = 2;
  w.ed.setVals(id, &v);
  double b1 = 0;
  w.spiele(b1, 120, 512, 200, 0, 4);
  std::vector<Schlag> erst = w.schlaege;
  w.schlaege.clear();
  double b2 = 0;
  {
    std::vector<Schlag> platz;
    platz.reserve(64);
    qiv::allokzaehler::Zaehlung z;
    for (int i = 0; i < 200; ++i) {
      w.s.process(b2, 120, 120, 512, 48000.0, true, 0, 4,
                  [&](int t, int off, float vel, float, std::uint32_t seed, const HitCtl* c) {
                    if (platz.size() < 64) platz.push_back({off, t, vel, seed, c != nullptr});
                  });
      b2 += 512 * 2.0 / 48000.0;
      if (b2 >= 4) b2 -= 4;
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    ASSERT_GE(erst.size(), 2u);
    ASSERT_GE(platz.size(), 2u);
    // Pass 0 of the second run has the velocities and seeds of pass 0 of the first.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(platz[i].vel, erst[i].vel);
      EXPECT_EQ(platz[i].seed, erst[i].seed);
      EXPECT_TRUE(platz[i].ctl);
    }
  }
}

TEST(TamberlScheduler, PreviewCtl) {
  HitCtl c;
  EXPECT_TRUE(previewCtl("{\"tn\":2}", 5, 0, c));
  EXPECT_EQ(c.tn, 2.0f);
  EXPECT_EQ(c.seed & 1u, 1u);
  EXPECT_FALSE(previewCtl("{}", 5, 0, c));
  EXPECT_FALSE(previewCtl("{\"ch\":0.5}", 5, 0, c));
  EXPECT_FALSE(previewCtl("[1]", 5, 0, c));
  EXPECT_FALSE(previewCtl("nicht", 5, 0, c));
  EXPECT_FALSE(previewCtl("{\"tn\":\"2\"}", 5, 0, c));
  EXPECT_TRUE(previewCtl("{\"sk\":3}", 5, 0, c));
  EXPECT_EQ(c.sk, 3);
}

} // namespace

// The densest legal pattern, every track full of strokes at one time: one
// block finds each stroke once (duplicates from the overlapping windows are
// dropped) and takes a small part of its real-time budget.
TEST(TamberlScheduler, VolleSpurenAufEinemZeitpunkt) {
  std::string j = "{\"format\":\"qiv-tamberl-seq\",\"version\":1,\"globalLen\":0,\"nextId\":10241,\"tracks\":[";
  std::uint32_t id = 1;
  for (int k = 0; k < Pattern::kTracks; ++k) {
    j += k ? ",{\"loopLen\":4,\"events\":[" : "{\"loopLen\":4,\"events\":[";
    for (std::size_t n = 0; n < Track::kMaxEvents; ++n, ++id)
      j += (n ? ",{\"id\":" : "{\"id\":") + std::to_string(id) + ",\"t\":1,\"vel\":0.5,\"place\":0.5,\"seed\":" +
           std::to_string(id) + "}";
    j += "]}";
  }
  j += "]}\n";
  std::string fehler;
  double besteMs = 1e9;
  for (int runde = 0; runde < 3; ++runde) {
    Lauf r;
    ASSERT_TRUE(r.ed.loadJson(j, &fehler)) << fehler;
    double beat = 0.99;  // the block holds beat 1
    const auto t0 = std::chrono::steady_clock::now();
    r.spiele(beat, 120, 1024, 1);
    besteMs = std::min(besteMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    ASSERT_EQ(r.schlaege.size(), std::size_t(Pattern::kTracks) * Track::kMaxEvents);
    for (const auto& s : r.schlaege) EXPECT_EQ(s.frame, 240);
  }
  // 21.3 ms is the block's budget; comparing every pair of strokes took 95 ms.
  std::printf("one block of 10240 strokes at one time: %.2f ms\n", besteMs);
  EXPECT_LT(besteMs, 10.0);
}
