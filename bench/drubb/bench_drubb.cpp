// Drubb render cost, as render CPU time / audio time at 48 kHz on one thread:
// the kernel alone, the engine idle and with one held note and all six LFOs,
// the weight stage with everything on, the post stage; with the LV2 peer
// runner also the engine beside synthv1 on the same bass line.
#include "DrubbInstrument.h"
#include "DrubbStufen.h"
#include "GenKern.h"
#include "gen/DrubbKern.h"
#ifdef QIV_MIT_PEERS
#include "Lv2Peer.h"
#include <sched.h>
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using qivtarn::DrubbInstrument;

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Times one second of audio per iteration through `block(L, R, n)` in
// 256-frame blocks and reports render/real.
template <class F>
void miss(benchmark::State& st, F&& block)
{
    // One stack buffer serves every block, so a callable that works in place must refill it first,
    // as the two stage benchmarks do.
    float L[256], R[256];
    double sek = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        // Integer division gives 187 blocks, or 47872 frames (about 0.997 s). The divisor at the
        // end repeats the same bracketed division, so the ratio stays exact.
        for (int b = 0; b < 48000 / 256; ++b) block(L, R, 256);
        benchmark::DoNotOptimize(L[0]);
        sek += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sek / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}

qivtarn::Note an(int p)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(p);
    n.staerke = 100;
    return n;
}

// Owns the instrument and keeps a typed reference into it. basis must stay declared before e,
// because members are initialised in that order; a wrong type makes the reference cast throw.
struct Engine {
    std::unique_ptr<qivtarn::Instrument> basis = qivtarn::macheDrubb();
    DrubbInstrument& e = dynamic_cast<DrubbInstrument&>(*basis);
    void setze(const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }
};

// Gives each of the six a different form (0 to 5) and rate (0.5 to 5.5), so that they do not run
// in step. The second gets depth 2 instead of 20.
void alleLfos(Engine& e)
{
    const char* ids[6] = {"l1", "l2", "l3", "l4", "l5", "l6"};
    char t[16];
    for (int n = 0; n < 6; ++n) {
        std::snprintf(t, sizeof t, "%s_form", ids[n]);
        e.setze(t, float(n));
        std::snprintf(t, sizeof t, "%s_depth", ids[n]);
        e.setze(t, n == 1 ? 2 : 20);
        std::snprintf(t, sizeof t, "%s_rate", ids[n]);
        e.setze(t, 0.5f + float(n));
    }
    e.setze("y_shape", 67);
    e.setze("y_fmamt", 30);
    e.setze("y_drive", 30);
    e.setze("y_console", 30);
    e.setze("y_width", 40);
    e.setze("y_slope", 1);
}

void Kern(benchmark::State& st)
{
    qivtarn::gen::FtzSchutz ftz;
    auto k = std::make_unique<qivtarn::drubbgen::Kern>();
    // Start values from the table; rows marked prozent are scaled to a fraction, so a start of 50
    // becomes 0.5.
    double v[85];
    for (int i = 0; i < 85; ++i)
        v[i] = qivtarn::drubb::kZeilen[i].kopf.start * (qivtarn::drubb::kZeilen[i].prozent ? 0.01 : 1.0);
    k->anfang(v);
    // Set after anfang has taken the start values and not changed again here, so the ticks run
    // with the gate at 1.
    k->gate = 1;
    k->trigger = 1;
    miss(st, [&](float* L, float* R, int n) {
        double o[11];
        for (int i = 0; i < n; ++i) {
            k->tick(o);
            L[i] = float(o[0]);
            R[i] = float(o[1]);
        }
    });
}

void EngineLeerlauf(benchmark::State& st)
{
    Engine e;
    float L[256], R[256];
    // 400 blocks of 256 frames are about 2.1 s of audio, rendered before the timing begins.
    for (int b = 0; b < 400; ++b) e.e.rechne(L, R, 256); // past its first memories
    miss(st, [&](float* l, float* r, int n) { e.e.rechne(l, r, n); });
}

void EngineNoteSechsLfos(benchmark::State& st)
{
    Engine e;
    alleLfos(e);
    // No note-off follows, so the note stays held through all iterations.
    e.e.note(an(36), 0);
    miss(st, [&](float* l, float* r, int n) { e.e.rechne(l, r, n); });
}

// Renders the engine's sound in advance and replays it, so the timing covers the stage and two
// small copies but not the engine.
void GewichtAlles(benchmark::State& st)
{
    Engine e;
    alleLfos(e);
    e.e.note(an(36), 0);
    std::vector<float> l(48000), r(48000);
    for (int b = 0; b < 48000 / 256; ++b) e.e.rechne(l.data() + 256 * b, r.data() + 256 * b, 256);
    qivtarn::drubbgewicht::Stufe s;
    const float w[6] = {150, 60, 60, 60, 50, 60};
    double beat = 0;
    int pos = 0;
    miss(st, [&](float* L, float* R, int n) {
        // The stage works in place, so each block starts from a new copy; otherwise the stored
        // input would be overwritten and processed again on the next pass.
        std::copy_n(l.data() + pos, n, L);
        std::copy_n(r.data() + pos, n, R);
        s.verarbeite(L, R, n, w, beat, 120, true);
        // At 120 BPM and 48 kHz a beat lasts 24000 frames, so 256 frames advance it by about
        // 0.0107. This must match the 120 passed above.
        beat += n / 24000.0;
        // The remainder keeps pos below 47744, so a 256-frame read ends inside the 48000 stored
        // frames. After the block at 47616 the sum 47872 wraps to 128, not 0.
        pos = (pos + n) % (48000 - 256);
    });
}

void Post(benchmark::State& st)
{
    Engine e;
    alleLfos(e);
    e.e.note(an(36), 0);
    std::vector<float> l(48000), r(48000), c(48000), d(48000), f(48000);
    for (int b = 0; b < 48000 / 256; ++b)
        e.e.rechneSeite(l.data() + 256 * b, r.data() + 256 * b, 256, c.data() + 256 * b, d.data() + 256 * b,
                        f.data() + 256 * b);
    qivtarn::drubbpost::Stufe s;
    int pos = 0;
    miss(st, [&](float* L, float* R, int n) {
        std::copy_n(l.data() + pos, n, L);
        std::copy_n(r.data() + pos, n, R);
        // The three side signals were rendered along with l and r and are passed at the same pos,
        // so they stay aligned with the sound frame by frame.
        s.verarbeite(L, R, n, true, c.data() + pos, d.data() + pos, f.data() + pos);
        pos = (pos + n) % (48000 - 256);
    });
}

// Needs at least one value; the three repetitions set in the macro supply it. The library applies
// it to the counters too, so a "min" row shows the best render/real.
double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define DRUBB_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster)

DRUBB_BENCH(Kern);
DRUBB_BENCH(EngineLeerlauf);
DRUBB_BENCH(EngineNoteSechsLfos);
DRUBB_BENCH(GewichtAlles);
DRUBB_BENCH(Post);

#ifdef QIV_MIT_PEERS
// A one-note bass line (note 36 held 1.5 s, released 0.5 s) through the
// engine at its defaults and through synthv1, alternating round by round.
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
    Engine e;
    // Holds the engine by reference, so e has to outlive the run.
    qivpeer::Lauf unser = [&](const qivpeer::Muster&, int64_t, int n, const qivpeer::MidiEreignis* ev, int nEv,
                              float* L, float* R) {
        for (int i = 0; i < nEv; ++i) {
            qivtarn::Note no;
            // A note-on with velocity 0 counts as a release, as MIDI defines it. Any other status
            // also ends up as Aus.
            no.art = (ev[i].bytes[0] & 0xF0) == 0x90 && ev[i].bytes[2] > 0 ? qivtarn::Note::An : qivtarn::Note::Aus;
            no.hoehe = ev[i].bytes[1];
            no.staerke = ev[i].bytes[2];
            // The event's frame goes along with the note, and all of the block's notes are handed
            // over before rechne renders it.
            e.e.note(no, int(ev[i].frame));
        }
        e.e.rechne(L, R, n);
    };
    const qivpeer::Muster m = qivpeer::akkordMuster(48000, 4.0, {36});
    std::vector<std::vector<qivpeer::Messung>> f;
    // The order of this list fixes the indices below: 0 is the engine, 1 is synthv1. Each pass
    // replaces f, so one iteration is enough.
    for (auto _ : st) f = qivpeer::abwechselnd({unser, qivpeer::laufVon(*peer)}, m, 512, 3);
    st.counters["render/real"] = qivpeer::bester(f, 0);
    st.counters["synthv1"] = qivpeer::bester(f, 1);
    st.counters["x_synthv1"] = qivpeer::rundenVerhaeltnis(f, 0, 1);
}
BENCHMARK(GegenSynthv1)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

BENCHMARK_MAIN();
