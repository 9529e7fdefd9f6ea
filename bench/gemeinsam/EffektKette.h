// One audio effect alone in the tarn512 chain with its defaults, on pink
// noise: the share of real time at a host rate (48 kHz runs without
// conversion, 44.1 kHz with the conversion to and from the kernel's 48 kHz),
// and the chain at 48 kHz beside LV2 peers. Needs the host core (qiv_panthal).
#pragma once

#include "Nebeneinander.h"
#include "PanthalProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qivbench {

struct EffektInKette {
    EffektInKette(const char* id, double r)
        : rate(r), h(false), l(rosaRauschen(int64_t(r), 1)), rr(rosaRauschen(int64_t(r), 2))
    {
        h.fuegeEin(id, -1);
        h.prepareToPlay(rate, kBlock);
        a.clear();
        juce::MidiBuffer m;
        h.processBlock(a, m);
    }
    void block(int f)
    {
        a.copyFrom(0, 0, l.data() + f, kBlock);
        a.copyFrom(1, 0, rr.data() + f, kBlock);
        juce::MidiBuffer m;
        h.processBlock(a, m);
        benchmark::DoNotOptimize(a.getReadPointer(0)[0]);
    }
    // One second of audio; this thread's CPU time for it over the audio time.
    double sekunde()
    {
        double t = 0;
        int frames = 0;
        for (int f = 0; f + kBlock <= int(rate); f += kBlock) {
            const double t0 = threadSekunden();
            block(f);
            t += threadSekunden() - t0;
            frames += kBlock;
        }
        return t / (double(frames) / rate);
    }
    double rate;
    qivvst::PanthalProcessor h;
    std::vector<float> l, rr;
    juce::AudioBuffer<float> a{2, kBlock};
};

// render/real of the chain, and what rings on: the level of a silent block
// right after the noise.
inline void effektKette(benchmark::State& st, const char* id, double rate)
{
    EffektInKette lauf(id, rate);
    double t = 0;
    for (auto _ : st) t += lauf.sekunde();
    st.counters["render/real"] = t / double(st.iterations());
    lauf.a.clear();
    juce::MidiBuffer m;
    lauf.h.processBlock(lauf.a, m);
    st.counters["tail_dBFS"] = 20.0 * std::log10(lauf.a.getRMSLevel(0, 0, kBlock) + 1e-12);
}

inline double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The whole program: both rates, then the side-by-side line at 48 kHz.
inline int effektKetteHaupt(int argc, char** argv, const char* id, const char* titel, const char* name,
                            const std::vector<PeerAngabe>& peers)
{
    // One message thread for the whole run: devices are built on it.
    juce::ScopedJuceInitialiser_GUI juce;
    for (const double rate : {48000.0, 44100.0})
        benchmark::RegisterBenchmark(rate == 48000.0 ? "Standard48000" : "Standard44100",
                                     [id, rate](benchmark::State& st) { effektKette(st, id, rate); })
            ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    qivvst::PanthalProcessor h(false);
    h.fuegeEin(id, -1);
    h.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> a(2, kBlock);
    a.clear();
    nebeneinander(titel, name,
                  [&](float* l, float* r, int n) {
                      a.setSize(2, n, false, false, true);
                      a.copyFrom(0, 0, l, n);
                      a.copyFrom(1, 0, r, n);
                      juce::MidiBuffer m;
                      h.processBlock(a, m);
                      std::copy(a.getReadPointer(0), a.getReadPointer(0) + n, l);
                      std::copy(a.getReadPointer(1), a.getReadPointer(1) + n, r);
                  },
                  peers);
    return 0;
}

} // namespace qivbench
