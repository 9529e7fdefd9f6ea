// Clippet as its device-table row builds it, in the device processor at
// 48 kHz: zone A slicing a four-stem file on the transport at 120 BPM.
#include "Geraete.h"
#include "QivProcessor.h"
#include "dev_clippet.h"
#include "dev_clippet_start.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

double cpuSekunden()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

class Kopf : public juce::AudioPlayHead {
public:
    double ppq = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying(true);
        p.setBpm(120.0);
        p.setPpqPosition(ppq);
        p.setTimeSignature(TimeSignature { 4, 4 });
        return p;
    }
};

// Eight seconds of stereo: a decaying tone every quarter note over noise.
struct Datei {
    std::vector<float> l, r;
    qivtarn::AudioPuffer p {};
    Datei()
    {
        const size_t n = 8 * 48000;
        l.resize(n);
        r.resize(n);
        uint32_t z = 20261118u;
        for (size_t i = 0; i < n; ++i) {
            z = z * 1664525u + 1013904223u;
            const float rausch = 0.05f * (float(z >> 8) / 8388608.0f - 1.0f);
            const float ton = 0.5f * std::sin(float(i) * 0.02f) * std::exp(-float(i % 24000) / 4000.0f);
            l[i] = ton + rausch;
            r[i] = 0.8f * ton - rausch;
        }
        p = { l.data(), r.data(), n, 2, 48000.0, "bench" };
    }
};

void ZoneASpieltAufDemTransport(benchmark::State& st)
{
    constexpr int kBlock = 512;
    Datei d;
    auto roh = qivvst::modulDef("clippet")->fabrik();
    auto& p = dynamic_cast<qivvst::QivProcessor&>(*roh);
    auto& k = dynamic_cast<qivvst::K_clippet&>(*p.holeKern());
    Kopf kopf;
    p.setPlayHead(&kopf);
    p.setPlayConfigDetails(0, 2, 48000, kBlock);
    p.prepareToPlay(48000, kBlock);
    p.setCurrentProgram(int(st.range(0)));
    for (int s = 0; s < 5; ++s) k.eng().setzePuffer(s, &d.p);
    juce::AudioBuffer<float> b(2, kBlock);
    juce::MidiBuffer m;
    const int bloecke = 48000 / kBlock;
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int i = 0; i < bloecke; ++i) {
            b.clear();
            p.processBlock(b, m);
            kopf.ppq += kBlock / 48000.0 * 2.0;
        }
        benchmark::DoNotOptimize(b.getReadPointer(0)[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * bloecke * kBlock / 48000.0);
    p.setPlayHead(nullptr);
}

// The start set's synthesis, as the loader thread runs it on first use.
void StartSatzBauen(benchmark::State& st)
{
    for (auto _ : st) {
        auto s = std::make_unique<qivvst::clippet::StartSatz>();
        qivvst::clippet::bauStartSatz(*s);
        benchmark::DoNotOptimize(s->datei[0].links.data());
    }
}

// The page's display text with 400 columns, all 20 slots named, a folder in
// each of the five folder bars and a full scan list.
void AnzeigeText(benchmark::State& st)
{
    Datei d;
    namespace fs = std::filesystem;
    char muster[] = "/tmp/clippet_anz_XXXXXX";
    const fs::path wurzel = mkdtemp(muster);
    for (int i = 0; i < 40; ++i) std::ofstream(wurzel / ("probe_" + std::to_string(i) + ".wav")) << "x";
    auto roh = qivvst::macheKern_clippet();
    auto& k = static_cast<qivvst::K_clippet&>(*roh);
    for (int s = 0; s < qivvst::K_clippet::kSlots; ++s)
        k.laden(s, (wurzel / ("ein etwas laengerer Ordnername/Datei \"" + std::to_string(s) + "\".wav")).string());
    for (int s = 0; s < 5; ++s) k.extra("ordner", "scan\x1f" + std::to_string(s) + "\x1f" + wurzel.string());
    for (int i = 0; i < 16; ++i) k.extra("scanadd", "/Samples/Sammlung " + std::to_string(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int s = 0; s < 5; ++s) k.eng().setzePuffer(s, &d.p);
    size_t laenge = 0;
    for (auto _ : st) {
        const std::string t = k.anzeige();
        laenge = t.size();
        benchmark::DoNotOptimize(t.data());
    }
    st.counters["zeichen"] = double(laenge);
    for (int s = 0; s < 5; ++s) k.eng().setzePuffer(s, nullptr);
    roh.reset();
    std::error_code ec;
    fs::remove_all(wurzel, ec);
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Host presets 0 (slices), 6 (a dense cloud) and 11 (ratchets).
BENCHMARK(ZoneASpieltAufDemTransport)->Arg(0)->Arg(6)->Arg(11)->Unit(benchmark::kMillisecond)->Repetitions(3)
    ->ComputeStatistics("min", kleinster);
BENCHMARK(AnzeigeText)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(StartSatzBauen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
