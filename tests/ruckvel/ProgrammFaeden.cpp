// Programs changed on another thread while the audio thread renders: the gain
// trim of the loud programs reaches the engine only through the audio thread's
// parameter hand-over, never by a store from the program thread.
#include "Geraete.h"
#include "QivProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct JuceUmgebung : ::testing::Environment {
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
const auto* const kUmgebung = ::testing::AddGlobalTestEnvironment(new JuceUmgebung);

TEST(RuckvelProgrammFaeden, TrimKommtUeberDenAudioFaden)
{
    const qivvst::ModulDef* d = qivvst::modulDef("ruckvel");
    ASSERT_NE(d, nullptr);
    auto roh = d->fabrik();
    auto* p = dynamic_cast<qivvst::QivProcessor*>(roh.get());
    ASSERT_NE(p, nullptr);
    p->setPlayConfigDetails(2, 2, 48000.0, 256);
    p->prepareToPlay(48000.0, 256);

    std::atomic<bool> fertig{false};
    std::atomic<int> wechsel{0};
    // the loud programs carry a trim; 34 carries none
    const int programme[] = {33, 34, 38, 35, 44, 0, 37};
    std::thread programm([&] {
        for (int i = 0; !fertig.load(); ++i) {
            p->setCurrentProgram(programme[i % 7]);
            wechsel.fetch_add(1);
            std::this_thread::yield();
        }
    });
    juce::AudioBuffer<float> b(2, 256);
    juce::MidiBuffer m;
    for (int n = 0; n < 300 || wechsel.load() < 50; ++n) {
        b.clear();
        b.setSample(0, 0, 0.5f);
        b.setSample(1, 0, 0.5f);
        p->processBlock(b, m);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(b.getSample(c, i)));
    }
    fertig.store(true);
    programm.join();

    // The last program's trimmed gain is what the engine renders with: after a
    // reset the device plays an impulse as one that loaded the program alone.
    auto spiele = [&](qivvst::QivProcessor& g, float ungetrimmt = 0) {
        g.setCurrentProgram(38);
        if (ungetrimmt > 0)
            for (int i = 0; i < g.holeKern()->anzahlParam(); ++i)
                if (std::strcmp(g.holeKern()->param(i)->id, "gain") == 0) g.setzeRohWert(i, ungetrimmt, false);
        b.clear();
        g.processBlock(b, m);
        g.reset();
        std::vector<float> aus;
        for (int n = 0; n < 40; ++n) {
            b.clear();
            if (n == 0) b.setSample(0, 0, 1.0f);
            g.processBlock(b, m);
            aus.insert(aus.end(), b.getReadPointer(0), b.getReadPointer(0) + 256);
        }
        return aus;
    };
    const std::vector<float> nachWechseln = spiele(*p);
    p->releaseResources();
    auto frisch = [&](float ungetrimmt) {
        auto roh2 = d->fabrik();
        auto* q = dynamic_cast<qivvst::QivProcessor*>(roh2.get());
        EXPECT_NE(q, nullptr);
        if (q == nullptr) return std::vector<float>{};
        q->setPlayConfigDetails(2, 2, 48000.0, 256);
        q->prepareToPlay(48000.0, 256);
        const std::vector<float> aus = spiele(*q, ungetrimmt);
        q->releaseResources();
        return aus;
    };
    const std::vector<float> allein = frisch(0);
    EXPECT_EQ(nachWechseln, allein);
    // and the trim is heard: the program's own gain plays differently
    EXPECT_NE(allein, frisch(21.1f));
    float spitze = 0;
    for (float x : allein) spitze = std::max(spitze, std::fabs(x));
    EXPECT_GT(spitze, 0.0f);
}

} // namespace
