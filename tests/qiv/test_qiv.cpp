// QIVS on its real embedded texts through the QIVS engine: the data file
// against the scale table, the script layer (event store, time signature,
// MIDI byte parser, files and state), the clock and the MPE output.
#include "QivMotor.h"
#include "QivMotorSeq.h"
#include "Skalen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "QivPruef.h"

using namespace qivpruef;

// Compares the scale data the script has parsed with the compiled kSkalen table. The count is
// asserted first because the loop indexes both sides by it.
TEST(QivDaten, ScalesMatchTheScaleTableRowForRow)
{
    Qiv q;
    ASSERT_EQ(q.zahl("__SD.skalen.namen.length"), kAnzahlSkalen);
    EXPECT_EQ(q.zahl("__SD.skalen.kat.length"), 11);
    EXPECT_EQ(q.zahl("__SD.skalen.katInfo.length"), 11);
    for (int i = 0; i < kAnzahlSkalen; ++i) {
        const Skala& s = kSkalen[i];
        const std::string e = "__SD.skalen['" + std::to_string(i) + "']";
        ASSERT_EQ(q.m.js(("__SD.skalen.namen[" + std::to_string(i) + "]").c_str()), s.name) << i;
        ASSERT_EQ(q.m.js((e + ".n").c_str()), s.name) << i;
        ASSERT_EQ(q.zahl(e + ".c.length"), s.stufen) << i;
        // The script's lists leave out the root: c[j-1] holds cents[j], and the last entry is the
        // period. Major therefore has seven entries, from 200 to 1200, with no 0.
        for (int j = 1; j < s.stufen; ++j)
            ASSERT_NEAR(q.wert(e + ".c[" + std::to_string(j - 1) + "]"), s.cents[j], 0.002) << i << " " << j;
        ASSERT_NEAR(q.wert(e + ".c[" + std::to_string(s.stufen - 1) + "]"), s.periode, 0.002) << i;
        ASSERT_FALSE(q.m.js((e + ".b").c_str()).empty()) << i;
        const int kat = q.zahl("__SD.skalen.katVon[" + std::to_string(i) + "]");
        ASSERT_TRUE(kat >= 0 && kat < 11) << i;
        const int wv = q.zahl("__SD.skalen.wVon[" + std::to_string(i) + "]");
        ASSERT_TRUE(wv >= 0 && wv <= 100) << i;
    }
    EXPECT_EQ(q.m.js("__SD.skalen['0'].c.join(' ')"), "200 400 500 700 900 1100 1200");
    // The lookup goes the other way: a comma-separated step list in the script's form gives back
    // the scale's name.
    EXPECT_EQ(q.m.skalaName("200,400,500,700,900,1100,1200"), "Major (Ionian)");
}

TEST(QivDaten, ParameterRowsMatchTheEngineTable)
{
    Qiv q;
    const int n = qivtarn::QivMotor::anzahlParam();
    ASSERT_EQ(n, 276);
    EXPECT_EQ(q.zahl("Object.keys(__SD.init).length"), 276);
    // One fewer than the init block: qiv_device_octave has no preset default, so the loop below
    // leaves it out of the second comparison.
    EXPECT_EQ(q.zahl("Object.keys(__SD.presets.std).length"), 275);
    EXPECT_EQ(q.zahl("__SD.presets.ausser.length"), 27);
    EXPECT_EQ(q.zahl("__SD.presets.ton.length"), 30);
    EXPECT_EQ(q.m.js("String('qiv_device_octave' in __SD.presets.std)"), "false");
    for (int i = 0; i < n; ++i) {
        const auto& r = qivtarn::QivMotor::param(i);
        const std::string id = r.id;
        ASSERT_DOUBLE_EQ(q.wert("__SD.init['" + id + "']"), r.standard) << id;
        if (id != "qiv_device_octave") {
            ASSERT_DOUBLE_EQ(q.wert("__SD.presets.std['" + id + "']"), r.standard) << id;
        }
    }
}

TEST(QivSchicht, EventStoreSkipsJumpsAndCountsAWrapAsOneTick)
{
    Qiv q;
    // A store of the test's own: the device's own planning stays out.
    q.m.js("(pos = function(){}, 0)");
    q.m.rufe("__run", {"1"});
    // Each store call takes a tick, a status and two data bytes. The ticks are given out of order
    // on purpose, since playback must follow the tick and not the order of storing.
    q.m.js("(outlet(3, 'store', 12, 0x90, 60, 100), outlet(3, 'store', 400, 0x90, 61, 100),"
           " outlet(3, 'store', 11, 0x90, 62, 100), outlet(3, 'store', 13, 0x90, 63, 100), 0)");
    q.pos(10);
    q.pos(12); // plays 11 then 12
    q.pos(300); // a jump of 288 ticks fires nothing
    q.pos(5);   // a wrap: the count goes on by one
    // 300 + 1: the step back to host tick 5 moves the count on by one instead of resetting it.
    EXPECT_EQ(q.zahl("__coll.kalt"), 301);
    auto an = q.noten();
    // The event at 13 lay inside the jump and the one at 400 has not been reached, so neither may
    // appear.
    ASSERT_EQ(an.size(), 2u);
    EXPECT_EQ(an[0].daten1, 62);
    EXPECT_EQ(an[1].daten1, 60);
    // Stored ticks refer to the running count, not to the host's: host tick 6 is count 302 here.
    q.m.js("(outlet(3, 'store', 302, 0x90, 64, 100), 0)");
    q.pos(6);
    an = q.noten();
    ASSERT_EQ(an.size(), 1u);
    EXPECT_EQ(an[0].daten1, 64);
}

TEST(QivSchicht, TimeSignatureSetsTheBarAndIgnoresNonsense)
{
    Qiv q;
    q.m.rufe("__zeit", {"7", "8"});
    // A quarter has 192 ticks, so 7/8 is 7 * 96 = 672, and 3/4 further down is 576.
    EXPECT_EQ(q.zahl("__taktTicks"), 672);
    EXPECT_EQ(q.zahl("G.taktLaenge"), 672);
    // Zero or too large above, zero or too large below, and a word that is no number: each must
    // leave the 7/8 bar in place.
    for (const auto& f : std::vector<std::pair<const char*, const char*>>{{"0", "4"}, {"33", "4"}, {"4", "0"},
                                                                           {"4", "65"}, {"x", "4"}})
        q.m.rufe("__zeit", {f.first, f.second});
    EXPECT_EQ(q.zahl("__taktTicks"), 672);
    q.m.rufe("__zeit", {"3", "4"});
    EXPECT_EQ(q.zahl("__taktTicks"), 576);
}

TEST(QivSchicht, ByteParserMakesWholeMessages)
{
    Qiv q;
    // Drops what the engine put out at start, so that only the parser's messages are compared.
    q.m.holeMidi();
    // Running status, a clock byte in the middle of a message, a program
    // change, a system byte that clears the running status, a stray data byte.
    q.m.js("(outlet(0, 0x90, 60, 0xF8, 100, 61, 101, 0xC3, 5, 6, 0xF6, 7, 0x80, 60, 0), 0)");
    const auto m = q.m.holeMidi();
    std::vector<std::vector<int>> got;
    for (const auto& x : m) {
        std::vector<int> v{x.status};
        // laenge tells how many bytes belong to the message; the unused data fields are left out
        // of the comparison.
        if (x.laenge > 1)
            v.push_back(x.daten1);
        if (x.laenge > 2)
            v.push_back(x.daten2);
        got.push_back(v);
    }
    // The clock byte comes out at once, ahead of the note it interrupts. 61 and 101 reuse status
    // 0x90, and 5 and 6 make one program change each. The 7 after 0xF6 has no status to belong to
    // and disappears.
    const std::vector<std::vector<int>> soll = {{0xF8}, {0x90, 60, 100}, {0x90, 61, 101}, {0xC3, 5}, {0xC3, 6},
                                                {0xF6}, {0x80, 60, 0}};
    EXPECT_EQ(got, soll);
}

TEST(QivSchicht, StateKeepsTheUserPresetsAndIgnoresOtherVersions)
{
    std::string z;
    {
        Qiv q;
        q.m.rufe("presetSpeichern", {"Mine"});
        z = q.m.zustand();
        EXPECT_EQ(z.rfind("{\"v\":1,\"presets\":", 0), 0u) << z;
        EXPECT_EQ(q.zahl("presetListe().length"), 338);
    }
    // A new engine starts with the 337 factory presets, so the extra entry can come only from the
    // state text.
    Qiv r;
    EXPECT_EQ(r.zahl("presetListe().length"), 337);
    r.m.setzeZustand(z);
    EXPECT_EQ(r.zahl("presetListe().length"), 338);
    EXPECT_EQ(r.m.js("presetListe()[337].n"), "Mine");
    // A wrong version, a presets field that is no string, text that is no JSON, and a JSON array:
    // after each one the list must keep its length.
    for (const char* falsch : {"{\"v\":2,\"presets\":\"\"}", "{\"v\":1,\"presets\":5}", "kaputt", "[]"}) {
        r.m.setzeZustand(falsch);
        EXPECT_EQ(r.zahl("presetListe().length"), 338) << falsch;
    }
    // A broken preset file is reported and kept for a backup.
    r.m.setzeZustand("{\"v\":1,\"presets\":\"{\\\"eigene\\\": [1, {\\\"n\\\": \\\"ok\\\", \\\"w\\\": {}}]}\"}");
    EXPECT_EQ(r.zahl("presetListe().length"), 338);
    EXPECT_EQ(r.zahl("G.dateiKaputt"), 1);
    EXPECT_EQ(r.jsFehler(), 0) << r.m.letzterFehler();
}

TEST(QivSchicht, FilesReadAndWriteUtf8Bytes)
{
    Qiv q;
    EXPECT_EQ(q.m.js("String(new File('/nix', 'read').isopen)"), "false");
    // The line is stored as four bytes: h, 0xC3, 0xA9 and the newline. readstring(2) takes the h
    // and half of the accented letter, giving a character of its own for 0xC3. readbytes(9) stops
    // at the end with 169 and 10. The stored text itself still holds the whole letter.
    EXPECT_EQ(q.m.js("(function(){var f = new File('/a', 'write'); f.writeline('h\\u00e9'); f.position = 0;"
                     " return [f.eof, f.readstring(2), f.readbytes(9).join('.'), __DATEIEN['/a'] === 'h\\u00e9\\n'];})()"
                     ".join()"),
              "4,h\xC3\x83,169.10,true");
    // Setting eof shortens the file: one byte leaves only the h.
    EXPECT_EQ(q.m.js("(function(){var f = new File('/a', 'readwrite'); f.eof = 1; return __DATEIEN['/a'];})()"), "h");
}

TEST(QivAusgabe, RunningTransportStartsWithTheMpeConfiguration)
{
    Qiv q;
    q.m.holeMidi();
    q.m.rufe("__run", {"1"});
    const auto m = q.m.holeMidi();
    // Zone on channel 1: RPN 0/6 with 15 members; bend range 48 on 2..16.
    std::map<int, std::vector<int>> cc;
    for (const auto& x : m)
        if ((x.status & 0xF0) == 0xB0)
            cc[x.status & 15].push_back(x.daten1 * 1000 + x.daten2);
    ASSERT_EQ(cc.size(), 16u);
    EXPECT_EQ(cc[0][0], 101000);
    EXPECT_EQ(cc[0][1], 100006);
    EXPECT_EQ(cc[0][2], 6015);
    // On the member channels, controller 100 at 0 selects the bend range and controller 6 then
    // sets it to 48 semitones.
    for (int ch = 1; ch < 16; ++ch) {
        EXPECT_EQ(cc[ch][1], 100000) << ch;
        EXPECT_EQ(cc[ch][2], 6048) << ch;
    }
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0].status, 0xB0);
}

TEST(QivAusgabe, SixteenNotesRotateOverTheMemberChannels)
{
    Qiv q;
    q.m.holeMidi();
    // Sixteen notes are one more than the fifteen member channels, so the last must come round to
    // channel 2 again.
    q.m.js("(function(){for (var i = 0; i < 16; i++) noteSpielen(1, 60 + i, 100, 0, 500, null, -1, -1);})()");
    std::vector<int> kanal;
    for (const auto& x : q.m.holeMidi())
        if ((x.status & 0xF0) == 0x90)
            kanal.push_back((x.status & 15) + 1);
    ASSERT_EQ(kanal.size(), 16u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(kanal[i], i + 2);
    EXPECT_EQ(kanal[15], 2);
}

TEST(QivAusgabe, BendPlacesTheNoteAndFamiliarStrangeSnaps)
{
    struct Fall {
        double ton;
        int fremd, bend, note, erwartet;
    };
    // The expected bend is 8192 + deviation / range * 8192: 0.5 of 48 gives 85 more, 0.5 of 12
    // gives 341 more. 140 minus one octave is 128, still above the highest key, so a second octave
    // brings it to 116.
    const Fall faelle[] = {
        {60.5, 100, 2, 60, 8277}, // half-way at range 48
        {60.5, 100, 0, 60, 8533}, // range 12
        {60.25, 0, 2, 60, 8192},  // snapped to the key
        {59.75, 0, 2, 60, 8192},
        {62.2, 50, 2, 62, 8209}, // half the deviation: 0.1 of 48
        {140.0, 100, 2, 116, 8192}, // lowered by whole octaves
    };
    for (const auto& f : faelle) {
        // A new engine for each case, so neither the channel rotation nor a parameter carries
        // over.
        Qiv q;
        q.m.setzeParam("g_fremd", f.fremd);
        q.m.setzeParam("g_bend", f.bend);
        q.m.holeMidi();
        q.m.js(("(noteSpielen(1, " + std::to_string(f.ton) + ", 100, 0, 10, null, -1, -1), 0)").c_str());
        int bend = -1, note = -1;
        for (const auto& x : q.m.holeMidi()) {
            // Only bends ahead of the note-on are taken, because the pitch must be set before the
            // note starts.
            if ((x.status & 0xF0) == 0xE0 && note < 0)
                bend = x.daten1 | (x.daten2 << 7);
            if ((x.status & 0xF0) == 0x90)
                note = x.daten1;
        }
        EXPECT_EQ(bend, f.erwartet) << f.ton;
        EXPECT_EQ(note, f.note) << f.ton;
    }
}

TEST(QivAusgabe, ChannelModeAndTuningModeOne)
{
    Qiv q;
    q.m.setzeParam("g_kanal", 1);
    q.m.setzeParam("g_tuning", 1);
    q.m.holeMidi();
    // With channel mode on, the first argument picks the channel: 2 gives status nibble 1, checked
    // below.
    q.m.js("(noteSpielen(2, 60.4, 100, 0, 10, null, -1, -1), 0)");
    const auto m = q.m.holeMidi();
    bool bend = false;
    int ch = -1, note = -1;
    for (const auto& x : m) {
        bend = bend || (x.status & 0xF0) == 0xE0;
        if ((x.status & 0xF0) == 0x90) {
            ch = x.status & 15;
            note = x.daten1;
        }
    }
    EXPECT_FALSE(bend);
    EXPECT_EQ(ch, 1);
    EXPECT_EQ(note, 60);
    // 3100 ms at 48 kHz, enough time without an answer for the status line to change.
    q.m.rechneBis(48 * 3100);
    EXPECT_EQ(q.m.js("G.status").rfind("MTS synth: no answer from MTS-ESP.", 0), 0u) << q.m.js("G.status");
    // With a table the key whose tuning lies closest: key 61 tuned 60 cents down sounds at 60.4.
    std::string tabelle;
    // 128 offsets in cents, one per key, all zero except key 61.
    for (int k = 0; k < 128; ++k)
        tabelle += std::string(k ? "," : "") + (k == 61 ? "-60" : "0");
    q.m.rufe("mts", {tabelle});
    // Key 61 now sounds at exactly 60.4, while key 60 is 0.4 away. For 59.9, key 60 is the
    // closest, only 0.1 off.
    EXPECT_EQ(q.zahl("mtsTaste(60.4)"), 61);
    EXPECT_EQ(q.zahl("mtsTaste(59.9)"), 60);
    q.m.rufe("mts", {"1", "2"}); // not a whole table: kept as it was
    EXPECT_EQ(q.zahl("mtsTaste(60.4)"), 61);
    q.m.setzeParam("g_tuning", 0);
    EXPECT_EQ(q.m.js("G.status"), "Tuning Bend: scale notes via pitch bend.");
}

TEST(QivOrdnung, DeterministicOrdersForFiveStages)
{
    Qiv q;
    const std::vector<std::string> soll = {
        "0,1,2,3,4",
        "0,1,2,3,4,4,3,2,1,0",
        "0,1,2,3,4,3,2,1",
        "0,2,4,1,3",
        "0,2,4,1,3",
        "0,3,1,4,2",
        "0,4,3,2,1",
        "0",
        "0,2,1,3,2,4,3,0,4,1",
        "0,1,2,1,2,3,2,3,4,3,4,0,4,0,1",
        "0,1,2,3,1,2,3,4,2,3,4,0,3,4,0,1,4,0,1,2",
        "0,1,2,3,2,3,4,0,4,0,1,2",
        "0,4,1,3,2",
        "2,3,1,4,0",
        "0,0,1,0,1,2,0,1,2,3,0,1,2,3,4",
        "0,1,2,3,4,0,1,2,3,0,1,2,0,1,0",
        "0,1,0,2,0,3,0,4",
    };
    // Orders 3 and 5, for example, walk the five stages in strides of 2 and 3, wrapping at the
    // end.
    for (int o = 0; o < 17; ++o)
        EXPECT_EQ(q.m.js(("ordnungsListe(" + std::to_string(o) + ", 5).join()").c_str()), soll[o]) << o;
    // Order 18 is random: each draw must hold every stage once, and repeated draws must differ.
    // slice(0) copies the list first because sort works in place.
    std::set<std::string> gesehen;
    for (int i = 0; i < 20; ++i) {
        const std::string l = q.m.js("ordnungsListe(18, 5).slice(0).sort().join()");
        EXPECT_EQ(l, "0,1,2,3,4");
        gesehen.insert(q.m.js("ordnungsListe(18, 5).join()"));
    }
    EXPECT_GT(gesehen.size(), 5u);
}

TEST(QivUhr, PlaysNotesOnTheSixteenthsAndEndsThem)
{
    Qiv q;
    // Lets two seconds pass so that the first-start preset is loaded before the parameters are
    // set; otherwise it could replace them. Other tests set g_erststart to 1 instead of waiting.
    q.m.rechneBis(48 * 2000); // after the first-start preset
    EXPECT_EQ(q.zahl("G.preset"), 0);
    EXPECT_EQ(q.zahl("__W.g_erststart"), 1);
    // Muting the second track leaves one stream of notes to count.
    q.m.setzeParam("t2_mute", 1);
    q.m.setzeParam("t1_div", 1);
    for (int s = 1; s <= 8; ++s)
        q.m.setzeParam("t1s" + std::to_string(s) + "_gate", 1);
    q.start();
    // Two 4/4 bars of 768 ticks. Sixteenths are 48 ticks apart, so 32 fall inside the bars and one
    // more on the closing tick.
    q.ticks(0, 768 * 2);
    const auto m = q.m.holeMidi();
    int an = 0, aus = 0;
    for (const auto& x : m) {
        if ((x.status & 0xF0) == 0x90 && x.daten2 > 0) {
            ++an;
            // Event times are absolute samples, so the start of the run is taken off before they
            // are turned into ticks.
            const int64_t tick = (x.zeit - q.basis) / kTick;
            EXPECT_EQ(tick % 48, 0) << tick;
        }
        if ((x.status & 0xF0) == 0x80)
            ++aus;
    }
    EXPECT_GE(an, 31);
    // Notes still held when the run stops have no note-off yet.
    EXPECT_LE(an - aus, 2);
    EXPECT_EQ(q.jsFehler(), 0) << q.m.letzterFehler();
    q.m.rufe("__run", {"0"});
    EXPECT_EQ(q.m.js("G.status"), "Transport stopped \u2013 press Play in Live");
}

TEST(QivSchicht, DamagedStateMessagesAndBytesNeverBreakTheScript)
{
    Qiv q;
    q.m.rufe("presetSpeichern", {"Gut"});
    const std::string gut = q.m.zustand();
    // The fixed seed gives the same 200 rounds on every run, so a failure can be repeated.
    std::mt19937 zufall(7);
    for (int runde = 0; runde < 200; ++runde) {
        std::string z = gut;
        if (runde % 2 == 0) {
            // Even rounds cut the state anywhere from empty to full length; odd rounds overwrite
            // up to four bytes with random ones.
            z.resize(zufall() % (z.size() + 1));
        } else {
            for (int i = 0; i < 4; ++i)
                z[zufall() % z.size()] = char(zufall() % 256);
        }
        q.m.setzeZustand(z);
        std::vector<std::string> worte;
        const char* kopf[] = {"leiter", "puls", "taktgeber", "fremd", "grund", "preset", "stimmung", "dirigent"};
        worte.push_back(kopf[zufall() % 8]);
        // Up to 13 arguments: every third, starting with the first, is a single letter, the others
        // are numbers from -20 to 279.
        for (int i = 0, n = int(zufall() % 14); i < n; ++i)
            worte.push_back(i % 3 == 0 ? std::string(1, char('a' + zufall() % 26)) : std::to_string(int(zufall() % 300) - 20));
        q.m.rufe("fern", worte);
        q.m.rufe("midi", {std::to_string(zufall() % 256), "-1"});
    }
    EXPECT_EQ(q.jsFehler(), 0) << q.m.letzterFehler();
    // Damaged states may change the user presets, but the factory ones must all remain.
    EXPECT_EQ(q.zahl("presetListe().length") >= 337, true);
    // Still plays.
    q.m.setzeParam("g_folgen", 0);
    q.m.rufe("fern", {"leiterweg", "1990000001"});
    q.start();
    q.ticks(0, 400);
    EXPECT_FALSE(q.noten().empty());
    EXPECT_EQ(q.jsFehler(), 0) << q.m.letzterFehler();
}

TEST(QivFolge, ScaleSequenceStepsAtBarStarts)
{
    Qiv q;
    q.m.setzeParam("g_erststart", 1);
    q.m.setzeParam("f_an", 1);
    q.m.setzeParam("f_len", 2);
    q.m.setzeParam("f1_skala", 1);
    q.m.setzeParam("f1_takte", 1);
    q.m.setzeParam("f2_skala", 43);
    q.m.setzeParam("f2_root", 2);
    q.m.setzeParam("f2_takte", 2);
    q.start();
    std::vector<std::string> gesehen;
    for (int takt = 0; takt < 5; ++takt) {
        // The scale is read 100 ticks into the bar, after the change at its start, and then the
        // bar is played to its end.
        q.ticks(takt * 768, takt * 768 + 100);
        gesehen.push_back(q.m.js("(function(s){return s.c.length + '/' + s.root;})(wirkSkala())"));
        q.ticks(takt * 768 + 101, takt * 768 + 767);
    }
    // One bar of minor, two of whole tone on D, then minor again.
    EXPECT_EQ(gesehen, (std::vector<std::string>{"7/0", "6/2", "6/2", "7/0", "6/2"}));
    q.m.rufe("__run", {"0"});
    EXPECT_EQ(q.m.js("wirkSkala().c.length"), "7");
}

TEST(QivStart, ADeviceWithoutPresetScaleGetsItsKeyLocks)
{
    qivtarn::QivTexte t = qivtarn::qivTexteEingebaut();
    std::string daten(t.daten, t.datenLaenge);
    const std::string alt = "\"g_mitton\":1";
    const auto a = daten.rfind(alt); // the "init" block is the last
    ASSERT_NE(a, std::string::npos);
    daten.replace(a, alt.size(), "\"g_mitton\":0");
    // The texts struct holds only a pointer and a length, so both are set after the replacement.
    // The string is declared before the engine and so outlives it.
    t.daten = daten.c_str();
    t.datenLaenge = daten.size();
    qivvst::QivMotorSeq m(t);
    ASSERT_TRUE(m.bereit()) << m.letzterFehler();
    // The data asked for 0, yet the first value must come out as 1, together with both locks.
    EXPECT_EQ(m.js("[__W.g_mitton, __W.g_lock_ton, __W.g_lock_folge].join()"), "1,1,1");
}

TEST(QivUhr, AJumpEndsTheSoundingNotes)
{
    Qiv q;
    q.m.setzeParam("g_erststart", 1);
    // Long notes make sure that something is sounding when the jump comes.
    q.m.setzeParam("t1_gate", 100); // every note held for its whole pulse
    q.start();
    q.ticks(0, 100);
    q.ticks(2000, 2100); // the host jumps ahead by far more than a quarter note
    q.m.rufe("__run", {"0"});
    // Balance of starts and ends per channel and key. After the stop each must be zero: more would
    // be a hanging note, less a note ended twice.
    std::map<int, int> laut;
    for (const auto& x : q.m.holeMidi()) {
        const int k = (x.status & 15) * 128 + x.daten1;
        if ((x.status & 0xF0) == 0x90 && x.daten2 > 0)
            ++laut[k];
        else if ((x.status & 0xF0) == 0x80)
            --laut[k];
    }
    for (const auto& [k, n] : laut)
        EXPECT_EQ(n, 0) << "channel " << k / 128 + 1 << " note " << k % 128;
    EXPECT_EQ(q.zahl("Object.keys(__coll.C).length"), 0);
}

TEST(QivSchicht, PageMessagesPassOnlyWhileAPageListens)
{
    Qiv q;
    int zeilen = 0;
    bool offen = false;
    q.m.nachEditor = [&](const std::vector<qivtarn::JsWert>&) { ++zeilen; };
    q.m.editorOffen = [&] { return offen; };
    q.m.anzeigeHolen();
    // No page has announced itself yet, so its messages must be dropped.
    q.m.rufe("bildStand", {});
    EXPECT_EQ(zeilen, 0);
    // The page's own message opens the way even though editorOffen still answers false.
    q.m.rufe("editoroffen", {});
    q.m.rufe("bildStand", {});
    EXPECT_GT(zeilen, 3);
    // An editor is seen open and then closed; that change must shut the way again, which the last
    // call proves.
    offen = true;
    q.m.anzeigeHolen();
    offen = false;
    q.m.anzeigeHolen();
    zeilen = 0;
    q.m.rufe("bildStand", {});
    EXPECT_EQ(zeilen, 0);
}

TEST(QivSchicht, PresetFileFallsBackToTheOlderName)
{
    Qiv q;
    // Puts a preset file under the older name only, then has the script read its files again.
    q.m.js("(__DATEIEN['/tarn/QIVS-Presets.json'] = JSON.stringify({eigene: [{n: 'Alt', b: '', w: {t1_gate: 33}}],"
           " geloescht: []}), presetsLesen(), 0)");
    EXPECT_EQ(q.zahl("presetListe().length"), 338);
    // Index 337 is the first user preset, and loading it must bring the 33 stored for t1_gate.
    q.m.setzePreset(337);
    EXPECT_EQ(q.zahl("__W.t1_gate"), 33);
    // Saving writes under the current name and keeps what was read.
    q.m.rufe("presetSpeichern", {"Neu"});
    EXPECT_EQ(q.m.js("JSON.parse(__DATEIEN['/tarn/QIV-Presets.json']).eigene.map(function(e){return e.n;}).join()"),
              "Alt,Neu");
    // The line break and the space before the key show that the file is written indented.
    EXPECT_EQ(q.m.js("String(__DATEIEN['/tarn/QIV-Presets.json'].indexOf('\\n \"eigene\"') >= 0)"), "true");
}

TEST(QivSchicht, DeletingAUserPresetKeepsItsNameAmongTheDeleted)
{
    Qiv q;
    q.m.rufe("presetSpeichern", {"Eins"});
    q.m.rufe("presetSpeichern", {"Zwei"});
    q.m.rufe("presetLoeschen", {"100"}); // a factory preset: nothing happens
    // Index 337 is Eins, the first user preset. Zwei then moves up into its place, and only Eins
    // is noted as deleted.
    q.m.rufe("presetLoeschen", {"337"});
    EXPECT_EQ(q.m.js("presetListe().slice(337).map(function(p){return p.n;}).join()"), "Zwei");
    EXPECT_EQ(q.m.js("JSON.parse(__DATEIEN['/tarn/QIV-Presets.json']).geloescht.join()"), "Eins");
}

TEST(QivUhr, ALoopWrapKeepsTheGridWithoutLostOrDoubledNotes)
{
    Qiv q;
    q.m.setzeParam("g_erststart", 1);
    q.m.setzeParam("t2_mute", 1);
    q.start();
    // 1000 is not a multiple of 48, so the wrap falls 40 ticks after the step at 960. Steps taken
    // from the host's tick would give a gap of 40 there; the running count must keep 48.
    q.ticks(0, 2500, 1000); // the host loops every 1000 ticks
    std::vector<int64_t> an;
    for (const auto& x : q.noten())
        an.push_back((x.zeit - q.basis) / kTick);
    ASSERT_GT(an.size(), 40u);
    // A lost note would show as a gap of 96, a doubled one as 0.
    for (std::size_t i = 1; i < an.size(); ++i)
        EXPECT_EQ(an[i] - an[i - 1], 48) << i << " at " << an[i];
    EXPECT_EQ(q.jsFehler(), 0) << q.m.letzterFehler();
}
