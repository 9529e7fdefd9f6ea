// Amblet kernel cost: the audio thread's share of holeMidiBlock, the logic
// thread's share of audio time with the real script at 120 BPM, and the
// first construction of a kernel with its catalogue.
#include "dev_amblet_intern.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

using qivvst::K_amblet;
using qivvst::Kern;

double cpu(clockid_t id)
{
    timespec t{};
    clock_gettime(id, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Must run first: the catalogue is built on the first construction.
void BM_ErsterAufbau(benchmark::State& st)
{
    double sek = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        auto k = std::make_unique<K_amblet>();
        Kern::MidiOut aus[256];
        k->holeMidiBlock(aus, 256, 0, 512, true); // waits until the engine is built
        sek += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(k->anzahlParam());
    }
    st.counters["sekunden"] = sek / double(st.iterations());
}
BENCHMARK(BM_ErsterAufbau)->Iterations(1)->Unit(benchmark::kMillisecond);

// 60 s at 120 BPM in 512-sample blocks, rendered offline: the audio
// thread's CPU time and the rest of the process's (the logic thread).
void BM_SechzigSekunden(benchmark::State& st)
{
    auto k = std::make_unique<K_amblet>();
    k->vorbereiten(512);
    Kern::MidiOut aus[256];
    double audio = 0, logik = 0;
    int64_t t = 0;
    for (auto _ : st) {
        const double a0 = cpu(CLOCK_THREAD_CPUTIME_ID), p0 = cpu(CLOCK_PROCESS_CPUTIME_ID);
        for (int i = 0; i < 60 * 48000 / 512; ++i) {
            k->setzeTransport4(true, 120, double(t) / 24000.0, 4);
            benchmark::DoNotOptimize(k->holeMidiBlock(aus, 256, t, 512, true));
            t += 512;
        }
        const double a = cpu(CLOCK_THREAD_CPUTIME_ID) - a0;
        audio += a;
        logik += cpu(CLOCK_PROCESS_CPUTIME_ID) - p0 - a;
    }
    const double echt = double(st.iterations()) * 60.0;
    st.counters["render/real"] = audio / echt;
    st.counters["logik/real"] = logik / echt;
}
BENCHMARK(BM_SechzigSekunden)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
