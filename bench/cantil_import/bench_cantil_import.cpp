// The Cantil import's per-take work, one thread: the take check of a 1.5 s
// take, 60 s resampled from 44.1 to 48 kHz, and the vowel of 36000 samples.
// render/real is CPU time over the audio's duration.
#include "CantilImportIntern.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace {

using namespace qivvst;

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A fundamental with its octave at a third of the level, so the sum stays within 0.4. The result
// lasts n / rate seconds.
std::vector<float> ton(double hz, long n, double rate = 48000)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        x[size_t(i)] = float(0.3 * std::sin(2 * 3.14159265358979 * hz * t) + 0.1 * std::sin(4 * 3.14159265358979 * hz * t));
    }
    return x;
}

// sekundenAudio must be the length of the audio that one call of f handles, or the ratio is off:
// 0.03 s of CPU for 1.5 s of audio gives 0.02.
template <class F>
void miss(benchmark::State& st, double sekundenAudio, F&& f)
{
    double zeit = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        f();
        zeit += cpuSekunden() - t0;
    }
    st.counters["render/real"] = zeit / double(st.iterations()) / sekundenAudio;
}

void PruefeTon(benchmark::State& st)
{
    Kand k;
    // MIDI note 57 is 220 Hz, the pitch of the tone below; 72000 samples at 48 kHz are the 1.5 s
    // passed to miss.
    k.note = 57;
    k.audio = ton(220, 72000);
    miss(st, 1.5, [&] {
        Raus r;
        benchmark::DoNotOptimize(pruefeTon(k, r));
    });
}

void Resample44auf48(benchmark::State& st)
{
    // The tone is made at 44100 so that it is 440 Hz at the input rate; 2646000 samples are 60 s.
    const auto x = ton(440, 60 * 44100, 44100);
    miss(st, 60, [&] { benchmark::DoNotOptimize(resamplePoly(x.data(), x.size(), 48000, 44100, 16, 8.6, 0.95)); });
}

void Vokal(benchmark::State& st)
{
    const auto x = ton(220, 36000);
    // 36000 samples at 48 kHz last 0.75 s.
    miss(st, 0.75, [&] { benchmark::DoNotOptimize(vokalEinordnen(x.data(), 36000, 57)); });
}

BENCHMARK(PruefeTon)->Unit(benchmark::kMillisecond);
BENCHMARK(Resample44auf48)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Vokal)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
