// QIVS presets, locks, transitions, undo, following, clock and MIDI input on
// the real embedded texts; every factory preset rendered.
#include "QivPruef.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace qivpruef;

TEST(QivPresets, NamesGroupsAndTheirOrder)
{
    Qiv q;
    ASSERT_EQ(q.zahl("__SD.presets.werk.length"), 337);
    EXPECT_EQ(q.m.js("__SD.presets.werk[0].n"), "First Sound");
    EXPECT_EQ(q.m.js("__SD.presets.werk[336].n"), "Blank slate");
    EXPECT_EQ(q.m.js("__SD.presets.gruppen.map(function(g){return g.n;}).join('|')"),
              "Start here|All|Basics|Harmony|Rhythm|Processes|World|Microtonal|Two tracks|Generative|Modulation|"
              "Scale sequence|Genres|Funk|Fremdklang|Night city|Numbers|Pumping|Constructions|Hold lines|"
              "Bass & Arpeggio|Beats & Glitch|Film & Songs|Filter House|Acid & Robot Funk|Electro Riffs|"
              "Nu-Disco & Boogie|Own");
    // Every "Scale sequence: ..." preset turns the sequence on; every preset differs.
    EXPECT_EQ(q.m.js("__SD.presets.werk.filter(function(p){return p.n.indexOf('Scale sequence:') === 0 &&"
                     " p.w.f_an !== 1;}).length"),
              "0");
    EXPECT_EQ(q.m.js("(function(){var s = {}; __SD.presets.werk.forEach(function(p){"
                     "s[JSON.stringify(p.w)] = 1;}); return Object.keys(s).length;})()"),
              "337");
    EXPECT_EQ(q.m.js("__SD.skalen.namen[__SD.presets.werk[53].w.g_skala]"), "19-step tuning, series i (19-EDO)");
    // A bossa nova: the clave 3-3-4-3-3 over five stages.
    EXPECT_EQ(q.m.js("(function(w){return [w.t1_len, w.t1s1_pulse, w.t1s2_pulse, w.t1s3_pulse, w.t1s4_pulse,"
                     " w.t1s5_pulse].join();})(__SD.presets.werk[16].w)"),
              "5,3,3,4,3,3");
}

TEST(QivPresets, OutsideIndexIsIgnoredAndUserPresetsFollowTheFactoryOnes)
{
    Qiv q;
    q.m.setzePreset(41);
    const std::string vorher = q.m.werteJson();
    q.m.setzePreset(337);
    q.m.setzePreset(-1);
    EXPECT_EQ(q.m.werteJson(), vorher);
    q.m.rufe("presetSpeichern", {"Mein"});
    q.m.setzePreset(0);
    q.m.setzePreset(337);
    EXPECT_EQ(q.m.werteJson(), vorher);
}

TEST(QivPresets, KeyLockKeepsScaleRootAndOctave)
{
    Qiv q;
    q.m.setzeParam("g_skala", 200);
    q.m.setzeParam("g_root", 3);
    q.m.setzeParam("g_okt", 4);
    q.m.setzeParam("g_lock_ton", 1);
    q.m.setzePreset(53); // a 19-EDO preset
    EXPECT_EQ(q.zahl("__W.g_skala"), 200);
    EXPECT_EQ(q.zahl("__W.g_root"), 3);
    EXPECT_EQ(q.zahl("__W.g_okt"), 4);
    // Without the lock the preset's scale comes in.
    q.m.setzeParam("g_lock_ton", 0);
    q.m.setzePreset(53);
    EXPECT_EQ(q.zahl("__W.g_skala"), q.zahl("__SD.presets.werk[53].w.g_skala"));
}

TEST(QivPresets, TransitionGlidesOverTwoBars)
{
    Qiv q;
    q.m.setzeParam("g_erststart", 1);
    q.m.setzeParam("t1_gate", 20);
    q.m.setzeParam("g_uebergang", 2);
    q.start();
    q.ticks(0, 100);
    q.m.setzePreset(0); // its gate is 60
    EXPECT_EQ(q.zahl("__W.t1_gate"), 20);
    q.ticks(101, 768 + 10);
    EXPECT_EQ(q.m.js("G.status"), "Transition 1/2 bars");
    // The script works 48 ticks ahead: this has worked through tick 1536.
    q.ticks(768 + 11, 2 * 768 - 48);
    EXPECT_NEAR(q.wert("__W.t1_gate"), 40.0, 0.01);
    EXPECT_EQ(q.m.js("G.status"), "Transition 2/2 bars");
    q.ticks(2 * 768 + 1, 3 * 768 + 1);
    EXPECT_EQ(q.zahl("__W.t1_gate"), 60);
    EXPECT_EQ(q.m.js("G.status"), "Preset 1: First Sound");
}

TEST(QivPresets, UndoStepsBackAndForthAndMergesQuickChanges)
{
    Qiv q;
    q.m.rechneBis(48 * 2000);
    q.m.setzeParam("t1_gate", 10);
    q.m.setzeParam("t1_gate", 11); // within 400 ms: one step
    q.m.rechneBis(48 * 3000);
    q.m.setzeParam("t1_gate", 30);
    q.m.rufe("rueckgaengig", {});
    EXPECT_EQ(q.zahl("__W.t1_gate"), 11);
    q.m.rufe("rueckgaengig", {});
    EXPECT_EQ(q.zahl("__W.t1_gate"), 60);
    q.m.rufe("wieder", {});
    EXPECT_EQ(q.zahl("__W.t1_gate"), 11);
    // A gesture is one step however long it takes.
    q.m.rufe("maus", {"1"});
    q.m.setzeParam("t1_vel", 50);
    q.m.rechneBis(48 * 5000);
    q.m.setzeParam("t1_vel", 51);
    q.m.rufe("maus", {"0"});
    q.m.rufe("rueckgaengig", {});
    EXPECT_EQ(q.zahl("__W.t1_vel"), 100);
}

TEST(QivFolgen, LeaderScaleAppliesAndItsEndBringsTheOwnScaleBack)
{
    Qiv q;
    q.m.setzeParam("g_erststart", 1);
    const std::vector<std::string> leiter = {"leiter", "1990000001", "0", "3", "1", "0", "50", "1200", "5",
                                             "150", "350", "700", "950", "1200", "QIV_Maestrel", "Maestrel_A",
                                             "Test"};
    q.m.rufe("fern", {"dirigent", "1990000001", "1", "1", ""});
    // Refused: a kind other than 0 or 1, a count that does not fit, a bad step,
    // a step or a period past the key range (notes that far out took a step
    // per octave to fold back).
    for (int fall = 0; fall < 6; ++fall) {
        auto l = leiter;
        if (fall == 0)
            l[4] = "2";
        if (fall == 1)
            l[8] = "129";
        if (fall == 2)
            l[10] = "x";
        if (fall == 3)
            l[10] = "99999999999";
        if (fall == 4)
            l[7] = "99999999999";
        if (fall == 5)
            l[7] = "0.5";
        q.m.rufe("fern", l);
        EXPECT_EQ(q.m.js("String(G.folge)"), "null") << fall;
    }
    q.m.rufe("fern", leiter);
    EXPECT_EQ(q.m.js("wirkSkala().c.join()"), "150,350,700,950,1200");
    EXPECT_EQ(q.zahl("wirkSkala().root"), 2);
    EXPECT_EQ(q.zahl("__W.g_skala"), 0);
    q.m.rufe("fern", {"leiterweg", "1990000001"});
    EXPECT_EQ(q.m.js("wirkSkala().c.join()"), "200,400,500,700,900,1100,1200");
    // With "Follow Maestrel" off the song leader's scale is not taken.
    q.m.setzeParam("g_folgen", 0);
    q.m.rufe("fern", leiter);
    EXPECT_EQ(q.m.js("String(G.folge)"), "null");
}

TEST(QivFolgen, ClockLeaderPulsesDriveBothTracks)
{
    Qiv q;
    q.m.setzeParam("g_erststart", 1);
    q.start();
    q.ticks(0, 10);
    q.m.rufe("fern", {"taktgeber", "77", "1"});
    EXPECT_EQ(q.m.js("G.status"), "Clock: Qiv Zirkov");
    q.m.holeMidi();
    for (int i = 0; i < 3; ++i)
        q.m.rufe("fern", {"puls", "77", std::to_string(100 + 480 * i), "5", "127"});
    q.m.rufe("fern", {"puls", "77", "100", "5", "127"}); // the same point once more
    EXPECT_EQ(q.zahl("G.pulse.length"), 3);
    q.ticks(11, 700);
    // Three pulses, each a note of both tracks; what the own grid planned
    // ahead before the leader came still sounds before tick 59.
    std::vector<int64_t> ticks;
    for (const auto& x : q.noten())
        if (x.zeit > q.basis + 58 * kTick)
            ticks.push_back((x.zeit - q.basis) / kTick);
    EXPECT_EQ(ticks, (std::vector<int64_t>{98, 98, 290, 290, 482, 482}));
    q.m.holeMidi();
    q.m.rufe("fern", {"frage", "99"});
    q.m.rufe("fern", {"taktgeber", "77", "0"});
    EXPECT_EQ(q.m.js("G.status"), "Own clock");
}

TEST(QivEingabe, StepInputAndKeyTransposeUseNotesAndPassNothing)
{
    Qiv q;
    q.m.setzeParam("g_einsp", 1);
    q.m.holeMidi();
    for (const char* b : {"144", "64", "100", "67", "90"}) // E4 then G4 under running status
        q.m.rufe("midi", {b, "-1"});
    EXPECT_EQ(q.zahl("__W.t1s1_pitch"), 2);
    EXPECT_EQ(q.zahl("__W.t1s2_pitch"), 4);
    q.m.setzeParam("g_einsp", 0);
    q.m.setzeParam("g_keytr", 1);
    for (const char* b : {"144", "65", "100", "248"})
        q.m.rufe("midi", {b, "-1"});
    EXPECT_EQ(q.zahl("G.keyTr"), 3);
    EXPECT_TRUE(q.noten().empty());
}

TEST(QivEingabe, DiceThrowsPitchesInsideTheRangeAndHonoursTheLock)
{
    Qiv q;
    q.m.setzeParam("t1_wd", 100);
    q.m.setzeParam("t1_ww", 3);
    q.m.rufe("wuerfeln", {"1"});
    std::set<int> werte;
    for (int s = 1; s <= 8; ++s) {
        const int v = q.zahl("__W.t1s" + std::to_string(s) + "_pitch");
        EXPECT_LE(std::abs(v), 3);
        werte.insert(v);
    }
    EXPECT_GT(werte.size(), 2u);
    q.m.rufe("rueckgaengig", {});
    EXPECT_EQ(q.zahl("__W.t1s1_pitch"), 0);
    q.m.setzeParam("g_lock_t1n", 1);
    q.m.rufe("wuerfeln", {"1"});
    EXPECT_EQ(q.zahl("__W.t1s2_pitch"), 0);
}

TEST(QivGleiten, SlidesGlideByBendAndAcidSlidesTie)
{
    for (int art : {1, 2}) {
        Qiv q;
        q.m.setzeParam("g_erststart", 1);
        q.m.setzeParam("t2_mute", 1);
        q.m.setzeParam("t1_len", 2);
        q.m.setzeParam("t1s1_pitch", 0);
        q.m.setzeParam("t1s2_pitch", 2);
        q.m.setzeParam("t1s2_slide", 1);
        q.m.setzeParam("t1_stype", art);
        q.m.setzeParam("t1_slide", 100);
        q.m.setzeParam("t1_gate", 50);
        q.start();
        q.ticks(0, 200);
        // Tick 48 holds the sliding stage: a bend run on its channel after its note-on.
        int kanal = -1, bends = 0;
        int64_t an = -1, vorAus = -1;
        for (const auto& x : q.m.holeMidi()) {
            const int64_t t = (x.zeit - q.basis) / kTick;
            if ((x.status & 0xF0) == 0x90 && t == 48) {
                kanal = x.status & 15;
                an = t;
            }
            if ((x.status & 0xF0) == 0x80 && x.daten1 == 48 && t <= 60 && t > 0)
                vorAus = t;
            if ((x.status & 0xF0) == 0xE0 && (x.status & 15) == kanal && an >= 0 && t > an)
                ++bends;
        }
        ASSERT_GE(kanal, 1) << art;
        EXPECT_GE(bends, 3) << art;
        if (art == 2) {
            EXPECT_EQ(vorAus, 49); // the first note lasts into the second
        } else {
            EXPECT_LT(vorAus, 48);
        }
    }
}

TEST(QivSpur, AccumulatorWrapsOrStopsAtItsLimit)
{
    struct Fall {
        int ordnung;
        std::vector<int> noten;
    };
    // Major scale from C3: degrees 0..3 are keys 48, 50, 52, 53.
    const Fall faelle[] = {{0, {50, 52, 53, 48, 50, 52}}, {1, {50, 52, 53, 53, 53, 53}}, {2, {50, 52, 53, 53, 52, 50}}};
    for (const auto& f : faelle) {
        Qiv q;
        q.m.setzeParam("g_erststart", 1);
        q.m.setzeParam("t2_mute", 1);
        q.m.setzeParam("t1_len", 1);
        q.m.setzeParam("t1s1_acc", 1);
        q.m.setzeParam("t1_alimp", 3);
        q.m.setzeParam("t1_aord", f.ordnung);
        q.start();
        q.ticks(0, 6 * 48 - 48);
        std::vector<int> noten;
        for (const auto& x : q.noten())
            noten.push_back(x.daten1);
        EXPECT_EQ(noten, f.noten) << f.ordnung;
    }
}
