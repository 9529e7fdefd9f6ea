// One world of each particle kind ticking as the engine drives it: 120 ticks
// per simulated second at 48000 Hz. "render/real" is tick time ÷ simulated
// time; Flock and Swarm run their 48 bodies.
#include "Programme.h"
#include "World.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

void Teilchen(benchmark::State& st)
{
    const int kind = int(st.range(0));
    auto werte = murv::factory(0);
    float* system = werte.data() + murv::kSystemA;
    auto w = std::make_unique<murv::World>();
    w->reset(kind, 65087, 3);
    const murv::VideoView video;
    long long zeit = 0;
    int64_t ticks = 0;
    double sekunden = 0.0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 120; ++i) {
            murv::Hits h;
            w->tick(system, werte.data(), 0.35f, 1.0 / 120.0, 48000.0, zeit, video, h);
            benchmark::DoNotOptimize(h.count);
            zeit += 400;
        }
        sekunden += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ticks += 120;
    }
    st.counters["render/real"] = sekunden / (double(ticks) / 120.0);
    st.SetLabel(murv::specs()[size_t(murv::kSystemA)].choices[size_t(kind)]);
}

} // namespace

BENCHMARK(Teilchen)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
