// The real Surlow editor on a private X server: the window takes the size of
// its zoom step when the screen has room, and the page it serves starts and
// runs without reporting an error.
#include "Anzeige.h"
#include "Processor.h"
#include "WebAnsicht.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Dispatches messages in slices of 20 ms between checks, since the callbacks waited for arrive
// through this thread's message loop; a plain sleep would starve them. The condition is tested
// before the clock, so one that already holds returns true at once.
bool warte(const std::function<bool()>& fertig, int ms)
{
    const auto ende = juce::Time::getMillisecondCounterHiRes() + ms;
    while (!fertig()) {
        if (juce::Time::getMillisecondCounterHiRes() > ende) return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    return true;
}

// Turns the asynchronous answer into a return value by waiting up to five seconds. A script
// failure comes back as text starting with "error ", and no answer at all as "?", so a failed
// expectation shows which one happened.
juce::String auswerten(qivweb::WebBrowserComponent& web, const juce::String& skript)
{
    juce::String ergebnis = "?";
    bool fertig = false;
    web.evaluateJavascript(skript, [&](bool ok, const juce::String& t) {
        ergebnis = ok ? t : "error " + t;
        fertig = true;
    });
    warte([&] { return fertig; }, 5000);
    return ergebnis;
}

void privatesHeim()
{
    char muster[] = "/tmp/qivsurlowanzXXXXXX";
    // Being static, the folder is made once per process and both tests share it. mkdtemp replaces
    // the X characters in the array, which is why that is writable.
    static const std::string heim = mkdtemp(muster);
    setenv("HOME", heim.c_str(), 1);
}

} // namespace

TEST(SurlowEditorAnzeige, WindowTakesItsStepOnALargeScreen)
{
    // The display has to exist before JUCE starts and outlive it. Declaring it first gives both,
    // as locals are destroyed in reverse order.
    qivtest::Anzeige anzeige("2400x1600x24");
    if (!anzeige.bereit())
        GTEST_SKIP() << "no X display: " << anzeige.grund();
    privatesHeim();
    juce::ScopedJuceInitialiser_GUI juce;
    murv::Processor proc(nullptr);
    struct Fall {
        int size, breite, hoehe;
    } faelle[] = {{100, 1440, 864}, {110, 1800, 1080}, {125, 1800, 1080}, {75, 1080, 648}};
    for (auto f : faelle) {
        std::unique_ptr<juce::AudioProcessorEditor> editor(proc.createEditor());
        qivweb::WebBrowserComponent* web = nullptr;
        for (auto* c : editor->getChildren())
            if (auto* w = dynamic_cast<qivweb::WebBrowserComponent*>(c)) web = w;
        ASSERT_NE(web, nullptr);
        editor->addToDesktop(0);
        editor->setVisible(true);
        web->rufeNativ("qiv_size", {f.size}, [](juce::var) {});
        EXPECT_EQ(editor->getWidth(), f.breite) << f.size;
        EXPECT_EQ(editor->getHeight(), f.hoehe) << f.size;
        // The page has to fill the editor after each resize, with no border left over.
        EXPECT_EQ(web->getBounds(), editor->getLocalBounds());
    }
}

TEST(SurlowEditorAnzeige, PageStartsWithoutErrors)
{
    qivtest::Anzeige anzeige;
    if (!anzeige.bereit())
        GTEST_SKIP() << "no X display: " << anzeige.grund();
    privatesHeim();
    juce::ScopedJuceInitialiser_GUI juce;
    murv::Processor proc(nullptr);
    proc.prepareToPlay(48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor(proc.createEditor());
    // Step 100 fits a 1600 x 1000 screen.
    EXPECT_EQ(editor->getWidth(), 1440);
    EXPECT_EQ(editor->getHeight(), 864);
    qivweb::WebBrowserComponent* web = nullptr;
    for (auto* c : editor->getChildren())
        if (auto* w = dynamic_cast<qivweb::WebBrowserComponent*>(c)) web = w;
    ASSERT_NE(web, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);
    // Loaded, then left to start and poll for a while.
    juce::String stand;
    // The answer may arrive with quotes around it, hence unquoted(). The last state seen stays in
    // stand for the failure message.
    const bool geladen = warte(
        [&] { return (stand = auswerten(*web, "document.readyState")).unquoted() == "complete"; }, 30000);
    ASSERT_TRUE(geladen) << "the page never finished loading: " << stand;
    // The condition never holds, so this simply keeps the message loop running for 2.5 seconds;
    // the false it returns is expected.
    warte([] { return false; }, 2500);
    EXPECT_EQ(auswerten(*web, "JSON.stringify(window.__fehler||[])").unquoted(), "[]");
    // The page built its controls from the device's description.
    EXPECT_GT(auswerten(*web, "String(document.querySelectorAll('*').length)").unquoted().getIntValue(), 100);
    editor.reset();
}
