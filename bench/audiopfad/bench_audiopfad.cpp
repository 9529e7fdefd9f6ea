// Cost of the audio path beside the kernels: each converter on its own, a
// light test instrument rendered directly and through the converters, a
// converted effect and the per-block key planning. Counter "echtzeit" is render
// time / audio time; "zusatz" is the share the conversion adds to the kernel.
#include "Folge.h"
#include "TestKerne.h"
#include "Umsetzer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using qivvst::Umsetzer;

// The rate flag divides the audio seconds by the measured time and the invert flag turns that
// over, which leaves compute time per second of audio. 100 passes of 512 frames at 48 kHz are
// 1.067 s of audio, so 0.01 s of work reads about 0.0094. Call it after the loop, when the
// iteration count is final.
void echtzeit(benchmark::State& st, double audioSekundenProDurchlauf)
{
    st.counters["echtzeit"] = benchmark::Counter(audioSekundenProDurchlauf * double(st.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The light kernel: the test instrument holding one sine note.
std::unique_ptr<qivvst::Kern> leichterKern()
{
    auto k = qivtest::macheTestInstrument();
    // 512 host frames at 44.1 kHz correspond to about 557 frames at 48 kHz, more than the host
    // block but well within the 1024 prepared here.
    k->vorbereiten(1024);
    k->setzeParam(1, 0.5f);
    k->setzeParam(2, 1.0f);
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = 57;
    n.staerke = 100;
    k->note(n);
    return k;
}

// Hands the converter's render calls straight to a kernel. The pointer does not own the kernel and
// has no default, so set it before the first call and keep the kernel alive as long as the target.
// Events are dropped because these benchmarks send none.
struct KernZiel : Umsetzer::Ziel {
    qivvst::Kern* kern;
    void rechne(float* l, float* r, int n) override { kern->rechne(l, r, n); }
    void abgabe(const Umsetzer::Ereignis&) override {}
};

// Serves only as the template argument: the calls below pass nullptr and a count of 0, so no Ev is
// ever created.
struct Ev {
    int32_t versatz, art, hoehe, staerke, kanal;
    int64_t zeit48;
    float wert;
};

void BM_Wandler(benchmark::State& st)
{
    const double ein = double(st.range(0)), aus = double(st.range(1));
    qivvst::Resampler r;
    r.init(512, ein, aus);
    // The output buffers hold 2048 frames because the steepest pair, 48000 to 96000, turns 512
    // input frames into about 1024.
    std::vector<float> l(512), rr(512), ol(2048), orr(2048);
    for (int i = 0; i < 512; ++i)
        l[size_t(i)] = rr[size_t(i)] = float(std::sin(i * 0.05));
    for (auto _ : st) {
        benchmark::DoNotOptimize(r.push(l.data(), rr.data(), 512, ol.data(), orr.data(), 2048));
        benchmark::ClobberMemory();
    }
    // The 512 frames are counted at the input rate, so the audio time of a pass does not depend on
    // the output rate.
    echtzeit(st, 512.0 / ein);
}
BENCHMARK(BM_Wandler)->Args({44100, 48000})->Args({48000, 44100})->Args({96000, 48000})->Args({48000, 96000});

// Baseline without a converter: the kernel renders 512 frames, 10.67 ms at its own 48 kHz, per
// pass.
void BM_InstrumentDirekt(benchmark::State& st)
{
    auto k = leichterKern();
    std::vector<float> l(512), r(512);
    for (auto _ : st) {
        k->rechne(l.data(), r.data(), 512);
        benchmark::ClobberMemory();
    }
    echtzeit(st, 512.0 / 48000.0);
}
BENCHMARK(BM_InstrumentDirekt);

void BM_InstrumentUmgesetzt(benchmark::State& st)
{
    const double rate = double(st.range(0));
    auto k = leichterKern();
    KernZiel z;
    z.kern = k.get();
    Umsetzer u;
    u.vorbereiten(rate, true);
    std::vector<float> l(512), r(512);
    int64_t zaehler = 0;
    for (auto _ : st) {
        u.instrument<Ev>(nullptr, 0, zaehler, l.data(), r.data(), 512, z);
        // The counter is the running host sample position. It must grow by the block length so
        // that successive calls form one unbroken stream.
        zaehler += 512;
        benchmark::ClobberMemory();
    }
    echtzeit(st, 512.0 / rate);
}
BENCHMARK(BM_InstrumentUmgesetzt)->Arg(44100)->Arg(96000);

// One second of host audio at 44.1 kHz, directly at 48 kHz and converted: the
// extra time the conversion costs, as a share of the kernel's own time.
void BM_Umsetzzusatz(benchmark::State& st)
{
    auto k = leichterKern();
    KernZiel z;
    z.kern = k.get();
    Umsetzer u;
    u.vorbereiten(44100, true);
    std::vector<float> l(512), r(512);
    int64_t zaehler = 0;
    double direkt = 0, umgesetzt = 0;
    using Uhr = std::chrono::steady_clock;
    for (auto _ : st) {
        auto t0 = Uhr::now();
        // Both loops cover exactly one second in 10 ms blocks: 100 x 480 frames at 48 kHz, then
        // 100 x 441 at 44.1 kHz. They drive the same kernel with the same held note, so the
        // difference between the two times is the conversion.
        for (int b = 0; b < 48000 / 480; ++b)
            k->rechne(l.data(), r.data(), 480);
        auto t1 = Uhr::now();
        for (int b = 0; b < 44100 / 441; ++b) {
            u.instrument<Ev>(nullptr, 0, zaehler, l.data(), r.data(), 441, z);
            zaehler += 441;
        }
        auto t2 = Uhr::now();
        direkt += std::chrono::duration<double>(t1 - t0).count();
        umgesetzt += std::chrono::duration<double>(t2 - t1).count();
        benchmark::ClobberMemory();
    }
    // With 4 ms direct and 5 ms converted this gives 0.25. The guard avoids dividing by a zero
    // direct time.
    st.counters["zusatz"] = direkt > 0 ? (umgesetzt - direkt) / direkt : 0.0;
    // No division by audio time is needed, since one iteration is one second of host audio.
    st.counters["echtzeit"] = umgesetzt / double(st.iterations());
}
BENCHMARK(BM_Umsetzzusatz)->Unit(benchmark::kMillisecond);

void BM_EffektUmgesetzt(benchmark::State& st)
{
    // Halving the samples in place costs next to nothing, so the reading is mostly the converter's
    // own work.
    struct Durch : Umsetzer::Ziel {
        void rechne(float* l, float* r, int n) override
        {
            for (int i = 0; i < n; ++i) {
                l[i] *= 0.5f;
                r[i] *= 0.5f;
            }
        }
        void abgabe(const Umsetzer::Ereignis&) override {}
    } z;
    Umsetzer u;
    u.vorbereiten(44100, false);
    std::vector<float> l(512), r(512);
    int64_t zaehler = 0;
    for (auto _ : st) {
        // The input is written afresh before each call, with its phase taken from the running
        // counter so that the sine has no jump at block edges.
        for (int i = 0; i < 512; ++i)
            l[size_t(i)] = r[size_t(i)] = float(std::sin(double(zaehler + i) * 0.03));
        u.effekt<Ev>(nullptr, 0, zaehler, l.data(), r.data(), 512, z);
        zaehler += 512;
        benchmark::ClobberMemory();
    }
    echtzeit(st, 512.0 / 44100.0);
}
BENCHMARK(BM_EffektUmgesetzt);

// Per-block key planning on a live channel with 64 sections, the copy refreshed
// every block (a writer that writes every block).
void BM_FolgePlanen(benchmark::State& st)
{
    // The static object outlives a call, and the library may call this function several times
    // while it looks for an iteration count, so it is cleared on every entry.
    static qivvst::BusRaum raum;
    std::memset(&raum, 0, sizeof raum);
    qivvst::BusKanal privat;
    std::memset(&privat, 0, sizeof privat);
    privat.a4 = 440;
    privat.abschnittAnzahl = 64;
    for (int i = 0; i < 64; ++i) {
        auto& a = privat.abschnitte[i];
        // Sections start every 0.25 from 0 to 15.75, so the 64 of them fill the 16 beats that the
        // position loops over.
        a.start = i * 0.25;
        a.grundton = i % 12;
        a.stufen = 7;
        a.periode = 1200;
        a.akkordAnzahl = 3;
    }
    privat.basis = privat.abschnitte[0];
    // A kernel that does nothing, so that only the planning and the key changes are timed.
    struct Still : qivvst::Kern {
        bool istInstrument() const override { return true; }
        int anzahlParam() const override { return 0; }
        const qivtarn::ParamInfo* param(int) const override { return nullptr; }
        void vorbereiten(int) override {}
        void setzeParam(int, float) override {}
        void rechne(float*, float*, int) override {}
        void leeren() override {}
    } kern;
    qivvst::Folge f("nimsel");
    qivvst::Folge::Block b;
    b.folgen = true;
    b.bus = &raum;
    b.spielt = true;
    b.n = 512;
    double p = 0;
    for (auto _ : st) {
        // The heartbeat is stamped before the write, and the block takes the same value as its
        // present time, so the channel is never stale when planen reads it.
        privat.herzschlag = qivvst::busJetztMs();
        qivvst::busSchreiben(raum.kanal[0], privat);
        b.jetztMs = privat.herzschlag;
        b.position = p;
        f.planen(kern, b);
        // planen has to run first, because it produces the events whose slots are applied here.
        for (int i = 0; i < f.anzahlEreignisse(); ++i)
            f.tonartAnwenden(kern, f.ereignisse()[i].slot);
        // 512 frames at 2 beats per second advance 0.0213 beats, so a section lasts about 12
        // blocks and the loop wraps after about 750.
        p += 512 * 2.0 / 48000;
        if (p > 16)
            p = 0;
    }
    echtzeit(st, 512.0 / 48000.0);
}
BENCHMARK(BM_FolgePlanen);

} // namespace

BENCHMARK_MAIN();
