// Marrel as its table row builds it, in a device processor playing at 120 bpm
// and 48 kHz in 64-frame blocks paced in real time: its first program (one
// note every cycle) and the densest, "Full Thirty Two".
#include "EchtzeitGeraet.h"

#include <benchmark/benchmark.h>

namespace {

void Geraet(benchmark::State& st, int programm)
{
    qivbench::geraetInEchtzeit(st, "marrel", [programm](juce::AudioProcessor& p) { p.setCurrentProgram(programm); });
}

} // namespace

BENCHMARK_CAPTURE(Geraet, marrel_programm_0, 0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, marrel_full_thirty_two, 81)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
