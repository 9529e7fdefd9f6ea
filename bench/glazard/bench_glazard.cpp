// Glazard engine render cost on pink noise in 512-sample blocks: the frame
// pipeline alone (all slots empty) and four slots of one block type each.
// The peers run in the device's chain benchmark.
#include "GlazardEffekt.h"
#include "Nebeneinander.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRate = 48000;

// Builds the one-second mono signal on the first call and returns the same vector afterwards, so
// all runs hear identical noise and generating it stays outside the timed spans.
const std::vector<float>& eingang()
{
    static const std::vector<float> x = qivbench::rosaRauschen(kRate, 41);
    return x;
}

// 1 s per iteration after 1 s of warming up; render time / real time.
void rendere(benchmark::State& st, int groesse, const std::vector<int>& typen)
{
    auto e = glazard::macheGlazard();
    // Each slot spans five parameters with its type at the first: indices 0, 5, 10 and 15. A list
    // shorter than four leaves the remaining slots at 0, so {} empties all of them; entries past
    // the fourth are ignored.
    for (int s = 0; s < 4; ++s) e->setzeParam(s * 5, s < int(typen.size()) ? float(typen[size_t(s)]) : 0.0f);
    // Index 20 is the first one after the four slots (4 * 5).
    e->setzeParam(20, float(groesse));
    e->vorbereiten(512);
    const auto& x = eingang();
    std::vector<float> l(512), r(512);
    // Feeds both channels the same 512 samples and renders over them in place. f + 512 must not
    // exceed the signal's length.
    auto block = [&](int f) {
        std::copy(x.begin() + f, x.begin() + f + 512, l.begin());
        std::copy(x.begin() + f, x.begin() + f + 512, r.begin());
        e->rechne(l.data(), r.data(), 512);
    };
    // 512 does not divide 48000, so a pass is 93 whole blocks or 47616 frames, and the last 384
    // samples go unused.
    for (int f = 0; f + 512 <= kRate; f += 512) block(f);
    double sekunden = 0;
    int64_t frames = 0;
    for (auto _ : st) {
        for (int f = 0; f + 512 <= kRate; f += 512) {
            // The copies are written out here because calling block would put them inside the
            // timed span.
            std::copy(x.begin() + f, x.begin() + f + 512, l.begin());
            std::copy(x.begin() + f, x.begin() + f + 512, r.begin());
            const double t0 = qivbench::threadSekunden();
            e->rechne(l.data(), r.data(), 512);
            sekunden += qivbench::threadSekunden() - t0;
            frames += 512;
        }
        benchmark::DoNotOptimize(l[0]);
    }
    // Dividing by the frames actually rendered accounts for the dropped tail: three iterations
    // give 142848 frames, or 2.976 s of audio.
    st.counters["render/real"] = sekunden / (double(frames) / kRate);
}

void LeerGroesse1(benchmark::State& st) { rendere(st, 1, {}); }
void VierSmearGroesse2(benchmark::State& st) { rendere(st, 2, {1, 1, 1, 1}); }
void VierBinDelayGroesse2(benchmark::State& st) { rendere(st, 2, {2, 2, 2, 2}); }
void VierDecayGroesse2(benchmark::State& st) { rendere(st, 2, {8, 8, 8, 8}); }
void VierReverseGroesse2(benchmark::State& st) { rendere(st, 2, {15, 15, 15, 15}); }
// The one mixed chain: slots 0 to 3 get types 1, 2, 8 and 15.
void ZeitketteGroesse0(benchmark::State& st) { rendere(st, 0, {1, 2, 8, 15}); }
void VierVocoderGroesse1(benchmark::State& st) { rendere(st, 1, {14, 14, 14, 14}); }
void VierChordGroesse1(benchmark::State& st) { rendere(st, 1, {10, 10, 10, 10}); }
void VierFormantGroesse1(benchmark::State& st) { rendere(st, 1, {12, 12, 12, 12}); }
void VierScrambleGroesse2(benchmark::State& st) { rendere(st, 2, {4, 4, 4, 4}); }
void VierDynamicsGroesse2(benchmark::State& st) { rendere(st, 2, {13, 13, 13, 13}); }

// Needs at least one value, since an empty vector has no element to dereference; three repetitions
// supply three.
double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

} // namespace

// Each repetition calls the function anew, with a fresh engine and its own warm-up, and the min
// row covers render/real too.
BENCHMARK(LeerGroesse1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(VierSmearGroesse2)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(VierBinDelayGroesse2)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(VierDecayGroesse2)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(VierReverseGroesse2)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(VierVocoderGroesse1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(VierChordGroesse1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(VierFormantGroesse1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(VierScrambleGroesse2)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(VierDynamicsGroesse2)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(ZeitketteGroesse0)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);

BENCHMARK_MAIN();
