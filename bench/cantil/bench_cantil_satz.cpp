// Cantil user sets: reading a map of 32767 tones (seconds per read) and the
// WAV image of 10 minutes of set audio (render/real: CPU time over audio time).
#include "CantilImportIntern.h"
#include "CantilSatzLesen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

// Reads this thread's own CPU clock, so time spent waiting or on other threads stays out. Only
// differences between two readings on one thread mean anything.
double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void KarteLesen(benchmark::State& st)
{
    std::vector<qivvst::KartenTon> toene;
    // The second value steps by 1064 while the third stays 1000, so the last entry ends at 32766 *
    // 1064 + 1000 = 34864024, inside the total of 34864088 given below. i % 7 matches the seven
    // names.
    for (int i = 0; i < 32767; ++i) toene.push_back({40 + i % 48, int64_t(i) * 1064, 1000, 400, "user", i % 5, 183.416 + i, i % 7, -1});
    std::map<int, std::pair<int, int>> noten;
    // Keys outside 40 to 87 borrow the nearest one and keep the distance: 38 becomes {40, -2}, 89
    // becomes {87, 2}.
    for (int k = 38; k <= 89; ++k) noten[k] = {std::clamp(k, 40, 87), k - std::clamp(k, 40, 87)};
    const std::string text = qivvst::karteJson(int64_t(32767) * 1064, toene, noten, {"a", "b", "c", "d", "e", "f", "g"}, -18.37, nullptr);
    double zeit = 0;
    for (auto _ : st) {
        // Result and error text start empty for each read; building and freeing them stays outside
        // the timed span.
        qivtarn::CantilSatzRoh roh;
        std::string fehler;
        const double t0 = cpuSekunden();
        const bool ok = qivtarn::cantilSatzLesen(text, int64_t(32767) * 1064, roh, fehler);
        zeit += cpuSekunden() - t0;
        if (!ok) st.SkipWithError(fehler.c_str());
    }
    st.counters["sekunden"] = zeit / double(st.iterations());
}

void WavBild10Minuten(benchmark::State& st)
{
    std::vector<float> x(size_t(600) * 48000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(0.5 * std::sin(0.01 * double(i)));
    double zeit = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        const std::string b = qivvst::wavPCM24(x);
        zeit += cpuSekunden() - t0;
        benchmark::DoNotOptimize(b.data());
    }
    // Mean CPU time per image, divided by its 600 s of audio.
    st.counters["render/real"] = zeit / double(st.iterations()) / 600.0;
}

BENCHMARK(KarteLesen)->Unit(benchmark::kMillisecond);
BENCHMARK(WavBild10Minuten)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
