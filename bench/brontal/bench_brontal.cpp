// Brontal render cost: held bowed plate voices through the Amp cabinet, a
// plucked chord every 100 ms, single note starts and a membrane note start
// that has to rebuild its Bessel tables.
#include "BrontalInstrument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using qivtarn::BrontalInstrument;

void setze(BrontalInstrument& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

qivtarn::Note note(int p, bool an = true)
{
    qivtarn::Note n;
    n.art = an ? qivtarn::Note::An : qivtarn::Note::Aus;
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

constexpr int kAkkord[6] = {40, 45, 50, 55, 59, 64};

// One second of audio per iteration in 256-frame blocks; the counter is this
// thread's CPU time over the audio time. With `akkordAlle` > 0 the six-note
// chord is struck again every that many blocks.
void rendere(benchmark::State& st, BrontalInstrument& e, int akkordAlle)
{
    float l[256], r[256];
    double sekunden = 0;
    int block = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b, ++block) {
            if (akkordAlle > 0 && block % akkordAlle == 0)
                for (int p : kAkkord) e.note(note(p), 0);
            e.rechne(l, r, 256);
        }
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}

void Leerlauf(benchmark::State& st)
{
    auto e = qivtarn::macheBrontalInstrument();
    rendere(st, *e, 0);
}

void SechsBogenPlatteAmp(benchmark::State& st)
{
    auto e = qivtarn::macheBrontalInstrument();
    setze(*e, "voices", 6);
    setze(*e, "body", 2);
    setze(*e, "exc", 2);
    setze(*e, "cab", 3);
    for (int p : kAkkord) e->note(note(p), 0);
    rendere(st, *e, 0);
}

// 100 ms = 18.75 blocks of 256; every 19 blocks is the nearest whole block.
void SaitePluckAkkordAlle100ms(benchmark::State& st)
{
    auto e = qivtarn::macheBrontalInstrument();
    setze(*e, "voices", 6);
    setze(*e, "exc", 1);
    rendere(st, *e, 19);
}

// CPU time of one note start, rendered with one frame.
void notenStart(benchmark::State& st, bool gitarre, bool membranNeu)
{
    auto e = qivtarn::macheBrontalInstrument();
    setze(*e, "voices", 6);
    setze(*e, "body", membranNeu ? 1 : (gitarre ? 0 : 2));
    if (gitarre) setze(*e, "snap", 0.5f);
    float l[128], r[128];
    const int n = membranNeu ? 128 : 1;
    double sekunden = 0;
    int k = 0;
    for (auto _ : st) {
        if (membranNeu) {
            setze(*e, "pos", 0.2f + 0.001f * float(k % 500));
            setze(*e, "pick", 0.7f - 0.001f * float(k % 500));
        }
        e->note(note(kAkkord[k % 6]), 0);
        ++k;
        const double t0 = cpuSekunden();
        e->rechne(l, r, n);
        sekunden += cpuSekunden() - t0;
        benchmark::DoNotOptimize(l[0]);
    }
    st.counters["us"] = 1e6 * sekunden / double(st.iterations());
}

void PlattenStart(benchmark::State& st) { notenStart(st, false, false); }
void GitarrenStart(benchmark::State& st) { notenStart(st, true, false); }
void MembranStartNeueBessel128(benchmark::State& st) { notenStart(st, false, true); }

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(Leerlauf)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(SechsBogenPlatteAmp)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(SaitePluckAkkordAlle100ms)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(PlattenStart)->Iterations(300)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(GitarrenStart)->Iterations(300)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(MembranStartNeueBessel128)->Iterations(300)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK_MAIN();
