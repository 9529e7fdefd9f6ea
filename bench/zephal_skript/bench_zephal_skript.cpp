// Zephal script cost: 16 points at 8 hits per beat (three with chords, echo
// tails on, the four poles sending in hit mode or, with argument 1, every
// 40 ms in continuous mode), 10 s of virtual time at 120 BPM driven like the kernel does it
// (a cycle every 2 ms, "pos" every 10 ms). Counter script/virtual: script CPU
// time divided by the virtual time.
#include "ZephalSkript.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void dicht(benchmark::State& st)
{
    double besteQuote = 1e9;
    for (auto _ : st) {
        st.PauseTiming();
        zephaltest::Skript s(true);
        s.p("m_modus", double(st.range(0)));
        s.js("for (var i = 0; i < 16; i++) M.pts.push(punktNeu({th: i * TAU / 16, r: 1, en: 1 + i % 8, ek: 1 + i % 3,"
             " chord: i % 5 === 0 ? 1 : 0, alg: i % 4 === 1 ? 6 : (i % 4 === 3 ? 2 : 0), swg: (i % 3) / 3},"
             " false, M.pts));");
        s.p("n_walk", 40);
        s.p("n_tail", 3);
        s.p("n_motiv", 3);
        s.start(0);
        st.ResumeTiming();
        const double c0 = cpuSekunden();
        for (double t = 2; t <= 10000; t += 2) {
            s.ms = t;
            s.k->setzeZahl("__now", t);
            if (static_cast<long long>(t) % 10 == 0)
                s.k->ruf("pos", { s.beatBei(t) });
            s.k->laufeAufgaben(t);
        }
        const double quote = (cpuSekunden() - c0) / 10.0;
        if (quote < besteQuote)
            besteQuote = quote;
        benchmark::DoNotOptimize(s.midi.size());
        if (s.midi.size() < 5000)
            st.SkipWithError("too few notes");
    }
    st.counters["script/virtual"] = besteQuote;
}

} // namespace

BENCHMARK(dicht)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
