// Yendle on its real embedded script through the script engine: the harmony
// engine by itself (costs, keys, determinism, every genre), and the device
// with takes fed as timed MIDI bytes (recording, loop, live mode, keyboard
// velocities, the saved take).
#include "JsSeqMotor.h"
#include "SeqProfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace qivvst;

namespace {

// This thread's CPU time in ms: the script runs on it, and other work on a
// busy machine does not count.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

constexpr int64_t kTick = 125; // samples per tick at 120 bpm and 48 kHz
constexpr int64_t kVor = 28800; // the engine's clock after init

struct Note {
    int s, l, p, v;
};

// A fixed 4-bar take: a C major tune with a few two-note groups.
const std::vector<Note> kTake = {
    {0, 180, 72, 96},    {0, 180, 64, 80},    {192, 90, 74, 90},   {288, 90, 76, 88},   {384, 370, 79, 100},
    {384, 370, 67, 70},  {768, 180, 77, 92},  {960, 180, 76, 85},  {1152, 180, 74, 88}, {1152, 180, 65, 70},
    {1344, 180, 72, 90}, {1536, 370, 71, 95}, {1536, 370, 62, 72}, {1920, 180, 72, 90}, {2112, 180, 74, 86},
    {2304, 740, 72, 100}, {2304, 740, 64, 75}, {2304, 740, 60, 70}};

std::string takeJs(const std::vector<Note>& n, int len = 3072)
{
    std::string s = "{bar:768,len:" + std::to_string(len) + ",n:[";
    for (std::size_t i = 0; i < n.size(); ++i)
        s += (i ? ",{s:" : "{s:") + std::to_string(n[i].s) + ",l:" + std::to_string(n[i].l)
             + ",p:" + std::to_string(n[i].p) + ",v:" + std::to_string(n[i].v) + "}";
    return s + "]}";
}

struct Yen {
    JsSeqMotor m{Geraet::yendle};
    int64_t tick = -1;
    std::vector<SeqMidi> aus;
    Yen()
    {
        EXPECT_TRUE(m.bereit()) << m.letzterFehler();
        m.init();
        EXPECT_EQ(m.js("String(ready)"), "true") << m.letzterFehler();
        m.setzeParam("g_folgen", 0);
    }
    void setze(const std::map<std::string, double>& w)
    {
        for (const auto& [k, v] : w)
            m.setzeParam(k, v);
    }
    std::string js(const std::string& a) { return m.js(a.c_str()); }
    void lauf(bool an) { m.rufe("__run", {an ? "1" : "0"}); }
    void bis(int64_t samples)
    {
        m.rechneBis(samples);
        for (const auto& x : m.holeMidi())
            aus.push_back(x);
    }
    // Ticks up to b, each at its own sample, as the worker calls them.
    void ticks(int64_t b)
    {
        for (int64_t t = tick + 1; t <= b; ++t) {
            bis(t * kTick + kVor);
            m.rufe("__pos", {std::to_string(t)});
            tick = t;
        }
        bis(b * kTick + kVor);
    }
    void byte(int b, int64_t t) { m.rufe("midi", {std::to_string(b), std::to_string(t)}); }
    void an(int p, int v, int64_t t = -2)
    {
        const int64_t k = t == -2 ? tick : t;
        byte(0x90, k);
        byte(p, k);
        byte(v, k);
    }
    void los(int p, int64_t t = -2)
    {
        const int64_t k = t == -2 ? tick : t;
        byte(0x80, k);
        byte(p, k);
        byte(0, k);
    }
    // Records a take: Rec, then the notes played at their ticks from `ab` on.
    void nimmAuf(const std::vector<Note>& n, int64_t ab, int64_t bisTick)
    {
        m.rufe("rec", {});
        std::multimap<int64_t, std::pair<int, int>> ereignisse; // tick -> (pitch, vel or 0)
        for (const auto& x : n) {
            ereignisse.insert({ab + x.s, {x.p, x.v}});
            ereignisse.insert({ab + x.s + x.l, {x.p, 0}});
        }
        for (int64_t t = tick + 1; t <= bisTick; ++t) {
            ticks(t);
            auto [a, e] = ereignisse.equal_range(t);
            for (auto i = a; i != e; ++i)
                if (i->second.second == 0)
                    los(i->second.first);
            for (auto i = a; i != e; ++i)
                if (i->second.second > 0)
                    an(i->second.first, i->second.second);
        }
    }
    std::vector<SeqMidi> noteAn() const
    {
        std::vector<SeqMidi> r;
        for (const auto& x : aus)
            if ((x.status & 0xF0) == 0x90 && x.daten2 > 0)
                r.push_back(x);
        return r;
    }
    int zahl(const std::string& a) { return std::stoi(js(a)); }
};

const std::map<std::string, double> kSchlicht = {{"spread", 0}, {"finesse", 0}, {"pocket", 0}, {"fills", 0}};

std::string opts(const std::string& extra) { return "{root:0,mode:0,bar:768,len:3072,seed:1" + extra + "}"; }

} // namespace

TEST(Yendle, ProfileHasItsPreludeRowsAndThePassThroughRow)
{
    const SeqProfil* p = seqProfilYendle();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, seqProfilYendle());
    EXPECT_EQ(p->id, "yendle");
    EXPECT_EQ(p->name, "YENDLE");
    EXPECT_TRUE(p->presets.empty());
    EXPECT_FALSE(p->startPreset);
    EXPECT_EQ(p->durchlassParam, "direct");
    const char* ids[] = {"style", "yendle", "spice", "vary", "evolve", "shift", "smooth", "changes",
                         "melody", "root", "mode", "g_folgen", "keysvel", "depth", "play", "direct",
                         "seed", "bars", "genre", "spread", "finesse", "pocket", "fills"};
    ASSERT_EQ(p->params.size(), 23u);
    for (std::size_t i = 0; i < 23; ++i) {
        EXPECT_EQ(p->params[i].id, ids[i]);
        EXPECT_TRUE(p->params[i].gestuft);
        EXPECT_EQ(p->params[i].gruppe, "MAIN");
    }
    EXPECT_EQ(p->params[1].name, "Yendlify");
    EXPECT_EQ(p->params[16].max, 9999);
}

TEST(Yendle, HashMatchesAnIndependentImplementation)
{
    Yen a;
    auto ref = [](uint32_t x, uint32_t b, uint32_t c, uint32_t d) {
        uint32_t h = 2166136261u ^ x;
        h = (h ^ b) * 16777619u;
        h = (h ^ c) * 16777619u;
        h = (h ^ d) * 16777619u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        h *= 0x2545f491u;
        h ^= h >> 11;
        return h;
    };
    const uint32_t f[][4] = {{0, 0, 0, 0}, {1, 2, 3, 4}, {9999, 256, 17, 77}, {123456, 7, 91, 2}};
    for (const auto& x : f) {
        const std::string e = "String(YENDLE.hash(" + std::to_string(x[0]) + "," + std::to_string(x[1]) + ","
                              + std::to_string(x[2]) + "," + std::to_string(x[3]) + "))";
        EXPECT_EQ(std::stoul(a.js(e)), ref(x[0], x[1], x[2], x[3])) << e;
    }
}

TEST(Yendle, GenreTablesKnowEveryQualityAndEveryRowIsReachable)
{
    Yen a;
    // Every row of every table names a known quality and gets into the chord
    // list for at least one style, at full Yendlify (no jazz lift).
    const std::string e =
        "(function(){var f=[];YENDLE_TABELLEN.forEach(function(g,gi){[g.dur,g.moll].forEach(function(t,mi){"
        "t.akkorde.forEach(function(r,i){if(!YENDLE.Q[r[1]])f.push(gi+'/'+mi+'/'+i+' '+r[1]);});"
        "var seen={};[0,0.25,0.5,0.75,1].forEach(function(s){YENDLE.akkordListe(YENDLE.optionen({genre:gi,mode:mi,"
        "style:s,y:1})).forEach(function(c){seen[c.id]=1;});});"
        "t.akkorde.forEach(function(r,i){if(!seen[i])f.push('unreachable '+gi+'/'+mi+'/'+i);});"
        "t.zuege.forEach(function(z){if(['P','m','D','o','*'].indexOf(z[1])<0||['P','m','D','o','*'].indexOf(z[3])<0)"
        "f.push('move '+z);});});});return f.join(';');})()";
    EXPECT_EQ(a.js(e), "");
    EXPECT_EQ(a.zahl("String(YENDLE_TABELLEN[0].dur.akkorde.length)"), 60);
    EXPECT_EQ(a.zahl("String(Object.keys(YENDLE.Q).length)"), 20);
    for (int g = 1; g < 5; ++g)
        EXPECT_LT(a.zahl("String(YENDLE_TABELLEN[" + std::to_string(g) + "].dur.akkorde.length)"), 60);
}

TEST(Yendle, RecordedNotesComeBackMovedOnlyNearby)
{
    Yen a;
    const std::string t = takeJs(kTake);
    for (const char* o : {"", ",shift:0", ",melody:1", ",genre:3,style:1", ",mode:1,genre:2"}) {
        const std::string r = "YENDLE.loese(" + t + "," + opts(o) + ")";
        // Same count, starts, lengths and velocities; every move within 4.
        const std::string e = "(function(){var r=" + r + ",src=" + t + ".n.slice();"
            "if(r.noten.length!==src.length)return 'count '+r.noten.length;"
            "var f=[];r.noten.forEach(function(n){var k=-1;for(var i=0;i<src.length;i++)"
            "if(src[i].s===n.s&&src[i].l===n.l&&src[i].v===n.v&&src[i].p===n.src){k=i;break;}"
            "if(k<0)f.push('unmatched '+JSON.stringify(n));else src.splice(k,1);"
            "if(Math.abs(n.p-n.src)>4)f.push('far '+JSON.stringify(n));});return f.join(';');})()";
        EXPECT_EQ(a.js(e), "") << o;
    }
}

TEST(Yendle, MelodyAndShiftSetWhatTheVoicingMayMove)
{
    Yen a;
    // One chord (C) and a group whose lower note is outside it: with shift 0
    // the lower note still moves to a chord tone, each semitone costing 3.
    const std::string c = "YENDLE.akkordListe(YENDLE.optionen({genre:0,style:0}))[0]";
    const std::string g = "YENDLE.gruppen([{s:0,l:192,p:67,v:90},{s:0,l:192,p:61,v:90}],768)[0]";
    EXPECT_EQ(a.js("YENDLE.voicings(" + g + "," + c + ",YENDLE.optionen({shift:0,melody:1}),null)[0].v.join(',')"),
              "67,60");
    // The move's price: the same voicing at shift 0 costs 3 more than at a
    // price of 0.2 per semitone (shift 1) for the one semitone.
    const double k0 = std::stod(a.js("String(YENDLE.voicings(" + g + "," + c
                                     + ",YENDLE.optionen({shift:0,melody:1}),null)[0].k)"));
    const double k1 = std::stod(a.js("String(YENDLE.voicings(" + g + "," + c
                                     + ",YENDLE.optionen({shift:1,melody:1,depth:0}),null).filter(function(v){"
                                       "return v.v.join(',')==='67,60';})[0].k)"));
    EXPECT_NEAR(k0 - k1, 3.0 - 0.2, 1e-9);
    // Melody 100: the top note of every group keeps its pitch, also when the
    // same pitch still sounds from another note.
    std::vector<Note> n = kTake;
    n.push_back({100, 200, 74, 60}); // sounds into the next group, whose top is 74
    const std::string e = "(function(){var t=" + takeJs(n) + ",r=YENDLE.loese(t," + opts(",melody:1")
                          + "),g=YENDLE.gruppen(t.n,768),f=[];g.forEach(function(gr){var top=gr.top;"
                            "if(!r.noten.some(function(x){return x.s===top.s&&x.src===top.p&&x.p===top.p;}))"
                            "f.push(top.s+':'+top.p);});return f.join(';');})()";
    EXPECT_EQ(a.js(e), "");
}

TEST(Yendle, ChordsBelowTheStyleThresholdAreNeverChosen)
{
    Yen a;
    for (double s : {0.0, 0.5, 1.0}) {
        const std::string so = std::to_string(s);
        // Rows weighted below 0.08 for this style are absent from the list,
        // and so from every solution.
        const std::string e = "(function(){var o=YENDLE.optionen(" + opts(",style:" + so + ",y:1")
            + "),g=YENDLE.stilGewichte(o.style),t=YENDLE_TABELLEN[0].dur.akkorde,ok={},f=[];"
              "YENDLE.akkordListe(o).forEach(function(c){ok[c.id]=1;});"
              "t.forEach(function(r,i){var w=r[2]*g[0]+r[3]*g[1]+r[4]*g[2];if(w<0.08&&ok[i])f.push('listed '+i);});"
              "YENDLE.loese(" + takeJs(kTake) + ",o).labels.forEach(function(l){var r=t[l.id];"
              "if(r[2]*g[0]+r[3]*g[1]+r[4]*g[2]<0.08)f.push('chosen '+l.id);});return f.join(';');})()";
        EXPECT_EQ(a.js(e), "") << s;
    }
}

TEST(Yendle, KeyFindingNamesCMajorAndAMinor)
{
    Yen a;
    const std::string cdur = "[60,62,64,65,67,69,71,72,67,64,60].map(function(p,i){return {s:i*192,l:180,p:p,v:90};})";
    const std::string amoll = "[57,60,64,69,71,72,69,64,68,69,60,57].map(function(p,i){return {s:i*192,l:180,p:p,v:90};})";
    EXPECT_EQ(a.js("JSON.stringify(YENDLE.tonart(" + cdur + "))").substr(0, 18), "{\"root\":0,\"mode\":0");
    EXPECT_EQ(a.js("JSON.stringify(YENDLE.tonart(" + amoll + "))").substr(0, 18), "{\"root\":9,\"mode\":1");
}

TEST(Yendle, EvolveDrawsNewPieceSeedsOnlyWhenAboveZero)
{
    Yen a;
    const std::string t = takeJs(kTake);
    auto loesung = [&](const std::string& o) {
        return a.js("JSON.stringify(YENDLE.loese(" + t + "," + opts(o) + ").noten)");
    };
    // Evolve 0: every pass the same; evolve 100: passes differ.
    EXPECT_EQ(loesung(",evolve:0,pass:0"), loesung(",evolve:0,pass:7"));
    EXPECT_EQ(a.js("String(YENDLE.stueckSeed(YENDLE.optionen({seed:3,evolve:0,pass:9}),2)"
                   "===YENDLE.stueckSeed(YENDLE.optionen({seed:3,evolve:0,pass:0}),2))"),
              "true");
    std::set<std::string> seeds;
    for (int p = 0; p < 6; ++p)
        seeds.insert(a.js("String(YENDLE.stueckSeed(YENDLE.optionen({seed:3,evolve:1,pass:" + std::to_string(p)
                          + "}),0))"));
    EXPECT_EQ(seeds.size(), 6u);
    std::set<std::string> loesungen;
    for (int p = 0; p < 4; ++p)
        loesungen.insert(loesung(",evolve:1,vary:1,pass:" + std::to_string(p)));
    EXPECT_GT(loesungen.size(), 1u);
}

TEST(Yendle, FillsAddAtMost24NotesAndKeepTheRecordedOnes)
{
    Yen a;
    std::vector<Note> n;
    for (int i = 0; i < 48; ++i) // many short phrases: many chances for runs and graces
        n.push_back({i * 64, i % 3 == 2 ? 200 : 40, 60 + (i * 5) % 17, 90});
    const std::string e = "(function(){var r=YENDLE.loese(" + takeJs(n, 3072 * 2)
                          + "," + opts(",len:6144,fills:1,seed:4")
                          + ");var f=r.noten.filter(function(x){return x.fill;}).length;"
                            "return f+' '+(r.noten.length-f);})()";
    const std::string r = a.js(e);
    const int fills = std::stoi(r.substr(0, r.find(' ')));
    EXPECT_GT(fills, 0) << r;
    EXPECT_LE(fills, 24) << r;
    EXPECT_EQ(std::stoi(r.substr(r.find(' ') + 1)), 48) << r;
}

TEST(Yendle, EveryGenreStyleAndModeSolvesInTime)
{
    Yen a;
    const std::string t = takeJs(kTake);
    std::map<int, std::string> labels;
    for (int g = 0; g < 5; ++g)
        for (int s : {0, 50, 100})
            for (int mo : {0, 1}) {
                const double t0 = cpuMs();
                const std::string r = a.js("YENDLE.loese(" + t + "," + opts(",genre:" + std::to_string(g)
                                           + ",style:" + std::to_string(s / 100.0) + ",mode:" + std::to_string(mo)
                                           + ",spread:0.3,finesse:0.5,fills:0.5,pocket:0.3")
                                           + ").labels.map(function(l){return l.name;}).join(' ')");
                const double ms = cpuMs() - t0;
                EXPECT_FALSE(r.empty()) << g << " " << s << " " << mo << a.m.letzterFehler();
                EXPECT_LT(ms, 1500) << g << " " << s << " " << mo;
                if (s == 50 && mo == 0)
                    labels[g] = r;
            }
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
    std::set<std::string> verschieden;
    for (const auto& [g, l] : labels)
        verschieden.insert(l);
    EXPECT_EQ(verschieden.size(), 5u);
}

// ---- the device ----------------------------------------------------------

TEST(YendleDevice, RecordedTakeKeepsItsNotesAndPlaysAsALoop)
{
    Yen a;
    a.setze(kSchlicht);
    a.m.setzeParam("keysvel", 0);
    a.m.setzeParam("bars", 2); // 4 bars
    EXPECT_EQ(a.m.zustand(), "{\"v\":1,\"presets\":\"\"}");
    a.lauf(true);
    // The take starts in bar 2 (tick 768).
    a.nimmAuf(kTake, 768, 768 + 3072 + 10);
    ASSERT_EQ(a.js("String(!!tk)"), "true") << a.m.letzterFehler();
    EXPECT_EQ(a.zahl("String(tk.n.length)"), int(kTake.size()));
    EXPECT_EQ(a.zahl("String(tk.len)"), 3072);
    EXPECT_EQ(a.zahl("String(tk.off)"), 768);
    EXPECT_EQ(a.js("String(P.play)"), "1");
    for (std::size_t i = 0; i < kTake.size(); ++i) {
        const std::string q = "tk.n.filter(function(x){return x.s===" + std::to_string(kTake[i].s) + "&&x.p===" +
                              std::to_string(kTake[i].p) + ";})[0]";
        EXPECT_EQ(a.js("String(" + q + ".l)+' '+" + q + ".v"),
                  std::to_string(kTake[i].l) + " " + std::to_string(kTake[i].v));
    }
    // The next pass plays the solved notes on channel 1 at their loop ticks.
    a.aus.clear();
    const int64_t start = a.tick;
    a.ticks(768 + 2 * 3072 - 1);
    const auto on = a.noteAn();
    std::multiset<int64_t> erwartet, gesehen;
    for (const auto& x : kTake)
        if (768 + 3072 + x.s > start)
            erwartet.insert(x.s);
    for (const auto& x : on) {
        EXPECT_EQ(x.status, 0x90);
        gesehen.insert((x.zeit - kVor) / kTick - 768 - 3072);
    }
    EXPECT_EQ(gesehen, erwartet);
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(YendleDevice, EmptyRecordingKeepsThePreviousTakeAndUpbeatsStayInTheirBar)
{
    Yen a;
    a.m.setzeParam("bars", 1); // 2 bars
    a.lauf(true);
    a.m.rufe("rec", {});
    a.ticks(2000);
    a.m.rufe("rec", {}); // nothing was played: no take
    EXPECT_EQ(a.js("String(tk)"), "null");
    EXPECT_EQ(a.m.zustand(), "{\"v\":1,\"presets\":\"\"}");
    a.nimmAuf({{0, 100, 60, 90}}, 2304, 2304 + 1536 + 4);
    ASSERT_EQ(a.zahl("String(tk.n.length)"), 1);
    // A note 50 ticks before a bar line counts for that bar; stopping before
    // the bar line moves the start back one bar: a one-bar take with the note
    // where it was played.
    a.m.rufe("rec", {});
    a.ticks(4608 - 50);
    a.an(64, 90);
    a.ticks(4608 - 45);
    a.los(64);
    a.lauf(false);
    EXPECT_EQ(a.js("JSON.stringify(tk.n)+' '+tk.len+' '+tk.off"), "[{\"s\":718,\"l\":5,\"p\":64,\"v\":" +
              a.js("String(tk.n[0].v)") + "}] 768 0");
}

TEST(YendleDevice, SameTakeSettingsAndSeedGiveTheSameMidi)
{
    std::vector<std::vector<SeqMidi>> l;
    for (int lauf = 0; lauf < 2; ++lauf) {
        Yen a;
        a.m.setzeParam("evolve", 100);
        a.lauf(true);
        a.nimmAuf(kTake, 0, 3072 * 3);
        l.push_back(a.aus);
    }
    ASSERT_EQ(l[0].size(), l[1].size());
    for (std::size_t i = 0; i < l[0].size(); ++i) {
        EXPECT_EQ(l[0][i].zeit, l[1][i].zeit);
        EXPECT_EQ(l[0][i].daten1, l[1][i].daten1);
        EXPECT_EQ(l[0][i].daten2, l[1][i].daten2);
    }
}

TEST(YendleDevice, EvolveZeroRepeatsEachPass)
{
    Yen a;
    a.lauf(true);
    a.nimmAuf(kTake, 0, 3072);
    auto pass = [&](int k) {
        a.aus.clear();
        a.ticks(3072 * (k + 1) - 1);
        std::vector<std::pair<int64_t, int>> r;
        for (const auto& x : a.noteAn())
            r.push_back({(x.zeit - kVor) / kTick - 3072 * k, x.daten1});
        return r;
    };
    pass(1);
    const auto b = pass(2), c = pass(3);
    EXPECT_EQ(b, c);
    EXPECT_EQ(b.size(), kTake.size());
}

TEST(YendleDevice, LiveModeGroupsKeysWithinEightMilliseconds)
{
    Yen a;
    a.m.setzeParam("direct", 1);
    a.m.setzeParam("keysvel", 0);
    // 5 ms apart: one group, both sounding 8 ms after the first key.
    int64_t t0 = kVor + 48000;
    a.bis(t0);
    a.an(60, 90, -1);
    a.bis(t0 + 240);
    a.an(64, 90, -1);
    a.bis(t0 + 4800);
    auto on = a.noteAn();
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[0].zeit, t0 + 384);
    EXPECT_EQ(on[1].zeit, t0 + 384);
    // 10 ms apart: two groups.
    a.aus.clear();
    t0 += 48000;
    a.bis(t0);
    a.an(67, 90, -1);
    a.bis(t0 + 480);
    a.an(71, 90, -1);
    a.bis(t0 + 4800);
    on = a.noteAn();
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[0].zeit, t0 + 384);
    EXPECT_EQ(on[1].zeit, t0 + 480 + 384);
    // A key released inside the window: its note-on, then its note-off.
    a.aus.clear();
    t0 += 48000;
    a.bis(t0);
    a.an(62, 90, -1);
    a.bis(t0 + 100);
    a.los(62, -1);
    a.bis(t0 + 4800);
    ASSERT_EQ(a.aus.size(), 2u);
    EXPECT_EQ(a.aus[0].status, 0x90);
    EXPECT_EQ(a.aus[1].status, 0x80);
    EXPECT_EQ(a.aus[0].daten1, a.aus[1].daten1);
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(YendleDevice, KeyReleaseLeavesALoopNoteOfThePitchSounding)
{
    Yen a;
    a.m.setzeParam("direct", 1);
    a.m.setzeParam("melody", 100);
    a.m.setzeParam("bars", 0);
    a.lauf(true);
    a.nimmAuf({{0, 700, 72, 100}}, 0, 768 + 4); // one bar, one long note
    a.ticks(768 + 10);                           // the loop's note 72 sounds again
    a.aus.clear();
    // The same key played live keeps its pitch (melody 100) and shares it.
    a.an(72, 100);
    a.bis(a.tick * kTick + kVor + 400);
    a.los(72);
    a.bis(a.tick * kTick + kVor + 800);
    int offs = 0;
    for (const auto& x : a.aus)
        if (x.status == 0x80 && x.daten1 == 72)
            ++offs;
    // The retrigger ends the loop's note once before the key's note-on; the
    // key's release sends nothing while the loop holds the pitch.
    EXPECT_EQ(offs, 1);
    ASSERT_GE(a.aus.size(), 2u);
    EXPECT_EQ(a.aus.back().status, 0x90);
}

TEST(YendleDevice, KeyboardVelocitiesGetTheLehmerSpread)
{
    Yen a;
    a.m.setzeParam("direct", 1);
    uint64_t x = 48271;
    std::vector<int> erwartet;
    for (int i = 0; i < 3; ++i) {
        x = x * 16807 % 2147483647;
        erwartet.push_back(70 + int(double(x) / 2147483647.0 * 31));
    }
    std::vector<int> v;
    int64_t t = kVor;
    for (int vel : {100, 99, 100, 100}) {
        t += 24000;
        a.bis(t);
        a.an(60, vel, -1);
        a.bis(t + 2000);
        a.los(60, -1);
    }
    a.bis(t + 24000);
    for (const auto& n : a.noteAn())
        v.push_back(n.daten2);
    EXPECT_EQ(v, (std::vector<int>{erwartet[0], 99, erwartet[1], erwartet[2]}));
}

TEST(YendleDevice, TakeSurvivesTheEngineStateAndDamagedStatesChangeNothing)
{
    Yen a;
    a.lauf(true);
    a.nimmAuf(kTake, 0, 3072 + 4);
    const std::string z = a.m.zustand();
    ASSERT_EQ(z.rfind("{\"v\":1,\"presets\":\"\",\"blob\":\"", 0), 0u) << z;
    Yen b;
    b.m.setzeZustand(z);
    EXPECT_EQ(b.js("JSON.stringify(tk.n)"), a.js("JSON.stringify(tk.n)"));
    EXPECT_EQ(b.js("JSON.stringify(sol.noten)"), a.js("JSON.stringify(sol.noten)"));
    // Cut, flipped and foreign blobs: no script error, the take stays.
    std::mt19937 r(7);
    const std::string blob = z.substr(29, z.size() - 31);
    std::vector<std::string> kaputt = {"{\"blob\":\"%7B%7D%7B\"}", "{\"blob\":\"%7B%22n%22%3A5%7D\"}",
                                       "{\"blob\":\"');x=1;('\"}", "{\"blob\":\"" + blob.substr(0, blob.size() / 2) + "\"}"};
    for (int i = 0; i < 40; ++i) {
        std::string d = blob;
        d[r() % d.size()] = "%0123456789ABCDEFabc"[r() % 20];
        kaputt.push_back("{\"blob\":\"" + d + "\"}");
    }
    const std::string vorher = b.js("JSON.stringify(tk.n)");
    for (const auto& k : kaputt) {
        b.m.setzeZustand(k);
        const std::string jetzt = b.js("String(tk?tk.n.length:0)");
        EXPECT_NE(jetzt, "0") << k;
    }
    EXPECT_EQ(b.m.jsFehler(), 0) << b.m.letzterFehler();
    b.m.setzeZustand(z);
    EXPECT_EQ(b.js("JSON.stringify(tk.n)"), vorher);
}

TEST(YendleDevice, RandomInputBytesNeverBreakTheScript)
{
    for (int direkt : {0, 1}) {
        Yen a;
        a.m.setzeParam("direct", direkt);
        a.lauf(true);
        a.m.rufe("rec", {});
        std::mt19937 r(11 + direkt);
        for (int i = 0; i < 3000; ++i) {
            if (i % 10 == 0)
                a.ticks(a.tick + 7);
            // Mostly note traffic, with every other kind of byte among it.
            const int b = r() % 4 ? int(r() % 128) : int(0x80 + r() % 128);
            a.byte(b, a.tick);
        }
        a.ticks(a.tick + 3072 * 2);
        EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
        for (const auto& m : a.aus) {
            EXPECT_GE(m.status, 0x80);
            EXPECT_LT(m.status, 0xF0);
            EXPECT_LT(m.daten1, 0x80);
        }
        if (!direkt) {
            // Without the live mode nothing of the input itself is sent.
            EXPECT_EQ(a.js("String(eingang>0)"), "true");
        }
    }
}

namespace {

std::vector<std::string> leiterMit(const std::string& id, const std::string& root, std::vector<std::string> cents)
{
    std::vector<std::string> a = {"leiter", id, "10", "3", "1", "0", root, "1200", std::to_string(cents.size())};
    a.insert(a.end(), cents.begin(), cents.end());
    a.push_back("QIV_Maestrel");
    a.push_back("Track_1");
    a.push_back("Some_scale");
    return a;
}

} // namespace

TEST(YendleDevice, FollowedMaestrelGivesTheRootAndAClearThird)
{
    Yen a;
    a.m.setzeParam("root", 3); // D, major by default
    a.m.setzeParam("mode", 1);
    EXPECT_EQ(a.js("JSON.stringify(schluessel())"), "{\"root\":2,\"mode\":0}");
    a.m.setzeParam("g_folgen", 1);
    a.m.rufe("fern", {"dirigent", "900", "1", "4", "Intro"});
    // Table: the scale's steps and the mode its third gives; without a clear
    // third the own mode stays (set to the other one each time). The root is
    // always the Maestrel's (E); a third 15 cents off counts, 16 off does not.
    struct F {
        std::vector<std::string> cents;
        int mode;
    } faelle[] = {{{"200", "385", "700"}, 0}, {{"200", "315", "700"}, 1}, {{"200", "316", "700"}, 0},
                  {{"200", "500", "700"}, 0}, {{"200", "300", "400", "700"}, 0}};
    for (const auto& f : faelle) {
        a.m.setzeParam("mode", f.mode == 0 ? 2 : 1);
        a.m.rufe("fern", leiterMit("900", "52", f.cents));
        const int own = f.mode == 0 ? 1 : 0;
        const bool klar = f.cents[1] == "385" || f.cents[1] == "315" || f.cents.size() == 4;
        EXPECT_EQ(a.js("JSON.stringify(schluessel())"),
                  "{\"root\":4,\"mode\":" + std::to_string(klar ? f.mode : own) + "}")
            << f.cents[1];
    }
    // Mute words of the bus are not for this device.
    a.m.rufe("fern", {"stumm", "900", "0", "*", "1"});
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(YendleDevice, EditorPictureCarriesStatusTakeAndStyle)
{
    Yen a;
    a.lauf(true);
    a.m.setzeParam("bars", 0);
    a.nimmAuf({{0, 100, 60, 90}, {192, 100, 64, 90}}, 0, 768 + 2);
    a.js("__uiHole(1)");
    a.m.rufe("editoroffen", {});
    const std::string b = a.js("__uiHole(1)");
    EXPECT_NE(b.find("\"status\":\"Ready \u00b7 2 notes \u00b7 C major\""), std::string::npos) << b;
    EXPECT_NE(b.find("\"sol\":"), std::string::npos) << b;
    EXPECT_NE(b.find("\"roh\":"), std::string::npos) << b;
    EXPECT_NE(b.find("\"stil\":[\"Yendle\",\"Church\",\"Yendle\",\"Brasko\"]"), std::string::npos) << b;
}

TEST(Yendle, DenseSixteenBarTakeSolvesWellInsideTheScriptLimit)
{
    Yen a;
    // Sixteenths with three-note chords for 16 bars: 256 groups, 768 notes.
    const std::string e = "(function(){var n=[];for(var i=0;i<256;i++)[0,4,9].forEach(function(d,k){"
                          "n.push({s:i*48,l:40,p:60+((i*7)%12)-d*2,v:80+k});});var t0=Date.now();"
                          "var r=YENDLE.loese({n:n},{root:0,mode:0,bar:768,len:12288,seed:1,spread:1,finesse:1,"
                          "pocket:1,fills:1,vary:1});return r.noten.length;})()";
    const double t0 = cpuMs();
    const std::string r = a.js(e);
    const double ms = cpuMs() - t0;
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
    EXPECT_GE(std::stoi(r), 700);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The checked build's native calls from the script run slower: held to the limit itself.
    EXPECT_LT(ms, 1500);
#else
    EXPECT_LT(ms, 1000); // two thirds of the script limit, in CPU time
#endif
}

TEST(YendleDevice, SecondRecPressClosesOnTheBarLineOrAtTheEndOfItsBar)
{
    // (tick of the second press, tick the take closes at) for a 4-bar recording from 0.
    const int64_t faelle[][2] = {{1536, 1536}, {868, 1536}, {100, 768}, {2400, 3072}};
    for (const auto& f : faelle) {
        Yen a;
        a.lauf(true);
        a.m.rufe("rec", {});
        a.ticks(0);
        a.an(60, 90);
        a.ticks(50);
        a.los(60);
        a.ticks(f[0]);
        a.m.rufe("rec", {});
        EXPECT_EQ(a.js("String(!!tk)"), f[0] == f[1] ? "true" : "false") << f[0];
        a.ticks(f[1] - 1);
        if (f[0] != f[1]) {
            EXPECT_EQ(a.js("String(!!tk)"), "false") << f[0];
        }
        a.ticks(f[1]);
        ASSERT_EQ(a.js("String(!!tk)"), "true") << f[0];
        EXPECT_EQ(a.zahl("String(tk.len)"), f[1]) << f[0];
    }
}

TEST(YendleDevice, AftertouchFollowsTheMovedPitchAndLeavingLiveModeEndsOnlyMovedNotes)
{
    Yen a;
    a.m.setzeParam("direct", 1);
    a.m.setzeParam("keysvel", 0);
    a.m.setzeParam("root", 1); // C major in the rock tables, which hold no C sharp:
    a.m.setzeParam("mode", 1); // with the melody free, 61 has to move
    a.m.setzeParam("genre", 2);
    a.m.setzeParam("melody", 0);
    int64_t t0 = kVor + 48000;
    a.bis(t0);
    a.an(61, 90, -1);
    // Pressure inside the window waits for the note-on.
    a.byte(0xA0, -1);
    a.byte(61, -1);
    a.byte(50, -1);
    a.bis(t0 + 2000);
    ASSERT_EQ(a.aus.size(), 2u);
    const int bewegt = a.aus[0].daten1;
    EXPECT_NE(bewegt, 61);
    EXPECT_EQ(a.aus[1].status, 0xA0);
    EXPECT_EQ(a.aus[1].daten1, bewegt);
    EXPECT_EQ(a.aus[1].daten2, 50);
    // A key that stays (60 is a chord tone of the chord above) and one that is
    // still in the window when the live mode is switched off.
    a.aus.clear();
    a.an(60, 90, -1);
    a.bis(t0 + 4000);
    const bool blieb = !a.aus.empty() && a.aus[0].daten1 == 60;
    a.an(65, 90, -1);
    a.bis(t0 + 4100);
    a.aus.clear();
    a.m.setzeParam("direct", 0);
    a.bis(t0 + 8000);
    std::set<int> ein, aus;
    for (const auto& m : a.aus)
        ((m.status & 0xF0) == 0x90 ? ein : aus).insert(m.daten1);
    EXPECT_EQ(ein, (std::set<int>{65})); // the window's key, unmoved
    EXPECT_EQ(aus.count(bewegt), 1u);     // the moved note ends
    if (blieb) {
        EXPECT_EQ(aus.count(60), 0u); // the unmoved one sounds on
    }
}

TEST(YendleDevice, LiveModePassesOtherChannelMessagesWholeAndOnlyThen)
{
    struct F {
        std::vector<int> bytes;
        int status, d1, d2; // what comes out in the live mode (status 0: nothing)
    } faelle[] = {{{0xC3, 5}, 0xC3, 5, 0},           {{0xB0, 7, 100}, 0xB0, 7, 100},
                  {{0xE1, 0, 64}, 0xE1, 0, 64},       {{0xD0, 99}, 0xD0, 99, 0},
                  {{0xF8}, 0, 0, 0},                   {{0xF0, 1, 2, 3, 0xF7}, 0, 0, 0},
                  {{0xB0, 7, 100, 8, 90}, 0xB0, 8, 90}}; // running status: the second of two
    for (int direkt : {1, 0})
        for (const auto& f : faelle) {
            Yen a;
            a.m.setzeParam("direct", direkt);
            for (int b : f.bytes)
                a.byte(b, -1);
            a.bis(kVor + 4800);
            if (!direkt || f.status == 0) {
                EXPECT_TRUE(a.aus.empty()) << direkt << " " << f.bytes[0];
                continue;
            }
            ASSERT_FALSE(a.aus.empty()) << f.bytes[0];
            const auto& m = a.aus.back();
            EXPECT_EQ(m.status, f.status);
            EXPECT_EQ(m.daten1, f.d1);
            EXPECT_EQ(m.daten2, f.d2);
            EXPECT_EQ(int(a.aus.size()), f.bytes.size() == 5 && f.status == 0xB0 ? 2 : 1);
        }
}
