// Hettle as the device table builds it (the chain's device processor around
// the kernel): preset row 58 with ten poly notes, unison 5, Focus and Tame on,
// the loader idle; at 48 kHz (budget 0.65) and at 44.1 kHz (what the rate
// conversion adds); with the LV2 peer runner also beside synthv1.
#include "Geraete.h"
#include "QivProcessor.h"
#include "dev_hettle.h"
#ifdef QIV_MIT_PEERS
#include "Lv2Peer.h"
#include <sched.h>
#endif

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

const int kAkkord[10] = { 36, 43, 48, 52, 55, 60, 64, 67, 71, 74 };

// Counts the CPU time of the calling thread only, so waiting and work on other threads stay out;
// just the difference of two readings means anything.
double cpuSekunden()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The order matters: the processor is prepared at its rate first, then the preset is loaded, and
// the overrides come last because two of them start from the values the kernel then holds.
std::unique_ptr<qivvst::QivProcessor> geraet(double rate)
{
    auto p = qivvst::modulDef("hettle")->fabrik();
    std::unique_ptr<qivvst::QivProcessor> q(dynamic_cast<qivvst::QivProcessor*>(p.release()));
    q->setPlayConfigDetails(0, 2, rate, 512);
    q->prepareToPlay(rate, 512);
    q->setCurrentProgram(58);
    auto* k = dynamic_cast<qivvst::K_hettle*>(q->holeKern());
    auto setze = [&](int i, float v) { q->setzeRohWert(i, v, false); };
    setze(55, 0.0f); // poly
    setze(8, 5.0f);  // unison
    // A floor, not a fixed value: a preset at 0.3 is raised to 0.5, one at 0.7 stays. The same
    // goes for the next line with 0.4.
    setze(23, std::max(k->kern.leseParam(23), 0.5f));
    setze(27, std::max(k->kern.leseParam(27), 0.4f));
    setze(42, 0.0f);
    return q;
}

void Kette(benchmark::State& st)
{
    const double rate = double(st.range(0));
    auto p = geraet(rate);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    // Note n starts at sample n of this one untimed block. No note-off ever follows, so the timed
    // blocks get an empty MIDI buffer and the keys stay down.
    for (int n = 0; n < 10; ++n) m.addEvent(juce::MidiMessage::noteOn(1, kAkkord[n], juce::uint8(100)), n);
    p->processBlock(b, m);
    // Rounds down: 187 blocks at 48 kHz, 172 at 44.1 kHz. The counter divides by the audio really
    // rendered (187 * 512 / 48000 = 1.995 s), so the cut does not skew it.
    const int bloecke = int(2 * rate / 512);
    double beste = 1e9;
    for (auto _ : st) {
        juce::MidiBuffer leer;
        const double t0 = cpuSekunden();
        for (int i = 0; i < bloecke; ++i) {
            b.clear();
            p->processBlock(b, leer);
        }
        const double t = cpuSekunden() - t0;
        // Keeps the fastest pass, which is the one least disturbed by the machine.
        if (t < beste) beste = t;
        benchmark::DoNotOptimize(b.getReadPointer(0)[7]);
    }
    st.counters["render/real"] = beste / (double(bloecke) * 512 / rate);
}
BENCHMARK(Kette)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef QIV_MIT_PEERS
// The ten-note chord held and released, alternating round by round.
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
    auto p = geraet(48000);
    juce::AudioBuffer<float> b(2, 512);
    qivpeer::Lauf unser = [&](const qivpeer::Muster&, int64_t, int n, const qivpeer::MidiEreignis* ev, int nEv,
                              float* L, float* R) {
        juce::MidiBuffer m;
        // Every event goes to sample 0 of its block; its own frame is dropped.
        for (int i = 0; i < nEv; ++i) m.addEvent(ev[i].bytes, int(ev[i].laenge), 0);
        // The last flag reuses the allocation for shorter blocks. Old samples are not wiped by the
        // resize, hence the clear.
        b.setSize(2, n, false, false, true);
        b.clear();
        p->processBlock(b, m);
        std::copy(b.getReadPointer(0), b.getReadPointer(0) + n, L);
        std::copy(b.getReadPointer(1), b.getReadPointer(1) + n, R);
    };
    const qivpeer::Muster m =
        qivpeer::akkordMuster(48000, 4.0, std::vector<int>(std::begin(kAkkord), std::end(kAkkord)));
    std::vector<std::vector<qivpeer::Messung>> f;
    // Each pass overwrites f, so one iteration is enough. Index 0 below is Hettle, 1 is synthv1,
    // as listed here.
    for (auto _ : st)
        f = qivpeer::abwechselnd({ unser, qivpeer::laufVon(*peer) }, m, 512, 3);
    st.counters["render/real"] = qivpeer::bester(f, 0);
    st.counters["synthv1"] = qivpeer::bester(f, 1);
    st.counters["x_synthv1"] = qivpeer::rundenVerhaeltnis(f, 0, 1);
}
BENCHMARK(GegenSynthv1)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

int main(int argc, char** argv)
{
    // Must outlive every processor the benchmarks build, so it comes first.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
