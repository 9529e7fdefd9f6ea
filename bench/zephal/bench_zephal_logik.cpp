// The Zephal logic thread on wall time, as the device runs it: idle (a
// script that only answers the host) and with a script that sends a pole
// value every 40 ms into a one-device chain model, the transport playing.
// Counter cpu/real: the process's CPU time over 2 s of wall time after 1 s of
// warm-up, the share of one core (the waiting main thread costs nothing);
// cycles/s: how often the thread woke.
#include "dev_zephal_intern.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

const char* const kLeer = R"JS(
var ready = 0;
function bang() { ready = 1; }
function p() {} function tempo() {} function run() {} function pos() {} function fern() {} function edAll() {}
)JS";

const char* const kPole = R"JS(
var ready = 0, n = 0;
function bang() {
    ready = 1;
    outlet(2, "li", 1, "id", 107003);
    var t = new Task(function () { n = (n + 1) % 100; outlet(2, "lv", 1, n / 100); });
    t.interval = 40; t.repeat();
}
function p() {} function tempo() {} function run() {} function pos() {} function fern() {} function edAll() {}
)JS";

double cpuSekunden()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void lauf(benchmark::State& st, const char* skript)
{
    qivvst::ZephalTexte& t = qivvst::zephalTexte();
    const qivvst::ZephalTexte alt = t;
    t.skript = skript;
    t.skriptLaenge = std::strlen(skript);
    double bester = 1e9;
    long werte = 0;
    double zyklen = 0.0;
    for (auto _ : st) {
        std::atomic<long> n { 0 };
        qivvst::K_zephal k;
        k.modulation = [&n](int, int, double) { ++n; };
        k.kettenText = [] { return std::string("[{\"uid\":7,\"name\":\"Nimsel\",\"inst\":1,\"p\":[[3,\"Filter Cutoff\",0.5]]}]"); };
        k.setzeTransport4(true, 120.0, 0.0, 4.0);
        k.zustand();
        std::this_thread::sleep_for(std::chrono::milliseconds(qivvst::K_zephal::kStartMs + 1000));
        const double c0 = cpuSekunden();
        const long z0 = k.zyklenBisher(), n0 = n.load();
        const auto w0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        const double c = cpuSekunden() - c0;
        const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        if (c / w < bester) {
            bester = c / w;
            werte = n.load() - n0;
            zyklen = double(k.zyklenBisher() - z0) / w;
        }
    }
    t = alt;
    st.counters["cpu/real"] = bester;
    st.counters["values"] = double(werte);
    st.counters["cycles/s"] = zyklen;
}

void LogikLeer(benchmark::State& st) { lauf(st, kLeer); }
void LogikPole40ms(benchmark::State& st) { lauf(st, kPole); }

BENCHMARK(LogikLeer)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(LogikPole40ms)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
