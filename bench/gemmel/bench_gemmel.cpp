// Gemmel render cost at 48 kHz on one thread: idle, and twelve slots of four
// sub-voices each sounding through the whole measured second; with the LV2
// peer runner also beside synthv1 and ZynAddSubFX on the same chord pattern.
#include "GemmelInstrument.h"
#ifdef QIV_MIT_PEERS
#include "Lv2Peer.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace {

using gemmel::GemmelInstrument;

void setze(GemmelInstrument& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

qivtarn::Note note(uint8_t art, int p, int staerke = 100)
{
    qivtarn::Note n;
    n.art = art;
    n.hoehe = uint8_t(p);
    n.staerke = uint8_t(staerke);
    return n;
}

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

const int kAkkord[12] = {36, 40, 43, 47, 48, 52, 55, 59, 60, 64, 67, 71};

// 1 s of audio per iteration in 256-frame blocks; render/real is this
// thread's CPU time over the audio time. A ninth held key quick-releases the
// oldest, so twelve sounding slots are four keys released under a 6 s release
// and eight held, struck afresh before every measured second.
void rendere(benchmark::State& st, int stimmen, int unter)
{
    auto e = gemmel::macheGemmel();
    setze(*e, "voices", float(unter));
    setze(*e, "rel", 6000);
    e->vorbereiten(256);
    float l[256], r[256];
    double sekunden = 0;
    for (auto _ : st) {
        e->allesAus();
        // four keys struck and released, then eight held: a ninth held key
        // would quick-release the oldest
        for (int i = 0; i < stimmen; ++i) {
            e->note(note(qivtarn::Note::An, kAkkord[i]), 0);
            if (i == std::min(stimmen, 4) - 1 || i == stimmen - 1) {
                e->rechne(l, r, 256); // past the attack
                e->rechne(l, r, 256);
            }
            if (i == 3 && stimmen > 4)
                for (int k = 0; k < 4; ++k) e->note(note(qivtarn::Note::Aus, kAkkord[k]), 0);
        }
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b) e->rechne(l, r, 256);
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
        if (e->aktiveStimmen() != stimmen) st.SkipWithError("a slot fell silent during the measurement");
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}

void Leerlauf(benchmark::State& st) { rendere(st, 0, 1); }
void EineStimme(benchmark::State& st) { rendere(st, 1, 1); }
void ZwoelfStimmenMitVierUnterstimmen(benchmark::State& st) { rendere(st, 12, 4); }

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define GEMMEL_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster)

GEMMEL_BENCH(Leerlauf);
GEMMEL_BENCH(EineStimme);
GEMMEL_BENCH(ZwoelfStimmenMitVierUnterstimmen);

#ifdef QIV_MIT_PEERS
// Twelve-note chords held 1.5 s, released 0.5 s, for 4 s at 48 kHz in
// 512-frame blocks: Gemmel with four sub-voices, synthv1 and ZynAddSubFX at
// their defaults, alternated over three rounds.
void GegenPeers(benchmark::State& st)
{
    auto e = gemmel::macheGemmel();
    setze(*e, "voices", 4);
    e->vorbereiten(512);
    std::vector<qivpeer::Lauf> laeufe;
    laeufe.push_back([&e](const qivpeer::Muster&, int64_t, int n, const qivpeer::MidiEreignis* ev, int nEv, float* L,
                          float* R) {
        for (int i = 0; i < nEv; ++i) {
            const uint8_t s = ev[i].bytes[0] & 0xF0;
            if (s != 0x90 && s != 0x80) continue;
            const bool an = s == 0x90 && ev[i].bytes[2] > 0;
            e->note(note(an ? qivtarn::Note::An : qivtarn::Note::Aus, ev[i].bytes[1], ev[i].bytes[2]), 0);
        }
        e->rechne(L, R, n);
    });
    std::vector<std::unique_ptr<qivpeer::Peer>> peers;
    std::vector<std::string> namen;
    for (const auto& [uri, name] : {std::pair<const char*, const char*>{"http://synthv1.sourceforge.net/lv2", "synthv1"},
                                    {"http://zynaddsubfx.sourceforge.net", "zynaddsubfx"}}) {
        std::string fehler;
        auto p = qivpeer::macheLv2Peer(uri, 48000, 512, fehler);
        if (!p) {
            std::fprintf(stderr, "%s skipped: %s\n", name, fehler.c_str());
            continue;
        }
        laeufe.push_back(qivpeer::laufVon(*p));
        peers.push_back(std::move(p));
        namen.push_back(name);
    }
    const auto muster = qivpeer::akkordMuster(48000, 4.0, std::vector<int>(kAkkord, kAkkord + 12));
    std::vector<std::vector<qivpeer::Messung>> f;
    for (auto _ : st) f = qivpeer::abwechselnd(laeufe, muster, 512, 3);
    st.counters["gemmel render/real"] = qivpeer::bester(f, 0);
    for (size_t k = 0; k < namen.size(); ++k) {
        st.counters[namen[k] + " render/real"] = qivpeer::bester(f, int(k + 1));
        st.counters["gemmel/" + namen[k]] = qivpeer::rundenVerhaeltnis(f, 0, int(k + 1));
    }
}
BENCHMARK(GegenPeers)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

BENCHMARK_MAIN();
