// Render cost of the whole Cantil engine at 48 kHz, one thread, on the
// synthetic audio of set 0: idle (nothing sounds, the reverb asleep) and with
// the reverb kept awake, in blocks of 256.
#include "Cantil.h"
#include "SynthSaetze.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void motor(benchmark::State& st, bool hallWach)
{
    static const std::vector<float> audio = cantiltest::synthSatz(0);
    const qivtarn::AudioPuffer p{audio.data(), audio.data(), audio.size(), 1, 48000.0, "VocalSet"};
    auto e = qivtarn::macheCantilInstrument();
    auto& c = static_cast<qivtarn::Cantil&>(*e);
    c.setzePuffer(0, &p);
    std::vector<float> l(256), r(256);
    for (int b = 0; b < 400; ++b) c.rechne(l.data(), r.data(), 256); // past the reverb's idle time
    double zeit = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 187; ++b) {
            if (hallWach) c.hall.leerlauf = 0;
            c.rechne(l.data(), r.data(), 256);
        }
        zeit += cpuSekunden() - t0;
        benchmark::DoNotOptimize(l.data());
    }
    st.counters["render/real"] = zeit / double(st.iterations()) / (187.0 * 256.0 / 48000.0);
}

void CantilRuhe(benchmark::State& st) { motor(st, false); }
void CantilNurHall(benchmark::State& st) { motor(st, true); }

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(CantilRuhe)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(CantilNurHall)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
