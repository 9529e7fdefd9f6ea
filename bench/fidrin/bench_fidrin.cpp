// Fidrin render cost: the kernel with every voice and layer at 24 points in
// High and Eco quality, the engine with its heaviest preset and a chord; with
// the LV2 peer runner also synthv1 playing the same chord.
#include "FidrinInstrument.h"
#include "gen/FidrinKern.h"
#ifdef QIV_MIT_PEERS
#include "Lv2Peer.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

using namespace qivtarn::fdgen;

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// One second of audio per iteration; render/real is the best iteration's
// CPU time of this thread divided by the audio time.
template <class F>
void miss(benchmark::State& st, F&& sekunde)
{
    double best = 1e9;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        sekunde();
        best = std::min(best, cpuSekunden() - t0);
    }
    st.counters["render/real"] = best;
}

void Kern(benchmark::State& st, bool hoch)
{
    auto k = std::make_unique<qivtarn::fdgen::Kern>();
    k->p[POINTS] = 24;
    k->p[LAYERS] = 3;
    k->p[QUALITY] = hoch ? 1 : 0;
    k->p[FTYPE] = 1;
    for (int v = 0; v < kStimmen; ++v) {
        k->freq[v] = 110.0 * (v + 2);
        k->gate[v] = 0.8;
        k->onset[v] = 1;
    }
    double o[3];
    miss(st, [&] {
        for (int n = 0; n < 48000; ++n) k->tick(0, o);
        benchmark::DoNotOptimize(o[0]);
    });
}
void KernHoch(benchmark::State& st) { Kern(st, true); }
void KernEco(benchmark::State& st) { Kern(st, false); }

void EngineAkkord(benchmark::State& st)
{
    auto e = qivtarn::macheFidrinInstrument();
    e->vorbereiten(256);
    for (int i = 0; i < e->anzahlPresets(); ++i)
        if (std::strcmp(e->presetName(i), "Stochastic Meltdown") == 0) e->ladePreset(i);
    float l[256], r[256];
    e->rechne(l, r, 256);
    for (int p : {48, 55, 60, 64}) {
        qivtarn::Note n;
        n.art = qivtarn::Note::An;
        n.hoehe = uint8_t(p);
        n.staerke = 100;
        e->note(n, 0);
    }
    miss(st, [&] {
        for (int b = 0; b < 48000 / 256; ++b) e->rechne(l, r, 256);
        benchmark::DoNotOptimize(l[0]);
    });
}

#ifdef QIV_MIT_PEERS
// synthv1 on the same four-note chord, held throughout.
void PeerSynthv1(benchmark::State& st)
{
    std::string fehler;
    auto peer = qivpeer::macheLv2Peer("http://synthv1.sourceforge.net/lv2", 48000, 256, fehler);
    if (!peer) {
        st.SkipWithError(("synthv1 not available: " + fehler).c_str());
        return;
    }
    const auto muster = qivpeer::akkordMuster(48000, 1.0, {48, 55, 60, 64}, 100, 1.0, 0.0);
    const auto lauf = qivpeer::laufVon(*peer);
    double best = 1e9;
    for (auto _ : st) best = std::min(best, qivpeer::renderReal(lauf, muster, 256));
    st.counters["render/real"] = best;
}
BENCHMARK(PeerSynthv1)->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK(KernHoch)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(KernEco)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineAkkord)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
