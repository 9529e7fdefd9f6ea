// Script runtime cost: a sequencer-like script driven the way the workers
// drive theirs (192 position calls and one task run per quarter note at
// 120 bpm), and one call with eight arguments.
#include "Einb.h"
#include "JsKontext.h"
#include "JsZeitlimit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using qivtarn::JsKontext;
using qivtarn::JsWert;

// Acts on every 48th tick only: 192 / 48 = 4 notes a quarter. Each step closes the open note (-1
// means none yet) and opens one between 48 and 83 with velocity 80 to 119, sending the MIDI bytes
// one by one. The literals join without line breaks, so each statement needs its semicolon and a
// "//" comment would swallow the rest.
const char* kSkript =
    "var schritt = 0, offen = -1, tonleiter = [0, 2, 4, 5, 7, 9, 11];"
    "function pos(tick, viertel, takt, laeuft, a, b, c, d) {"
    "  if (tick % 48 !== 0) return;"
    "  if (offen >= 0) { outlet(0, 128); outlet(0, offen); outlet(0, 0); }"
    "  offen = 48 + tonleiter[Math.floor(Math.random() * 7)] + 12 * (schritt % 3);"
    "  outlet(0, 144); outlet(0, offen); outlet(0, 80 + (schritt++ % 40));"
    "}"
    "var t = new Task(function(){ outlet(1, 'bild', schritt, offen); }); t.interval = 125; t.repeat();";

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Aufbau {
    JSContextGroupRef g = JSContextGroupCreate();
    std::unique_ptr<JsKontext> k;
    long noten = 0, nachrichten = 0;
    Aufbau()
    {
        qivtarn::setzeSkriptGrenze(g);
        k = std::make_unique<JsKontext>(g, 500, 1, 0);
        // Counts calls without looking at the three values, so "noten" is not limited to note-ons.
        k->nachMidi = [this](int, int, int) { ++noten; };
        k->nachBus = [this](const std::vector<JsWert>&) { ++nachrichten; };
        // The shim goes first: the bench script creates a Task while it is still loading, and
        // neither Task nor outlet is defined in the script or part of JavaScript itself.
        k->laden(qivtarn::einb::shim_js, qivtarn::einb::shim_js_len, "shim.js");
        k->laden(kSkript, std::char_traits<char>::length(kSkript), "bench.js");
    }
    ~Aufbau()
    {
        // Members are destroyed only after this body, so without the reset the context would still
        // exist when the group reference is given back.
        k.reset();
        JSContextGroupRelease(g);
    }
};

// One iteration is one quarter note (500 ms at 120 bpm).
void Viertel(benchmark::State& st)
{
    Aufbau a;
    std::vector<JsWert> args(8, JsWert(0.0));
    double ms = 0, tick = 0, sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int i = 0; i < 192; ++i) {
            args[0].zahl = tick++;
            args[1].zahl = tick / 192;
            // The script's clock advances 500 / 192 = 2.6 ms per call, from 0 up to 497.4 ms
            // within the first quarter. ms carries over between iterations, so time never runs
            // backwards.
            a.k->setzeZahl("__now", ms + i * 500.0 / 192);
            a.k->ruf("pos", args);
        }
        ms += 500;
        // Time moves to the end of the quarter before the tasks run, so the script's clock and the
        // time passed to laufeAufgaben agree.
        a.k->setzeZahl("__now", ms);
        a.k->laufeAufgaben(ms);
        sekunden += cpuSekunden() - t0;
    }
    // Each iteration stands for 0.5 s of audio: 1000 iterations using 0.5 s of CPU give 0.5 / 500
    // = 0.001.
    st.counters["render/real"] = sekunden / (double(st.iterations()) * 0.5);
    st.counters["noten"] = double(a.noten);
}

void Ruf8(benchmark::State& st)
{
    Aufbau a;
    // Numbers and strings mixed, so that both kinds of argument are converted. The script reads
    // only the first.
    std::vector<JsWert> args = {JsWert(1.0), JsWert(2.0), JsWert(3.0), JsWert(1.0),
                                JsWert("a"), JsWert("bb"), JsWert(0.5), JsWert(7.0)};
    // Starting at 1, the first call that sends notes is the 48th; the 47 before it return at once.
    double tick = 1, sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        args[0].zahl = tick++; // rarely a multiple of 48: mostly the call itself
        a.k->ruf("pos", args);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["us/ruf"] = 1e6 * sekunden / double(st.iterations());
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Each repetition calls the function anew and so gets a fresh context and script; the least of the
// five is reported as "min".
BENCHMARK(Viertel)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ComputeStatistics("min", kleinster);
BENCHMARK(Ruf8)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
