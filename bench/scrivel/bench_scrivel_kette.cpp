// Scrivel as the device table builds it, at 44.1 kHz with the device
// processor's rate conversion: eight held voices of a table whose 32 cells all
// sound; and one full table display of 192 columns.
#include "Geraete.h"
#include "QivProcessor.h"
#include "dev_scrivel.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

// Seconds of CPU time used by the calling thread alone. Work done on another thread does not show
// up in a difference of two readings, nor does time this thread spends waiting.
double cpuSekunden()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

std::unique_ptr<qivvst::QivProcessor> geraet()
{
    auto p = qivvst::modulDef("scrivel")->fabrik();
    return std::unique_ptr<qivvst::QivProcessor>(dynamic_cast<qivvst::QivProcessor*>(p.release()));
}

void Kette(benchmark::State& st)
{
    const double rate = 44100;
    auto p = geraet();
    p->setPlayConfigDetails(0, 2, rate, 512);
    p->prepareToPlay(rate, 512);
    auto* k = dynamic_cast<qivvst::K_scrivel*>(p->holeKern());
    p->setzeRohWert(k->idxWerk, 36.0f, false); // "Choir Aah": every cell sounds
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    // Notes 48, 51 and so on up to 69, one sample apart at offsets 0 to 7. No note-off follows, so
    // the keys stay held through every timed block.
    for (int n = 0; n < 8; ++n) m.addEvent(juce::MidiMessage::noteOn(1, 48 + 3 * n, juce::uint8(100)), n);
    p->processBlock(b, m);
    // The wait comes after the block that follows the new value and before the clock starts, so
    // what it waits for stays out of the figure.
    k->werkAbwarten();
    // 44100 / 512 = 86.13 is cut to 86 blocks, which is 44032 frames or 0.9985 s. The counter
    // below therefore divides by the frames rendered, not by one second.
    const int bloecke = int(rate / 512);
    double besteCpu = 1e9;
    for (auto _ : st) {
        juce::MidiBuffer leer;
        const double t0 = cpuSekunden();
        for (int i = 0; i < bloecke; ++i) {
            b.clear();
            p->processBlock(b, leer);
        }
        const double t = cpuSekunden() - t0;
        // The fastest of the three passes is kept, as the one least disturbed by other load.
        if (t < besteCpu) besteCpu = t;
        benchmark::DoNotOptimize(b.getReadPointer(0)[7]);
    }
    st.counters["render/real"] = besteCpu / (double(bloecke) * 512 / rate);
}
BENCHMARK(Kette)->Unit(benchmark::kMillisecond)->Iterations(3);

void Anzeige(benchmark::State& st)
{
    auto k = qivvst::macheKern_scrivel();
    auto* s = dynamic_cast<qivvst::K_scrivel*>(k.get());
    std::vector<float> amp(512 * 32), ratio(512 * 32);
    for (size_t i = 0; i < amp.size(); ++i) {
        // Amplitudes climb from 0 to 1 and start again every 97 entries, ratios run through 1 to
        // 31. Neither 97 nor 31 divides 32 or 512, so neighbouring rows of the table differ.
        amp[i] = float(i % 97) / 96.0f;
        ratio[i] = 1.0f + float(i % 31);
    }
    s->eng().tabelleSetzen(amp.data(), ratio.data(), 512, 10); // 192 columns
    s->extra("sicht", "1 0 0");
    double beste = 1e9;
    for (auto _ : st) {
        // Sent again before each pass but outside the clock, so the "ms" counter holds anzeige()
        // alone. The library's own time column includes this call as well.
        s->extra("sicht", "1 0 0");
        const double t0 = cpuSekunden();
        const std::string a = s->anzeige();
        const double t = cpuSekunden() - t0;
        if (t < beste) beste = t;
        benchmark::DoNotOptimize(a.data());
    }
    st.counters["ms"] = beste * 1000;
}
BENCHMARK(Anzeige)->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    // The reason for a main of its own: JUCE has to be up before the first processor is made and
    // has to stay up until the last one is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
