// The Tamberl kernel's 32 sample voices at 48 kHz in 1024-frame blocks: every
// voice busy on a 5.9 s sample at its own rate and pan, restarted (stolen)
// once a second; beside it the same kernel with its voices idle. The counter
// is this thread's CPU time divided by the audio time.
#include "dev_tamberl.h"
#include "dev_tamberl_intern.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace {

double cpuSekunden()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

constexpr int kBlock = 1024;

std::shared_ptr<qivvst::Smp> probe(int i)
{
    std::vector<float> v(qivvst::K_tamberl::kSmpMax);
    for (size_t j = 0; j < v.size(); ++j) v[j] = float(std::exp(-double(j) / 90000.0) * std::sin(0.01 * (i + 3) * double(j)));
    return qivvst::K_tamberl::macheSmp(v.data(), int64_t(v.size()));
}

void laufe(benchmark::State& st, bool stimmen)
{
    auto basis = qivvst::macheKern_tamberl();
    auto* k = static_cast<qivvst::K_tamberl*>(basis.get());
    k->vorbereiten(kBlock);
    std::vector<std::shared_ptr<qivvst::Smp>> proben;
    for (int t = 0; t < 5; ++t) {
        proben.push_back(probe(t));
        k->setzeSamples(t, proben.back().get(), {});
        k->setzeParam(28 + 4 * t + 1, 1.0f); // samples only
        k->setzeParam(28 + 4 * t + 3, 0.2f * float(t));
        k->stune[t].store(0.35f + 0.07f * float(t));
    }
    float l[kBlock], r[kBlock];
    k->rechne(l, r, kBlock);
    double sekunden = 0, audio = 0;
    int aktiv = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        if (stimmen)
            for (int i = 0; i < qivvst::K_tamberl::kStimmen; ++i) k->hit(i % 5, (i * 37) % kBlock, 0.8f, 0.5f, uint32_t(i), nullptr);
        for (int b = 0; b < 48000 / kBlock; ++b) k->rechne(l, r, kBlock);
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
        audio += (48000 / kBlock) * kBlock / 48000.0;
        aktiv = k->aktiveStimmen();
    }
    st.counters["echtzeit_anteil"] = sekunden / audio;
    st.counters["stimmen"] = aktiv;
}

void KernStimmen32(benchmark::State& st) { laufe(st, true); }
void KernStimmenLeer(benchmark::State& st) { laufe(st, false); }

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(KernStimmen32)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", kleinster);
BENCHMARK(KernStimmenLeer)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", kleinster);

BENCHMARK_MAIN();
