// Cost of QIVS at 120 bpm and 48 kHz on a busy preset (ratchets on both
// tracks, the lane on the gate, every pulse a note).
// Skript: the engine on its embedded texts driven as the worker drives it
// (192 position calls per quarter note), thread CPU time over audio time.
// Geraet: the device as the table row builds it, in 64-frame blocks paced in
// real time; "audio/real" is the audio thread's CPU time over audio time,
// "worker/real" the rest of the process over audio time.
#include "Geraete.h"
#include "QivMotorSeq.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

// "Trap Rolls": ratchets, two tracks, sixteenths.
constexpr int kPreset = 277;

double cpu(clockid_t c)
{
    timespec t{};
    clock_gettime(c, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void Skript(benchmark::State& st)
{
    qivvst::QivMotorSeq m;
    m.init();
    m.setzeParam("g_sync", 1);
    m.setzeParam("g_erststart", 1);
    m.setzePreset(kPreset);
    m.setzeTempo(120);
    m.rufe("__run", {"1"});
    int64_t tick = 0;
    double sekunden = 0;
    long midi = 0;
    std::vector<std::string> args(1);
    for (auto _ : st) {
        const double t0 = cpu(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < 192; ++i, ++tick) {
            m.rechneBis(tick * 125);
            args[0] = std::to_string(tick);
            m.rufe("__pos", args);
        }
        midi += long(m.holeMidi().size());
        sekunden += cpu(CLOCK_THREAD_CPUTIME_ID) - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * 0.5);
    st.counters["midi/viertel"] = double(midi) / double(st.iterations());
}

struct Kopf : juce::AudioPlayHead {
    int64_t samples = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm(120.0);
        p.setIsPlaying(true);
        p.setTimeInSamples(samples);
        p.setPpqPosition(double(samples) / 24000.0);
        p.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        return p;
    }
};

void Geraet(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* def = qivvst::modulDef("qiv");
    if (def == nullptr) {
        st.SkipWithError("no table row");
        return;
    }
    auto p = def->fabrik();
    Kopf kopf;
    p->setPlayHead(&kopf);
    p->setPlayConfigDetails(0, 2, 48000, 64);
    p->prepareToPlay(48000, 64);
    p->setCurrentProgram(kPreset);
    juce::AudioBuffer<float> audio(2, 64);
    double audioCpu = 0, eigen = 0, alles = 0, dauer = 0;
    long noten = 0;
    {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < 375; ++b) {
            juce::MidiBuffer midi;
            p->processBlock(audio, midi);
            kopf.samples += 64;
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(b + 1) * 4000 / 3));
        }
    }
    for (auto _ : st) {
        const auto start = std::chrono::steady_clock::now();
        const double p0 = cpu(CLOCK_PROCESS_CPUTIME_ID), e0 = cpu(CLOCK_THREAD_CPUTIME_ID);
        for (int b = 0; b < 750; ++b) {
            juce::MidiBuffer midi;
            audio.clear();
            const double t0 = cpu(CLOCK_THREAD_CPUTIME_ID);
            p->processBlock(audio, midi);
            audioCpu += cpu(CLOCK_THREAD_CPUTIME_ID) - t0;
            for (const auto m : midi)
                noten += m.getMessage().isNoteOn();
            kopf.samples += 64;
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(b + 1) * 4000 / 3));
        }
        alles += cpu(CLOCK_PROCESS_CPUTIME_ID) - p0;
        eigen += cpu(CLOCK_THREAD_CPUTIME_ID) - e0;
        dauer += 1.0;
    }
    p->releaseResources();
    st.counters["audio/real"] = audioCpu / dauer;
    st.counters["worker/real"] = (alles - eigen) / dauer;
    st.counters["noten/s"] = double(noten) / dauer;
}

} // namespace

BENCHMARK(Skript)->MinTime(0.3);
BENCHMARK(Geraet)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
