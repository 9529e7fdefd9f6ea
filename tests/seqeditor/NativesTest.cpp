// The sequencer editor's natives and resource provider over real devices
// with their real scripts, and the occlusion watcher's state machine with a
// stubbed switch.
#include "QivSeqEditor.h"
#include "QivSeqProcessor.h"
#include "SeqProfile.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qivvst;

namespace {

// Drives the page's native calls (init, poll, set, cmd, bus, size) directly on a QivSeqProcessor,
// without a web view, and compares the JSON text they answer with and the processor state they
// leave behind. A null profile gives the QIV device, a SeqProfil one of the others. Most tests
// build the processor first, then a Natives object on it, and call init before poll, because poll
// reports only what has changed. The last two tests cover the lookup of page files by path and the
// watcher, which is stepped by hand.
class SeqNatives : public ::testing::Test {
protected:
    // Set up before a test body builds its processor and torn down after the body's locals are
    // gone.
    juce::ScopedJuceInitialiser_GUI juce;
};

juce::String alsText(const juce::var& v) { return v.toString(); }

// The natives answer with JSON as text, so it has to be parsed again before fields can be read by
// name.
juce::var json(const juce::var& v) { return juce::JSON::parse(v.toString()); }

// Top-level keys of a JSON object text, in the order written.
juce::StringArray schluessel(const juce::String& t)
{
    juce::StringArray aus;
    auto v = juce::JSON::parse(t);
    // Text that does not parse to an object gives an empty list, which then fails the comparison
    // with the expected keys.
    if (auto* o = v.getDynamicObject())
        for (auto& p : o->getProperties())
            aus.add(p.name.toString());
    return aus;
}

} // namespace

TEST_F(SeqNatives, InitDescribesQivsAndAProfileDeviceInOrder)
{
    const juce::StringArray erwartet{ "params", "presets", "groesse", "stufen", "modul", "version",
                                      "lauf",   "bpm",     "ppq",     "bus",    "busLebt", "fehler", "spaet" };
    // The cast gives both entries one type; with a bare nullptr the list's element type could not
    // be deduced.
    for (const SeqProfil* profil : { static_cast<const SeqProfil*>(nullptr), seqProfilGradel() }) {
        QivSeqProcessor proc(profil);
        seqseite::Natives n(proc);
        // Stands in for the editor's answer about zoom steps, so that init runs without an editor.
        n.stufen = [](int g) { return "{\"wirksam\":" + juce::String(g) + ",\"stufen\":[]}"; };
        const auto t = alsText(n.init({}));
        EXPECT_EQ(schluessel(t), erwartet) << t.substring(0, 200);
        const auto v = juce::JSON::parse(t);
        EXPECT_EQ(v["modul"].toString(), profil == nullptr ? "QIV" : juce::String(profil->name));
        EXPECT_EQ(v["version"].toString(), "1.0.0");
        EXPECT_EQ(static_cast<int>(v["groesse"]), 100);
        EXPECT_TRUE(t.contains("\"ppq\":0.0000,") || t.contains("\"ppq\":")) << t;
        const auto* ps = v["params"].getArray();
        ASSERT_NE(ps, nullptr);
        ASSERT_EQ(ps->size(), static_cast<int>(proc.zeilenParameter().size()));
        const auto erste = schluessel(juce::JSON::toString((*ps)[0]));
        // A profile device's parameters carry name and grp in front of the five keys that both
        // kinds share.
        if (profil == nullptr)
            EXPECT_EQ(erste, (juce::StringArray{ "id", "min", "max", "typ", "v" }));
        else
            EXPECT_EQ(erste, (juce::StringArray{ "name", "grp", "id", "min", "max", "typ", "v" }));
        const auto pr = v["presets"];
        EXPECT_EQ(pr["L"].size(), proc.getNumPrograms());
        EXPECT_EQ(schluessel(juce::JSON::toString(pr)), (juce::StringArray{ "L", "g", "w", "n", "u" }));
        // The head fields close the text in a fixed order, ppq with four decimals.
        const auto kopf = t.fromFirstOccurrenceOf(",\"lauf\":", false, false);
        // The text was cut right behind the lauf key, so the leading * covers lauf's own value.
        EXPECT_TRUE(kopf.matchesWildcard("*,\"bpm\":*,\"ppq\":*.????,\"bus\":*", false)) << kopf;
    }
}

TEST_F(SeqNatives, NumberFormat)
{
    struct Fall {
        double v;
        const char* t;
    };
    // A value next to a whole number prints without decimals: 2.0000000004 gives 2 and 1e-12 gives
    // 0. Others get six decimals, and negative zero loses its sign.
    for (const auto& f : { Fall{ 0.5, "0.500000" }, Fall{ 3.0, "3" }, Fall{ 2.0000000004, "2" }, Fall{ -1.0, "-1" },
                           Fall{ 1.25, "1.250000" }, Fall{ -0.0, "0" }, Fall{ 1e-12, "0" } })
        EXPECT_EQ(seqseite::zahl(f.v), f.t) << f.v;
}

TEST_F(SeqNatives, PollReportsHostChangesButNotThePagesOwn)
{
    QivSeqProcessor proc(seqProfilGradel());
    seqseite::Natives n(proc);
    n.init({});
    // The first poll after init may still carry values; from the second on an untouched device
    // must report an empty v.
    n.poll({});
    EXPECT_TRUE(alsText(n.poll({})).startsWith("{\"v\":{},\"ui\":"));
    const auto& ps = proc.zeilenParameter();
    ASSERT_GE(ps.size(), 2u);
    // The page moves a parameter to the other end of its range.
    auto* p = ps[0];
    // Holds one end of the range, not its middle: whichever end the parameter is not at, so that
    // the set is a real change.
    const double mitte = p->get() == p->range.start ? p->range.end : p->range.start;
    EXPECT_EQ(static_cast<int>(n.set({ juce::var(p->paramID), juce::var(mitte) })), 1);
    // The tolerance grows with the range: 0 to 10 allows an error of 1e-4.
    EXPECT_NEAR(p->get(), mitte, (p->range.end - p->range.start) * 1e-5);
    auto v = json(n.poll({}));
    EXPECT_FALSE(v["v"].hasProperty(p->paramID)) << "the page's own value came back";
    // The host moves the same parameter: that is reported.
    p->setValueNotifyingHost(p->get() == p->range.start ? 1.0f : 0.0f);
    // The host's value is normalised, 0 or 1, and again goes to the opposite end, so it differs
    // from what the page sent last.
    v = json(n.poll({}));
    EXPECT_TRUE(v["v"].getDynamicObject() != nullptr && v["v"].getDynamicObject()->hasProperty(p->paramID));
    // A poll leaves out params, presets, groesse, stufen, modul and version, which only init
    // sends.
    const auto poll = alsText(n.poll({}));
    EXPECT_EQ(schluessel(poll), (juce::StringArray{ "v", "ui", "mik", "folg", "lauf", "bpm", "ppq", "bus", "busLebt",
                                                    "fehler", "spaet" }));
}

TEST_F(SeqNatives, ArgumentsOutOfReachChangeNothing)
{
    QivSeqProcessor proc(seqProfilGradel());
    seqseite::Natives n(proc);
    std::vector<float> vorher;
    for (auto* p : proc.zeilenParameter())
        vorher.push_back(p->get());
    const auto id = proc.zeilenParameter()[0]->paramID;
    // The answer is 1 here just as after a set that worked, so only the comparison with the saved
    // values shows that nothing moved.
    EXPECT_EQ(static_cast<int>(n.set({ juce::var(id) })), 1);
    EXPECT_EQ(static_cast<int>(n.set({})), 1);
    EXPECT_EQ(static_cast<int>(n.set({ juce::var("kein_solcher"), juce::var(0.5) })), 1);
    EXPECT_EQ(static_cast<int>(n.cmd({})), 1);
    EXPECT_EQ(static_cast<int>(n.bus({})), 1);
    EXPECT_EQ(static_cast<int>(n.size({})), 1);
    for (std::size_t i = 0; i < vorher.size(); ++i)
        EXPECT_EQ(proc.zeilenParameter()[i]->get(), vorher[i]) << i;
    EXPECT_EQ(proc.busParameter()->getIndex(), 0);
    EXPECT_EQ(proc.groesse(), 100);
}

TEST_F(SeqNatives, BusAndSizeClamp)
{
    QivSeqProcessor proc(nullptr);
    seqseite::Natives n(proc);
    int angewandt = 0;
    n.groesseAnwenden = [&] { ++angewandt; };
    struct Bus {
        int ein, aus;
    };
    // 9 comes down to the top index 3, -2 goes up to 0, and 2 stays.
    for (const auto& b : { Bus{ 9, 3 }, Bus{ -2, 0 }, Bus{ 2, 2 } }) {
        n.bus({ b.ein });
        EXPECT_EQ(proc.busParameter()->getIndex(), b.aus) << b.ein;
    }
    struct Groesse {
        int ein, gespeichert;
    };
    // A size that is not on offer becomes 100 and not its nearest neighbour: 130 lies closer to
    // 150 and still ends at 100.
    for (const auto& g : { Groesse{ 130, 100 }, Groesse{ 150, 150 }, Groesse{ 75, 75 }, Groesse{ 110, 100 } }) {
        n.size({ g.ein });
        EXPECT_EQ(proc.groesse(), g.gespeichert) << g.ein;
    }
    // Each of the four calls applies the size, including the two that fell back to 100.
    EXPECT_EQ(angewandt, 4);
    // A stored size nobody can pick opens at 100.
    proc.setzeGroesse(110);
    EXPECT_EQ(n.wahl(), 100);
    EXPECT_EQ(static_cast<int>(json(n.init({}))["groesse"]), 100);
}

TEST_F(SeqNatives, PollHandsOverTheEditorLinesOfAPlayingDevice)
{
    QivSeqProcessor proc(seqProfilQuasten());
    proc.prepareToPlay(48000, 512);
    // Paired with editorOffen(false) at the end of the test.
    proc.einschub()->editorOffen(true);
    seqseite::Natives n(proc);
    n.init({});
    juce::AudioBuffer<float> puffer(2, 512);
    juce::MidiBuffer midi;
    bool gesehen = false;
    // No host transport: the device runs on its own clock when it can; the
    // editor lines come either way once the editor is open.
    for (int i = 0; i < 400 && !gesehen; ++i) {
        proc.processBlock(puffer, midi);
        // Emptied so that the output of one block is not fed back as input to the next.
        midi.clear();
        // The engine computes on a thread of its own and needs real time to get ahead. 400 rounds
        // of 5 ms bound the wait at a little over two seconds.
        juce::Thread::sleep(5);
        const auto v = json(n.poll({}));
        gesehen = v["ui"].size() > 0;
    }
    EXPECT_TRUE(gesehen);
    proc.einschub()->editorOffen(false);
}

TEST_F(SeqNatives, ResourcesByPath)
{
    struct Fall {
        bool qivs;
        const char* pfad;
        const char* ziel; // nullptr: nothing served
        const char* mime;
    };
    // An empty path counts as the root, and the device decides which index page the root means.
    // The path with .. gets nothing, although it points at the page served in the first row.
    const Fall faelle[] = {
        { true, "/?x=1", "/qiv/index.html", "text/html" },
        { false, "/", "/seq/index.html", "text/html" },
        { false, "", "/seq/index.html", "text/html" },
        { false, "/seq/seq.js?v=2", "/seq/seq.js", "text/javascript" },
        { false, "/seq/seq.css", "/seq/seq.css", "text/css" },
        { true, "/qiv/nicht_da.js", nullptr, nullptr },
        { false, "/seq/../qiv/index.html", nullptr, nullptr },
    };
    for (const auto& f : faelle) {
        const auto a = seqseite::ressource(f.qivs, f.pfad);
        if (f.ziel == nullptr) {
            EXPECT_FALSE(a.has_value()) << f.pfad;
            continue;
        }
        ASSERT_TRUE(a.has_value()) << f.pfad;
        // The expected bytes come from asking for the plain path, so the test holds no copy of the
        // page files.
        const auto b = seqseite::ressource(f.qivs, f.ziel);
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(a->daten, b->daten) << f.pfad;
        EXPECT_EQ(a->mime, f.mime) << f.pfad;
    }
}

TEST(SeqWaechter, SwitchesWithVisibilityAndRetriesAFailedSwitch)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Component editor, ansicht;
    std::vector<std::pair<juce::Component*, bool>> rufe;
    bool gelingt = true;
    int sichtbarTicks = 0;
    // No message loop runs in this test, so the watcher's timer stays silent and each call of
    // schritt is exactly one tick.
    VerdeckungsWaechter w(
        editor, [&] { return &ansicht; }, [&] { ++sichtbarTicks; },
        [&](juce::Component* k, bool an) {
            rufe.push_back({ k, an });
            return gelingt;
        });
    EXPECT_EQ(w.getTimerInterval(), 250);
    w.schritt(true); // on screen: detection off, size check runs
    ASSERT_EQ(rufe.size(), 1u);
    EXPECT_EQ(rufe[0].first, &ansicht);
    EXPECT_FALSE(rufe[0].second);
    EXPECT_EQ(sichtbarTicks, 1);
    w.schritt(true); // nothing new: no switch
    EXPECT_EQ(rufe.size(), 1u);
    w.schritt(false); // minimised: detection on at once, no size check
    ASSERT_EQ(rufe.size(), 2u);
    EXPECT_TRUE(rufe[1].second);
    EXPECT_EQ(sichtbarTicks, 2);
    gelingt = false;
    w.schritt(true); // restored: off again, and the zoom steps are re-sent by the size check
    w.schritt(true);
    w.schritt(true);
    // Two switches that worked plus three failed attempts make five.
    EXPECT_EQ(rufe.size(), 5u) << "a failing switch is tried again every tick";
    // A failed switch does not hold back the size check: two visible ticks before, three here.
    EXPECT_EQ(sichtbarTicks, 5);
    gelingt = true;
    w.schritt(true);
    w.schritt(true);
    // The sixth call succeeds, and the tick after it finds nothing left to switch.
    EXPECT_EQ(rufe.size(), 6u);
    EXPECT_EQ(w.zustand(), 1);
}
