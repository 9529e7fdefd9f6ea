// The real sequencer editor with its web view on a private X server: the
// size it opens at for QIVS and a profile device, and a stored size nobody
// can pick opening at 100 %.
#include "Anzeige.h"
#include "QivSeqEditor.h"
#include "QivSeqProcessor.h"
#include "SeqProfile.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(SeqEditorAnzeige, OpensAtItsBaseSizeForTheStoredZoom)
{
    qivtest::Anzeige anzeige;
    if (!anzeige.bereit())
        GTEST_SKIP() << "no X display: " << anzeige.grund();
    char muster[] = "/tmp/qivseqedXXXXXX";
    const std::string heim = mkdtemp(muster);
    setenv("HOME", heim.c_str(), 1);
    juce::ScopedJuceInitialiser_GUI juce;
    struct Fall {
        bool qivs;
        int gespeichert, breite, hoehe;
    };
    for (const auto& f : { Fall{ true, 100, 1280, 840 }, Fall{ false, 100, 1280, 800 }, Fall{ true, 110, 1280, 840 },
                           Fall{ false, 75, 960, 600 } }) {
        qivvst::QivSeqProcessor proc(f.qivs ? nullptr : qivvst::seqProfilLorrim());
        proc.setzeGroesse(f.gespeichert);
        auto ed = qivvst::macheQivSeqEditor(proc);
        ASSERT_NE(ed, nullptr);
        EXPECT_EQ(ed->getWidth(), f.breite) << f.qivs << " " << f.gespeichert;
        EXPECT_EQ(ed->getHeight(), f.hoehe) << f.qivs << " " << f.gespeichert;
        EXPECT_FALSE(ed->isResizable());
        ed->addToDesktop(0);
        ed->setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
        EXPECT_EQ(ed->getHeight(), f.hoehe);
        ed.reset();
    }
    std::system(("rm -rf '" + heim + "'").c_str());
}
