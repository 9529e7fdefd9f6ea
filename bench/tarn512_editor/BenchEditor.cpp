// Paint cost of the host editor against a 60 Hz frame: eight cards with fitted
// names, and the open browser with its full wall of tiles.
#include "EditorGeraete.h"
#include "HuellePruefer.h"
#include "PanthalEditor.h"
#include "PanthalProcessor.h"

#include <benchmark/benchmark.h>

namespace {

void male(benchmark::State& st, bool browser, int geraete, bool nurKachel = false)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qivvst::setzeAnzeigeHoehe(0);
    {
        qivvst::PanthalProcessor h(true, &edpruef::vollTafel);
        for (int i = 0; i < geraete; ++i) h.fuegeEin("midi" + std::to_string(i + 1), -1);
        h.aktiv.store(8); // no embedded editor: only our own drawing is measured
        std::unique_ptr<juce::AudioProcessorEditor> ed(h.createEditorIfNeeded());
        auto* pr = dynamic_cast<qivvst::HuellePruefer*>(ed.get());
        if (browser) pr->setzeBrowser(true);
        juce::Image bild(juce::Image::ARGB, ed->getWidth(), ed->getHeight(), true);
        ed->paintEntireComponent(*std::make_unique<juce::Graphics>(bild), true); // fills the tile list
        // A hover change repaints only the tile it lights up.
        const auto kachel = (pr->kachelFeld("midi5").expanded(24) * pr->massstab()).getSmallestIntegerContainer();
        for (auto _ : st) {
            juce::Graphics g(bild);
            if (nurKachel) g.reduceClipRegion(kachel);
            ed->paintEntireComponent(g, true);
            benchmark::DoNotOptimize(bild.getPixelAt(10, 10));
        }
        st.counters["render/real"] = benchmark::Counter((double)st.iterations() / 60.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        h.editorBeingDeleted(ed.get());
    }
    qivvst::setzeAnzeigeHoehe(-1);
}

void achtKarten(benchmark::State& st) { male(st, false, 8); }
void offenerBrowser(benchmark::State& st) { male(st, true, 3); }
void offenerBrowserVoll(benchmark::State& st) { male(st, true, 8); } // every tile dimmed
void kachelSchweben(benchmark::State& st) { male(st, true, 3, true); }

} // namespace

BENCHMARK(achtKarten)->Unit(benchmark::kMillisecond);
BENCHMARK(offenerBrowser)->Unit(benchmark::kMillisecond);
BENCHMARK(offenerBrowserVoll)->Unit(benchmark::kMillisecond);
BENCHMARK(kachelSchweben)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
