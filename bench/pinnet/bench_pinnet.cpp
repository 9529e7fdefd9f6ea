// Cost of the Pinnet engine at 48 kHz in 256-frame blocks, 120 bpm, with the
// transport running: "render/real" is thread CPU time over audio time,
// "noten/s" note-ons per second of audio. No peer: a MIDI generator.
#include "Pinnet.h"
#include "MusterBench.h"

namespace {

void Pinnet(benchmark::State& st, int preset)
{
    pinnet::PinnetKern e;
    e.ladePreset(preset);
    musterbench::zehnSekunden<pinnet::Ev>(st, e);
}

} // namespace

BENCHMARK_CAPTURE(Pinnet, seed_epsilon, 70)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(Pinnet, dense_weave, 71)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_MAIN();
