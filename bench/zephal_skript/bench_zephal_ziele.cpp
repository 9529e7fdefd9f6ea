// Zephal's instrument search on a chain model of 8 devices with 400
// parameters each (the last one the instrument): the script time of a whole
// scan and of its longest slice. Counters scan_ms and slice_ms.
#include "ZephalSkript.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>

namespace {

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
}

// Builds the chain as JSON text with uids 1 to 8; only the last device, uid 8, has inst 1, so 2800
// parameters of other devices precede its own.
std::string modell()
{
    std::string t = "[";
    for (int d = 0; d < 8; ++d) {
        // The std::string is needed because the conditional and the literal are both plain
        // character pointers, which cannot be added.
        t += (d ? "," : "") + std::string("{\"uid\":") + std::to_string(d + 1) + ",\"name\":\"Device " + std::to_string(d)
            + "\",\"inst\":" + (d == 7 ? "1" : "0") + ",\"p\":[";
        for (int i = 0; i < 400; ++i)
            t += (i ? "," : "") + std::string("[") + std::to_string(i) + ",\"Param " + std::to_string(d) + " "
                + std::to_string(i) + "\",0.5]";
        t += "]}";
    }
    return t + "]";
}

// Steps the script's virtual clock by 1 ms per round until ZSCAN is falsy, taking each
// laufeAufgaben call as one slice.
void suche(benchmark::State& st)
{
    double besteSumme = 1e9, besteScheibe = 1e9;
    const std::string m = modell();
    for (auto _ : st) {
        st.PauseTiming();
        zephaltest::Skript s(zephaltest::Skript::Ganz { m });
        s.starte(2000);
        st.ResumeTiming();
        s.ruf("u_rescan");
        double summe = 0, scheibe = 0;
        int schritte = 0;
        // The cap ends the loop if a scan never finishes. This query runs outside the clock
        // readings, so it adds nothing to the sums.
        while (s.js("ZSCAN ? 1 : 0") == "1" && schritte < 100000) {
            s.ms += 1;
            s.k->setzeZahl("__now", s.ms);
            const double c0 = cpuMs();
            s.k->laufeAufgaben(s.ms);
            const double d = cpuMs() - c0;
            summe += d;
            scheibe = std::max(scheibe, d);
            ++schritte;
        }
        if (s.js("INST.zustand") != "unknown") st.SkipWithError("scan did not end on the instrument");
        // The two minima are kept separately and may come from different iterations.
        besteSumme = std::min(besteSumme, summe);
        besteScheibe = std::min(besteScheibe, scheibe);
    }
    st.counters["scan_ms"] = besteSumme;
    st.counters["slice_ms"] = besteScheibe;
}

} // namespace

BENCHMARK(suche)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
