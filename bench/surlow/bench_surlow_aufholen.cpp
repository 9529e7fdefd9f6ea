// The engine's tick-rate work: a catch-up after a host jump at its most of
// 120 ticks in one block, with both worlds of one kind ("catchup/block":
// thread CPU time over the 512-frame block it must fit into at 48000 Hz), and
// the whole engine with both worlds ticking under a playing transport and
// 16 held voices ("render/real").
#include "Engine.h"
#include "Programme.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

double cpu()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

constexpr double kRate = 48000.0;

// Both worlds of one kind, the host playing in "Host" mode from beat 0.
std::unique_ptr<murv::Engine> baue(int art, murv::Transport& t, murv::Werte& w)
{
    auto e = std::make_unique<murv::Engine>();
    e->prepare(kRate);
    w = murv::factory(0);
    for (int s = 0; s < 2; ++s) {
        float* p = w.data() + (s == 0 ? murv::kSystemA : murv::kSystemB);
        p[murv::erow::kMotionMode] = float(art);
        p[murv::erow::kMotionListeners] = 16;
        p[murv::erow::kMotionInput] = 0;
        p[murv::erow::kSourceType] = 0;
    }
    w[murv::erow::kClockMode] = 1;
    w[murv::erow::kCrossingLink] = 0;
    e->setConfig(w);
    e->resetProgram(0);
    t.host = t.playing = t.hasSampleTime = true;
    t.bpm = 120.0;
    return e;
}

void block(murv::Engine& e, murv::Transport& t, const murv::Werte& w)
{
    e.setConfig(w);
    e.setTransport(t, 512);
    float l, r;
    for (int i = 0; i < 512; ++i) e.frame(l, r);
    e.blockEnd();
    t.sampleTime += 512;
    t.beat += 512.0 * t.bpm / (kRate * 60.0);
}

void Aufholen(benchmark::State& st)
{
    const int art = int(st.range(0));
    murv::Transport t;
    murv::Werte w;
    auto e = baue(art, t, w);
    while (t.beat < 4.5) block(*e, t, w); // a checkpoint at bar 1
    double sekunden = 0.0;
    int bloecke = 0;
    for (auto _ : st) {
        e->jump(4.9);
        // Far enough and with budget for a whole block's 120 ticks.
        e->catchup.target = e->catchup.clock + int64_t(10 * kRate);
        const double c0 = cpu();
        e->catchStep(120);
        sekunden += cpu() - c0;
        ++bloecke;
        if (e->catchup.steps != 120) st.SkipWithError("catch-up ended early");
        e->finishCatchup();
    }
    st.counters["catchup/block"] = sekunden / (double(bloecke) * 512.0 / kRate);
}

void Spielt(benchmark::State& st)
{
    const int art = int(st.range(0));
    murv::Transport t;
    murv::Werte w;
    auto e = baue(art, t, w);
    w[murv::erow::kKeyboardMode] = 1; // every key on both systems
    e->setConfig(w);
    for (int k = 0; k < 8; ++k) {
        const unsigned char an[3] = {0x90, uint8_t(48 + 3 * k), 100};
        e->midi(an, 3);
    }
    for (int i = 0; i < 20; ++i) block(*e, t, w);
    double sekunden = 0.0, audio = 0.0;
    for (auto _ : st) {
        const double c0 = cpu();
        for (int b = 0; b < 94; ++b) block(*e, t, w);
        sekunden += cpu() - c0;
        audio += 94.0 * 512.0 / kRate;
    }
    int aktiv = 0;
    for (const auto& system : e->voices)
        for (const auto& v : system) aktiv += v.active ? 1 : 0;
    if (aktiv != 16) st.SkipWithError("voices ended");
    st.counters["render/real"] = sekunden / audio;
}

} // namespace

// The kinds with the costliest world steps: Flock, Fractals, Fluid, Noise
// Field and Erosion.
BENCHMARK(Aufholen)->ArgName("kind")->Arg(2)->Arg(7)->Arg(8)->Arg(10)->Arg(21)->Unit(benchmark::kMillisecond);
BENCHMARK(Spielt)->ArgName("kind")->Arg(8)->Arg(21)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
