// Vosk in the chain at 44.1 kHz: four voices singing on "NOW" through the
// device processor, render/real as every benchmark reports it.
#include "Geraete.h"
#include "QivProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace {

// Counts the calling thread only: time spent waiting or preempted is left out, and so is work done
// on other threads.
double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Starts the chord in one untimed block, then measures blocks that carry no new notes, so each
// iteration renders the sustained voices.
void VierStimmenSingenInDerKette(benchmark::State& st)
{
    constexpr double kRate = 44100;
    constexpr int kBlock = 512;
    auto roh = qivvst::modulDef("vosk")->fabrik();
    // The cast to a reference throws std::bad_cast if the factory returns another type; roh keeps
    // ownership, so it must outlive p.
    auto& p = dynamic_cast<qivvst::QivProcessor&>(*roh);
    p.setPlayConfigDetails(0, 2, kRate, kBlock);
    p.prepareToPlay(kRate, kBlock);
    // era "NOW", four voices of harmony on a held chord
    auto& k = *p.holeKern();
    for (int i = 0; i < k.anzahlParam(); ++i) {
        const juce::String id = k.param(i)->id;
        if (id == "era") p.setzeRohWert(i, 1, false);
        if (id == "voices") p.setzeRohWert(i, 4, false);
    }
    k.extra("text", "ah oh ooh ah");
    juce::AudioBuffer<float> b(2, kBlock);
    juce::MidiBuffer m;
    for (int i = 0; i < 4; ++i) m.addEvent(juce::MidiMessage::noteOn(1, 48 + 4 * i, juce::uint8(100)), 0);
    p.processBlock(b, m);
    // Otherwise the four note-ons would be sent again with every timed block.
    m.clear();
    // Integer division gives 86 blocks, that is 44032 frames or about 0.998 s; the ratio below
    // divides by these frames, not by a full second.
    const int bloecke = int(kRate) / kBlock;
    double sekunden = 0;
    for (auto _ : st) {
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

BENCHMARK(VierStimmenSingenInDerKette)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
