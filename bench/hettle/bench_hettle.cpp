// Hettle analysis and transform costs: extracting a source from a 3 s sample
// (budget 150 ms) and one 8192-point polar round trip (budget 0.15 ms).
#include "HettleDsp.h"
#include "HettleKern.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void analyse(benchmark::State& st)
{
    std::vector<float> x(3 * 48000);
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = i / 48000.0;
        double v = 0;
        for (int h = 1; h <= 16; ++h)
            v += std::sin(2 * 3.14159265358979 * 98.0 * h * t) / h;
        x[i] = (float)(0.4 * v * std::exp(-1.2 * t));
    }
    double cpu = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        auto d = qivhettle::extractSampleDNA(x.data(), (int)x.size(), 48000.0, "BENCH");
        cpu += cpuSekunden() - t0;
        benchmark::DoNotOptimize(d.baseHz);
    }
    st.counters["ms"] = 1000.0 * cpu / (double)st.iterations();
}

void polar(benchmark::State& st)
{
    qivhettle::FastRealFFT fft(8192);
    fft.init();
    std::vector<float> x(8192), mag(4097), ph(4097), y(8192);
    for (int i = 0; i < 8192; ++i)
        x[i] = (float)std::sin(0.013 * i) + 0.3f * (float)std::sin(0.71 * i);
    double cpu = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        fft.forwardPolar(x.data(), mag.data(), ph.data(), 8192);
        fft.inversePolar(mag.data(), ph.data(), y.data(), 8192);
        cpu += cpuSekunden() - t0;
        benchmark::DoNotOptimize(y.data());
    }
    st.counters["ms"] = 1000.0 * cpu / (double)st.iterations();
}

} // namespace

BENCHMARK(analyse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(polar)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
