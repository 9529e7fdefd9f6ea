// The real Maestrel editor on a private X server: it opens at the size its
// stored zoom gives, its page starts once, then only polls until an edit
// sends the section list.
#include "Anzeige.h"
#include "MaestrelProcessor.h"
#include "MaestrelWebEditor.h"
#include "WebAnsicht.h"
#include "WebHelfer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

bool warte(const std::function<bool()>& fertig, int ms)
{
    for (int t = 0; t < ms && !fertig(); t += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return fertig();
}

} // namespace

TEST(MaestrelEditorAnzeige, OpensAtTheStoredSizeAndStartsThePageOnce)
{
    qivtest::Anzeige anzeige;
    if (!anzeige.bereit())
        GTEST_SKIP() << "no X display: " << anzeige.grund();
    char muster[] = "/tmp/qivmaestrelXXXXXX";
    const std::string heim = mkdtemp(muster);
    setenv("HOME", heim.c_str(), 1);
    juce::ScopedJuceInitialiser_GUI juce;
    {
        qivvst::MaestrelProcessor proc;
        proc.setzeEditorGroesse(75);
        std::unique_ptr<juce::AudioProcessorEditor> editor(proc.createEditor());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 960);
        EXPECT_EQ(editor->getHeight(), 600);
        EXPECT_FALSE(editor->isResizable());
        editor->addToDesktop(0);
        editor->setVisible(true);
        const int vorher = qivvst::maestrelseite::initAufrufe();
        qivvst::maestrelseite::rufProtokoll().clear();
        const bool gestartet = warte([&] { return qivvst::maestrelseite::initAufrufe() > vorher; }, 30000);
        EXPECT_TRUE(gestartet) << "the page never called mstl_init";
        warte([] { return false; }, 1500);
        EXPECT_EQ(qivvst::maestrelseite::initAufrufe(), vorher + 1);
        {
            const auto& start = qivvst::maestrelseite::rufProtokoll();
            ASSERT_GE(start.size(), 2);
            EXPECT_EQ(start[0], "mstl_init");
            EXPECT_EQ(start[1], "mstl_songs");
        }

        // The song list opens with every template in its group.
        qivweb::WebBrowserComponent* web = nullptr;
        for (auto* c : editor->getChildren())
            if (auto* w = dynamic_cast<qivweb::WebBrowserComponent*>(c)) web = w;
        ASSERT_NE(web, nullptr);
        juce::String liste = "?";
        web->evaluateJavascript("document.querySelector('#songname').click();"
                                "document.querySelectorAll('.qiv-liste-gruppe').length+','+"
                                "document.querySelectorAll('.qiv-liste-eintrag').length",
                                [&](bool ok, const juce::String& t) { liste = ok ? t : "error " + t; });
        warte([&] { return liste != "?"; }, 5000);
        EXPECT_EQ(liste.unquoted(), "22,310");

        // Left idle, the page only started and then polls every 100 ms.
        auto& log = qivvst::maestrelseite::rufProtokoll();
        log.clear();
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        warte([] { return false; }, 2000);
        const auto idle = log;
        // a loaded machine stretches the wait: count against the time it took
        const double ms = juce::Time::getMillisecondCounterHiRes() - t0;
        int polls = 0;
        for (const auto& n : idle) {
            EXPECT_EQ(n, "mstl_poll");
            polls += n == "mstl_poll";
        }
        EXPECT_GE(polls, 6);
        EXPECT_LE(polls, int(ms / 100.0) + 2) << ms << " ms";

        // A new section sends the whole list once and nothing else.
        log.clear();
        web->evaluateJavascript("window.__maestrel.neuerAbschnitt(5)");
        warte([&] { return proc.abschnitte().size() == 1; }, 3000);
        warte([] { return false; }, 600);
        int sendungen = 0;
        for (const auto& n : log) sendungen += n == "mstl_sections";
        EXPECT_EQ(sendungen, 1);
        for (const auto& n : log) EXPECT_TRUE(n == "mstl_poll" || n == "mstl_sections") << n;
        ASSERT_EQ(proc.abschnitte().size(), 1u);
        EXPECT_EQ(proc.abschnitte()[0].startTakt, 5);

        // A picture of each tab, kept beside the test for a look by eye.
        if (std::system("command -v import > /dev/null 2>&1") == 0) {
            const juce::File ordner(MAESTREL_BILDER);
            ordner.createDirectory();
            for (int tab = 0; tab < 5; ++tab) {
                web->evaluateJavascript("window.__maestrel.zeigeTab(" + juce::String(tab) + ")");
                const auto bild = ordner.getChildFile("tab_" + juce::String(tab) + ".png");
                const auto befehl = "import -window root '" + bild.getFullPathName() + "'";
                // A loaded machine draws late: a blank root (a few hundred bytes
                // of PNG) is taken again until the page shows, for up to 30 s.
                for (int versuch = 0; versuch < 60; ++versuch) {
                    warte([] { return false; }, 500);
                    bild.deleteFile();
                    EXPECT_EQ(std::system(befehl.toRawUTF8()), 0);
                    if (bild.getSize() > 1000) break;
                }
                EXPECT_GT(bild.getSize(), 1000) << bild.getFullPathName();
            }
        }
        editor.reset();
    }
    {
        // 150 % does not fit this 1600 x 1000 screen with its frame: the next step that fits.
        qivvst::MaestrelProcessor proc;
        proc.setzeEditorGroesse(150);
        std::unique_ptr<juce::AudioProcessorEditor> editor(proc.createEditor());
        const int z = qivvst::wirksameGroesse(*editor, 150, 1280, 800);
        EXPECT_LT(z, 150);
        EXPECT_EQ(editor->getWidth(), z * 1280 / 100);
        EXPECT_EQ(editor->getHeight(), z * 8);
        editor.reset();
    }
    juce::File(heim).deleteRecursively();
}
