// The analysis core on one context: analysis time / audio time for a
// minute of 44.1 kHz stereo and for a 2 s one-shot (no key model); the key
// model alone on the same minute: model time / audio time.
#include "SampleScan.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

// Times script calls on a Kontext against the length of generated WAV files. datei() writes a file
// on first request and returns the same path afterwards, so analysieren and modell share the
// minute file. Both check the length the script returns, and only runs that pass add to the time
// and audio totals.
std::string ordner()
{
    static const std::string o = [] {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char muster[] = "/tmp/qiv_bench_kern_XXXXXX";
        const char* d = mkdtemp(muster);
        return std::string(d != nullptr ? d : "/tmp");
    }();
    return o;
}

// A chord with clicks every half second, so every step has work.
std::string datei(const char* name, double sekunden)
{
    const std::string p = ordner() + "/" + name;
    juce::File f(p);
    if (f.existsAsFile())
        return p;
    juce::WavAudioFormat wav;
    // The writer owns the stream, and both go when w leaves scope, so the file is complete before
    // a script reads it.
    std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(new juce::FileOutputStream(f), 44100, 2, 24, {}, 0));
    if (w == nullptr)
        return {};
    const long n = long(44100 * sekunden);
    juce::AudioBuffer<float> b(2, int(n));
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / 44100.0;
        double s = 0.2 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 277.2 * t) + 0.15 * std::sin(2 * M_PI * 329.6 * t);
        // A click every 22050 samples, 64 samples long, fading from 0.4 to about 0.008. With the
        // three tones the peak stays at or below 0.9, so nothing clips.
        if (i % 22050 < 64)
            s += 0.4 * std::exp(-double(i % 22050) / 16.0);
        b.setSample(0, int(i), float(s));
        b.setSample(1, int(i), float(0.9 * s));
    }
    w->writeFromAudioSampleBuffer(b, 0, int(n));
    return p;
}

void analysieren(benchmark::State& st, const char* name, double sekunden)
{
    const std::string p = datei(name, sekunden);
    qivvst::ohr::Kontext k(nullptr);
    std::string r;
    double zeit = 0.0, audio = 0.0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        // Results come back as text, hence the comparison with a string; on a mismatch that text
        // becomes the skip message. The path can stand between single quotes because neither the
        // folder pattern nor the file names contain one.
        if (!k.auswerten("return require('analyse_kern.js').analysiere('" + p + "').length;", r) || r != "404") {
            st.SkipWithError(r.c_str());
            return;
        }
        zeit += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        audio += sekunden;
    }
    // Below 1 means faster than playback: 30 s for the minute file gives 0.5.
    st.counters["analyse/real"] = zeit / audio;
}

void modell(benchmark::State& st, const char* name, double sekunden)
{
    const std::string p = datei(name, sekunden);
    qivvst::ohr::Kontext k(nullptr);
    std::string r;
    double zeit = 0.0, audio = 0.0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!k.auswerten("return require('ml_kern.js').ml.posterior('" + p + "', 'keys').length;", r) || r != "24") {
            st.SkipWithError(r.c_str());
            return;
        }
        zeit += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        audio += sekunden;
    }
    st.counters["modell/real"] = zeit / audio;
}

double kleinster(const std::vector<double>& v)
{
    // The minimum is the repetition least disturbed by other load.
    return *std::min_element(v.begin(), v.end());
}

} // namespace

// Each repetition calls the function again and so starts with a new Kontext.
BENCHMARK_CAPTURE(analysieren, minute, "minute.wav", 60.0)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK_CAPTURE(modell, minute, "minute.wav", 60.0)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK_CAPTURE(analysieren, oneshot, "oneshot.wav", 2.0)
    ->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::File(ordner()).deleteRecursively();
    return 0;
}
