// Cost of the Tessaro engine at 48 kHz in 256-frame blocks, 120 bpm, with the
// transport running: "render/real" is thread CPU time over audio time,
// "noten/s" note-ons per second of audio. No peer: a MIDI generator.
#include "MusterBench.h"
#include "Tessaro.h"

namespace {

// Maze 72/6 at 1/32 with the filler at 60 %: the largest lattice, the
// densest pulses.
void Tessaro(benchmark::State& st, int out)
{
    tessaro::TessaroKern e;
    e.setzeParam(tessaro::pTiling, 96);
    e.setzeParam(tessaro::pRate, 0);
    e.setzeParam(tessaro::pFill, 60);
    e.setzeParam(tessaro::pOut, float(out));
    musterbench::zehnSekunden<tessaro::Ev>(st, e);
}

} // namespace

BENCHMARK_CAPTURE(Tessaro, maze_72_6_mpe, 0)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(Tessaro, maze_72_6_shared, 2)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_MAIN();
