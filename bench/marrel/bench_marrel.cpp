// Cost of the Marrel engine at 48 kHz in 256-frame blocks, 120 bpm, with the
// transport running: "render/real" is thread CPU time over audio time,
// "noten/s" note-ons per second of audio. No peer: a MIDI generator.
#include "Marrel.h"
#include "MusterBench.h"

namespace {

void Marrel(benchmark::State& st, int preset)
{
    marrel::MarrelKern e;
    e.ladePreset(preset);
    musterbench::zehnSekunden<marrel::MidiEv>(st, e);
}

} // namespace

BENCHMARK_CAPTURE(Marrel, full_thirty_two, 81)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(Marrel, chance_rank, 67)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_MAIN();
