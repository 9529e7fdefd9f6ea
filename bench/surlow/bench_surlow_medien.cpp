// Surlow's media: loading a 10 s 30 fps film into a video slot through the
// whole load job ("last/echtzeit": load time ÷ clip time, target ≤ 0.1), and
// the audio thread's acquisition and release of the four slots per block
// ("zeit/block", target ≤ 200 ns).
#include "Media.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

juce::File clip()
{
    static const juce::File f = [] {
        const juce::File d = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                 .getNonexistentChildFile("surlow_bench", "");
        d.createDirectory();
        const juce::File c = d.getChildFile("clip.mp4");
        const juce::String k = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x360:rate=30:duration=10 "
                               "-c:v mpeg4 -q:v 4 " + c.getFullPathName().quoted();
        if (std::system(k.toRawUTF8()) != 0) return juce::File();
        return c;
    }();
    return f;
}

void FilmLaden(benchmark::State& st)
{
    const juce::File c = clip();
    if (!c.existsAsFile()) { st.SkipWithError("ffmpeg could not make the clip"); return; }
    murv::Media m;
    int64_t n = 0;
    int runde = 0;
    double sekunden = 0.0;
    for (auto _ : st) {
        // Another path each round, so that no slot shares the last asset.
        const juce::File kopie = c.getSiblingFile("clip" + juce::String(runde++ & 1) + ".mp4");
        st.PauseTiming();
        c.copyFileTo(kopie);
        m.set(1, "factory:film", {}, {});
        st.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        m.set(1, kopie.getFullPathName(), {}, {});
        while (m.status(1).startsWith("Loading")) std::this_thread::sleep_for(std::chrono::microseconds(200));
        sekunden += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!m.status(1).startsWith("Ready")) { st.SkipWithError("the clip did not load"); return; }
        ++n;
    }
    st.counters["last/echtzeit"] = n > 0 ? sekunden / (double(n) * 10.0) : 0.0;
    c.getParentDirectory().deleteRecursively();
}
BENCHMARK(FilmLaden)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ErwerbUndFreigabe(benchmark::State& st)
{
    murv::Media m;
    int64_t n = 0;
    for (auto _ : st) {
        for (int s = 0; s < 4; ++s) benchmark::DoNotOptimize(m.acquire(s));
        m.release();
        ++n;
    }
    st.counters["zeit/block"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ErwerbUndFreigabe);

} // namespace

BENCHMARK_MAIN();
