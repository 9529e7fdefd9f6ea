// Wexen model render cost: one thread, 48 kHz, 128-frame compute calls, the
// zones written from the parameter space once per call as the engine does.
#include "WexenInstrument.h"
#include "WexenParam.h"
#ifdef WEXEN_KERN
#include "Resampler.h"
#include "dev_wexen.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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
    // At 5 Hz the drift moves the filter frequencies all the time, so every
    // tangent is computed anew: the model's worst case.
    core->setzeParam(paramIndex("csg_p22"), 5.0f);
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

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define WEXEN_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ComputeStatistics("min", kleinster)

// The whole engine in 128-frame host calls.
void engine(benchmark::State& st, bool lauf)
{
    auto e = qivtarn::macheWexen();
    e->setzeParam(e->paramIndex("csg_run"), lauf ? 1.0f : 0.0f);
    e->setzeParam(e->paramIndex("csg_p19"), 1.0f);
    e->setzeParam(e->paramIndex("csg_p21"), 1.0f);
    float l[128], r[128];
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 128; ++b) e->rechne(l, r, 128);
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * (48000 / 128) * 128 / 48000.0);
}

#ifdef WEXEN_KERN
// The kernel at a 44.1 kHz host: chain audio in, converted to 48 kHz; the
// output converted back as the device processor does.
void Kern44k1(benchmark::State& st)
{
    auto k = qivvst::macheKern_wexen();
    k->setzeAbtastrate(44100.0);
    k->vorbereiten(1024);
    k->setzeParam(0, 1.0f);
    k->setzeParam(22, 1.0f);
    k->setzeParam(24, 1.0f);
    k->setzeParam(19, 1.0f);
    qivvst::Resampler zurueck;
    zurueck.init(480, 48000.0, 44100.0);
    std::vector<float> ein(441), l(480), r(480), al(1024), ar(1024);
    for (size_t i = 0; i < ein.size(); ++i) ein[i] = float(0.3 * std::sin(0.1 * double(i)));
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 100; ++b) {
            k->eingang(ein.data(), ein.data(), 441);
            k->rechne(l.data(), r.data(), 480);
            zurueck.push(l.data(), r.data(), 480, al.data(), ar.data(), 1024);
        }
        benchmark::DoNotOptimize(al[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / double(st.iterations());
}
WEXEN_BENCH(Kern44k1);
#endif

// CPU time of single chunks: with a store, with a recall, and the chunk that
// builds a freeze loop (milliseconds, counter "ms/chunk"); a plain chunk
// beside them gives the cost of the command itself, and "ms/befehl" is the
// command chunk less the plain chunk that follows it in the same run.
void chunkMit(benchmark::State& st, int art)
{
    auto e = qivtarn::macheWexen();
    e->setzeParam(0, 1.0f);
    float l[128], r[128];
    for (int c = 0; c < 800; ++c) e->rechne(l, r, 128); // settled smoothers
    e->setzeParam(30, 5.0f);
    e->rechne(l, r, 128);
    double sekunden = 0, ohne = 0;
    int64_t zaehler = 1;
    for (auto _ : st) {
        if (art == 2) {
            // Enough history, then the chunk that cuts the loop.
            e->setzeParam(27, 0.0f);
            for (int c = 0; c < 760; ++c) e->rechne(l, r, 128);
            e->setzeParam(27, 1.0f);
        } else if (art < 2) {
            e->setzeParam(30, float(64 * ++zaehler + (art == 0 ? 5 : 21)));
        }
        const double t0 = cpuSekunden();
        e->rechne(l, r, 128);
        sekunden += cpuSekunden() - t0;
        benchmark::DoNotOptimize(l[0]);
        if (art < 2) {
            // The plain chunk right after, for the command's own cost on a
            // machine whose speed drifts between runs.
            const double t1 = cpuSekunden();
            e->rechne(l, r, 128);
            ohne += cpuSekunden() - t1;
            benchmark::DoNotOptimize(l[0]);
        }
    }
    st.counters["ms/chunk"] = 1000.0 * sekunden / double(st.iterations());
    if (art < 2) st.counters["ms/befehl"] = 1000.0 * (sekunden - ohne) / double(st.iterations());
}
void ChunkOhneBefehl(benchmark::State& st) { chunkMit(st, 3); }
void ChunkMitSpeichern(benchmark::State& st) { chunkMit(st, 0); }
void ChunkMitAbruf(benchmark::State& st) { chunkMit(st, 1); }
void ChunkBautSchleife(benchmark::State& st) { chunkMit(st, 2); }

// Rendering while frozen, after the loop has faded in.
void Gefroren(benchmark::State& st)
{
    auto e = qivtarn::macheWexen();
    e->setzeParam(0, 1.0f);
    e->setzeParam(27, 1.0f);
    float l[128], r[128];
    for (int c = 0; c < 800; ++c) e->rechne(l, r, 128);
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 128; ++b) e->rechne(l, r, 128);
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * (48000 / 128) * 128 / 48000.0);
}

void EngineLaufRaumCspu(benchmark::State& st) { engine(st, true); }
void EngineGestopptRaumCspu(benchmark::State& st) { engine(st, false); }

void Standard(benchmark::State& st) { rendere(st, false, false); }
void RaumAn(benchmark::State& st) { rendere(st, true, false); }
void RaumUndCspu(benchmark::State& st) { rendere(st, true, true); }



WEXEN_BENCH(Standard);
WEXEN_BENCH(EngineLaufRaumCspu);
WEXEN_BENCH(EngineGestopptRaumCspu);
WEXEN_BENCH(Gefroren);
BENCHMARK(ChunkOhneBefehl)->Iterations(200)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(ChunkMitSpeichern)->Iterations(200)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(ChunkMitAbruf)->Iterations(200)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(ChunkBautSchleife)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
WEXEN_BENCH(RaumAn);
WEXEN_BENCH(RaumUndCspu);

} // namespace

BENCHMARK_MAIN();
