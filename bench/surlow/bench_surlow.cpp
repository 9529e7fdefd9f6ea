// Building factory programs ("zeit/programm", over all 106), snapping
// pitches onto a 7-step scale ("aufrufe/s"), and one voice's audio path as the
// engine drives it ("render/real": thread CPU time over audio time), for every
// source and for the send effects, and beside two Debian peers.
#include "Effects.h"
#include "Programme.h"
#include "Tuning.h"
#include "Voice.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#ifdef QIV_MIT_PEER
#include "Lv2Peer.h"
#endif

namespace {

void Programme(benchmark::State& st)
{
    // Called once ahead of the loop, so that anything it sets up on first use stays out of the
    // time per program.
    murv::specs();
    int64_t n = 0;
    for (auto _ : st) {
        for (int p = 0; p < murv::programCount(); ++p) {
            auto w = murv::factory(p);
            // Handing out the pointer and then clobbering memory makes the compiler treat the
            // values as read, so it can't drop the writes that build a program nobody uses.
            benchmark::DoNotOptimize(w.data());
            benchmark::ClobberMemory();
        }
        n += murv::programCount();
    }
    // Time per program; the report prints it with its unit (us).
    st.counters["zeit/programm"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The pitch climbs in small steps and wraps from 90 to 40, so the calls meet pitches on, near and
// between scale steps. One sweep takes about 50 / 0.037 ≈ 1351 calls; p lives outside the loop, so
// a sweep carries on into the next batch of 1000.
void Einrasten(benchmark::State& st)
{
    murv::Tuning t;
    const float dur[7] = {0, 2, 4, 5, 7, 9, 11};
    t.count = 7;
    t.root = 2;
    for (int j = 0; j < 7; ++j) t.steps[j] = dur[j];
    float p = 40.0f;
    int64_t n = 0;
    for (auto _ : st) {
        for (int i = 0; i < 1000; ++i) {
            p += 0.037f;
            if (p > 90.0f) p = 40.0f;
            benchmark::DoNotOptimize(murv::quantize(t, p, 62.0f));
        }
        n += 1000;
    }
    st.counters["aufrufe/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}

// Counts only the time this thread spends on the CPU, so waiting while other work runs isn't
// charged. Only differences between two readings mean anything.
double cpu()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// One held note of factory program 0 with the given source, one second of
// audio per iteration: ramps every 16 samples, a control step at 120 Hz.
void Stimme(benchmark::State& st)
{
    const int typ = int(st.range(0));
    const double rate = double(st.range(1));
    auto w = murv::factory(0);
    // p points into w, so a value written through it is also seen by the calls that take w.data().
    // It stays valid only while w keeps its storage.
    float* p = w.data() + murv::kSystemA;
    p[murv::vrow::kSourceType] = float(typ);
    murv::Tuning tuning;
    murv::Body body;
    murv::SampleView sample;
    auto v = std::make_unique<murv::Voice>();
    v->startNote(1, 0, 57, 0, 57.0f, 0.8f, false, -1, p, rate, 99, -200.0f, false, sample);
    // The first control step passes zero elapsed time and comes before any ramp or sample; the
    // later ones pass the real length of a step.
    v->controls(p, w.data(), tuning, body, 0, 0, 120, 0, 0);
    // A control step is 400 samples at 48 kHz and 800 at 96 kHz. Both are multiples of 16, so a
    // control step taken after sample 399 is picked up by the ramp call at sample 400.
    const int schritt = int(rate / 120.0), n = int(rate);
    double zeit = 0, sekunden = 0;
    int64_t laeufe = 0;
    for (auto _ : st) {
        const double c0 = cpu();
        float l = 0, r = 0;
        for (int i = 0; i < n; ++i) {
            if (i % 16 == 0) v->subblock(p, 16);
            v->render(p, sample, l, r);
            if ((i + 1) % schritt == 0) {
                zeit += schritt / rate;
                // At 120 BPM two beats pass per second, hence zeit * 2 beside zeit.
                v->controls(p, w.data(), tuning, body, zeit * 2, zeit, 120, float(schritt / rate), 0);
            }
        }
        benchmark::DoNotOptimize(l + r);
        sekunden += cpu() - c0;
        ++laeufe;
    }
    // Each iteration renders int(rate) samples, exactly one second, so the mean CPU seconds per
    // iteration are already the share of real time.
    st.counters["render/real"] = sekunden / double(laeufe);
}

// A steady voice's ramp call, at the engine's pace (every 16 samples of 48 kHz).
void RuhigeStimme(benchmark::State& st)
{
    auto w = murv::factory(0);
    float* p = w.data() + murv::kSystemA;
    // Zeroes the first value of each of the 16 route rows, which lie kRouteStride apart. It has to
    // happen before p goes to startNote and controls.
    for (int k = 0; k < 16; ++k) p[murv::vrow::kRoute + murv::vrow::kRouteStride * k] = 0;
    murv::Tuning tuning;
    murv::Body body;
    murv::SampleView sample;
    auto v = std::make_unique<murv::Voice>();
    v->startNote(1, 0, 57, 0, 57.0f, 0.8f, false, -1, p, 48000, 99, -200.0f, false, sample);
    v->controls(p, w.data(), tuning, body, 0, 0, 120, 0, 0);
    // The last control step before the loop. None follows, so the ramp calls below all work from
    // the same settings.
    v->controls(p, w.data(), tuning, body, 0, 0, 120, 1.0f / 120, 0);
    double sekunden = 0;
    int64_t laeufe = 0;
    for (auto _ : st) {
        const double c0 = cpu();
        // 3000 calls of 16 samples make 48000 samples, one second. No sample is rendered, so the
        // figure holds the ramp work alone.
        for (int i = 0; i < 3000; ++i) {
            v->subblock(p, 16);
            benchmark::ClobberMemory();
        }
        sekunden += cpu() - c0;
        ++laeufe;
    }
    st.counters["render/real"] = sekunden / double(laeufe);
}

// The physical model, vocal tract and sampler sources: one held note, one
// second of audio per iteration, driven as above. Kinds: 0 modal bar,
// 1 plucked string, 2 vocal tract, 3 sampler at unit speed, 4 sampler at 8×.
struct Probe {
    // Ten seconds at 48 kHz: noise on the left, a sine of 0.01 radians per sample (about 76 Hz) on
    // the right. The generator starts from a fixed value, so each run gets the same data; that
    // value must not be zero, because the shifts and XORs would then yield zero for ever.
    std::vector<float> l, r;
    Probe()
    {
        uint32_t x = 9;
        for (int i = 0; i < 480000; ++i) {
            x ^= x << 13; x ^= x >> 17; x ^= x << 5;
            l.push_back(float(x >> 8) * 5.96e-8f - 0.5f);
            r.push_back(std::sin(0.01f * float(i)));
        }
    }
    // Hands out pointers into the two vectors, so the Probe must outlive each view and its vectors
    // must not grow meanwhile.
    murv::SampleView view() const { return {l.data(), r.data(), int64_t(l.size()), 48000.0}; }
};

// art indexes typ unchecked and must be 0 to 4. Kinds 0 and 1 share a source type and differ in
// the algorithm; 3 and 4 share one and differ in the rate, 1 or 8. Every field is written for
// every kind, so nothing is left over from the program's own values.
void stelle(float* p, int art)
{
    const int typ[5] = {1, 1, 3, 4, 4};
    p[murv::vrow::kSourceType] = float(typ[art]);
    p[murv::vrow::kModelAlgorithm] = art == 1 ? 3.0f : 0.0f;
    p[murv::vrow::kModelDecay] = 4.0f;
    p[murv::vrow::kSampleMode] = 2;
    p[murv::vrow::kSampleRoot] = 57;
    p[murv::vrow::kSampleRate] = art == 4 ? 8.0f : 1.0f;
}

void Quelle(benchmark::State& st)
{
    const int art = int(st.range(0));
    const double rate = 48000.0;
    // The library may enter this function several times per kind while it settles the iteration
    // count; being static, the sample is built only once and outlives every voice that reads it.
    static const Probe probe;
    auto w = murv::factory(0);
    float* p = w.data() + murv::kSystemA;
    for (int k = 0; k < 16; ++k) p[murv::vrow::kRoute + murv::vrow::kRouteStride * k] = 0;
    stelle(p, art);
    murv::Tuning tuning;
    murv::Body body;
    const murv::SampleView sample = probe.view();
    auto v = std::make_unique<murv::Voice>();
    v->startNote(1, 0, 57, 0, 57.0f, 0.8f, false, -1, p, rate, 99, -200.0f, false, sample);
    v->controls(p, w.data(), tuning, body, 0, 0, 120, 0, 0);
    const int schritt = int(rate / 120.0), n = int(rate);
    double zeit = 0, sekunden = 0;
    int64_t laeufe = 0;
    for (auto _ : st) {
        const double c0 = cpu();
        float l = 0, r = 0;
        for (int i = 0; i < n; ++i) {
            if (i % 16 == 0) v->subblock(p, 16);
            v->render(p, sample, l, r);
            if ((i + 1) % schritt == 0) {
                zeit += schritt / rate;
                v->controls(p, w.data(), tuning, body, zeit * 2, zeit, 120, float(schritt / rate), 0);
            }
        }
        benchmark::DoNotOptimize(l + r);
        sekunden += cpu() - c0;
        ++laeufe;
        // A voice that has ended would make the figure look cheap, so the run is marked as an
        // error.
        if (!v->active) st.SkipWithError("voice ended");
    }
    st.counters["render/real"] = sekunden / double(laeufe);
}

// Both sends at the factory settings on noise, one second per iteration.
void Effekte(benchmark::State& st)
{
    auto w = murv::factory(0);
    auto e = std::make_unique<murv::Effects>();
    e->prepare(48000);
    e->control(w, 120, 0, 0);
    std::vector<float> rausch(48000);
    uint32_t x = 3;
    for (float& a : rausch) {
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        a = float(x >> 8) * 5.96e-8f - 0.5f;
    }
    double sekunden = 0;
    int64_t laeufe = 0;
    for (auto _ : st) {
        const double c0 = cpu();
        float s = 0;
        for (int i = 0; i < 48000; ++i) {
            // 400 samples at 48 kHz keep the control rate at 120 Hz, the pace of the voice
            // benchmarks.
            if (i % 400 == 0) e->control(w, 120, 0, 0);
            float l = rausch[size_t(i)], r = -l;
            // The two input pairs differ in level and have their channels swapped, so the sends
            // don't work on identical signals.
            e->process(0.3f * l, 0.3f * r, 0.5f * r, 0.5f * l, l, r);
            s += l + r;
        }
        benchmark::DoNotOptimize(s);
        sekunden += cpu() - c0;
        ++laeufe;
    }
    st.counters["render/real"] = sekunden / double(laeufe);
}

#ifdef QIV_MIT_PEER
// A melody of single plucked notes (one every 250 ms, held 200 ms), on the
// string voice and on Kars, in alternating rounds of the same run.
qivpeer::Muster melodie(double sekunden)
{
    qivpeer::Muster m;
    m.rate = 48000;
    m.frames = int64_t(sekunden * 48000);
    const int noten[8] = {45, 52, 57, 60, 64, 57, 52, 48};
    int k = 0;
    // A note starts only if its whole 12000-frame slot fits, so its note-off at +9600 also lies
    // inside the pattern and the events stay in time order. Four seconds are 192000 frames: 16
    // notes, the table played twice.
    for (int64_t t = 0; t + 12000 <= m.frames; t += 12000, ++k) {
        m.ereignisse.push_back({t, {0x90, uint8_t(noten[k % 8]), 100}, 3});
        m.ereignisse.push_back({t + 9600, {0x80, uint8_t(noten[k % 8]), 0}, 3});
    }
    return m;
}

void SaiteNebenKars(benchmark::State& st)
{
    std::string fehler;
    auto kars = qivpeer::macheLv2Peer("http://distrho.sf.net/plugins/Kars", 48000, 256, fehler);
    // A peer that can't be made turns the case into a skip that carries the reason, and the other
    // benchmarks still run.
    if (!kars) {
        for (auto _ : st) {}
        st.SkipWithError(("Kars skipped: " + fehler).c_str());
        return;
    }
    auto w = murv::factory(0);
    float* p = w.data() + murv::kSystemA;
    for (int k = 0; k < 16; ++k) p[murv::vrow::kRoute + murv::vrow::kRouteStride * k] = 0;
    stelle(p, 1);
    murv::Tuning tuning;
    murv::Body body;
    murv::SampleView sample;
    auto v = std::make_unique<murv::Voice>();
    // Counts samples across blocks, because the 400-sample control step doesn't fit evenly into
    // blocks of 256. The 16-sample ramp does, so the block's own index is enough for it.
    int64_t gesamt = 0;
    uint64_t serie = 0;
    qivpeer::Lauf surlow = [&](const qivpeer::Muster&, int64_t, int n, const qivpeer::MidiEreignis* ev, int nEv,
                               float* l, float* r) {
        int e = 0;
        for (int i = 0; i < n; ++i, ++gesamt) {
            // Takes all events due by sample i before that sample is rendered. e starts at 0 in
            // each call, so this relies on events sorted by a frame counted from the start of the
            // block.
            for (; e < nEv && ev[e].frame <= i; ++e) {
                const int note = ev[e].bytes[1];
                // The upper four bits of the status byte tell note-on from the rest; anything else
                // releases the voice whatever its note number, which is enough for a melody that
                // never overlaps.
                if ((ev[e].bytes[0] & 0xF0) == 0x90) {
                    v->startNote(++serie, -1, note, 0, float(note), 0.8f, false, -1, p, 48000, 7, -200, false, sample);
                    v->controls(p, w.data(), tuning, body, 0, 0, 120, 0, 0);
                } else {
                    v->off(0.5f, false);
                }
            }
            if (i % 16 == 0) v->subblock(p, 16);
            l[i] = r[i] = 0;
            v->render(p, sample, l[i], r[i]);
            if (gesamt % 400 == 399) v->controls(p, w.data(), tuning, body, 0, 0, 120, 1.0f / 120, 0);
        }
    };
    const auto muster = melodie(4.0);
    for (auto _ : st) {
        // The order in this list fixes the indices used below: 0 is Surlow, 1 is the peer.
        const auto runden = qivpeer::abwechselnd({surlow, qivpeer::laufVon(*kars)}, muster, 256, 3);
        st.counters["render/real"] = qivpeer::bester(runden, 0);
        st.counters["kars render/real"] = qivpeer::bester(runden, 1);
        st.counters["surlow/kars"] = qivpeer::rundenVerhaeltnis(runden, 0, 1);
    }
}

// The sends on stereo pink noise beside Dragonfly Hall, round by round.
void EffekteNebenDragonfly(benchmark::State& st)
{
    std::string fehler;
    auto halle = qivpeer::macheLv2Peer("https://github.com/michaelwillis/dragonfly-reverb", 48000, 256, fehler);
    if (!halle) {
        for (auto _ : st) {}
        st.SkipWithError(("Dragonfly Hall skipped: " + fehler).c_str());
        return;
    }
    auto w = murv::factory(0);
    auto e = std::make_unique<murv::Effects>();
    e->prepare(48000);
    e->control(w, 120, 0, 0);
    int64_t gesamt = 0;
    qivpeer::Lauf surlow = [&](const qivpeer::Muster& m, int64_t f0, int n, const qivpeer::MidiEreignis*, int,
                               float* l, float* r) {
        for (int i = 0; i < n; ++i, ++gesamt) {
            if (gesamt % 400 == 0) e->control(w, 120, 0, 0);
            // f0 is where this block starts in the whole pattern, while l and r are indexed from
            // the block's own start.
            const float a = m.ein[0][size_t(f0 + i)], b = m.ein[1][size_t(f0 + i)];
            // The dry signal goes into the outputs first, as process receives them by reference
            // along with the two send pairs.
            l[i] = a;
            r[i] = b;
            e->process(0.3f * a, 0.3f * b, a, b, l[i], r[i]);
        }
    };
    const auto muster = qivpeer::rauschMuster(48000, 4.0);
    for (auto _ : st) {
        const auto runden = qivpeer::abwechselnd({surlow, qivpeer::laufVon(*halle)}, muster, 256, 3);
        st.counters["render/real"] = qivpeer::bester(runden, 0);
        st.counters["dragonfly render/real"] = qivpeer::bester(runden, 1);
        st.counters["surlow/dragonfly"] = qivpeer::rundenVerhaeltnis(runden, 0, 1);
    }
}
#endif

} // namespace

// The voices' figures have targets: five repeats of at least 0.1 s each, so
// that the median stands for the voice and not for one disturbed run.
BENCHMARK(Stimme)->ArgNames({"quelle", "rate"})->Args({0, 48000})->Args({2, 48000})->Args({0, 96000})
    ->Args({2, 96000})->Unit(benchmark::kMillisecond)->MinTime(0.1)->Repetitions(5);
// DenseRange includes both ends, so it runs kinds 0 to 4, exactly the range that stelle can index.
BENCHMARK(Quelle)->ArgNames({"art"})->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(Effekte)->Unit(benchmark::kMillisecond);
#ifdef QIV_MIT_PEER
// One iteration is already a full comparison over several rounds, and a further one would merely
// overwrite the counters.
BENCHMARK(SaiteNebenKars)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EffekteNebenDragonfly)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif
BENCHMARK(RuhigeStimme)->Unit(benchmark::kMicrosecond);
BENCHMARK(Programme)->Unit(benchmark::kMicrosecond);
BENCHMARK(Einrasten)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
