// Amblet remembering: presets, locks, undo, dice, transitions and the stage
// tools of the real script, driven through the facade's page calls and read
// back through its values and notices.
#include "Amblet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using qivtarn::AmbletNotes;
using qivtarn::AmbletNotesNote;
using qivtarn::JsWert;

namespace {

// fahre walks the clock one tick at a time, 192 ticks to the quarter, so at 120 BPM a 4/4 bar is
// 768 ticks or 2000 ms. __now is set before pos because both have to name the same moment. saat
// swaps Math.random for a seeded generator, so that a roll repeats exactly; its unsigned 32-bit
// result divided by 2^32 stays below 1.
const char* const kHilfen = R"(
function fahre(von, bis) { for (var t = von; t <= bis; t++) { __now = t * 60000 / (bpm * 192); pos(t); } }
function saat(s) {
    Math.random = function () {
        s = (s + 0x6D2B79F5) | 0;
        var t = Math.imul(s ^ (s >>> 15), 1 | s);
        t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}
)";

// Googletest builds a new fixture for each test, so values, undo steps, own presets and the
// replaced Math.random do not carry over from one test to the next.
struct Merken : ::testing::Test {
    AmbletNotes f{0, 48000.0};
    void SetUp() override
    {
        ASSERT_TRUE(f.bereit()) << f.letzterFehler();
        js(kHilfen);
    }
    // Catches script errors that a test body would not notice, for example in a call whose result
    // it never reads.
    void TearDown() override { EXPECT_EQ(f.jsFehler(), 0) << f.letzterFehler(); }
    std::string js(const std::string& a) { return f.auswerten(a.c_str()); }
    void ruf(const char* name, const std::vector<JsWert>& a = {}) { f.roh(0, name, a); }
    // A value as the host reads it back.
    double wert(const std::string& id)
    {
        // werte() gives one "id, tab, value" line per parameter. The newline in front and the tab
        // behind keep an id from matching inside a longer one. The first line has no newline
        // before it, so it is compared separately. In "g_bend\t2\ng_art\t1\n" the search for g_art
        // hits the newline at 8, the line starts at 9 and the value is read at 9 + 6 = 15.
        const std::string w = f.werte(), k = id + "\t";
        std::size_t i = w.rfind("\n" + k);
        i = i == std::string::npos ? (w.compare(0, k.size(), k) == 0 ? 0 : i) : i + 1;
        EXPECT_NE(i, std::string::npos) << id;
        // An unknown id has already failed the expectation above; returning 0 keeps npos out of
        // the pointer sum.
        return i == std::string::npos ? 0.0 : std::atof(w.c_str() + i + k.size());
    }
    std::string hinweis() { return js("hinweisLetzt"); }
    int undoTiefe() { return std::atoi(js("undoStapel.length").c_str()); }
};

} // namespace

TEST_F(Merken, PresetNamingOneDegreeLeavesTheRestStandard)
{
    // The 147 factory presets take the indexes 0 to 146, so the first own preset is number 147.
    // This one names a single degree.
    js("eigene.push({n: 'Only One', b: '', w: {s1_stufe: 5}});");
    // Moves three values the preset does not name away from their standard, so that the load has
    // something to put back.
    js("p('s2_stufe', 7); p('s3_gate', 4); p('g_leiterwahl', 1);");
    ruf("preset", {JsWert(147.0)});
    EXPECT_EQ(wert("s1_stufe"), 5);
    EXPECT_EQ(wert("s2_stufe"), 0);
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ(wert("s" + std::to_string(n) + "_gate"), 1) << n;
    EXPECT_EQ(wert("g_leiterwahl"), 0);
    EXPECT_EQ(wert("g_lock_verbund"), 1); // never part of a preset
}

TEST_F(Merken, LockedNotesKeepTheirDegreesAndTheNoticeCountsThem)
{
    js("for (var i = 1; i <= 4; i++) p('s' + i + '_stufe', 9); p('g_lock_toene', 1); p('g_lock_anschlag', 1);");
    ruf("preset", {JsWert(0.0)});
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(wert("s" + std::to_string(n) + "_stufe"), 9) << n;
    EXPECT_EQ(wert("s5_gate"), 1);
    // Without the Notes lock a preset that does not name this value sets it to 0, as the test
    // above shows; here it keeps the 1.
    EXPECT_EQ(wert("g_leiterwahl"), 1);
    // Held: four degrees and the chord choice (Notes), three velocities
    // (stage 4 already has its 100).
    EXPECT_EQ(hinweis(),
              "Preset \xe2\x80\x9cInit\xe2\x80\x9d loaded \xc2\xb7 12 values \xc2\xb7 Notes and Velocity locked "
              "(8 values unchanged)");
}

TEST_F(Merken, LoadingTheSamePresetAgainChangesNothing)
{
    ruf("preset", {JsWert(15.0)});
    const int tiefe = undoTiefe();
    EXPECT_EQ(tiefe, 1);
    const std::string vorher = f.werte();
    // The second load finds the values it would set already there, so it must not add an undo step
    // that would undo nothing.
    ruf("preset", {JsWert(15.0)});
    EXPECT_EQ(undoTiefe(), tiefe);
    EXPECT_EQ(f.werte(), vorher);
    // The literal is split because a hex escape takes in every hex digit that follows: \x9c
    // directly before the F of "Four" would be read as \x9cF.
    EXPECT_EQ(hinweis(), "Preset \xe2\x80\x9c" "Four Chords\xe2\x80\x9d loaded \xc2\xb7 0 values");
}

TEST_F(Merken, UndoRedoRingsAndGestures)
{
    js("saat(1);");
    ruf("rueckgaengig");
    EXPECT_EQ(hinweis(), "Nothing to undo");
    ruf("wieder");
    EXPECT_EQ(hinweis(), "Nothing to redo");
    // Snapshots are compared as JSON text, which covers all stored values at once.
    const std::string anfang = js("JSON.stringify(zustand('x').w)");
    // One roll more than the undo list holds. Each step keeps the state before its roll, so once
    // the first step is dropped, entry 0 is the state after roll one.
    for (int i = 0; i < 21; ++i)
        ruf("rwuerfeln");
    EXPECT_EQ(undoTiefe(), 20);
    const std::string nachDemErsten = js("JSON.stringify(undoStapel[0].w)");
    EXPECT_NE(nachDemErsten, anfang); // the oldest step fell out
    const std::string ende = js("JSON.stringify(zustand('x').w)");
    // Twenty steps back use up the list and end after the first roll, not at the very beginning;
    // the next call has nothing left.
    for (int i = 0; i < 20; ++i)
        ruf("rueckgaengig");
    EXPECT_EQ(js("JSON.stringify(zustand('x').w)"), nachDemErsten);
    ruf("rueckgaengig");
    EXPECT_EQ(hinweis(), "Nothing to undo");
    for (int i = 0; i < 20; ++i)
        ruf("wieder");
    EXPECT_EQ(js("JSON.stringify(zustand('x').w)"), ende);
    // A locked group stays as it is through undo.
    js("p('g_lock_anschlag', 1); p('s1_vel', 11);");
    // The step taken back holds the state from before the last roll, where s1_vel was not 11. The
    // closed velocity lock keeps undo from writing it.
    ruf("rueckgaengig");
    EXPECT_EQ(wert("s1_vel"), 11);

    // Gestures: no change records nothing; two within 400 ms make one step.
    js("undoStapel = [];");
    // A gesture runs from maus(1) to maus(0). Nothing changes in between here, so the release must
    // not leave a step.
    ruf("maus", {JsWert(1.0)});
    ruf("maus", {JsWert(0.0)});
    EXPECT_EQ(undoTiefe(), 0);
    js("__now = 1000; maus(1); p('a_swing', 60); maus(0); __now = 1300; maus(1); p('a_swing', 70); maus(0);");
    // The second gesture starts 300 ms after the first ended, inside the 400 ms window, so both
    // share the step that holds the 50 from before the first.
    EXPECT_EQ(undoTiefe(), 1);
    js("__now = 2000; maus(1); p('a_swing', 72); maus(0);");
    // This one starts 700 ms after the last release and gets its own step, holding 70. The two
    // undos below therefore give 70 and then 50, and 60 never comes back.
    EXPECT_EQ(undoTiefe(), 2);
    ruf("rueckgaengig");
    EXPECT_EQ(wert("a_swing"), 70);
    ruf("rueckgaengig");
    EXPECT_EQ(wert("a_swing"), 50);
}

TEST_F(Merken, RhythmDiceNeverSkipStageOne)
{
    js("p('a_len', 4);");
    int spaeterUebersprungen = 0;
    // Dice results are random, so the rule is checked over a hundred fixed seeds; a failure prints
    // the seed that repeats it.
    for (int s = 1; s <= 100; ++s) {
        js("saat(" + std::to_string(s) + ");");
        ruf("rwuerfeln");
        ASSERT_EQ(wert("s1_skip"), 0) << s;
        for (int n = 1; n <= 4; ++n) {
            const std::string k = "s" + std::to_string(n) + "_";
            const double pu = wert(k + "pulse"), g = wert(k + "gate"), r = wert(k + "ratchet"), c = wert(k + "chance");
            EXPECT_TRUE(pu >= 1 && pu <= 4 && g >= 0 && g <= 4 && r >= 1 && r <= 4) << s;
            EXPECT_TRUE(c == 100 || (c >= 40 && c <= 95 && static_cast<int>(c) % 5 == 0)) << c;
        }
        // The comparison binds before the ?:, so this counts seeds with at least one skipped later
        // stage, not the skipped stages themselves.
        spaeterUebersprungen += wert("s2_skip") + wert("s3_skip") + wert("s4_skip") > 0 ? 1 : 0;
    }
    // Without this, dice that never skip anything would pass the stage one check as well.
    EXPECT_GT(spaeterUebersprungen, 0);
    EXPECT_EQ(wert("s5_skip"), 0); // only active stages
}

TEST_F(Merken, DiceRefuseWhileTheirGroupIsLocked)
{
    struct Fall {
        const char* ruf;
        const char* schloss;
        const char* text;
    } faelle[] = {
        {"mwuerfeln", "g_lock_toene", "Notes"},       {"nwuerfeln", "g_lock_toene", "Notes"},
        {"skwuerfel", "g_lock_ton", "Harmony"},       {"rwuerfeln", "g_lock_rhythmus", "Rhythm"},
        {"avwuerfeln", "g_lock_anschlag", "Velocity"},
    };
    for (const Fall& c : faelle) {
        js(std::string("p('") + c.schloss + "', 1); saat(3);");
        // Taken after the lock is set, since W holds the lock's own value too and would otherwise
        // differ.
        const std::string vorher = js("JSON.stringify(W)");
        const int tiefe = undoTiefe();
        ruf(c.ruf);
        // Lets due tasks run before comparing. The scale dice work in later slices, so a roll that
        // had started in spite of the lock would not show in W yet.
        js("__lauf(__now + 100);");
        EXPECT_EQ(js("JSON.stringify(W)"), vorher) << c.ruf;
        EXPECT_EQ(undoTiefe(), tiefe) << c.ruf;
        EXPECT_EQ(hinweis(), std::string(c.text) + " locked \xe2\x80\x93 nothing rolled") << c.ruf;
        // Opens the lock again, so that the next case is refused by its own lock and not by one
        // left over.
        js(std::string("p('") + c.schloss + "', 0);");
    }
}

TEST_F(Merken, PatternScaleAndVelocityDice)
{
    // a_weite 3 bounds the step between neighbouring stages to three degrees, and a_dichte 100
    // leaves no stage skipped. Only the six stages of a_len are checked.
    js("saat(7); p('g_leiterwahl', 0); p('a_len', 6); p('a_weite', 3); p('a_dichte', 100);");
    ruf("mwuerfeln");
    js("__lauf(__now + 100);");
    EXPECT_EQ(wert("s1_stufe"), 0);
    for (int n = 2; n <= 6; ++n) {
        const double d = wert("s" + std::to_string(n) + "_stufe") - wert("s" + std::to_string(n - 1) + "_stufe");
        EXPECT_LE(std::abs(d), 3) << n;
        EXPECT_EQ(wert("s" + std::to_string(n) + "_skip"), 0);
    }
    EXPECT_EQ(js("undoStapel[undoStapel.length - 1].n"), "Dice pattern");

    ruf("skwuerfel");
    EXPECT_EQ(js("wuerfelJob !== null"), "true"); // scored over later slices
    js("__lauf(__now + 100);");
    // Read after the slices have run, because the scale is not settled before that.
    const std::string h = hinweis(), name = js("__AMBLET.skalen.skalen[Math.round(W.g_skala)].n");
    // rfind with position 0 can match only at the start, so this tests the prefix without
    // searching the whole text.
    EXPECT_EQ(h.rfind("Scale rolled: " + name + " \xc2\xb7 calm ", 0), 0u) << h;
    // Measures the last word: everything behind the final space has to be four characters, as in
    // 0.42.
    EXPECT_EQ(h.size() - h.rfind(' ') - 1, 4u) << h; // x.xx

    // The limits are given the wrong way round on purpose: 100 as minimum and 90 as maximum must
    // still give velocities from 90 to 100. All sixteen stages are checked, although a_len is 6.
    js("p('a_vmin', 100); p('a_vmax', 90);");
    ruf("avwuerfeln");
    for (int n = 1; n <= 16; ++n) {
        const double v = wert("s" + std::to_string(n) + "_vel");
        EXPECT_TRUE(v >= 90 && v <= 100) << v;
    }
}

TEST_F(Merken, OwnPresetNamesAndTheFileGuard)
{
    // "Init" belongs to a factory preset, so saving under it makes a copy, and the second copy
    // gets a number. In the third name the leading star is dropped and the comma becomes a middle
    // dot.
    ruf("pspeichern", {JsWert(std::string("Init"))});
    ruf("pspeichern", {JsWert(std::string("Init"))});
    ruf("pspeichern", {JsWert(std::string("*Mine, late"))});
    EXPECT_EQ(js("eigene.map(function (e) { return e.n; }).join('|')"),
              "Copy of Init|Copy of Init 2|Mine\xc2\xb7 late");
    // 147 factory presets plus the three own ones.
    EXPECT_EQ(js("presetListe().length"), "150");
    EXPECT_EQ(js("JSON.parse(dateiLesen(PRESETDATEI)).eigene.length"), "3");
    // Copies beside the file: before-save copies with a 14-digit stamp, numbered when one exists.
    EXPECT_EQ(js("Object.keys(__dateien).filter(function (k) { return /^amblet_presets-before-save-\\d{14}(-\\d+)?\\.json$/"
                 ".test(k); }).length"),
              "2");

    // Someone else changed the file: nothing is saved.
    js("dateiSchreiben(PRESETDATEI, '{\"eigene\": []}');");
    ruf("pspeichern", {JsWert(std::string("Other"))});
    EXPECT_EQ(hinweis(), "The file has changed. Nothing was saved. Reopen the device to load the current list.");
    // The refused save must leave the list in memory alone too, not only the file.
    EXPECT_EQ(js("eigene.length"), "3");

    // A damaged file is copied aside before it is replaced.
    js("dateiSchreiben(PRESETDATEI, '{broken'); dateiText = '{broken';");
    // dateiText was set to the same broken text as the file, so the check for a foreign change
    // passes and the save gets as far as the damaged content.
    ruf("pspeichern", {JsWert(std::string("Other"))});
    EXPECT_EQ(js("eigene.length"), "4");
    EXPECT_EQ(js("Object.keys(__dateien).filter(function (k) { return /-damaged-\\d{14}\\.json$/.test(k); }).length"),
              "1");
    EXPECT_EQ(js("JSON.parse(dateiLesen(PRESETDATEI)).eigene.length"), "4");

    // Loading an own preset, then deleting it into the deleted list.
    ruf("preset", {JsWert(147.0)});
    EXPECT_EQ(js("presetWahlName"), "Copy of Init");
    // Deleting moves the entry instead of dropping it: four own presets become three, and the
    // deleted list gets its first.
    ruf("ploeschen", {JsWert(147.0)});
    EXPECT_EQ(js("eigene.length + ' ' + geloeschtePresets.length + ' ' + geloeschtePresets[0].n"), "3 1 Copy of Init");
}

TEST_F(Merken, TransitionGlidesStrangeOverTwoBars)
{
    js("tempo(120); zeit(4, 4); p('g_uebergang', 2); p('g_fremd', 100); p('g_lock_mod', 1); run(1); fahre(0, 100);"
       "eigene.push({n: 'Plain', b: '', w: {g_fremd: 0, a_len: 7, m1s1: 50}});"
       "var K = -1, FR = [], L = [];"
       "(function () { var u = uebergangTick, q = p;"
       "  uebergangTick = function (k) { K = k; u(k); };"
       "  p = function (n, v) { if (n === 'g_fremd') FR.push(K + ':' + v); if (n === 'a_len') L.push(K); q(n, v); }; })();");
    // Loaded at tick 100, the preset waits for the next bar line at 768. Two bars of 768 ticks
    // then end at 2304. The logging wrappers were put in after the start values, so those do not
    // appear in FR or L.
    ruf("preset", {JsWert(147.0)});
    EXPECT_EQ(hinweis().rfind("Preset \xe2\x80\x9cPlain\xe2\x80\x9d coming \xc2\xb7 ", 0), 0u) << hinweis();
    js("fahre(101, 2400);");
    std::string erwartet;
    // 1536 ticks in 64 steps give one value every 24 ticks: 768:100, then 792:98 (98.44 rounded),
    // up to 2280:2 (1.56 rounded). The exact 0 follows at 2304, outside the loop.
    for (int j = 0; j < 64; ++j)
        erwartet += std::to_string(768 + 24 * j) + ":" + std::to_string(static_cast<int>(std::lround(100.0 - 100.0 * j / 64))) + ",";
    erwartet += "2304:0";
    EXPECT_EQ(js("FR.join(',')"), erwartet);
    EXPECT_EQ(js("L.join(',')"), "2304"); // other values jump at the end
    EXPECT_EQ(wert("m1s1"), 0);            // a closed lock keeps its values
    EXPECT_EQ(hinweis(), "Transition done: \xe2\x80\x9cPlain\xe2\x80\x9d");
}

TEST_F(Merken, StageTools)
{
    js("p('a_len', 3); p('s1_stufe', 1); p('s2_stufe', 2); p('s3_stufe', 3); p('s4_stufe', 9); p('s2_vel', 20);");
    // Only the a_len stages rotate: 1,2,3 becomes 3,1,2 and stage 4 keeps its 9. The whole stage
    // moves, so the velocity 20 goes from stage 2 to stage 3.
    ruf("folge_schieben", {JsWert(1.0)});
    EXPECT_EQ(js("[W.s1_stufe, W.s2_stufe, W.s3_stufe, W.s4_stufe, W.s3_vel].join(',')"), "3,1,2,9,20");
    ruf("folge_umkehren");
    EXPECT_EQ(js("[W.s1_stufe, W.s2_stufe, W.s3_stufe, W.s1_vel].join(',')"), "2,1,3,20");
    // The command counts stages from 1 while auswahl counts from 0, so a copy to stage 5 selects
    // 4.
    ruf("stage_kopieren", {JsWert(1.0), JsWert(5.0)});
    EXPECT_EQ(js("[W.s5_stufe, W.s5_vel, auswahl].join(',')"), "2,20,4");
    // 20 is more than there are stages; a_len stops at 16.
    ruf("schritt_mehr", {JsWert(20.0)});
    EXPECT_EQ(wert("a_len"), 16);
    // One step for each of the four commands above. The plain p calls at the start record none.
    EXPECT_EQ(undoTiefe(), 4);
    ruf("einsp_kipp", {JsWert(2.0)});
    EXPECT_EQ(js("einsp + ',' + auswahl"), "1,1");
}

TEST_F(Merken, EveryFactoryPresetPlaysItsOwnNotes)
{
    const int n = f.anzahlPresets();
    ASSERT_EQ(n, 147);
    // Holds the full note text of each preset played so far; a second insert of the same text
    // fails and names the preset.
    std::set<std::string> gesehen;
    std::string noten;
    int64_t start = 0;
    // Times are written relative to start. With absolute times every text would differ and two
    // presets that play alike would go unnoticed. Only note-ons count; the bend is kept in
    // hundredths.
    f.aufNote = [&](const AmbletNotesNote& x) {
        if ((x.status & 0xF0) == 0x90)
            noten += std::to_string(x.zeit - start) + "/" + std::to_string(x.note) + "/" + std::to_string(x.velocity) +
                     "/" + std::to_string(static_cast<int>(x.bend * 100)) + " ";
    };
    for (int i = 0; i < n; ++i) {
        js("saat(" + std::to_string(i + 1) + ");");
        // Each preset gets nine seconds: stop at t, load at t + 1, start at t + 2, then eight
        // seconds of play. The rest lets the next stop come after the last computed sample.
        const int64_t t = static_cast<int64_t>(i) * 48000 * 9;
        f.takt(t, false, 120.0);
        f.setzePreset(t + 1, i);
        start = t + 2;
        // Cleared after the stop and the load, so that the text starts with this preset's own
        // playing.
        noten.clear();
        f.takt(start, true, 120.0);
        f.rechneBis(start + 48000 * 8);
        ASSERT_EQ(f.jsFehler(), 0) << f.presetName(i) << ": " << f.letzterFehler();
        EXPECT_FALSE(noten.empty()) << f.presetName(i);
        EXPECT_TRUE(gesehen.insert(noten).second) << f.presetName(i);
    }
}

TEST_F(Merken, ScaleSequenceRowsAndTheirEdits)
{
    js("p('g_leiterwahl', 0); p('f_len', 3); p('f1_skala', 0); p('f1_root', 0); p('f1_takte', 1);"
       "p('f2_skala', 12); p('f2_root', 2); p('f2_takte', 1); p('f3_skala', 13); p('f3_root', 4); p('f3_takte', 1);"
       "p('f_an', 1); tempo(120); zeit(4, 4); run(1); fahre(0, 10);");
    EXPECT_EQ(js("skala.name + ' ' + wurzel()"), "Major (Ionian) 60");
    // Row 1 lasts one bar, so passing tick 768 brings row 2 with its root 2, which is 62.
    js("fahre(11, 800);");
    EXPECT_EQ(js("skala.name + ' ' + wurzel()"), "Major pentatonic 62");
    // The running row removed: the next one starts at the next bar line.
    ruf("entf", {JsWert(2.0)});
    EXPECT_EQ(wert("f_len"), 2);
    // Up to tick 1535, the last of the second bar, the removed row's scale goes on sounding; the
    // change belongs to tick 1536.
    js("fahre(801, 1535);");
    EXPECT_EQ(js("skala.name"), "Major pentatonic");
    js("fahre(1536, 1540);");
    EXPECT_EQ(js("skala.name + ' ' + wurzel()"), "Minor pentatonic 64");
    ruf("ftakte", {JsWert(1.0), JsWert(3.0)});
    // The first call takes back the bar count, the second the removed row, so all three rows are
    // there again with the old values.
    ruf("zurueck");
    ruf("zurueck");
    EXPECT_EQ(js("[W.f_len, W.f2_skala, W.f1_takte].join(',')"), "3,12,1");
    ruf("fleeren");
    EXPECT_EQ(js("[W.f_len, W.f1_skala, W.f1_takte].join(',')"), "1,0,4");
    // At the stop the own scale and root come back.
    js("run(0);");
    EXPECT_EQ(js("skala.name + ' ' + wurzel()"), "Major (Ionian) 60");
}

TEST_F(Merken, PresetMenuStepsThroughItsGroup)
{
    ruf("pgruppe", {JsWert(8.0)}); // Poly Rhythms, 77..84
    ruf("pschritt", {JsWert(1.0)});
    EXPECT_EQ(js("presetWahl"), "77");
    // Stepping back from 77, the group's first preset, has to give 84 and not 76, which lies in
    // another group.
    ruf("pschritt", {JsWert(-1.0)}); // wraps to the group's end
    EXPECT_EQ(js("presetWahlName"), "Poly Mixed Chords");
    // Choosing by number is not bound to the group: 101 lies outside 77 to 84.
    ruf("pwahl", {JsWert(101.0)});
    EXPECT_EQ(js("presetWahlName + ' ' + W.g_skala"), "31 Tone Shimmer 123");
}

TEST_F(Merken, DeletedChordFormsAndTheirUndo)
{
    js("p('g_leiterwahl', 1); p('f_len', 1); p('f1_takte', 4);");
    // The kind is kept by name, since index 0 means another form once the first one is deleted.
    const std::string n0 = js("akkordListe().length"), art0 = js("akkordListe()[0].art");
    const std::string hat = "akkordListe().some(function (e) { return e.art === '" + art0 + "'; })";
    ruf("loesche", {JsWert(0.0)});
    EXPECT_EQ(js(hat), "false");
    ruf("ftakte", {JsWert(1.0), JsWert(3.0)});
    js("p('s1_kc1', 400); p('s1_kc2', 700); p('s1_kper', 1200);");
    // kreset counts stages from 0, while ftakte above counts rows from 1.
    ruf("kreset", {JsWert(0.0)});
    EXPECT_EQ(js("[W.s1_kc1, W.s1_kper].join(',')"), "0,0");
    // Newest first: the tile, the sequence's bars, then the deleted form.
    ruf("zurueck");
    EXPECT_EQ(js("[W.s1_kc1, W.s1_kc2, W.s1_kper, W.f1_takte].join(',')"), "400,700,1200,3");
    ruf("zurueck");
    EXPECT_EQ(js("W.f1_takte + ' ' + " + hat), "4 false");
    ruf("zurueck");
    EXPECT_EQ(js(hat + " + ' ' + akkordListe().length"), "true " + n0);
    ruf("zurueck");
    // Three commands gave three steps; setting the tile's values through p added none.
    EXPECT_EQ(hinweis(), "Nothing to undo");

    // The kind a stage plays, then the last one back, then all of them.
    js("p('s1_kper', 0);");
    // Has to be read before the deletion, as the stage plays something else afterwards.
    const std::string gespielt = js("artVon(akkordVon(0, wertVon(0), false).name)");
    ruf("akkordloeschen", {JsWert(0.0)});
    ruf("loesche", {JsWert(0.0)});
    EXPECT_EQ(js("Object.keys(geloescht).length"), "2");
    EXPECT_EQ(js("!!geloescht['" + gespielt + "']"), "true");
    // Takes back only the latest deletion, the one made by loesche, so the kind the stage had
    // played stays deleted.
    ruf("akkordzurueck");
    EXPECT_EQ(js("Object.keys(geloescht).length + ' ' + !!geloescht['" + gespielt + "']"), "1 true");
    ruf("akkordallezurueck");
    EXPECT_EQ(js("akkordListe().length"), n0);
    // Every kind gone: the stage falls back to degrees.
    js("for (var i = 0; i < 400 && akkordListe().length; i++) loesche(0);");
    EXPECT_EQ(js("akkordListe().length + ' ' + akkordModus(0)"), "0 false");
    // One kind brought back is enough for the stage to play chords again.
    ruf("zurueck");
    EXPECT_EQ(js("akkordModus(0)"), "true");
}

TEST_F(Merken, AllListsEveryOtherGroupUnderItsHeading)
{
    js("eigene.push({n: 'Mine', b: '', w: {s1_stufe: 3}});");
    // Rows with a k are headings, the others are presets with their index in i.
    const std::string koepfe = js("presetMenue(1).filter(function (r) { return r.k !== undefined; }).map(function (r) { return r.k; }).join('|')");
    const std::string gruppen = js("__AMBLET.presets.gruppen.filter(function (g, h) { return !g.alle; }).map(function (g) { return g.n; }).join('|')");
    EXPECT_EQ(js("__AMBLET.presets.gruppen[1].n"), "All");
    // The star stands only before the first heading, so it is put in front of the joined names
    // once.
    EXPECT_EQ(koepfe, "* " + gruppen);
    // Each heading is followed by exactly its group's presets, the own ones last.
    EXPECT_EQ(js("(function () { var m = presetMenue(1), g = __AMBLET.presets.gruppen, h = -1, ok = true, z = [];"
                 "  m.forEach(function (r) { if (r.k !== undefined) { if (h >= 0) ok = ok && z.join() === gruppenListe(h).join();"
                 "    do h++; while (g[h].alle); z = []; } else z.push(r.i); });"
                 "  return ok && z.join() === gruppenListe(h).join() && m[m.length - 1].n === 'Mine'; })()"),
              "true");
    EXPECT_EQ(js("presetMenue(0).some(function (r) { return r.k !== undefined; }) + ' ' + presetMenue(0)[0].n"), "false Init");
}
