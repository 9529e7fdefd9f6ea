// Cost of the pattern script devices at 120 bpm and 48 kHz.
// Skript: the real embedded script driven as the worker drives it (192
// position calls per quarter note, the clock advanced to every tick), thread
// CPU time over audio time. Geraet: the device as the table row builds it,
// playing in 64-frame blocks paced in real time; "audio/real" is the audio
// thread's CPU time over audio time, "worker/real" the rest of the process
// (the device's worker) over audio time, after half a second of start-up.
#include "Geraete.h"
#include "JsSeqMotor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

double cpu(clockid_t c)
{
    timespec t{};
    clock_gettime(c, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void Skript(benchmark::State& st, qivvst::Geraet g)
{
    qivvst::JsSeqMotor m(g);
    m.init();
    m.rufe("__run", {"1"});
    int64_t tick = 0;
    double sekunden = 0;
    long noten = 0;
    std::vector<std::string> args(1);
    for (auto _ : st) {
        const double t0 = cpu(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < 192; ++i, ++tick) {
            m.rechneBis(28800 + tick * 125);
            args[0] = std::to_string(tick);
            m.rufe("__pos", args);
        }
        noten += long(m.holeMidi().size());
        sekunden += cpu(CLOCK_THREAD_CPUTIME_ID) - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * 0.5);
    st.counters["midi/viertel"] = double(noten) / double(st.iterations());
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

void Geraet(benchmark::State& st, const char* id)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* def = qivvst::modulDef(id);
    if (def == nullptr) {
        st.SkipWithError("no table row");
        return;
    }
    auto p = def->fabrik();
    Kopf kopf;
    p->setPlayHead(&kopf);
    p->setPlayConfigDetails(0, 2, 48000, 64);
    p->prepareToPlay(48000, 64);
    juce::AudioBuffer<float> audio(2, 64);
    double audioCpu = 0, eigen = 0, alles = 0, dauer = 0;
    long noten = 0;
    // Half a second first: engine start-up and the script's first calls.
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
        // One second of audio, block by block at the pace of real time.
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
        eigen += cpu(CLOCK_THREAD_CPUTIME_ID) - e0; // this thread with its pacing sleeps
        dauer += 1.0;
    }
    p->releaseResources();
    st.counters["audio/real"] = audioCpu / dauer;
    st.counters["worker/real"] = (alles - eigen) / dauer;
    st.counters["noten/s"] = double(noten) / dauer;
}

} // namespace

BENCHMARK_CAPTURE(Skript, mabrik, qivvst::Geraet::mabrik)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, quasten, qivvst::Geraet::quasten)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, lorrim, qivvst::Geraet::lorrim)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, zibble, qivvst::Geraet::zibble)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, logrith, qivvst::Geraet::logrith)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, gradel, qivvst::Geraet::gradel)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, vrell, qivvst::Geraet::vrell)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, ovelt, qivvst::Geraet::ovelt)->MinTime(0.2);
BENCHMARK_CAPTURE(Skript, kobrast, qivvst::Geraet::kobrast)->MinTime(0.2);
BENCHMARK_CAPTURE(Geraet, mabrik, "mabrik")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, quasten, "quasten")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, lorrim, "lorrim")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, zibble, "zibble")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, logrith, "logrith")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, gradel, "gradel")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, vrell, "vrell")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, ovelt, "ovelt")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Geraet, kobrast, "kobrast")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
