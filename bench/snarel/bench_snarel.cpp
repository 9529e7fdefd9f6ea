// Snarel render cost, as render CPU time / audio time at 48 kHz on one
// thread: all 32 voices at unison 7 with every effect, the default preset
// on a 120 BPM transport, and with the LV2 peer runner the engine beside
// synthv1 on the same held chord.
#include "SnarelInstrument.h"
#ifdef QIV_MIT_PEERS
#include "Lv2Peer.h"
#include <sched.h>
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The engine on a transport at 120 BPM, in 256-frame blocks.
struct Lauf120 {
    std::unique_ptr<snarel::SnarelInstrument> e = snarel::macheSnarel();
    double pos = 0.0;
    Lauf120() { e->vorbereiten(1024); }
    void setze(const char* id, float v) { e->setzeParam(e->paramIndex(id), v); }
    void block(float* L, float* R, int n)
    {
        e->setzeTransport4(true, 120.0, pos, 4.0);
        e->rechne(L, R, n);
        pos += n / 24000.0;
    }
};

template <class F>
void miss(benchmark::State& st, F&& block)
{
    float L[256], R[256];
    double sek = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b) block(L, R, 256);
        benchmark::DoNotOptimize(L[0]);
        sek += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sek / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}

// 32 voices sounding at once: 16 held keys, chord and octave layers, long
// gate and release, unison 7 with pulse, sub and noise, every effect.
void ZweiunddreissigStimmenAllesAn(benchmark::State& st)
{
    Lauf120 l;
    const std::pair<const char*, float> werte[] = {
        {"unison", 7}, {"detune", 50}, {"o2_shape", 60}, {"sub", 40}, {"noise", 20}, {"drive", 50},
        {"lfo_amt", 30}, {"chorus", 60}, {"dly_mix", 50}, {"rev_mix", 50}, {"pump", 50}, {"l_oct", 1},
        {"l_bass", 1}, {"l_top", 1}, {"gate", 100}, {"sus", 100}, {"rel", 3000}, {"rate", 1}};
    for (const auto& [id, v] : werte) l.setze(id, v);
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.staerke = 100;
    for (int p = 48; p < 64; ++p) {
        n.hoehe = uint8_t(p);
        l.e->note(n, 0);
    }
    float L[256], R[256];
    for (int b = 0; b < 400; ++b) l.block(L, R, 256);
    miss(st, [&](float* a, float* b, int k) { l.block(a, b, k); });
    st.counters["voices"] = l.e->aktiveStimmen();
}

void VorgabeBei120(benchmark::State& st)
{
    Lauf120 l;
    float L[256], R[256];
    for (int b = 0; b < 400; ++b) l.block(L, R, 256);
    miss(st, [&](float* a, float* b, int k) { l.block(a, b, k); });
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define SNAREL_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster)

SNAREL_BENCH(ZweiunddreissigStimmenAllesAn);
SNAREL_BENCH(VorgabeBei120);

#ifdef QIV_MIT_PEERS
// The same chord pattern's MIDI into both: Snarel plays it on its own
// sixteenths at its defaults, synthv1 holds the chord; alternating round by round.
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
    Lauf120 l;
    qivpeer::Lauf unser = [&](const qivpeer::Muster&, int64_t, int n, const qivpeer::MidiEreignis* ev, int nEv,
                              float* L, float* R) {
        for (int i = 0; i < nEv; ++i) {
            qivtarn::Note no;
            no.art = (ev[i].bytes[0] & 0xF0) == 0x90 && ev[i].bytes[2] > 0 ? qivtarn::Note::An : qivtarn::Note::Aus;
            no.hoehe = ev[i].bytes[1];
            no.staerke = ev[i].bytes[2];
            l.e->note(no, int(ev[i].frame));
        }
        l.block(L, R, n);
    };
    const qivpeer::Muster m = qivpeer::akkordMuster(48000, 4.0);
    std::vector<std::vector<qivpeer::Messung>> f;
    for (auto _ : st) f = qivpeer::abwechselnd({unser, qivpeer::laufVon(*peer)}, m, 512, 3);
    st.counters["render/real"] = qivpeer::bester(f, 0);
    st.counters["synthv1"] = qivpeer::bester(f, 1);
    st.counters["x_synthv1"] = qivpeer::rundenVerhaeltnis(f, 0, 1);
}
BENCHMARK(GegenSynthv1)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

BENCHMARK_MAIN();
