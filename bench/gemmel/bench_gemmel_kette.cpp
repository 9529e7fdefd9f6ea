// Gemmel in the chain at 44.1 kHz: twelve slots of four sub-voices through the
// device processor and its rate converter, render/real as every benchmark
// reports it.
#include "Geraete.h"
#include "QivProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A ninth held key quick-releases the oldest, so the twelve slots are four
// keys released under a 6 s release and eight held, struck afresh before
// every measured second.
void ZwoelfStimmenInDerKette(benchmark::State& st)
{
    constexpr double kRate = 44100;
    constexpr int kBlock = 512;
    const int akkord[12] = {36, 40, 43, 47, 48, 52, 55, 59, 60, 64, 67, 71};
    auto roh = qivvst::modulDef("gemmel")->fabrik();
    auto& p = dynamic_cast<qivvst::QivProcessor&>(*roh);
    p.setPlayConfigDetails(0, 2, kRate, kBlock);
    p.prepareToPlay(kRate, kBlock);
    p.setzeRohWert(7, 4.0f, false);   // voices
    p.setzeRohWert(21, 6000.0f, false); // release
    juce::AudioBuffer<float> b(2, kBlock);
    juce::MidiBuffer m;
    const int bloecke = int(kRate) / kBlock;
    double sekunden = 0;
    for (auto _ : st) {
        m.clear();
        p.reset();
        for (int i = 0; i < 4; ++i) m.addEvent(juce::MidiMessage::noteOn(1, akkord[i], juce::uint8(100)), i);
        b.clear();
        p.processBlock(b, m); // past the attack
        m.clear();
        for (int i = 0; i < 4; ++i) m.addEvent(juce::MidiMessage::noteOff(1, akkord[i]), i);
        for (int i = 4; i < 12; ++i) m.addEvent(juce::MidiMessage::noteOn(1, akkord[i], juce::uint8(100)), i);
        b.clear();
        p.processBlock(b, m);
        m.clear();
        const double t0 = cpuSekunden();
        for (int i = 0; i < bloecke; ++i) {
            b.clear();
            p.processBlock(b, m);
        }
        benchmark::DoNotOptimize(b.getReadPointer(0)[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * bloecke * kBlock / kRate);
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(ZwoelfStimmenInDerKette)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
