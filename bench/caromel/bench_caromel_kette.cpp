// Caromel inside the tarn512 chain with its defaults, on pink noise, at 48 and
// 44.1 kHz, beside two delay plug-ins; and the device from its row playing the
// "Ball Chord Mix" preset at 44.1 kHz under a 120 BPM play head.
#include "EchtzeitGeraet.h"
#include "EffektKette.h"

namespace {

void BallChordMix44100(benchmark::State& st)
{
    const auto* def = qivvst::modulDef("caromel");
    if (def == nullptr) {
        st.SkipWithError("no table row");
        return;
    }
    auto p = def->fabrik();
    qivbench::Kopf120 kopf;
    p->setPlayHead(&kopf);
    constexpr int kB = 512;
    p->setPlayConfigDetails(2, 2, 44100, kB);
    p->prepareToPlay(44100, kB);
    for (int i = 0; i < p->getNumPrograms(); ++i)
        if (p->getProgramName(i) == "Ball Chord Mix")
            p->setCurrentProgram(i);
    const auto l = qivbench::rosaRauschen(44100, 1), r = qivbench::rosaRauschen(44100, 2);
    juce::AudioBuffer<float> a(2, kB);
    double t = 0, dauer = 0;
    for (auto _ : st) {
        for (int f = 0; f + kB <= 44100; f += kB) {
            // A kick-like burst on every beat, so the bounce has something to drop.
            for (int i = 0; i < kB; ++i) {
                const int64_t s = kopf.samples + i;
                const float g = (s % 22050) < 2000 ? 1.0f : 0.15f;
                a.setSample(0, i, l[size_t(f + i)] * g);
                a.setSample(1, i, r[size_t(f + i)] * g);
            }
            juce::MidiBuffer m;
            const double t0 = qivbench::threadSekunden();
            p->processBlock(a, m);
            t += qivbench::threadSekunden() - t0;
            dauer += double(kB) / 44100.0;
            kopf.samples += kB;
            benchmark::DoNotOptimize(a.getReadPointer(0)[0]);
        }
    }
    st.counters["render/real"] = t / dauer;
    p->setPlayHead(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("BallChordMix44100", BallChordMix44100)->Unit(benchmark::kMillisecond)->Iterations(3);
    return qivbench::effektKetteHaupt(argc, argv, "caromel", "Caromel in the tarn512 chain (defaults)", "Caromel chain",
                                      {{"ZamDelay", "urn:zamaudio:ZamDelay"},
                                       {"Calf Reverse Delay", "http://calf.sourceforge.net/plugins/ReverseDelay"}});
}
