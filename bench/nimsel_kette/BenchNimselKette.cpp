// Nimsel inside the tarn512 chain with five held voices: the share of real
// time one second of audio costs at 44.1 kHz, and how much of it the
// conversion to and from the kernel's 48 kHz adds (the same chain at 48 kHz
// runs without conversion).
#include "PanthalProcessor.h"
#ifdef QIV_MIT_PEERS
#include "NimselPeers.h"
#endif

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <memory>

namespace {

double cpuSekunden()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Lauf {
    explicit Lauf(double r) : rate(r), h(true)
    {
        h.fuegeEin("nimsel", -1);
        h.prepareToPlay(rate, kBlock);
        juce::MidiBuffer m;
        for (int i = 0; i < 5; ++i) m.addEvent(juce::MidiMessage::noteOn(1, 48 + 7 * i, juce::uint8(100)), i);
        h.processBlock(a, m);
    }
    // One second of audio; returns this thread's CPU time for it.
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
    juce::AudioBuffer<float> a { 2, kBlock };
};

void FuenfStimmen44100(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Lauf umgesetzt(44100.0), direkt(48000.0);
    double tu = 0, td = 0;
    for (auto _ : st) {
        tu += umgesetzt.sekunde();
        td += direkt.sekunde();
    }
    const double n = double(st.iterations());
    st.counters["render/real"] = tu / n;
    st.counters["direkt48k/real"] = td / n;
    st.counters["umsetzung/real"] = (tu - td) / n;
}

#ifdef QIV_MIT_PEERS
// tarn512 with one Nimsel at its defaults beside the peers: the chord
// pattern at 48 kHz in 512-frame blocks (counters: see nmbench::vergleiche).
struct Kette {
    Kette() : h(true)
    {
        h.fuegeEin("nimsel", -1);
        h.prepareToPlay(48000.0, 512);
        m.ensureSize(4096);
    }
    qivpeer::Lauf lauf()
    {
        return [this](const qivpeer::Muster&, int64_t, int n, const qivpeer::MidiEreignis* ev, int nEv, float* L,
                      float* R) {
            m.clear();
            for (int i = 0; i < nEv; ++i) m.addEvent(ev[i].bytes, ev[i].laenge, int(ev[i].frame));
            juce::AudioBuffer<float> a(puffer, 2, n);
            h.processBlock(a, m);
            std::memcpy(L, puffer[0], sizeof(float) * size_t(n));
            std::memcpy(R, puffer[1], sizeof(float) * size_t(n));
        };
    }
    qivvst::PanthalProcessor h;
    juce::MidiBuffer m;
    float kl[512] {}, kr[512] {};
    float* puffer[2] = { kl, kr };
};

void GegenPeers(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    static nmbench::Peers peers = nmbench::ladePeers(48000, 512);
    Kette k, still;
    nmbench::vergleiche(st, k.lauf(), still.lauf(), peers, 48000, 512, 3);
}
BENCHMARK(GegenPeers)->Unit(benchmark::kMillisecond)->Iterations(1);
#else
void GegenPeers(benchmark::State& st)
{
    for (auto _ : st) {
    }
    st.SkipWithError("peers skipped: the LV2 peer runner was not built (liblilv-dev, lv2-dev, dssi-dev)");
}
BENCHMARK(GegenPeers)->Iterations(1);
#endif

} // namespace

BENCHMARK(FuenfStimmen44100)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
