// Opening a sample index of 100000 entries (paths of 80 bytes) and the first
// path lookup on it, which builds the path map. Both in milliseconds.
#include "SampleIndex.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kN = 100000;

struct GrosserIndex {
    juce::File ordner = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("qivohr_bench", "", false);
    std::string letzterPfad;
    GrosserIndex()
    {
        using namespace qivvst::ohr;
        std::vector<Eintrag> liste(kN);
        for (int i = 0; i < kN; ++i) {
            char pfad[96];
            std::snprintf(pfad, sizeof pfad, "/Users/someone/Music/Samples/Library %02d/Kit %03d/Sound number %08d.wav",
                          i % 53, i % 311, i);
            liste[i].pfad = std::string(pfad).substr(0, 80);
            liste[i].pfad.resize(80, 'x');
            liste[i].satz.assign(kSatzLaenge, 0);
            auto& s = liste[i].satz;
            s[feld::hist + (i % 240)] = 255;
            s[feld::klasse] = static_cast<uint8_t>(i % 5);
            const float lage = 30.0f + static_cast<float>(i % 50), dauer = 0.5f + static_cast<float>(i % 7);
            std::memcpy(s.data() + feld::lage, &lage, 4);
            std::memcpy(s.data() + feld::dauer, &dauer, 4);
            s[feld::tquelle] = static_cast<uint8_t>(i % 3);
            s[feld::tkonf] = static_cast<uint8_t>(i % 256);
        }
        letzterPfad = liste.back().pfad;
        std::string fehler;
        if (!schreibeIndex(ordner.getFullPathName().toStdString(), liste, {"/Users/someone/Music/Samples"}, 12.0, fehler))
            std::abort();
    }
    ~GrosserIndex() { ordner.deleteRecursively(); }
    std::shared_ptr<qivvst::ohr::Index> oeffne() const
    {
        std::string fehler;
        auto idx = qivvst::ohr::Index::oeffnen(ordner.getFullPathName().toStdString(), true, fehler, nullptr);
        if (!idx)
            std::abort();
        return idx;
    }
};

const GrosserIndex& index()
{
    static const GrosserIndex g;
    return g;
}

void BM_Oeffnen(benchmark::State& st)
{
    const auto& g = index();
    for (auto _ : st)
        benchmark::DoNotOptimize(g.oeffne());
}
BENCHMARK(BM_Oeffnen)->Unit(benchmark::kMillisecond);

void BM_ErsteSuche(benchmark::State& st)
{
    const auto& g = index();
    for (auto _ : st) {
        const auto idx = g.oeffne();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(idx->indexVonPfad(g.letzterPfad));
        st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_ErsteSuche)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
