// Brontal render cost: held bowed plate voices through the Amp cabinet, a
// plucked chord every 100 ms, single note starts and a membrane note start
// that has to rebuild its Bessel tables.
#include "BrontalInstrument.h"

#include <benchmark/benchmark.h>
#ifdef QIV_MIT_PEER
#include "Lv2Peer.h"
#endif

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using qivtarn::BrontalInstrument;

void setze(BrontalInstrument& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

qivtarn::Note note(int p, bool an = true)
{
    qivtarn::Note n;
    n.art = an ? qivtarn::Note::An : qivtarn::Note::Aus;
    n.hoehe = uint8_t(p);
    n.staerke = 100;
    return n;
}

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

constexpr int kAkkord[6] = {40, 45, 50, 55, 59, 64};

// One second of audio per iteration in 256-frame blocks; the counter is this
// thread's CPU time over the audio time. With `akkordAlle` > 0 the six-note
// chord is struck again every that many blocks.
void rendere(benchmark::State& st, BrontalInstrument& e, int akkordAlle)
{
    float l[256], r[256];
    double sekunden = 0;
    int block = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b, ++block) {
            if (akkordAlle > 0 && block % akkordAlle == 0)
                for (int p : kAkkord) e.note(note(p), 0);
            e.rechne(l, r, 256);
        }
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}

void Leerlauf(benchmark::State& st)
{
    auto e = qivtarn::macheBrontalInstrument();
    rendere(st, *e, 0);
}

void SechsBogenPlatteAmp(benchmark::State& st)
{
    auto e = qivtarn::macheBrontalInstrument();
    setze(*e, "voices", 6);
    setze(*e, "body", 2);
    setze(*e, "exc", 2);
    setze(*e, "cab", 3);
    for (int p : kAkkord) e->note(note(p), 0);
    rendere(st, *e, 0);
}

// 100 ms = 18.75 blocks of 256; every 19 blocks is the nearest whole block.
void SaitePluckAkkordAlle100ms(benchmark::State& st)
{
    auto e = qivtarn::macheBrontalInstrument();
    setze(*e, "voices", 6);
    setze(*e, "exc", 1);
    rendere(st, *e, 19);
}

// CPU time of one note start, rendered with one frame.
void notenStart(benchmark::State& st, bool gitarre, bool membranNeu)
{
    auto e = qivtarn::macheBrontalInstrument();
    setze(*e, "voices", 6);
    setze(*e, "body", membranNeu ? 1 : (gitarre ? 0 : 2));
    if (gitarre) setze(*e, "snap", 0.5f);
    float l[128], r[128];
    const int n = membranNeu ? 128 : 1;
    double sekunden = 0;
    int k = 0;
    for (auto _ : st) {
        if (membranNeu) {
            setze(*e, "pos", 0.2f + 0.001f * float(k % 500));
            setze(*e, "pick", 0.7f - 0.001f * float(k % 500));
        }
        e->note(note(kAkkord[k % 6]), 0);
        ++k;
        const double t0 = cpuSekunden();
        e->rechne(l, r, n);
        sekunden += cpuSekunden() - t0;
        benchmark::DoNotOptimize(l[0]);
    }
    st.counters["us"] = 1e6 * sekunden / double(st.iterations());
}

void PlattenStart(benchmark::State& st) { notenStart(st, false, false); }
void GitarrenStart(benchmark::State& st) { notenStart(st, true, false); }
void MembranStartNeueBessel128(benchmark::State& st) { notenStart(st, false, true); }

#ifdef QIV_MIT_PEER
// The plucked chord pattern (six notes struck every 100 ms, released just
// before the next) on Brontal's String/Pluck and on Kars, a plucked-string
// synthesiser from Debian, in alternating rounds of the same run.
qivpeer::Muster akkordAlle100ms(double sekunden)
{
    qivpeer::Muster m;
    m.rate = 48000;
    m.frames = int64_t(sekunden * 48000);
    for (int64_t t = 0; t + 4800 <= m.frames; t += 4800) {
        for (int p : kAkkord) m.ereignisse.push_back({t, {0x90, uint8_t(p), 100}, 3});
        for (int p : kAkkord) m.ereignisse.push_back({t + 4700, {0x80, uint8_t(p), 0}, 3});
    }
    std::stable_sort(m.ereignisse.begin(), m.ereignisse.end(),
                     [](const qivpeer::MidiEreignis& a, const qivpeer::MidiEreignis& b) { return a.frame < b.frame; });
    return m;
}

void SaitePluckNebenKars(benchmark::State& st)
{
    std::string fehler;
    auto kars = qivpeer::macheLv2Peer("http://distrho.sf.net/plugins/Kars", 48000, 256, fehler);
    if (!kars) {
        st.SkipWithError(("Kars not available: " + fehler).c_str());
        return;
    }
    auto e = qivtarn::macheBrontalInstrument();
    setze(*e, "voices", 6);
    setze(*e, "exc", 1);
    qivpeer::Lauf brontal = [&](const qivpeer::Muster&, int64_t, int n, const qivpeer::MidiEreignis* ev, int nEv,
                                float* l, float* r) {
        for (int i = 0; i < nEv; ++i) {
            qivtarn::Note no = note(ev[i].bytes[1], (ev[i].bytes[0] & 0xF0) == 0x90);
            e->note(no, int(ev[i].frame));
        }
        e->rechne(l, r, n);
    };
    const auto muster = akkordAlle100ms(4.0);
    for (auto _ : st) {
        const auto runden = qivpeer::abwechselnd({brontal, qivpeer::laufVon(*kars)}, muster, 256, 3);
        st.counters["render/real"] = qivpeer::bester(runden, 0);
        st.counters["kars render/real"] = qivpeer::bester(runden, 1);
        st.counters["brontal/kars"] = qivpeer::rundenVerhaeltnis(runden, 0, 1);
    }
}
#endif

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(Leerlauf)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(SechsBogenPlatteAmp)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(SaitePluckAkkordAlle100ms)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(PlattenStart)->Iterations(300)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(GitarrenStart)->Iterations(300)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(MembranStartNeueBessel128)->Iterations(300)->Repetitions(3)->ComputeStatistics("min", kleinster);
#ifdef QIV_MIT_PEER
BENCHMARK(SaitePluckNebenKars)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif
BENCHMARK_MAIN();
