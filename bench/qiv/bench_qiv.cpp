// Cost of QIVS at 120 bpm and 48 kHz on a busy preset (ratchets on both
// tracks, the lane on the gate, every pulse a note).
// Skript: the engine on its embedded texts driven as the worker drives it
// (192 position calls per quarter note), thread CPU time over audio time.
// Geraet: the device as the table row builds it, in 64-frame blocks paced in
// real time for five seconds; "audio/real" is the audio thread's time in
// processBlock over audio time, the median of the seconds, "worker/real" the
// rest of the process over audio time.
#include "Geraete.h"
#include "QivMotorSeq.h"
#include "EchtzeitGeraet.h"

#include <benchmark/benchmark.h>

namespace {

// "Trap Rolls": ratchets, two tracks, sixteenths.
constexpr int kPreset = 277;

const auto cpu = qivbench::cpuZeit;

void Skript(benchmark::State& st)
{
    qivvst::QivMotorSeq m;
    m.init();
    m.setzeParam("g_sync", 1);
    m.setzeParam("g_erststart", 1);
    m.setzePreset(kPreset);
    m.setzeTempo(120);
    m.rufe("__run", {"1"});
    int64_t tick = 0;
    double sekunden = 0;
    long midi = 0;
    std::vector<std::string> args(1);
    for (auto _ : st) {
        const double t0 = cpu(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < 192; ++i, ++tick) {
            m.rechneBis(tick * 125);
            args[0] = std::to_string(tick);
            m.rufe("__pos", args);
        }
        midi += long(m.holeMidi().size());
        sekunden += cpu(CLOCK_THREAD_CPUTIME_ID) - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * 0.5);
    st.counters["midi/viertel"] = double(midi) / double(st.iterations());
}

void Geraet(benchmark::State& st)
{
    qivbench::geraetInEchtzeit(st, "qiv", [](juce::AudioProcessor& p) { p.setCurrentProgram(kPreset); });
}

} // namespace

BENCHMARK(Skript)->MinTime(0.3);
BENCHMARK(Geraet)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
