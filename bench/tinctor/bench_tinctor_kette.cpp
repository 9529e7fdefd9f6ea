// Tinctor inside the tarn512 chain: its defaults on pink noise at 48 and
// 44.1 kHz beside x42 autotune, the swh comb and the Calf vocoder, and the
// five-voice "Neon Choir" at 44.1 kHz.
#include "EffektKette.h"

namespace {

constexpr int kNeonChoir = 1;

void NeonChoir44100(benchmark::State& st)
{
    qivbench::EffektInKette lauf("tinctor", 44100.0);
    lauf.h.proc(0)->setCurrentProgram(kNeonChoir);
    lauf.sekunde();  // the program arrives and the voices settle
    double t = 0;
    for (auto _ : st) t += lauf.sekunde();
    st.counters["render/real"] = t / double(st.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("NeonChoir44100", NeonChoir44100)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", qivbench::kleinster);
    return qivbench::effektKetteHaupt(argc, argv, "tinctor", "Tinctor in the tarn512 chain (defaults)", "Tinctor chain",
                                      {{"x42 autotune", "http://gareus.org/oss/lv2/fat1"},
                                       {"swh comb", "http://plugin.org.uk/swh-plugins/comb"},
                                       {"Calf Vocoder", "http://calf.sourceforge.net/plugins/Vocoder"}});
}
