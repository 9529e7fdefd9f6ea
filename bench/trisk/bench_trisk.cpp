// Trisk render cost (this thread's CPU time ÷ audio time at 48 kHz): the
// kernel with eight fast, fully coupled voices under the key filter, the
// kernel with one voice, the engine with "Bowed String" and an eight-note
// chord, and the engine idle.
#include "EngineHilfe.h"
#include "KernHilfe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void kernLauf(benchmark::State& st, int stimmen, bool schwer)
{
    using namespace trtest;
    auto k = neuerKern();
    if (schwer) {
        k->ein[SPEED] = 80;
        k->ein[FLOW] = 1;
        k->ein[KEY] = 1;
        k->ein[DRIVE] = 0.5;
        k->ein[KEEP] = 1;
        k->ein[PATH] = 1;
    }
    for (int v = 0; v < stimmen; ++v) {
        if (schwer) k->block[v][B_MASKE] = 65535;
        an(*k, v, 48 + 5 * v);
    }
    double o[3];
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int i = 0; i < 48000; ++i) k->tick(0, o);
        benchmark::DoNotOptimize(o[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / double(st.iterations());
}

void engineLauf(benchmark::State& st, int stimmen)
{
    auto e = qivtarn::macheTriskInstrument();
    for (int i = 0; i < e->anzahlPresets(); ++i)
        if (std::strcmp(e->presetName(i), "Bowed String") == 0) e->ladePreset(i);
    float l[256], r[256];
    e->rechne(l, r, 256);
    const int akkord[8] = {48, 52, 55, 59, 62, 65, 69, 72};
    for (int i = 0; i < stimmen; ++i) e->note(trtest::noteAn(akkord[i]), 0);
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b) e->rechne(l, r, 256);
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
    }
    const double audio = double(st.iterations()) * (48000 / 256) * 256 / 48000.0;
    st.counters["render/real"] = sekunden / audio;
}

void KernAchtSchnellMitTonart(benchmark::State& st) { kernLauf(st, 8, true); }
void KernEineStimme(benchmark::State& st) { kernLauf(st, 1, false); }
void EngineGestrichenAchtStimmen(benchmark::State& st) { engineLauf(st, 8); }
void EngineLeerlauf(benchmark::State& st) { engineLauf(st, 0); }

// On a shared machine the smallest of a few repetitions is the figure.
double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define TRISK_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", kleinster)

TRISK_BENCH(KernAchtSchnellMitTonart);
TRISK_BENCH(KernEineStimme);
TRISK_BENCH(EngineGestrichenAchtStimmen);
TRISK_BENCH(EngineLeerlauf);

} // namespace

BENCHMARK_MAIN();
