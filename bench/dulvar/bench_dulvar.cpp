// Dulvar render cost: the engine at its defaults with a strike every 250 ms
// (full and eco kernel), and the device inside the tarn512 chain at 44.1 kHz
// with what the conversion to and from 48 kHz adds. Render CPU time / audio time.
#include "DulvarInstrument.h"
#ifndef QIV_NUR_ENGINE
#include "PanthalProcessor.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double cpuSekunden()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

constexpr int kStueck = 1024;
constexpr int kStuecke = 47; // about one second per iteration

qivtarn::Note schlag(int i)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(40 + (i * 7) % 48);
    n.staerke = 100;
    return n;
}

void engine(benchmark::State& st, bool eco)
{
    auto e = qivtarn::macheDulvar();
    if (eco) e->setzeParam(e->paramIndex("eco"), 1.0f);
    std::vector<float> l(kStueck), r(kStueck);
    long frame = 0;
    int n = 0;
    double sekunden = 0;
    for (auto _ : st) {
        for (int b = 0; b < kStuecke; ++b) {
            // Strikes every 12000 frames, at their offset inside the piece.
            const long naechster = ((frame + 11999) / 12000) * 12000;
            if (naechster < frame + kStueck) e->note(schlag(n++), int(naechster - frame));
            const double t0 = cpuSekunden();
            e->rechne(l.data(), r.data(), kStueck);
            sekunden += cpuSekunden() - t0;
            benchmark::DoNotOptimize(l[0]);
            frame += kStueck;
        }
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * kStuecke * kStueck / 48000.0);
}

void EngineVoll(benchmark::State& st) { engine(st, false); }
void EngineEco(benchmark::State& st) { engine(st, true); }

#ifndef QIV_NUR_ENGINE
struct Kette {
    explicit Kette(double r) : rate(r), h(true)
    {
        h.fuegeEin("dulvar", -1);
        h.prepareToPlay(rate, kBlock);
    }
    // One second of audio with a strike every 250 ms; this thread's CPU time for it.
    double sekunde()
    {
        const int bloecke = int(rate) / kBlock;
        const int abstand = int(rate / 4);
        double t = 0;
        for (int b = 0; b < bloecke; ++b, zeit += kBlock) {
            juce::MidiBuffer m;
            const long naechster = ((zeit + abstand - 1) / abstand) * abstand;
            if (naechster < zeit + kBlock)
                m.addEvent(juce::MidiMessage::noteOn(1, 40 + (n++ * 7) % 48, juce::uint8(100)), int(naechster - zeit));
            const double t0 = cpuSekunden();
            h.processBlock(a, m);
            t += cpuSekunden() - t0;
            benchmark::DoNotOptimize(a.getReadPointer(0)[0]);
        }
        return t * rate / double(bloecke * kBlock);
    }
    static constexpr int kBlock = 512;
    double rate;
    qivvst::PanthalProcessor h;
    juce::AudioBuffer<float> a { 2, kBlock };
    long zeit = 0;
    int n = 0;
};

void Kette44100(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Kette umgesetzt(44100.0), direkt(48000.0);
    double tu = 0, td = 0;
    for (auto _ : st) {
        tu += umgesetzt.sekunde();
        td += direkt.sekunde();
    }
    const double n = double(st.iterations());
    st.counters["render/real"] = tu / n;
    st.counters["direkt48k/real"] = td / n;
    st.counters["umsetzung/real"] = (tu - td) / n;
}
#endif

// On a shared machine the smallest of the repetitions is the figure that counts.
double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(EngineVoll)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(EngineEco)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
#ifndef QIV_NUR_ENGINE
BENCHMARK(Kette44100)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ComputeStatistics("min", kleinster);
#endif

} // namespace

BENCHMARK_MAIN();
