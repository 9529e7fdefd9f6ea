// Opening a sample index of 100000 entries (paths of 80 bytes) and the first
// path lookup on it, which builds the path map; queries over 100000 candidates
// of a tonal and a drum role. All in milliseconds, one thread.
#include "SampleIndex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// Writes two synthetic indexes into temporary folders and times opening, path lookup and ranking
// on them. GrosserIndex and AbfrageIndex build their files in the constructor and delete the
// folder in the destructor. index() and abfrage() keep them as function statics, so the building
// happens once, ahead of the timed loop of whichever benchmark asks first. A failed write or open
// aborts the program, since no figure could be trusted after it.
constexpr int kN = 100000;

// Keeps the folder and one path but no open index, so that each benchmark iteration can open its
// own through oeffne().
struct GrosserIndex {
    // Picks a name that does not exist yet, so a folder left by another run is not reused. The
    // constructor body relies on this member being set already.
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
            // The printed path has 73 characters, so the cut changes nothing and the next line
            // appends seven x. The running number keeps the paths distinct.
            liste[i].pfad = std::string(pfad).substr(0, 80);
            liste[i].pfad.resize(80, 'x');
            liste[i].satz.assign(kSatzLaenge, 0);
            auto& s = liste[i].satz;
            // One full bin per entry, moving on with i: entry 241 sets bin 1.
            s[feld::hist + (i % 240)] = 255;
            s[feld::klasse] = static_cast<uint8_t>(i % 5);
            const float lage = 30.0f + static_cast<float>(i % 50), dauer = 0.5f + static_cast<float>(i % 7);
            // The record is a plain byte array, so floats are copied in bytewise; a cast pointer
            // could be misaligned.
            std::memcpy(s.data() + feld::lage, &lage, 4);
            std::memcpy(s.data() + feld::dauer, &dauer, 4);
            s[feld::tquelle] = static_cast<uint8_t>(i % 3);
            s[feld::tkonf] = static_cast<uint8_t>(i % 256);
        }
        // Taken from the written list, so the lookup asks for a path that the index contains.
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
    // Built on the first call and destroyed at program exit, which is when the folder goes away.
    static const GrosserIndex g;
    return g;
}

void BM_Oeffnen(benchmark::State& st)
{
    const auto& g = index();
    // The returned pointer is released at the end of the statement, so that release is part of the
    // measured time.
    for (auto _ : st)
        benchmark::DoNotOptimize(g.oeffne());
}
BENCHMARK(BM_Oeffnen)->Unit(benchmark::kMillisecond);

void BM_ErsteSuche(benchmark::State& st)
{
    const auto& g = index();
    for (auto _ : st) {
        // A new index for every iteration: on a reused one the path map would exist already and
        // only the bare lookup would be timed. The clock starts after the opening, and
        // UseManualTime makes the library take this span instead of its own.
        const auto idx = g.oeffne();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(idx->indexVonPfad(g.letzterPfad));
        st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_ErsteSuche)->Unit(benchmark::kMillisecond)->UseManualTime();

// 100000 tonal one-shots (a fifth of them pitched, the rest by histogram, keys
// from their names) and 100000 drum hits in one index, for the queries.
struct AbfrageIndex {
    juce::File ordner = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("qivohr_bench_abfrage", "", false);
    std::shared_ptr<qivvst::ohr::Index> idx;
    AbfrageIndex()
    {
        using namespace qivvst::ohr;
        std::vector<Eintrag> liste(2 * kN);
        // A fixed seed gives the same entries in every run, so results stay comparable.
        uint32_t z = 12345;
        auto zufall = [&z] {
            z = z * 1664525u + 1013904223u;
            // The lowest bits of such a generator repeat after a few steps, so they are shifted
            // out before callers take remainders.
            return z >> 8;
        };
        for (int i = 0; i < 2 * kN; ++i) {
            auto& e = liste[static_cast<size_t>(i)];
            e.pfad = "/Samples/" + std::to_string(i) + ".wav";
            e.satz.assign(kSatzLaenge, 0);
            auto& s = e.satz;
            auto f = [&s](int versatz, float v) { std::memcpy(s.data() + versatz, &v, 4); };
            // A major triad on a random root with random strengths, and a few
            // stray partials, so that scores spread as they do in a library.
            const int ton = static_cast<int>(zufall() % 12);
            float grob[24] = {};
            float summe = 0.0f;
            // Adds one partial at two resolutions: 5-cent bins that keep the strongest value and
            // 50-cent bins that sum. Root 11 plus 700 is 1800 cents, which folds to 600 and lands
            // in fine bin 120 and coarse bin 12.
            auto teil = [&](int cents, uint32_t staerke) {
                const int c = ((cents % 1200) + 1200) % 1200;
                uint8_t& h = s[static_cast<size_t>(feld::hist + c / 5)];
                h = static_cast<uint8_t>(std::max<uint32_t>(h, staerke));
                // Coarse bins are centred on multiples of 50 cents, so 1180 gives 24 and wraps to
                // bin 0.
                grob[(c + 25) / 50 % 24] += static_cast<float>(staerke);
                summe += static_cast<float>(staerke);
            };
            teil(ton * 100, 255);
            // The third and fifth get 60 to 249, below the root's 255; stray partials stay under
            // 200.
            teil(ton * 100 + 400, 60 + zufall() % 190);
            teil(ton * 100 + 700, 60 + zufall() % 190);
            for (int k = static_cast<int>(zufall() % 4); k > 0; --k)
                teil(static_cast<int>(zufall() % 1200), zufall() % 200);
            // Scales the coarse bins to add up to one. The sum cannot be zero, because the root
            // has already added 255.
            for (int k = 0; k < 24; ++k)
                f(feld::grob + 4 * k, grob[k] / summe);
            f(feld::lage, 40.0f + static_cast<float>(zufall() % 35));
            f(feld::stab, 10.0f);
            f(feld::dauer, 0.8f);
            f(feld::spitze, -static_cast<float>(zufall() % 30));
            f(feld::tempo, static_cast<float>(zufall() % 3) * 60.0f);
            const bool tonal = i < kN;
            s[feld::klasse] = tonal ? 1 : 0;
            f(feld::f0, tonal && i % 5 == 0 ? 48.0f + static_cast<float>(zufall() % 24) : -1.0f);
            s[feld::nkey] = 255;
            s[feld::tquelle] = 2;
            s[feld::ton] = static_cast<uint8_t>(ton);
            s[feld::tmodus] = 1;
            s[feld::tkonf] = 255;
        }
        std::string fehler;
        if (!schreibeIndex(ordner.getFullPathName().toStdString(), liste, {}, 1.0, fehler))
            std::abort();
        idx = Index::oeffnen(ordner.getFullPathName().toStdString(), true, fehler, nullptr);
        // Proves that the class byte sorted the entries as the queries need: the tonal half into
        // role 5, the rest into role 3. Otherwise the rankings would run over a different number
        // of candidates.
        if (!idx || idx->kandidaten[5].size() != static_cast<size_t>(kN) || idx->kandidaten[3].size() != static_cast<size_t>(kN))
            std::abort();
    }
    ~AbfrageIndex() { ordner.deleteRecursively(); }
};

const AbfrageIndex& abfrage()
{
    static const AbfrageIndex a;
    return a;
}

void BM_RanglisteTon(benchmark::State& st)
{
    const auto& a = abfrage();
    const qivvst::ohr::Ziel dur{0, 1200, {0, 200, 400, 500, 700, 900, 1100}};
    qivvst::ohr::Regler r;
    // The argument is the only difference between the two tonal runs: 1 and 12.
    r.maxHalbtoene = static_cast<double>(st.range(0));
    for (auto _ : st)
        benchmark::DoNotOptimize(a.idx->rangliste(5, &dur, 120.0, r));
}
BENCHMARK(BM_RanglisteTon)->Arg(1)->Arg(12)->Unit(benchmark::kMillisecond);

void BM_RanglisteSchlag(benchmark::State& st)
{
    const auto& a = abfrage();
    for (auto _ : st)
        benchmark::DoNotOptimize(a.idx->rangliste(3, nullptr, 120.0, qivvst::ohr::Regler()));
}
BENCHMARK(BM_RanglisteSchlag)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
