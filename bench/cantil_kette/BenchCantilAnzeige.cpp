// The Cantil kernel's display text as the page polls it (about 30 times a
// second): set 0 shown, with its tone list cached, and with the list built
// anew on every call. Counter ms/call.
#include "dev_cantil.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace qivvst {

struct CantilKernBlick {
    K_cantil& k;
    void vergiss() { k.bandKennung.clear(); }
};

} // namespace qivvst

namespace {

std::unique_ptr<qivvst::K_cantil> kern()
{
    const auto p = std::filesystem::temp_directory_path() / ("cantil_anz_bench_" + std::to_string(::getpid()));
    ::setenv("QIVCANTIL_WERKSATZ", "", 1);
    ::setenv("QIVCANTIL_USER_WURZEL", p.c_str(), 1);
    auto k = qivvst::macheKern_cantil();
    return std::unique_ptr<qivvst::K_cantil>(static_cast<qivvst::K_cantil*>(k.release()));
}

void lauf(benchmark::State& st, bool cache)
{
    auto k = kern();
    k->vorbereiten(512);
    float l[512], r[512];
    k->rechne(l, r, 512);
    qivvst::CantilKernBlick b{*k};
    size_t laenge = k->anzeige().size();
    double sek = 0;
    int64_t n = 0;
    for (auto _ : st) {
        if (!cache) b.vergiss();
        const auto t0 = std::chrono::steady_clock::now();
        const std::string a = k->anzeige();
        sek += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++n;
        laenge = a.size();
        benchmark::DoNotOptimize(a.data());
    }
    st.counters["ms/call"] = n ? 1000.0 * sek / double(n) : 0.0;
    st.counters["bytes"] = double(laenge);
}

void BM_anzeige_cached(benchmark::State& st) { lauf(st, true); }
void BM_anzeige_uncached(benchmark::State& st) { lauf(st, false); }

BENCHMARK(BM_anzeige_cached)->Repetitions(3)->ReportAggregatesOnly(false)->MinTime(0.2);
BENCHMARK(BM_anzeige_uncached)->Repetitions(3)->ReportAggregatesOnly(false)->MinTime(0.2);

} // namespace

BENCHMARK_MAIN();
