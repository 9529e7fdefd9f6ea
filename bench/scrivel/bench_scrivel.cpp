// Scrivel render cost: idle, one voice, eight voices of 32 cells through the
// low-pass; and the time of one factory rebuild with its publication.
#include "ScrivelAnalyse.h"
#include "ScrivelInstrument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <ctime>
#include <memory>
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

// 5.12 s of a chord at 48 kHz, hop 10 ms; render/real is analysis time over
// the sample's duration.
void Analyse(benchmark::State& st, int modus)
{
    std::vector<float> x(245760);
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / 48000;
        x[i] = float(0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 277 * t) +
                     0.1 * std::sin(2 * M_PI * 330 * t * (1 + 0.01 * t)));
    }
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        auto e = qivtarn::scrivelAnalyse(x.data(), int64_t(x.size()), 48000, modus, 10);
        benchmark::DoNotOptimize(e.pegel.data());
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * 5.12);
}
void AnalyseHarmonisch(benchmark::State& st) { Analyse(st, 0); }
void AnalyseFrei(benchmark::State& st) { Analyse(st, 1); }

// An edited 512-frame table: every row differs from its factory sound.
std::unique_ptr<ScrivelInstrument> voll()
{
    auto e = qivtarn::macheScrivelInstrument();
    std::vector<float> amp(512 * 32), ratio(512 * 32);
    for (size_t i = 0; i < amp.size(); ++i) {
        amp[i] = float(i % 97) / 97;
        ratio[i] = 1 + float(i % 31);
    }
    e->tabelleSetzen(amp.data(), ratio.data(), 512, 10);
    return e;
}
void ZustandSchreiben(benchmark::State& st)
{
    auto e = voll();
    for (auto _ : st) benchmark::DoNotOptimize(e->zustand().size());
}
void ZustandLesen(benchmark::State& st)
{
    auto e = voll();
    const std::string s = e->zustand();
    auto f = qivtarn::macheScrivelInstrument();
    for (auto _ : st) f->setzeZustand(s);
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define SCRIVEL_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster)

SCRIVEL_BENCH(Leerlauf);
SCRIVEL_BENCH(EineStimme);
SCRIVEL_BENCH(AchtStimmenFilter);
SCRIVEL_BENCH(AchtStimmenAlles);
BENCHMARK(AnalyseHarmonisch)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(AnalyseFrei)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ZustandSchreiben)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ZustandLesen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(WerkNeu)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
