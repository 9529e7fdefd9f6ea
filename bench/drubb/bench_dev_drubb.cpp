// The Drubb device kernel's render cost as render CPU time / audio time at
// 48 kHz: figure off, one held chain note, the weight stage with every
// weight up and the post stage on, in the device processor's 1024 blocks;
// and with the figure script playing its default eighths at 120 BPM, the
// audio thread's share and the logic thread's (process CPU time minus the
// audio thread's, rendered offline so that the script keeps up).
#include "dev_drubb.h"
#include "dev_drubb_user.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BM_DrubbGeraetGehalten(benchmark::State& st)
{
    auto k = qivvst::macheKern_drubb();
    k->vorbereiten(1024);
    k->leeren();
    k->setzeParam(277, 0); // figure off: the chain's note plays
    const float gewicht[6] = {150, 60, 60, 60, 60, 60};
    for (int i = 0; i < 6; ++i) k->setzeParam(278 + i, gewicht[i]);
    k->setzeParam(284, 1);
    k->setzeTransport4(true, 124, 0, 4);
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = 36;
    n.staerke = 100;
    k->note(n);
    std::vector<float> L(1024), R(1024);
    double sek = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 47; ++b) k->rechne(L.data(), R.data(), 1024);
        benchmark::DoNotOptimize(L[0]);
        sek += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sek / (double(st.iterations()) * 47 * 1024 / 48000.0);
}
BENCHMARK(BM_DrubbGeraetGehalten)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);

double prozessSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BM_DrubbFigurSpielt(benchmark::State& st)
{
    auto k = qivvst::macheKern_drubb();
    k->vorbereiten(480);
    k->setzeOffline(true);
    std::vector<float> L(480), R(480);
    double pos = 0, audio = 0, alle = 0, zeit = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden(), p0 = prozessSekunden();
        for (int b = 0; b < 100; ++b) {
            k->setzeTransport4(true, 120, pos, 4);
            k->rechne(L.data(), R.data(), 480);
            pos += 480.0 / 48000.0 * 2.0;
        }
        benchmark::DoNotOptimize(L[0]);
        audio += cpuSekunden() - t0;
        alle += prozessSekunden() - p0;
        zeit += 100 * 480 / 48000.0;
    }
    st.counters["render/real"] = audio / zeit;
    st.counters["logik/real"] = (alle - audio) / zeit;
}
BENCHMARK(BM_DrubbFigurSpielt)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);

// A dense preset figure ("Roll - Broken Sixteens") on a heavy sound (FM,
// noise, click, drive, console and six LFOs: "Six Orbits"), both stages on.
void BM_DrubbDichteFigur(benchmark::State& st)
{
    auto k = qivvst::macheKern_drubb();
    k->vorbereiten(480);
    k->setzeOffline(true);
    for (int p = 0; p < k->anzahlPresets(); ++p)
        if (std::string(k->presetName(p)) == "Six Orbits") {
            int n = 0;
            const float* w = k->presetWerte(p, n);
            for (int i = 0; i < n && i < 85; ++i) // the sound only
                if (!std::isnan(w[i])) k->setzeParam(i, w[i]);
        }
    const float gewicht[6] = {150, 60, 60, 60, 60, 60};
    for (int i = 0; i < 6; ++i) k->setzeParam(278 + i, gewicht[i]);
    k->setzeParam(284, 1);
    k->extra("pwahl", "16");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<float> L(480), R(480);
    double pos = 0, audio = 0, zeit = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 100; ++b) {
            k->setzeTransport4(true, 120, pos, 4);
            k->rechne(L.data(), R.data(), 480);
            pos += 480.0 / 48000.0 * 2.0;
        }
        benchmark::DoNotOptimize(L[0]);
        audio += cpuSekunden() - t0;
        zeit += 100 * 480 / 48000.0;
    }
    st.counters["render/real"] = audio / zeit;
}
BENCHMARK(BM_DrubbDichteFigur)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);

// Listing a user library of 200 sounds and 200 patterns of 4 KB each.
void BM_DrubbUserListe(benchmark::State& st)
{
    const auto ordner = std::filesystem::temp_directory_path() / ("drubb_bench_" + std::to_string(getpid()));
    setenv("QIVDRUBB_USER_WURZEL", ordner.c_str(), 1);
    const std::string w = "{\"n\":\"x\",\"w\":{\"pad\":\"" + std::string(4000, 'a') + "\"}}";
    for (int i = 0; i < 200; ++i) {
        qivvst::drubbuser::befehl("usave", "sounds", "Sound " + std::to_string(i), w);
        qivvst::drubbuser::befehl("usave", "patterns", "Pattern " + std::to_string(i), w);
    }
    size_t n = 0;
    for (auto _ : st) n += qivvst::drubbuser::alleLesen().size();
    benchmark::DoNotOptimize(n);
    std::filesystem::remove_all(ordner);
    unsetenv("QIVDRUBB_USER_WURZEL");
}
BENCHMARK(BM_DrubbUserListe)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);

} // namespace

BENCHMARK_MAIN();
