// Zirkov sound kernel cost at 48 kHz on one thread: idle, one Kick voice, and
// eight voices with metal, clap and both sample heads, reverb and limiter.
// Counter render/real: this thread's CPU time over the audio time.
#include "gen/ZirkovKern.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace {

namespace zk = qivtarn::zkgen;

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Bank {
    std::unique_ptr<std::atomic<float>[]> ring{new std::atomic<float>[zk::kRingLaenge]};
    std::unique_ptr<zk::Kern> k = std::make_unique<zk::Kern>();
    std::vector<float> probe = std::vector<float>(283200);
    int n = 0;

    Bank()
    {
        for (int i = 0; i < zk::kRingLaenge; ++i)
            ring[i].store(i % 52 == 0 ? -1.f : 0.f);
        for (std::size_t i = 0; i < probe.size(); ++i)
            probe[i] = 0.3f * std::sin(0.01f * float(i)) * std::exp(-float(i) / 48000.f);
        k->ring = ring.get();
        k->laeuft = 1;
        k->tempo = 0; // the beat stands at 1: every ring restart replays the records
        k->beatEin = 1;
        for (int s = 0; s < 16; s += 4) {
            k->puffer[s] = probe.data();
            k->pufferLaenge[s] = int64_t(probe.size());
        }
    }
    void satz(bool voll)
    {
        float f[52] = {};
        f[1] = 50 + 10 * n; f[2] = 3; f[3] = 0.01f; f[4] = 0.6f; f[5] = 1; f[6] = 2; f[7] = 0.02f; f[8] = 1.4f;
        f[9] = 0.3f; f[10] = 0.1f; f[25] = 0.3f; f[26] = 0.003f; f[27] = 2000; f[28] = 2.8f; f[29] = 1;
        f[30] = -0.8f + 0.2f * n; f[31] = 0.3f; f[32] = 1; f[33] = 1; f[34] = 5;
        if (voll) {
            f[11] = 180; f[12] = 0.5f; f[13] = 0.3f;
            f[14] = 0.7f; f[15] = 1800; f[16] = 2; f[17] = 600; f[18] = 0.3f; f[19] = 0.8f; f[20] = 0.011f;
            f[21] = 4; f[22] = 0.5f; f[23] = 0.6f; f[24] = 0.5f;
            f[35] = float(4 + 16 * 8); f[36] = 0.7f; f[37] = 0.5f; f[38] = 0; f[39] = 1000;
            f[40] = 48000 * 0.25f; f[41] = 48000 * 0.2f; f[44] = 283000; f[45] = 283000; f[48] = 2000; f[49] = 2000;
        }
        const int s = n++;
        for (int i = 1; i < 52; ++i)
            ring[s * 52 + i].store(f[i]);
        ring[s * 52].store(1.0f);
    }
};

void rendere(benchmark::State& st, int stimmen, bool voll)
{
    Bank b;
    for (int i = 0; i < stimmen; ++i)
        b.satz(voll);
    double o[2], sekunden = 0, summe = 0;
    for (auto _ : st) {
        b.k->resetEin += 1; // restart reading: the voices start afresh
        const double t0 = cpuSekunden();
        for (int i = 0; i < 48000; ++i) {
            b.k->tick(o);
            summe += o[0];
        }
        sekunden += cpuSekunden() - t0;
    }
    benchmark::DoNotOptimize(summe);
    st.counters["render/real"] = sekunden / double(st.iterations());
}

void Leerlauf(benchmark::State& st) { rendere(st, 0, false); }
void EineKick(benchmark::State& st) { rendere(st, 1, false); }
void AchtStimmenVoll(benchmark::State& st) { rendere(st, 8, true); }

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define ZIRKOV_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster)

ZIRKOV_BENCH(Leerlauf);
ZIRKOV_BENCH(EineKick);
ZIRKOV_BENCH(AchtStimmenVoll);

} // namespace

BENCHMARK_MAIN();
