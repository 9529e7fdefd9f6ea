// Zirkov Notes. Logik: the kernel's logic thread with the real script while
// a drum circle of 16 points hits 8 times per quarter at 120 BPM (256 hits
// per second through the real hub) while a stand-in audio thread reads a
// 512-frame block in real time. Counter cpu/core is the logic thread's CPU
// time over 2 s once 6 s of hits have passed, when the script runtime has
// compiled the script's hot paths; cpu/anlauf the same over the 2 s after
// the first second, while it is still compiling; cpu/alle that of every
// thread but the publishing and the measuring one (the script runtime's own
// helpers included) over the later window; zyklen/s the cycles per second
// there. Audio: the device's audio path (silence and ring reads per
// 512-frame block) for 10 s of audio; counter render/real.
#include "dev_zirkovnotes.h"
#include "dev_zirkovnotes_intern.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

double cpu(clockid_t uhr)
{
    timespec t {};
    clock_gettime(uhr, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void Logik(benchmark::State& st)
{
    double anteil = 1e9, anlauf = 1e9, alle = 1e9, zyklen = 0;
    long noten = 0;
    for (auto _ : st) {
        auto hub = std::make_shared<qivvst::SchlagHub>();
        std::unique_ptr<qivvst::K_zirkovnotes> k;
        {
            qivvst::HubVeroeffentlichung h(hub, nullptr);
            k = std::make_unique<qivvst::K_zirkovnotes>();
        }
        k->setzeTransport4(true, 120.0, 0.0, 4.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(400)); // past the script's start-up
        std::atomic<bool> fertig { false };
        std::atomic<double> senderCpu { 0 };
        std::thread sender([&] {
            const double c0 = cpu(CLOCK_THREAD_CPUTIME_ID);
            const auto start = std::chrono::steady_clock::now();
            const int proSekunde = int(st.range(0));
            for (int i = 0; !fertig.load(); ++i) {
                if (proSekunde == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                const int punkt = i % 16;
                hub->sende({ "schlag", "77", "0", std::to_string(punkt), std::to_string(60 + (i * 7) % 60),
                             std::to_string((punkt * 360 / 16 + i) % 360), "0", std::to_string((i * 37) % 1000) });
                senderCpu.store(cpu(CLOCK_THREAD_CPUTIME_ID) - c0);
                std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i + 1) * 1000000 / proSekunde));
            }
            senderCpu.store(cpu(CLOCK_THREAD_CPUTIME_ID) - c0);
        });
        qivvst::Kern::MidiOut m[256];
        struct Stand {
            std::chrono::steady_clock::time_point t;
            double prozess, mess, logik, sender;
            uint64_t zyklen;
        };
        auto stand = [&] {
            return Stand { std::chrono::steady_clock::now(), cpu(CLOCK_PROCESS_CPUTIME_ID), cpu(CLOCK_THREAD_CPUTIME_ID),
                           k->logikCpuSekunden(), senderCpu.load(), k->zyklusZahl() };
        };
        Stand a0 {}, a1 {}, s0 {};
        const auto anfang = std::chrono::steady_clock::now();
        constexpr int kSekunde = 94; // blocks of 512 at 48 kHz
        for (int b = 0; b < 8 * kSekunde; ++b) {
            if (b == kSekunde) a0 = stand();
            if (b == 3 * kSekunde) a1 = stand();
            if (b == 6 * kSekunde) s0 = stand();
            noten += k->holeMidi(m, 256);
            std::this_thread::sleep_until(anfang + std::chrono::microseconds(int64_t(b + 1) * 512 * 1000000 / 48000));
        }
        const Stand s1 = stand();
        fertig.store(true);
        sender.join();
        auto wand = [](const Stand& x, const Stand& y) { return std::chrono::duration<double>(y.t - x.t).count(); };
        zyklen = double(s1.zyklen - s0.zyklen) / wand(s0, s1);
        const double s = (s1.prozess - s0.prozess) - (s1.mess - s0.mess) - (s1.sender - s0.sender);
        anteil = std::min(anteil, (s1.logik - s0.logik) / wand(s0, s1));
        anlauf = std::min(anlauf, (a1.logik - a0.logik) / wand(a0, a1));
        alle = std::min(alle, s / wand(s0, s1));
        k.reset();
    }
    if (st.range(0) > 0 && noten < 200) st.SkipWithError("the hits gave too few notes");
    st.counters["cpu/core"] = anteil;
    st.counters["cpu/anlauf"] = anlauf;
    st.counters["cpu/alle"] = alle;
    st.counters["zyklen/s"] = zyklen;
}

void Audio(benchmark::State& st)
{
    auto k = qivvst::macheKern_zirkovnotes();
    std::vector<float> l(512), r(512);
    qivvst::Kern::MidiOut m[256];
    const int bloecke = 48000 * 10 / 512;
    double best = 1e9;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int b = 0; b < bloecke; ++b) {
            k->rechne(l.data(), r.data(), 512);
            benchmark::DoNotOptimize(k->holeMidi(m, 256));
            benchmark::DoNotOptimize(l.data());
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, s / (bloecke * 512.0 / 48000.0));
    }
    st.counters["render/real"] = best;
}

// Arg: hits per second (0: the cost of playing without hits).
BENCHMARK(Logik)->Arg(256)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Audio)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
