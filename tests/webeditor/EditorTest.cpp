// The device web editor without a screen: its resource provider, its native
// functions against a real device processor, and file drops.
#include "ProbeKern.h"
#include "QivEditor.h"
#include "QivProcessor.h"
#include "WebAnsicht.h"
#include "WebHelfer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using qivweb::WebBrowserComponent;

// No screen: every zoom step fits; the support folders live in a test folder.
struct Umgebung : ::testing::Environment {
    // GoogleTest runs this before the first test, so DISPLAY and HOME are settled before a fixture
    // starts JUCE or builds a processor. mkdtemp fills in the X characters in place, which is why
    // the template is a writable array.
    void SetUp() override
    {
        unsetenv("DISPLAY");
        char muster[] = "/tmp/qivwebeditorXXXXXX";
        wurzel = mkdtemp(muster);
        setenv("HOME", wurzel.c_str(), 1);
    }
    void TearDown() override { juce::File(wurzel).deleteRecursively(); }
    std::string wurzel;
};
// The initialiser matters for its side effect: it registers the environment before main runs the
// tests. GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const kUmgebung = ::testing::AddGlobalTestEnvironment(new Umgebung);

// Records what a host would hear from the processor, in order of arrival. Nothing resets it
// between baue() calls, so a test clears the lists or compares with an earlier count.
struct Beobachter : juce::AudioProcessorListener {
    void audioProcessorParameterChanged(juce::AudioProcessor*, int i, float) override { geaendert.push_back(i); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& d) override
    {
        // Counts only notices that carry the state flag alone; a preset change that also sets the
        // program flag is left to the counter below.
        if (d.nonParameterStateChanged && !d.parameterInfoChanged && !d.programChanged && !d.latencyChanged)
            zustand++;
        if (d.programChanged)
            programm++;
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int i) override { beginn.push_back(i); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int i) override { ende.push_back(i); }
    std::vector<int> geaendert, beginn, ende;
    int zustand = 0, programm = 0;
};

// Builds a processor around the probe kernel, opens its editor and calls the page's native
// functions directly, without a page. Tests call baue() first, then ruf(), and read the effects
// from the processor, the log, the listener and the recorded scripts.
class Geraet : public ::testing::Test {
protected:
    // Replaces the whole device. The editor goes before the processor it refers to, and the fresh
    // log keeps entries of an earlier device out of later checks. The listener is attached before
    // the editor opens.
    void baue(const std::string& id, bool folge = false, bool instrument = true)
    {
        editor.reset();
        proc.reset();
        log = std::make_shared<qivtest::ProbeLog>();
        qivvst::GeraetInfo info;
        // The factory captures this local copy instead of the fixture, so it keeps its own log
        // even after a later baue() has replaced the member.
        auto l = log;
        info.fabrik = [l, folge, instrument] { return qivtest::macheProbeKern(l, folge, instrument); };
        info.id = id;
        info.name = "Probe " + id;
        info.midi = instrument;
        proc = std::make_unique<qivvst::QivProcessor>(info);
        proc->addListener(&beob);
        oeffne();
    }
    // Opens a new editor on the same processor, which shows what survives closing the window. For
    // a device without a page no child matches and web stays null, so check it before ruf().
    void oeffne()
    {
        editor.reset();
        editor = qivvst::makeQivEditor(*proc);
        web = nullptr;
        for (auto* c : editor->getChildren())
            if (auto* w = dynamic_cast<WebBrowserComponent*>(c))
                web = w;
        // The hook is set after the editor is built, so scripts sent during construction are not
        // recorded.
        if (web != nullptr)
            web->beiSkript = [this](const juce::String& s) { skripte.add(s); };
    }
    // The editor closes while the listener is still attached. The null check is for tests that
    // never call baue().
    void TearDown() override
    {
        editor.reset();
        if (proc)
            proc->removeListener(&beob);
    }
    // Calls a native function and expects its answer before rufeNativ returns, since the count is
    // checked right after and the callback refers to locals. A function that answers later, as
    // qiv_datei does, cannot be tested through this.
    juce::var ruf(const juce::String& name, juce::Array<juce::var> args = {})
    {
        juce::var antwort;
        int anzahl = 0;
        EXPECT_TRUE(web->rufeNativ(name, args, [&](juce::var v) {
            antwort = v;
            ++anzahl;
        })) << name;
        EXPECT_EQ(anzahl, 1) << name << " must answer exactly once";
        return antwort;
    }
    // Lists property names in the order they were added, so comparing the joined text pins the
    // order of the keys as well as their presence. Anything but an object gives an empty list.
    static juce::StringArray schluessel(const juce::var& v)
    {
        juce::StringArray s;
        if (auto* o = v.getDynamicObject())
            for (auto& p : o->getProperties())
                s.add(p.name.toString());
        return s;
    }

    // Members are destroyed from the bottom up: the editor before its processor, the processor
    // before its listener, and JUCE last. Keep this order when adding members.
    juce::ScopedJuceInitialiser_GUI juce;
    Beobachter beob;
    std::shared_ptr<qivtest::ProbeLog> log;
    std::unique_ptr<qivvst::QivProcessor> proc;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    WebBrowserComponent* web = nullptr;
    juce::StringArray skripte;
};

// The resource is raw bytes with a length and no terminator, so the size has to be passed along.
juce::String alsText(const WebBrowserComponent::Resource& r)
{
    return juce::String::fromUTF8(reinterpret_cast<const char*>(r.data.data()), static_cast<int>(r.data.size()));
}

} // namespace

TEST_F(Geraet, RessourcenDesEditors)
{
    baue("dulvar");
    ASSERT_NE(web, nullptr);
    struct Fall {
        const char* pfad;
        const char* mime; // null: not found
        const char* beginn;
    };
    // The query is cut before the lookup, a doubled leading slash is accepted, and the folder name
    // is case-sensitive. "/__hole/3?t=9" asks the kernel for block 3, while "abc" is no number and
    // reads as block 0. An empty path gives the host page, but a bare "/dulvar" gives nothing.
    const Fall faelle[] = {
        { "/dulvar/index.html?x=1", "text/html", "<!doctype html>" },
        { "//dulvar/index.html", "text/html", "<!doctype html>" },
        { "/?a", "text/html", "<!doctype html><html><head><title>host" },
        { "", "text/html", "<!doctype html><html><head><title>host" },
        { "/DULVAR/index.html", nullptr, "" },
        { "/dulvar", nullptr, "" },
        { "/__hole/3?t=9", "application/json", "{\"block\":3}" },
        { "/__hole/abc", "application/json", "{\"block\":0}" },
        { "/juce/index.js", "text/javascript", "// Page side" },
        { "/amblet/adapter.js", "text/javascript", "window.ambletAdapter" },
    };
    for (const auto& f : faelle) {
        const auto r = web->holeRessource(f.pfad);
        if (f.mime == nullptr) {
            EXPECT_FALSE(r.has_value()) << f.pfad;
            continue;
        }
        ASSERT_TRUE(r.has_value()) << f.pfad;
        EXPECT_EQ(r->mimeType, f.mime) << f.pfad;
        EXPECT_TRUE(alsText(*r).startsWith(f.beginn)) << f.pfad << ": " << alsText(*r).substring(0, 40);
    }
    // The extension is matched without regard to case, and a name without one falls back to plain
    // bytes.
    EXPECT_EQ(qivvst::webseite::mimeFuer("/a/b.PNG"), "image/png");
    EXPECT_EQ(qivvst::webseite::mimeFuer("/a/schrift.ttf"), "font/ttf");
    EXPECT_EQ(qivvst::webseite::mimeFuer("/a/b.svg"), "image/svg+xml");
    EXPECT_EQ(qivvst::webseite::mimeFuer("/a/b.css"), "text/css");
    EXPECT_EQ(qivvst::webseite::mimeFuer("/a/b"), "application/octet-stream");
}

TEST_F(Geraet, EditorWahlUndGroessen)
{
    struct Fall {
        const char* id;
        bool webEditor;
        int breite, hoehe;
        bool groesseVeraenderbar;
    };
    // The loop asks for zoom 200, but the fixed-size pages stop at the 150 step: 1200 x 760
    // becomes 1800 x 1140. "amblet" opens at 1664 x 916 whatever the zoom and can be resized.
    // "ohneseite" has no page and gets JUCE's generic editor.
    const Fall faelle[] = {
        { "dulvar", true, 1200 * 150 / 100, 760 * 150 / 100, false }, // no screen: the top step fits
        { "amblet", true, 1664, 916, true },
        { "zirkov", true, 1200 * 150 / 100, 760 * 150 / 100, false },
        { "ohneseite", false, 0, 0, true },
    };
    for (const auto& f : faelle) {
        baue(f.id);
        proc->setzeZoom(200);
        // baue() has already opened an editor at the default zoom; reopening makes a new one start
        // from the zoom just set.
        oeffne();
        if (!f.webEditor) {
            EXPECT_EQ(web, nullptr) << f.id;
            EXPECT_NE(dynamic_cast<juce::GenericAudioProcessorEditor*>(editor.get()), nullptr) << f.id;
            continue;
        }
        ASSERT_NE(web, nullptr) << f.id;
        EXPECT_EQ(editor->getWidth(), f.breite) << f.id;
        EXPECT_EQ(editor->getHeight(), f.hoehe) << f.id;
        EXPECT_EQ(editor->isResizable(), f.groesseVeraenderbar) << f.id;
        EXPECT_EQ(web->getBounds(), editor->getLocalBounds()) << f.id;
    }
    // The loop ended on a device without a page, so web is null until this rebuild.
    baue("amblet");
    auto* grenzen = editor->getConstrainer();
    ASSERT_NE(grenzen, nullptr);
    EXPECT_EQ(grenzen->getMinimumWidth(), 480);
    EXPECT_EQ(grenzen->getMaximumHeight(), 1600);
    // Compares names and order in one text; adding or moving a native function means changing this
    // list too.
    EXPECT_EQ(web->funktionsNamen().joinIntoString(","),
              "qiv_init,qiv_poll,qiv_set,qiv_griff,qiv_preset,qiv_log,qiv_snap,qiv_extra,qiv_start,qiv_datei,"
              "qiv_drop,qiv_hole,qiv_zustand,qiv_size,qiv_scope,qiv_look");
    EXPECT_TRUE(web->startSkript().contains("window.requestAnimationFrame=function(f){var d=false;"));
}

TEST_F(Geraet, InitUndPollTragenIhreSchluessel)
{
    baue("dulvar", true, true);
    // The answer is a string holding JSON, not an object, so it is parsed before its keys can be
    // read.
    const auto init = juce::JSON::parse(ruf("qiv_init").toString());
    EXPECT_EQ(schluessel(init).joinIntoString(","),
              "dev_taste,id,name,effekt,params,presets,preset,follow,root,groesse,bus,instrument");
    EXPECT_EQ(init["id"].toString(), "dulvar");
    EXPECT_EQ(init["name"].toString(), "Probe dulvar");
    EXPECT_FALSE(static_cast<bool>(init["effekt"]));
    ASSERT_EQ(init["params"].size(), 3);
    EXPECT_EQ(schluessel(init["params"][0]).joinIntoString(","), "id,min,max,start,exp,wert");
    EXPECT_EQ(init["params"][2]["id"].toString(), "form");
    EXPECT_DOUBLE_EQ(static_cast<double>(init["params"][2]["start"]), 0.25);
    // The escapes are the UTF-8 bytes of the umlaut, and the second one ends at "l", which is no
    // hex digit. The preset name must come through unharmed.
    EXPECT_EQ(init["presets"][1].toString(), juce::String::fromUTF8("K\xc3\xa4lte"));
    EXPECT_EQ(static_cast<int>(init["follow"]), 1);
    EXPECT_EQ(static_cast<int>(init["groesse"]), 100);
    EXPECT_EQ(static_cast<int>(init["bus"]), 0);
    // The answer must stay on a single line.
    EXPECT_FALSE(ruf("qiv_init").toString().contains("\n"));

    struct Fall {
        std::string anzeige;
        const char* schluessel;
        const char* anz;
    };
    // Empty display text leaves "anz" out altogether, while text that is not valid JSON keeps the
    // key with the value null. Valid text is parsed and written anew, so -2e3 comes back as
    // -2000.0. The last row nests 300 arrays, which is refused for its depth although its brackets
    // balance.
    const Fall faelle[] = {
        { "", "w,pegel,laeuft,bpm,ppq,preset,follow,root,bus,busFolgt", nullptr },
        { "{\"rev\":3,\"t\":[1,2]}", "w,pegel,laeuft,bpm,ppq,preset,follow,root,bus,busFolgt,anz", "{\"rev\": 3, \"t\": [1, 2]}" },
        { "{kaputt", "w,pegel,laeuft,bpm,ppq,preset,follow,root,bus,busFolgt,anz", "null" },
        // Any JSON value is embedded; trailing text makes it no JSON at all.
        { "42", "w,pegel,laeuft,bpm,ppq,preset,follow,root,bus,busFolgt,anz", "42" },
        { "\"x\"", "w,pegel,laeuft,bpm,ppq,preset,follow,root,bus,busFolgt,anz", "\"x\"" },
        { "true", "w,pegel,laeuft,bpm,ppq,preset,follow,root,bus,busFolgt,anz", "true" },
        { " [1.5, -2e3, {}] \n", "w,pegel,laeuft,bpm,ppq,preset,follow,root,bus,busFolgt,anz", "[1.5, -2000.0, {}]" },
        { "{\"a\":1}garbage", "w,pegel,laeuft,bpm,ppq,preset,follow,root,bus,busFolgt,anz", "null" },
        { "{\"a\":1} {}", "w,pegel,laeuft,bpm,ppq,preset,follow,root,bus,busFolgt,anz", "null" },
        { "{'a':1}", "w,pegel,laeuft,bpm,ppq,preset,follow,root,bus,busFolgt,anz", "null" },
        { "[01]", "w,pegel,laeuft,bpm,ppq,preset,follow,root,bus,busFolgt,anz", "null" },
        { "[1,]", "w,pegel,laeuft,bpm,ppq,preset,follow,root,bus,busFolgt,anz", "null" },
        { "\"a\\q\"", "w,pegel,laeuft,bpm,ppq,preset,follow,root,bus,busFolgt,anz", "null" },
        { std::string(300, '[') + std::string(300, ']'), "w,pegel,laeuft,bpm,ppq,preset,follow,root,bus,busFolgt,anz", "null" },
    };
    for (const auto& f : faelle) {
        // The kernel reads this field from the shared log on each request, so the next poll sees
        // it without a rebuild.
        log->anzeige = f.anzeige;
        const auto text = ruf("qiv_poll").toString();
        const auto poll = juce::JSON::parse(text);
        EXPECT_EQ(schluessel(poll).joinIntoString(","), f.schluessel) << f.anzeige;
        if (f.anz != nullptr) {
            // Compares the value after it is written out again on one line, so spacing in the poll
            // text does not matter.
            EXPECT_EQ(juce::JSON::toString(poll["anz"], true), f.anz) << text;
        }
        // A broken display text must not spoil the rest of the answer: the three parameter values
        // are still there.
        EXPECT_EQ(poll["w"].size(), 3);
    }

    // Without the instrument flag the device reports itself as an effect, and -1 stands for having
    // no bus, where an instrument starts at 0.
    baue("hettle", false, false);
    const auto effekt = juce::JSON::parse(ruf("qiv_init").toString());
    EXPECT_TRUE(static_cast<bool>(effekt["effekt"]));
    EXPECT_EQ(static_cast<int>(effekt["bus"]), -1);
    EXPECT_EQ(static_cast<int>(effekt["follow"]), 0);
}

TEST_F(Geraet, SetzenUndGriffe)
{
    baue("dulvar");
    // With the value missing the call still answers 1 but changes nothing: the parameter stays at
    // its start of 0.5 and the host hears no change.
    EXPECT_EQ(static_cast<int>(ruf("qiv_set", { 0 })), 1);
    EXPECT_TRUE(beob.geaendert.empty());
    EXPECT_FLOAT_EQ(proc->rohWert(0), 0.5f);

    // A value set with no gesture held brings its own begin and end, so the host sees a complete
    // edit.
    ruf("qiv_set", { 0, 0.75 });
    EXPECT_FLOAT_EQ(proc->rohWert(0), 0.75f);
    EXPECT_EQ(beob.beginn, std::vector<int>{ 0 });
    EXPECT_EQ(beob.ende, std::vector<int>{ 0 });

    beob.beginn.clear();
    beob.ende.clear();
    // Taking hold twice opens one gesture, and letting go twice below closes it once; the host
    // must see matched pairs.
    ruf("qiv_griff", { 2, 1 });
    ruf("qiv_griff", { 2, 1 });
    EXPECT_EQ(beob.beginn, std::vector<int>{ 2 });
    ruf("qiv_set", { 2, -1.0 });
    EXPECT_EQ(beob.beginn, std::vector<int>{ 2 }); // inside the held gesture
    EXPECT_TRUE(beob.ende.empty());
    ruf("qiv_griff", { 2, 0 });
    ruf("qiv_griff", { 2, 0 });
    EXPECT_EQ(beob.ende, std::vector<int>{ 2 });

    // Closing the editor ends what the page still holds.
    beob.beginn.clear();
    beob.ende.clear();
    ruf("qiv_griff", { 0, 1 });
    ruf("qiv_griff", { 1, true });
    // Both gestures begun above are still open here, the second one started with a boolean instead
    // of 1.
    editor.reset();
    EXPECT_EQ(beob.beginn, (std::vector<int>{ 0, 1 }));
    EXPECT_EQ(beob.ende, (std::vector<int>{ 0, 1 }));
}

TEST_F(Geraet, PresetExtraStartUndZustand)
{
    baue("dulvar", true);
    ruf("qiv_preset", { 1 });
    EXPECT_EQ(proc->getCurrentProgram(), 1);
    // 0.9 is the first value of the kernel's second preset.
    EXPECT_FLOAT_EQ(proc->rohWert(0), 0.9f);
    EXPECT_GE(beob.programm, 1);
    // The kernel has two presets, so index 7 is ignored and program 1 stays selected.
    ruf("qiv_preset", { 7 });
    EXPECT_EQ(proc->getCurrentProgram(), 1);

    // The preset calls may already have raised the counter, so only the rise from here on is
    // checked.
    const int vorher = beob.zustand;
    ruf("qiv_extra", { juce::var("farbe"), 3 });
    ASSERT_EQ(log->extras.size(), 1u);
    EXPECT_EQ(log->extras[0], (std::pair<std::string, std::string>("farbe", "3")));
    EXPECT_GT(beob.zustand, vorher) << "the host must hear that the project changed";
    // The keys bus, root and follow set host parameters and do not reach the kernel. Out-of-range
    // numbers are clamped: 7 becomes index 3, and 15 becomes index 11.
    ruf("qiv_extra", { juce::var("bus"), 7 });
    EXPECT_EQ(proc->busParam()->getIndex(), 3);
    ruf("qiv_extra", { juce::var("root"), 15 });
    EXPECT_EQ(proc->grundParam()->getIndex(), 11);
    ruf("qiv_extra", { juce::var("follow"), 0 });
    EXPECT_FALSE(proc->folgeParam()->get());
    ruf("qiv_extra", { juce::var("nurEins") });
    // Still the one entry from "farbe": the three parameter keys went elsewhere, and a key without
    // a value is dropped.
    EXPECT_EQ(log->extras.size(), 1u);

    EXPECT_EQ(static_cast<int>(ruf("qiv_start")), 1);
    EXPECT_EQ(static_cast<int>(ruf("qiv_start", { juce::var("zu") })), 0);
    // The start card's state belongs to the processor, so a card once closed stays closed in a new
    // editor.
    oeffne();
    EXPECT_EQ(static_cast<int>(ruf("qiv_start")), 0);

    // The probe kernel writes only the keys it received, which confirms again that "farbe" was the
    // sole one.
    EXPECT_EQ(ruf("qiv_zustand").toString(), "probe1;farbe,");
    EXPECT_EQ(ruf("qiv_hole", { 4 }).toString(), "{\"block\":4}");
    EXPECT_EQ(ruf("qiv_hole").toString(), "{\"block\":0}");
    EXPECT_EQ(static_cast<int>(ruf("qiv_log", { juce::var("x"), 1 })), 1);
    EXPECT_EQ(static_cast<int>(ruf("qiv_snap")), 1);

    baue("hettle");
    ruf("qiv_extra", { juce::var("bus"), 2 }); // no channel parameter: goes nowhere
    EXPECT_TRUE(log->extras.empty());
}

TEST_F(Geraet, GroesseUndStufen)
{
    baue("dulvar");
    struct Fall {
        juce::Array<juce::var> args;
        int zoom, breite, hoehe;
    };
    // Rows build on each other, since zoom and base size carry over. 30 is raised to 50, giving
    // 600 x 380. 250 is cut to 200 and the base 100 x 100 raised to 320 x 200, but the largest
    // step is 150, hence 480 x 300. 77 is kept as the wish while the window uses step 75: 1000 x
    // 500 becomes 750 x 375.
    const Fall faelle[] = {
        { { 30 }, 50, 1200 * 50 / 100, 760 * 50 / 100 },
        { { 250, 100, 100 }, 200, 480, 300 },
        { { 100, 900 }, 100, 320, 200 }, // two arguments keep the base
        { {}, 100, 320, 200 },
        { { 77, 1000, 500 }, 77, 750, 375 },
    };
    for (const auto& f : faelle) {
        skripte.clear();
        // The answer is the stored wish, not the step in effect: the second row answers 200 while
        // the window shows 150.
        EXPECT_EQ(static_cast<int>(ruf("qiv_size", f.args)), f.zoom);
        EXPECT_EQ(proc->zoom(), f.zoom);
        EXPECT_EQ(editor->getWidth(), f.breite) << f.zoom;
        EXPECT_EQ(editor->getHeight(), f.hoehe) << f.zoom;
        // One script goes out per call, even for the row without arguments that changes nothing.
        ASSERT_EQ(skripte.size(), 1);
        EXPECT_TRUE(skripte[0].startsWith("window.__qivStufen={\"wirksam\":"));
        EXPECT_TRUE(skripte[0].endsWith(";if(window.qivStufenNeu)window.qivStufenNeu();"));
    }

    // An unchanged step text goes out once unless forced; qiv_init clears it.
    juce::String letzter;
    skripte.clear();
    // The caller keeps the last text sent. It starts empty, so the first call sends; the second
    // builds the same text and stays silent. Forcing sends it regardless, and zoom 150 below makes
    // a different text.
    qivvst::sendeStufen(web, *editor, 100, 1200, 760, letzter, false);
    qivvst::sendeStufen(web, *editor, 100, 1200, 760, letzter, false);
    EXPECT_EQ(skripte.size(), 1);
    qivvst::sendeStufen(web, *editor, 100, 1200, 760, letzter, true);
    EXPECT_EQ(skripte.size(), 2);
    qivvst::sendeStufen(web, *editor, 150, 1200, 760, letzter, false);
    EXPECT_EQ(skripte.size(), 3);
}

TEST_F(Geraet, ScopeLaengen)
{
    baue("dulvar");
    struct Fall {
        juce::Array<juce::var> args;
        int laenge;
    };
    // The requested length is held between 16 and 2048, and no argument means 512.
    for (const auto& f : { Fall{ { 5 }, 16 }, Fall{ { 100000 }, 2048 }, Fall{ {}, 512 }, Fall{ { 100 }, 100 } }) {
        const auto text = ruf("qiv_scope", f.args).toString();
        const auto v = juce::JSON::parse(text);
        EXPECT_EQ(schluessel(v).joinIntoString(","), "aus,ein,noten,rate");
        EXPECT_EQ(v["aus"].size(), f.laenge);
        EXPECT_EQ(v["ein"].size(), f.laenge);
        EXPECT_EQ(v["noten"].size(), 0);
        // The fixture never calls prepareToPlay, so this is the rate reported before a host has
        // set one.
        EXPECT_EQ(static_cast<double>(v["rate"]), 48000.0);
    }
}

//==============================================================================
class Abwurf : public Geraet {
protected:
    // Clears what an interrupted run may have left, then creates the files anew. Each holds just
    // "x", so the outcomes in the drop table rest on names and on being a folder, not on content.
    void SetUp() override
    {
        ordner = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("abwurf_test");
        ordner.deleteRecursively();
        ASSERT_TRUE(ordner.getChildFile("proben").createDirectory());
        for (auto* n : { "kick.WAV", "notiz.txt", "fit.json", "snare.flac", "ohne" })
            ASSERT_TRUE(ordner.getChildFile(n).replaceWithText("x"));
    }
    // The base closes the editor first, so the folder goes only once no editor is using it.
    void TearDown() override
    {
        Geraet::TearDown();
        ordner.deleteRecursively();
    }
    juce::String p(const char* n) const { return ordner.getChildFile(n).getFullPathName(); }
    juce::File ordner;
};

TEST_F(Abwurf, NativeAbwuerfeNachGeraet)
{
    using Extras = std::vector<std::pair<std::string, std::string>>;
    struct Fall {
        const char* id;
        std::vector<const char*> dateien;
        bool interessiert;
        // The pairs are in the order the kernel must receive them. A null file name stands for a
        // value that is not a path.
        std::vector<std::pair<const char*, const char*>> erwartet; // key, file name
    };
    // What counts depends on the device: "colvane" takes a .json file that "scrivel" refuses.
    // Extensions match in either case, as kick.WAV shows. From several files the first suitable
    // one is used, so "tamberl" skips two and takes snare.flac. A missing file or one without an
    // extension counts for nothing.
    const Fall faelle[] = {
        { "clippet", { "proben" }, true, { { "abwurf", "proben" } } },
        { "clippet", { "notiz.txt" }, false, {} },
        { "hettle", { "kick.WAV" }, true, { { "sample", "kick.WAV" } } },
        { "hettle", { "proben" }, true, { { "abwurf", "proben" } } },
        { "colvane", { "fit.json" }, true, { { "sample", "fit.json" } } },
        { "scrivel", { "fit.json" }, false, {} },
        { "tamberl", { "notiz.txt", "fit.json", "snare.flac" }, true, { { "abwurf", "snare.flac" } } },
        { "mammet", { "fehlt.wav", "ohne" }, false, {} },
        { "cantil", { "proben" }, true, { { "satzwahl", nullptr }, { "abwurf", "proben" } } },
        { "dulvar", { "proben" }, false, {} },
    };
    for (const auto& f : faelle) {
        baue(f.id);
        ruf("qiv_extra", { juce::var("leeren"), "" });
        // Removes the entry just made, so the log holds only what the drop itself sends.
        log->extras.clear();
        juce::StringArray pfade;
        for (auto* d : f.dateien)
            pfade.add(p(d));
        // "cantil" sends its chosen set ahead of the path. Parameter 1 is set to 3 here and
        // arrives as the text "3.000000".
        if (std::string(f.id) == "cantil")
            proc->setzeRohWert(1, 3.0f, true);
        auto* ziel = dynamic_cast<juce::FileDragAndDropTarget*>(editor.get());
        ASSERT_NE(ziel, nullptr);
        EXPECT_EQ(ziel->isInterestedInFileDrag(pfade), f.interessiert) << f.id << " " << f.dateien[0];
        // Dropped even when the editor said it was not interested; a refused list must then send
        // nothing.
        ziel->filesDropped(pfade, 1, 1);
        Extras erwartet;
        for (auto& [k, n] : f.erwartet)
            erwartet.emplace_back(k, n != nullptr ? p(n).toStdString() : "3.000000");
        EXPECT_EQ(log->extras, erwartet) << f.id << " " << f.dateien[0];
        // An accepted drop from the desktop closes the start card, a refused one leaves it open.
        EXPECT_EQ(proc->startFlag(), erwartet.empty()) << f.id;
    }
}

TEST_F(Abwurf, HervorhebungFolgtDemZiehen)
{
    baue("clippet");
    auto* ziel = dynamic_cast<juce::FileDragAndDropTarget*>(editor.get());
    skripte.clear();
    ziel->fileDragEnter({ p("proben") }, 0, 0);
    ziel->fileDragExit({ p("proben") });
    ziel->fileDragEnter({ p("proben") }, 0, 0);
    ziel->filesDropped({ p("proben") }, 0, 0);
    // The drop has to switch the highlight off itself, as no exit call precedes it here. The &&
    // guard lets a page without a handler ignore the script.
    EXPECT_EQ(skripte.joinIntoString("|"), "window.qivAbwurf&&window.qivAbwurf(1)|window.qivAbwurf&&window.qivAbwurf(0)|"
                                           "window.qivAbwurf&&window.qivAbwurf(1)|window.qivAbwurf&&window.qivAbwurf(0)");
}

TEST_F(Abwurf, SeitenAbwuerfe)
{
    // The control bytes show that the content survives Base64 and the file unchanged.
    const juce::String inhalt = "RIFF\x01\x02 Daten";
    const auto b64 = juce::Base64::toBase64(inhalt.toRawUTF8(), inhalt.getNumBytesAsUTF8());

    baue("hettle");
    const auto pfad = ruf("qiv_drop", { juce::var("a:b?c*.wav"), juce::var(b64) }).toString();
    // JUCE strips characters that file names may not contain, so "a:b?c*.wav" is stored as
    // "abc.wav".
    const auto legal = juce::File::createLegalFileName("a:b?c*.wav");
    ASSERT_TRUE(pfad.endsWith("/" + legal)) << pfad;
    EXPECT_EQ(juce::File(pfad).loadFileAsString(), inhalt);
    ASSERT_EQ(log->extras.size(), 1u);
    EXPECT_EQ(log->extras[0].first, "sample");
    EXPECT_EQ(log->extras[0].second, pfad.toStdString());
    EXPECT_TRUE(proc->startFlag()); // a page drop leaves the start card
    struct stat st {};
    // lstat looks at the entry itself, so a link would show its own mode rather than its target's.
    // The folder must belong to this user and be closed to everyone else.
    ASSERT_EQ(lstat(juce::File(pfad).getParentDirectory().getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());

    struct Fall {
        const char* id;
        juce::Array<juce::var> args;
    };
    const Fall leer[] = {
        { "hettle", { juce::var("x.wav"), juce::var("***") } }, // not Base64
        { "hettle", { juce::var("x.wav"), juce::var("") } },    // nothing to write
        { "scrivel", { juce::var(".."), juce::var(b64) } },     // would name the folder's parent
        { "hettle", { juce::var("x.wav") } },                   // one argument
        { "clippet", { juce::var("x.wav"), juce::var(b64) } },  // takes no page drops
    };
    // An empty answer tells the page that nothing was taken, and the new log from baue() shows
    // that the kernel heard nothing either.
    for (const auto& f : leer) {
        baue(f.id);
        EXPECT_EQ(ruf("qiv_drop", f.args).toString(), "") << f.id;
        EXPECT_TRUE(log->extras.empty()) << f.id;
    }

    baue("colvane");
    // This device gets no file path: the kernel receives the cleaned name and the Base64 text in
    // one value, separated by the byte 0x1f. The slash is stripped from the name, so it cannot
    // lead into another folder.
    EXPECT_EQ(ruf("qiv_drop", { juce::var("mein/fit.json"), "QUJD" }).toString(), juce::File::createLegalFileName("mein/fit.json"));
    ASSERT_EQ(log->extras.size(), 1u);
    EXPECT_EQ(log->extras[0].first, "fit_drop");
    EXPECT_EQ(log->extras[0].second, (juce::File::createLegalFileName("mein/fit.json") + "\x1f" "QUJD").toStdString());
}

TEST_F(Abwurf, FremderAbwurfOrdnerWirdNichtBenutzt)
{
    const auto tmp = juce::File::getSpecialLocation(juce::File::tempDirectory);
    const auto geteilt = tmp.getChildFile("QIV_Scrivel_Drop");
    geteilt.deleteRecursively();
    // A planted link in place of the folder: files must not follow it.
    ASSERT_TRUE(ordner.createSymbolicLink(geteilt, true));
    // With the usual name taken by a link, the function must return a different, real folder.
    const auto o = qivvst::abwurfOrdner();
    EXPECT_NE(o, geteilt);
    EXPECT_TRUE(o.isDirectory());
    EXPECT_FALSE(o.isSymbolicLink());
    geteilt.deleteFile();
    // Once the link is gone the usual name is used again, so the detour is not remembered.
    EXPECT_EQ(qivvst::abwurfOrdner(), geteilt);
}
