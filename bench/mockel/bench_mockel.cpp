// Cost of the Mockel engine at 48 kHz in 256-frame blocks, 120 bpm, with the
// transport running: "render/real" is thread CPU time over audio time. The
// learning case feeds a note every block into a memory of 512 notes, so the
// front is trimmed and the oracle rebuilt again and again; "worst" is the
// slowest block over the block's duration. No peer: a MIDI generator.
#include "Mockel.h"
#include "MusterBench.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

int presetIndex(const char* name)
{
    for (int i = 0; i < mockel::MockelKern::anzahlPresets(); ++i)
        if (std::string(mockel::MockelKern::preset(i).name) == name) return i;
    return 0;
}

void Scatter(benchmark::State& st)
{
    mockel::MockelKern e;
    e.ladePreset(presetIndex("Scatter"));
    musterbench::zehnSekunden<mockel::Ev>(st, e, 256);
}

void LernenVoll(benchmark::State& st)
{
    mockel::MockelKern e;
    e.ladePreset(presetIndex("Scatter"));
    e.setzeParam(mockel::pMemory, 5);
    e.setzeParam(mockel::pLearn, 1);
    std::vector<mockel::Ev> aus(256);
    int64_t t0 = 0;
    double sekunden = 0, schlimmste = 0;
    long bloecke = 0;
    for (auto _ : st) {
        const int taste = 40 + int((bloecke * 7) % 48);
        e.setzeTransport(true, 120, double(t0) / 24000.0, 4);
        e.midiEin(t0 + 10, 0x90, taste, 80);
        e.midiEin(t0 + 200, 0x80, taste, 0);
        const double c0 = musterbench::cpu();
        benchmark::DoNotOptimize(e.holeMidiBlock(aus.data(), 256, t0, 256));
        const double d = musterbench::cpu() - c0;
        sekunden += d;
        schlimmste = std::max(schlimmste, d);
        t0 += 256;
        ++bloecke;
    }
    const double block = 256.0 / 48000.0;
    st.counters["render/real"] = sekunden / (double(bloecke) * block);
    st.counters["worst"] = schlimmste / block;
    st.counters["noten"] = e.modell.anzahl;
}

} // namespace

BENCHMARK(Scatter)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(LernenVoll)->Unit(benchmark::kMicrosecond)->Iterations(20000);
BENCHMARK_MAIN();
