// Cost of the Terrin engine at 48 kHz in 256-frame blocks, 120 bpm, with the
// transport running: "render/real" is thread CPU time over audio time,
// "noten/s" note-ons per second of audio. No peer: a MIDI generator.
#include "Terrin.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

namespace {

double cpu()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void Terrin(benchmark::State& st, int preset)
{
    terrin::TerrinKern e;
    const auto& p = terrin::TerrinKern::preset(preset);
    for (int k = 0; k < terrin::kAnzahlParam; ++k) e.setzeParam(k, p.werte[size_t(k)]);
    e.setzeLinie(p.linie);
    std::vector<muster::Ereignis> aus(256);
    int64_t t0 = 0;
    double sekunden = 0;
    long noten = 0, bloecke = 0;
    for (auto _ : st) {
        const double c0 = cpu();
        // Ten seconds of audio.
        for (int b = 0; b < 1875; ++b, t0 += 256) {
            e.setzeTransport(true, 120, double(t0) / 24000.0, 4);
            const int k = e.holeMidiBlock(aus.data(), 256, t0, 256);
            for (int i = 0; i < k; ++i) noten += (aus[size_t(i)].status & 0xF0) == 0x90;
        }
        sekunden += cpu() - c0;
        bloecke += 1875;
    }
    const double audio = double(bloecke) * 256.0 / 48000.0;
    st.counters["render/real"] = sekunden / audio;
    st.counters["noten/s"] = double(noten) / audio;
}

} // namespace

BENCHMARK_CAPTURE(Terrin, dense_stutter, 54)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(Terrin, home_run, 0)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_MAIN();
