// Cost of the device processor around a test kernel: a held sine voice and
// the 96-sample delay effect, 512-sample blocks at 48 kHz, MIDI every block.
#include "QivProcessor.h"
#include "TestKerne.h"

#include <benchmark/benchmark.h>

namespace {

void melde(benchmark::State& st, int block)
{
    // Audio seconds covered per iteration, inverted rate: render time / real time.
    st.counters["render/real"] = benchmark::Counter(double(block) / 48000.0 * double(st.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Instrument(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int block = int(st.range(0));
    qivvst::QivProcessor p({ &qivtest::macheTestInstrument, "testinstrument", "Testinstrument", true });
    p.prepareToPlay(48000.0, block);
    p.setzeRohWert(2, 1.0f, false); // sine
    juce::AudioBuffer<float> puffer(2, block);
    juce::MidiBuffer midi;
    bool an = false;
    for (auto _ : st) {
        midi.clear();
        // A note change in every block keeps the event path busy.
        midi.addEvent(an ? juce::MidiMessage::noteOff(1, 60) : juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), block / 2);
        if (!an) midi.addEvent(juce::MidiMessage::noteOn(1, 64, juce::uint8(90)), 0);
        an = !an;
        p.processBlock(puffer, midi);
        benchmark::DoNotOptimize(puffer.getReadPointer(0));
    }
    melde(st, block);
}
BENCHMARK(BM_Instrument)->Arg(512)->Arg(4096);

void BM_Effekt(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int block = int(st.range(0));
    qivvst::QivProcessor p({ &qivtest::macheTestEffekt, "testeffekt", "Testeffekt", false });
    p.prepareToPlay(48000.0, block);
    juce::AudioBuffer<float> puffer(2, block);
    juce::MidiBuffer midi;
    for (auto _ : st) {
        for (int k = 0; k < block; ++k) puffer.setSample(0, k, float(k & 63) / 64.0f), puffer.setSample(1, k, 0.25f);
        p.processBlock(puffer, midi);
        benchmark::DoNotOptimize(puffer.getReadPointer(1));
    }
    melde(st, block);
}
BENCHMARK(BM_Effekt)->Arg(512);

} // namespace

BENCHMARK_MAIN();
