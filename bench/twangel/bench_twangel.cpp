// Cost of the Twangel engine at 48 kHz in 256-frame blocks, 120 bpm, with the
// transport running: "render/real" is thread CPU time over audio time. The
// rebuild case times single blocks that recompute the string over 4097 ticks
// (Tension 400 %, 32 cells) against a 1024-frame block. No peer: a MIDI
// generator.
#include "MusterBench.h"
#include "Twangel.h"

#include <vector>

namespace {

int presetNamens(const char* name)
{
    for (int i = 0; i < twangel::TwangelKern::anzahlPresets(); ++i)
        if (twangel::TwangelKern::preset(i).name == name) return i;
    return 0;
}

void FourChord(benchmark::State& st)
{
    twangel::TwangelKern e;
    e.ladePreset(presetNamens("Four Chord"));
    musterbench::zehnSekunden<muster::Ereignis>(st, e, 2048);
}

// An explicit twang 4096 ticks before each block's first tick: every block
// must simulate the whole ring of that twang again (the cursor is invalidated
// by the new twang).
void Neuaufbau(benchmark::State& st)
{
    twangel::TwangelKern e;
    e.setzeParam(twangel::pEvery, 0);
    e.setzeParam(twangel::pTension, 400);
    e.setzeParam(twangel::pCells, 32);
    e.setzeParam(twangel::pRate, 5);
    e.setzeParam(twangel::pVoices, 4);
    std::vector<muster::Ereignis> aus(2048);
    int64_t t0 = 0;
    double sekunden = 0;
    long bloecke = 0;
    for (auto _ : st) {
        const int64_t tick = int64_t(double(t0) / 3000.0);
        twangel::Zupf z;
        z.gueltig = z.explizit = true;
        z.tick = z.id = tick - 4095;
        z.pos = 0.3;
        z.staerke = 1.0;
        e.setzeTransport(true, 120, double(t0) / 24000.0, 4);
        e.fuegeZupf(z);
        e.cursorUngueltig();
        const double c0 = musterbench::cpu();
        benchmark::DoNotOptimize(e.holeMidiBlock(aus.data(), 2048, t0, 1024));
        sekunden += musterbench::cpu() - c0;
        t0 += 3000 * 5000;
        ++bloecke;
    }
    st.counters["render/real"] = sekunden / (double(bloecke) * 1024.0 / 48000.0);
}

} // namespace

BENCHMARK(FourChord)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Neuaufbau)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK_MAIN();
