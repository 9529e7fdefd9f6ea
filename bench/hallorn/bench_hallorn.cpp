// Hallorn render cost: defaults, and cross modulation with bend, shimmer and
// the low-end stage at full; then the engine beside swh's comb filter and
// Dragonfly's plate (rough yardsticks: no Debian plug-in is a tuned modal bank).
#include "HallornEffekt.h"
#include "Nebeneinander.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using qivtarn::HallornEffekt;

void setze(HallornEffekt& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

// Two seeds give the channels different noise; any nonzero kanal selects the right one. Both
// vectors are built on the first call, which rendere makes before starting its timer.
const std::vector<float>& rauschen(int kanal)
{
    static const std::vector<float> l = qivbench::rosaRauschen(48000, 1), r = qivbench::rosaRauschen(48000, 2);
    return kanal ? r : l;
}

void rendere(benchmark::State& st, bool hart)
{
    auto e = qivtarn::macheHallornEffekt();
    // Without hart the engine keeps the values it was created with.
    if (hart)
        for (const char* id : {"xmod", "gong_bend", "gong_shim", "beef"}) setze(*e, id, 100);
    std::vector<float> l(512), r(512);
    double sekunden = 0;
    int64_t frames = 0;
    // The engine is created once per call, so its state carries over from one iteration to the
    // next.
    for (auto _ : st) {
        for (int f = 0; f + 512 <= 48000; f += 512) {
            // Refilled for each block because rechne works in place; the copy stays outside the
            // timer.
            std::copy(rauschen(0).begin() + f, rauschen(0).begin() + f + 512, l.begin());
            std::copy(rauschen(1).begin() + f, rauschen(1).begin() + f + 512, r.begin());
            const double t0 = qivbench::threadSekunden();
            e->rechne(l.data(), r.data(), 512);
            sekunden += qivbench::threadSekunden() - t0;
            frames += 512;
        }
        benchmark::DoNotOptimize(l[0]);
    }
    // One iteration is 93 blocks, 47616 frames or 0.992 s, so 0.0496 s of CPU time per iteration
    // reads as 0.05.
    st.counters["render/real"] = sekunden / (double(frames) / 48000.0);
}

void Standard(benchmark::State& st) { rendere(st, false); }
void XmodBiegungSchimmerBeef(benchmark::State& st) { rendere(st, true); }

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(Standard)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(XmodBiegungSchimmerBeef)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);

int main(int argc, char** argv)
{
    // Initialize removes the flags it knows from argv; anything left over makes the next line exit
    // with 1 before a benchmark runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto e = qivtarn::macheHallornEffekt();
    // The lambda must pass n on: measured alone, 480000 frames split into 937 blocks of 512 and a
    // last one of 256.
    qivbench::nebeneinander("Hallorn engine (defaults)", "Hallorn",
                            [&e](float* l, float* r, int n) { e->rechne(l, r, n); },
                            {{"swh Comb", "http://plugin.org.uk/swh-plugins/comb"},
                             {"Dragonfly Plate", "urn:dragonfly:plate"}});
    return 0;
}
