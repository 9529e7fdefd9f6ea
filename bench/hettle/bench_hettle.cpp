// Hettle costs: extracting a source from a 3 s sample (budget 150 ms), one
// 8192-point polar round trip (budget 0.15 ms), and the render as render CPU
// time / audio time at 48 kHz on one thread: preset row 0 with one mono note
// (budget 0.10), row 58 with ten poly notes, unison 5, Stage A and Tame on
// (0.60), idle (0.02); with the LV2 peer runner also beside synthv1 on the
// same chord pattern, round by round.
#include "HettleDsp.h"
#include "HettleKern.h"
#ifdef QIV_MIT_PEERS
#include "Lv2Peer.h"
#include <sched.h>
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void analyse(benchmark::State& st)
{
    std::vector<float> x(3 * 48000);
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = i / 48000.0;
        double v = 0;
        for (int h = 1; h <= 16; ++h)
            v += std::sin(2 * 3.14159265358979 * 98.0 * h * t) / h;
        x[i] = (float)(0.4 * v * std::exp(-1.2 * t));
    }
    double cpu = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        auto d = qivhettle::extractSampleDNA(x.data(), (int)x.size(), 48000.0, "BENCH");
        cpu += cpuSekunden() - t0;
        benchmark::DoNotOptimize(d.baseHz);
    }
    st.counters["ms"] = 1000.0 * cpu / (double)st.iterations();
}

void polar(benchmark::State& st)
{
    qivhettle::FastRealFFT fft(8192);
    fft.init();
    std::vector<float> x(8192), mag(4097), ph(4097), y(8192);
    for (int i = 0; i < 8192; ++i)
        x[i] = (float)std::sin(0.013 * i) + 0.3f * (float)std::sin(0.71 * i);
    double cpu = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        fft.forwardPolar(x.data(), mag.data(), ph.data(), 8192);
        fft.inversePolar(mag.data(), ph.data(), y.data(), 8192);
        cpu += cpuSekunden() - t0;
        benchmark::DoNotOptimize(y.data());
    }
    st.counters["ms"] = 1000.0 * cpu / (double)st.iterations();
}

qivtarn::Note note(int key, bool an, int vel = 100)
{
    qivtarn::Note n{};
    n.art = an ? qivtarn::Note::An : qivtarn::Note::Aus;
    n.hoehe = key;
    n.staerke = vel;
    return n;
}

// One second of audio per iteration in 512-frame blocks.
void miss(benchmark::State& st, qivhettle::HettleKern& k)
{
    float L[512], R[512];
    double sek = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 512; ++b)
            k.rechne(L, R, 512);
        benchmark::DoNotOptimize(L[0]);
        sek += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sek / (double(st.iterations()) * (48000 / 512) * 512 / 48000.0);
}

const int kAkkord[10] = {36, 43, 48, 52, 55, 60, 64, 67, 71, 74};

// Row 58, poly, unison 5, Stage A (Focus) and Tame on.
void schwer(qivhettle::HettleKern& k)
{
    k.ladePreset(58);
    k.setzeParam(55, 0.0f);  // poly
    k.setzeParam(8, 5.0f);   // unison
    k.setzeParam(23, std::max(k.leseParam(23), 0.5f)); // focus_mix
    k.setzeParam(27, std::max(k.leseParam(27), 0.4f)); // tame_amt
    k.setzeParam(42, 0.0f);
}

void RenderZeile0EineNote(benchmark::State& st)
{
    auto k = std::make_unique<qivhettle::HettleKern>();
    k->ladePreset(0);
    k->setzeParam(55, 1.0f);
    k->note(note(45, true));
    miss(st, *k);
}

void RenderZeile58ZehnNoten(benchmark::State& st)
{
    auto k = std::make_unique<qivhettle::HettleKern>();
    schwer(*k);
    for (int key : kAkkord)
        k->note(note(key, true));
    miss(st, *k);
}

void RenderLeerlauf(benchmark::State& st)
{
    auto k = std::make_unique<qivhettle::HettleKern>();
    float L[512], R[512];
    for (int b = 0; b < 400; ++b)
        k->rechne(L, R, 512);
    miss(st, *k);
}

#ifdef QIV_MIT_PEERS
// The ten-note chord held 1.5 s and released 0.5 s, through the heavy set-up
// and through synthv1 at its defaults, alternating round by round.
void GegenSynthv1(benchmark::State& st)
{
    std::string fehler;
    auto peer = qivpeer::macheLv2Peer("http://synthv1.sourceforge.net/lv2", 48000, 512, fehler);
    if (!peer) {
        for (auto _ : st) {
        }
        st.SkipWithError(("synthv1 skipped: " + fehler).c_str());
        return;
    }
    qivpeer::pinne(sched_getcpu());
    auto k = std::make_unique<qivhettle::HettleKern>();
    schwer(*k);
    qivpeer::Lauf unser = [&](const qivpeer::Muster&, int64_t, int n, const qivpeer::MidiEreignis* ev, int nEv,
                              float* L, float* R) {
        // Events go in at the block start; both candidates get the same blocks.
        for (int i = 0; i < nEv; ++i) {
            const bool an = (ev[i].bytes[0] & 0xF0) == 0x90 && ev[i].bytes[2] > 0;
            k->note(note(ev[i].bytes[1], an, ev[i].bytes[2]));
        }
        k->rechne(L, R, n);
    };
    const qivpeer::Muster m =
        qivpeer::akkordMuster(48000, 4.0, std::vector<int>(std::begin(kAkkord), std::end(kAkkord)));
    std::vector<std::vector<qivpeer::Messung>> f;
    for (auto _ : st)
        f = qivpeer::abwechselnd({unser, qivpeer::laufVon(*peer)}, m, 512, 3);
    st.counters["render/real"] = qivpeer::bester(f, 0);
    st.counters["synthv1"] = qivpeer::bester(f, 1);
    st.counters["x_synthv1"] = qivpeer::rundenVerhaeltnis(f, 0, 1);
}
BENCHMARK(GegenSynthv1)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

} // namespace

#define HETTLE_RENDER(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster)
HETTLE_RENDER(RenderZeile0EineNote);
HETTLE_RENDER(RenderZeile58ZehnNoten);
HETTLE_RENDER(RenderLeerlauf);
BENCHMARK(analyse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(polar)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
