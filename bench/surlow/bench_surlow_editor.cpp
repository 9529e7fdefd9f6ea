// Surlow's page traffic on the message thread: one display poll with both
// worlds full, the Sound Engine page showing and the shape cached
// ("ms/poll", target ≤ 3 ms), and one uncached voice-shape render
// ("ms/form", target ≤ 15 ms).
#include "Processor.h"
#include "Seite.h"
#include "Voice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// A picture with every body, edge and lattice cell in use.
std::unique_ptr<murv::Runtime> vollesBild()
{
    auto r = std::make_unique<murv::Runtime>();
    for (auto* w : {&r->worldA, &r->worldB}) {
        w->count = murv::Objects;
        w->edgeCount = murv::kKanten;
        w->anchorCount = 8;
        w->width = 96;
        for (int i = 0; i < murv::Objects; ++i) w->bodies[i].pos = {i / 64.0f, 1.0f - i / 64.0f};
        for (int y = 0; y < murv::kGitterZeilen; ++y)
            for (int x = 0; x < murv::kGitterSpalten; ++x) w->lattice[y][x] = float((x * y) % 97) / 97.0f;
    }
    r->worldA.kind = 3;  // a lattice and a flow field
    r->worldB.kind = 17;
    for (int i = 0; i < murv::kLogPlaetze; ++i) r->noteLog[i].serial = i + 1;
    return r;
}

void Poll(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    murv::Processor p(nullptr);
    p.prepareToPlay(48000.0, 512);
    {
        // The Sound Engine page, as a stored state brings it.
        std::lock_guard<std::recursive_mutex> g(p.editorLock());
        auto t = p.snapshot(false, true);
        t.getChildWithName("Editor").setProperty("page", 1, nullptr);
        p.load(t, true);
    }
    p.engine().pictures.publish(*vollesBild());
    if (!p.poll()["anz"]["worlds"][0].hasProperty("shape")) {
        st.SkipWithError("no shape on the Sound Engine page");
        return;
    }
    int64_t n = 0;
    double ms = 0.0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        auto o = p.poll();
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(o);
        ++n;
    }
    st.counters["ms/poll"] = n > 0 ? ms / double(n) : 0.0;
}
BENCHMARK(Poll)->Unit(benchmark::kMillisecond)->UseRealTime();

void Form(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    murv::Processor p(nullptr);
    const int morph = murv::kSystemA + murv::vrow::kMorph;
    int64_t n = 0;
    double ms = 0.0;
    for (auto _ : st) {
        p.set(morph, (n & 1) != 0 ? 0.25f : 0.75f);  // another key each round: never cached
        const auto t0 = std::chrono::steady_clock::now();
        std::lock_guard<std::recursive_mutex> g(p.editorLock());
        auto o = p.sourceShape(0);
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(o);
        ++n;
    }
    st.counters["ms/form"] = n > 0 ? ms / double(n) : 0.0;
}
BENCHMARK(Form)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
