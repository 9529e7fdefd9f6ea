// Glazard inside the tarn512 chain: its defaults on pink noise at 48 and
// 44.1 kHz beside the Rubber Band pitch shifter and the swh multiband FFT
// equaliser, and the four-slot "Chaos Chain" at 44.1 kHz.
#include "EffektKette.h"

namespace {

constexpr int kChaosChain = 23;

void ChaosChain44100(benchmark::State& st)
{
    qivbench::EffektInKette lauf("glazard", 44100.0);
    lauf.h.proc(0)->setCurrentProgram(kChaosChain);
    lauf.sekunde();  // the program arrives and the lines fill
    double t = 0;
    for (auto _ : st) t += lauf.sekunde();
    st.counters["render/real"] = t / double(st.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("ChaosChain44100", ChaosChain44100)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", qivbench::kleinster);
    return qivbench::effektKetteHaupt(argc, argv, "glazard", "Glazard in the tarn512 chain (defaults)", "Glazard chain",
                                      {{"Rubber Band pitch shifter", "http://breakfastquay.com/rdf/lv2-rubberband#stereo"},
                                       {"swh multiband FFT equaliser", "http://plugin.org.uk/swh-plugins/mbeq"}});
}
