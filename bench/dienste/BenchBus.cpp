// Cost of the bus on the audio thread: a Maestrel write plus a device read per
// 512-sample block at 48 kHz, and a reader's per-block check without a change.
#include "Bus.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

constexpr double kBlockSekunden = 512.0 / 48000.0;

void melde(benchmark::State& st)
{
    // Audio seconds covered per iteration, inverted rate: render time / real time.
    st.counters["render/real"] = benchmark::Counter(kBlockSekunden * static_cast<double>(st.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SchreibenUndLesen(benchmark::State& st)
{
    auto raum = std::make_unique<qivvst::BusRaum>();
    std::memset(static_cast<void*>(raum.get()), 0, sizeof *raum);
    auto privat = std::make_unique<qivvst::BusKanal>();
    std::memset(static_cast<void*>(privat.get()), 0, sizeof *privat);
    auto leser = std::make_unique<qivvst::BusLeser>();
    int64_t jetzt = qivvst::busJetztMs();
    privat->abschnittAnzahl = 64;
    for (auto _ : st) {
        privat->herzschlag = jetzt;
        privat->a4 += 0.001f;
        qivvst::busSchreiben(raum->kanal[0], *privat);
        benchmark::DoNotOptimize(leser->aktualisiere(raum.get(), 0, jetzt));
        benchmark::DoNotOptimize(qivvst::busA4(leser->kanal()));
    }
    melde(st);
}
BENCHMARK(BM_SchreibenUndLesen);

void BM_LesenOhneAenderung(benchmark::State& st)
{
    auto raum = std::make_unique<qivvst::BusRaum>();
    std::memset(static_cast<void*>(raum.get()), 0, sizeof *raum);
    auto privat = std::make_unique<qivvst::BusKanal>();
    std::memset(static_cast<void*>(privat.get()), 0, sizeof *privat);
    auto leser = std::make_unique<qivvst::BusLeser>();
    const int64_t jetzt = qivvst::busJetztMs();
    privat->herzschlag = jetzt;
    qivvst::busSchreiben(raum->kanal[2], *privat);
    for (auto _ : st)
        benchmark::DoNotOptimize(leser->aktualisiere(raum.get(), 2, jetzt));
    melde(st);
}
BENCHMARK(BM_LesenOhneAenderung);

} // namespace

BENCHMARK_MAIN();
