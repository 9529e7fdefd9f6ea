// Render cost of the host chain: one block through [MIDI device, instrument,
// instrument, effect] with the test devices, and the routing of an empty chain.
#include "PanthalProcessor.h"
#include "PruefGeraete.h"

#include <benchmark/benchmark.h>

namespace {

void kette(benchmark::State& st, std::vector<std::string> ids, bool rampe)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int n = 512;
    constexpr double rate = 48000.0;
    qivvst::PanthalProcessor h(true, &pruef::tafel);
    for (const auto& id : ids) h.fuegeEin(id, -1);
    h.prepareToPlay(rate, n);
    juce::AudioBuffer<float> a(2, n);
    juce::MidiBuffer m;
    m.ensureSize(4096);
    int64_t bloecke = 0;
    bool aus = false;
    for (auto _ : st) {
        m.clear();
        if ((bloecke & 15) == 0) m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
        if ((bloecke & 15) == 8) m.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
        if (rampe && (bloecke & 31) == 0) {
            aus = !aus;
            h.setzeAus(h.anzahl() - 1, aus);
        }
        h.processBlock(a, m);
        benchmark::DoNotOptimize(a.getReadPointer(0)[0]);
        ++bloecke;
    }
    st.counters["render/real"] = benchmark::Counter((double)n / rate * (double)st.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void leer(benchmark::State& st) { kette(st, {}, false); }
void vierGeraete(benchmark::State& st) { kette(st, { "pmidi", "pinst", "pinst", "pfx" }, false); }
void achtMitRampen(benchmark::State& st)
{
    kette(st, { "pmidi", "pinst", "pinst", "pinst", "pfx", "pfx", "plat", "pfx" }, true);
}

} // namespace

BENCHMARK(leer);
BENCHMARK(vierGeraete);
BENCHMARK(achtMitRampen);
BENCHMARK_MAIN();
