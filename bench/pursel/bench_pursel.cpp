// Cost of the Pursel engine at 48 kHz in 256-frame blocks, 120 bpm, with the
// transport running: "render/real" is thread CPU time over audio time,
// "noten/s" note-ons per second of audio. No peer: a MIDI generator.
#include "Pursel.h"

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

void Pursel(benchmark::State& st, int preset)
{
    pursel::PurselKern e;
    const auto& p = pursel::PurselKern::preset(preset);
    for (int k = 0; k < pursel::kAnzahlParam; ++k) e.setzeParam(k, p.werte[size_t(k)]);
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

BENCHMARK_CAPTURE(Pursel, hyper_pursel, 64)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(Pursel, slow_slip, 0)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_MAIN();
