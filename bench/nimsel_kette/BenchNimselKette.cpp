// Nimsel inside the tarn512 chain with five held voices: the share of real
// time one second of audio costs at 44.1 kHz, and how much of it the
// conversion to and from the kernel's 48 kHz adds (the same chain at 48 kHz
// runs without conversion); and the chain beside the peers.
#include "KettenBench.h"

#include <benchmark/benchmark.h>

namespace {

struct Lauf {
    explicit Lauf(double r) : rate(r), h(true)
    {
        h.fuegeEin("nimsel", -1);
        h.prepareToPlay(rate, kBlock);
        juce::MidiBuffer m;
        for (int i = 0; i < 5; ++i) m.addEvent(juce::MidiMessage::noteOn(1, 48 + 7 * i, juce::uint8(100)), i);
        h.processBlock(a, m);
    }
    // One second of audio; returns this thread's CPU time for it.
    double sekunde()
    {
        juce::MidiBuffer m;
        return kettenbench::echtzeitAnteil(rate, kBlock, [&] {
            h.processBlock(a, m);
            benchmark::DoNotOptimize(a.getReadPointer(0)[0]);
        });
    }
    static constexpr int kBlock = 512;
    double rate;
    qivvst::PanthalProcessor h;
    juce::AudioBuffer<float> a { 2, kBlock };
};

void FuenfStimmen44100(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Lauf umgesetzt(44100.0), direkt(48000.0);
    double tu = 0, td = 0;
    for (auto _ : st) {
        tu += umgesetzt.sekunde();
        td += direkt.sekunde();
    }
    const double n = double(st.iterations());
    st.counters["render/real"] = tu / n;
    st.counters["direkt48k/real"] = td / n;
    st.counters["umsetzung/real"] = (tu - td) / n;
}

// tarn512 with one Nimsel at its defaults beside the peers.
void GegenPeers(benchmark::State& st) { kettenbench::gegenPeers(st, "nimsel"); }
BENCHMARK(GegenPeers)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK(FuenfStimmen44100)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
