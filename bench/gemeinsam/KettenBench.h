// What the chain benchmarks of one instrument in tarn512 share: the share of
// real time a second of audio costs on this thread's CPU clock, and the chain
// with the device beside the synthesisers users would pick instead, on one
// chord pattern (with the LV2 peer runner, QIV_MIT_PEERS; NimselPeers.h on
// the include path).
#pragma once

#include "PanthalProcessor.h"
#ifdef QIV_MIT_PEERS
#include "NimselPeers.h"
#endif

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>

namespace kettenbench {

inline double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// One second of audio in blocks of `block` frames, einBlock() rendering one;
// returns this thread's CPU time for it over the audio's time.
template <class Block>
double echtzeitAnteil(double rate, int block, Block&& einBlock)
{
    const int bloecke = int(rate) / block;
    const double t0 = cpuSekunden();
    for (int b = 0; b < bloecke; ++b) einBlock();
    return (cpuSekunden() - t0) * rate / double(bloecke * block);
}

#ifdef QIV_MIT_PEERS
// tarn512 with one device at its defaults, at 48 kHz in 512-frame blocks, as
// a peer run of the chord pattern.
struct PeerKette {
    explicit PeerKette(const char* geraet) : h(true)
    {
        h.fuegeEin(geraet, -1);
        h.setPlayConfigDetails(0, 2, 48000.0, 512);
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
    float kl[512]{}, kr[512]{};
    float* puffer[2] = {kl, kr};
};
#endif

// The device in the chain beside the peers (counters: see
// nmbench::vergleiche); skipped with a line saying why without the runner.
inline void gegenPeers(benchmark::State& st, const char* geraet)
{
#ifdef QIV_MIT_PEERS
    juce::ScopedJuceInitialiser_GUI juce;
    static nmbench::Peers peers = nmbench::ladePeers(48000, 512);
    PeerKette k(geraet), still(geraet);
    nmbench::vergleiche(st, k.lauf(), still.lauf(), peers, 48000, 512, 3);
#else
    (void)geraet;
    for (auto _ : st) {
    }
    st.SkipWithError("peers skipped: the LV2 peer runner was not built (liblilv-dev, lv2-dev, dssi-dev)");
#endif
}

} // namespace kettenbench
