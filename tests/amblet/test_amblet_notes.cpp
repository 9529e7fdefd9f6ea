// The one-track facade: slot numbering, timed inputs, transport reports and
// what a drain hands to the callbacks.
#include "Fixtur.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qivtarn::AmbletNotes;
using qivtarn::AmbletNotesNote;
using qivtarn::JsWert;

namespace {

// The base is constructed before f, so the test script it is given is in place when the facade
// loads. The callbacks are set only after that, so anything sent during loading is not collected.
// They hold this, so a Facade must stay where it was built.
struct Facade : ambletfixtur::MitFixtur {
    explicit Facade(int slot = 0, const char* skript = nullptr) : MitFixtur(skript), f(slot)
    {
        f.aufNote = [this](const AmbletNotesNote& n) { noten.push_back(n); };
        f.aufBus = [this](const std::vector<JsWert>& w) { bus.push_back(w); };
        f.aufBild = [this](const std::string& b) { bilder.push_back(b); };
    }
    AmbletNotes f;
    std::vector<AmbletNotesNote> noten;
    std::vector<std::vector<JsWert>> bus;
    std::vector<std::string> bilder;
};

} // namespace

TEST(AmbletNotes, TheSlotGivesTheTrackNumberAndSeed)
{
    struct Fall {
        int slot, spur;
        const char* rs;
    };
    // Slots outside 0 to 7 are pulled to the nearest end: 9 gives track 7 and -2 gives track 0.
    // The seed follows the resulting track, which is why -2 and 0 share one.
    for (const Fall c : {Fall{3, 3, "827851"}, Fall{9, 7, "1321679"}, Fall{-2, 0, "457480"}, Fall{0, 0, "457480"}}) {
        SCOPED_TRACE(c.slot);
        Facade t(c.slot);
        EXPECT_TRUE(t.f.bereit());
        EXPECT_EQ(t.f.spur(), c.spur);
        EXPECT_EQ(t.f.auswerten("__spur"), std::to_string(c.spur));
        EXPECT_EQ(t.f.auswerten("__rs"), c.rs);
        EXPECT_EQ(t.f.auswerten("gesehen.join(',')"), "bang");
        EXPECT_EQ(t.f.anzahlParam(), 2);
        EXPECT_EQ(t.f.anzahlPresets(), 3);
        EXPECT_STREQ(t.f.skalaName(1), "Minor");
        EXPECT_TRUE(t.bus.empty());
    }
}

TEST(AmbletNotes, TimedInputsTakeEffectAtTheirTimeOrLater)
{
    Facade t;
    t.f.rechneBis(5000);
    // The facade has already computed up to 5000, so an input stamped 1000 comes too late and its
    // note carries 5000. The one for 6000 lies ahead and keeps its time.
    t.f.midi(1000, 0x90, 60, 100);
    ASSERT_EQ(t.noten.size(), 1u);
    EXPECT_EQ(t.noten[0].zeit, 5000);
    EXPECT_EQ(t.noten[0].status, 0x90);
    EXPECT_EQ(t.noten[0].velocity, 100);
    t.f.midi(6000, 0x81, 60, 0);
    ASSERT_EQ(t.noten.size(), 2u);
    EXPECT_EQ(t.noten[1].zeit, 6000);
    EXPECT_EQ(t.noten[1].status, 0x81);
    EXPECT_EQ(t.noten[1].velocity, 0);

    EXPECT_EQ(t.f.werte(), "g_bend\t2\ng_art\t1\n");
    t.f.setzeParam(6000, "g_bend", 3.25);
    t.f.setzePreset(6000, 7);
    EXPECT_EQ(t.f.werte(), "g_bend\t3.25\ng_art\t2\n");
    t.f.roh(6000, "tu", {JsWert("merke('roh')")});
    // A word holding a space is split, and its numeric part arrives as a number: "akkord 60"
    // becomes akkord and #60. The empty line after it leaves no entry.
    t.f.bus(6000, {JsWert("akkord 60"), JsWert(2.5)});
    t.f.bus(6000, {});
    EXPECT_EQ(t.f.auswerten("gesehen.slice(2).join('|')"), "roh|fern akkord #60 #2.5");
    EXPECT_EQ(t.f.jsFehler(), 0);
}

TEST(AmbletNotes, TransportReportsStartOnceAndKeepAPositiveTempo)
{
    Facade t;
    t.f.rechneBis(3000);
    // Late and without a usable tempo: the start moves to sample 3000, which is 62.5 ms at 48 kHz,
    // and the tempo stays 120. The second playing report changes the tempo but does not start
    // again.
    t.f.takt(1000, true, 0);
    t.f.takt(4000, true, 90);
    t.f.rechneBis(5000);
    EXPECT_EQ(t.f.auswerten("laeufe"), "1");
    EXPECT_EQ(t.f.auswerten("erstePos"), "62.5"); // sample 3000
    EXPECT_EQ(t.f.auswerten("gesehen.slice(1, 4).join(',')"), "zeit 4 4,tempo 120,run 1");
    EXPECT_EQ(t.f.auswerten("__tempo"), "90");

    // A stopped report ends the sounding notes with their bend; so does
    // alleAus, after which the next playing report starts again.
    t.f.roh(5000, "midi", {JsWert(0xE3), JsWert(0), JsWert(96), JsWert(0x93), JsWert(64), JsWert(80)});
    t.f.takt(6000, false, 90);
    ASSERT_EQ(t.noten.size(), 2u);
    EXPECT_EQ(t.noten[1].status, 0x83);
    EXPECT_EQ(t.noten[1].note, 64);
    // The bend bytes 0 and 96 make 96 * 128 = 12288, half way from the centre 8192 to the top.
    // Half of a 48 semitone range is 24, and the note-off must carry it too.
    EXPECT_FLOAT_EQ(t.noten[1].bend, 24.0f);
    t.f.takt(7000, true, 90);
    t.f.roh(7000, "midi", {JsWert(0x90), JsWert(50), JsWert(80)});
    t.f.alleAus(8000);
    ASSERT_EQ(t.noten.size(), 4u);
    EXPECT_EQ(t.noten[3].status, 0x80);
    EXPECT_EQ(t.noten[3].zeit, 8000 + 1);
    t.f.takt(9000, true, 90);
    // Starts at 3000, 7000 and 9000. The last one counts because alleAus also forgets that the
    // transport was playing.
    EXPECT_EQ(t.f.auswerten("laeufe"), "3");
}

TEST(AmbletNotes, ADrainHandsOutEveryDueNoteInBatches)
{
    Facade t;
    // Many notes due at one sample, to show that none is lost or reordered where one batch ends
    // and the next begins. Keys repeat after 128, so note 299 has key 43.
    t.f.roh(100, "viele", {JsWert(300)});
    ASSERT_EQ(t.noten.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(t.noten[i].note, i % 128);
        EXPECT_EQ(t.noten[i].zeit, 100);
    }
    EXPECT_EQ(t.f.statistik().notenAn, 300);
}

TEST(AmbletNotes, PicturesAtMostEvery960SamplesAndBusLinesAsValues)
{
    Facade t(1);
    t.f.rechneBis(0);
    ASSERT_EQ(t.bilder.size(), 1u);
    EXPECT_EQ(t.bilder[0], "[\"bild\",1]");
    // 960 samples are 20 ms at 48 kHz: one sample earlier there is no second picture yet.
    t.f.rechneBis(959);
    EXPECT_EQ(t.bilder.size(), 1u);
    t.f.rechneBis(960);
    EXPECT_EQ(t.bilder.size(), 2u);

    t.f.roh(1000, "sende", {JsWert("x"), JsWert(1), JsWert(2.5)});
    ASSERT_EQ(t.bus.size(), 1u);
    ASSERT_EQ(t.bus[0].size(), 3u);
    EXPECT_FALSE(t.bus[0][0].istZahl);
    EXPECT_EQ(t.bus[0][0].wort, "x");
    EXPECT_TRUE(t.bus[0][1].istZahl);
    EXPECT_EQ(t.bus[0][1].zahl, 1.0);
    EXPECT_EQ(t.bus[0][2].zahl, 2.5);
}

TEST(AmbletNotes, AScriptThatThrowsWhileLoadingLeavesTheFacadeUnusable)
{
    Facade t(0, "function bang() {}\nfunction msg_int() { outlet(0, 144); }\nthrow 'kaputt';");
    EXPECT_FALSE(t.f.bereit());
    EXPECT_GT(t.f.jsFehler(), 0);
    EXPECT_NE(t.f.letzterFehler().find("laden amblet.js: kaputt"), std::string::npos);
    // None of these calls may reach the half-loaded script, although bang and msg_int were already
    // defined when it threw.
    t.f.midi(0, 0x90, 60, 100);
    t.f.roh(0, "bang", {});
    t.f.takt(0, true, 120);
    t.f.alleAus(0);
    t.f.setzeParam(0, "g_bend", 1);
    EXPECT_EQ(t.f.auswerten("1"), "");
    t.f.vor(2000); // still advances
    EXPECT_TRUE(t.noten.empty());
    // The values still come out with their defaults, and the g_bend of 1 set above was not taken
    // over.
    EXPECT_EQ(t.f.werte(), "g_bend\t2\ng_art\t1\n");
}
