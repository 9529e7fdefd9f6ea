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

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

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

#ifdef QIV_MIT_PEERS
// An LV2 effect to set beside ours: its name in the counters and its URI.
struct EffektPeer {
    const char* name;
    const char* uri;
};
#endif

// The effect `geraet` in the chain, fed what the instrument `quelle` plays of
// the chord pattern at its defaults (rendered once beforehand, so that only
// the effect is timed), beside LV2 effect peers fed the same audio, round by
// round in turn. Counters: render/real (ours, best round), per peer its best
// round and x_<peer>, ours over the peer's within a round (median).
inline void effektGegenPeers(benchmark::State& st, const char* quelle, const char* geraet,
                             const std::vector<EffektPeer>& angaben, int runden = 5)
{
#ifdef QIV_MIT_PEERS
    juce::ScopedJuceInitialiser_GUI juce;
    qivpeer::pinne(sched_getcpu());
    const double rate = 48000;
    const int block = 512;
    const qivpeer::Muster akkord = qivpeer::akkordMuster(rate, nmbench::musterSekunden());
    qivpeer::Muster m = qivpeer::stilleMuster(rate, double(akkord.frames) / rate);
    {
        PeerKette q(quelle);
        const qivpeer::Lauf spielt = q.lauf();
        qivpeer::miss([&](const qivpeer::Muster& mm, int64_t f, int n, const qivpeer::MidiEreignis* ev, int nEv,
                          float* l, float* r) {
            spielt(mm, f, n, ev, nEv, l, r);
            m.ein[0].insert(m.ein[0].end(), l, l + n);
            m.ein[1].insert(m.ein[1].end(), r, r + n);
        }, akkord, block);
    }
    qivvst::PanthalProcessor h(false);
    h.fuegeEin(geraet, -1);
    h.prepareToPlay(rate, block);
    juce::MidiBuffer leer;
    float kl[512]{}, kr[512]{};
    float* puffer[2] = {kl, kr};
    std::vector<qivpeer::Lauf> k{[&](const qivpeer::Muster& mm, int64_t f, int n, const qivpeer::MidiEreignis*, int,
                                     float* L, float* R) {
        std::memcpy(kl, mm.ein[0].data() + f, sizeof(float) * size_t(n));
        std::memcpy(kr, mm.ein[1].data() + f, sizeof(float) * size_t(n));
        juce::AudioBuffer<float> a(puffer, 2, n);
        h.processBlock(a, leer);
        std::memcpy(L, kl, sizeof(float) * size_t(n));
        std::memcpy(R, kr, sizeof(float) * size_t(n));
    }};
    std::vector<std::unique_ptr<qivpeer::Peer>> gehalten;
    std::vector<std::string> namen;
    for (const EffektPeer& p : angaben) {
        std::string fehler;
        auto peer = qivpeer::macheLv2Peer(p.uri, rate, block, fehler);
        if (!peer) {
            std::printf("peer %s: skipped (%s)\n", p.name, fehler.c_str());
            continue;
        }
        k.push_back(qivpeer::laufVon(*peer));
        namen.push_back(p.name);
        gehalten.push_back(std::move(peer));
    }
    qivpeer::miss(k[0], m, block); // the effect settles on the chord once
    std::vector<std::vector<qivpeer::Messung>> f;
    for (auto _ : st) f = qivpeer::abwechselnd(k, m, block, runden);
    st.counters["render/real"] = qivpeer::bester(f, 0);
    std::printf("%s fed %s's chord (%.0f s), 48 kHz, 512-frame blocks, best of %d rounds: ours %.4f", geraet, quelle,
                double(m.frames) / rate, runden, qivpeer::bester(f, 0));
    for (size_t i = 0; i < namen.size(); ++i) {
        st.counters[namen[i]] = qivpeer::bester(f, int(i + 1));
        st.counters["x_" + namen[i]] = qivpeer::rundenVerhaeltnis(f, 0, int(i + 1));
        std::printf(" | %s %.4f (ours %.1f x)", namen[i].c_str(), qivpeer::bester(f, int(i + 1)),
                    qivpeer::rundenVerhaeltnis(f, 0, int(i + 1)));
    }
    std::printf("\n");
    std::fflush(stdout);
    h.releaseResources();
#else
    (void)quelle;
    (void)geraet;
    (void)angaben;
    (void)runden;
    for (auto _ : st) {
    }
    st.SkipWithError("peers skipped: the LV2 peer runner was not built (liblilv-dev, lv2-dev, dssi-dev)");
#endif
}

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
