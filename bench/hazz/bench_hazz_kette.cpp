// Hazz inside the tarn512 chain with its defaults: on a dense chord that keeps
// all 64 tracks busy (48 kHz), on pink noise at 48 and 44.1 kHz, and beside
// x42's autotune and the Rubber Band pitch shifter.
#include "EffektKette.h"

#include <cmath>

namespace {

// 90 sines from 110 Hz to 12 kHz, 5.4 % apart, as in the kernel benchmark.
std::vector<float> akkord(int frames)
{
    std::vector<float> v(size_t(frames), 0.0f);
    for (int s = 0; s < 90; ++s) {
        const double f = 110.0 * std::pow(12000.0 / 110.0, s / 89.0), phi = s * 2.399963;
        for (size_t n = 0; n < v.size(); ++n)
            v[n] += float(0.008 * std::sin(2 * 3.14159265358979323846 * f * double(n) / qivbench::kRate + phi));
    }
    return v;
}

void DichterAkkord48000(benchmark::State& st)
{
    qivbench::EffektInKette lauf("hazz", qivbench::kRate);
    const auto x = akkord(int(qivbench::kRate));
    lauf.l = x;
    lauf.rr = x;
    lauf.sekunde(); // the tracks settle
    double t = 0;
    for (auto _ : st) t += lauf.sekunde();
    st.counters["render/real"] = t / double(st.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("DichterAkkord48000", DichterAkkord48000)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", qivbench::kleinster);
    return qivbench::effektKetteHaupt(argc, argv, "hazz", "Hazz in the tarn512 chain (defaults)", "Hazz chain",
                                      {{"x42 autotune", "http://gareus.org/oss/lv2/fat1"},
                                       {"Rubber Band pitch shifter", "http://breakfastquay.com/rdf/lv2-rubberband#stereo"}});
}
