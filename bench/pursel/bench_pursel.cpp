// Cost of the Pursel engine at 48 kHz in 256-frame blocks, 120 bpm, with the
// transport running: "render/real" is thread CPU time over audio time,
// "noten/s" note-ons per second of audio. No peer: a MIDI generator.
#include "Pursel.h"
#include "MusterBench.h"

namespace {

void Pursel(benchmark::State& st, int preset)
{
    pursel::PurselKern e;
    const auto& p = pursel::PurselKern::preset(preset);
    for (int k = 0; k < pursel::kAnzahlParam; ++k) e.setzeParam(k, p.werte[size_t(k)]);
    e.setzeLinie(p.linie);
    musterbench::zehnSekunden<muster::Ereignis>(st, e);
}

} // namespace

BENCHMARK_CAPTURE(Pursel, hyper_pursel, 64)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(Pursel, slow_slip, 0)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_MAIN();
