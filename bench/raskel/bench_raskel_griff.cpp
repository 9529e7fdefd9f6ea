// Cost of choosing the grip in force, which Raskel does once per step: the
// bus live on a channel with all 64 sections, half of them carrying chords.
// "us/call" is thread CPU time per call. No peer: a MIDI generator.
#include "Raskel.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace {

// Fills a bus of its own and times aktuellerGriff on it. AktuellerGriff writes one channel with
// sections and a heartbeat, lets the engine take it in, and starts timing only if the engine
// reports the bus live. cpu() reads the calling thread's own clock, so work on other threads is
// not counted.
double cpu()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void AktuellerGriff(benchmark::State& st)
{
    // The process id in the name keeps two runs at the same time apart.
    const std::string name = "/qivbench_raskel_" + std::to_string(::getpid());
    ::setenv("QIVVST_BUS_NAME", name.c_str(), 1);
    qivvst::BusRaum* raum = qivvst::busOeffnen();
    if (raum == nullptr) {
        st.SkipWithError("no shared memory");
        return;
    }
    auto k = std::make_unique<qivvst::BusKanal>();
    std::memset(static_cast<void*>(k.get()), 0, sizeof *k);
    static const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    k->a4 = 440.f;
    k->abschnittAnzahl = 64;
    for (int i = 0; i < 64; ++i) {
        auto& a = k->abschnitte[i];
        a.start = 2.0 * i;
        a.grundton = (i * 7) % 12;
        a.stufen = 7;
        a.periode = 1200.f;
        std::memcpy(a.cents, dur, sizeof dur);
        // Odd sections get four notes: for i = 1 the root is 7 and the notes are 55, 59, 62 and
        // 65.
        if (i % 2) {
            a.akkordAnzahl = 4;
            for (int n = 0; n < 4; ++n)
                a.akkord[n] = uint8_t(48 + a.grundton + 3 * n + (n > 0));
        }
    }
    k->herzschlag = qivvst::busJetztMs();
    qivvst::busSchreiben(raum->kanal[0], *k);

    auto e = std::make_unique<qivraskel::RaskelKern>();
    e->busAktualisieren();
    if (!e->busLebt()) {
        st.SkipWithError("bus not live");
        return;
    }
    double sekunden = 0;
    long aufrufe = 0;
    int summe = 0;
    for (auto _ : st) {
        const double c0 = cpu();
        for (int i = 0; i < 10000; ++i) {
            // Quarter-beat steps from 0 to 127.75 pass through all sections; i = 100 gives beat 25
            // and bar 6.
            const double beat = (i % 512) * 0.25;
            const auto g = e->aktuellerGriff(int64_t(beat / 4), beat);
            summe += g.frets[1];
        }
        sekunden += cpu() - c0;
        aufrufe += 10000;
    }
    // Using the sum keeps the compiler from dropping the calls.
    benchmark::DoNotOptimize(summe);
    st.counters["us/call"] = aufrufe ? 1e6 * sekunden / double(aufrufe) : 0.0;
    ::shm_unlink(name.c_str());
}

} // namespace

BENCHMARK(AktuellerGriff)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
