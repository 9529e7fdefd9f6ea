// Tessaro as its table row builds it, in a device processor playing at 120 bpm
// and 48 kHz in 64-frame blocks paced in real time (its first program).
#include "EchtzeitGeraet.h"

#include <benchmark/benchmark.h>

namespace {

void Geraet(benchmark::State& st, const char* id) { qivbench::geraetInEchtzeit(st, id); }

} // namespace

BENCHMARK_CAPTURE(Geraet, tessaro, "tessaro")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
