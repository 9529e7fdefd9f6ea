// Mammet playback cost on the audio thread with the worker idle: no render,
// the loop under a running crossfade, and four voices under a moving bend
// while the crossfade time runs. Counter render/real = this thread's CPU time
// over the audio time at 48 kHz.
#include "MammetInstrument.h"
#include "MammetMotorPruef.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

namespace {

using namespace qivtarn;

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

mammet::Result render(size_t n, float pegel)
{
    mammet::Result r;
    for (int c = 0; c < 2; ++c) {
        std::vector<float> x(n);
        uint32_t z = 1u + uint32_t(c);
        for (auto& v : x) {
            z = z * 1664525u + 1013904223u;
            v = pegel * (float(z >> 8) / 8388608.0f - 1.0f);
        }
        r.audio.push_back(std::move(x));
    }
    return r;
}

// stimmen: voices held from the start; every second of audio a fresh render
// is published, so that a 2-second crossfade always runs.
void spiele(benchmark::State& st, bool schleife, int stimmen)
{
    auto m = macheMammetInstrument();
    float l[256], r[256];
    if (schleife || stimmen > 0) {
        m->setzeParam(0, 1);
        m->setzeParam(38, 1);
        m->setzeParam(25, 2000);
        mammet::pruef::veroeffentliche(*m, render(480000, 0.3f));
        m->rechne(l, r, 256);
    }
    auto& bend = dynamic_cast<LaufendBend&>(*m);
    for (int k = 0; k < stimmen; ++k) {
        Note n;
        n.art = Note::An;
        n.hoehe = uint8_t(55 + 5 * k);
        n.staerke = 100;
        m->note(n, 0);
    }
    double sekunden = 0;
    int runde = 0;
    for (auto _ : st) {
        st.PauseTiming();
        if (schleife || stimmen > 0) mammet::pruef::veroeffentliche(*m, render(360000 + size_t(runde % 2) * 1000, 0.3f));
        st.ResumeTiming();
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b) {
            if (stimmen > 0 && b % 20 == 0) for (int k = 0; k < stimmen; ++k) bend.bendLaufend(55 + 5 * k, (b % 40 == 0) ? 2.0 : -2.0);
            m->rechne(l, r, 256);
        }
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
        ++runde;
    }
    const double audio = double(st.iterations()) * (48000 / 256) * 256 / 48000.0;
    st.counters["render/real"] = sekunden / audio;
}

void Leerlauf(benchmark::State& st) { spiele(st, false, 0); }
void SchleifeMitBlende(benchmark::State& st) { spiele(st, true, 0); }
void VierStimmenMitBlende(benchmark::State& st) { spiele(st, true, 4); }

} // namespace

BENCHMARK(Leerlauf)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(SchleifeMitBlende)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(VierStimmenMitBlende)->Unit(benchmark::kMillisecond)->Repetitions(3);

BENCHMARK_MAIN();
