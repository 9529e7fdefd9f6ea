// Cost of keeping the Maestrel's bus channel current, per 512-sample block at
// 48 kHz: an idle block (comparisons and two stores), a full rebuild and copy of
// a 64-entry channel, and the loop window moving through a long playback.
// Counter "echtzeit" is render time / audio time.
#include "MaestrelBus.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace qivvst;
constexpr double kBlockSekunden = 512.0 / 48000.0;

void echtzeit(benchmark::State& st)
{
    st.counters["echtzeit"] = benchmark::Counter(kBlockSekunden * double(st.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Umgebung {
    std::string name = "/qivbench_mbus_" + std::to_string(::getpid());
    BusRaum* raum = busAbbilden(name.c_str());
    std::vector<Abschn> song;
    mbus::KanalQuelle q;
    Umgebung()
    {
        for (int i = 0; i < 64; ++i) {
            Abschn a;
            a.startTakt = 1 + i;
            a.grundton = i % 12;
            a.skala = (i * 37) % 409;
            a.stufe = i % 7;
            a.akkordTyp = 1 + i % 2;
            song.push_back(a);
        }
        q.abschnitte = song.data();
        q.anzahl = (int)song.size();
        q.staffel = 2.0;
    }
    ~Umgebung()
    {
        busFreigeben(raum);
        ::shm_unlink(name.c_str());
    }
};

void BM_Leerlauf(benchmark::State& st)
{
    Umgebung u;
    mbus::Schreiber s;
    MaestrelProcessor::LoopPlan plan;
    int64_t t = 1;
    s.aktualisiere(u.raum, u.q, 0, 0, 1, 0, 0, 4.0, 0.0, plan, t);
    for (auto _ : st) benchmark::DoNotOptimize(s.aktualisiere(u.raum, u.q, 0, 0, 1, 0, 0, 4.0, 0.0, plan, ++t));
    echtzeit(st);
}
BENCHMARK(BM_Leerlauf);

void BM_NeuBauen(benchmark::State& st)
{
    Umgebung u;
    mbus::Schreiber s;
    MaestrelProcessor::LoopPlan plan;
    int32_t rev = 1;
    int64_t t = 1;
    for (auto _ : st) benchmark::DoNotOptimize(s.aktualisiere(u.raum, u.q, 0, 0, ++rev, 0, 0, 4.0, 0.0, plan, ++t));
    echtzeit(st);
}
BENCHMARK(BM_NeuBauen);

void BM_LoopWiedergabe(benchmark::State& st)
{
    Umgebung u;
    u.q.anzahl = 8;
    mbus::Schreiber s;
    MaestrelProcessor::LoopPlan plan { true, 0.0, 32.0, 0, false };
    double beats = 0.0;
    int64_t t = 1;
    for (auto _ : st) {
        beats += 512.0 / 48000.0 * 2.0; // 120 bpm
        benchmark::DoNotOptimize(s.aktualisiere(u.raum, u.q, 0, 0, 1, 0, 0, 4.0, beats, plan, ++t));
    }
    echtzeit(st);
}
BENCHMARK(BM_LoopWiedergabe);

} // namespace

BENCHMARK_MAIN();
