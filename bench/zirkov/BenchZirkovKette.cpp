// Zirkov in the tarn512 chain at 44.1 kHz playing "Dense grid" (16 points,
// many voices at once) with the transport at 120 BPM. Its logic runs on wall
// time, so blocks are paced in real time; the audio counter is the calling
// thread's CPU time in processBlock over the audio time, the second counter
// the CPU time of every other thread (logic, loader, folder worker) over the
// wall time.
#include "PanthalProcessor.h"
#include "QivProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

double cpu(clockid_t uhr)
{
    timespec t {};
    clock_gettime(uhr, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Kopf final : juce::AudioPlayHead {
    double rate = 44100.0;
    int64_t probe = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying(true);
        p.setBpm(120.0);
        p.setTimeInSamples(probe);
        p.setPpqPosition(double(probe) / rate * 2.0);
        return p;
    }
};

struct Kette {
    static constexpr int kBlock = 512;
    explicit Kette(double r) : rate(r), h(true)
    {
        kopf.rate = r;
        h.fuegeEin("zirkov", -1);
        h.setPlayHead(&kopf);
        h.prepareToPlay(rate, kBlock);
        spiele(0.6, nullptr);
        if (auto* q = dynamic_cast<qivvst::QivProcessor*>(h.proc(0)))
            for (int i = 0; i < q->getNumPrograms(); ++i)
                if (q->getProgramName(i) == "Dense grid") q->setCurrentProgram(i);
        spiele(0.8, nullptr);
    }
    ~Kette() { h.setPlayHead(nullptr); }
    // Paced blocks; adds the calling thread's CPU time in processBlock.
    void spiele(double sekunden, double* audioCpu)
    {
        juce::MidiBuffer m;
        const int bloecke = int(sekunden * rate / kBlock);
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < bloecke; ++b) {
            const double t0 = cpu(CLOCK_THREAD_CPUTIME_ID);
            m.clear();
            h.processBlock(a, m);
            if (audioCpu) *audioCpu += cpu(CLOCK_THREAD_CPUTIME_ID) - t0;
            benchmark::DoNotOptimize(a.getReadPointer(0)[0]);
            kopf.probe += kBlock;
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t((b + 1) * kBlock * 1e6 / rate)));
        }
    }
    double rate;
    Kopf kopf;
    qivvst::PanthalProcessor h;
    juce::AudioBuffer<float> a {2, kBlock};
};

void DenseGridInDerKette44100(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Kette k(44100.0);
    double audio = 0, andere = 0, wand = 0, spitze = 0;
    for (auto _ : st) {
        const double s = 1.0;
        const double p0 = cpu(CLOCK_PROCESS_CPUTIME_ID), t0 = cpu(CLOCK_THREAD_CPUTIME_ID);
        const auto w0 = std::chrono::steady_clock::now();
        double a = 0;
        k.spiele(s, &a);
        const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        andere += (cpu(CLOCK_PROCESS_CPUTIME_ID) - p0) - (cpu(CLOCK_THREAD_CPUTIME_ID) - t0);
        audio += a;
        wand += w;
        spitze = std::max(spitze, double(k.a.getMagnitude(0, Kette::kBlock)));
    }
    const double audioZeit = double(st.iterations()) * int(1.0 * 44100.0 / Kette::kBlock) * Kette::kBlock / 44100.0;
    st.counters["render/real"] = audio / audioZeit;
    st.counters["logik+lader/wand"] = andere / wand;
    st.counters["pegel"] = spitze;
}
BENCHMARK(DenseGridInDerKette44100)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
