// Zirkov script cost: planning 0.6 beats ahead at 120 BPM, one planner call
// per 20 ms (0.04 beats), for 16 dense points of every algorithm and for the
// factory pattern "Dense grid". Counter ms/call: script CPU time per call.
#include "Einb.h"
#include "ZirkovInstrument.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

const char* const kZusatz = "function __anzHole() { return '[]'; } function __dlgHole() { return '[]'; }";
const char* const kRest = R"JS(
var ready = 1, PRESETNAMEN = [];
function bang() {} function p() {} function tempo() {} function pos() {} function run() {}
function __blobHole() { return '[]'; }
var M = modellNeu(); M.layer = 1;
function dicht() {
    for (var i = 0; i < 16; i++)
        M.punkte.push(punktNeu({id: i + 1, th: Math.PI / 2 + (i % 4) * Math.PI / 2 + (i >> 2) * 0.2,
                                r: 0.55 + 0.03 * i, alg: i % 7, en: 8, ek: 3 + i % 5, vd: 0.3}, false, M.punkte));
}
function muster(name) {
    musterLaden(M, MUSTER.map(function (z) { return z.name; }).indexOf(name));
}
var B = 0;
function planerLauf(n) { for (var i = 0; i < n; i++) { B += 0.04; planen(M, B + 0.6); } return n; }
)JS";

void planer(benchmark::State& st, const char* aufbau)
{
    std::string skript;
    for (const char* name : {"zirkov_rhythmus_js", "zirkov_klang_js", "zirkov_schlag_js", "zirkov_karten_js",
                             "zirkov_punkt_js", "zirkov_modell_js", "zirkov_morph_js", "zirkov_zustand_js",
                             "zirkov_muster_js"}) {
        std::size_t n = 0;
        const char* t = qivtarn::einb::finde(name, n);
        if (t != nullptr)
            skript.append(t, n).append("\n");
    }
    skript += kRest;
    qivtarn::ZirkovTexte& tab = qivtarn::zirkovTexte();
    tab.zusatz = kZusatz;
    tab.zusatzLaenge = std::char_traits<char>::length(kZusatz);
    tab.skript = skript.c_str();
    tab.skriptLaenge = skript.size();
    auto z = qivtarn::macheZirkovInstrument(0, false);
    if (z->jsFehler() != 0) {
        st.SkipWithError(z->letzterFehler().c_str());
        return;
    }
    z->auswerten(aufbau);
    if (z->auswerten("M.punkte.length") != "16") {
        st.SkipWithError("no 16 points");
        return;
    }
    z->auswerten("planerLauf(50)"); // warm up the compiler
    double sekunden = 0;
    long aufrufe = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        z->auswerten("planerLauf(200)");
        sekunden += cpuSekunden() - t0;
        aufrufe += 200;
    }
    st.counters["ms/call"] = 1000 * sekunden / double(aufrufe);
}

void Planer(benchmark::State& st) { planer(st, "dicht()"); }
void PlanerDenseGrid(benchmark::State& st) { planer(st, "muster('Dense grid'); M.layer = 1"); }

BENCHMARK(Planer)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(PlanerDenseGrid)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
