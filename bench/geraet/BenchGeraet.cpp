// Cost of the device processor around a test kernel: a held sine voice and
// the 96-sample delay effect, 512-sample blocks, MIDI every block; at 48 kHz
// the kernel renders directly, at 44.1 and 96 kHz through the converters.
#include "QivProcessor.h"
#include "TestKerne.h"

#include <benchmark/benchmark.h>

namespace {

void melde(benchmark::State& st, int block, double rate)
{
    // Audio seconds covered per iteration, inverted rate: render time / real time.
    st.counters["render/real"] = benchmark::Counter(double(block) / rate * double(st.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Instrument(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int block = int(st.range(0));
    const double rate = double(st.range(1));
    qivvst::QivProcessor p({ &qivtest::macheTestInstrument, "testinstrument", "Testinstrument", true });
    p.prepareToPlay(rate, block);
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
    melde(st, block, rate);
}
BENCHMARK(BM_Instrument)->Args({ 512, 48000 })->Args({ 4096, 48000 })->Args({ 512, 44100 })->Args({ 512, 96000 });

void BM_Effekt(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int block = int(st.range(0));
    const double rate = double(st.range(1));
    qivvst::QivProcessor p({ &qivtest::macheTestEffekt, "testeffekt", "Testeffekt", false });
    p.prepareToPlay(rate, block);
    juce::AudioBuffer<float> puffer(2, block);
    juce::MidiBuffer midi;
    for (auto _ : st) {
        for (int k = 0; k < block; ++k) puffer.setSample(0, k, float(k & 63) / 64.0f), puffer.setSample(1, k, 0.25f);
        p.processBlock(puffer, midi);
        benchmark::DoNotOptimize(puffer.getReadPointer(1));
    }
    melde(st, block, rate);
}
BENCHMARK(BM_Effekt)->Args({ 512, 48000 })->Args({ 512, 44100 });

} // namespace

BENCHMARK_MAIN();
