// Render cost of the Cantil kernels at 48 kHz, one thread: the voice bank
// with 32 voices in the grain sustain and idle, the reverb at the Cantil
// settings and with sixteen lines and both in-loop pitch shifters.
#include "HallKern.h"
#include "StimmenKern.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using namespace qivtarn::ctgen;

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Calls tick for one second of audio per iteration; render/real is this
// thread's CPU time over the audio time.
template <class F>
void miss(benchmark::State& st, F&& sekunde)
{
    double zeit = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        sekunde();
        zeit += cpuSekunden() - t0;
    }
    st.counters["render/real"] = zeit / double(st.iterations());
}

struct Bank {
    std::unique_ptr<StimmenKern<32>> k = std::make_unique<StimmenKern<32>>();
    std::vector<float> block = std::vector<float>(kEingabeWerte, 0.0f);
    std::vector<float> audio;

    explicit Bank(bool ruhe)
    {
        const double periode = 110;
        audio.resize(96000);
        for (size_t i = 0; i < audio.size(); ++i) {
            double s = 0;
            for (int h = 1; h <= 6; ++h) s += std::sin(2 * 3.14159265358979 * h * double(i) / periode) / h;
            audio[i] = float(0.3 * s);
        }
        k->audio = audio.data();
        k->audioLaenge = int64_t(audio.size());
        k->eingabe = block.data();
        k->eingabeLaenge = kEingabeWerte;
        for (int v = 0; v < 32; ++v) {
            float* z = block.data() + v * kZeilenBreite;
            z[E_TONLAENGE] = 96000;
            z[E_HALTESTART] = 2400;
            z[E_HALBTOENE] = float(v % 12) - 6;
            z[E_STIMMPEGEL] = 0.1f;
            z[E_GATE] = 1;
            z[E_PERIODE] = float(periode);
            z[E_DRIFT] = 8;
            z[E_PAN] = float(v) / 16 - 1;
            z[E_STARTZAEHLER] = 1;
        }
        k->sustain = 1;
        double o[3];
        for (int i = 0; i < 24000; ++i) k->tick(o); // every voice into its grains
        if (ruhe) block[kRuheFlagge] = 1;
    }
};

void StimmenKorn32(benchmark::State& st)
{
    Bank b(false);
    double o[3], summe = 0;
    miss(st, [&] {
        for (int i = 0; i < 48000; ++i) {
            b.k->tick(o);
            summe += o[0];
        }
    });
    benchmark::DoNotOptimize(summe);
    st.counters["stimmen"] = o[2];
}

void StimmenRuhe(benchmark::State& st)
{
    Bank b(true);
    double o[3], summe = 0;
    miss(st, [&] {
        for (int i = 0; i < 48000; ++i) {
            b.k->tick(o);
            summe += o[0];
        }
    });
    benchmark::DoNotOptimize(summe);
}

void hall(benchmark::State& st, bool schwer)
{
    auto h = std::make_unique<HallKern>();
    h->mix = 30;
    h->groesse = 55;
    h->abklingen = 52.5;
    h->helligkeit = 60;
    h->vorverzoegerung = 20;
    h->diffusion = 70;
    h->tiefenSchnitt = 100;
    h->hoehenSchnitt = 18000;
    h->mengeA = h->mengeB = 0;
    if (schwer) {
        h->linien = 2;
        h->artA = h->artB = 4;
        h->mengeA = h->mengeB = 50;
    }
    uint32_t z = 1;
    double in[2], out[2], summe = 0;
    miss(st, [&] {
        for (int i = 0; i < 48000; ++i) {
            z = z * 1664525u + 1013904223u;
            in[0] = in[1] = double(z >> 8) / double(1u << 24) - 0.5;
            h->tick(in, out);
            summe += out[0];
        }
    });
    benchmark::DoNotOptimize(summe);
}

void HallCantil(benchmark::State& st) { hall(st, false); }
void Hall16TonVerschieber(benchmark::State& st) { hall(st, true); }

// On a shared machine the smallest of three is the figure that counts.
double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define CANTIL_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster)

CANTIL_BENCH(StimmenKorn32);
CANTIL_BENCH(StimmenRuhe);
CANTIL_BENCH(HallCantil);
CANTIL_BENCH(Hall16TonVerschieber);

} // namespace

BENCHMARK_MAIN();
