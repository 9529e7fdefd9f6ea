// The sample classifier on one 1 s hit of the engine, prepared as the folder
// scan prepares a file: the 19 features and the forest's vote, in
// microseconds per hit.
#include "TamberlEngine.h"
#include "TamberlPresets.h"
#include "dev_tamberl_klass.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

namespace kl = qivvst::tamberlklass;

std::vector<float> einSchlag(const char* id)
{
    int n = 0;
    const tamberl::Preset* p = tamberl::presets(n);
    tamberl::Engine e;
    e.prepare(48000.0, 1024);
    e.setSlot(0, p[tamberl::presetIndex(id)].slot);
    e.trigger(0, 0, 0.9f, 0.5f, 7, nullptr);
    std::vector<float> mono(48000);
    float l[1000], r[1000];
    for (int b = 0; b < 48; ++b) {
        e.process(l, r, 1000);
        for (int i = 0; i < 1000; ++i) mono[size_t(b * 1000 + i)] = 0.5f * (l[i] + r[i]);
    }
    return kl::bereite(mono.data(), mono.size());
}

void KlassifiziereSchlag(benchmark::State& st)
{
    const std::vector<float> y = einSchlag("snare_klassik");
    int klasse = 0;
    for (auto _ : st) {
        const kl::Merkmale F = kl::merkmale(y, 48000.0, 0);
        klasse += qivvst::tamberlforest::klasse(F);
        benchmark::DoNotOptimize(klasse);
    }
}

} // namespace

BENCHMARK(KlassifiziereSchlag)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
