// Vosk's text front end: rebuilding the syllable buffer from the longest
// lyrics the device keeps (288 bytes, 64 syllables). It runs on the writer's
// thread, and on the audio thread when the lyric bytes change.
#include "Voslaute.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

namespace vl = qivtarn::voslaute;

std::string text288()
{
    std::string t;
    for (int i = 0; i < 32; ++i) t += "la Stamm ";
    return t; // 288 bytes, 64 syllables
}

void textZuPuffer288(benchmark::State& st)
{
    const std::string t = text288();
    auto p = std::make_unique<vl::Silben>();
    for (auto _ : st) {
        vl::textZuPuffer(t, *p);
        benchmark::DoNotOptimize(p->bloecke[0]);
    }
    st.counters["bytes"] = double(t.size());
    st.counters["silben"] = p->anzahl;
    st.counters["gekuerzt"] = p->gekuerzt;
}
BENCHMARK(textZuPuffer288)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
