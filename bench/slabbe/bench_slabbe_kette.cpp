// Slabbe inside the tarn512 chain on pink noise, with the full plate and in
// eco mode, at 48 kHz (and 44.1 kHz through the rate conversion), then the
// full plate at 48 kHz beside Debian's LV2 plate reverbs; and the plate fed
// Nimsel's chord beside Dragonfly Plate fed the same, in one run.
#include "EffektKette.h"
#include "KettenBench.h"
#include "QivProcessor.h"

namespace {

constexpr int kEco = 11;

void setzeEco(qivvst::PanthalProcessor& h, bool eco)
{
    if (auto* g = dynamic_cast<qivvst::QivProcessor*>(h.proc(0))) g->setzeRohWert(kEco, eco ? 1.0f : 0.0f, false);
}

void kette(benchmark::State& st, bool eco, double rate)
{
    qivbench::EffektInKette lauf("slabbe", rate);
    setzeEco(lauf.h, eco);
    lauf.sekunde(); // the switch and the plate settle
    double t = 0;
    for (auto _ : st) t += lauf.sekunde();
    st.counters["render/real"] = t / double(st.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    struct Lauf {
        const char* name;
        bool eco;
        double rate;
    };
    for (const Lauf& l : {Lauf{"Voll48000", false, 48000.0}, Lauf{"Eco48000", true, 48000.0},
                          Lauf{"Voll44100", false, 44100.0}})
        benchmark::RegisterBenchmark(l.name, [l](benchmark::State& st) { kette(st, l.eco, l.rate); })
            ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", qivbench::kleinster);
    benchmark::RegisterBenchmark("NimselAkkordGegenPeers", [](benchmark::State& st) {
        kettenbench::effektGegenPeers(st, "nimsel", "slabbe", {{"dragonfly_plate", "urn:dragonfly:plate"}});
    })->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    qivvst::PanthalProcessor h(false);
    h.fuegeEin("slabbe", -1);
    h.prepareToPlay(qivbench::kRate, qivbench::kBlock);
    juce::AudioBuffer<float> a(2, qivbench::kBlock);
    qivbench::nebeneinander("Slabbe in the tarn512 chain (full plate)", "Slabbe chain",
                            [&](float* l, float* r, int n) {
                                a.setSize(2, n, false, false, true);
                                a.copyFrom(0, 0, l, n);
                                a.copyFrom(1, 0, r, n);
                                juce::MidiBuffer m;
                                h.processBlock(a, m);
                                std::copy(a.getReadPointer(0), a.getReadPointer(0) + n, l);
                                std::copy(a.getReadPointer(1), a.getReadPointer(1) + n, r);
                            },
                            {{"Dragonfly Plate", "urn:dragonfly:plate"},
                             {"swh Plate", "http://plugin.org.uk/swh-plugins/plate"}},
                            2);
    return 0;
}
