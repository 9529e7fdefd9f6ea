// Learning 10000 notes into a memory of 512 at 120 bpm, 48 kHz: once full,
// every learnt note drops the oldest quarter and rebuilds the oracle.
// "worst_us" is the slowest single learnt note, "mittel_us" the mean.
#include "Modell.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

double cpu()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void Lernen(benchmark::State& st)
{
    auto m = std::make_unique<mockel::Modell>();
    double schlimmst = 0, summe = 0;
    long n = 0;
    for (auto _ : st) {
        m->modellLeer();
        int64_t t = 0;
        uint32_t x = 7;
        for (int i = 0; i < 10000; ++i) {
            x = x * 1664525u + 1013904223u;
            t += 3000 + int64_t(x >> 20) % 9000;
            const double c0 = cpu();
            m->lerneNote(int32_t(x >> 27) - 8, 90, t, 5, 2, 48000.0, 24000.0);
            const double d = cpu() - c0;
            schlimmst = std::max(schlimmst, d);
            summe += d;
            ++n;
        }
        benchmark::DoNotOptimize(m->anzahl);
    }
    st.counters["worst_us"] = schlimmst * 1e6;
    st.counters["mittel_us"] = summe * 1e6 / double(std::max(n, 1L));
}

} // namespace

BENCHMARK(Lernen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
