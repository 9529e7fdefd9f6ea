// Sorvel cost, as render CPU time / audio time at 48 kHz on one thread: all
// 16 voice slots busy with both layers at 96 kHz, the defaults and with every
// post stage running, the default patch, an idle engine, and with the LV2 peer
// runner the engine beside synthv1 and ZynAddSubFX on the same chord pattern.
#include "SorvelInstrument.h"
#ifdef QIV_MIT_PEERS
#include "Lv2Peer.h"
#include <sched.h>
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <memory>
#include <vector>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Lauf {
    std::unique_ptr<sorvel::SorvelInstrument> e = sorvel::macheSorvel();
    float summe = 0.0f;
    Lauf()
    {
        e->vorbereiten(1024);
        e->setzeKratzMelder(
            [](void* c, const float* l, const float* r, int n) {
                auto* s = static_cast<float*>(c);
                for (int i = 0; i < n; ++i) *s += l[i] + r[i];
            },
            &summe);
    }
    void setze(const char* id, float v) { e->setzeParam(e->paramIndex(id), v); }
    void an(int p)
    {
        qivtarn::Note n;
        n.art = qivtarn::Note::An;
        n.hoehe = uint8_t(p);
        n.staerke = 100;
        e->note(n, 0);
    }
    int aktiv() const
    {
        int z = 0;
        for (int i = 0; i < sorvel::SorvelInstrument::kStimmen; ++i) z += e->stimme(i).aktiv ? 1 : 0;
        return z;
    }
};

// At most 8 voices stay live; a new note every 16 samples keeps the other
// slots busy with voices in their 5 ms fade, so all 16 render both layers.
// At the defaults (osc 2 on, no sub, noise or tine), and with every source on.
void SechzehnStimmen(benchmark::State& st, bool allesAn, bool allePost = false)
{
    Lauf l;
    l.setze("voices", 8);
    l.setze("a_sustain", 100);
    const std::pair<const char*, float> werte[] = {{"tine", 60}, {"sub", 40}, {"noise", 20}, {"pmod", 40}};
    if (allesAn)
        for (const auto& [id, v] : werte) l.setze(id, v);
    // Every post stage: drive, compressor, tone, swell, scrub with stutter, reverb.
    const std::pair<const char*, float> post[] = {{"dirt", 60}, {"comp", 60}, {"tone", 30}, {"swell", 60},
                                                  {"swell_shape", 1}, {"scrub", 100}, {"scrub_chance", 100},
                                                  {"scrub_stutter", 50}, {"scrub_size", 1}, {"space", 50}};
    if (allePost) {
        for (const auto& [id, v] : post) l.setze(id, v);
        l.e->setzeTransport4(true, 120.0, 0.0, 4.0);
    }
    float L[16], R[16];
    int k = 0;
    auto block = [&] {
        l.an(36 + (k++ % 40));
        l.e->rechne(L, R, 16);
    };
    for (int b = 0; b < 3000; ++b) block();
    double sek = 0;
    int voll = 0, bloecke = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 16; ++b) {
            block();
            voll += l.aktiv() == 16 ? 1 : 0;
            ++bloecke;
        }
        benchmark::DoNotOptimize(l.summe);
        sek += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sek / double(st.iterations());
    st.counters["full_share"] = double(voll) / double(bloecke);
}

// Eight held keys at the defaults, in 256-frame blocks.
void AchtGehalten(benchmark::State& st)
{
    Lauf l;
    l.setze("voices", 8);
    l.setze("a_sustain", 100);
    for (int p = 48; p < 56; ++p) l.an(p);
    float L[256], R[256];
    for (int b = 0; b < 100; ++b) l.e->rechne(L, R, 256);
    double sek = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b) l.e->rechne(L, R, 256);
        benchmark::DoNotOptimize(l.summe);
        sek += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sek / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define SORVEL_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster)

void SechzehnStimmenBeideSchichten(benchmark::State& st) { SechzehnStimmen(st, false); }
void SechzehnStimmenAllesAn(benchmark::State& st) { SechzehnStimmen(st, true); }
void SechzehnStimmenAllePoststufen(benchmark::State& st) { SechzehnStimmen(st, false, true); }

// No notes, the default patch (its reverb and compressor run on silence).
void Ruhend(benchmark::State& st)
{
    Lauf l;
    float L[256], R[256];
    for (int b = 0; b < 100; ++b) l.e->rechne(L, R, 256);
    double sek = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b) l.e->rechne(L, R, 256);
        benchmark::DoNotOptimize(L[0]);
        sek += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sek / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}

SORVEL_BENCH(SechzehnStimmenBeideSchichten);
SORVEL_BENCH(SechzehnStimmenAllesAn);
SORVEL_BENCH(SechzehnStimmenAllePoststufen);
SORVEL_BENCH(AchtGehalten);
SORVEL_BENCH(Ruhend);

#ifdef QIV_MIT_PEERS
// The same chord MIDI into all three, alternating round by round.
void GegenPeers(benchmark::State& st)
{
    qivpeer::pinne(sched_getcpu());
    Lauf l;
    std::vector<qivpeer::Lauf> laeufe;
    laeufe.push_back([&](const qivpeer::Muster&, int64_t, int n, const qivpeer::MidiEreignis* ev, int nEv, float* L,
                         float* R) {
        for (int i = 0; i < nEv; ++i) {
            const uint8_t s = ev[i].bytes[0] & 0xF0;
            if (s != 0x90 && s != 0x80) continue;
            qivtarn::Note no;
            no.art = s == 0x90 && ev[i].bytes[2] > 0 ? qivtarn::Note::An : qivtarn::Note::Aus;
            no.hoehe = ev[i].bytes[1];
            no.staerke = ev[i].bytes[2];
            l.e->note(no, int(ev[i].frame));
        }
        l.e->rechne(L, R, n);
    });
    std::vector<std::unique_ptr<qivpeer::Peer>> peers;
    std::vector<std::string> namen;
    for (const auto& [uri, name] : {std::pair<const char*, const char*>{"http://synthv1.sourceforge.net/lv2", "synthv1"},
                                    {"http://zynaddsubfx.sourceforge.net", "zynaddsubfx"}}) {
        std::string fehler;
        auto p = qivpeer::macheLv2Peer(uri, 48000, 512, fehler);
        if (!p) {
            std::fprintf(stderr, "%s skipped: %s\n", name, fehler.c_str());
            continue;
        }
        laeufe.push_back(qivpeer::laufVon(*p));
        peers.push_back(std::move(p));
        namen.push_back(name);
    }
    const qivpeer::Muster m = qivpeer::akkordMuster(48000, 4.0);
    std::vector<std::vector<qivpeer::Messung>> f;
    for (auto _ : st) f = qivpeer::abwechselnd(laeufe, m, 512, 3);
    st.counters["render/real"] = qivpeer::bester(f, 0);
    for (size_t k = 0; k < namen.size(); ++k) {
        st.counters[namen[k]] = qivpeer::bester(f, int(k + 1));
        st.counters["x_" + namen[k]] = qivpeer::rundenVerhaeltnis(f, 0, int(k + 1));
    }
}
BENCHMARK(GegenPeers)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

BENCHMARK_MAIN();
