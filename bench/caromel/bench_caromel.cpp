// Caromel render cost on a stereo 48 kHz stream: the pitch tracker with one
// grain shifter a fifth up, each of them alone, and the engine's slice stage
// stuttering and pitch-shifting on a playing transport, and eight pitched echo
// taps with feedback under a running bounce.
#include "CaromelEffekt.h"
#include "Nebeneinander.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A tone with a little noise, so the tracker finds a pitch and keeps working.
const std::vector<float>& signal(int kanal)
{
    static const std::vector<float> l = [] {
        auto v = qivbench::rosaRauschen(48000, 1);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = 0.1f * v[i] + 0.4f * float(std::sin(2 * 3.14159265358979 * 220.0 * double(i) / 48000.0));
        return v;
    }();
    static const std::vector<float> r = [] {
        auto v = qivbench::rosaRauschen(48000, 2);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = 0.1f * v[i] + 0.4f * float(std::sin(2 * 3.14159265358979 * 220.0 * double(i) / 48000.0 + 0.3));
        return v;
    }();
    return kanal ? r : l;
}

struct Teile {
    caromel::Erkenner erkenner;
    caromel::SchiebeRing ring{16384};
    caromel::Schieber schieber;
    int64_t zaehler = 0;
    Teile() { schieber.ratio = 1.5f; }
};

// 1 s of signal per iteration in 512-frame blocks; this thread's CPU time over
// the audio time.
template <class Lauf>
void miss(benchmark::State& st, Lauf&& lauf)
{
    std::vector<float> l(512), r(512);
    double sekunden = 0;
    int64_t frames = 0;
    for (auto _ : st) {
        for (int f = 0; f + 512 <= 48000; f += 512) {
            std::copy(signal(0).begin() + f, signal(0).begin() + f + 512, l.begin());
            std::copy(signal(1).begin() + f, signal(1).begin() + f + 512, r.begin());
            const double t0 = qivbench::threadSekunden();
            lauf(l.data(), r.data(), 512);
            sekunden += qivbench::threadSekunden() - t0;
            frames += 512;
        }
        benchmark::DoNotOptimize(l[0]);
    }
    st.counters["render/real"] = sekunden / (double(frames) / 48000.0);
}

void ErkennerUndSchieber(benchmark::State& st)
{
    Teile t;
    miss(st, [&t](float* l, float* r, int n) {
        for (int i = 0; i < n; ++i, ++t.zaehler) {
            if (t.zaehler % 32 == 0) {
                t.erkenner.schritt(true);
                caromel::schieberKorn(t.schieber, t.erkenner.neueste());
            }
            t.ring.schreibe(l[i], r[i]);
            float yl, yr;
            caromel::schieberSchritt(t.schieber, t.ring, 0.0, false, 192.0f, l[i], r[i], yl, yr);
            t.erkenner.schiebe(0.5f * (yl + yr));
            l[i] = yl;
            r[i] = yr;
        }
    });
}

void NurErkenner(benchmark::State& st)
{
    Teile t;
    miss(st, [&t](float* l, float* r, int n) {
        for (int i = 0; i < n; ++i, ++t.zaehler) {
            if (t.zaehler % 32 == 0)
                t.erkenner.schritt(true);
            t.erkenner.schiebe(0.5f * (l[i] + r[i]));
        }
    });
}

void NurSchieber(benchmark::State& st)
{
    Teile t;
    caromel::schieberKorn(t.schieber, 220.0f);
    miss(st, [&t](float* l, float* r, int n) {
        for (int i = 0; i < n; ++i) {
            t.ring.schreibe(l[i], r[i]);
            caromel::schieberSchritt(t.schieber, t.ring, 0.0, false, 192.0f, l[i], r[i], l[i], r[i]);
        }
    });
}

// Eighth and sixteenth stutters with a pitch step every half beat, 120 BPM.
void SliceStutterUndPitch(benchmark::State& st)
{
    auto e = caromel::macheCaromel();
    std::vector<float> rep(64), pitch(64);
    for (int k = 0; k < 64; ++k) {
        rep[k] = (k / 4) % 2 ? 0.47f : 0.32f;
        pitch[k] = (k / 8) % 2 ? 0.65f : 0.37f;
    }
    e->setzeKurve(0, rep.data());
    e->setzeKurve(2, pitch.data());
    double ppq = 0;
    miss(st, [&](float* l, float* r, int n) {
        e->setzeSongzeit(true, 120, ppq, 4);
        e->rechne(l, r, n);
        ppq += n * 2.0 / 48000.0;
    });
}

// Eight taps a step apart in the key with 80 % feedback while a bounce lane
// drops a ball every bar, 120 BPM.
void AchtTapsUndBounce(benchmark::State& st)
{
    auto e = caromel::macheCaromel();
    e->setzeParam(18, 8);
    e->setzeParam(11, 80);
    const float stufen[8] = {0.57f, 0.64f, 0.71f, 0.79f, 0.43f, 0.36f, 0.29f, 0.21f};
    const float pegel[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    e->setzeKurve(5, stufen);
    e->setzeKurve(6, pegel);
    std::vector<float> bounce(64, 0.5f);
    e->setzeKurve(8, bounce.data());
    double ppq = 0;
    miss(st, [&](float* l, float* r, int n) {
        e->setzeSongzeit(true, 120, ppq, 4);
        e->rechne(l, r, n);
        ppq += n * 2.0 / 48000.0;
    });
}

} // namespace

BENCHMARK(AchtTapsUndBounce)->Unit(benchmark::kMillisecond);
BENCHMARK(SliceStutterUndPitch)->Unit(benchmark::kMillisecond);
BENCHMARK(ErkennerUndSchieber)->Unit(benchmark::kMillisecond);
BENCHMARK(NurErkenner)->Unit(benchmark::kMillisecond);
BENCHMARK(NurSchieber)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
