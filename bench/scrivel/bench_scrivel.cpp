// Scrivel render cost: idle, one voice, eight voices of 32 cells through the
// low-pass; and the time of one factory rebuild with its publication.
#include "ScrivelInstrument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

using qivtarn::ScrivelInstrument;

void setze(ScrivelInstrument& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

qivtarn::Note an(int p)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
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
void rendere(benchmark::State& st, int stimmen, bool filter, bool alles = false)
{
    auto e = qivtarn::macheScrivelInstrument();
    e->vorbereiten(256);
    if (filter) {
        setze(*e, "werk", 36); // "Choir Aah": all 32 cells of every frame sound
        setze(*e, "cutoff", 3000);
        setze(*e, "reso", 0.4f);
        setze(*e, "lmode", 2);
    }
    if (alles) {
        // Every per-cell term of the control step: B table, stretch, beating,
        // tilt, vibrato and scan.
        setze(*e, "werk", 46);
        setze(*e, "blend", 0.5f);
        setze(*e, "harm", -0.5f);
        setze(*e, "beat", 10);
        setze(*e, "tilt", 2);
        setze(*e, "vdepth", 20);
        setze(*e, "sdepth", 0.2f);
    }
    float l[256], r[256];
    e->rechne(l, r, 256);
    for (int i = 0; i < stimmen; ++i) e->note(an(40 + 5 * i), 0);
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b) e->rechne(l, r, 256);
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}

void Leerlauf(benchmark::State& st) { rendere(st, 0, false); }
void EineStimme(benchmark::State& st) { rendere(st, 1, false); }
void AchtStimmenFilter(benchmark::State& st) { rendere(st, 8, true); }
void AchtStimmenAlles(benchmark::State& st) { rendere(st, 8, true, true); }

// A host change of "werk": two recipe tables at most, then the publication.
void WerkNeu(benchmark::State& st)
{
    auto e = qivtarn::macheScrivelInstrument();
    const int i = e->paramIndex("werk");
    int k = 0;
    for (auto _ : st) {
        e->setzeParam(i, float(74 - (k++ % 2) * 70)); // "Bowed to Pad" and "Glass to Bell", both A/B
    }
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define SCRIVEL_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster)

SCRIVEL_BENCH(Leerlauf);
SCRIVEL_BENCH(EineStimme);
SCRIVEL_BENCH(AchtStimmenFilter);
SCRIVEL_BENCH(AchtStimmenAlles);
BENCHMARK(WerkNeu)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
