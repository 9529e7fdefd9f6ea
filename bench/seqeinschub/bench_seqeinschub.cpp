// Audio-thread cost of the sequencer insert: 16 events per 64-frame block at
// 48 kHz from a fake engine, in real time (blocks paced at the audio rate so
// that the worker runs ahead as it does in a host); the figure is this
// thread's time in verarbeite over the audio time.
#include "FakeMotor.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// The call never sleeps in real time, so its wall time is its cost; the
// thread-CPU clock would cost a system call as long as the work itself.
double sekunden()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void bloecke(benchmark::State& st, int abstand)
{
    Aufbau a(48000, [abstand](Protokoll& p) {
        for (int64_t z = 0; abstand > 0 && z < 48000 * 600; z += abstand)
            p.plan.push_back({z, 3, uint8_t((z / 4) % 2 ? 0x80 : 0x90), uint8_t(36 + (z / 8) % 48), 100});
    });
    a.e->warteBereit(3000);
    juce::MidiBuffer midi;
    midi.ensureSize(64 * 1024);
    double summe = 0;
    long bloecke = 0, ereignisse = 0;
    for (auto _ : st) {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < 188; ++b) { // a quarter of a second
            midi.clear();
            const double t0 = sekunden();
            a.e->verarbeite(SeqTransport(), false, 64, midi);
            summe += sekunden() - t0;
            std::this_thread::sleep_until(start + std::chrono::microseconds((b + 1) * 1333));
            ereignisse += midi.getNumEvents();
            ++bloecke;
        }
    }
    st.counters["render/real"] = summe / (double(bloecke) * 64 / 48000.0);
    st.counters["ereignisse/block"] = double(ereignisse) / double(bloecke);
}

// Sixteen events per block, and none: the cost of the hand-over itself.
void Bloecke64(benchmark::State& st) { bloecke(st, 4); }
void Bloecke64Leer(benchmark::State& st) { bloecke(st, 0); }

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(Bloecke64)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", kleinster);
BENCHMARK(Bloecke64Leer)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
