// Tamberl alone in the tarn512 chain at 44.1 kHz in 512-frame blocks, its
// five tracks struck by notes 36..40 on every sixteenth at 120 BPM; the
// counter is the calling thread's CPU time in processBlock over the audio time.
#include "PanthalProcessor.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

double cpu()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void TamberlInDerKette44100(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double kRate = 44100.0;
    constexpr int kBlock = 512;
    constexpr int64_t kSechzehntel = 5512; // 44100 / 8, rounded down
    qivvst::PanthalProcessor h(true);
    h.fuegeEin("tamberl", -1);
    h.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> a(2, kBlock);
    juce::MidiBuffer m;
    int64_t frame = 0;
    double sekunden = 0, audio = 0, spitze = 0;
    for (auto _ : st) {
        for (int b = 0; b < int(kRate / kBlock); ++b) {
            m.clear();
            const int64_t naechste = (frame + kSechzehntel - 1) / kSechzehntel * kSechzehntel;
            if (naechste < frame + kBlock)
                for (int t = 0; t < 5; ++t)
                    m.addEvent(juce::MidiMessage::noteOn(1, 36 + t, juce::uint8(110)), int(naechste - frame));
            a.clear();
            const double t0 = cpu();
            h.processBlock(a, m);
            sekunden += cpu() - t0;
            spitze = std::max(spitze, double(a.getMagnitude(0, kBlock)));
            frame += kBlock;
        }
        audio += int(kRate / kBlock) * kBlock / kRate;
    }
    st.counters["render/real"] = sekunden / audio;
    st.counters["pegel"] = spitze;
}
BENCHMARK(TamberlInDerKette44100)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
