// Cost of the Knottel engine at 48 kHz in 256-frame blocks, 120 bpm, with the
// transport running: "render/real" is thread CPU time over audio time. The
// restart case times single blocks in which the walk starts a new segment
// (its warm-up of 2000 to 2007 steps) over the block's duration. No peer: a
// MIDI generator.
#include "Knottel.h"
#include "MusterBench.h"

#include <vector>

namespace {

int dust()
{
    for (int i = 0; i < knottel::KnottelKern::anzahlPresets(); ++i)
        if (knottel::KnottelKern::preset(i).name == "Dust") return i;
    return 0;
}

void Dust(benchmark::State& st)
{
    knottel::KnottelKern e;
    e.ladePreset(dust());
    musterbench::zehnSekunden<muster::Ereignis, false>(st, e, 2048);
}

// Each block starts on a step (every 3000 samples at 1/32) and a new seed
// makes that step restart the walk.
void Neustart(benchmark::State& st)
{
    knottel::KnottelKern e;
    e.ladePreset(dust());
    std::vector<muster::Ereignis> aus(2048);
    int64_t t0 = 0;
    double sekunden = 0;
    long bloecke = 0;
    for (auto _ : st) {
        e.setzeParam(knottel::pSeed, float(1 + bloecke % 999));
        e.setzeTransport(true, 120, double(t0) / 24000.0, 4);
        const double c0 = musterbench::cpu();
        benchmark::DoNotOptimize(e.holeMidiBlock(aus.data(), 2048, t0, 256));
        sekunden += musterbench::cpu() - c0;
        t0 += 3000;
        ++bloecke;
    }
    st.counters["render/real"] = sekunden / (double(bloecke) * 256.0 / 48000.0);
}

} // namespace

BENCHMARK(Dust)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Neustart)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK_MAIN();
