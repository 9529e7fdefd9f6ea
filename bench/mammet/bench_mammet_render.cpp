// The whole Mammet render of a 30 s stereo source, one thread: at the
// defaults without follow, and following a major key with a 2-bar target
// at 120 BPM through the partial retune. render/real is CPU time over the
// source duration; peakMB is the process's peak resident memory so far.
#include "MammetRender.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace {

using namespace qivtarn::mammet;

constexpr double kPi = 3.14159265358979323846;

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Plucked harmonic notes every 0.25 s over faint noise, panned per note.
std::vector<std::vector<float>> quelle(long n)
{
    std::vector<std::vector<float>> k(2, std::vector<float>(static_cast<size_t>(n), 0.0f));
    const double noten[] = {57, 60, 64, 67, 62, 65, 69, 55};
    uint32_t z = 12345;
    for (long i = 0; i < n; ++i) {
        z = z * 1664525u + 1013904223u;
        const double rausch = 0.003 * (double(z >> 8) / 16777216.0 - 0.5);
        const long schlag = i / 12000;
        const double t = double(i % 12000) / 48000;
        const double hz = 440 * std::exp2((noten[schlag % 8] - 69) / 12);
        double v = 0;
        for (int h = 1; h <= 6; ++h) v += std::sin(2 * kPi * h * hz * t) / h;
        v *= 0.25 * std::exp(-t * 8);
        const double pan = 0.5 + 0.4 * std::sin(double(schlag));
        k[0][size_t(i)] = float(v * (1 - pan) + rausch);
        k[1][size_t(i)] = float(v * pan + rausch);
    }
    return k;
}

void lauf(benchmark::State& st, const Job& job)
{
    const long n = 30 * 48000;
    const auto k = quelle(n);
    const float* z[2] = {k[0].data(), k[1].data()};
    double zeit = 0;
    for (auto _ : st) {
        Result r;
        const double t0 = cpuSekunden();
        const bool ok = mammetRender(z, 2, n, 48000, job, r, nullptr);
        zeit += cpuSekunden() - t0;
        if (!ok) st.SkipWithError(r.message.c_str());
        benchmark::DoNotOptimize(r.audio.data());
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    st.counters["render/real"] = zeit / double(st.iterations()) / 30.0;
    st.counters["peakMB"] = double(ru.ru_maxrss) / 1024.0;
}

void RenderStandard(benchmark::State& st)
{
    lauf(st, Job{});
}

void RenderFolgenDur(benchmark::State& st)
{
    Job job;
    job.follow = true;
    job.pitchMode = 2;
    job.autoPitch = true;
    job.scaleRoot = 60;
    job.scaleCents = {0, 200, 400, 500, 700, 900, 1100};
    job.targetDuration = 2 * 4 * 60.0 / 120;
    lauf(st, job);
}

} // namespace

BENCHMARK(RenderStandard)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RenderFolgenDur)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
