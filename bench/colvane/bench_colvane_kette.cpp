// Colvane as the device table builds it: eight held voices of row 64 through
// the device processor at 48 kHz (no fit running), beside synthv1 on the same
// chords round by round; and the same device at 44.1 kHz, where the
// processor's rate conversion comes on top.
#include "Geraete.h"
#include "QivProcessor.h"
#include "dev_colvane.h"
#ifdef QIV_MIT_PEERS
#include "Lv2Peer.h"
#include <sched.h>
#endif

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

// Both measurements take their pitches from here: gehalten strikes them itself, GegenSynthv1
// passes them to akkordMuster.
const std::vector<int> kAcht = { 48, 52, 55, 59, 62, 64, 67, 71 };

// Reads the calling thread's CPU clock, so time spent waiting or in other threads is not counted.
// Only the difference of two readings on the same thread means anything.
double cpuSekunden()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Hands back a device already prepared for the given rate and blocks of up to 512 samples, on
// program 64. The factory's pointer is released into the unique_ptr of the derived type, so there
// is one owner.
std::unique_ptr<qivvst::QivProcessor> geraet(double rate)
{
    auto p = qivvst::modulDef("colvane")->fabrik();
    std::unique_ptr<qivvst::QivProcessor> g(dynamic_cast<qivvst::QivProcessor*>(p.release()));
    g->setPlayConfigDetails(g->getTotalNumInputChannels(), 2, rate, 512);
    g->prepareToPlay(rate, 512);
    g->setCurrentProgram(64);
    return g;
}

// Eight held voices, rendered for four seconds after the first block.
double gehalten(double rate)
{
    auto p = geraet(rate);
    // processBlock takes its input and leaves its output in the same buffer, so it needs the
    // larger of the input count and the two outputs.
    juce::AudioBuffer<float> b(std::max(2, p->getTotalNumInputChannels()), 512);
    juce::MidiBuffer m;
    // Note n falls on sample n, so the eight strikes sit at samples 0 to 7 of the first block,
    // which runs before the clock starts.
    for (size_t n = 0; n < kAcht.size(); ++n) m.addEvent(juce::MidiMessage::noteOn(1, kAcht[n], juce::uint8(100)), int(n));
    b.clear();
    p->processBlock(b, m);
    // Rounded down to whole blocks: 375 at 48 kHz, but 344 at 44.1 kHz (344.5 before rounding),
    // about 3.994 s. The divisor below therefore uses the block count, not 4.0.
    const int bloecke = int(4.0 * rate / 512);
    juce::MidiBuffer leer;
    const double t0 = cpuSekunden();
    for (int i = 0; i < bloecke; ++i) {
        // The buffer still holds the last output, which would otherwise go back in as input.
        b.clear();
        p->processBlock(b, leer);
    }
    benchmark::DoNotOptimize(b.getReadPointer(0)[7]);
    return (cpuSekunden() - t0) / (double(bloecke) * 512 / rate);
}

void AchtStimmen48k(benchmark::State& st)
{
    double beste = 1e9;
    for (auto _ : st) beste = std::min(beste, gehalten(48000));
    st.counters["render/real"] = beste;
}
void AchtStimmen44k(benchmark::State& st)
{
    // Both rates are measured within each iteration, so slow drift of the machine touches both.
    // x_48k divides the two minima, which may stem from different iterations.
    double beste = 1e9, beste48 = 1e9;
    for (auto _ : st) {
        beste = std::min(beste, gehalten(44100));
        beste48 = std::min(beste48, gehalten(48000));
    }
    st.counters["render/real"] = beste;
    st.counters["x_48k"] = beste / beste48;
}
BENCHMARK(AchtStimmen48k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AchtStimmen44k)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef QIV_MIT_PEERS
qivpeer::Lauf laufVon(qivvst::QivProcessor& p)
{
    auto puffer = std::make_shared<juce::AudioBuffer<float>>(std::max(2, p.getTotalNumInputChannels()), 512);
    return [&p, puffer](const qivpeer::Muster&, int64_t, int n, const qivpeer::MidiEreignis* ev, int nEv, float* L,
                        float* R) {
        juce::MidiBuffer m;
        // Every event is placed at sample 0 of its block; its own frame is not used.
        for (int i = 0; i < nEv; ++i) m.addEvent(ev[i].bytes, ev[i].laenge, 0);
        puffer->setSize(puffer->getNumChannels(), n, false, false, true);
        puffer->clear();
        p.processBlock(*puffer, m);
        std::copy(puffer->getReadPointer(0), puffer->getReadPointer(0) + n, L);
        std::copy(puffer->getReadPointer(1), puffer->getReadPointer(1) + n, R);
    };
}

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
    const qivpeer::Muster m = qivpeer::akkordMuster(48000, 4.0, kAcht);
    std::vector<std::vector<qivpeer::Messung>> f;
    for (auto _ : st) f = qivpeer::abwechselnd({ laufVon(*p), qivpeer::laufVon(*peer) }, m, 512, 3);
    st.counters["render/real"] = qivpeer::bester(f, 0);
    st.counters["synthv1"] = qivpeer::bester(f, 1);
    st.counters["x_synthv1"] = qivpeer::rundenVerhaeltnis(f, 0, 1);
}
BENCHMARK(GegenSynthv1)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

BENCHMARK_MAIN();
