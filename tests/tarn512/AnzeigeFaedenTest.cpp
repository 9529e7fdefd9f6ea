// Every kernel device of the table rendering on one thread while its page's
// display poll runs on another, as an open editor does: under ThreadSanitizer
// the two share nothing but what is meant to cross (the key the bus brings and
// the transport among it).
#include "Geraete.h"
#include "KettenPruefstand.h"
#include "QivProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

KPRUEF_UMGEBUNG("anzeigefaeden");

namespace {

constexpr int kBlock = 512;

class Spielkopf : public juce::AudioPlayHead {
public:
    std::atomic<int64_t> sample { 0 };
    juce::Optional<PositionInfo> getPosition() const override
    {
        const int64_t s = sample.load();
        PositionInfo info;
        info.setIsPlaying(true);
        info.setBpm(120.0);
        info.setTimeInSamples(s);
        info.setTimeInSeconds(double(s) / 48000.0);
        info.setPpqPosition(double(s) / 24000.0);
        // Beats per bar change now and then, as a song's time signature does.
        info.setTimeSignature(TimeSignature { (s / 48000) % 2 ? 3 : 4, 4 });
        return info;
    }
};

} // namespace

TEST(AnzeigeFaeden, RenderFadenUndAnzeigeFadenJedesGeraets)
{
    static const std::vector<float> dur = { 0, 200, 400, 500, 700, 900, 1100 };
    static const std::vector<float> moll = { 0, 200, 300, 500, 700, 800, 1000 };
    int geprueft = 0;
    for (const auto& d : qivvst::modulListe()) {
        auto p = d.fabrik();
        auto* qp = dynamic_cast<qivvst::QivProcessor*>(p.get());
        if (qp == nullptr || qp->holeKern() == nullptr) continue;
        Spielkopf kopf;
        p->setPlayHead(&kopf);
        p->setPlayConfigDetails(2, 2, 48000.0, kBlock);
        p->prepareToPlay(48000.0, kBlock);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        const qivvst::Kern* kern = qp->holeKern();
        std::atomic<bool> fertig { false };
        std::thread render([&] {
            juce::AudioBuffer<float> a(2, kBlock);
            juce::MidiBuffer m;
            m.ensureSize(1 << 16);
            for (int k = 0; k < 120; ++k) {
                // The key on the bus changes every 20 blocks; the device follows it in its block.
                if (k % 20 == 0) kpruef::busSchreiben((k / 20) % 2 ? moll : dur, true, 440.0f, (k / 20 * 5) % 12);
                else kpruef::busPuls();
                m.clear();
                if (k % 4 == 0) m.addEvent(juce::MidiMessage::noteOn(1, 48 + (k * 5) % 24, (juce::uint8)100), 13);
                if (k % 4 == 2) m.addEvent(juce::MidiMessage::noteOff(1, 48 + ((k - 2) * 5) % 24), 300);
                for (int i = 0; i < kBlock; ++i) a.setSample(0, i, 0.3f * std::sin(0.05f * float(k * kBlock + i)));
                a.copyFrom(1, 0, a, 0, 0, kBlock);
                p->processBlock(a, m);
                kopf.sample += kBlock;
            }
            fertig = true;
        });
        int abfragen = 0;
        while (!fertig.load()) {
            (void)kern->anzeige();
            ++abfragen;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        render.join();
        EXPECT_GT(abfragen, 0) << d.id;
        p->setPlayHead(nullptr);
        p->releaseResources();
        p.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        ++geprueft;
    }
    EXPECT_GT(geprueft, 30);
}
