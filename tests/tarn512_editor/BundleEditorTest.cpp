// The tarn512 bundle as a DAW opens it: its editor comes up at the size of
// the empty chain with the browser closed.
#include "EditorUmgebung.h"
#include "Lader.h"

#include <gtest/gtest.h>

TEST(HostEditorBundle, LeereKetteOeffnetIn1280x512)
{
    EDITOR_BRAUCHT_ANZEIGE();
    const auto pfad = qivhost::bundlePfad(TARN512_ARTEFAKTE, "tarn512");
    juce::String fehler;
    auto p = qivhost::ladeBundle(pfad.getFullPathName(), 48000.0, 256, fehler);
    ASSERT_NE(p, nullptr) << fehler;
    ASSERT_TRUE(p->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> ed(p->createEditorIfNeeded());
    ASSERT_NE(ed, nullptr);
    edpruef::pumpe(50);
    EXPECT_EQ(ed->getWidth(), 1280);
    EXPECT_EQ(ed->getHeight(), 512);
    p->editorBeingDeleted(ed.get());
    ed.reset();
    edpruef::pumpe(20);
}
