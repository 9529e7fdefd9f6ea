// Cost of the Raskel engine at 48 kHz in 256-frame blocks, 120 bpm, with the
// transport running, on its densest preset ("Quorin 16th Funk Chucks"):
// "render/real" is thread CPU time over audio time, linked by modulation to a
// sound device through fake host callables. No peer: a MIDI generator.
#include "Raskel.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>

namespace {

double cpu()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void Raskel(benchmark::State& st, int preset)
{
    auto e = std::make_unique<qivraskel::RaskelKern>();
    e->setzeAbtastrate(48000);
    e->ladePreset(preset);
    // Linked through fake callables: a modulated sound device after it.
    long mods = 0;
    e->setzeHooks({}, [&mods](int, int, double) { ++mods; },
                  [](void (*leser)(void*, std::string_view), void* ctx) {
                      leser(ctx, R"([{"uid":5,"name":"Nimsel","inst":1,"p":[[0,"Cutoff"],[1,"Decay"],[2,"Tone"],[3,"Drive"]]}])");
                      return true;
                  },
                  nullptr);
    qivraskel::MidiAus aus[256];
    int64_t t0 = 0;
    double sekunden = 0;
    long noten = 0, bloecke = 0;
    for (auto _ : st) {
        const double c0 = cpu();
        for (int b = 0; b < 1875; ++b, t0 += 256) { // ten seconds of audio
            e->setzeTransport(true, 120, double(t0) / 24000.0, 4);
            const int k = e->holeMidiBlock(aus, 256, t0, 256, false);
            for (int i = 0; i < k; ++i)
                noten += (aus[i].status & 0xF0) == 0x90;
        }
        sekunden += cpu() - c0;
        bloecke += 1875;
    }
    const double audio = double(bloecke) * 256.0 / 48000.0;
    st.counters["render/real"] = audio > 0 ? sekunden / audio : 0.0;
    st.counters["noten/s"] = audio > 0 ? double(noten) / audio : 0.0;
    st.counters["mods/s"] = audio > 0 ? double(mods) / audio : 0.0;
}

} // namespace

BENCHMARK_CAPTURE(Raskel, funk_chucks, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Raskel, acoustic, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
