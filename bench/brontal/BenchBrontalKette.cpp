// Brontal with the host around it: a linked six-string strum with glides
// through the kernel every 250 ms, and Brontal in the tarn512 chain with six
// held voices at 44.1 kHz (with what the rate conversion adds) and at 48 kHz.
#include "BrontalIntern.h"
#include "PanthalProcessor.h"
#include "QivProcessor.h"
#include "RaskelSchreiber.h"
#include "dev_brontal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

// Counts the calling thread only: time spent waiting or in other threads does not enter the
// results.
double cpuSekunden()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

qivtarn::Note note(int p)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(p);
    n.staerke = 100;
    return n;
}

void GelinkterAnschlagAlle250ms(benchmark::State& st)
{
    auto hub = std::make_shared<qivvst::RaskelHub>();
    std::unique_ptr<qivvst::Kern> k;
    {
        // The kernel is built while v is alive and v ends right after, so the hub has to be on
        // offer at the moment of construction.
        qivvst::HubVeroeffentlichung v(nullptr, hub);
        k = qivvst::macheKern_brontal();
    }
    k->vorbereiten(1024);
    k->setzeParam(18, 1.0f); // Snap
    // The writer gets a plain pointer; the shared pointer above keeps the hub alive for the whole
    // run.
    brtest::RaskelSchreiber w { hub.get() };
    w.snap = 100;
    w.kopf(2, 10);
    const int akkord[2][6] = { { 40, 45, 50, 55, 59, 64 }, { 43, 47, 50, 55, 59, 67 } };
    float l[256], r[256];
    double sekunden = 0;
    int block = 0, schlag = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b, ++block) {
            if (block % 47 == 0) { // 250 ms = 46.9 blocks
                // The two chords alternate and differ on three strings (40 to 43, 45 to 47, 64 to
                // 67), while the other three repeat their pitch.
                const auto& a = akkord[schlag++ % 2];
                // All six notes go into the hub with their string numbers before the kernel
                // receives any of them, so the link data is already there when the notes arrive.
                for (int s = 0; s < 6; ++s) w.note(a[s], 100, s);
                for (int s = 0; s < 6; ++s) k->note(note(a[s]));
            }
            k->rechne(l, r, 256);
        }
        benchmark::DoNotOptimize(l[0]);
        sekunden += cpuSekunden() - t0;
    }
    // Integer division gives 187 blocks, or 47872 frames, so a pass is 0.997 s of audio and not a
    // full second.
    st.counters["render/real"] = sekunden / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}

// A host chain holding one Brontal. The constructor sets the raw values, prepares the chain and
// then sends six notes without note-offs, so sekunde() can be called repeatedly on sounding
// voices.
struct Kette {
    explicit Kette(double r) : rate(r), h(true)
    {
        h.fuegeEin("brontal", -1);
        // Six voices, bowed so that all six sound for the whole measurement.
        if (auto* q = dynamic_cast<qivvst::QivProcessor*>(h.proc(0))) {
            q->setzeRohWert(12, 6.0f, false);
            q->setzeRohWert(5, 2.0f, false);
        }
        h.prepareToPlay(rate, kBlock);
        juce::MidiBuffer m;
        for (int i = 0; i < 6; ++i) m.addEvent(juce::MidiMessage::noteOn(1, 40 + 5 * i, juce::uint8(100)), i);
        h.processBlock(a, m);
    }
    // Voices sounding now, read from the engine.
    int klingend()
    {
        auto* q = dynamic_cast<qivvst::QivProcessor*>(h.proc(0));
        auto* k = q ? dynamic_cast<qivvst::K_brontal*>(q->holeKern()) : nullptr;
        auto* b = k ? dynamic_cast<qivtarn::brontal::Brontal*>(&k->eng()) : nullptr;
        int n = 0;
        if (b)
            for (const auto& v : b->st) n += v.aktiv > 0;
        return n;
    }
    double sekunde()
    {
        juce::MidiBuffer m;
        const int bloecke = int(rate) / kBlock;
        const double t0 = cpuSekunden();
        for (int b = 0; b < bloecke; ++b) {
            h.processBlock(a, m);
            benchmark::DoNotOptimize(a.getReadPointer(0)[0]);
        }
        // Scales the whole blocks to exactly one second: at 44.1 kHz 86 blocks are 44032 frames,
        // so the time is multiplied by 44100/44032.
        return (cpuSekunden() - t0) * rate / double(bloecke * kBlock);
    }
    static constexpr int kBlock = 512;
    double rate;
    qivvst::PanthalProcessor h;
    juce::AudioBuffer<float> a { 2, kBlock };
};

void SechsStimmenInDerKette44100(benchmark::State& st)
{
    // Must be declared before the chains, so that JUCE is running when they are built and until
    // they are destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    Kette umgesetzt(44100.0), direkt(48000.0);
    double tu = 0, td = 0;
    for (auto _ : st) {
        // Taking turns within one loop exposes both chains to similar machine conditions, which
        // matters because their difference is reported.
        tu += umgesetzt.sekunde();
        td += direkt.sekunde();
    }
    const double n = double(st.iterations());
    st.counters["render/real"] = tu / n;
    st.counters["direkt48k/real"] = td / n;
    st.counters["umsetzung/real"] = (tu - td) / n;
    // The smaller count is reported, so a voice lost in either chain shows: 6 and 5 give 5.
    st.counters["stimmen"] = std::min(umgesetzt.klingend(), direkt.klingend());
}

} // namespace

// The minimum of the three repetitions is the one least disturbed by other load.
BENCHMARK(GelinkterAnschlagAlle250ms)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
BENCHMARK(SechsStimmenInDerKette44100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
