// Building factory programs ("zeit/programm", over all 106) and snapping
// pitches onto a 7-step scale ("aufrufe/s"). No audio path: no render/real.
#include "Programme.h"
#include "Tuning.h"

#include <benchmark/benchmark.h>

namespace {

void Programme(benchmark::State& st)
{
    murv::specs();
    int64_t n = 0;
    for (auto _ : st) {
        for (int p = 0; p < murv::programCount(); ++p) {
            auto w = murv::factory(p);
            benchmark::DoNotOptimize(w.data());
            benchmark::ClobberMemory();
        }
        n += murv::programCount();
    }
    // Time per program; the report prints it with its unit (us).
    st.counters["zeit/programm"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Einrasten(benchmark::State& st)
{
    murv::Tuning t;
    const float dur[7] = {0, 2, 4, 5, 7, 9, 11};
    t.count = 7;
    t.root = 2;
    for (int j = 0; j < 7; ++j) t.steps[j] = dur[j];
    float p = 40.0f;
    int64_t n = 0;
    for (auto _ : st) {
        for (int i = 0; i < 1000; ++i) {
            p += 0.037f;
            if (p > 90.0f) p = 40.0f;
            benchmark::DoNotOptimize(murv::quantize(t, p, 62.0f));
        }
        n += 1000;
    }
    st.counters["aufrufe/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(Programme)->Unit(benchmark::kMicrosecond);
BENCHMARK(Einrasten)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
