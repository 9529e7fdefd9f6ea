// Amblet playing: the real engine with the real script and data. Sequencer
// and chord checks drive the script's clock directly (pos with its virtual
// time) and read the MIDI bytes and pictures it sends; the facade checks run
// the transport at 120 BPM and read the notes it hands out.
#include "Amblet.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using qivtarn::AmbletNotes;
using qivtarn::AmbletNotesNote;

namespace {

// Records what the script sends and drives its clock tick by tick.
const char* const kMitschrift = R"(
var LOG = [], BL = [], ST = [], SCHLAG = [], TICKS = 0, NEU = 0;
(function () {
    var m = mout, b = bild, s = stufeStarten, g = schlage, t = tickSchritt, n = neustart;
    mout = function (x, y, z) { LOG.push([x, y, z]); m(x, y, z); };
    bild = function () { BL.push(Array.prototype.slice.call(arguments)); b.apply(null, arguments); };
    stufeStarten = function (k, st) { ST.push(k + ":" + st); return s.apply(null, arguments); };
    schlage = function (i, v, k) { SCHLAG.push(k); return g(i, v, k); };
    tickSchritt = function (k) { TICKS++; return t(k); };
    neustart = function (k) { NEU++; return n(k); };
})();
function fahre(von, bis) { for (var t = von; t <= bis; t++) { __now = t * 60000 / (bpm * 192); pos(t); } }
function ons() { return LOG.filter(function (m) { return (m[0] & 0xF0) === 0x90 && m[2] > 0; }); }
function offs() { return LOG.filter(function (m) { return (m[0] & 0xF0) === 0x80; }); }
function bilder(art) { return BL.filter(function (b) { return b[0] === 'rt' && b[1] === art; }); }
function klar() { LOG = []; BL = []; ST = []; SCHLAG = []; TICKS = 0; NEU = 0; }
function tonhoehen() {
    var bend = {};
    var r = [];
    LOG.forEach(function (m) {
        if ((m[0] & 0xF0) === 0xE0) bend[m[0] & 15] = m[2] * 128 + m[1];
        if ((m[0] & 0xF0) === 0x90 && m[2] > 0) r.push(m[1] + (bend[m[0] & 15] - 8192) / 8192 * bendBereich());
    });
    return r;
}
)";

struct Spiel : ::testing::Test {
    AmbletNotes f{0, 48000.0};
    void SetUp() override
    {
        ASSERT_TRUE(f.bereit()) << f.letzterFehler();
        js(kMitschrift);
    }
    void TearDown() override { EXPECT_EQ(f.jsFehler(), 0) << f.letzterFehler(); }
    std::string js(const std::string& a) { return f.auswerten(a.c_str()); }
    // Sets parameters by the script's own path (chords by degree unless
    // named), then starts the transport.
    void starte(const std::string& werte)
    {
        js("(function(){var w = {g_leiterwahl: 0, " + werte + "}; for (var k in w) p(k, w[k]);})(); run(1); klar();");
    }
};

} // namespace

TEST_F(Spiel, StageOrders)
{
    struct Fall {
        const char* werte;
        const char* stufen;
    };
    const Fall faelle[] = {
        {"s1_gate: 1", "0:0,48:1,96:2,144:3,192:0"},
        {"s3_skip: 1", "0:0,48:1,96:3,144:0,192:1"},
        // After as many tries as stages the last try plays, skipped or not.
        {"s1_skip: 1, s2_skip: 1, s3_skip: 1, s4_skip: 1", "0:0,48:0,96:0,144:0,192:0"},
    };
    for (const Fall& c : faelle) {
        js("run(0); W = {}; __startwerte();");
        starte(c.werte);
        js("fahre(0, 192);");
        EXPECT_EQ(js("ST.join(',')"), c.stufen) << c.werte;
    }
    // Shuffle: every cycle of four plays each stage once.
    js("run(0); W = {}; __startwerte();");
    starte("a_ordnung: 2");
    js("fahre(0, 48 * 16 - 1);");
    EXPECT_EQ(js("var z = ST.map(function (x) { return Number(x.split(':')[1]); }), ok = z.length === 16;"
                 "for (var c = 0; c < 4; c++) ok = ok && z.slice(4 * c, 4 * c + 4).sort().join('') === '0123'; ok"),
              "true");
    // A random walk moves by at most one stage.
    js("run(0); W = {}; __startwerte();");
    starte("a_ordnung: 1");
    js("fahre(0, 48 * 40);");
    EXPECT_EQ(js("var z = ST.map(function (x) { return Number(x.split(':')[1]); }), ok = true;"
                 "for (var i = 1; i < z.length; i++) { var d = (z[i] - z[i - 1] + 4) % 4; ok = ok && d !== 2; } ok"),
              "true");
}

TEST_F(Spiel, SwingRatchetsAndGaps)
{
    starte("a_swing: 67, s1_gate: 1, s2_gate: 1, s3_gate: 1, s4_gate: 1");
    js("fahre(0, 191);");
    EXPECT_EQ(js("SCHLAG.join(',')"), "0,64,96,160");
    js("run(0);");
    starte("a_len: 1, s1_gate: 3, s1_ratchet: 3");
    js("fahre(0, 0);");
    // Hits at +0, +16, +32, each 12 ticks long.
    EXPECT_EQ(js("ereignisse.map(function (e) { return e.t + (e.v ? '+' : '-'); }).join(',')"),
              "12-,16+,28-,32+,44-");
    js("fahre(1, 47);");
    EXPECT_EQ(js("SCHLAG.join(',')"), "0,16,32");
    EXPECT_EQ(js("ons().length + ' ' + offs().length"), "9 9");
}

TEST_F(Spiel, PolyRhythmCounts)
{
    // Just major and the equal-tempered major both give 4:5:6.
    const char* skalen[] = {"setzeFremdSkala([203.91, 386.31, 498.04, 701.96, 884.36, 1088.27, 1200], 'just')",
                            "ladeSkala(0)"};
    for (const char* s : skalen) {
        js("run(0);");
        js(s);
        starte("a_len: 1, s1_gate: 4");
        js("fahre(0, 0);");
        EXPECT_EQ(js("polyInfo.z.join(',') + ' ' + polyInfo.genau"), "4,5,6 true") << s;
        EXPECT_EQ(js("[0, 1, 2].map(function (j) { return ereignisse.filter(function (e) { return e.s === j && e.v; }).length"
                     " + 1; }).join(',')"),
                  "4,5,6")
            << s;
    }
}

TEST_F(Spiel, ClockJumpsLateBatchesAndLateEvents)
{
    starte("a_len: 1, s1_gate: 3, s1_ratchet: 3");
    js("fahre(0, 10);");
    EXPECT_EQ(js("NEU + ' ' + TICKS"), "1 10");
    js("__now = 203 * 60000 / (120 * 192); pos(203);");
    EXPECT_EQ(js("NEU"), "2");
    js("klar(); fahre(204, 204); __now = 244 * 60000 / (120 * 192); pos(244);");
    EXPECT_EQ(js("TICKS"), "18");
    // The hit at +16 of the stage from 203 would be 65 ms late: not played, chord off.
    js("run(0); klar(); run(1); fahre(0, 1); __now = 41 * 60000 / (120 * 192); pos(41);");
    EXPECT_EQ(js("SCHLAG.join(',')"), "0,32");
}

TEST_F(Spiel, AccumulatorWrapsAndBars)
{
    starte("a_len: 1, s1_gate: 1, s1_akku: 2");
    js("fahre(0, 48 * 5);");
    EXPECT_EQ(js("[0].concat(bilder('akku').filter(function (b) { return b[2] === 0; }).map(function (b) { return b[3]; })).join(',')"),
              "0,2,4,6,-7,-5");
    EXPECT_EQ(js("zeit(6, 8); var a = taktLaenge; zeit(0, 4); a + ' ' + taktLaenge"), "576 576");
    EXPECT_EQ(js("zeit(4, 4); taktLaenge"), "768");
}

TEST_F(Spiel, ChordsOfAStage)
{
    struct Fall {
        const char* werte;
        const char* zeile;
    };
    const Fall faelle[] = {
        {"s1_stufe: 4", "0,700,1100,1400"},
        {"s1_stufe: 4, s1_umk: 1", "0,1100,1400,1900"},
        {"s1_stufe: 4, a_weit: 1", "0,700,1400,2300"},
        {"s1_stufe: 4, s1_okt: -1, a_bass: 1", "0,-1700,-500,-100,200"},
        {"s1_stufe: 0, s1_stufn: 4", "0,0,400,700,1100"},
        {"s1_stufe: 1, s1_kper: 1200, s1_kc1: 700", "0,200,900"},
    };
    for (const Fall& c : faelle) {
        js("run(0); W = {}; __startwerte();");
        starte(std::string("a_len: 1, s1_gate: 1, ") + c.werte);
        js("fahre(0, 0);");
        EXPECT_EQ(js("bilder('zeile')[0].slice(2).join(',')"), c.zeile) << c.werte;
    }
    // Chord picks from the major scale's list: the first triad on the root.
    js("run(0); W = {}; __startwerte();");
    starte("a_len: 1, s1_gate: 1, g_leiterwahl: 1");
    js("fahre(0, 0);");
    EXPECT_EQ(js("bilder('zeile')[0].slice(2).join(',') + ' ' + akkordModus(0)"), "0,0,400,700 true");
    EXPECT_EQ(js("klangText(0)"), "Major");
}

TEST_F(Spiel, StrangenessStretchAndLinkScaleLists)
{
    js("var e31 = []; for (var i = 1; i <= 31; i++) e31.push(1200 * i / 31); setzeFremdSkala(e31, '31');");
    // 31 equal steps, stacking 1, six notes: degrees 0..5.
    starte("a_len: 1, s1_gate: 1, s1_stufn: 6, s1_sprung: 1, g_fremd: 0");
    js("fahre(0, 0);");
    EXPECT_EQ(js("tonhoehen().every(function (x) { return Math.abs(x - Math.round(x)) < 0.002; })"), "true");
    js("run(0); p('g_fremd', 50); klar(); run(1); fahre(0, 0);");
    EXPECT_EQ(js("tonhoehen().map(function (x, j) { var c = 1200 * j / 31, r = Math.round(c / 100) * 100;"
                 " return Math.abs((x - 60) * 100 - (r + (c - r) / 2)) < 0.5; }).join(',')"),
              "true,true,true,true,true,true");
    js("run(0); p('g_fremd', 100); p('a_spreiz', 110); klar(); run(1); fahre(0, 0);");
    EXPECT_EQ(js("Math.round(tonhoehen()[5] * 100)"), std::to_string(6000 + 213));
    // A run-time list only when the period is within 30 cents of 1200.
    EXPECT_EQ(js("setzeFremdSkala([200, 400, 550, 700, 900, 1100, 1250]); akkordListe().length"), "0");
    EXPECT_EQ(js("setzeFremdSkala([200, 400, 500, 700, 900, 1100, 1210]); var l = akkordListe();"
                 "l.length > 0 && l[0].n === 'Major' && l.every(function (e) { return e.grade && e.c.length <= 4; })"),
              "true");
    EXPECT_EQ(js("p('g_leiterwahl', 1); setzeFremdSkala([200, 400, 550, 700, 900, 1100, 1250]); akkordModus(0)"),
              "false");
}

TEST_F(Spiel, StackingFilterNotices)
{
    // Notices come when a list is first made, here while the values change.
    js("ladeSkala(0); hinweisLetzt = ''; p('g_leiterwahl', 1); p('a_sprung', 1); p('a_stufn', 6);"
       "var l = stufenListe(0);");
    EXPECT_EQ(js("hinweisLetzt + '|' + (l.length > 0 && l.every(function (e) { return e.c.length === 6; }))"),
              "no Second stacking in this scale \u2192 note count only|true");
    js("hinweisLetzt = ''; p('a_prim', 1); stufenListe(0);");
    EXPECT_EQ(js("hinweisLetzt"), "no Second stacking and prime limit 3 in this scale \u2192 note count only");
    // Thirds of three notes within the 5-limit: no notice, every form passes the filter.
    js("p('a_prim', 2); p('a_sprung', 2); p('a_stufn', 3); hinweisLetzt = ''; listenCache = {}; l = stufenListe(0);");
    EXPECT_EQ(js("hinweisLetzt + '|' + l.length + '|' + l.every(function (e) { return imPrim(e, 5); })"),
              "|" + js("stufenListe(0).length") + "|true");
    // The link scale's list has no five-note forms.
    js("setzeFremdSkala([200, 400, 500, 700, 900, 1100, 1200]); p('a_prim', 0); p('a_stufn', 5); stufenListe(0);");
    EXPECT_EQ(js("hinweisLetzt"), "no form with 5 notes in this scale \u2192 all");
}

TEST_F(Spiel, MpeSetupBendsVoicesAndPanic)
{
    js("klar(); mpeSetup();");
    std::string soll = "176 101 0,176 100 6,176 6 15,176 101 127,176 100 127";
    for (int k = 2; k <= 16; ++k) {
        const std::string s = std::to_string(0xB0 + k - 1);
        soll += "," + s + " 101 0," + s + " 100 0," + s + " 6 48," + s + " 38 0," + s + " 101 127," + s + " 100 127";
    }
    EXPECT_EQ(js("LOG.map(function (m) { return m.join(' '); }).join(',')"), soll);
    EXPECT_EQ(js("bendWert(0.25)"), "8235");
    EXPECT_EQ(js("bendWert(-1000) + ' ' + bendWert(1000)"), "0 16383");
    // Sixteen voices: the oldest goes first; channels rotate 2..16, 2.
    js("klar(); for (var i = 0; i < 16; i++) stimmeAn(stimmen, 60 + i + 0.25, 100, {stufe: 0, k: i, n: 16, roh: 0});");
    EXPECT_EQ(js("ons().map(function (m) { return (m[0] & 15) + 1; }).join(',')"),
              "2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,2");
    EXPECT_EQ(js("var i = LOG.findIndex(function (m) { return (m[0] & 0xF0) === 0x80; });"
                 "LOG[i].join(' ') + ' ' + (i === LOG.length - 3 && (LOG[i + 1][0] & 0xF0) === 0xE0)"),
              "129 60 0 true");
    EXPECT_EQ(js("LOG[0].join(' ')"), "225 43 64"); // 8235 = 64 * 128 + 43
    js("klar(); panik();");
    EXPECT_EQ(js("stimmen.length + ' ' + LOG.filter(function (m) { return m[1] === 123 && (m[0] & 0xF0) === 0xB0; })"
                 ".map(function (m) { return m[0] & 15; }).join(',')"),
              "0 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
}

TEST_F(Spiel, SlideGlidesOnlyWithinTheBendRange)
{
    struct Fall {
        const char* werte;
        int neueAn;
    };
    // The second stage glides (no new note-on) when its targets lie in range.
    const Fall faelle[] = {
        {"g_bend: 0, a_len: 2, s1_slide: 1, s2_stufe: 1", 0},
        {"g_bend: 0, a_len: 2, s1_slide: 1, s2_stufe: 14", 3},
    };
    for (const Fall& c : faelle) {
        js("run(0); W = {}; __startwerte();");
        starte(c.werte);
        js("fahre(0, 47); klar(); fahre(48, 48 + 24);");
        EXPECT_EQ(js("ons().length"), std::to_string(c.neueAn)) << c.werte;
        if (c.neueAn == 0) {
            EXPECT_EQ(js("bilder('gleit').length > 0 && gleiten === null && LOG.some(function (m) { return (m[0] & 0xF0) === 0xE0; })"),
                      "true");
        }
    }
}

TEST_F(Spiel, FanOutSofterUpwardAndDoubleFloat)
{
    starte("a_len: 1, s1_gate: 1, a_leiser: 30, a_schw: 10, a_schwart: 1");
    js("fahre(0, 0);");
    // Three notes, two voices each at -10 and +10 cents; velocities 100, 85, 70.
    EXPECT_EQ(js("ons().map(function (m) { return m[2]; }).join(',')"), "100,100,85,85,70,70");
    EXPECT_EQ(js("var t = tonhoehen(); Math.round((t[1] - t[0]) * 100)"), "20");
    js("run(0); W = {}; __startwerte();");
    starte("a_len: 1, s1_gate: 1, a_faech: 100");
    js("fahre(0, 0);");
    EXPECT_EQ(js("ons().length + ' ' + fanAufgaben.length"), "1 2");
}

TEST_F(Spiel, MidiInput)
{
    std::vector<AmbletNotesNote> noten;
    f.aufNote = [&](const AmbletNotesNote& n) { noten.push_back(n); };
    // A key sets root and octave and previews the stage while held.
    f.setzeParam(0, "g_leiterwahl", 0);
    f.midi(4800, 0x90, 67, 100);
    EXPECT_NE(f.werte().find("g_root\t7\n"), std::string::npos);
    EXPECT_NE(f.werte().find("g_okt\t3\n"), std::string::npos);
    f.rechneBis(48000 * 3);
    ASSERT_EQ(noten.size(), 3u);
    EXPECT_EQ(noten[0].note, 67);
    EXPECT_EQ(noten[1].note, 71);
    EXPECT_EQ(noten[2].note, 74);
    f.midi(48000 * 3, 0x90, 67, 0); // velocity 0 releases
    f.rechneBis(48000 * 3 + 10);
    EXPECT_EQ(noten.size(), 6u);
    // Step Input: key 64 on C major at octave 3 gives degree 2 and selects the next stage.
    f.setzeParam(48000 * 4, "g_root", 0);
    js("einsp_kipp(); waehle(0);");
    f.midi(48000 * 4, 0x90, 64, 100);
    EXPECT_NE(f.werte().find("s1_stufe\t2\n"), std::string::npos);
    EXPECT_EQ(js("auswahl"), "1");
    // Running status: two more keys without a status byte fill stages 2 and 3.
    js("msg_int(0x90); msg_int(62); msg_int(90); msg_int(65); msg_int(90); msg_int(0xF8);");
    EXPECT_EQ(js("[pv('s2_stufe'), pv('s3_stufe'), auswahl].join(',')"), "1,3,3");
}

TEST_F(Spiel, InitThroughTheFacadeAtTempo120)
{
    std::vector<AmbletNotesNote> noten;
    f.aufNote = [&](const AmbletNotesNote& n) { noten.push_back(n); };
    f.setzePreset(0, 0);
    f.takt(0, true, 120.0);
    f.rechneBis(48000 * 2 + 100);
    std::map<int64_t, std::vector<AmbletNotesNote>> an;
    for (const AmbletNotesNote& n : noten)
        if ((n.status & 0xF0) == 0x90)
            an[n.zeit].push_back(n);
    ASSERT_GE(an.size(), 8u);
    const int grundtoene[] = {60, 65, 67, 60};
    const int staerken[] = {110, 90, 96, 100};
    int64_t erste = an.begin()->first, i = 0;
    for (const auto& [zeit, akk] : an) {
        if (i >= 8)
            break;
        EXPECT_EQ(zeit - erste, 6000 * i);
        ASSERT_EQ(akk.size(), 3u) << i;
        EXPECT_EQ(akk[0].note, grundtoene[i % 4]) << i;
        for (const AmbletNotesNote& n : akk) {
            EXPECT_EQ(n.velocity, staerken[i % 4]);
            EXPECT_GE(n.status & 15, 1);
            EXPECT_FLOAT_EQ(n.bend, 0.0f);
        }
        ++i;
    }
    // Held chords: each new chord comes first, the old voices end right after.
    int an0 = 0, aus0 = 0;
    for (const AmbletNotesNote& n : noten)
        ((n.status & 0xF0) == 0x90 ? an0 : aus0) += n.zeit <= erste + 6000 ? 1 : 0;
    EXPECT_EQ(an0, 6);
    EXPECT_EQ(aus0, 3);
}

TEST_F(Spiel, TilesAndSlantedChords)
{
    js("ladeSkala(0); kdrop(2, 0);");
    EXPECT_EQ(js("[1, 2, 3, 4, 5].map(function (c) { return pv('s3_kc' + c); }).join(',') + ' ' + pv('s3_kper')"),
              "400,700,0,0,0 1200");
    js("kreset(2);");
    EXPECT_EQ(js("[1, 2, 3, 4, 5].map(function (c) { return pv('s3_kc' + c); }).join(',') + ' ' + pv('s3_kper')"),
              "0,0,0,0,0 0");
    // 13 equal steps: one form, so twelve slanted triads fill the tile list, made in slices.
    js("p('g_skala', 335); p('g_schraeg', 1); var vorher = kachelListe().length; __lauf(__now + 1000);");
    EXPECT_EQ(js("schraeg.fertig"), "true");
    EXPECT_EQ(js("var f = katEintrag(335).formen.length, l = kachelListe().slice(f);"
                 "f + ' ' + l.length + ' ' + l.every(function (k) {"
                 " return /^slanted 0(\\u00b7\\d+){2}$/.test(k.n) && k.per === 1200; })"),
              "1 12 true");
    EXPECT_EQ(js("vorher < kachelListe().length"), "true");
}

TEST_F(Spiel, MuteMtsAndRetuning)
{
    // Mute: notes off with CC 123 everywhere, the sequence runs on silently.
    starte("a_len: 1, s1_gate: 1");
    js("fahre(0, 10); klar(); p('g_stumm', 1); fahre(11, 200);");
    EXPECT_EQ(js("ons().length + ' ' + LOG.filter(function (m) { return m[1] === 123; }).length + ' ' + ST.length"),
              "0 16 4");
    // Spread re-tunes the sounding voices once 20 ms have passed quietly.
    js("p('g_stumm', 0); fahre(201, 240); klar(); p('a_spreiz', 110); __lauf(__now + 10);");
    EXPECT_EQ(js("LOG.length"), "0");
    js("__lauf(__now + 30);");
    EXPECT_EQ(js("LOG.filter(function (m) { return (m[0] & 0xF0) === 0xE0; }).length"), "3");
    // MTS synth: the notice after three seconds without a table, then a table re-tunes.
    js("klar(); var t0 = __now; p('g_tuning', 1); __lauf(t0 + 2900);");
    EXPECT_EQ(js("hinweisLetzt"), "");
    js("__lauf(t0 + 3100);");
    EXPECT_EQ(js("hinweisLetzt"),
              "MTS synth: no answer from MTS-ESP. Install the MTS-ESP package in the Max Package Manager. "
              "Plays 12-TET keys meanwhile.");
    EXPECT_EQ(js("var t = []; for (var k = 0; k < 128; k++) t.push(k === 64 ? -0.5 : 0); mts.apply(null, t);"
                 "[63.6, 63.2, 64.4, 63.25].map(mtsTaste).join(' ')"),
              "64 63 65 64"); // the tie goes to the higher key
}

TEST_F(Spiel, SmoothVoicingStaysClose)
{
    starte("a_len: 2, s1_gate: 1, s2_gate: 1, s2_stufe: 3, a_glatt: 1");
    js("fahre(0, 48);");
    // C E G, then F A C moved to C F A: the nearest placement.
    EXPECT_EQ(js("bilder('zeile').map(function (b) { return b.slice(3).join(' '); }).join('|')"),
              "0 400 700|0 500 900");
    js("run(0); p('a_glatt', 0); klar(); run(1); fahre(0, 48);");
    EXPECT_EQ(js("bilder('zeile').map(function (b) { return b.slice(3).join(' '); }).join('|')"),
              "0 400 700|500 900 1200");
}

TEST_F(Spiel, SelectedStageText)
{
    js("p('g_leiterwahl', 0); p('s1_stufe', 4); waehle(0);");
    EXPECT_EQ(js("klangText(0)"), "G3 B3 D4");
    js("p('g_fremd', 100); var e = []; for (var i = 1; i <= 31; i++) e.push(1200 * i / 31); setzeFremdSkala(e);");
    EXPECT_EQ(js("klangText(0)"), "D3-45c D3+32c D#3+10c");
    js("p('g_leiterwahl', 1); ladeSkala(0); p('s1_stufe', 0);");
    EXPECT_EQ(js("klangText(0) + ' ' + bilder('klang').pop().join(' ')"), "Major rt klang 0 Major");
}

TEST_F(Spiel, RandomInputNeverBreaksThePlay)
{
    // Random MIDI bytes, odd page arguments and tables while the sequence
    // runs: no script error, at most 15 voices, notes only on channels 2..16.
    starte("a_len: 8, s3_gate: 4, s5_gate: 3, s5_ratchet: 4, a_faech: 50");
    js("var r = 12345; function z(n) { r = (r * 1103515245 + 12345) & 0x7fffffff; return r % n; }"
       "var ok = true;"
       "for (var t = 0; t < 3000; t++) {"
       "  __now = t * 60000 / (bpm * 192); pos(t); __lauf(__now);"
       "  if (z(3) === 0) msg_int(z(256));"
       "  if (z(200) === 0) { var w = ['x', -1, 99, NaN, 1e9, undefined][z(6)];"
       "    [hoer, kdrop, kreset, waehle, mts, mtsplay, p.bind(null, 'g_bend')][z(7)](w, w); }"
       "  if (z(500) === 0) p(KONFIG.params[z(KONFIG.params.length)], z(50) - 10);"
       "  ok = ok && stimmen.length + vorschau.length <= 15;"
       "}");
    EXPECT_EQ(js("ok + ' ' + LOG.every(function (m) { var a = m[0] & 0xF0; return (a !== 0x90 && a !== 0x80) || (m[0] & 15) >= 1; })"),
              "true true");
    EXPECT_GT(std::stoi(js("ons().length")), 20);
}

TEST_F(Spiel, ChordSourcesKeysAndBars)
{
    // Chords from a chord sequence by bars: slot 1 (degree 0), then slot 2 (degree 5).
    starte("a_akvon: 2, a_len: 1, s1_gate: 1, t2_takte: 1");
    js("fahre(0, 768);");
    EXPECT_EQ(js("var z = bilder('zeile'); z[0].slice(3).join(' ') + '|' + z[z.length - 1].slice(3).join(' ')"),
              "0 400 700|900 1200 1600");
    // Chords from keys: nothing without a key, then the held key's degree.
    js("run(0); W = {}; __startwerte();");
    starte("a_akvon: 1, a_len: 1, s1_gate: 1");
    js("fahre(0, 100);");
    EXPECT_EQ(js("ons().length"), "0");
    // The key comes 4 ticks after the strike at 96: that strike plays at once, then the one at 144.
    js("msg_int(0x90); msg_int(67); msg_int(100); var sofort = ons().length; fahre(101, 144);");
    EXPECT_EQ(js("sofort + ' ' + ons().map(function (m) { return m[1]; }).join(',')"), "3 67,71,74,67,71,74");
    js("msg_int(0x80); msg_int(67); msg_int(0); klar(); fahre(145, 192);");
    EXPECT_EQ(js("ons().length + ' ' + stimmen.length"), "0 0");
}

TEST_F(Spiel, ExternalClockPulses)
{
    starte("a_len: 2, s1_gate: 1, s1_pulse: 2, s2_gate: 1");
    js("setzeExtern(true); fahre(0, 10);");
    EXPECT_EQ(js("ons().length"), "0"); // waits for the first pulse
    // 480 per quarter: 240 ahead is due 96 ticks later; a pulse within one tick is a duplicate.
    js("extPuls(240, 127); extPuls(241, 127); extPuls(480, 127); extPuls(720, 64);");
    EXPECT_EQ(js("extPulse.map(function (x) { return x.t; }).join(',')"), "106,202,298");
    js("fahre(11, 400);");
    // Stage 1 starts at the first pulse and keeps its second; stage 2 comes with the third, softer.
    EXPECT_EQ(js("ST.join(',') + ' ' + ons().map(function (m) { return m[2]; }).join(',')"),
              "106:0,298:1 100,100,100,50,50,50");
    js("for (var i = 0; i < 70; i++) extPuls(10 * i + 20, 100);");
    EXPECT_EQ(js("extPulse.length"), "64");
}
