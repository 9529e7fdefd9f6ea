// Zirkov logic thread with the real script: "Base kit" playing at 120 BPM,
// ticked every 4 ms as the engine's thread does, for 10 s of clock time.
// Counter cpu/wall: script CPU time / 10 s, the share of one core.
#include "ZirkovInstrument.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void LogikBaseKit(benchmark::State& st)
{
    double anteil = 1e9;
    for (auto _ : st) {
        auto z = qivtarn::macheZirkovInstrument(0, false);
        if (z->jsFehler() != 0) {
            st.SkipWithError(z->letzterFehler().c_str());
            return;
        }
        z->setzeTransport(120, true);
        z->busAus = [](const std::vector<qivtarn::JsWert>&) {};
        double ms = 0;
        for (; ms < 500; ms += 4)
            z->logikSchritt(ms);
        z->ladePreset(0);
        const double t0 = cpuSekunden();
        for (const double ende = ms + 10000; ms < ende; ms += 4) {
            z->logikSchritt(ms);
            z->anzeigeHole();
        }
        const double s = cpuSekunden() - t0;
        anteil = s / 10.0 < anteil ? s / 10.0 : anteil;
        if (z->midiAnzahl() < 50)
            st.SkipWithError("Base kit did not play");
    }
    st.counters["cpu/wall"] = anteil;
}

BENCHMARK(LogikBaseKit)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
