// A sequencer device as its table row builds it, playing at 120 bpm and
// 48 kHz in 64-frame blocks paced in real time, after half a second of
// start-up, one second per iteration. Counters: "audio/real" the audio
// thread's time in processBlock over audio time, the median of the seconds
// ("audio/real_hoechst" the worst second); "verdraengt/s" blocks per second
// left out because the thread was switched out during them; "worker/real" the
// rest of the process (the device's worker) over audio time, over all
// seconds; "noten/s" note-ons per second.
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
#include <vector>

#include <sys/resource.h>

namespace qivbench {

inline double cpuZeit(clockid_t c)
{
    timespec t{};
    clock_gettime(c, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Times audio-thread calls on the steady clock: a read costs some tens of
// nanoseconds, where the thread CPU clock is a system call costing about as
// much as a light device's whole block (and more when its code is cold after
// the pacing sleep, so subtracting a cost measured in a tight loop left part
// of it in the figure). A block during which the thread was switched out is
// left out and counted: its wall time holds other threads' runs. The context
// switch counts are read outside the timed span.
class Blockuhr {
public:
    template <class F>
    void miss(F&& f)
    {
        const long w0 = wechsel();
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        if (wechsel() != w0) {
            ++verdraengt_;
            return;
        }
        summe_ += std::chrono::duration<double>(t1 - t0).count();
        ++gezaehlt_;
    }
    // Mean time of a counted block over the block period, and restart.
    double anteil(double blockSekunden)
    {
        const double a = gezaehlt_ > 0 ? summe_ / double(gezaehlt_) / blockSekunden : 0.0;
        summe_ = 0;
        gezaehlt_ = 0;
        return a;
    }
    long verdraengt() const { return verdraengt_; }

private:
    static long wechsel()
    {
        rusage r{};
        getrusage(RUSAGE_THREAD, &r);
        return r.ru_nvcsw + r.ru_nivcsw;
    }
    double summe_ = 0;
    long gezaehlt_ = 0, verdraengt_ = 0;
};

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

inline double hoechst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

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

// `ab` is the host position of the first block, in samples.
inline void geraetInEchtzeit(benchmark::State& st, const char* id,
    const std::function<void(juce::AudioProcessor&)>& vorbereiten = {}, int64_t ab = 0)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* def = qivvst::modulDef(id);
    if (def == nullptr) {
        st.SkipWithError("no table row");
        return;
    }
    auto p = def->fabrik();
    Kopf120 kopf;
    kopf.samples = ab;
    p->setPlayHead(&kopf);
    p->setPlayConfigDetails(0, 2, 48000, 64);
    p->prepareToPlay(48000, 64);
    if (vorbereiten)
        vorbereiten(*p);
    juce::AudioBuffer<float> audio(2, 64);
    // One buffer for the whole run, as a host keeps its own.
    juce::MidiBuffer midi;
    Blockuhr uhr;
    std::vector<double> sekunden;
    double eigen = 0, alles = 0, dauer = 0;
    long noten = 0;
    auto spiele = [&](int bloecke, bool messen) {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < bloecke; ++b) {
            midi.clear();
            audio.clear();
            if (messen) {
                uhr.miss([&] { p->processBlock(audio, midi); });
                for (const auto m : midi)
                    noten += m.getMessage().isNoteOn();
            } else {
                p->processBlock(audio, midi);
            }
            kopf.samples += 64;
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(b + 1) * 4000 / 3));
        }
    };
    // Half a second first: engine start-up and the script's first calls.
    spiele(375, false);
    for (auto _ : st) {
        // One second of audio, block by block at the pace of real time.
        const double p0 = cpuZeit(CLOCK_PROCESS_CPUTIME_ID), e0 = cpuZeit(CLOCK_THREAD_CPUTIME_ID);
        spiele(750, true);
        alles += cpuZeit(CLOCK_PROCESS_CPUTIME_ID) - p0;
        eigen += cpuZeit(CLOCK_THREAD_CPUTIME_ID) - e0; // this thread with its pacing sleeps
        dauer += 1.0;
        sekunden.push_back(uhr.anteil(64.0 / 48000.0));
    }
    p->releaseResources();
    st.counters["audio/real"] = median(sekunden);
    st.counters["audio/real_hoechst"] = hoechst(sekunden);
    st.counters["verdraengt/s"] = double(uhr.verdraengt()) / dauer;
    st.counters["worker/real"] = (alles - eigen) / dauer;
    st.counters["noten/s"] = double(noten) / dauer;
}

} // namespace qivbench
