// Building factory programs ("zeit/programm", over all 106), snapping
// pitches onto a 7-step scale ("aufrufe/s"), and one voice's audio path as the
// engine drives it ("render/real": thread CPU time over audio time).
#include "Programme.h"
#include "Tuning.h"
#include "Voice.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

void Programme(benchmark::State& st)
{
    murv::specs();
    int64_t n = 0;
    for (auto _ : st) {
        for (int p = 0; p < murv::programCount(); ++p) {
            auto w = murv::factory(p);
            benchmark::DoNotOptimize(w.data());
            benchmark::ClobberMemory();
        }
        n += murv::programCount();
    }
    // Time per program; the report prints it with its unit (us).
    st.counters["zeit/programm"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Einrasten(benchmark::State& st)
{
    murv::Tuning t;
    const float dur[7] = {0, 2, 4, 5, 7, 9, 11};
    t.count = 7;
    t.root = 2;
    for (int j = 0; j < 7; ++j) t.steps[j] = dur[j];
    float p = 40.0f;
    int64_t n = 0;
    for (auto _ : st) {
        for (int i = 0; i < 1000; ++i) {
            p += 0.037f;
            if (p > 90.0f) p = 40.0f;
            benchmark::DoNotOptimize(murv::quantize(t, p, 62.0f));
        }
        n += 1000;
    }
    st.counters["aufrufe/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}

double cpu()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// One held note of factory program 0 with the given source, one second of
// audio per iteration: ramps every 16 samples, a control step at 120 Hz.
void Stimme(benchmark::State& st)
{
    const int typ = int(st.range(0));
    const double rate = double(st.range(1));
    auto w = murv::factory(0);
    float* p = w.data() + murv::kSystemA;
    p[murv::vrow::kSourceType] = float(typ);
    murv::Tuning tuning;
    murv::Body body;
    murv::SampleView sample;
    auto v = std::make_unique<murv::Voice>();
    v->startNote(1, 0, 57, 0, 57.0f, 0.8f, false, -1, p, rate, 99, -200.0f, false, sample);
    v->controls(p, w.data(), tuning, body, 0, 0, 120, 0, 0);
    const int schritt = int(rate / 120.0), n = int(rate);
    double zeit = 0, sekunden = 0;
    int64_t laeufe = 0;
    for (auto _ : st) {
        const double c0 = cpu();
        float l = 0, r = 0;
        for (int i = 0; i < n; ++i) {
            if (i % 16 == 0) v->subblock(p, 16);
            v->render(p, sample, l, r);
            if ((i + 1) % schritt == 0) {
                zeit += schritt / rate;
                v->controls(p, w.data(), tuning, body, zeit * 2, zeit, 120, float(schritt / rate), 0);
            }
        }
        benchmark::DoNotOptimize(l + r);
        sekunden += cpu() - c0;
        ++laeufe;
    }
    st.counters["render/real"] = sekunden / double(laeufe);
}

// A steady voice's ramp call, at the engine's pace (every 16 samples of 48 kHz).
void RuhigeStimme(benchmark::State& st)
{
    auto w = murv::factory(0);
    float* p = w.data() + murv::kSystemA;
    for (int k = 0; k < 16; ++k) p[murv::vrow::kRoute + murv::vrow::kRouteStride * k] = 0;
    murv::Tuning tuning;
    murv::Body body;
    murv::SampleView sample;
    auto v = std::make_unique<murv::Voice>();
    v->startNote(1, 0, 57, 0, 57.0f, 0.8f, false, -1, p, 48000, 99, -200.0f, false, sample);
    v->controls(p, w.data(), tuning, body, 0, 0, 120, 0, 0);
    v->controls(p, w.data(), tuning, body, 0, 0, 120, 1.0f / 120, 0);
    double sekunden = 0;
    int64_t laeufe = 0;
    for (auto _ : st) {
        const double c0 = cpu();
        for (int i = 0; i < 3000; ++i) {
            v->subblock(p, 16);
            benchmark::ClobberMemory();
        }
        sekunden += cpu() - c0;
        ++laeufe;
    }
    st.counters["render/real"] = sekunden / double(laeufe);
}

} // namespace

BENCHMARK(Stimme)->ArgNames({"quelle", "rate"})->Args({0, 48000})->Args({2, 48000})->Args({0, 96000})
    ->Args({2, 96000})->Unit(benchmark::kMillisecond);
BENCHMARK(RuhigeStimme)->Unit(benchmark::kMicrosecond);
BENCHMARK(Programme)->Unit(benchmark::kMicrosecond);
BENCHMARK(Einrasten)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
