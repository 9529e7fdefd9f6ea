// Surlow's page commands on the message thread and its MIDI pre-pass on the
// audio thread: "mutate" and "mix" on a real processor ("ms", target
// ≤ 10 ms each), and the pre-pass per MIDI event ("ns/ereignis"): a block of
// notes and steering controllers less the same block without them.
#include "Processor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>

namespace {

// Made and destroyed in main, inside JUCE's lifetime: a processor left to the
// static destructors would go after JUCE has shut down.
murv::Processor* gGeraet = nullptr;

murv::Processor& geraet() { return *gGeraet; }

template <typename F>
void messe(benchmark::State& st, F&& f)
{
    double sekunden = 0.0;
    int64_t n = 0;
    for (auto _ : st) {
        const auto a = std::chrono::steady_clock::now();
        f(n);
        sekunden += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        ++n;
    }
    st.counters["ms"] = n > 0 ? 1000.0 * sekunden / (double)n : 0.0;
}

void Mutieren(benchmark::State& st)
{
    auto& p = geraet();
    p.action("amount", 0, 0.3);
    messe(st, [&](int64_t) { p.action("mutate", 0, {}); });
}
BENCHMARK(Mutieren)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

void Mischen(benchmark::State& st)
{
    auto& p = geraet();
    p.setCurrentProgram(1);
    p.action("capture", 0, 0);
    p.setCurrentProgram(4);
    p.action("capture", 0, 1);
    // Slider moves across the whole range, crossing the switching points.
    messe(st, [&](int64_t n) { p.action("mix", 0, (float)((n * 7) % 21) / 20.0f); });
}
BENCHMARK(Mischen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

void MidiVorlauf(benchmark::State& st)
{
    auto& p = geraet();
    p.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer mit, ohne;
    mit.ensureSize(8192);
    for (int i = 0; i < 256; ++i) {
        const uint8_t art = i % 4 == 0 ? 0x90 : i % 4 == 1 ? 0xB0 : i % 4 == 2 ? 0xA0 : 0x80;
        const uint8_t d1 = art == 0xB0 ? (uint8_t)(16 + i % 4) : (uint8_t)(36 + i % 48);
        const uint8_t m[3] = {(uint8_t)(art | (i % 16)), d1, (uint8_t)(art == 0x80 ? 0 : 1 + i % 120)};
        mit.addEvent(m, 3, i);
    }
    double mitS = 0.0, ohneS = 0.0;
    int64_t n = 0;
    for (auto _ : st) {
        for (int k = 0; k < 2; ++k) {
            juce::MidiBuffer kopie = k == 0 ? mit : ohne;
            const auto a = std::chrono::steady_clock::now();
            p.processBlock(audio, kopie);
            (k == 0 ? mitS : ohneS) += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        }
        ++n;
    }
    st.counters["ns/ereignis"] = n > 0 ? std::max(0.0, mitS - ohneS) * 1e9 / ((double)n * 256.0) : 0.0;
}
BENCHMARK(MidiVorlauf)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(400);

} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = std::make_unique<murv::Processor>(nullptr);
    gGeraet = p.get();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    p.reset();
    gGeraet = nullptr;
    return 0;
}
