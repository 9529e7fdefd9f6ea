// Listing a tree of 20000 audio files in 200 folders through the browser's
// worker: the first listing of a freshly written tree and repeated ones.
#include "SampleOrdner.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

namespace {
namespace fs = std::filesystem;

// Builds trees of empty files and times how long SampleOrdner takes to report a listing as done.
// liste() starts one listing, sleeps until the callback wakes it, then calls tick() and checks the
// count. The cold run makes a new tree per iteration, while the warm run repeats one tree.
struct Baum {
    fs::path wurzel;
    explicit Baum(int nr) {
        std::random_device rd;
        wurzel = fs::temp_directory_path() / ("qivordnerbench-" + std::to_string(rd()) + "-" + std::to_string(nr));
        for (int d = 0; d < 200; ++d) {
            const fs::path dir = wurzel / ("Ordner " + std::to_string(d));
            fs::create_directories(dir);
            for (int i = 0; i < 100; ++i) std::ofstream(dir / ("Sample " + std::to_string(i) + ".wav"));
        }
    }
    ~Baum() {
        // The error-code overload reports failures instead of throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(wurzel, ec);
    }
};

// One listing from the call to its wake, in milliseconds.
double liste(const fs::path& p) {
    std::mutex m;
    std::condition_variable cv;
    bool fertig = false;
    // The flag is set under the mutex so that the wake cannot slip between the waiter's check and
    // its sleep.
    qivvst::SampleOrdner o(1, {}, {}, [&] { std::lock_guard<std::mutex> l(m); fertig = true; cv.notify_all(); }, true);
    const auto t0 = std::chrono::steady_clock::now();
    o.starte(0, p.string(), "", false);
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return fertig; });
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The callback takes this mutex too, so it is not held across tick().
    l.unlock();
    o.tick();
    if (o.stand(0).anzahl != 20000) std::abort();
    return ms;
}

void BM_ListeKalt(benchmark::State& s) {
    int nr = 0;
    for (auto _ : s) {
        s.PauseTiming();
        Baum b(nr++);
        s.ResumeTiming();
        const double ms = liste(b.wurzel);
        // The library expects seconds, hence the division.
        s.SetIterationTime(ms / 1000.0);
        s.counters["ms"] = ms;
    }
}
BENCHMARK(BM_ListeKalt)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_ListeWarm(benchmark::State& s) {
    Baum b(99);
    // An untimed pass first, so that even the first measured listing is a repeat.
    liste(b.wurzel);
    for (auto _ : s) {
        const double ms = liste(b.wurzel);
        s.SetIterationTime(ms / 1000.0);
        s.counters["ms"] = ms;
    }
}
BENCHMARK(BM_ListeWarm)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
