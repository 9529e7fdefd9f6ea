// Render cost of the whole Cantil engine at 48 kHz, one thread, on the
// synthetic audio of set 0: idle (nothing sounds, the reverb asleep), with
// the reverb kept awake, one held note, and a held 8-note chord of four
// singers each over A and B with stepping speech syllables (set 8) and the
// reverb with all 80 voice places busy, in blocks of 256.
#include "Cantil.h"
#include "SynthSaetze.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void motor(benchmark::State& st, bool hallWach)
{
    static const std::vector<float> audio = cantiltest::synthSatz(0);
    const qivtarn::AudioPuffer p{audio.data(), audio.data(), audio.size(), 1, 48000.0, "VocalSet"};
    auto e = qivtarn::macheCantilInstrument();
    auto& c = static_cast<qivtarn::Cantil&>(*e);
    c.setzePuffer(0, &p);
    std::vector<float> l(256), r(256);
    for (int b = 0; b < 400; ++b) c.rechne(l.data(), r.data(), 256); // past the reverb's idle time
    double zeit = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 187; ++b) {
            if (hallWach) c.hall.leerlauf = 0;
            c.rechne(l.data(), r.data(), 256);
        }
        zeit += cpuSekunden() - t0;
        benchmark::DoNotOptimize(l.data());
    }
    st.counters["render/real"] = zeit / double(st.iterations()) / (187.0 * 256.0 / 48000.0);
}

// Held notes: the scheduler's voices, the banks and the reverb at work.
void gesungen(benchmark::State& st, bool chor)
{
    static const std::vector<float> a0 = cantiltest::synthSatz(0), a1 = cantiltest::synthSatz(1),
                                     a8 = cantiltest::synthSatz(8);
    const qivtarn::AudioPuffer p0{a0.data(), a0.data(), a0.size(), 1, 48000.0, "VocalSet"};
    const qivtarn::AudioPuffer p1{a1.data(), a1.data(), a1.size(), 1, 48000.0, "Female"};
    const qivtarn::AudioPuffer p8{a8.data(), a8.data(), a8.size(), 1, 48000.0, "Speech"};
    auto e = qivtarn::macheCantilInstrument();
    auto& c = static_cast<qivtarn::Cantil&>(*e);
    c.setzePuffer(0, &p0);
    c.setzePuffer(1, &p1);
    c.setzePuffer(8, &p8);
    if (chor) {
        c.setzeParam(qivtarn::P_CHOIR, 4);
        c.setzeParam(qivtarn::P_BLEND, 50);
        c.setzeParam(qivtarn::P_SETB, 2);
        c.setzeParam(qivtarn::P_SPMIX, 40);
        c.setzeParam(qivtarn::P_SPSYNC, 1);
        c.setzeParam(qivtarn::P_SLOPPY, 30);
    }
    std::vector<float> l(256), r(256);
    c.rechne(l.data(), r.data(), 256);
    const int tasten[8] = {48, 52, 55, 60, 64, 67, 71, 74};
    for (int i = 0; i < (chor ? 8 : 1); ++i) {
        qivtarn::Note n;
        n.art = qivtarn::Note::An;
        n.hoehe = uint8_t(tasten[i]);
        n.staerke = 100;
        c.note(n, 0);
    }
    for (int b = 0; b < 100; ++b) c.rechne(l.data(), r.data(), 256);
    if (chor) {
        // The voice budget lets notes sound 32 voices of layers A and B
        // together; the worst case the banks can meet has every place of all
        // three layers busy, so the free places get held voices of their own.
        for (int s = 0; s < 3; ++s) {
            auto& k = c.ks[s];
            if (k.daten == nullptr || k.daten->satz == nullptr || k.daten->satz->tonZahl < 1) continue;
            for (int i = 0; i < k.plaetze; ++i) {
                auto& platz = k.platz[i];
                if (platz.gehalten) continue;
                const int ton = (7 * i + 3 * s) % k.daten->satz->tonZahl;
                qivtarn::Cantil::V v;
                v.ton = ton;
                v.stimmPegel = 0.05;
                v.saat = 1 + i + 32 * s;
                c.schreiben(k, platz, k.daten->satz->toene[ton], v, 0);
                platz.gehalten = true;
                platz.reihe = 1e9 + i;
            }
        }
        for (int b = 0; b < 20; ++b) c.rechne(l.data(), r.data(), 256);
    }
    double zeit = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 187; ++b) c.rechne(l.data(), r.data(), 256);
        zeit += cpuSekunden() - t0;
        benchmark::DoNotOptimize(l.data());
    }
    st.counters["render/real"] = zeit / double(st.iterations()) / (187.0 * 256.0 / 48000.0);
    st.counters["stimmen"] = double(c.stimmenZahl());
}

void CantilRuhe(benchmark::State& st) { motor(st, false); }
void CantilEineNote(benchmark::State& st) { gesungen(st, false); }
void CantilChorUndSprache(benchmark::State& st) { gesungen(st, true); }
void CantilNurHall(benchmark::State& st) { motor(st, true); }

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(CantilRuhe)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(CantilNurHall)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(CantilEineNote)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(3)->ComputeStatistics("min", kleinster);
BENCHMARK(CantilChorUndSprache)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->Iterations(3)
    ->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
