// The built bundle in the headless host opens the Maestrel web editor, with
// the web-view helper shipped inside the bundle.
#include "Anzeige.h"
#include "Lader.h"

#include <gtest/gtest.h>

TEST(MaestrelBundleEditor, OpensTheWebEditorAtItsBaseSize)
{
    qivtest::Anzeige anzeige;
    if (!anzeige.bereit())
        GTEST_SKIP() << "no X display: " << anzeige.grund();
    juce::ScopedJuceInitialiser_GUI juce;
    for (const char* name : { "tarn maestrel", "tarn maestrel MIDI" }) {
        SCOPED_TRACE(name);
        const auto bundle = qivhost::bundlePfad(juce::String(name) == "tarn maestrel" ? MAESTREL_ARTEFAKTE : MAESTREL_MIDI_ARTEFAKTE, name);
        ASSERT_TRUE(bundle.isDirectory());
        EXPECT_TRUE(bundle.getChildFile("Contents/x86_64-linux/qiv_webhelfer").existsAsFile());
        juce::String fehler;
        auto inst = qivhost::ladeBundle(bundle.getFullPathName(), 48000.0, 512, fehler);
        ASSERT_NE(inst, nullptr) << fehler;
        inst->prepareToPlay(48000.0, 512);
        ASSERT_TRUE(inst->hasEditor());
        std::unique_ptr<juce::AudioProcessorEditor> editor(inst->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(0);
        editor->setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(500);
        // Stored size 100 on a 1600 x 1000 screen: the base size.
        EXPECT_EQ(editor->getWidth(), 1280);
        EXPECT_EQ(editor->getHeight(), 800);
        editor.reset();
        inst->releaseResources();
        inst.reset();
    }
}
