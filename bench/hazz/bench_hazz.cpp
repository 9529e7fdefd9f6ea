// Hazz kernel render cost: a dense chord that keeps all 64 tracks active at
// spread 0 and 100, idle input, the slowest 64-sample block against the mean,
// the whole engine (grid, level match, mute, limiter) on the chord with its
// defaults, and kernel and engine beside x42's autotune and the Rubber Band
// pitch shifter.
#include "GenKern.h"
#include "HazzEffekt.h"
#include "HazzKern.h"
#include "Nebeneinander.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using qivtarn::hzgen::Kern;

constexpr int kRate = 48000;

// 90 sines from 110 Hz to 12 kHz, spaced 5.4 % apart: far more peaks than tracks.
const std::vector<float>& akkord()
{
    static const std::vector<float> x = [] {
        std::vector<float> v(size_t(kRate) * 2);
        for (int s = 0; s < 90; ++s) {
            const double f = 110.0 * std::pow(12000.0 / 110.0, s / 89.0), phi = s * 2.399963;
            for (size_t n = 0; n < v.size(); ++n)
                v[n] += float(0.008 * std::sin(2 * 3.14159265358979323846 * f * double(n) / kRate + phi));
        }
        return v;
    }();
    return x;
}

void einstellen(Kern& k, double nebel)
{
    k.frost = 50; // the wet signal is heard; the tracks keep following the input
    k.nebel = nebel;
}

// One 512-frame block as the engine will run it: under flush-to-zero.
void block(Kern& k, const float* l, const float* r, float* ol, float* orr, int n)
{
    qivtarn::gen::FtzSchutz ftz;
    double o[2];
    for (int i = 0; i < n; ++i) {
        k.tick(l[i], r[i], o);
        ol[i] = float(o[0]);
        orr[i] = float(o[1]);
    }
}

int aktive(const Kern& k)
{
    int n = 0;
    for (int t = 0; t < qivtarn::hzgen::kSpuren; ++t) n += k.aktiv[t];
    return n;
}

// 1 s of the chord (or silence) per iteration after 2 s of warming up.
void rendere(benchmark::State& st, double nebel, bool still)
{
    auto k = std::make_unique<Kern>();
    einstellen(*k, nebel);
    const auto& x = akkord();
    const std::vector<float> null(x.size(), 0.0f);
    const auto& ein = still ? null : x;
    std::vector<float> ol(512), orr(512);
    for (int w = 0; w < 2; ++w)
        for (int f = 0; f + 512 <= kRate; f += 512) block(*k, &ein[size_t(f)], &ein[size_t(f)], ol.data(), orr.data(), 512);
    double sekunden = 0;
    int64_t frames = 0;
    for (auto _ : st) {
        for (int f = 0; f + 512 <= kRate; f += 512) {
            const double t0 = qivbench::threadSekunden();
            block(*k, &ein[size_t(f)], &ein[size_t(f)], ol.data(), orr.data(), 512);
            sekunden += qivbench::threadSekunden() - t0;
            frames += 512;
        }
        benchmark::DoNotOptimize(ol[0]);
    }
    st.counters["render/real"] = sekunden / (double(frames) / kRate);
    st.counters["tracks"] = aktive(*k);
}

// The engine with its defaults, in 512-frame blocks, on the same chord.
void EngineDichterAkkord(benchmark::State& st)
{
    auto e = qivtarn::macheHazzEffekt();
    e->vorbereiten(512);
    const auto& x = akkord();
    std::vector<float> l(512), r(512);
    auto block = [&](int f) {
        std::copy(x.begin() + f, x.begin() + f + 512, l.begin());
        std::copy(x.begin() + f, x.begin() + f + 512, r.begin());
        e->rechne(l.data(), r.data(), 512);
    };
    for (int w = 0; w < 2; ++w)
        for (int f = 0; f + 512 <= kRate; f += 512) block(f);
    double sekunden = 0;
    int64_t frames = 0;
    for (auto _ : st) {
        for (int f = 0; f + 512 <= kRate; f += 512) {
            std::copy(x.begin() + f, x.begin() + f + 512, l.begin());
            std::copy(x.begin() + f, x.begin() + f + 512, r.begin());
            const double t0 = qivbench::threadSekunden();
            e->rechne(l.data(), r.data(), 512);
            sekunden += qivbench::threadSekunden() - t0;
            frames += 512;
        }
        benchmark::DoNotOptimize(l[0]);
    }
    st.counters["render/real"] = sekunden / (double(frames) / kRate);
}

void DichterAkkordNebel0(benchmark::State& st) { rendere(st, 0, false); }
void DichterAkkordNebel100(benchmark::State& st) { rendere(st, 100, false); }
void StilleEingabe(benchmark::State& st) { rendere(st, 0, true); }

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The slowest 64-sample block against the mean over 5 s of the chord. The
// run is repeated on fresh kernels and every block keeps its fastest time, so
// that what remains is the kernel's own unevenness, not the machine's.
void spitzen(double nebel)
{
    constexpr int kBlock = 64, kRunden = 3;
    const int bloecke = 5 * kRate / kBlock;
    std::vector<double> bester(size_t(bloecke), 1e30);
    const auto& x = akkord();
    std::vector<float> ol(kBlock), orr(kBlock);
    for (int r = 0; r < kRunden; ++r) {
        auto k = std::make_unique<Kern>();
        einstellen(*k, nebel);
        for (int f = 0; f + kBlock <= 2 * kRate; f += kBlock) {
            const size_t p = size_t(f % kRate);
            block(*k, &x[p], &x[p], ol.data(), orr.data(), kBlock);
        }
        for (int b = 0; b < bloecke; ++b) {
            const size_t p = size_t((b * kBlock) % kRate);
            const double t0 = qivbench::threadSekunden();
            block(*k, &x[p], &x[p], ol.data(), orr.data(), kBlock);
            bester[size_t(b)] = std::min(bester[size_t(b)], qivbench::threadSekunden() - t0);
        }
    }
    double summe = 0, hoechst = 0;
    for (double t : bester) {
        summe += t;
        hoechst = std::max(hoechst, t);
    }
    const double mittel = summe / bloecke;
    std::printf("Hazz kernel, dense chord, spread %.0f: slowest 64-sample block %.1f us, mean %.1f us, ratio %.2f\n",
                nebel, hoechst * 1e6, mittel * 1e6, hoechst / mittel);
}

} // namespace

BENCHMARK(DichterAkkordNebel0)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(DichterAkkordNebel100)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(EngineDichterAkkord)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(StilleEingabe)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    spitzen(0);
    spitzen(100);
    std::fflush(stdout);

    auto k = std::make_unique<Kern>();
    einstellen(*k, 0);
    qivbench::nebeneinander("Hazz kernel (Freeze 50)", "Hazz",
                            [&k](float* l, float* r, int n) { block(*k, l, r, l, r, n); },
                            {{"x42 autotune", "http://gareus.org/oss/lv2/fat1"},
                             {"Rubber Band pitch shifter", "http://breakfastquay.com/rdf/lv2-rubberband#stereo"}},
                            2);
    auto e = qivtarn::macheHazzEffekt();
    e->vorbereiten(512);
    qivbench::nebeneinander("Hazz engine (defaults)", "Hazz",
                            [&e](float* l, float* r, int n) { e->rechne(l, r, n); },
                            {{"x42 autotune", "http://gareus.org/oss/lv2/fat1"},
                             {"Rubber Band pitch shifter", "http://breakfastquay.com/rdf/lv2-rubberband#stereo"}},
                            2);
    return 0;
}
