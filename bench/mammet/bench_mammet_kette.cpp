// Mammet in the chain at 44.1 kHz through the device processor: a finished
// render played as a loop with four voices on top (the worker idle, so not
// counted), and the cost of one display JSON with 32 groups.
#include "Geraete.h"
#include "MammetMotorPruef.h"
#include "QivProcessor.h"
#include "dev_mammet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Builds a synthetic render, publishes it straight into the engine inside a real device processor,
// and then times either audio blocks or the display text. Publishing directly means no render has
// to be computed first. The clock read here counts only the calling thread's CPU time, so work
// done on other threads doesn't enter the figures taken from it.
double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

qivtarn::mammet::Result fertig(double sekunden)
{
    qivtarn::mammet::Result r;
    const size_t n = size_t(sekunden * 48000);
    for (int c = 0; c < 2; ++c) {
        std::vector<float> x(n);
        uint32_t z = 1u + uint32_t(c);
        for (auto& v : x) {
            // A 32-bit generator that relies on unsigned wraparound. The upper 24 bits are scaled
            // to -1 up to just below 1 and then by 0.3; the seeds 1 and 2 give the two channels
            // different noise.
            z = z * 1664525u + 1013904223u;
            v = 0.3f * (float(z >> 8) / 8388608.0f - 1.0f);
        }
        r.audio.push_back(std::move(x));
    }
    r.outputSeconds = sekunden;
    r.sourceSeconds = sekunden;
    // Group g is 0.5 dB quieter per step and sits at a multiple of 80 Hz, so group 39 has -19.5 dB
    // and 3200 Hz.
    for (int g = 0; g < 40; ++g) {
        qivtarn::mammet::SegInfo s;
        s.group = g;
        s.levelDb = -0.5 * g;
        s.freqHz = 80.0 * (g + 1);
        s.newTime = 0.2 * g;
        r.segments.push_back(s);
    }
    r.groupCount = 40;
    r.overview.assign(64, 0.5f);
    return r;
}

// An unknown id also yields 0, the same as a match on the first parameter, so callers must pass an
// id that exists.
int index(qivvst::QivProcessor& p, const char* id)
{
    for (int i = 0; i < p.holeKern()->anzahlParam(); ++i)
        if (std::strcmp(p.holeKern()->param(i)->id, id) == 0) return i;
    return 0;
}

// Members initialise in declaration order, and p and k refer into the object that roh owns, so roh
// must stay first. A reference dynamic_cast throws std::bad_cast if the module has another type.
struct Aufbau {
    std::unique_ptr<juce::AudioProcessor> roh = qivvst::modulDef("mammet")->fabrik();
    qivvst::QivProcessor& p = dynamic_cast<qivvst::QivProcessor&>(*roh);
    qivvst::K_mammet& k = dynamic_cast<qivvst::K_mammet&>(*p.holeKern());
};

void LoopUndVierStimmenInDerKette(benchmark::State& st)
{
    constexpr double kRate = 44100;
    constexpr int kBlock = 512;
    Aufbau a;
    a.p.setPlayConfigDetails(0, 2, kRate, kBlock);
    a.p.prepareToPlay(kRate, kBlock);
    a.p.setzeRohWert(index(a.p, "mode"), 1.0f, false);
    a.p.setzeRohWert(index(a.p, "audition"), 1.0f, false);
    qivtarn::mammet::pruef::veroeffentliche(a.k.eng(), fertig(8.0));
    juce::AudioBuffer<float> b(2, kBlock);
    juce::MidiBuffer m;
    // Notes 55, 60, 65 and 70 all start at sample 0 of one untimed block. The buffer is cleared
    // afterwards so that the timed blocks don't trigger them again.
    for (int i = 0; i < 4; ++i) m.addEvent(juce::MidiMessage::noteOn(1, 55 + 5 * i, juce::uint8(100)), 0);
    a.p.processBlock(b, m);
    m.clear();
    // Integer division gives 86 blocks, or 44032 frames, slightly under a second. The counter
    // below uses the same block count, so the rounding doesn't skew the ratio.
    const int bloecke = int(kRate) / kBlock;
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int i = 0; i < bloecke; ++i) {
            b.clear();
            a.p.processBlock(b, m);
        }
        benchmark::DoNotOptimize(b.getReadPointer(0)[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * bloecke * kBlock / kRate);
}

void AnzeigeEinmal(benchmark::State& st)
{
    Aufbau a;
    qivtarn::mammet::pruef::veroeffentliche(a.k.eng(), fertig(2.0));
    // Keeps the length from the last iteration, reported as a plain value and not as a rate.
    size_t laenge = 0;
    for (auto _ : st) {
        const std::string j = a.k.anzeige();
        laenge = j.size();
        benchmark::DoNotOptimize(j.data());
    }
    st.counters["bytes"] = double(laenge);
}

// Takes the smallest of the repetitions, the one least disturbed by other load; v must not be
// empty.
double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(LoopUndVierStimmenInDerKette)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(AnzeigeEinmal)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
