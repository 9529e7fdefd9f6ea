// Colvane engine costs: 1000 note-ons' pitches with an MTS-ESP master present
// (the stand-in library, loaded by path when it is built), 1000 note-on
// events under the scale snap, and one reset of the playing state.
#include "ColvaneKern.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cmath>
#include <memory>

using namespace qivcolvane;

namespace {

qivtarn::Note an(int p)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(p);
    n.staerke = 100;
    return n;
}

#ifdef FAKE_MTS_PFAD
void tausendMitMeister(benchmark::State& st)
{
    void* h = dlopen(FAKE_MTS_PFAD, RTLD_NOW | RTLD_LOCAL);
    auto zurueck = reinterpret_cast<void (*)(int)>(dlsym(h, "fakeMtsZuruecksetzen"));
    auto meister = reinterpret_cast<void (*)()>(dlsym(h, "MTS_RegisterMaster"));
    auto stimmung = reinterpret_cast<void (*)(const double*)>(dlsym(h, "MTS_SetNoteTunings"));
    zurueck(1);
    meister();
    double f[128];
    for (int k = 0; k < 128; ++k) f[k] = 440.0 * std::pow(2.0, (k - 69 + 0.3) / 12.0);
    stimmung(f);
    MtsKlientBibliothek bib(FAKE_MTS_PFAD);
    ColvaneKern k(true, bib);
    if (!k.mtsClient || !MTS_HasMaster(k.mtsClient)) st.SkipWithError("no master");
    for (auto _ : st) {
        float s = 0;
        for (int i = 0; i < 1000; ++i) s += k.computeNoteHz(24 + i % 96, i & 15, 0.0f);
        benchmark::DoNotOptimize(s);
    }
    dlclose(h);
}
BENCHMARK(tausendMitMeister)->Unit(benchmark::kMicrosecond);
#endif

void tausendNotenMitSnap(benchmark::State& st)
{
    auto k = std::make_unique<ColvaneKern>(false);
    k->setzeFolge(false, 0, 9);   // 13 steps: the longest built-in scan
    k->setzeParam(P_MONO, 0);
    for (auto _ : st) {
        for (int i = 0; i < 1000; ++i) k->note(an(24 + i % 96));
        benchmark::DoNotOptimize(k->voices[3].hz);
    }
}
BENCHMARK(tausendNotenMitSnap)->Unit(benchmark::kMicrosecond);

void leeren(benchmark::State& st)
{
    auto k = std::make_unique<ColvaneKern>(false);
    for (auto _ : st) {
        k->leeren();
        benchmark::DoNotOptimize(k->voices[7].phaseA[23]);
    }
}
BENCHMARK(leeren)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
