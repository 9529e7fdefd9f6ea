// The device web editor on a real screen: its page comes through the
// "juce" scheme, calls qiv_init through our page bridge, fetches a kernel
// block, and hears the zoom steps the editor pushes.
#include "Anzeige.h"
#include "ProbeKern.h"
#include "QivEditor.h"
#include "QivProcessor.h"
#include "WebAnsicht.h"
#include "WebHelfer.h"

#include <gtest/gtest.h>

namespace {

// Pumps the JUCE message loop in 20 ms slices, as page calls are only delivered while it runs. The
// last check after the loop counts what arrived in the final slice.
bool warte(const std::function<bool()>& fertig, int ms)
{
    for (int t = 0; t < ms && !fertig(); t += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return fertig();
}

// Searches from the newest entry back, so a key sent twice yields its latest value. The pointer
// reaches into the log's vector and holds only until the next entry is added, so use it before
// pumping again.
const std::string* finde(const qivtest::ProbeLog& log, const std::string& schluessel)
{
    for (auto it = log.extras.rbegin(); it != log.extras.rend(); ++it)
        if (it->first == schluessel)
            return &it->second;
    return nullptr;
}

} // namespace

TEST(EditorAnzeige, SeiteLaedtRuftInitUndHoertDieStufen)
{
    // Declared before the JUCE initialiser, so the display exists when JUCE starts and outlives it
    // on the way out.
    qivtest::Anzeige anzeige;
    if (!anzeige.bereit())
        GTEST_SKIP() << "no X display: " << anzeige.grund();
    char muster[] = "/tmp/qivanzeigeXXXXXX";
    const std::string heim = mkdtemp(muster);
    setenv("HOME", heim.c_str(), 1);
    juce::ScopedJuceInitialiser_GUI juce;

    auto log = std::make_shared<qivtest::ProbeLog>();
    qivvst::GeraetInfo info;
    info.fabrik = [log] { return qivtest::macheProbeKern(log, false, true); };
    info.id = "dulvar";
    info.name = "Probe";
    info.midi = true;
    {
        // This scope destroys editor and processor before their HOME folder is deleted below.
        qivvst::QivProcessor proc(info);
        auto editor = qivvst::makeQivEditor(proc);
        qivweb::WebBrowserComponent* web = nullptr;
        for (auto* c : editor->getChildren())
            if (auto* w = dynamic_cast<qivweb::WebBrowserComponent*>(c))
                web = w;
        ASSERT_NE(web, nullptr);
        juce::StringArray abgelehnt;
        web->beiAbgelehnt = [&](const juce::String& u) { abgelehnt.add(u); };
        editor->addToDesktop(0);
        editor->setVisible(true);

        // The first wait allows 20 s because it covers the browser's start and the page load;
        // later waits need only a round trip.
        ASSERT_TRUE(warte([&] { return finde(*log, "probe") != nullptr; }, 20000))
            << "the page never called qiv_init through /juce/index.js";
        const auto init = juce::JSON::parse(juce::String(*finde(*log, "probe")));
        EXPECT_EQ(init["id"].toString(), "dulvar");
        EXPECT_EQ(init["params"].size(), 3);
        ASSERT_TRUE(warte([&] { return finde(*log, "block") != nullptr; }, 5000));
        // The number 3 went from the page to the kernel's hole(3), which formats this text.
        EXPECT_EQ(*finde(*log, "block"), "{\"block\":3}");

        // After qiv_init the watcher pushes the steps again; the page reports them.
        ASSERT_TRUE(warte([&] { return finde(*log, "stufen") != nullptr; }, 5000));
        const auto stufen = juce::JSON::parse(juce::String(*finde(*log, "stufen")));
        EXPECT_EQ(stufen["stufen"].size(), 4);
        EXPECT_EQ(static_cast<int>(stufen["wirksam"]),
                  qivvst::wirksameGroesse(*editor, proc.zoom(), 1200, 760));

        // A drag highlight reaches the page's own handler.
        auto* ziel = dynamic_cast<juce::FileDragAndDropTarget*>(editor.get());
        ASSERT_NE(ziel, nullptr);
        ziel->fileDragEnter({}, 0, 0);
        ASSERT_TRUE(warte([&] { return finde(*log, "abwurf_licht") != nullptr; }, 5000));
        EXPECT_EQ(*finde(*log, "abwurf_licht"), "1");

        web->evaluateJavascript("location.href='https://example.invalid/weg'");
        ASSERT_TRUE(warte([&] { return abgelehnt.size() > 0; }, 5000));
        EXPECT_EQ(abgelehnt[0], "https://example.invalid/weg");

        // A second file chooser replaces the first; the first call still gets its answer.
        int ersteAntworten = 0, zweiteAntworten = 0;
        // Starts as a text no answer uses, so an empty answer can be told from none.
        juce::var erste = "unanswered";
        web->rufeNativ("qiv_datei", {}, [&](juce::var v) {
            erste = v;
            ++ersteAntworten;
        });
        web->rufeNativ("qiv_datei", { juce::var("zirkov_dir") }, [&](juce::var) { ++zweiteAntworten; });
        // The condition never holds, so this pumps the full 200 ms and gives a premature second
        // answer time to show up.
        warte([] { return false; }, 200);
        EXPECT_EQ(ersteAntworten, 1);
        EXPECT_EQ(erste.toString(), "");
        EXPECT_EQ(zweiteAntworten, 0);
        // Closing the editor must answer the chooser still open; the counters captured by
        // reference are still alive here.
        editor.reset();
        EXPECT_EQ(zweiteAntworten, 1);
    }
    juce::File(heim).deleteRecursively();
}
