// Harlume render cost at 48 kHz on one thread: idle, one voice, eight voices
// low enough that all 64 partials sound, with drift 30, morph and the
// low-pass; and the time of one resynthesis of a 6 s tone.
#include "HarlumeInstrument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace {

using qivtarn::HarlumeInstrument;

void setze(HarlumeInstrument& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

qivtarn::Note note(int p)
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
void rendere(benchmark::State& st, int stimmen, bool voll)
{
    auto e = qivtarn::macheHarlumeInstrument();
    if (voll) {
        setze(*e, "drift", 30);
        setze(*e, "morph", 1);
        setze(*e, "ftype", 1);
        setze(*e, "cutoff", 3000);
        setze(*e, "reso", 0.3f);
    }
    float l[256], r[256];
    e->rechne(l, r, 256);
    // C2 and up: every voice below 337.5 Hz, so all 64 partials render
    for (int i = 0; i < stimmen; ++i) e->note(note(36 + i), 0);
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
void AchtStimmenDriftMorphTiefpass(benchmark::State& st) { rendere(st, 8, true); }

// One analysis of a 6 s additive tone of 30 harmonics at 220 Hz.
void Resynthese6s(benchmark::State& st)
{
    std::vector<float> x(288000, 0.0f);
    for (int h = 1; h <= 30; ++h)
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += float(0.3 / h * std::exp(-double(i) / (48000.0 * 3 / h)) *
                          std::sin(2 * 3.14159265358979323846 * 220 * h * double(i) / 48000));
    qivtarn::AudioPuffer p{x.data(), nullptr, x.size(), 1, 48000, nullptr};
    auto e = qivtarn::macheHarlumeInstrument();
    for (auto _ : st) {
        e->setzePuffer(0, &p);
        benchmark::DoNotOptimize(e->resynStand());
    }
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define HARLUME_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster)

HARLUME_BENCH(Leerlauf);
HARLUME_BENCH(EineStimme);
HARLUME_BENCH(AchtStimmenDriftMorphTiefpass);
BENCHMARK(Resynthese6s)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
