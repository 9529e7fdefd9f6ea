// The folder scanner with 3 workers over 200 generated files of 10 s each:
// scan time / total audio time, and the rescan of the unchanged folder.
#include "SampleScan.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

// Times complete folder scans, first without an index and then over an existing one. dateien()
// writes the audio once, and scanne() runs one scan and returns its seconds, or -1 on failure.
// ersterScan deletes the index before scanning; wiederholung works on the same index folder and
// keeps it.
constexpr int kDateien = 200;
constexpr double kSekunden = 10.0;

std::string ordner()
{
    static const std::string o = [] {
        char muster[] = "/tmp/qiv_bench_scanner_XXXXXX";
        const char* d = mkdtemp(muster);
        return std::string(d != nullptr ? d : "/tmp");
    }();
    return o;
}

// Chords in different keys with a click every beat, 16-bit mono at 44.1 kHz.
std::string dateien()
{
    const std::string d = ordner() + "/dateien";
    // The folder itself marks the files as written, so later calls return at once.
    if (juce::File(d).isDirectory())
        return d;
    juce::File(d).createDirectory();
    juce::WavAudioFormat wav;
    const int n = int(44100 * kSekunden);
    juce::AudioBuffer<float> b(1, n);
    for (int k = 0; k < kDateien; ++k) {
        // Semitone steps over two octaves: k = 12 gives 220 Hz, and k = 24 starts again at 110.
        // The factors 1.2599 and 1.4983 below are the tempered major third and fifth.
        const double f = 110.0 * std::pow(2.0, (k % 24) / 12.0);
        for (int i = 0; i < n; ++i) {
            const double t = i / 44100.0;
            double s = 0.2 * std::sin(2 * M_PI * f * t) + 0.15 * std::sin(2 * M_PI * f * 1.2599 * t)
                       + 0.15 * std::sin(2 * M_PI * f * 1.4983 * t);
            if (i % 22050 < 64)
                s += 0.3 * std::exp(-double(i % 22050) / 16.0);
            b.setSample(0, i, float(s));
        }
        juce::File f2(d + "/take " + std::to_string(k) + ".wav");
        std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(new juce::FileOutputStream(f2), 44100, 1, 16, {}, 0));
        if (w != nullptr)
            w->writeFromAudioSampleBuffer(b, 0, n);
    }
    return d;
}

double scanne(const std::string& d, const std::string& index)
{
    qivvst::ohr::Scanner s;
    // Atomic because the callback may run on a different thread from the loop that polls it.
    std::atomic<bool> fertig{false};
    const auto t0 = std::chrono::steady_clock::now();
    if (!s.starte({d}, index, "", 3, [&fertig] { fertig.store(true); }))
        return -1.0;
    // Polling can add about 5 ms to the measured time.
    while (!fertig.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    s.beenden();
    // The callback only says that the scan is over; phase 4 is what counts as success here.
    return s.stand.phase.load() == 4 ? t : -1.0;
}

void ersterScan(benchmark::State& st)
{
    const std::string d = dateien();
    for (auto _ : st) {
        const std::string index = ordner() + "/index";
        // Without this, a further run would be a rescan.
        juce::File(index).deleteRecursively();
        const double t = scanne(d, index);
        if (t < 0) {
            st.SkipWithError("scan failed");
            return;
        }
        // The files add up to 2000 s, so a scan of 100 s gives 0.05.
        st.counters["scan/real"] = t / (kDateien * kSekunden);
    }
}

void wiederholung(benchmark::State& st)
{
    const std::string d = dateien();
    const std::string index = ordner() + "/index";
    // Scans here only if no index is there, as when this benchmark is run alone; that scan is not
    // reported.
    if (!juce::File(index + "/index.bin").existsAsFile() && scanne(d, index) < 0) {
        st.SkipWithError("scan failed");
        return;
    }
    for (auto _ : st) {
        const double t = scanne(d, index);
        if (t < 0) {
            st.SkipWithError("scan failed");
            return;
        }
        st.counters["sekunden"] = t;
    }
}

} // namespace

// Registered first, so in a full run its index is ready for the rescans.
BENCHMARK(ersterScan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(wiederholung)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::File(ordner()).deleteRecursively();
    return 0;
}
