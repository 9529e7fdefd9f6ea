// The Cantil import of ten synthetic takes at 44.1 kHz on one core:
// render/real is the run's CPU time over the takes' total duration.
#include "CantilEinlesen.h"
#include "CantilTakes.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void ZehnTakes(benchmark::State& st)
{
    namespace fs = std::filesystem;
    char muster[] = "/tmp/cantil_bench_XXXXXX";
    const fs::path ordner = mkdtemp(muster);
    fs::create_directories(ordner / "takes");
    // ten takes of 4 s each: held notes with short rests
    double sekunden = 0;
    for (int d = 0; d < 10; ++d) {
        std::vector<cantiltest::Abschnitt> teile;
        for (int n = 0; n < 5; ++n) {
            teile.push_back({0.1, -1});
            teile.push_back({0.7, double(48 + (d * 5 + n) % 24)});
        }
        const auto x = cantiltest::singe(teile, 44100);
        sekunden += double(x.size()) / 44100;
        cantiltest::schreibeWav((ordner / "takes" / ("t" + std::to_string(d) + ".wav")).string(), x, 44100);
    }
    double zeit = 0;
    for (auto _ : st) {
        qivvst::CantilEinleseLauf lauf;
        std::string fehler;
        const double t0 = cpuSekunden();
        const bool ok = qivvst::cantilEinlesen((ordner / "takes").string(), (ordner / "slot").string(), lauf, fehler, {});
        zeit += cpuSekunden() - t0;
        if (!ok) st.SkipWithError(fehler.c_str());
    }
    st.counters["render/real"] = zeit / double(st.iterations()) / sekunden;
    std::error_code ec;
    fs::remove_all(ordner, ec);
}

BENCHMARK(ZehnTakes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
