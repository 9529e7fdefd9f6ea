// Cost of the Latticor engine at 48 kHz in 256-frame blocks, 120 bpm, with the
// transport running: "render/real" is thread CPU time over audio time,
// "noten/s" note-ons per second of audio. "Rain on Tin" plays 1/32 pulses with
// the scatter figure and rests. No peer: a MIDI generator.
#include "Latticor.h"
#include "MusterBench.h"

#include <string>

namespace {

int rainOnTin()
{
    for (int i = 0; i < latticor::LatticorKern::anzahlPresets(); ++i)
        if (std::string(latticor::LatticorKern::preset(i).name) == "Rain on Tin") return i;
    return 0;
}

void RainOnTin(benchmark::State& st)
{
    latticor::LatticorKern e;
    e.ladePreset(rainOnTin());
    musterbench::zehnSekunden<latticor::Ev>(st, e);
}

} // namespace

BENCHMARK(RainOnTin)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_MAIN();
