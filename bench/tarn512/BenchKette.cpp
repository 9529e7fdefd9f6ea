// Render cost of the host chain: one block through [MIDI device, instrument,
// instrument, effect] with the test devices, eight real devices, the routing
// of an empty chain, and 48 slot parameters automated in every block.
#include "PanthalProcessor.h"
#include "PruefGeraete.h"

#include <benchmark/benchmark.h>

namespace {

void kette(benchmark::State& st, std::vector<std::string> ids, bool rampe, bool automation = false,
           qivvst::ModulTafel tafel = &pruef::tafel)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int n = 512;
    constexpr double rate = 48000.0;
    qivvst::PanthalProcessor h(true, tafel);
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
        if (automation)
            // What the VST3 wrapper does per automation point: compare, then write.
            for (int i = 0; i < 48; ++i) {
                auto* p = h.getParameters()[i < 32 ? 32 + i : 256 + 16 + (i - 32)];
                const float w = (float)((bloecke + i) % 100) / 100.0f;
                if (p->getValue() != w) p->setValue(w);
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
void automation(benchmark::State& st) { kette(st, { "pfx", "pgross", "pfx" }, false, true); }
void achtMitRampen(benchmark::State& st)
{
    kette(st, { "pmidi", "pinst", "pinst", "pinst", "pfx", "pfx", "plat", "pfx" }, true);
}

// Eight real devices of the release table, the lightest ones that exist.
void achtEchte(benchmark::State& st)
{
    std::vector<std::string> ids;
    for (const auto& d : qivvst::modulListe())
        if (d.art != qivvst::ModulArt::effekt) ids.push_back(d.id);
    if (ids.empty()) {
        st.SkipWithError("no real device in the table");
        return;
    }
    std::vector<std::string> acht;
    for (int i = 0; i < 8; ++i) acht.push_back(ids[(size_t)i % ids.size()]);
    kette(st, acht, false, false, &qivvst::modulListe);
}

// The typical chain of eight devices: two sequencers, two instruments, four
// effects ending in the plate, a note struck every 16 blocks.
void typischeKette(benchmark::State& st)
{
    kette(st, {"quasten", "nimsel", "drubb", "ombrel", "fidrin", "ruckvel", "hallorn", "slabbe"}, false, false,
          &qivvst::modulListe);
}

} // namespace

BENCHMARK(leer);
BENCHMARK(typischeKette);
BENCHMARK(achtEchte);
BENCHMARK(vierGeraete);
BENCHMARK(achtMitRampen);
BENCHMARK(automation);
BENCHMARK_MAIN();
