// Surlow inside the tarn512 chain: the share of real time one second of
// audio costs at 44.1 kHz with eight held voices and both worlds ticking;
// the same chain beside the synthesisers users would pick instead on one
// chord pattern; and how long the host's state call takes.
#include "KettenBench.h"
#include "Processor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

struct Kopf final : juce::AudioPlayHead {
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo i;
        i.setIsPlaying(true);
        i.setBpm(120.0);
        i.setPpqPosition(ppq);
        return i;
    }
};

murv::Processor& surlow(qivvst::PanthalProcessor& h) { return *dynamic_cast<murv::Processor*>(h.proc(0)); }

struct Lauf {
    explicit Lauf(double r) : rate(r), h(true)
    {
        h.fuegeEin("surlow", -1);
        h.setPlayHead(&kopf);
        h.setPlayConfigDetails(0, 2, rate, kBlock);
        h.prepareToPlay(rate, kBlock);
        // Eight held notes on system A; both worlds move on beside them.
        juce::MidiBuffer m;
        for (int i = 0; i < 8; ++i) m.addEvent(juce::MidiMessage::noteOn(1, 45 + 5 * i, juce::uint8(100)), i);
        block(m);
        juce::MidiBuffer leer;
        for (int i = 0; i < int(rate) / kBlock; ++i) block(leer);
    }
    ~Lauf() { h.setPlayHead(nullptr); }
    void block(juce::MidiBuffer& m)
    {
        h.processBlock(a, m);
        kopf.ppq += kBlock / (rate / 2.0);
    }
    int stimmen()
    {
        auto& e = surlow(h).engine();
        return e.runtime.activeVoices[0] + e.runtime.activeVoices[1];
    }
    // One second of audio; returns this thread's CPU time for it. Now and
    // then the held chord has gone by the time a second starts (a run once
    // measured no voice at all): it is struck again, so every second renders
    // the eight voices it claims to.
    double sekunde()
    {
        juce::MidiBuffer m;
        if (stimmen() < 8) {
            juce::MidiBuffer neu;
            for (int i = 0; i < 8; ++i) {
                neu.addEvent(juce::MidiMessage::noteOff(1, 45 + 5 * i), i);
                neu.addEvent(juce::MidiMessage::noteOn(1, 45 + 5 * i, juce::uint8(100)), 8 + i);
            }
            block(neu);
        }
        return kettenbench::echtzeitAnteil(rate, kBlock, [&] {
            block(m);
            benchmark::DoNotOptimize(a.getReadPointer(0)[0]);
        });
    }
    static constexpr int kBlock = 512;
    double rate;
    Kopf kopf;
    qivvst::PanthalProcessor h;
    juce::AudioBuffer<float> a{2, kBlock};
};

void AchtStimmen44100(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Lauf lauf(44100.0);
    double t = 0;
    for (auto _ : st) t += lauf.sekunde();
    st.counters["render/real"] = t / double(st.iterations());
    st.counters["stimmen"] = double(lauf.stimmen());
}
BENCHMARK(AchtStimmen44100)->Unit(benchmark::kMillisecond)->Iterations(5);

// The host's state call on a device that has played: snapshot, digest, stream.
void Zustand(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Lauf lauf(48000.0);
    double ms = 0;
    size_t bytes = 0;
    for (auto _ : st) {
        juce::MemoryBlock m;
        const auto t0 = std::chrono::steady_clock::now();
        surlow(lauf.h).getStateInformation(m);
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        bytes = m.getSize();
    }
    st.counters["ms"] = ms / double(st.iterations());
    st.counters["bytes"] = double(bytes);
}
BENCHMARK(Zustand)->Unit(benchmark::kMillisecond)->Iterations(20);

// tarn512 with one Surlow at program 0 beside the peers.
void GegenPeers(benchmark::State& st) { kettenbench::gegenPeers(st, "surlow"); }
BENCHMARK(GegenPeers)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
