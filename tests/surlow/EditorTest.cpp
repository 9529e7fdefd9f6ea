// The Surlow editor's native functions, called through the real editor's web
// view with juce::var argument arrays as the page passes them, and the
// processor's page description and display snapshot over crafted pictures.
// No window: the view never starts its page here.
#include "Editor.h"
#include "Processor.h"
#include "Seite.h"
#include "Voice.h"
#include "WebAnsicht.h"
#include "WebHelfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

using Args = juce::Array<juce::var>;
using murv::Processor;

// Lists the property names in the order they were added, so tests can compare key order as one
// joined string. A value that is not an object gives an empty list.
juce::StringArray namen(const juce::var& v)
{
    juce::StringArray n;
    auto* d = const_cast<juce::DynamicObject*>(v.getDynamicObject());
    if (d != nullptr)
        for (const auto& p : d->getProperties()) n.add(p.name.toString());
    return n;
}

// Counts the host change gestures the processor opens and closes.
struct Gesten : juce::AudioProcessorListener {
    // The two counts are equal exactly when no gesture is open.
    int auf = 0, zu = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++auf; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++zu; }
};

// Runs each test against a real processor and editor, with the natives called directly through the
// web view. Hold and release calls show up as counts in gesten.
class SurlowEditor : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without DISPLAY there is no X server to connect to, even when the tests are run from a
        // desktop session. HOME points to a temporary folder so the user's own files stay out of
        // it.
        unsetenv("DISPLAY");
        char muster[] = "/tmp/qivsurlowedXXXXXX";
        static std::string heim = mkdtemp(muster);
        setenv("HOME", heim.c_str(), 1);
    }

    void SetUp() override
    {
        proc = std::make_unique<Processor>(nullptr);
        proc->prepareToPlay(48000.0, 512);
        oeffne();
        // Added after the editor is open, so the counts start at zero for the test itself.
        proc->addListener(&gesten);
    }

    void TearDown() override
    {
        // The editor goes first: it must not outlive its processor, and the listener is still
        // attached while closing ends gestures that are open.
        editor.reset();
        proc->removeListener(&gesten);
        proc.reset();
    }

    // Opens a new editor and finds its web view among the children. The pointer is not owned and
    // dies with the editor, so ruf may not be called after editor.reset() until this has run
    // again.
    void oeffne()
    {
        editor.reset(proc->createEditor());
        web = nullptr;
        for (auto* c : editor->getChildren())
            if (auto* w = dynamic_cast<qivweb::WebBrowserComponent*>(c)) web = w;
        ASSERT_NE(web, nullptr);
    }

    // Calls a native and returns its answer. This works only for natives that answer before
    // rufeNativ returns; otherwise the placeholder text comes back.
    juce::var ruf(const char* name, Args a = {})
    {
        juce::var antwort = "unbeantwortet";
        EXPECT_TRUE(web->rufeNativ(name, a, [&](juce::var v) { antwort = v; })) << name;
        return antwort;
    }

    // Declared first so that it is destroyed last, after the editor and the processor that need
    // JUCE.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<Processor> proc;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    qivweb::WebBrowserComponent* web = nullptr;
    Gesten gesten;
};

TEST(SurlowEditorTeile, ZoomStepsOfStoredSizes)
{
    // Sizes round up to the next of the steps 75, 100, 125 and 150: 76 gives 100 and 101 gives
    // 125. Anything below 75 ends at 75, anything above 150 at 150.
    struct Fall {
        int size, stufe;
    } faelle[] = {{110, 125}, {76, 100}, {75, 75}, {0, 75}, {100, 100}, {101, 125}, {125, 125}, {126, 150},
                  {400, 150}};
    for (auto f : faelle) EXPECT_EQ(murv::editor::zoomStufe(f.size), f.stufe) << f.size;
}

TEST(SurlowEditorTeile, ResourcesAnswerExactPathsOnly)
{
    const auto seite = murv::editor::resource("/surlow/index.html");
    ASSERT_TRUE(seite.has_value());
    EXPECT_EQ(seite->mimeType, "text/html");
    const auto wurzel = murv::editor::resource("/");
    ASSERT_TRUE(wurzel.has_value());
    EXPECT_EQ(wurzel->data, seite->data);
    // A null type marks a path that must not be answered. Case, folder and query string all count:
    // /qiv_regler.js is served from the root, while /gemeinsam/qiv_design.js is not found.
    struct Fall {
        const char* pfad;
        const char* mime;
    } faelle[] = {{"/surlow/surface.css", "text/css"},
                  {"/surlow/fields.js", "text/javascript"},
                  {"/juce/check_native_interop.js", "text/javascript"},
                  {"/qiv_regler.js", "text/javascript"},
                  {"/gemeinsam/t512.css", "text/css"},
                  {"/gemeinsam/schriften/SpaceGrotesk-Bold.ttf", "font/ttf"},
                  {"/surlow/INDEX.html", nullptr},
                  {"/Surlow/index.html", nullptr},
                  {"/surlow/index.html?x=1", nullptr},
                  {"", nullptr},
                  {"/surlow/", nullptr},
                  {"/gemeinsam/qiv_design.js", nullptr}};
    for (auto f : faelle) {
        const auto r = murv::editor::resource(f.pfad);
        EXPECT_EQ(r.has_value(), f.mime != nullptr) << f.pfad;
        if (r && f.mime != nullptr) {
            EXPECT_EQ(r->mimeType, f.mime) << f.pfad;
            EXPECT_FALSE(r->data.empty()) << f.pfad;
        }
    }
}

TEST(SurlowEditorTeile, AudioExtensionsAreTheSampleSlotsOwn)
{
    // The extension is matched without regard to case, and the file need not exist. /a/wav fails
    // because wav is its name, not an extension.
    for (const char* p : {"/a/b.wav", "/a/b.MP3", "/a/b.aiff", "/a/b.caf", "/a/b.m4a"})
        EXPECT_TRUE(murv::editor::audioEndung(juce::File(p))) << p;
    for (const char* p : {"/a/b.mp4", "/a/b.surlow", "/a/b", "/a/wav"})
        EXPECT_FALSE(murv::editor::audioEndung(juce::File(p))) << p;
}

TEST_F(SurlowEditor, ViewCarriesTheNativesAndTheFrameScript)
{
    const auto n = web->funktionsNamen();
    for (const char* f : {"qiv_init", "qiv_poll", "qiv_set", "qiv_griff", "qiv_preset", "qiv_start", "qiv_extra",
                          "qiv_size", "qiv_datei", "qiv_look"})
        EXPECT_TRUE(n.contains(f)) << f;
    EXPECT_TRUE(web->startSkript().contains(qivvst::kRafSkript));
    EXPECT_FALSE(editor->isResizable());
}

TEST_F(SurlowEditor, InitDescribesTheDevice)
{
    const auto d = ruf("qiv_init");
    // Comparing one joined string catches a missing, renamed or reordered key alike.
    EXPECT_EQ(namen(d).joinIntoString(","), "presetCategories,params,fieldTools,presets,focus,page,size,reduced,expert");
    // The poll's w array is expected to have the same 868 entries, so a parameter added here
    // changes both tests.
    EXPECT_EQ(d["params"].getArray()->size(), 868);
    EXPECT_EQ(d["presets"].getArray()->size(), 106);
    EXPECT_EQ(int(d["size"]), 100);
}

TEST_F(SurlowEditor, SizeStoresTheStepAndAnswersIt)
{
    // The answer is the step actually taken, not the number asked for: 130 becomes 150. A call
    // without an argument only reads it back.
    EXPECT_EQ(int(ruf("qiv_size", {130})), 150);
    EXPECT_EQ(proc->editorSize(), 150);
    EXPECT_EQ(int(ruf("qiv_size")), 150);
    EXPECT_EQ(proc->editorSize(), 150);
    EXPECT_EQ(int(ruf("qiv_size", {76})), 100);
    EXPECT_EQ(int(ruf("qiv_size", {20})), 75);
}

TEST_F(SurlowEditor, SetWrapsAFreeIndexInOneGestureAndLeavesAHeldOneAlone)
{
    // A parameter index is the base of its system plus the row within that system.
    const int i = murv::kSystemA + murv::vrow::kCutoff;
    EXPECT_EQ(int(ruf("qiv_set", {i, 1234.5})), 1);
    EXPECT_EQ(gesten.auf, 1);
    EXPECT_EQ(gesten.zu, 1);
    EXPECT_NEAR(proc->current()[size_t(i)], 1234.5f, 0.01f);

    // Holding the same index twice does not nest: the second call opens nothing, so one release is
    // enough to close it.
    EXPECT_EQ(int(ruf("qiv_griff", {i, true})), 1);
    EXPECT_EQ(int(ruf("qiv_griff", {i, true})), 1);
    EXPECT_EQ(gesten.auf, 2);
    // Both sets run inside the gesture opened by the hold. If each opened its own, the counts
    // would move to 4 and 3 here.
    ruf("qiv_set", {i, 2000.0});
    ruf("qiv_set", {i, 3000.0});
    EXPECT_EQ(gesten.auf, 2);
    EXPECT_EQ(gesten.zu, 1);
    ruf("qiv_griff", {i, false});
    EXPECT_EQ(gesten.zu, 2);
    // Closing an index not held does nothing.
    ruf("qiv_griff", {5, false});
    EXPECT_EQ(gesten.zu, 2);
    // Too few arguments: nothing, still 1.
    EXPECT_EQ(int(ruf("qiv_set", {i})), 1);
    EXPECT_EQ(int(ruf("qiv_griff", {i})), 1);
    EXPECT_EQ(gesten.auf, 2);
}

TEST_F(SurlowEditor, ClosingTheEditorEndsEveryOpenGesture)
{
    // One index from each system, so that closing has to end more than one gesture. The 1 shows
    // that a number works as well as true for the hold flag.
    const int a = murv::kSystemA + murv::vrow::kCutoff, b = murv::kSystemB + murv::vrow::kPan;
    ruf("qiv_griff", {a, 1});
    ruf("qiv_griff", {b, 1});
    EXPECT_EQ(gesten.auf, 2);
    EXPECT_EQ(gesten.zu, 0);
    // This leaves web dangling, so nothing may be called through it from here on. TearDown copes
    // with an editor that is already gone.
    editor.reset();
    EXPECT_EQ(gesten.zu, 2);
}

TEST_F(SurlowEditor, StartFlagAndPreset)
{
    EXPECT_EQ(int(ruf("qiv_start")), 1);
    EXPECT_EQ(int(ruf("qiv_start", {"auf"})), 1);
    EXPECT_EQ(int(ruf("qiv_start", {"zu"})), 0);
    EXPECT_EQ(int(ruf("qiv_preset", {7})), 1);
    EXPECT_EQ(proc->getCurrentProgram(), 7);
    // Without a program number the call still answers 1 and leaves program 7 selected.
    EXPECT_EQ(int(ruf("qiv_preset")), 1);
    EXPECT_EQ(proc->getCurrentProgram(), 7);
}

TEST_F(SurlowEditor, ExtraAndFileChooserWithTooFewOrUnknownArguments)
{
    EXPECT_TRUE(ruf("qiv_extra", {"tool", 0}).isVoid());
    EXPECT_FALSE(bool(ruf("qiv_datei", {"open"})));
    // A void value or the placeholder text would also convert to false, so the type check is what
    // proves that a real false was answered.
    EXPECT_TRUE(ruf("qiv_datei", {"open"}).isBool());
    const auto v = ruf("qiv_datei", {"preset", 0});
    EXPECT_TRUE(v.isBool());
    EXPECT_FALSE(bool(v));
}

TEST_F(SurlowEditor, TakesDragsOfFoldersAndAudioFiles)
{
    // The editor component itself is the drop target, not the web view inside it.
    auto* ziel = dynamic_cast<juce::FileDragAndDropTarget*>(editor.get());
    ASSERT_NE(ziel, nullptr);
    const auto ordner = juce::File::getSpecialLocation(juce::File::tempDirectory);
    // One suitable entry is enough for the whole drag: the .txt is tolerated next to b.FLAC. With
    // no suitable entry, or an empty list, the drag is refused.
    struct Fall {
        juce::StringArray dateien;
        bool nimmt;
    } faelle[] = {{{ordner.getFullPathName()}, true},
                  {{"/nirgends/a.mp3"}, true},  // accepted by extension; the drop skips it
                  {{"/nirgends/a.txt", "/nirgends/b.FLAC"}, true},
                  {{"/nirgends/a.txt", "/nirgends/b.mp4"}, false},
                  {{}, false}};
    for (const auto& f : faelle) EXPECT_EQ(ziel->isInterestedInFileDrag(f.dateien), f.nimmt) << f.dateien.joinIntoString(",");
    // A drop with nothing to take changes nothing.
    const auto vorher = proc->current();
    // The .mp3 passes by its extension but does not exist, and the .txt is of the wrong kind, so
    // neither may reach a slot.
    ziel->filesDropped({"/nirgends/a.mp3", "/nirgends/b.txt"}, 0, 0);
    EXPECT_EQ(proc->current(), vorher);
}

TEST_F(SurlowEditor, PollCarriesTheSnapshotKeysInOrder)
{
    const auto p = ruf("qiv_poll");
    EXPECT_EQ(namen(p).joinIntoString(","),
              "revision,focus,page,size,reduced,expert,w,preset,bpm,beat,playing,bus,referenceHz,anz");
    EXPECT_EQ(namen(p["anz"]).joinIntoString(","),
              "segment,worlds,events,levels,hold,media,folder,sample,rate,loop,parents,locks,mix,amount,seed,latch,"
              "sampleMatch");
    EXPECT_EQ(p["w"].getArray()->size(), 868);
    EXPECT_EQ(double(p["referenceHz"]), 440.0);
    const auto& anz = p["anz"];
    EXPECT_TRUE(bool(anz["sampleMatch"]));
    // The JSON text pins the types as well as the values: the last two entries must be booleans,
    // not zeros.
    EXPECT_EQ(juce::JSON::toString(anz["loop"], true), "[2, 0, false, false]");
    EXPECT_EQ(anz["locks"].getArray()->size(), 7);
    EXPECT_EQ(juce::int64(anz["seed"]), 821543);
    // The rate given to prepareToPlay in SetUp.
    EXPECT_EQ(double(anz["rate"]), 48000.0);
    for (const auto& f : *anz["folder"].getArray())
        EXPECT_EQ(juce::JSON::toString(f, true), "{\"pos\": 0, \"n\": 0, \"sucht\": false, \"name\": \"\", \"dir\": \"\"}");
    EXPECT_EQ(anz["media"].getArray()->size(), 4);
    EXPECT_EQ(anz["worlds"].getArray()->size(), 2);
}

// --- the processor's snapshot over crafted pictures and its shape cache ---

class SurlowPoll : public ::testing::Test {
protected:
    static void SetUpTestSuite() { unsetenv("DISPLAY"); }

    void SetUp() override
    {
        proc = std::make_unique<Processor>(nullptr);
        proc->prepareToPlay(48000.0, 512);
    }

    // Publishes a picture as the engine would at a block's end.
    void zeige(const murv::Runtime& r) { proc->engine().pictures.publish(r); }

    // Polls afresh on each call, so it shows the latest settings. Two calls are two separate
    // snapshots; a test that compares both worlds of one picture has to keep a single poll result.
    juce::var welt(int s) { return proc->poll()["anz"]["worlds"][s]; }

    void setze(int system, int zeile, float v)
    {
        proc->set((system == 0 ? murv::kSystemA : murv::kSystemB) + zeile, v);
    }

    // The editor layout as a stored state brings it.
    void layout(int page, int focus)
    {
        // Held across snapshot, edit and load, so that no other holder of the lock can change the
        // state in between and have its change overwritten.
        std::lock_guard<std::recursive_mutex> g(proc->editorLock());
        auto t = proc->snapshot(false, true);
        auto ed = t.getChildWithName("Editor");
        ASSERT_TRUE(ed.isValid());
        ed.setProperty("page", page, nullptr);
        ed.setProperty("focus", focus, nullptr);
        ASSERT_TRUE(proc->load(t, true));
    }

    // Takes the editor lock around the direct call and goes past the page and focus conditions
    // that poll applies.
    juce::var form(int s)
    {
        std::lock_guard<std::recursive_mutex> g(proc->editorLock());
        return proc->sourceShape(s);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<Processor> proc;
};

TEST_F(SurlowPoll, ShapeOnlyOnTheSoundPageForTheFocusedSystemsOscillatorsAndModels)
{
    namespace vr = murv::vrow;
    setze(0, vr::kSourceType, 0);
    setze(1, vr::kSourceType, 0);
    EXPECT_FALSE(welt(0).hasProperty("shape"));  // Motion page
    layout(1, 0);
    // Set again after the load, so the result does not hinge on the source types the loaded state
    // brought along.
    setze(0, vr::kSourceType, 0);
    setze(1, vr::kSourceType, 0);
    EXPECT_TRUE(welt(0).hasProperty("shape"));
    EXPECT_FALSE(welt(1).hasProperty("shape"));  // not focused
    // Types 0 to 2 carry a shape, 3 carries neither key, and 4 carries a wave instead. The two
    // never appear together.
    struct Fall {
        int typ;
        bool form, welle;
    } faelle[] = {{0, true, false}, {1, true, false}, {2, true, false}, {3, false, false}, {4, false, true}};
    for (auto f : faelle) {
        setze(0, vr::kSourceType, float(f.typ));
        const auto w = welt(0);
        EXPECT_EQ(w.hasProperty("shape"), f.form) << f.typ;
        EXPECT_EQ(w.hasProperty("wave"), f.welle) << f.typ;
        if (f.welle) {
            EXPECT_EQ(w["wave"].getArray()->size(), 0); // an empty sample slot
        }
    }
    // Moving the focus to B has to move the shape with it: B gains the key and A loses it.
    layout(1, 1);
    setze(1, vr::kSourceType, 1);
    EXPECT_TRUE(welt(1).hasProperty("shape"));
    EXPECT_FALSE(welt(0).hasProperty("shape"));
}

TEST_F(SurlowPoll, ShapeIsCachedUntilASourceControlChanges)
{
    namespace vr = murv::vrow;
    setze(0, vr::kSourceType, 1);
    setze(0, vr::kModelAlgorithm, 1);  // Bell
    const auto a = form(0);
    EXPECT_EQ(a["modes"].getArray()->size(), 8);
    // Compares object addresses, so an equal but newly rendered shape would fail. Keeping a alive
    // matters too: a freed object's address could be reused and look like a cache hit.
    EXPECT_EQ(form(0).getDynamicObject(), a.getDynamicObject());
    // Envelope, filter and routes come from fixed settings: no new render.
    setze(0, vr::kAmpAttack, 0.5f);
    setze(0, vr::kCutoff, 300.0f);
    setze(0, vr::kRoute, 3.0f);
    EXPECT_EQ(form(0).getDynamicObject(), a.getDynamicObject());
    // System B with equal inputs reuses it; one control of B differing renders.
    setze(1, vr::kSourceType, 1);
    // Copies the whole run of kFormWerte controls from A to B. The cache goes by these values and
    // not by the system, so B gets the very object rendered for A.
    for (int i = 0; i < murv::seite::kFormWerte; ++i)
        setze(1, murv::seite::kFormErste + i, proc->current()[size_t(murv::kSystemA + murv::seite::kFormErste + i)]);
    EXPECT_EQ(form(1).getDynamicObject(), a.getDynamicObject());
    setze(0, vr::kModelAlgorithm, 3);  // Plucked String
    const auto b = form(0);
    // A changed algorithm must give a new object. This one has no modes, where the algorithm
    // before it had eight.
    EXPECT_NE(b.getDynamicObject(), a.getDynamicObject());
    EXPECT_EQ(b["modes"].getArray()->size(), 0);
    EXPECT_EQ(b["left"].getArray()->size(), 384);
}

TEST_F(SurlowPoll, WorldsComeFromOnePicture)
{
    auto r = std::make_unique<murv::Runtime>();
    // Counts outside the range have to be cut down rather than trusted: 100 bodies come out as 64
    // and -1 as none. Likewise 5 anchors come out as 2.
    r->worldA.count = 100;
    r->worldB.count = -1;
    r->worldA.kind = 4;
    r->worldA.anchorCount = 5;
    r->worldB.kind = 20;
    r->worldB.anchorCount = 0;
    r->bpm = 97.5;
    r->transportPlaying = 1;
    // Too large for 32 bits, so a sample position narrowed to int on its way to the page would
    // show up.
    r->clock = 123456789012LL;
    r->levels[3] = 0.29f;
    // Steps of 7 modulo 48 scatter ten entries over slots 0, 7, up to 42, then 1, 8 and 15, with
    // no slot hit twice. All ten must be found although they are not adjacent, and the slots left
    // alone add no event.
    for (int i = 0; i < 10; ++i) r->noteLog[(i * 7) % 48].serial = 50 - i;
    zeige(*r);
    const auto p = proc->poll();
    EXPECT_EQ(double(p["bpm"]), 97.5);
    EXPECT_TRUE(bool(p["playing"]));
    const auto& anz = p["anz"];
    EXPECT_EQ(juce::int64(anz["sample"]), 123456789012LL);
    // 0.29 as a float widened to double: the value is passed on without rounding.
    EXPECT_EQ(double(anz["hold"]), 0.28999999165534973);
    EXPECT_EQ(anz["events"].getArray()->size(), 10);
    const auto& a = anz["worlds"][0];
    const auto& b = anz["worlds"][1];
    EXPECT_EQ(a["p"].getArray()->size(), 64);
    EXPECT_EQ(b["p"].getArray()->size(), 0);
    EXPECT_EQ(a["anchors"].getArray()->size(), 2);
    EXPECT_EQ(b["anchors"].getArray()->size(), 0);
    EXPECT_EQ(int(a["mode"]), 4);
}

TEST_F(SurlowPoll, ToolFollowsTheKindOfTheMotionModeParameter)
{
    // Program 0 stores the tool 2 (Trigger Line) for A.
    struct Fall {
        // Modes 0 and 11 keep the stored tool 2, while 12 shows 11 and 21 shows 10. The final
        // return to mode 0 checks that the stored choice came through the detour unchanged.
        float mode;
        int tool;
    } faelle[] = {{0, 2}, {11, 2}, {12, 11}, {21, 10}, {0, 2}};
    for (auto f : faelle) {
        setze(0, murv::zeile::mode, f.mode);
        EXPECT_EQ(int(welt(0)["tool"]), f.tool) << f.mode;
    }
}

} // namespace
