// The built tarn512 bundle in the headless host opens the Surlow editor inside
// its own: the host editor grows by the Surlow window at 100 %, and closing
// leaves the plug-in running.
#include "KettenPruefstand.h"
#include "Anzeige.h"
#include "Processor.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Made before the test environment starts JUCE, tall enough for the host's
// rows above the Surlow window at 100 %.
qivtest::Anzeige gAnzeige("1800x1300x24");

KPRUEF_UMGEBUNG("surlow_bundle_editor");

pruef::Bytes surlowZustand()
{
    murv::Processor p(nullptr);
    juce::MemoryBlock m;
    p.getStateInformation(m);
    const auto* b = static_cast<const uint8_t*>(m.getData());
    return pruef::Bytes(b, b + m.getSize());
}

} // namespace

TEST(SurlowBundleEditor, OpensInsideTheHostEditor)
{
    if (!gAnzeige.bereit()) GTEST_SKIP() << "no X display: " << gAnzeige.grund();
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    kpruef::setze(*p, pruef::block({{"surlow", surlowZustand()}}, 0, {0}, {0}));
    ASSERT_TRUE(p->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> ed(p->createEditorIfNeeded());
    ASSERT_NE(ed, nullptr);
    ed->addToDesktop(0);
    ed->setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(2000);
    EXPECT_EQ(ed->getWidth(), 1440);
    EXPECT_GT(ed->getHeight(), 864);

    ed.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    juce::AudioBuffer<float> puffer(2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 4; ++b) {
        puffer.clear();
        p->processBlock(puffer, midi);
    }
    EXPECT_TRUE(kpruef::endlich(puffer));
}
