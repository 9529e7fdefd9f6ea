// Per-block music-theory work of the Maestrel's audio thread, measured
// against the length of one 512-sample block at 48 kHz.
#include "Diamant.h"
#include "Mos.h"
#include "Skalen.h"
#include "Staffel.h"
#include "Tonnetz.h"

#include <benchmark/benchmark.h>

namespace {

// Feeds four music-theory routines inputs that change from block to block, or one fixed heavy
// program, and reports the cost as a fraction of real time. Each benchmark sets up its state
// outside the timed loop, makes one call per iteration and then hands its state to echtzeit, so
// one iteration stands for one block of about 10.67 ms.
constexpr double kBlockSekunden = 512.0 / 48000.0;

void echtzeit(benchmark::State& st)
{
    // The rate is audio seconds per measured second, and kInvert turns it into time over audio:
    // 10.67 µs per block gives 0.001. It has to run after the loop, when iterations() is final.
    st.counters["echtzeit"] = benchmark::Counter(double(st.iterations()) * kBlockSekunden,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A gliding generator: the size search and a rebuild every block.
void BM_MosFolger(benchmark::State& st)
{
    qivvst::mos::Folger f;
    qivvst::mos::Wunsch w;
    f.sofort(w);
    bool hoch = false;
    for (auto _ : st) {
        // Flipping between 695 and 705 makes each request differ from the one before, so no block
        // can reuse an unchanged target.
        w.generator = hoch ? 705.0 : 695.0;
        hoch = !hoch;
        benchmark::DoNotOptimize(f.schritt(w, kBlockSekunden, false, false));
    }
    echtzeit(st);
}
BENCHMARK(BM_MosFolger);

void BM_Diamant(benchmark::State& st)
{
    qivvst::diamant::Zustand z;
    z.an = true;
    z.spanne = qivvst::diamant::Voll;
    int i = 0;
    for (auto _ : st) {
        // Walks all 36 coordinate pairs and then repeats; i = 7 gives {1, 1, true} with last
        // argument 7.
        const qivvst::diamant::Punkt p{int8_t(i % 6), int8_t((i / 6) % 6), (i & 1) != 0};
        benchmark::DoNotOptimize(qivvst::diamant::berechne(z, p, i % 12));
        ++i;
    }
    echtzeit(st);
}
BENCHMARK(BM_Diamant);

// The worst cut: 72-step scale, 31 moves, sections in four scales.
void BM_TonnetzSchneiden(benchmark::State& st)
{
    tarntn::Programm p;
    p.an = true;
    p.wort = "(PLRNSH)8";
    p.wdh = 8;
    const tarntn::SecIn ab[4] = {{1, 0, 165}, {9, 2, 343}, {17, 4, 42}, {25, 7, 402}};
    tarntn::Ergebnis e;
    // Reserving here, with e reused across iterations, keeps the first growth of both vectors out
    // of the timing.
    e.schritte.reserve(32);
    e.eintraege.reserve(64);
    for (auto _ : st) {
        tarntn::schneiden(p, ab, 4, tarntn::tabellenSkalen(), kAnzahlSkalen, e);
        benchmark::DoNotOptimize(e.eintraege.data());
    }
    echtzeit(st);
}
BENCHMARK(BM_TonnetzSchneiden);

void BM_Staffel(benchmark::State& st)
{
    double starts[64];
    for (int i = 0; i < 64; ++i)
        starts[i] = 4.0 * i;
    double aus[256];
    double pos = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(qivvst::kette::akkordWechsel(starts, 64, pos, pos + 0.5, 1.0, 0, 256, aus, 256));
        // Advancing by the window's own length makes successive half-beat windows adjoin without
        // gap or overlap.
        pos += 0.5;
    }
    echtzeit(st);
}
BENCHMARK(BM_Staffel);

} // namespace

BENCHMARK_MAIN();
