// Quillon render cost at 48 kHz on one thread: idle, one voice, eight voices
// at C2 (all 128 harmonics) on "Clean" with spread and low-pass and on "Raw";
// with the LV2 peer runner also beside synthv1 on the same chord pattern.
#include "QuillonInstrument.h"
#ifdef QIV_MIT_PEERS
#include "Lv2Peer.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using qivtarn::QuillonInstrument;

void setze(QuillonInstrument& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

qivtarn::Note note(uint8_t art, int p)
{
    qivtarn::Note n;
    n.art = art;
    n.hoehe = uint8_t(p);
    n.staerke = 100;
    return n;
}

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// 1 s of audio per iteration in 256-frame blocks; render/real is this
// thread's CPU time over the audio time.
void rendere(benchmark::State& st, int stimmen, bool roh, bool spreizLp)
{
    auto e = qivtarn::macheQuillonInstrument();
    setze(*e, "engine", roh ? 1.f : 0.f);
    if (spreizLp) {
        setze(*e, "spread", 8);
        setze(*e, "ftype", 1);
        setze(*e, "cutoff", 3000);
    }
    float l[256], r[256];
    e->rechne(l, r, 256);
    // C2 and the notes just around it: every voice below 168.75 Hz, M = 128
    for (int i = 0; i < stimmen; ++i) e->note(note(qivtarn::Note::An, 36 + i), 0);
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b) e->rechne(l, r, 256);
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}

void Leerlauf(benchmark::State& st) { rendere(st, 0, false, false); }
void EineStimme(benchmark::State& st) { rendere(st, 1, false, false); }
void AchtStimmenCleanSpreadTiefpass(benchmark::State& st) { rendere(st, 8, false, true); }
void AchtStimmenRawSpreadTiefpass(benchmark::State& st) { rendere(st, 8, true, true); }

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define QUILLON_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster)

QUILLON_BENCH(Leerlauf);
QUILLON_BENCH(EineStimme);
QUILLON_BENCH(AchtStimmenCleanSpreadTiefpass);
QUILLON_BENCH(AchtStimmenRawSpreadTiefpass);

#ifdef QIV_MIT_PEERS
// Eight-note chords held 1.5 s, released 0.5 s, for 4 s at 48 kHz in 512-frame
// blocks: Quillon at its defaults and synthv1, alternated over three rounds.
void GegenSynthv1(benchmark::State& st)
{
    std::string fehler;
    auto peer = qivpeer::macheLv2Peer("http://synthv1.sourceforge.net/lv2", 48000, 512, fehler);
    if (!peer) {
        st.SkipWithError(("synthv1 skipped: " + fehler).c_str());
        for (auto _ : st) {
        }
        return;
    }
    auto e = qivtarn::macheQuillonInstrument();
    qivpeer::Lauf eigen = [&e](const qivpeer::Muster&, int64_t, int n, const qivpeer::MidiEreignis* ev, int nEv,
                               float* L, float* R) {
        for (int i = 0; i < nEv; ++i) {
            const uint8_t s = ev[i].bytes[0] & 0xF0;
            const bool an = s == 0x90 && ev[i].bytes[2] > 0;
            if (s != 0x90 && s != 0x80) continue;
            qivtarn::Note no = note(an ? qivtarn::Note::An : qivtarn::Note::Aus, ev[i].bytes[1]);
            no.staerke = ev[i].bytes[2];
            e->note(no, int(ev[i].frame));
        }
        e->rechne(L, R, n);
    };
    const auto muster = qivpeer::akkordMuster(48000, 4.0, {36, 43, 48, 52, 55, 60, 64, 67});
    std::vector<std::vector<qivpeer::Messung>> f;
    for (auto _ : st) f = qivpeer::abwechselnd({eigen, qivpeer::laufVon(*peer)}, muster, 512, 3);
    st.counters["quillon render/real"] = qivpeer::bester(f, 0);
    st.counters["synthv1 render/real"] = qivpeer::bester(f, 1);
    st.counters["quillon/synthv1"] = qivpeer::rundenVerhaeltnis(f, 0, 1);
}
BENCHMARK(GegenSynthv1)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

BENCHMARK_MAIN();
