// The Tamberl device kernel at 48 kHz in 1024-frame blocks: its five default
// tracks hit on every sixteenth at 120 BPM through the pattern hit callback,
// and the kernel playing its example pattern with the transport; the counter
// is this thread's CPU time divided by the audio time.
#include "dev_tamberl.h"
#include "dev_tamberl_intern.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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
constexpr int kSechzehntel = 6000;

void KernFuenfSpurenSechzehntel(benchmark::State& st)
{
    auto basis = qivvst::macheKern_tamberl();
    auto* k = static_cast<qivvst::K_tamberl*>(basis.get());
    k->vorbereiten(kBlock);
    k->setzeTransport4(true, 120.0, 0.0, 4.0);
    float l[kBlock], r[kBlock];
    qivvst::Kern::MidiOut aus[256];
    long long frame = 0;
    uint32_t seed = 1;
    double sekunden = 0, audio = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / kBlock; ++b) {
            const long long naechste = (frame / kSechzehntel + 1) * kSechzehntel;
            if (naechste < frame + kBlock)
                for (int t = 0; t < 5; ++t)
                    qivvst::K_tamberl::Rueckruf { k, kBlock }(t, int(naechste - frame), 0.9f, 0.5f, seed++, nullptr);
            k->rechne(l, r, kBlock);
            k->holeBegleitMidi(aus, 256, kBlock);
            frame += kBlock;
        }
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
        audio += (48000 / kBlock) * kBlock / 48000.0;
    }
    st.counters["echtzeit_anteil"] = sekunden / audio;
}

void KernBeispielMuster(benchmark::State& st)
{
    auto basis = qivvst::macheKern_tamberl();
    auto* k = static_cast<qivvst::K_tamberl*>(basis.get());
    k->vorbereiten(kBlock);
    k->setzeZustand(""); // the example document with its 14 hits
    k->setzeTransport4(true, 120.0, 0.0, 4.0);
    float l[kBlock], r[kBlock];
    qivvst::Kern::MidiOut aus[256];
    double sekunden = 0, audio = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / kBlock; ++b) {
            k->rechne(l, r, kBlock);
            k->holeBegleitMidi(aus, 256, kBlock);
        }
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
        audio += (48000 / kBlock) * kBlock / 48000.0;
    }
    st.counters["echtzeit_anteil"] = sekunden / audio;
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(KernFuenfSpurenSechzehntel)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK(KernBeispielMuster)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", kleinster);

BENCHMARK_MAIN();
