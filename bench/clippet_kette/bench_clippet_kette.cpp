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
#include <ctime>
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

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Host presets 0 (slices), 6 (a dense cloud) and 11 (ratchets).
BENCHMARK(ZoneASpieltAufDemTransport)->Arg(0)->Arg(6)->Arg(11)->Unit(benchmark::kMillisecond)->Repetitions(3)
    ->ComputeStatistics("min", kleinster);
BENCHMARK(StartSatzBauen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
