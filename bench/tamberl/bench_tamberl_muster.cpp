// The pattern scheduler alone at 48 kHz in 1024-frame blocks, 120 BPM: 14
// events over five tracks, a third of them with ratchets, flams and wobble;
// the counter is this thread's CPU time divided by the audio time.
#include "TamberlScheduler.h"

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

constexpr int kBlock = 1024;

void Scheduler14Ereignisse(benchmark::State& st) {
  tamberlseq::Editor ed;
  for (int i = 0; i < 14; ++i) {
    const auto id = ed.addEvent(i % 5, 0.25 * i, 0.9f, 0.5f, 0);
    if (i % 3 == 0) {
      tamberlseq::HitVals v;
      v.ra = 3;
      v.rt = 60;
      v.fl = 15;
      v.jt = 3;
      v.wb[0] = 1;
      ed.setVals(id, &v);
    }
  }
  tamberlseq::Scheduler s(&ed);
  double beat = 0;
  long long treffer = 0;
  double sekunden = 0, audio = 0;
  for (auto _ : st) {
    const double t0 = cpuSekunden();
    for (int b = 0; b < 48000 / kBlock; ++b) {
      s.process(beat, 120, 120, kBlock, 48000.0, true, 0, 0,
                [&](int, int, float, float, std::uint32_t, const tamberlseq::HitCtl*) { ++treffer; });
      beat += kBlock * 120.0 / 2880000.0;
    }
    sekunden += cpuSekunden() - t0;
    audio += (48000 / kBlock) * kBlock / 48000.0;
  }
  benchmark::DoNotOptimize(treffer);
  st.counters["echtzeit_anteil"] = sekunden / audio;
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(Scheduler14Ereignisse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
