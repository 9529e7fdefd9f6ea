// Wexen model render cost: one thread, 48 kHz, 128-frame compute calls, the
// zones written from the parameter space once per call as the engine does.
#include "WexenParam.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>
#include <xmmintrin.h>

namespace {

using qivtarn::wexen::Core;
using qivtarn::wexen::paramIndex;

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// One second of audio per iteration; the figure is this thread's CPU time
// divided by the audio time.
void rendere(benchmark::State& st, bool raum, bool cspu)
{
    auto core = std::make_unique<Core>();
    core->setzeParam(paramIndex("csg_p19"), raum ? 1.0f : 0.0f);
    core->setzeParam(paramIndex("csg_p20"), 0.3f);
    core->setzeParam(paramIndex("csg_p21"), cspu ? 1.0f : 0.0f);
    const unsigned alt = _mm_getcsr();
    _mm_setcsr(alt | 0x8040); // flush-to-zero and denormals-are-zero, as the engine does
    float inL[128] = {}, inR[128] = {}, l[128], r[128];
    float* ein[2] = {inL, inR};
    float* aus[2] = {l, r};
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 128; ++b) {
            core->applyParams(128);
            core->dsp->compute(128, ein, aus);
        }
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
    }
    _mm_setcsr(alt);
    const double audio = double(st.iterations()) * (48000 / 128) * 128 / 48000.0;
    st.counters["render/real"] = sekunden / audio;
}

void Standard(benchmark::State& st) { rendere(st, false, false); }
void RaumAn(benchmark::State& st) { rendere(st, true, false); }
void RaumUndCspu(benchmark::State& st) { rendere(st, true, true); }

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define WEXEN_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ComputeStatistics("min", kleinster)

WEXEN_BENCH(Standard);
WEXEN_BENCH(RaumAn);
WEXEN_BENCH(RaumUndCspu);

} // namespace

BENCHMARK_MAIN();
