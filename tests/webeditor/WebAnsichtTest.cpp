// The real helper with WebKitGTK: a page served through the "juce" scheme
// calls a native function through our page bridge, scripts reach the page,
// and navigation outside the provider root is refused.
#include "Anzeige.h"
#include "WebAnsicht.h"

#include <gtest/gtest.h>

namespace {

// Runs the web component with a helper process in an X window and observes it through callbacks. A
// page is fetched from the resource provider, its script calls native functions, and their lambdas
// store what arrived in locals of the test. Meanwhile warte keeps the JUCE message loop turning
// until such a local has changed or time is up. Further tests use helpers that hang, exit or do
// not exist, and close the component while calls are still queued. The display has to be ready
// before JUCE's GUI is initialised, otherwise a test skips.
juce::String lies(const char* pfad)
{
    return juce::File(juce::String(pfad)).loadFileAsString();
}

qivweb::WebBrowserComponent::Resource als(const juce::String& text, const juce::String& mime)
{
    qivweb::WebBrowserComponent::Resource r;
    auto* p = reinterpret_cast<const std::byte*>(text.toRawUTF8());
    // The byte count leaves out the terminating null, so the page gets exactly its text. The bytes
    // are copied, which lets the caller pass a temporary.
    r.data.assign(p, p + text.getNumBytesAsUTF8());
    r.mimeType = mime;
    return r;
}

// Callbacks arrive on this thread's message loop, so a plain sleep would never let the condition
// come true. The limit counts slices of 20 ms, not measured time: 300 ms are 15 slices, and a
// condition that pumps messages itself stretches the wait. The condition is evaluated once more
// for the result, so it must bear repeated calls. With a condition that stays false this is a
// simple pause.
bool warte(const std::function<bool()>& fertig, int ms)
{
    for (int t = 0; t < ms && !fertig(); t += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return fertig();
}

// The violation listener is registered before the fetch, otherwise the report of the blocked
// address could be missed. melde receives the answer of init plus the type of the user script's
// variable, so a single call proves both the bridge and the script order. The empty catch keeps
// the expected failure of the fetch from surfacing as an unhandled rejection.
const char* kSeite = R"(<!doctype html><html><body><script type="module">
import { getNativeFunction } from "/juce/index.js";
import { checkNativeInterop } from "/juce/check_native_interop.js";
const init = getNativeFunction("qiv_init");
const melde = getNativeFunction("melde");
const blockiert = getNativeFunction("blockiert");
document.addEventListener("securitypolicyviolation", (e) => blockiert(e.blockedURI));
init().then((t) => melde(checkNativeInterop() ? t : "no bridge", typeof window.__qivTest));
fetch("https://example.invalid/daten").catch(() => {});
</script></body></html>)";

} // namespace

TEST(WebAnsicht, SeiteUeberJuceSchemaRuftNativeFunktionUndFremdeAdresseWirdAbgelehnt)
{
    qivtest::Anzeige anzeige;
    if (!anzeige.bereit())
        GTEST_SKIP() << "no X display: " << anzeige.grund();
    juce::ScopedJuceInitialiser_GUI juce;

    // The lambdas below write to these by reference; declared ahead of the component, they outlive
    // it.
    juce::StringArray pfade, blockiert;
    int grossLaenge = 0;
    juce::juce_wchar grossEnde = 0;
    juce::var gemeldet;
    using WBC = qivweb::WebBrowserComponent;
    auto optionen = WBC::Options()
                        .withNativeIntegrationEnabled()
                        .withKeepPageLoadedWhenBrowserIsHidden()
                        .withResourceProvider([&](const juce::String& p) -> std::optional<WBC::Resource> {
                            pfade.add(p);
                            // The query is part of the path handed in, so "/probe/index.html?x=1"
                            // needs a prefix match here.
                            if (p.startsWith("/probe/index.html"))
                                return als(kSeite, "text/html");
                            if (p == "/juce/index.js")
                                return als(lies(QIV_WEB_JUCE "/index.js"), "text/javascript");
                            if (p == "/juce/check_native_interop.js")
                                return als(lies(QIV_WEB_JUCE "/check_native_interop.js"), "text/javascript");
                            return std::nullopt;
                        })
                        .withNativeFunction("qiv_init",
                                            [](const juce::Array<juce::var>&, WBC::NativeFunctionCompletion c) {
                                                // The answer is a string holding JSON, not an
                                                // object; the page passes it on unparsed, which is
                                                // why the check below compares the text.
                                                c(R"({"id":"probe","name":"Probe"})");
                                            })
                        .withNativeFunction("melde",
                                            [&](const juce::Array<juce::var>& a, WBC::NativeFunctionCompletion c) {
                                                // Wraps the whole argument list in one var. It is
                                                // void until then, so isArray() doubles as the sign
                                                // that the call arrived.
                                                gemeldet = juce::var(a);
                                                c(1);
                                            })
                        .withNativeFunction("blockiert",
                                            [&](const juce::Array<juce::var>& a, WBC::NativeFunctionCompletion c) {
                                                blockiert.add(a[0].toString());
                                                c(1);
                                            })
                        .withNativeFunction("gross",
                                            [&](const juce::Array<juce::var>& a, WBC::NativeFunctionCompletion c) {
                                                // Length and last character together reveal a cut or
                                                // shifted argument without keeping a second copy of
                                                // 32 MiB.
                                                grossLaenge = a[0].toString().length();
                                                grossEnde = a[0].toString().getLastCharacter();
                                                c(grossLaenge);
                                            })
                        .withUserScript("window.__qivTest=1;")
                        .withHelper(juce::File(QIV_WEBHELFER_PFAD));

    juce::Component fenster;
    fenster.setSize(400, 300);
    WBC ansicht(optionen);
    fenster.addAndMakeVisible(ansicht);
    ansicht.setBounds(0, 0, 400, 300);
    juce::StringArray geladen, abgelehnt;
    ansicht.beiGeladen = [&](const juce::String& u) { geladen.add(u); };
    ansicht.beiAbgelehnt = [&](const juce::String& u) { abgelehnt.add(u); };
    // Navigation is requested before the window is on the desktop; the page has to load all the
    // same.
    ansicht.goToURL(WBC::adresseFuer("/probe/index.html?x=1"));
    fenster.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    fenster.setVisible(true);

    // Start-up is awaited separately from the page call, so a failure shows which stage was not
    // reached.
    ASSERT_TRUE(warte([&] { return ansicht.helferLaeuft(); }, 3000)) << "helper did not start";
    ASSERT_TRUE(warte([&] { return gemeldet.isArray(); }, 20000)) << "page call never arrived; requests: "
                                                                 << pfade.joinIntoString(" ");
    ASSERT_EQ(gemeldet.size(), 2);
    EXPECT_EQ(gemeldet[0].toString(), R"({"id":"probe","name":"Probe"})");
    EXPECT_EQ(gemeldet[1].toString(), "number"); // the user script ran before the page
    EXPECT_TRUE(pfade.contains("/probe/index.html?x=1"));
    EXPECT_NE(ansicht.eingebettet(), nullptr);
    // The page's own request to the network is stopped before it leaves.
    ASSERT_TRUE(warte([&] { return blockiert.size() > 0; }, 5000));
    EXPECT_EQ(blockiert[0], "https://example.invalid/daten");

    // A script reaches the page and its value comes back.
    juce::String wert;
    bool fertig = false;
    // The value of the last expression comes back as text: 100 + 1 gives "101".
    ansicht.evaluateJavascript("window.__qivStufen={wirksam:100};window.__qivStufen.wirksam+1",
                               [&](bool ok, const juce::String& e) {
                                   // Storing ok instead of true makes a failed script run into the
                                   // timeout.
                                   fertig = ok;
                                   wert = e;
                               });
    ASSERT_TRUE(warte([&] { return fertig; }, 5000));
    EXPECT_EQ(wert, "101");

    // A large argument (a dropped file in Base64) crosses whole, and so does its answer.
    fertig = false;
    // The argument has 33554431 times "A" and a final "Z", 33554432 characters in all. The native
    // answer arrives through a promise, so it is parked in a window variable, and the trailing 1
    // gives the script a plain result at once.
    ansicht.evaluateJavascript("window.Juce.getNativeFunction('gross')('A'.repeat(32*1024*1024-1)+'Z')"
                               ".then(function(n){window.__qivGross=n;});1",
                               [&](bool ok, const juce::String&) { fertig = ok; });
    ASSERT_TRUE(warte([&] { return grossLaenge > 0; }, 30000));
    EXPECT_EQ(grossLaenge, 32 * 1024 * 1024);
    EXPECT_EQ(grossEnde, 'Z');
    wert = {};
    // The promise may resolve later than the native call, so the page is asked again until it
    // reports 33554432; "||0" yields 0 before that. Each round waits for its own answer with a
    // nested warte.
    ASSERT_TRUE(warte(
        [&] {
            bool da = false;
            ansicht.evaluateJavascript("window.__qivGross||0", [&](bool ok, const juce::String& e) {
                da = true;
                wert = e;
            });
            warte([&] { return da; }, 2000);
            return wert == juce::String(32 * 1024 * 1024);
        },
        10000));

    // Hidden, the page still answers.
    ansicht.setVisible(false);
    fertig = false;
    ansicht.evaluateJavascript("document.title='versteckt';1", [&](bool ok, const juce::String&) { fertig = ok; });
    EXPECT_TRUE(warte([&] { return fertig; }, 5000));
    ansicht.setVisible(true);

    // The page may not leave the provider root.
    ansicht.evaluateJavascript("location.href='https://example.invalid/x';");
    ASSERT_TRUE(warte([&] { return abgelehnt.size() > 0; }, 5000));
    EXPECT_EQ(abgelehnt[0], "https://example.invalid/x");
    ansicht.goToURL("file:///etc/passwd");
    // The first refused address stays in the list, hence the wait for a second entry. Navigation
    // started by the host is held to the same rule as that of the page.
    ASSERT_TRUE(warte([&] { return abgelehnt.size() > 1; }, 5000));
    EXPECT_EQ(abgelehnt[1], "file:///etc/passwd");
    fenster.removeFromDesktop();
}

TEST(WebAnsicht, HaengenderOderFehlenderHelferHaeltDenEditorNichtAuf)
{
    qivtest::Anzeige anzeige;
    if (!anzeige.bereit())
        GTEST_SKIP() << "no X display: " << anzeige.grund();
    juce::ScopedJuceInitialiser_GUI juce;
    using WBC = qivweb::WebBrowserComponent;
    struct Fall {
        const char* was;
        juce::File helfer;
    };
    // One helper starts but does not respond, one exits at once, and one cannot be started because
    // its path does not exist.
    for (const auto& f : { Fall{ "hanging", juce::File(QIV_STUMMER_HELFER) }, Fall{ "dying", juce::File("/bin/false") },
                           Fall{ "missing", juce::File("/nirgends/qiv_webhelfer") } }) {
        juce::Component fenster;
        fenster.setSize(200, 100);
        auto ansicht = std::make_unique<WBC>(WBC::Options().withNativeIntegrationEnabled().withHelper(f.helfer));
        fenster.addAndMakeVisible(*ansicht);
        ansicht->setBounds(0, 0, 200, 100);
        bool ende = false;
        ansicht->beiHelferEnde = [&] { ende = true; };
        ansicht->goToURL(WBC::adresseFuer("/x"));
        fenster.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        fenster.setVisible(true);
        // A fixed pause that gives the helper time to start or to exit before scripts are sent.
        warte([] { return false; }, 300);
        // Enough script to fill any pipe buffer of a helper that never reads.
        const juce::String gross = "var x='" + juce::String::repeatedString("a", 1 << 20) + "';";
        int antworten = 0;
        // Eight scripts of a little over 1 MiB each. The calls run on the message thread, so a
        // blocking write to the helper would freeze the editor here.
        for (int i = 0; i < 8; ++i)
            ansicht->evaluateJavascript(gross, [&](bool, const juce::String&) { ++antworten; });
        warte([] { return false; }, 200);
        // Answers are demanded just for the helper that exits: its end must be reported and all
        // eight callbacks must run, whatever their ok flag says.
        if (std::string(f.was) == "dying") {
            EXPECT_TRUE(warte([&] { return ende; }, 3000)) << f.was;
            EXPECT_EQ(antworten, 8) << "scripts sent to a dead helper must fail, not wait forever";
        }
        // Measures destruction alone, because closing the editor must not wait on a helper that
        // fails to respond.
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        ansicht.reset();
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - t0, 2500.0) << f.was;
        fenster.removeFromDesktop();
    }
}

// Closing an editor right after its embedded window moved: JUCE has queued a
// call for the embedder by then, which must not run on a deleted one.
TEST(WebAnsicht, SchliessenGleichNachGroessenwechselStuerztNicht)
{
    qivtest::Anzeige anzeige;
    if (!anzeige.bereit())
        GTEST_SKIP() << "no X display: " << anzeige.grund();
    juce::ScopedJuceInitialiser_GUI juce;
    using WBC = qivweb::WebBrowserComponent;
    // The last pump of a round lasts 2 to 7 ms depending on runde, so closing hits different
    // amounts of work still queued.
    for (int runde = 0; runde < 16; ++runde) {
        juce::Component fenster;
        fenster.setSize(300, 200);
        auto ansicht = std::make_unique<WBC>(WBC::Options().withHelper(juce::File(QIV_WEBHELFER_PFAD)));
        fenster.addAndMakeVisible(*ansicht);
        ansicht->setBounds(0, 0, 300, 200);
        ansicht->goToURL("about:blank");
        fenster.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        fenster.setVisible(true);
        // Without an embedded window the size changes below would have nothing to move.
        ASSERT_TRUE(warte([&] { return ansicht->eingebettet() != nullptr; }, 20000)) << runde;
        for (int i = 0; i < 4; ++i) {
            // Sizes run from 300x200 to 330x230; the first equals the current one, so the real
            // changes begin with the second step.
            fenster.setSize(300 + 10 * i, 200 + 10 * i);
            ansicht->setBounds(fenster.getLocalBounds());
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2 + runde % 6);
        }
        ansicht.reset();
        // Calls queued before the reset get their turn now, which is the moment this test is
        // about. Without this pause they might not run within the round.
        warte([] { return false; }, 100);
        fenster.removeFromDesktop();
    }
    // There is no value to compare: getting here without a crash is the result.
    SUCCEED();
}
