// Cost of the pattern script devices at 120 bpm and 48 kHz.
// Skript: the real embedded script driven as the worker drives it (192
// position calls per quarter note, the clock advanced to every tick), thread
// CPU time over audio time. Geraet: the device as the table row builds it,
// playing in 64-frame blocks paced in real time; "audio/real" is the audio
// thread's CPU time over audio time, "worker/real" the rest of the process
// (the device's worker) over audio time, after half a second of start-up.
#include "Geraete.h"
#include "JsSeqMotor.h"
#include "EchtzeitGeraet.h"

#include <benchmark/benchmark.h>

namespace {

const auto cpu = qivbench::cpuZeit;

void Skript(benchmark::State& st, qivvst::Geraet g)
{
    qivvst::JsSeqMotor m(g);
    m.init();
    m.rufe("__run", {"1"});
    int64_t tick = 0;
    double sekunden = 0;
    long noten = 0;
    std::vector<std::string> args(1);
    for (auto _ : st) {
        const double t0 = cpu(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < 192; ++i, ++tick) {
            m.rechneBis(28800 + tick * 125);
            args[0] = std::to_string(tick);
            m.rufe("__pos", args);
        }
        noten += long(m.holeMidi().size());
        sekunden += cpu(CLOCK_THREAD_CPUTIME_ID) - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * 0.5);
    st.counters["midi/viertel"] = double(noten) / double(st.iterations());
}

void Geraet(benchmark::State& st, const char* id)
{
    qivbench::geraetInEchtzeit(st, id);
}

} // namespace

BENCHMARK_CAPTURE(Skript, mabrik, qivvst::Geraet::mabrik)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, quasten, qivvst::Geraet::quasten)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, lorrim, qivvst::Geraet::lorrim)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, zibble, qivvst::Geraet::zibble)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, logrith, qivvst::Geraet::logrith)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, gradel, qivvst::Geraet::gradel)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, vrell, qivvst::Geraet::vrell)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, ovelt, qivvst::Geraet::ovelt)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, kobrast, qivvst::Geraet::kobrast)->MinTime(0.2);
BENCHMARK_CAPTURE(Geraet, mabrik, "mabrik")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, quasten, "quasten")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, lorrim, "lorrim")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, zibble, "zibble")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, logrith, "logrith")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, gradel, "gradel")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, vrell, "vrell")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, ovelt, "ovelt")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, kobrast, "kobrast")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
