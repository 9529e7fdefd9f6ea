// One world of each kind ticking as the engine drives it: 120 ticks per
// simulated second at 48000 Hz at full width. "render/real" is tick time ÷
// simulated time; Flock and Swarm run their 48 bodies, the grids 16 scan
// points, Fractals its deepest structure and Video Scan a synthetic film.
#include "Programme.h"
#include "World.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>
#include <xmmintrin.h>

namespace {

void Welt(benchmark::State& st)
{
    const int kind = int(st.range(0));
    auto werte = murv::factory(0);
    float* system = werte.data() + murv::kSystemA;
    system[murv::zeile::detail] = 1.0f;
    system[murv::zeile::listeners] = 16.0f;
    std::vector<uint8_t> film(size_t(murv::VideoView::kBildBytes) * 8);
    for (size_t i = 0; i < film.size(); ++i) film[i] = uint8_t((i * 7 + i / 977) % 256);
    const double zeiten[8] = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5};
    auto w = std::make_unique<murv::World>();
    w->reset(kind, 65087, 16);
    const murv::VideoView video{film.data(), zeiten, 8, 4.0};
    long long zeit = 0;
    int64_t ticks = 0;
    // Flush-to-zero and denormals-are-zero, as the plug-in runs the engine:
    // the run goes on over many iterations, and the decaying layers of Fluid
    // would otherwise end in denormals that the plug-in never computes.
    const unsigned alt = _mm_getcsr();
    _mm_setcsr(alt | 0x8040);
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
    _mm_setcsr(alt);
    st.counters["render/real"] = sekunden / (double(ticks) / 120.0);
    st.SetLabel(murv::specs()[size_t(murv::kSystemA)].choices[size_t(kind)]);
}

} // namespace

BENCHMARK(Welt)->DenseRange(0, 21)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
