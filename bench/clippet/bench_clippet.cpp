// Clippet render cost at 48 kHz on one thread: zone A holding a dense cloud
// of long grains while zone B plays slices; all four zones holding such a
// cloud; the analysis of a 60 s stereo file; the display block; and a
// render call that takes over a glide.
#include "ClippetInstrument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace {

using qivtarn::ClippetInstrument;

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Test file of n stereo frames at 48 kHz. p points into l and r, so it holds only while this
// object lives and neither vector is resized; a copy's p would still point at the source's
// samples.
struct Datei {
    std::vector<float> l, r;
    qivtarn::AudioPuffer p{};
    explicit Datei(int64_t n)
        : l(static_cast<size_t>(n)), r(static_cast<size_t>(n))
    {
        uint32_t x = 1;
        for (int64_t i = 0; i < n; ++i) {
            // Unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same noise on
            // each run. The upper 24 bits divided by 2^24, less 0.5, lie from -0.5 to just under
            // 0.5.
            x = x * 1664525u + 1013904223u;
            const double t = double(i) / 48000.0;
            // A burst fills the first 10 ms of each quarter second, 480 of 12000 frames: noise on
            // the left, a constant offset of 0.6 * 0.5 = 0.3 on the right.
            const double klick = std::fmod(t, 0.25) < 0.01 ? 0.6 : 0.0;
            l[size_t(i)] = float(0.3 * std::sin(2 * M_PI * 110 * t) + klick * (double(x >> 8) / 16777216.0 - 0.5));
            r[size_t(i)] = float(0.3 * std::sin(2 * M_PI * 165 * t) + klick * 0.5);
        }
        p = {l.data(), r.data(), uint64_t(n), 2, 48000.0, "bench"};
    }
};

// Built on first use and kept until the program ends, so engines may hold pointers to its buffer.
const Datei& datei()
{
    static const Datei d(48000 * 8);
    return d;
}

void setze(ClippetInstrument& e, const std::string& id, float v) { e.setzeParam(e.paramIndex(id.c_str()), v); }

// Sets zone z through the parameter prefix a0_ to a3_. The length is one step, and only that
// step's gate and pulse are set.
void wolke(ClippetInstrument& e, int z)
{
    const std::string a = "a" + std::to_string(z) + "_";
    setze(e, a + "mode", 1);
    setze(e, a + "mute", 0);
    setze(e, a + "gdens", 100);
    setze(e, a + "gsize", 500);
    setze(e, a + "gsprO", 400);
    setze(e, a + "gsprT", 2);
    setze(e, a + "len", 1);
    setze(e, a + "s1_gate", 2);
    setze(e, a + "s1_pulse", 8);
}

void rendere(benchmark::State& st, bool vierWolken)
{
    auto e = qivtarn::macheClippetInstrument();
    // The four zones get the same file, in slots 0, 5, 10 and 15.
    for (int z = 0; z < 4; ++z) e->setzePuffer(5 * z, &datei().p);
    setze(*e, "g_decay", 100); // clouds keep spawning grains for their whole length
    wolke(*e, 0);
    if (vierWolken) {
        for (int z = 1; z < 4; ++z) wolke(*e, z);
    } else {
        setze(*e, "a1_mute", 0);
        setze(*e, "g_teiler", 3);
        for (int s = 1; s <= 8; ++s) setze(*e, "a1_s" + std::to_string(s) + "_gate", 3);
        for (int s = 1; s <= 8; ++s) setze(*e, "a1_s" + std::to_string(s) + "_ratchet", 2);
    }
    e->setzeTransport(120, true);
    float l[256], r[256];
    // 400 blocks of 256 frames are about 2.1 s of audio, rendered before the clock starts so the
    // measurement sees the filled state.
    for (int b = 0; b < 400; ++b) e->rechne(l, r, 256); // clouds fill their 16 voices
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        // The integer division gives 187 blocks, or 47872 frames, slightly under a second. The
        // counter below repeats the same division and so refers to the frames really rendered.
        for (int b = 0; b < 48000 / 256; ++b) e->rechne(l, r, 256);
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}

void WolkeUndSchnitte(benchmark::State& st) { rendere(st, false); }
void VierWolken(benchmark::State& st) { rendere(st, true); }

void Analyse60sStereo(benchmark::State& st)
{
    // Static, because the library may enter this function several times and the 2880000 frames
    // need to be computed only once.
    static const Datei lang(48000 * 60);
    auto e = qivtarn::macheClippetInstrument();
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        e->setzePuffer(0, &lang.p);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["analyse_ms"] = sekunden / double(st.iterations()) * 1000.0;
}

void Anzeige1900(benchmark::State& st)
{
    auto e = qivtarn::macheClippetInstrument();
    for (int z = 0; z < 4; ++z) e->setzePuffer(5 * z, &datei().p);
    wolke(*e, 0);
    e->setzeTransport(120, true);
    float l[256], r[256];
    for (int b = 0; b < 50; ++b) e->rechne(l, r, 256);
    std::vector<float> buf(1900);
    double sekunden = 0;
    int64_t n = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        // A thousand calls share one pair of clock readings, which keeps the clock's own cost
        // small in the figure. No audio is rendered in between.
        for (int k = 0; k < 1000; ++k) benchmark::DoNotOptimize(e->anzeigeDaten(buf.data(), 1900));
        sekunden += cpuSekunden() - t0;
        n += 1000;
    }
    st.counters["us_je_block"] = sekunden / double(n) * 1e6;
}

// Extra CPU of a 256-frame render call that takes over a new glide block,
// as a fraction of the block's real time.
void GleitenUebernehmen(benchmark::State& st)
{
    auto e = qivtarn::macheClippetInstrument();
    e->setzePuffer(0, &datei().p);
    setze(*e, "g_gleiten", 8);
    e->setzeTransport(120, true);
    float l[256], r[256];
    for (int b = 0; b < 50; ++b) e->rechne(l, r, 256);
    double mit = 0, ohne = 0;
    int64_t n = 0;
    for (auto _ : st) {
        for (int k = 0; k < 200; ++k) {
            // Even k loads 47 and odd k loads 24, so each load differs from the one before, also
            // across iterations because 200 is even. The load itself is not timed: the first
            // render after it goes to mit, the second, as the baseline, to ohne.
            e->ladePreset(k % 2 ? 24 : 47);
            double t0 = cpuSekunden();
            e->rechne(l, r, 256);
            mit += cpuSekunden() - t0;
            t0 = cpuSekunden();
            e->rechne(l, r, 256);
            ohne += cpuSekunden() - t0;
        }
        n += 200;
    }
    // n counts pairs of calls, and a block lasts 5.33 ms, so 53 microseconds extra per block read
    // as about 0.01. Timing noise can make a small difference negative.
    st.counters["mehr_render/real"] = (mit - ohne) / (double(n) * 256.0 / 48000.0);
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The statistic is taken over the three repetitions and covers the counters as well as the times.
#define CLIPPET_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster)

CLIPPET_BENCH(WolkeUndSchnitte);
CLIPPET_BENCH(VierWolken);
CLIPPET_BENCH(Analyse60sStereo);
CLIPPET_BENCH(Anzeige1900);
CLIPPET_BENCH(GleitenUebernehmen);

} // namespace

BENCHMARK_MAIN();
