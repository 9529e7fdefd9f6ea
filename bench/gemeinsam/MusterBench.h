// The frame every pattern generator's engine benchmark shares: ten seconds of
// audio at 48 kHz in 256-frame blocks, 120 bpm with the transport running,
// timed by the thread's CPU clock. "render/real" is CPU time over audio time;
// "noten/s", when counted, note-ons per second of audio.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <vector>

namespace musterbench {

inline double cpu()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// `Ev` is the engine's event type, `platz` the room it gets each block.
template <class Ev, bool mitNoten = true, class Engine>
void zehnSekunden(benchmark::State& st, Engine& e, int platz = 256)
{
    std::vector<Ev> aus(static_cast<size_t>(platz));
    int64_t t0 = 0;
    double sekunden = 0;
    long noten = 0, bloecke = 0;
    for (auto _ : st) {
        const double c0 = cpu();
        for (int b = 0; b < 1875; ++b, t0 += 256) {
            e.setzeTransport(true, 120, double(t0) / 24000.0, 4);
            if constexpr (mitNoten) {
                const int k = e.holeMidiBlock(aus.data(), platz, t0, 256);
                for (int i = 0; i < k; ++i) noten += (aus[size_t(i)].status & 0xF0) == 0x90;
            } else {
                benchmark::DoNotOptimize(e.holeMidiBlock(aus.data(), platz, t0, 256));
            }
        }
        sekunden += cpu() - c0;
        bloecke += 1875;
    }
    const double audio = double(bloecke) * 256.0 / 48000.0;
    st.counters["render/real"] = sekunden / audio;
    if constexpr (mitNoten) st.counters["noten/s"] = double(noten) / audio;
}

} // namespace musterbench
