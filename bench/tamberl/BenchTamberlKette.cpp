// Tamberl alone in the tarn512 chain at 44.1 kHz in 512-frame blocks, its
// five tracks struck by notes 36..40 on every sixteenth at 120 BPM; the
// counter is the calling thread's CPU time in processBlock over the audio time.
//
// Beside it: the example pattern with the transport playing and sample voices
// on two tracks (a dropped file each, blend 0.5), and what polling the display
// text every 33 ms costs the message thread (its CPU time over wall time).
#include "PanthalProcessor.h"
#include "QivProcessor.h"
#include "dev_tamberl_intern.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <thread>

namespace {

double cpu()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void TamberlInDerKette44100(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double kRate = 44100.0;
    constexpr int kBlock = 512;
    constexpr int64_t kSechzehntel = 5512; // 44100 / 8, rounded down
    qivvst::PanthalProcessor h(true);
    h.fuegeEin("tamberl", -1);
    h.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> a(2, kBlock);
    juce::MidiBuffer m;
    int64_t frame = 0;
    double sekunden = 0, audio = 0, spitze = 0;
    for (auto _ : st) {
        for (int b = 0; b < int(kRate / kBlock); ++b) {
            m.clear();
            const int64_t naechste = (frame + kSechzehntel - 1) / kSechzehntel * kSechzehntel;
            if (naechste < frame + kBlock)
                for (int t = 0; t < 5; ++t)
                    m.addEvent(juce::MidiMessage::noteOn(1, 36 + t, juce::uint8(110)), int(naechste - frame));
            a.clear();
            const double t0 = cpu();
            h.processBlock(a, m);
            sekunden += cpu() - t0;
            spitze = std::max(spitze, double(a.getMagnitude(0, kBlock)));
            frame += kBlock;
        }
        audio += int(kRate / kBlock) * kBlock / kRate;
    }
    st.counters["render/real"] = sekunden / audio;
    st.counters["pegel"] = spitze;
}
BENCHMARK(TamberlInDerKette44100)->Iterations(5)->Unit(benchmark::kMillisecond);

struct Kopf final : juce::AudioPlayHead {
    double rate = 44100.0, ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying(true);
        p.setBpm(120.0);
        p.setPpqPosition(ppq);
        return p;
    }
};

// A 24-bit WAV of a decaying tone, written with JUCE's own writer.
void schreibe(const std::filesystem::path& pfad, double hz)
{
    juce::File f(pfad.string());
    f.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(new juce::FileOutputStream(f), 48000.0, 1, 24, {}, 0));
    juce::AudioBuffer<float> b(1, 48000);
    for (int i = 0; i < 48000; ++i) b.setSample(0, i, float(0.8 * std::exp(-i / 9000.0) * std::sin(2 * M_PI * hz * i / 48000.0)));
    w->writeFromAudioSampleBuffer(b, 0, 48000);
}

void TamberlBeispielMitSamples44100(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double kRate = 44100.0;
    constexpr int kBlock = 512;
    const auto dir = std::filesystem::temp_directory_path() / "tamberl_bench_proben";
    std::filesystem::create_directories(dir);
    schreibe(dir / "a.wav", 90.0);
    schreibe(dir / "b.wav", 700.0);
    Kopf kopf;
    qivvst::PanthalProcessor h(true);
    h.setPlayHead(&kopf);
    h.fuegeEin("tamberl", -1);
    h.prepareToPlay(kRate, kBlock);
    auto* q = dynamic_cast<qivvst::QivProcessor*>(h.proc(0));
    auto* k = q ? dynamic_cast<qivvst::K_tamberl*>(q->holeKern()) : nullptr;
    if (k == nullptr) {
        st.SkipWithError("no Tamberl in the chain");
        return;
    }
    juce::AudioBuffer<float> a(2, kBlock);
    juce::MidiBuffer m;
    for (int i = 0; i < 4; ++i) h.processBlock(a, m); // the host's values reach the kernel first
    k->extra("muster", "");
    k->extra("spur", "0");
    k->extra("abwurf", (dir / "a.wav").string());
    k->extra("spur", "1");
    k->extra("abwurf", (dir / "b.wav").string());
    for (int i = 0; i < 500 && !(k->hauptSample(0) && k->hauptSample(1)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The blends' echo reaches the host's parameters on the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);

    // The message thread's poll, as the page makes it.
    std::atomic<bool> halt { false };
    std::atomic<double> pollCpu { 0.0 }, pollWand { 0.0 };
    std::thread seite([&] {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpu();
        size_t laenge = 0;
        while (!halt.load()) {
            laenge += k->anzeige().size();
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
        benchmark::DoNotOptimize(laenge);
        pollCpu = cpu() - c0;
        pollWand = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    });
    double sekunden = 0, audio = 0, spitze = 0;
    int stimmen = 0;
    for (auto _ : st) {
        for (int b = 0; b < int(kRate / kBlock); ++b) {
            m.clear();
            a.clear();
            const double t0 = cpu();
            h.processBlock(a, m);
            sekunden += cpu() - t0;
            kopf.ppq += kBlock / kRate * 2.0;
            spitze = std::max(spitze, double(a.getMagnitude(0, kBlock)));
            stimmen = std::max(stimmen, k->aktiveStimmen());
        }
        audio += int(kRate / kBlock) * kBlock / kRate;
    }
    halt.store(true);
    seite.join();
    h.setPlayHead(nullptr);
    st.counters["render/real"] = sekunden / audio;
    st.counters["pegel"] = spitze;
    st.counters["stimmen"] = stimmen;
    st.counters["poll_cpu/wand"] = pollWand > 0 ? pollCpu / pollWand : 0.0;
    std::filesystem::remove_all(dir);
}
BENCHMARK(TamberlBeispielMitSamples44100)->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
