// Ombrel kernel render cost, ticked directly: its defaults, then all eight
// voices open (holds on, both tones gated, drift 1, tone FM on) with both
// effect slots on Bypass, and the same with "Halo" left and "Vault" right,
// and with the bank's "Glimmer" left and "Ascend" right. Then the engine
// around it: what the block work (snapshot, changes, keys) adds to the kernel.
// With the LV2 peer runner also beside synthv1 in the same run.
#include "OmbrelInstrument.h"
#include "OmbrelTabellen.h"
#include "gen/OmbrelKern.h"
#ifdef QIV_MIT_PEER
#include "Lv2Peer.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using qivtarn::obgen::Kern;

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void alleOffen(Kern& k)
{
    for (double Kern::*m : {&Kern::s1hold, &Kern::s2hold, &Kern::s3hold, &Kern::s4hold, &Kern::b1hold,
                            &Kern::b2hold, &Kern::gate7, &Kern::gate8})
        k.*m = 1;
    k.drift = 1;
    k.t1fm = k.t2fm = 0.5;
    k.vf7 = 220;
    k.vf8 = 330;
    k.onc7 = k.onc8 = 1;
}

// The engine's block loop without the engine: 256-frame blocks into float
// buffers, flush-to-zero on, the inputs counted as written once a block.
void rendereBlock(Kern& k, float* l, float* r, int n)
{
    k.eingabeStand += 1;
    double out[5];
    for (int i = 0; i < n; ++i) {
        k.tick(0, 0, out);
        l[i] = float(out[0]);
        r[i] = float(out[1]);
    }
}

// One second of audio per iteration; this thread's CPU time over audio time.
void rendere(benchmark::State& st, bool offen, int fxl, int fxr)
{
    qivtarn::gen::FtzSchutz ftz;
    auto k = std::make_unique<Kern>();
    if (offen) alleOffen(*k);
    k->fxl = fxl;
    k->fxr = fxr;
    float l[256], r[256];
    for (int b = 0; b < 48000 / 256; ++b) rendereBlock(*k, l, r, 256); // past the fades
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b) rendereBlock(*k, l, r, 256);
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
    }
    const double audio = double(st.iterations()) * (48000 / 256) * 256 / 48000.0;
    st.counters["render/real"] = sekunden / audio;
}

void Grundeinstellung(benchmark::State& st) { rendere(st, false, 0, 0); }
void AlleStimmenBypass(benchmark::State& st) { rendere(st, true, 0, 0); }
void AlleStimmenHaloVault(benchmark::State& st) { rendere(st, true, 1, 2); }
void AlleStimmenGlimmerAscend(benchmark::State& st) { rendere(st, true, 13, 14); }

// The engine in Arp with 32 held notes (tones gated by the steps), every row
// but the mode and the two effect programs moving in every 256-frame block,
// against the bare kernel with both tones open: the engine's share on top of
// the kernel's time. The bare kernel gets the same row values in every block,
// so both sides compute the same sound. Both take the best of their rounds.
void EngineAufwand(benchmark::State& st)
{
    auto e = qivtarn::macheOmbrelInstrument();
    const int n = e->anzahlParam();
    std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const qivtarn::ParamInfo* z = e->param(i);
        a[size_t(i)] = z->start;
        if (e->paramArt(i) == 0)
            b[size_t(i)] = z->start + 0.001f * (z->max - z->min) * (z->start < z->max ? 1.f : -1.f);
        else
            b[size_t(i)] = z->start < z->max ? z->start + 1 : z->start - 1;
    }
    for (const char* id : {"kmode", "fxl", "fxr"}) b[size_t(e->paramIndex(id))] = a[size_t(e->paramIndex(id))];
    a[size_t(e->paramIndex("kmode"))] = b[size_t(e->paramIndex("kmode"))] = 1;
    for (int i = 0; i < n; ++i) e->setzeParam(i, a[size_t(i)]);
    float l[256], r[256];
    e->rechne(l, r, 256);
    for (int k = 0; k < 32; ++k) {
        qivtarn::Note no;
        no.art = qivtarn::Note::An;
        no.hoehe = uint8_t(40 + k);
        no.staerke = 100;
        e->note(no, 0);
    }
    for (int b0 = 0; b0 < 48000 / 256; ++b0) e->rechne(l, r, 256);

    qivtarn::gen::FtzSchutz ftz;
    auto k = std::make_unique<Kern>();
    k->gate7 = k->gate8 = 1;
    k->vf7 = 220;
    k->vf8 = 330;
    for (int b0 = 0; b0 < 48000 / 256; ++b0) rendereBlock(*k, l, r, 256);

    double besteEngine = 1e9, besterKern = 1e9;
    for (auto _ : st) {
        double t0 = cpuSekunden();
        for (int blk = 0; blk < 48000 / 256; ++blk) {
            const std::vector<float>& w = blk % 2 ? b : a;
            for (int i = 0; i < n; ++i) e->setzeParam(i, w[size_t(i)]);
            e->rechne(l, r, 256);
        }
        benchmark::DoNotOptimize(l[0]);
        besteEngine = std::min(besteEngine, cpuSekunden() - t0);
        t0 = cpuSekunden();
        for (int blk = 0; blk < 48000 / 256; ++blk) {
            const std::vector<float>& w = blk % 2 ? b : a;
            for (const auto& g : qivtarn::ombrel::kKernGlieder) (*k).*g.glied = double(w[size_t(g.zeile)]);
            rendereBlock(*k, l, r, 256);
        }
        benchmark::DoNotOptimize(l[0]);
        besterKern = std::min(besterKern, cpuSekunden() - t0);
    }
    const double audio = (48000 / 256) * 256 / 48000.0;
    st.counters["render/real"] = besteEngine / audio;
    st.counters["kern/real"] = besterKern / audio;
    st.counters["engine_anteil"] = besteEngine / besterKern - 1;
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define OMBREL_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster)

OMBREL_BENCH(Grundeinstellung);
OMBREL_BENCH(AlleStimmenBypass);
OMBREL_BENCH(AlleStimmenHaloVault);
OMBREL_BENCH(AlleStimmenGlimmerAscend);
BENCHMARK(EngineAufwand)->Unit(benchmark::kMillisecond)->Iterations(5);

#ifdef QIV_MIT_PEER
// synthv1 plays a five-note chord pattern; the kernel (all voices open, Halo
// and Vault) renders the same length, round by round in turn.
void GegenSynthv1(benchmark::State& st)
{
    std::string fehler;
    auto peer = qivpeer::macheLv2Peer("http://synthv1.sourceforge.net/lv2", 48000, 512, fehler);
    if (!peer) {
        for (auto _ : st) {
        }
        st.SkipWithError(("synthv1 skipped: " + fehler).c_str());
        return;
    }
    qivtarn::gen::FtzSchutz ftz;
    auto k = std::make_unique<Kern>();
    alleOffen(*k);
    k->fxl = 1;
    k->fxr = 2;
    const auto muster = qivpeer::akkordMuster(48000, 4.0);
    qivpeer::Lauf wir = [&k](const qivpeer::Muster&, int64_t, int n, const qivpeer::MidiEreignis*, int, float* L,
                             float* R) { rendereBlock(*k, L, R, n); };
    std::vector<std::vector<qivpeer::Messung>> figuren;
    for (auto _ : st) figuren = qivpeer::abwechselnd({wir, qivpeer::laufVon(*peer)}, muster, 512, 3);
    st.counters["render/real"] = qivpeer::bester(figuren, 0);
    st.counters["synthv1_render/real"] = qivpeer::bester(figuren, 1);
    st.counters["ombrel/synthv1"] = qivpeer::rundenVerhaeltnis(figuren, 0, 1);
}
BENCHMARK(GegenSynthv1)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

BENCHMARK_MAIN();
