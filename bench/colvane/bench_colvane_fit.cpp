// Colvane fitter costs: the features of 48000 samples, one candidate
// evaluation (decode, a 1 s note rendered, its features), and a whole fit with
// the device's options (48 generations of 18) on a 1 s synthetic tone on 8
// workers, in wall-clock time. No Debian program fits synthesiser settings
// to a sample, so there is no peer to run beside it.
#include "ColvaneFitIntern.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace qivcolvane;

namespace {

std::vector<float> ton()
{
    std::vector<float> x(48000);
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / 48000.0;
        double v = 0.0;
        for (int h = 1; h <= 10; ++h) v += std::sin(2 * 3.14159265358979 * 196.0 * h * t) / (h * h * 0.5 + 0.5);
        x[i] = float(0.3 * v * std::exp(-2.5 * t) * std::min(1.0, t * 200.0));
    }
    return x;
}

void Merkmale48000(benchmark::State& st)
{
    const FeatureExtractor fx;
    const std::vector<float> x = ton();
    for (auto _ : st) benchmark::DoNotOptimize(fx.extract(x).rms);
}
BENCHMARK(Merkmale48000)->Unit(benchmark::kMillisecond);

void EineBewertung1s(benchmark::State& st)
{
    const FeatureExtractor fx;
    ColvaneKern e(false);
    e.setzePresetTrimLin(1.0f);
    float u[kFitDim];
    for (int i = 0; i < kFitDim; ++i) u[i] = 0.5f;
    std::array<float, kAnzahlParam> p;
    std::array<float, kPartials> db;
    std::vector<float> l, r;
    for (auto _ : st) {
        decodeCandidate(e, u, p, db);
        for (int i = 0; i < kAnzahlParam; ++i) e.setzeParam(i, p[size_t(i)]);
        e.setzeGitterDb(db);
        renderFitNote(e, 55, 0.0f, 48000, l, r);
        for (size_t i = 0; i < l.size(); ++i) l[i] = (l[i] + r[i]) * 0.5f;
        benchmark::DoNotOptimize(fx.extract(l).rms);
    }
}
BENCHMARK(EineBewertung1s)->Unit(benchmark::kMillisecond);

void GanzerFitAchtArbeiter(benchmark::State& st)
{
    const std::vector<float> x = ton();
    FitOptions o;
    o.threads = 8;
    for (auto _ : st) {
        const FitResult r = fitSampleToColvane(x.data(), int(x.size()), o);
        if (r.evaluations != 881) st.SkipWithError("not 881 evaluations");
        st.counters["initialLoss"] = r.initialLoss;
        st.counters["finalLoss"] = r.finalLoss;
    }
}
BENCHMARK(GanzerFitAchtArbeiter)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
