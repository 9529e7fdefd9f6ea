// Nimsel render cost: idle, one voice, five voices with every stage engaged;
// with the LV2 peer runner also beside synthv1, amsynth and ZynAddSubFX.
#include "NimselInstrument.h"
#ifdef QIV_MIT_PEERS
#include "NimselPeers.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>
#include <memory>

namespace {

using qivtarn::NimselInstrument;

void setze(NimselInstrument& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

qivtarn::Note an(int p)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(p);
    n.staerke = 100;
    return n;
}

void allesAn(NimselInstrument& e)
{
    for (const char* id : {"osclev", "sublev", "pnoise", "wfold", "drift", "wow", "flutter", "spark", "ash",
                           "scatter", "rvmix", "drmix", "dramt", "rvamt"})
        setze(e, id, 0.8f);
    for (const char* id : {"mpd", "mcut", "mlfo", "mspr", "mfold", "lpd", "lcut", "lrvmix", "ldrmix", "lfxamt",
                           "lfxcol", "lspr", "lfold", "atpitch", "atcut", "atlfo", "color", "pd", "ftrack"})
        setze(e, id, 0.3f);
    setze(e, "reso", 0.7f);
    setze(e, "aloop", 1);
    setze(e, "mloop", 1);
    setze(e, "lshape", 4);
    setze(e, "pmode", 3);
    setze(e, "glide", 0.3f);
    e.setzeDruck(0.5);
}

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Renders 1 s of audio per iteration in 256-frame blocks and reports the
// render time (this thread's CPU time, so that a busy machine does not count)
// divided by the audio time.
void rendere(benchmark::State& st, int stimmen, bool stufen, bool bp)
{
    auto e = qivtarn::macheNimselInstrument();
    if (stufen) allesAn(*e);
    if (bp) setze(*e, "ftype", 1);
    float l[256], r[256];
    e->rechne(l, r, 256);
    for (int i = 0; i < stimmen; ++i) e->note(an(48 + 7 * i), 0);
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b) e->rechne(l, r, 256);
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
    }
    const double audio = double(st.iterations()) * (48000 / 256) * 256 / 48000.0;
    st.counters["echtzeit_anteil"] = sekunden / audio;
}

void Leerlauf(benchmark::State& st) { rendere(st, 0, false, false); }
void EineStimme(benchmark::State& st) { rendere(st, 1, false, false); }
void FuenfStimmen(benchmark::State& st) { rendere(st, 5, false, false); }
void FuenfStimmenAlleStufen(benchmark::State& st) { rendere(st, 5, true, false); }
void FuenfStimmenAlleStufenBandpass(benchmark::State& st) { rendere(st, 5, true, true); }

// Five repetitions; on a shared machine the smallest is the figure that
// counts, the mean shows the spread.
double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define NIMSEL_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", kleinster)

NIMSEL_BENCH(Leerlauf);
NIMSEL_BENCH(EineStimme);
NIMSEL_BENCH(FuenfStimmen);
NIMSEL_BENCH(FuenfStimmenAlleStufen);
NIMSEL_BENCH(FuenfStimmenAlleStufenBandpass);

#ifdef QIV_MIT_PEERS
// The chord pattern (five notes held 1.5 s, released 0.5 s) through the
// engine at its defaults, 48 kHz, 512-frame blocks; counters: see vergleiche.
void GegenPeers(benchmark::State& st)
{
    static nmbench::Peers peers = nmbench::ladePeers(48000, 512);
    auto lauf = [](qivtarn::NimselInstrument& e) -> qivpeer::Lauf {
        return [&e](const qivpeer::Muster&, int64_t, int n, const qivpeer::MidiEreignis* ev, int nEv, float* L,
                    float* R) {
            for (int i = 0; i < nEv; ++i) {
                qivtarn::Note no;
                no.art = (ev[i].bytes[0] & 0xF0) == 0x90 && ev[i].bytes[2] > 0 ? qivtarn::Note::An
                                                                                 : qivtarn::Note::Aus;
                no.hoehe = ev[i].bytes[1];
                no.staerke = ev[i].bytes[2];
                e.note(no, int(ev[i].frame));
            }
            e.rechne(L, R, n);
        };
    };
    auto e = qivtarn::macheNimselInstrument(), still = qivtarn::macheNimselInstrument();
    nmbench::vergleiche(st, lauf(*e), lauf(*still), peers, 48000, 512, 3);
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

BENCHMARK_MAIN();
