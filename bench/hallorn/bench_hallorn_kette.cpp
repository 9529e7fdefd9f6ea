// Hallorn inside the tarn512 chain with its defaults, on pink noise: the
// share of real time at 48 kHz (no conversion) and at 44.1 kHz (with the
// conversion to and from the kernel's 48 kHz), and the chain at 48 kHz beside
// the peers of the Hallorn engine's own benchmark.
#include "Nebeneinander.h"
#include "PanthalProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Lauf {
    explicit Lauf(double r) : rate(r), h(false), l(qivbench::rosaRauschen(int64_t(r), 1)),
                              rr(qivbench::rosaRauschen(int64_t(r), 2))
    {
        h.fuegeEin("hallorn", -1);
        h.prepareToPlay(rate, kBlock);
        a.clear();
        juce::MidiBuffer m;
        h.processBlock(a, m);
    }
    void block(int f)
    {
        a.copyFrom(0, 0, l.data() + f, kBlock);
        a.copyFrom(1, 0, rr.data() + f, kBlock);
        juce::MidiBuffer m;
        h.processBlock(a, m);
        benchmark::DoNotOptimize(a.getReadPointer(0)[0]);
    }
    // One second of audio; this thread's CPU time for it over the audio time.
    double sekunde()
    {
        double t = 0;
        int frames = 0;
        for (int f = 0; f + kBlock <= int(rate); f += kBlock) {
            const double t0 = qivbench::threadSekunden();
            block(f);
            t += qivbench::threadSekunden() - t0;
            frames += kBlock;
        }
        return t / (double(frames) / rate);
    }
    static constexpr int kBlock = 512;
    double rate;
    qivvst::PanthalProcessor h;
    std::vector<float> l, rr;
    juce::AudioBuffer<float> a{2, kBlock};
};

void Standard(benchmark::State& st, double rate)
{
    Lauf lauf(rate);
    double t = 0;
    for (auto _ : st) t += lauf.sekunde();
    st.counters["render/real"] = t / double(st.iterations());
    // The bodies ring: a silent block after the noise is not silent.
    lauf.a.clear();
    juce::MidiBuffer m;
    lauf.h.processBlock(lauf.a, m);
    st.counters["tail_dBFS"] = 20.0 * std::log10(lauf.a.getRMSLevel(0, 0, Lauf::kBlock) + 1e-12);
}
void Standard48000(benchmark::State& st) { Standard(st, 48000.0); }
void Standard44100(benchmark::State& st) { Standard(st, 44100.0); }

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(Standard48000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(Standard44100)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);

int main(int argc, char** argv)
{
    // One message thread for the whole run: devices are built on it.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    qivvst::PanthalProcessor h(false);
    h.fuegeEin("hallorn", -1);
    h.prepareToPlay(48000.0, qivbench::kBlock);
    juce::AudioBuffer<float> a(2, qivbench::kBlock);
    a.clear();
    qivbench::nebeneinander("Hallorn in the tarn512 chain (defaults)", "Hallorn chain",
                            [&](float* l, float* r, int n) {
                                a.setSize(2, n, false, false, true);
                                a.copyFrom(0, 0, l, n);
                                a.copyFrom(1, 0, r, n);
                                juce::MidiBuffer m;
                                h.processBlock(a, m);
                                std::copy(a.getReadPointer(0), a.getReadPointer(0) + n, l);
                                std::copy(a.getReadPointer(1), a.getReadPointer(1) + n, r);
                            },
                            {{"swh Comb", "http://plugin.org.uk/swh-plugins/comb"}, {"Dragonfly Plate", "urn:dragonfly:plate"}});
    return 0;
}
