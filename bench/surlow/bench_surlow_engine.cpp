// The whole engine as the processor drives it, one second of audio per
// iteration in blocks of 512 frames ("render/real": thread CPU time over
// audio time): idle, 32 held oscillator voices, and 32 held voices of all
// five source types, at 44100, 48000 and 96000 Hz.
#include "Engine.h"
#include "Programme.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double cpu()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Probe {
    std::vector<float> l, r;
    Probe() : l(480000), r(480000)
    {
        for (size_t i = 0; i < l.size(); ++i) {
            l[i] = 0.5f * std::sin(0.031f * float(i));
            r[i] = 0.5f * std::sin(0.029f * float(i));
        }
    }
};

// 0 idle, 1 oscillators, 2 mixed sources.
void Engine(benchmark::State& st)
{
    const int art = int(st.range(0));
    const double rate = double(st.range(1));
    static const Probe probe;
    auto e = std::make_unique<murv::Engine>();
    e->prepare(rate);
    murv::Werte w = murv::factory(0);
    w[murv::erow::kKeyboardMode] = 1; // every note on both systems
    for (int s = 0; s < 2; ++s) {
        float* p = w.data() + (s == 0 ? murv::kSystemA : murv::kSystemB);
        p[murv::erow::kMotionInput] = 0;
        p[murv::erow::kMotionSend] = 0; // no world hits sent across to steal a held voice
        p[murv::erow::kSourceType] = 0;
        p[murv::vrow::kAmpSustain] = 0.8f;
        p[murv::vrow::kModelDecay] = 8.0f;
        p[murv::erow::kSampleMode] = 2;
    }
    e->setConfig(w);
    for (int s = 0; s < 2; ++s) e->samples[s] = {probe.l.data(), probe.r.data(), int64_t(probe.l.size()), 48000.0};
    float l = 0.0f, r = 0.0f;
    for (int k = 0; art > 0 && k < 16; ++k) {
        if (art == 2) {
            // Each voice keeps the source it started with.
            e->values[size_t(murv::kSystemA + murv::erow::kSourceType)] = float(k % 5);
            e->values[size_t(murv::kSystemB + murv::erow::kSourceType)] = float((k + 2) % 5);
        }
        const unsigned char an[3] = {0x90, uint8_t(40 + 2 * k), 100};
        e->midi(an, 3);
        e->frame(l, r);
    }
    e->setConfig(w);
    e->blockEnd();

    const int bloecke = int(std::ceil(rate / 512.0));
    double sekunden = 0.0, audio = 0.0;
    for (auto _ : st) {
        const double c0 = cpu();
        for (int b = 0; b < bloecke; ++b) {
            e->setConfig(w);
            for (int i = 0; i < 512; ++i) e->frame(l, r);
            e->blockEnd();
        }
        benchmark::DoNotOptimize(l + r);
        sekunden += cpu() - c0;
        audio += double(bloecke) * 512.0 / rate;
    }
    int aktiv = 0;
    for (const auto& system : e->voices)
        for (const auto& v : system) aktiv += v.active ? 1 : 0;
    if (art > 0 && aktiv != 32) st.SkipWithError("voices ended");
    st.counters["render/real"] = sekunden / audio;
}

} // namespace

BENCHMARK(Engine)
    ->ArgNames({"art", "rate"})
    ->ArgsProduct({{0, 1, 2}, {44100, 48000, 96000}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
