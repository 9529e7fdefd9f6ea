// Tamberl engine at 48 kHz in 512-frame blocks; the counter is the render
// time (this thread's CPU time, so that a busy machine does not count)
// divided by the audio time. Each case renders one second untimed first, so
// that the count is the steady audio work and not the first hit's wait, the
// memory's first touch or the voices' one-time set-up.
#include "TamberlEngine.h"
#include "TamberlPresets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

double cpuSekunden() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

constexpr int kBlock = 512;
constexpr int kSechzehntel = 6000; // frames of a sixteenth at 120 BPM

// Five slots (kick, tom, snare, kick, tom) hit on every sixteenth, room on.
void FuenfSpurenSechzehntel(benchmark::State& st) {
  tamberl::Engine e;
  e.prepare(48000.0, kBlock);
  for (int s = 0; s < 5; ++s) {
    tamberl::SlotParams p;
    p.soundClass = s % 3;
    p.pan = 0.3f * (s - 2);
    e.setSlot(s, p);
  }
  tamberl::Globals g;
  g.space = 0.4f;
  g.couple = 0.3f;
  e.setGlobals(g);
  float l[kBlock], r[kBlock];
  long long frame = 0;
  unsigned seed = 1;
  double sekunden = 0, audio = 0;
  auto sekunde = [&] {
    for (int b = 0; b < 48000 / kBlock; ++b) {
      const long long naechste = (frame / kSechzehntel + 1) * kSechzehntel;
      if (naechste < frame + kBlock)
        for (int s = 0; s < 5; ++s) e.trigger(s, static_cast<int>(naechste - frame), 0.9f, 0.5f, seed++, nullptr);
      e.process(l, r, kBlock);
      frame += kBlock;
    }
  };
  sekunde(); // settling: the first hit, the voices' first touch and set-up
  for (auto _ : st) {
    const double t0 = cpuSekunden();
    sekunde();
    benchmark::DoNotOptimize(l[0]);
    sekunden += cpuSekunden() - t0;
    audio += (48000 / kBlock) * kBlock / 48000.0;
  }
  st.counters["echtzeit_anteil"] = sekunden / audio;
}

// All 24 voices sounding long snares: every slot is hit every 64 frames, so
// the newest voice sounds while the two before it are still in their release.
void VierundzwanzigSnares(benchmark::State& st) {
  tamberl::Engine e;
  e.prepare(48000.0, kBlock);
  tamberl::SlotParams p;
  p.soundClass = 2;
  p.body = 1.0f;
  for (int s = 0; s < 8; ++s) e.setSlot(s, p);
  tamberl::Globals g;
  g.space = 0.4f;
  e.setGlobals(g);
  float l[kBlock], r[kBlock];
  unsigned seed = 1;
  double sekunden = 0, audio = 0;
  auto sekunde = [&] {
    for (int b = 0; b < 48000 / kBlock; ++b) {
      for (int s = 0; s < 8; ++s)
        for (int k = 0; k < kBlock / 64; ++k) e.trigger(s, 64 * k, 1.0f, 0.5f, seed++, nullptr);
      e.process(l, r, kBlock);
    }
  };
  sekunde(); // settling: all voices busy, their first touch and set-up done
  for (auto _ : st) {
    const double t0 = cpuSekunden();
    sekunde();
    benchmark::DoNotOptimize(l[0]);
    sekunden += cpuSekunden() - t0;
    audio += (48000 / kBlock) * kBlock / 48000.0;
  }
  st.counters["echtzeit_anteil"] = sekunden / audio;
  st.counters["stimmen"] = e.activeVoices();
}

// One metal voice with all 128 modes (a low ride), struck once a second.
void MetallStimme128(benchmark::State& st) {
  tamberl::Engine e;
  e.prepare(48000.0, kBlock);
  int n = 0;
  tamberl::SlotParams p = tamberl::presets(n)[tamberl::presetIndex("ride")].slot;
  p.fixedHz = 180.0f;
  p.spacing = 0.0f;
  e.setSlot(0, p);
  float l[kBlock], r[kBlock];
  unsigned seed = 1;
  double sekunden = 0, audio = 0;
  auto sekunde = [&] {
    e.trigger(0, 0, 1.0f, 0.5f, seed++, nullptr);
    for (int b = 0; b < 48000 / kBlock; ++b) e.process(l, r, kBlock);
  };
  sekunde(); // settling: the voices' first touch and set-up
  for (auto _ : st) {
    const double t0 = cpuSekunden();
    sekunde();
    benchmark::DoNotOptimize(l[0]);
    sekunden += cpuSekunden() - t0;
    audio += (48000 / kBlock) * kBlock / 48000.0;
  }
  st.counters["echtzeit_anteil"] = sekunden / audio;
  st.counters["stimmen"] = e.activeVoices();
}

// Eight slots of the modelled hats, claps and shakers, all hit on every
// sixteenth at 120 BPM, room on.
void AchtBlechUndRauschenSechzehntel(benchmark::State& st) {
  tamberl::Engine e;
  e.prepare(48000.0, kBlock);
  int n = 0;
  const tamberl::Preset* tabelle = tamberl::presets(n);
  const char* ids[8] = {"hat_zu", "hat_offen", "ride", "hat_808", "clap", "clap_dicht", "shaker", "shaker_grob"};
  for (int s = 0; s < 8; ++s) {
    tamberl::SlotParams p = tabelle[tamberl::presetIndex(ids[s])].slot;
    p.pan = 0.2f * (s - 3.5f);
    e.setSlot(s, p);
  }
  tamberl::Globals g;
  g.space = 0.4f;
  g.couple = 0.3f;
  e.setGlobals(g);
  float l[kBlock], r[kBlock];
  long long frame = 0;
  unsigned seed = 1;
  double sekunden = 0, audio = 0;
  auto sekunde = [&] {
    for (int b = 0; b < 48000 / kBlock; ++b) {
      const long long naechste = (frame / kSechzehntel + 1) * kSechzehntel;
      if (naechste < frame + kBlock)
        for (int s = 0; s < 8; ++s) e.trigger(s, static_cast<int>(naechste - frame), 0.9f, 0.5f, seed++, nullptr);
      e.process(l, r, kBlock);
      frame += kBlock;
    }
  };
  sekunde(); // settling: the first hit, the voices' first touch and set-up
  for (auto _ : st) {
    const double t0 = cpuSekunden();
    sekunde();
    benchmark::DoNotOptimize(l[0]);
    sekunden += cpuSekunden() - t0;
    audio += (48000 / kBlock) * kBlock / 48000.0;
  }
  st.counters["echtzeit_anteil"] = sekunden / audio;
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define TAMBERL_BENCH(f) \
  BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", kleinster)

TAMBERL_BENCH(FuenfSpurenSechzehntel);
TAMBERL_BENCH(VierundzwanzigSnares);
TAMBERL_BENCH(MetallStimme128);
TAMBERL_BENCH(AchtBlechUndRauschenSechzehntel);

} // namespace

// The 24 snares' figure has a bound: tools/bench.sh runs this program alone.
[[gnu::used, gnu::retain]] static const char kAllein[] = "qiv-bench-allein";

BENCHMARK_MAIN();
