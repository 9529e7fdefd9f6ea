// Cost of the Sibbo engine at 48 kHz in 256-frame blocks, 120 bpm, with the
// transport running: "render/real" is thread CPU time over audio time,
// "noten/s" note-ons per second of audio. No peer: a MIDI generator.
#include "Sibbo.h"
#include "MusterBench.h"

namespace {

void Sibbo(benchmark::State& st, int preset)
{
    sibbo::SibboKern e;
    const auto& p = sibbo::SibboKern::preset(preset);
    for (int k = 0; k < sibbo::kAnzahlParam; ++k) e.setzeParam(k, p.werte[size_t(k)]);
    e.setzeLinie(p.linie);
    musterbench::zehnSekunden<muster::Ereignis>(st, e);
}

} // namespace

BENCHMARK_CAPTURE(Sibbo, quick_rain, 55)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(Sibbo, kit_late_night, 69)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_MAIN();
