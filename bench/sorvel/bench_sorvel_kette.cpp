// Sorvel in the chain at 44.1 kHz under a 120 BPM play head, the default
// preset with 16 voices held busy, through the device processor the table row
// builds, render/real.
#include "EchtzeitGeraet.h"
#include "Geraete.h"
#include "QivProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void VorgabeInDerKette(benchmark::State& st)
{
    constexpr double kRate = 44100;
    constexpr int kBlock = 512;
    juce::ScopedJuceInitialiser_GUI gui;
    auto roh = qivvst::modulDef("sorvel")->fabrik();
    auto& p = dynamic_cast<qivvst::QivProcessor&>(*roh);
    qivbench::Kopf120 kopf;
    p.setPlayHead(&kopf);
    p.setPlayConfigDetails(0, 2, kRate, kBlock);
    p.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> b(2, kBlock);
    juce::MidiBuffer m;
    int note = 40;
    // The head counts 48 kHz samples: advance it by this block's share of them.
    // A new note every 16 samples keeps all 16 slots busy: 8 held, the rest fading.
    auto block = [&] {
        b.clear();
        m.clear();
        for (int o = 0; o < kBlock; o += 16) {
            m.addEvent(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), o);
            note = note >= 80 ? 40 : note + 3;
        }
        p.processBlock(b, m);
        kopf.samples += int64_t(kBlock * 48000.0 / kRate + 0.5);
    };
    for (int i = 0; i < p.holeKern()->anzahlParam(); ++i) // voices at its top: all 8 live
        if (std::strcmp(p.holeKern()->param(i)->id, "voices") == 0) p.getParameters()[i]->setValueNotifyingHost(1.0f);
    for (int i = 0; i < 100; ++i) block();
    const int bloecke = int(kRate) / kBlock;
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int i = 0; i < bloecke; ++i) block();
        benchmark::DoNotOptimize(b.getReadPointer(0)[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * bloecke * kBlock / kRate);
    st.counters["peak"] = b.getMagnitude(0, 0, kBlock);
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(VorgabeInDerKette)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
