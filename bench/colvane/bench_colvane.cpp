// Colvane engine costs: 1000 note-ons' pitches with an MTS-ESP master present
// (the stand-in library, loaded by path when it is built), 1000 note-on
// events under the scale snap, one reset of the playing state, and the render
// as CPU time / audio time at 48 kHz on one thread (one voice of row 0; eight
// voices of row 64 with unison 4, chorus and reverb; idle), with the LV2 peer
// runner also beside synthv1 on the same chord pattern.
#include "ColvaneKern.h"
#ifdef QIV_MIT_PEERS
#include "Lv2Peer.h"
#include <sched.h>
#endif
#include <ctime>
#include <vector>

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

// CPU time of this thread / audio time for `sekunden` of 512-sample blocks
// with `noten` struck at the start and held.
double renderReal(int zeile, const std::vector<int>& noten, double sekunden)
{
    auto k = std::make_unique<ColvaneKern>(false);
    k->ladePreset(zeile);
    k->vorbereiten(512);
    for (int n : noten) k->note(an(n));
    std::vector<float> l(512), r(512);
    const int bloecke = static_cast<int>(sekunden * 48000 / 512);
    timespec t0, t1;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    for (int b = 0; b < bloecke; ++b) k->rechne(l.data(), r.data(), 512);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    benchmark::DoNotOptimize(l[7]);
    const double cpu = double(t1.tv_sec - t0.tv_sec) + 1e-9 * double(t1.tv_nsec - t0.tv_nsec);
    return cpu / (bloecke * 512 / 48000.0);
}

const std::vector<int> kAcht = { 48, 52, 55, 59, 62, 64, 67, 71 };

void rendere(benchmark::State& st, int zeile, const std::vector<int>& noten)
{
    double bester = 1e9;
    for (auto _ : st) bester = std::min(bester, renderReal(zeile, noten, 4.0));
    st.counters["render/real"] = bester;
}

void EineStimmeZeile0(benchmark::State& st) { rendere(st, 0, { 36 }); }
void AchtStimmenZeile64(benchmark::State& st) { rendere(st, 64, kAcht); }
void Leerlauf(benchmark::State& st) { rendere(st, 64, {}); }
BENCHMARK(EineStimmeZeile0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AchtStimmenZeile64)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Leerlauf)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef QIV_MIT_PEERS
// The engine fed from a peer pattern: note events go in before the block.
qivpeer::Lauf laufVon(ColvaneKern& k)
{
    return [&k](const qivpeer::Muster&, int64_t, int n, const qivpeer::MidiEreignis* ev, int nEv, float* L, float* R) {
        for (int i = 0; i < nEv; ++i) {
            qivtarn::Note no;
            no.art = (ev[i].bytes[0] & 0xF0) == 0x90 && ev[i].bytes[2] > 0 ? qivtarn::Note::An : qivtarn::Note::Aus;
            no.hoehe = ev[i].bytes[1];
            no.staerke = ev[i].bytes[2];
            k.note(no);
        }
        k.rechne(L, R, n);
    };
}

// Eight-note chords through row 64 and through synthv1, alternating round by round.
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
    auto k = std::make_unique<ColvaneKern>(false);
    k->ladePreset(64);
    k->vorbereiten(512);
    const qivpeer::Muster m = qivpeer::akkordMuster(48000, 4.0, kAcht);
    std::vector<std::vector<qivpeer::Messung>> f;
    for (auto _ : st) f = qivpeer::abwechselnd({ laufVon(*k), qivpeer::laufVon(*peer) }, m, 512, 3);
    st.counters["render/real"] = qivpeer::bester(f, 0);
    st.counters["synthv1"] = qivpeer::bester(f, 1);
    st.counters["x_synthv1"] = qivpeer::rundenVerhaeltnis(f, 0, 1);
}
BENCHMARK(GegenSynthv1)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

BENCHMARK_MAIN();
