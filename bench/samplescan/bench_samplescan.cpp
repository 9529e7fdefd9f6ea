// Decoding 60 s of 44.1 kHz stereo through the decoder set, block by block as
// the analysis reader does: decode time / audio time.
#include "FfmpegFormat.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

// Times the decoding of compressed files that the ffmpeg command writes beforehand. datei()
// encodes a file on first request and returns its path, or an empty string if the command fails.
// dekodieren then opens and reads that file to its end in every iteration, with encoding and
// format registration outside the clock.
std::string ordner()
{
    static const std::string o = [] {
        char muster[] = "/tmp/qiv_bench_scan_XXXXXX";
        const char* d = mkdtemp(muster);
        return std::string(d != nullptr ? d : "/tmp");
    }();
    return o;
}

// Encoded once by the ffmpeg command: a chord with a slow sweep, so that
// the codec has real work.
std::string datei(const char* name, const char* optionen)
{
    const std::string p = ordner() + "/" + name;
    if (!juce::File(p).existsAsFile()) {
        // The quotes around the source expression keep the shell from acting on its parentheses,
        // asterisks and the bar that separates the two channels.
        const std::string befehl =
            "ffmpeg -nostdin -v error -y -f lavfi -i "
            "'aevalsrc=0.3*sin(2*PI*(220+50*t)*t)+0.2*sin(2*PI*331*t)|0.3*sin(2*PI*277*t)+0.2*sin(2*PI*(440+20*t)*t):s=44100:d=60' "
            + std::string(optionen) + " '" + p + "'";
        if (std::system(befehl.c_str()) != 0)
            return {};
    }
    return p;
}

void dekodieren(benchmark::State& st, const char* name, const char* optionen)
{
    const std::string p = datei(name, optionen);
    if (p.empty()) {
        st.SkipWithError("ffmpeg could not write the file");
        return;
    }
    juce::AudioFormatManager formate;
    // Needed before createReaderFor, which can only choose among registered formats.
    qivvst::registriereFormate(formate);
    double sekunden = 0.0, audio = 0.0;
    // Allocated once, so the buffer does not count as decoding time.
    juce::AudioBuffer<float> b(2, 65536);
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        // A new reader per iteration, so opening the file is part of the figure.
        std::unique_ptr<juce::AudioFormatReader> r(formate.createReaderFor(juce::File(p)));
        if (r == nullptr) {
            st.SkipWithError("unreadable");
            return;
        }
        // The last block may reach past the end: 2646000 samples take 41 blocks, the last with
        // 24560 real ones.
        for (juce::int64 pos = 0; pos < r->lengthInSamples; pos += 65536)
            r->read(&b, 0, 65536, pos, true, true);
        sekunden += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Uses the length the reader reports, which a codec's padding can make differ from 60 s.
        audio += double(r->lengthInSamples) / r->sampleRate;
    }
    st.counters["decode/real"] = sekunden / audio;
}

double kleinster(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

void aufraeumen()
{
    juce::File(ordner()).deleteRecursively();
}

} // namespace

BENCHMARK_CAPTURE(dekodieren, mp3, "lang.mp3", "-c:a libmp3lame -b:a 192k")
    ->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK_CAPTURE(dekodieren, flac, "lang.flac", "-c:a flac")
    ->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    aufraeumen();
    return 0;
}
