// The script devices' rendering path as the chain drives it, blocks handed
// over at the pace of a live callback with a note held and the transport
// running: past the first second the rendering thread allocates nothing.
#include "Allokzaehler.h"
#include "Geraete.h"
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

KPRUEF_UMGEBUNG("skriptallok");

namespace {

// A transport that plays at 120 BPM from the first block on.
class Spielkopf : public juce::AudioPlayHead {
public:
    int64_t sample = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setBpm(120.0);
        info.setTimeInSamples(sample);
        info.setTimeInSeconds(double(sample) / 48000.0);
        info.setPpqPosition(double(sample) / 24000.0);
        info.setTimeSignature(TimeSignature { 4, 4 });
        return info;
    }
};

} // namespace

TEST(SkriptAllok, SkriptGeraeteRendernOhneAllokation)
{
    ASSERT_TRUE(qiv::allokzaehler::wirkt());
    constexpr int kBlock = 512;
    for (const char* id : { "gradel", "logrith", "ovelt", "zephal" }) {
        const qivvst::ModulDef* d = qivvst::modulDef(id);
        ASSERT_NE(d, nullptr) << id;
        auto p = d->fabrik();
        ASSERT_NE(p, nullptr) << id;
        Spielkopf kopf;
        p->setPlayHead(&kopf);
        p->setPlayConfigDetails(0, 2, 48000.0, kBlock);
        p->prepareToPlay(48000.0, kBlock);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        juce::AudioBuffer<float> a(2, kBlock);
        juce::MidiBuffer m;
        m.ensureSize(16384);
        std::size_t anzahl = 0, erste = 0;
        int noten = 0;
        const auto beginn = std::chrono::steady_clock::now();
        for (int k = 0; k < 4 * 48000 / kBlock; ++k) {
            std::this_thread::sleep_until(beginn + std::chrono::microseconds(int64_t(k) * kBlock * 1000000 / 48000));
            m.clear();
            if (k == 0) m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
            a.clear();
            qiv::allokzaehler::Zaehlung z;
            p->processBlock(a, m);
            if (kopf.sample >= 48000) {
                if (z.anzahl() > 0 && erste == 0) erste = z.ersteGroesse();
                anzahl += z.anzahl();
            }
            for (const auto e : m) noten += e.getMessage().isNoteOn();
            kopf.sample += kBlock;
        }
        EXPECT_GT(noten, 0) << id << " played nothing";
        EXPECT_EQ(anzahl, 0u) << id << ": first allocation " << erste << " bytes";
        p->setPlayHead(nullptr);
        p->releaseResources();
        p.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
}
