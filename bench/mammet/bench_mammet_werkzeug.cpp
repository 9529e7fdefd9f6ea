// The Mammet toolkit's heavy operations, one thread: the whole-signal real
// FFT of a 30 s source, a +12 semitone shift of 10 s stereo, and the source
// pitch of 30 s with both detectors. render/real is CPU time over audio
// time; the FFT reports seconds per forward and inverse pair.
#include "MammetDehnen.h"
#include "MammetDsp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace qivtarn;

// Times three signal operations on generated tones, reading this thread's CPU clock directly
// around the calls under test. Tones, transform plan and buffers are made before the loops, so
// their cost stays out of the counters. Each counter divides the summed time by the iterations
// and, where a ratio is wanted, by the length of the source in seconds.
double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A sine plus its octave at half the level; the peak can't exceed 0.6, so the tone stays within
// full scale.
std::vector<double> ton(long n, double hz)
{
    std::vector<double> x(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / 48000;
        x[size_t(i)] = 0.4 * std::sin(2 * 3.14159265358979 * hz * t) + 0.2 * std::sin(2 * 3.14159265358979 * 2 * hz * t);
    }
    return x;
}

void RfftGanzesSignal(benchmark::State& st)
{
    // This is 150 cubed, so its only prime factors are 2, 3 and 5.
    const uint64_t n = 3375000;
    const mammetdsp::RFFT p(n);
    std::vector<double> x = ton(long(n), 220), y(n);
    // A real signal of even length n has n / 2 + 1 distinct bins, here 1687501.
    std::vector<mammetdsp::Komplex> X(n / 2 + 1);
    double zeit = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        // The inverse reads the spectrum that the forward call has just filled, so the two can't
        // be swapped.
        p.vor(x.data(), X.data());
        p.rueck(X.data(), y.data());
        zeit += cpuSekunden() - t0;
        benchmark::DoNotOptimize(y[0]);
    }
    st.counters["sekunden"] = zeit / double(st.iterations());
}

void TonVerschieben12(benchmark::State& st)
{
    const mammet::Kanaele k = {ton(480000, 220), ton(480000, 330)};
    double zeit = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        auto y = mammet::tonVerschieben(k, 12.0);
        // The clock stops while y is still alive: creating the result is counted, freeing it is
        // not.
        zeit += cpuSekunden() - t0;
        benchmark::DoNotOptimize(y[0][0]);
    }
    st.counters["render/real"] = zeit / double(st.iterations()) / 10.0;
}

void quellton(benchmark::State& st, bool spektral)
{
    // 196 Hz is the G at MIDI note 55 with A at 440 Hz; the same tone feeds both detectors, so
    // their costs compare directly.
    const mammet::Kanaele k = {ton(30 * 48000, 196)};
    double zeit = 0;
    for (auto _ : st) {
        std::string meldung;
        const double t0 = cpuSekunden();
        const double n = mammet::quellTonMidi(k, 48000, spektral, meldung);
        zeit += cpuSekunden() - t0;
        benchmark::DoNotOptimize(n);
    }
    st.counters["render/real"] = zeit / double(st.iterations()) / 30.0;
}
void QuelltonSpektral(benchmark::State& st) { quellton(st, true); }
void QuelltonZeit(benchmark::State& st) { quellton(st, false); }

// Fixed iteration counts stop the library from repeating these long operations until a minimum
// time is reached.
BENCHMARK(RfftGanzesSignal)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(TonVerschieben12)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(QuelltonSpektral)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(QuelltonZeit)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
