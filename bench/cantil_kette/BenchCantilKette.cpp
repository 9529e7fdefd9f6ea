// Cantil inside the tarn512 chain singing a held 8-note chord with four
// singers per note (its first preset, with its reverb) on a synthetic factory
// set: the share of real time one second of audio costs at 48 kHz and at
// 44.1 kHz, and what the conversion to and from the kernel's 48 kHz adds at
// 44.1 kHz, timed on the device's converted path alone with a kernel that
// costs nothing. The factory loader runs before the measurement and is not
// counted.
#include "PanthalProcessor.h"
#include "QivProcessor.h"
#include "SynthSaetze.h"
#include "Umsetzer.h"
#include "dev_cantil.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

double cpuSekunden()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The synthetic factory set 0, written once per run.
const std::string& werkOrdner()
{
    static const std::string o = [] {
        const auto p = std::filesystem::temp_directory_path() / ("cantil_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        cantiltest::schreibeWav((p / "Qiv Cantil Set.wav").string(), cantiltest::synthSatz(0));
        ::setenv("QIVCANTIL_WERKSATZ", p.c_str(), 1);
        ::setenv("QIVCANTIL_USER_WURZEL", (p / "user").c_str(), 1);
        return p.string();
    }();
    return o;
}

struct Lauf {
    explicit Lauf(double r) : rate(r), h(true)
    {
        werkOrdner();
        h.fuegeEin("cantil", -1);
        h.prepareToPlay(rate, kBlock);
        auto* g = dynamic_cast<qivvst::QivProcessor*>(h.proc(0));
        if (g != nullptr) {
            g->setCurrentProgram(0);  // Choir 4 with reverb; starts the factory loader
            k = dynamic_cast<qivvst::K_cantil*>(g->holeKern());
            for (int i = 0; i < 2000 && k != nullptr && !k->eng().satzGeladen(0); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        juce::MidiBuffer m;
        h.processBlock(a, m);
        for (int i = 0; i < 8; ++i) m.addEvent(juce::MidiMessage::noteOn(1, 48 + 3 * i, juce::uint8(100)), i);
        h.processBlock(a, m);
    }
    double sekunde()
    {
        juce::MidiBuffer m;
        const int bloecke = int(rate) / kBlock;
        const double t0 = cpuSekunden();
        for (int b = 0; b < bloecke; ++b) {
            h.processBlock(a, m);
            benchmark::DoNotOptimize(a.getReadPointer(0)[0]);
        }
        return (cpuSekunden() - t0) * rate / double(bloecke * kBlock);
    }
    static constexpr int kBlock = 512;
    double rate;
    qivvst::K_cantil* k = nullptr;
    qivvst::PanthalProcessor h;
    juce::AudioBuffer<float> a { 2, kBlock };
};

// The converted path of an instrument at 44.1 kHz around a kernel that only
// copies a ready signal: one second of host audio in the chain's blocks.
struct Umsetzung {
    struct Vorrat : qivvst::Umsetzer::Ziel {
        std::vector<float> ton;
        size_t pos = 0;
        void rechne(float* l, float* r, int n) override
        {
            for (int i = 0; i < n; ++i, pos = (pos + 1) % ton.size()) l[i] = r[i] = ton[pos];
        }
        void abgabe(const qivvst::Umsetzer::Ereignis&) override {}
    };
    Umsetzung()
    {
        z.ton.resize(48000);
        for (size_t i = 0; i < z.ton.size(); ++i) z.ton[i] = float(0.3 * std::sin(2 * 3.14159265358979 * 220 * double(i) / 48000));
        u.vorbereiten(rate, true);
    }
    double sekunde()
    {
        const int bloecke = int(rate) / kBlock;
        const double t0 = cpuSekunden();
        for (int b = 0; b < bloecke; ++b) {
            u.instrument<qivvst::Umsetzer::Ereignis>(nullptr, 0, zaehler, l.data(), r.data(), kBlock, z);
            zaehler += kBlock;
            benchmark::DoNotOptimize(l[0]);
        }
        return (cpuSekunden() - t0) * rate / double(bloecke * kBlock);
    }
    static constexpr int kBlock = 512;
    static constexpr double rate = 44100.0;
    qivvst::Umsetzer u;
    Vorrat z;
    int64_t zaehler = 0;
    std::vector<float> l = std::vector<float>(kBlock), r = std::vector<float>(kBlock);
};

void AchtStimmenChor(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Lauf direkt(48000.0), umgesetzt(44100.0);
    Umsetzung wandler;
    double bd = 1e9, bu = 1e9, bw = 1e9;
    for (auto _ : st) {
        bd = std::min(bd, direkt.sekunde());
        bu = std::min(bu, umgesetzt.sekunde());
        bw = std::min(bw, wandler.sekunde());
    }
    st.counters["render/real"] = bd;
    st.counters["r44k/real"] = bu;
    st.counters["umsetzung/real"] = bw;
    st.counters["stimmen"] = direkt.k != nullptr ? direkt.k->eng().stimmenZahl() : -1;
    std::error_code ec;
    std::filesystem::remove_all(werkOrdner(), ec);
}

} // namespace

BENCHMARK(AchtStimmenChor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
