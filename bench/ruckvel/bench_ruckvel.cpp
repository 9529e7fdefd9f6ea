// Ruckvel render cost: defaults, the heaviest settings, a block that carries
// out a reset, and the engine beside Dragonfly's hall reverb and ZamVerb.
#include "Nebeneinander.h"
#include "RuckvelEffekt.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using qivtarn::RuckvelEffekt;

void setze(RuckvelEffekt& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

void schwer(RuckvelEffekt& e)
{
    setze(e, "lines", 2);
    setze(e, "mode", 4);
    setze(e, "mode2", 4);
    setze(e, "shimmer", 60);
    setze(e, "diffusion", 100);
    setze(e, "lfo_target", 2);
    setze(e, "lfo_depth", 50);
}

const std::vector<float>& rauschen(int kanal)
{
    static const std::vector<float> l = qivbench::rosaRauschen(48000, 1), r = qivbench::rosaRauschen(48000, 2);
    return kanal ? r : l;
}

// 1 s of pink noise per iteration in 512-frame blocks; this thread's CPU time
// over the audio time.
void rendere(benchmark::State& st, bool schwereEinstellung)
{
    auto e = qivtarn::macheRuckvel();
    if (schwereEinstellung) schwer(*e);
    std::vector<float> l(512), r(512);
    double sekunden = 0;
    int64_t frames = 0;
    for (auto _ : st) {
        for (int f = 0; f + 512 <= 48000; f += 512) {
            std::copy(rauschen(0).begin() + f, rauschen(0).begin() + f + 512, l.begin());
            std::copy(rauschen(1).begin() + f, rauschen(1).begin() + f + 512, r.begin());
            const double t0 = qivbench::threadSekunden();
            e->rechne(l.data(), r.data(), 512);
            sekunden += qivbench::threadSekunden() - t0;
            frames += 512;
        }
        benchmark::DoNotOptimize(l[0]);
    }
    st.counters["render/real"] = sekunden / (double(frames) / 48000.0);
}

void Standard(benchmark::State& st) { rendere(st, false); }
void SechzehnLinienShiftShimmerDiffusionLfo(benchmark::State& st) { rendere(st, true); }

// One 512-frame block that begins with a reset of a used kernel (the whole
// 19 MB buffer zeroed); reported in milliseconds and as render/real of the block.
void BlockMitReset(benchmark::State& st)
{
    auto e = qivtarn::macheRuckvel();
    std::vector<float> l(512), r(512);
    double sekunden = 0;
    for (auto _ : st) {
        std::copy(rauschen(0).begin(), rauschen(0).begin() + 512, l.begin());
        std::copy(rauschen(1).begin(), rauschen(1).begin() + 512, r.begin());
        e->rechne(l.data(), r.data(), 512); // touches the kernel
        e->leeren();
        const double t0 = qivbench::threadSekunden();
        e->rechne(l.data(), r.data(), 512);
        sekunden += qivbench::threadSekunden() - t0;
    }
    const double proBlock = sekunden / double(st.iterations());
    st.counters["ms/block"] = proBlock * 1000.0;
    st.counters["render/real"] = proBlock / (512.0 / 48000.0);
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(Standard)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(SechzehnLinienShiftShimmerDiffusionLfo)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ComputeStatistics("min", kleinster);
BENCHMARK(BlockMitReset)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto e = qivtarn::macheRuckvel();
    qivbench::nebeneinander("Ruckvel engine (defaults)", "Ruckvel",
                            [&e](float* l, float* r, int n) { e->rechne(l, r, n); },
                            {{"Dragonfly Hall", "https://github.com/michaelwillis/dragonfly-reverb"},
                             {"ZamVerb", "urn:zamaudio:ZamVerb"}});
    return 0;
}
