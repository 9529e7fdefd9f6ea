// Stripel render cost: the vocoder on a noisy seventh chord, the filter bank
// on the program itself, and the wet limiter alone; then the engine beside
// three packaged vocoders and the limiter beside x42's peak limiter.
#include "Nebeneinander.h"
#include "StripelEffekt.h"
#include "StripelKern.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using qivtarn::StripelEffekt;

// Looks the parameter up by its id on each call, so the set-ups below don't depend on the order in
// which the effect numbers its parameters.
void setze(StripelEffekt& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

// The benchmark and the peer table in main both set the effect up through here, so their figures
// describe the same load. Parameters not named keep what macheStripelEffekt gave them.
void vocoderSeptime(StripelEffekt& e)
{
    setze(e, "vmode", 1);
    setze(e, "chord", 2);
    setze(e, "cmix", 0.5f);
}

void bankSelbst(StripelEffekt& e)
{
    setze(e, "vmode", 0);
    setze(e, "csrc", 1);
}

// Both channels are built on the first call and shared by all cases from then on. That first call
// comes from a copy in miss, before the clock is read, so making the noise isn't charged to the
// effect.
const std::vector<float>& rauschen(int kanal)
{
    static const std::vector<float> l = qivbench::rosaRauschen(48000, 1), r = qivbench::rosaRauschen(48000, 2);
    return kanal ? r : l;
}

// 1 s of pink noise per iteration in 512-frame blocks; this thread's CPU time
// over the audio time.
template <class Lauf>
void miss(benchmark::State& st, Lauf&& lauf)
{
    std::vector<float> l(512), r(512);
    double sekunden = 0;
    int64_t frames = 0;
    for (auto _ : st) {
        // Only whole blocks run: 48000 / 512 gives 93 blocks or 47616 frames, and the last 384
        // frames are left out. The ratio stays right because it divides by the frames counted, not
        // by a nominal second.
        for (int f = 0; f + 512 <= 48000; f += 512) {
            // The callback writes its output over its input, so both buffers are filled afresh for
            // each block; otherwise a block would process the previous result.
            std::copy(rauschen(0).begin() + f, rauschen(0).begin() + f + 512, l.begin());
            std::copy(rauschen(1).begin() + f, rauschen(1).begin() + f + 512, r.begin());
            const double t0 = qivbench::threadSekunden();
            lauf(l.data(), r.data(), 512);
            sekunden += qivbench::threadSekunden() - t0;
            frames += 512;
        }
        benchmark::DoNotOptimize(l[0]);
    }
    st.counters["render/real"] = sekunden / (double(frames) / 48000.0);
}

void VocoderSeptimeRauschen(benchmark::State& st)
{
    auto e = qivtarn::macheStripelEffekt();
    vocoderSeptime(*e);
    miss(st, [&e](float* l, float* r, int n) { e->rechne(l, r, n); });
}

void FilterbankProgrammAlsTraeger(benchmark::State& st)
{
    auto e = qivtarn::macheStripelEffekt();
    bankSelbst(*e);
    miss(st, [&e](float* l, float* r, int n) { e->rechne(l, r, n); });
}

// The returned callback holds the limiter by reference, so the limiter must outlive it. The factor
// 3 is 20 · log10(3) ≈ 9.5 dB, the input gain that main's label quotes.
qivbench::EffektLauf limiterLauf(qivtarn::WetTruePeakLimiter& lim)
{
    return [&lim](float* l, float* r, int n) {
        for (int j = 0; j < n; ++j) {
            double al, ar;
            lim.schritt(3.0 * l[j], 3.0 * r[j], al, ar); // pushed well above the ceiling
            l[j] = float(al);
            r[j] = float(ar);
        }
    };
}

void LimiterAllein(benchmark::State& st)
{
    auto lim = std::make_unique<qivtarn::WetTruePeakLimiter>();
    miss(st, limiterLauf(*lim));
}

// Reduces the repetitions to the least disturbed one. The list must not be empty, since the
// iterator is dereferenced unchecked.
double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(VocoderSeptimeRauschen)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(FilterbankProgrammAlsTraeger)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ComputeStatistics("min", kleinster);
BENCHMARK(LimiterAllein)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The comparisons run after the registered benchmarks, whatever filter was given on the
    // command line. Each one below gets a newly made effect or limiter.
    const std::vector<qivbench::PeerAngabe> vocoder = {
        {"lv2vocoder", "http://home.gna.org/lv2vocoder/1"},
        {"Calf Vocoder", "http://calf.sourceforge.net/plugins/Vocoder"},
        {"mda Vocoder", "http://drobilla.net/plugins/mda/Vocoder"},
    };
    auto e = qivtarn::macheStripelEffekt();
    vocoderSeptime(*e);
    qivbench::nebeneinander("Stripel vocoder (seventh chord, noise mix 0.5)", "Stripel",
                            [&e](float* l, float* r, int n) { e->rechne(l, r, n); }, vocoder);
    auto f = qivtarn::macheStripelEffekt();
    bankSelbst(*f);
    qivbench::nebeneinander("Stripel filter bank (program as carrier)", "Stripel",
                            [&f](float* l, float* r, int n) { f->rechne(l, r, n); }, vocoder);
    auto lim = std::make_unique<qivtarn::WetTruePeakLimiter>();
    qivbench::nebeneinander("Stripel wet limiter alone (input +9.5 dB)", "Stripel limiter", limiterLauf(*lim),
                            {{"x42 Digital Peak Limiter", "http://gareus.org/oss/lv2/dpl#stereo"}});
    return 0;
}
