// Tinctor render cost, as render CPU time / audio time at 48 kHz on one
// thread: eight planned voices on a bus chord, excite, air split and follow
// on, the vox lane stepping, in 256-frame blocks of a noisy two-tone input;
// and the Snap engine on a stereo input.
#include "TinctorEffekt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void AchtStimmen(benchmark::State& st)
{
    auto e = tinctor::macheTinctor();
    e->setzeParam(tinctor::pNotes, 8);
    e->setzeParam(tinctor::pColor, 3);
    e->setzeParam(tinctor::pExcite, 40);
    e->setzeParam(tinctor::pAir, 9000);
    e->setzeParam(tinctor::pFollow, 50);
    e->setzeParam(tinctor::pVoxLane, 1);
    int v[16];
    for (int i = 0; i < 16; ++i) v[i] = i % 5 - 2;
    e->setzeLauf(0, v);
    const uint8_t akk[4] = {57, 60, 64, 67};
    e->setzeAkkord(akk, 4, 0);
    e->vorbereiten(1024);
    std::vector<float> quelleL(48000), quelleR(48000);
    uint32_t s = 1;
    for (int i = 0; i < 48000; ++i) {
        s = s * 1664525u + 1013904223u;
        const float t = float(i) / 48000.0f;
        quelleL[size_t(i)] = 0.3f * std::sin(6.2831853f * 110 * t) + 0.05f * (float(s >> 9) / 4194304.0f - 1.0f);
        quelleR[size_t(i)] = 0.3f * std::sin(6.2831853f * 1320 * t);
    }
    float L[256], R[256];
    double sek = 0, pos = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b) {
            for (int i = 0; i < 256; ++i) {
                L[i] = quelleL[size_t(b * 256 + i)];
                R[i] = quelleR[size_t(b * 256 + i)];
            }
            e->setzeSongzeit(true, 120.0, pos, 4.0);
            e->rechne(L, R, 256);
            pos += 256 / 24000.0;
        }
        benchmark::DoNotOptimize(L[0]);
        sek += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sek / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}
BENCHMARK(AchtStimmen)->Unit(benchmark::kMillisecond);

// The Snap engine alone on a stereo input: a chord of partials with noise,
// different on each side, pulled onto five voices of eight partials.
void Snap(benchmark::State& st)
{
    auto e = tinctor::macheTinctor();
    e->setzeParam(tinctor::pEngine, 3);
    e->setzeParam(tinctor::pNotes, 5);
    e->setzeParam(tinctor::pPartials, 8);
    e->setzeParam(tinctor::pDetune, 25);
    const uint8_t akk[3] = {57, 60, 64};
    e->setzeAkkord(akk, 3, 0);
    e->vorbereiten(1024);
    std::vector<float> quelleL(48000), quelleR(48000);
    uint32_t s = 3;
    for (int i = 0; i < 48000; ++i) {
        s = s * 1664525u + 1013904223u;
        const float t = float(i) / 48000.0f;
        float l = 0, r = 0;
        for (int h = 1; h <= 12; ++h) {
            l += 0.3f / float(h) * std::sin(6.2831853f * 147.0f * float(h) * t);
            r += 0.3f / float(h) * std::sin(6.2831853f * 199.0f * float(h) * t + 0.3f);
        }
        const float n = 0.05f * (float(s >> 9) / 4194304.0f - 1.0f);
        quelleL[size_t(i)] = l + n;
        quelleR[size_t(i)] = r - n;
    }
    float L[256], R[256];
    double sek = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b) {
            for (int i = 0; i < 256; ++i) {
                L[i] = quelleL[size_t(b * 256 + i)];
                R[i] = quelleR[size_t(b * 256 + i)];
            }
            e->rechne(L, R, 256);
        }
        benchmark::DoNotOptimize(L[0]);
        sek += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sek / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}
BENCHMARK(Snap)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
