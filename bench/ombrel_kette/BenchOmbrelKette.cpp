// Ombrel inside the tarn512 chain with a held chord (drone on, both tones
// sounding): the share of real time one second of audio costs at 44.1 kHz,
// and the same chain at 48 kHz without the conversion; then the heaviest
// factory preset at 48 kHz (the one tools/ombrel/ombrel_pegel measures as
// dearest: Halo with its octave shimmer in both slots).
#include "PanthalProcessor.h"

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

struct Lauf {
    explicit Lauf(double r, const char* preset = nullptr) : rate(r), h(true)
    {
        h.fuegeEin("ombrel", -1);
        h.prepareToPlay(rate, kBlock);
        if (preset != nullptr) {
            juce::AudioProcessor* p = h.proc(0);
            for (int i = 0; p != nullptr && i < p->getNumPrograms(); ++i)
                if (p->getProgramName(i) == preset) p->setCurrentProgram(i);
        }
        juce::MidiBuffer m;
        for (int i = 0; i < 3; ++i) m.addEvent(juce::MidiMessage::noteOn(1, 48 + 4 * i, juce::uint8(100)), i);
        h.processBlock(a, m);
    }
    // One second of audio; returns this thread's CPU time over the audio time.
    double sekunde()
    {
        juce::MidiBuffer m;
        const int bloecke = int(rate) / kBlock;
        const double t0 = cpuSekunden();
        for (int b = 0; b < bloecke; ++b) {
            h.processBlock(a, m);
            benchmark::DoNotOptimize(a.getReadPointer(0)[0]);
        }
        return (cpuSekunden() - t0) * rate / double(bloecke * kBlock);
    }
    static constexpr int kBlock = 512;
    double rate;
    qivvst::PanthalProcessor h;
    juce::AudioBuffer<float> a{2, kBlock};
};

void Akkord44100(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Lauf umgesetzt(44100.0), direkt(48000.0);
    double bu = 1e9, bd = 1e9;
    for (auto _ : st) {
        bu = std::min(bu, umgesetzt.sekunde());
        bd = std::min(bd, direkt.sekunde());
    }
    st.counters["render/real"] = bu;
    st.counters["direkt48k/real"] = bd;
}

void SchwerstesPreset48k(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Lauf l(48000.0, "Frozen Glass");
    double b = 1e9;
    for (auto _ : st) b = std::min(b, l.sekunde());
    st.counters["render/real"] = b;
}

} // namespace

BENCHMARK(Akkord44100)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(SchwerstesPreset48k)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_MAIN();
