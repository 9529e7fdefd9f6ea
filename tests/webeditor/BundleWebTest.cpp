// The web editor of a real bundle in the headless host on a private X
// server: the helper ships inside the bundle, the page loads and calls its
// device, and the host sees the result in the saved state.
#include "Anzeige.h"
#include "Lader.h"

#include <gtest/gtest.h>

TEST(BundleWeb, EditorDesGehostetenGeraetsLaedtSeineSeite)
{
    qivtest::Anzeige anzeige;
    if (!anzeige.bereit())
        GTEST_SKIP() << "no X display: " << anzeige.grund();
    juce::ScopedJuceInitialiser_GUI juce;
    const auto bundle = qivhost::bundlePfad(QIV_TESTWEB_ARTEFAKTE, "Qiv Testweb");
    ASSERT_TRUE(bundle.isDirectory());
    EXPECT_TRUE(bundle.getChildFile("Contents/x86_64-linux/qiv_webhelfer").existsAsFile());

    juce::String fehler;
    auto inst = qivhost::ladeBundle(bundle.getFullPathName(), 48000.0, 512, fehler);
    ASSERT_NE(inst, nullptr) << fehler;
    inst->prepareToPlay(48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor(inst->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);

    auto zustand = [&] {
        juce::MemoryBlock b;
        inst->getStateInformation(b);
        // The host keeps the device's block as JUCE's base-64 text inside its XML.
        if (auto xml = juce::AudioProcessor::getXmlFromBinary(b.getData(), static_cast<int>(b.getSize())))
            if (auto* teil = xml->getChildByName("IComponent")) {
                juce::MemoryBlock innen;
                if (innen.fromBase64Encoding(teil->getAllSubText().trim()))
                    b = innen;
            }
        return std::string(static_cast<const char*>(b.getData()), b.getSize());
    };
    bool gesehen = false;
    for (int t = 0; t < 20000 && !gesehen; t += 100) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        const auto z = zustand();
        const auto kopf = z.find("probe1;");
        gesehen = kopf != std::string::npos && z.find("probe,", kopf) != std::string::npos
                  && z.find("block,", kopf) != std::string::npos;
    }
    std::string lesbar;
    for (char c : zustand())
        lesbar += (c >= 32 && c < 127) ? c : '.';
    EXPECT_TRUE(gesehen) << "the page never reached its device; state: " << lesbar;
    editor.reset();
    inst->releaseResources();
    inst.reset();
}
