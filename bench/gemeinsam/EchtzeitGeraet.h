// A sequencer device as its table row builds it, playing at 120 bpm and
// 48 kHz in 64-frame blocks paced in real time. Counters: "audio/real" the
// audio thread's CPU time over audio time (without the clock readings' own
// cost, "uhr/block"), "worker/real" the rest of the
// process (the device's worker) over audio time, "noten/s" note-ons per
// second; after half a second of start-up.
#pragma once

#include "Geraete.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <ctime>
#include <functional>
#include <thread>

namespace qivbench {

inline double cpuZeit(clockid_t c)
{
    timespec t{};
    clock_gettime(c, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// What one reading of the thread's CPU clock costs between two readings (a
// system call, about a microsecond here: close to half of a light device's
// audio time per 64-frame block). Subtracted from each timed block; the
// median of a few batches, so a preempted batch does not count.
inline double uhrPaarKosten()
{
    double b[7];
    for (double& x : b) {
        double s = 0;
        for (int i = 0; i < 2000; ++i) {
            const double t0 = cpuZeit(CLOCK_THREAD_CPUTIME_ID);
            s += cpuZeit(CLOCK_THREAD_CPUTIME_ID) - t0;
        }
        x = s / 2000.0;
    }
    std::sort(std::begin(b), std::end(b));
    return b[3];
}

struct Kopf120 : juce::AudioPlayHead {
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

inline void geraetInEchtzeit(benchmark::State& st, const char* id,
    const std::function<void(juce::AudioProcessor&)>& vorbereiten = {})
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* def = qivvst::modulDef(id);
    if (def == nullptr) {
        st.SkipWithError("no table row");
        return;
    }
    auto p = def->fabrik();
    Kopf120 kopf;
    p->setPlayHead(&kopf);
    p->setPlayConfigDetails(0, 2, 48000, 64);
    p->prepareToPlay(48000, 64);
    if (vorbereiten)
        vorbereiten(*p);
    juce::AudioBuffer<float> audio(2, 64);
    double audioCpu = 0, eigen = 0, alles = 0, dauer = 0;
    long noten = 0;
    const double uhr = uhrPaarKosten();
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
        const double p0 = cpuZeit(CLOCK_PROCESS_CPUTIME_ID), e0 = cpuZeit(CLOCK_THREAD_CPUTIME_ID);
        for (int b = 0; b < 750; ++b) {
            juce::MidiBuffer midi;
            audio.clear();
            const double t0 = cpuZeit(CLOCK_THREAD_CPUTIME_ID);
            p->processBlock(audio, midi);
            audioCpu += cpuZeit(CLOCK_THREAD_CPUTIME_ID) - t0 - uhr;
            for (const auto m : midi)
                noten += m.getMessage().isNoteOn();
            kopf.samples += 64;
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(b + 1) * 4000 / 3));
        }
        alles += cpuZeit(CLOCK_PROCESS_CPUTIME_ID) - p0;
        eigen += cpuZeit(CLOCK_THREAD_CPUTIME_ID) - e0; // this thread with its pacing sleeps
        dauer += 1.0;
    }
    p->releaseResources();
    st.counters["audio/real"] = audioCpu / dauer;
    st.counters["uhr/block"] = uhr * 750.0; // the clock's share subtracted, over audio time
    st.counters["worker/real"] = (alles - eigen) / dauer;
    st.counters["noten/s"] = double(noten) / dauer;
}

} // namespace qivbench
