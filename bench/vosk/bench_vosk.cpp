// Vosk render cost: four voices singing continuous syllables on each era with
// the widest ensemble; and the text front end rebuilding the syllable buffer
// from the longest lyrics the device keeps (288 bytes, 64 syllables), which
// runs on the writer's thread, and on the audio thread when the lyric bytes
// change.
#include "VoskInstrument.h"
#include "Voslaute.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace vl = qivtarn::voslaute;

std::string text288()
{
    std::string t;
    for (int i = 0; i < 32; ++i) t += "la Stamm ";
    return t; // 288 bytes, 64 syllables
}

void textZuPuffer288(benchmark::State& st)
{
    const std::string t = text288();
    auto p = std::make_unique<vl::Silben>();
    for (auto _ : st) {
        vl::textZuPuffer(t, *p);
        benchmark::DoNotOptimize(p->bloecke[0]);
    }
    st.counters["bytes"] = double(t.size());
    st.counters["silben"] = p->anzahl;
    st.counters["gekuerzt"] = p->gekuerzt;
}
BENCHMARK(textZuPuffer288)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

qivtarn::Note note(uint8_t art, int p)
{
    qivtarn::Note n;
    n.art = art;
    n.hoehe = uint8_t(p);
    n.staerke = 100;
    return n;
}

// 1 s of audio per iteration in 256-frame blocks: a four-note chord every
// 240 ms, released after 180 ms, so that onset, nucleus, coda and release all
// run. render/real is this thread's CPU time over the audio time.
void singe(benchmark::State& st, float era)
{
    auto e = qivtarn::macheVoskInstrument();
    e->vorbereiten(256);
    e->setzeText("hello world singing strange lyrics tonight");
    e->setzeParam(e->paramIndex("era"), era);
    e->setzeParam(e->paramIndex("ens"), 50);
    e->setzeParam(e->paramIndex("vibdepth"), 30);
    float l[256], r[256];
    const int akkord[4] = {48, 55, 60, 64};
    long block = 0;
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b, ++block) {
            const long t = block * 256 % 11520; // 240 ms
            if (t < 256)
                for (int p : akkord) e->note(note(qivtarn::Note::An, p), 0);
            if (t >= 8640 && t < 8896)
                for (int p : akkord) e->note(note(qivtarn::Note::Aus, p), 0);
            e->rechne(l, r, 256);
        }
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}

// After one note has died away: the kernel sleeps.
void Leerlauf(benchmark::State& st)
{
    auto e = qivtarn::macheVoskInstrument();
    e->vorbereiten(256);
    float l[256], r[256];
    e->note(note(qivtarn::Note::An, 60), 0);
    e->note(note(qivtarn::Note::Aus, 60), 200);
    for (int b = 0; b < 48000 * 8 / 256; ++b) e->rechne(l, r, 256);
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b) e->rechne(l, r, 256);
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}

void VierStimmenNowEnsemble(benchmark::State& st) { singe(st, 1); }
void VierStimmen1980Ensemble(benchmark::State& st) { singe(st, 0); }

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(Leerlauf)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(VierStimmenNowEnsemble)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(VierStimmen1980Ensemble)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
