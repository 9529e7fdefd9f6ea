// Cost of the Terrin engine at 48 kHz in 256-frame blocks, 120 bpm, with the
// transport running: "render/real" is thread CPU time over audio time,
// "noten/s" note-ons per second of audio. No peer: a MIDI generator.
#include "Terrin.h"
#include "MusterBench.h"

namespace {

void Terrin(benchmark::State& st, int preset)
{
    terrin::TerrinKern e;
    const auto& p = terrin::TerrinKern::preset(preset);
    for (int k = 0; k < terrin::kAnzahlParam; ++k) e.setzeParam(k, p.werte[size_t(k)]);
    e.setzeLinie(p.linie);
    musterbench::zehnSekunden<muster::Ereignis>(st, e);
}

} // namespace

BENCHMARK_CAPTURE(Terrin, dense_stutter, 54)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(Terrin, home_run, 0)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_MAIN();
