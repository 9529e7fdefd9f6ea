// Kobrast on its real embedded script through the script engine: profile,
// the tone model (rests, flat curves, memory, history limit, determinism),
// the player's turn from host MIDI and the computer keyboard, and curve and
// history in the engine state.
#include "JsSeqMotor.h"
#include "SeqProfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace qivvst;

namespace {

constexpr int64_t kTick = 125; // samples per tick at 120 bpm and 48 kHz

struct Ko {
    JsSeqMotor m{Geraet::kobrast};
    int64_t basis = 0;
    Ko()
    {
        EXPECT_TRUE(m.bereit()) << m.letzterFehler();
        m.init();
        EXPECT_EQ(m.js("String(ready)"), "true") << m.letzterFehler();
        m.setzeParam("g_folgen", 0);
    }
    std::string j(const std::string& a) { return m.js(a.c_str()); }
    void start()
    {
        m.rufe("__pos", {"0"});
        basis = m.jetzt();
        m.rufe("__run", {"1"});
    }
    // Ticks von..bis, calling `bei` before each tick.
    void spiele(int64_t von, int64_t bis, const std::function<void(int64_t)>& bei = {})
    {
        for (int64_t t = von; t <= bis; ++t) {
            m.rechneBis(basis + t * kTick);
            if (bei)
                bei(t);
            m.rufe("__pos", {std::to_string(t)});
        }
    }
    void midi(int a, int b, int c, int64_t t)
    {
        for (int x : {a, b, c})
            m.rufe("midi", {std::to_string(x), std::to_string(t)});
    }
};

std::vector<SeqMidi> noteOns(const std::vector<SeqMidi>& m)
{
    std::vector<SeqMidi> r;
    for (const auto& x : m)
        if (x.status == 0x90 && x.daten2 > 0)
            r.push_back(x);
    return r;
}

} // namespace

TEST(Kobrast, ProfileRowsWithoutPresets)
{
    const SeqProfil* p = seqProfilKobrast();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id, "kobrast");
    EXPECT_EQ(p->name, "KOBRAST");
    const char* ids[] = {"bias",  "memory", "self", "accent", "rests", "range", "okt",
                         "vel",   "gate",   "bars", "rate",   "root",  "skala", "g_folgen"};
    ASSERT_EQ(p->params.size(), 14u);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(p->params[i].id, ids[i]);
        EXPECT_EQ(p->params[i].gruppe, "MAIN");
    }
    EXPECT_EQ(p->params[1].vorgabe, 256);
    EXPECT_TRUE(p->presets.empty());
}

TEST(Kobrast, StartPhraseAndDefaultCurve)
{
    Ko a;
    // Minor over two octaves: 15 tones; the phrase learned four times.
    EXPECT_EQ(a.j("String(KERN.hist.length)"), "64");
    EXPECT_EQ(a.j("KERN.hist.slice(0,16).map(function(e){return e[0];}).join(' ')"),
              "0 -1 2 4 -1 2 1 -1 0 -1 2 4 5 4 2 -1");
    EXPECT_EQ(a.j("[kurve[0],kurve[64],kurve[127]].join(' ')"), "20 74 242");
    // From it, sixteen bars at the default eighth notes, each note ended.
    a.start();
    a.spiele(0, 16 * 768);
    a.m.rufe("__run", {"0"});
    const auto m = a.m.holeMidi();
    std::map<int, int> offen;
    for (const auto& x : m)
        offen[x.daten1] += (x.status == 0x90 && x.daten2 > 0) ? 1 : -1;
    for (const auto& [n, k] : offen)
        EXPECT_EQ(k, 0) << n;
    EXPECT_GT(noteOns(m).size(), 60u);
    EXPECT_LE(noteOns(m).size(), 256u);
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(Kobrast, RestsZeroNeverChoosesARest)
{
    Ko a;
    EXPECT_EQ(a.j("(function(){var sk=aktiveSkala();for(var i=0;i<600;i++){var w=KERN.waehlen(sk,(i*37)%9,0);"
                  "if(w.s===-1)return 'rest at '+i;KERN.lernen(w.s,0.6);}return 'ok';})()"),
              "ok");
    // With rests allowed they do come.
    EXPECT_EQ(a.j("(function(){var sk=aktiveSkala(),n=0;for(var i=0;i<600;i++){var w=KERN.waehlen(sk,(i*37)%9,3);"
                  "if(w.s===-1)n++;KERN.lernen(w.s,0.6);}return String(n>0);})()"),
              "true");
}

TEST(Kobrast, FlatCurvesChooseTheMostAndTheLeastExpected)
{
    Ko a;
    // Target 0: always the likeliest candidate.
    EXPECT_EQ(a.j("(function(){var sk=aktiveSkala();for(var i=0;i<300;i++){var w=KERN.waehlen(sk,0,3),b=w.alle[0];"
                  "w.alle.forEach(function(x){if(x.p>b.p)b=x;});if(b.S<w.S-1e-9)return 'step '+i;KERN.lernen(w.s,0.6);}"
                  "return 'ok';})()"),
              "ok");
    // 8 bits: the least expected of all candidates that do not overshoot the aim,
    // and far from the likeliest.
    EXPECT_EQ(a.j("(function(){var sk=aktiveSkala(),s=0;for(var i=0;i<300;i++){var A=Math.min(8,Math.max(0,8+KERN.fehler));"
                  "var w=KERN.waehlen(sk,8,3),m=0;w.alle.forEach(function(x){if(x.S<=A+1e-9&&x.S>m)m=x.S;});"
                  "if(w.S<m-1e-9)return 'step '+i;s+=w.S;KERN.lernen(w.s,0.6);}return s/300>6?'ok':'mean '+s/300;})()"),
              "ok");
    // Played with a flat curve at 0 the line settles into one repeated note.
    Ko b;
    b.j("kurve=kurve.map(function(){return 0;})");
    b.start();
    b.spiele(0, 16 * 768);
    const auto an = noteOns(b.m.holeMidi());
    ASSERT_GT(an.size(), 100u);
    // The last 48 notes repeat one short cycle.
    int periode = 0;
    for (int pe = 1; pe <= 16 && !periode; ++pe) {
        bool gleich = true;
        for (std::size_t i = an.size() - 48; i < an.size(); ++i)
            gleich = gleich && an[i].daten1 == an[i - pe].daten1;
        if (gleich)
            periode = pe;
    }
    EXPECT_GT(periode, 0);
    EXPECT_EQ(b.m.jsFehler(), 0) << b.m.letzterFehler();
}

TEST(Kobrast, AHeldKeySilencesAndIsLearned)
{
    Ko a;
    a.start();
    a.spiele(0, 4 * 768, [&](int64_t t) {
        if (t == 768)
            a.midi(0x90, 67, 90, t);
        if (t == 1536)
            a.midi(0x80, 67, 0, t);
    });
    const auto m = a.m.holeMidi();
    int vor = 0, nach = 0;
    for (const auto& x : noteOns(m)) {
        const int64_t tick = (x.zeit - a.basis) / kTick;
        EXPECT_FALSE(tick > 768 && tick < 1536 + 192) << "device note at tick " << tick;
        // The input itself is not echoed.
        EXPECT_FALSE(x.daten1 == 67 && tick >= 768 && tick <= 770);
        vor += tick < 768;
        nach += tick >= 1536 + 192;
    }
    EXPECT_GT(vor, 5);
    EXPECT_GT(nach, 5);
    // G above 60 in C minor is step 4: learned once, with weight 3.
    EXPECT_EQ(a.j("String(KERN.hist.filter(function(e){return e[1]===3;}).map(function(e){return e[0];}).join(' '))"),
              "4");
    // Each silent step of the player's turn is a rest of weight 1, beside the 20 of the start phrase.
    EXPECT_EQ(a.j("String(KERN.hist.filter(function(e){return e[1]===1&&e[0]===-1;}).length>=20+18)"), "true");
    // Random input bytes raise nothing.
    std::mt19937 zufall(4);
    for (int i = 0; i < 3000; ++i)
        a.m.rufe("midi", {std::to_string(int(zufall() % 300) - 20), std::to_string(4 * 768)});
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(Kobrast, SameHistoryCurveAndSettingsSameNotes)
{
    std::vector<SeqMidi> erste;
    for (int lauf = 0; lauf < 2; ++lauf) {
        Ko a;
        a.m.setzeParam("bias", 20);
        a.m.setzeParam("rate", 4);
        a.m.rufe("form", {"wave"});
        a.start();
        a.spiele(0, 16 * 768, [&](int64_t t) {
            if (t == 3000)
                a.midi(0x90, 62, 90, t);
            if (t == 3100)
                a.midi(0x80, 62, 0, t);
        });
        auto m = a.m.holeMidi();
        EXPECT_GT(noteOns(m).size(), 100u);
        EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
        if (lauf == 0) {
            erste = m;
            continue;
        }
        ASSERT_EQ(m.size(), erste.size());
        for (std::size_t i = 0; i < m.size(); ++i)
            EXPECT_TRUE(m[i].zeit == erste[i].zeit && m[i].status == erste[i].status && m[i].daten1 == erste[i].daten1)
                << i;
    }
}

TEST(Kobrast, HistoryLimitAndMemory)
{
    Ko a;
    EXPECT_EQ(a.j("(function(){KERN.neuBauen([]);for(var i=0;i<577;i++)KERN.lernen(i%5,1);"
                  "return KERN.hist.length+' '+KERN.hist[0][0]+' '+KERN.t;})()"),
              "512 0 512");
    EXPECT_EQ(a.j("(function(){KERN.neuBauen([]);for(var i=0;i<576;i++)KERN.lernen(i%7,1);"
                  "return String(KERN.hist.length);})()"),
              "576");
    const std::string expr = "JSON.stringify(KERN.wahrscheinlich(aktiveSkala(),true).map(function(x){return x.p;}))";
    const std::string vorher = a.j(expr);
    a.m.setzeParam("memory", 16);
    const std::string nachher = a.j(expr);
    EXPECT_NE(vorher, nachher);
    // The same as a model built afresh with that memory.
    EXPECT_EQ(a.j("(function(){var h=KERN.hist.slice();KERN.neuBauen(h);return " + expr + ";})()"), nachher);
}

TEST(Kobrast, ComputerKeyboardMap)
{
    Ko a;
    a.m.rufe("fokusAn", {"1"});
    const int codes[16] = {0, 13, 1, 14, 2, 3, 17, 5, 16, 4, 32, 38, 40, 31, 37, 35};
    int64_t ms = 0;
    auto weiter = [&](int64_t d) {
        ms += d;
        a.m.rechneBis(28800 + ms * 48 + 48000);
    };
    for (int i = 0; i < 16; ++i) {
        a.m.holeMidi();
        a.m.rufe("tk", {std::to_string(codes[i])});
        const auto an = noteOns(a.m.holeMidi());
        ASSERT_EQ(an.size(), 1u) << codes[i];
        EXPECT_EQ(an[0].daten1, 60 + i) << codes[i];
        EXPECT_EQ(an[0].daten2, 100);
        a.m.rufe("tu", {std::to_string(codes[i])});
        weiter(100);
    }
    // 6 and 7 move the base by an octave within 36..72, 8 and 9 the velocity by 20.
    for (const char* c : {"6", "6", "6", "8", "8"})
        a.m.rufe("tk", {c});
    a.m.holeMidi();
    a.m.rufe("tk", {"0"});
    auto an = noteOns(a.m.holeMidi());
    ASSERT_EQ(an.size(), 1u);
    EXPECT_EQ(an[0].daten1, 36);
    EXPECT_EQ(an[0].daten2, 60);
    // The same code again within 2500 ms is auto-repeat.
    weiter(500);
    a.m.rufe("tk", {"0"});
    EXPECT_TRUE(noteOns(a.m.holeMidi()).empty());
    a.m.rufe("tu", {"0"});
    // Raised past the top they stop at 72 and 120.
    for (const char* c : {"7", "7", "7", "7", "9", "9", "9", "9", "9"})
        a.m.rufe("tk", {c});
    a.m.holeMidi();
    a.m.rufe("tk", {"14"});
    an = noteOns(a.m.holeMidi());
    ASSERT_EQ(an.size(), 1u);
    EXPECT_EQ(an[0].daten1, 75);
    EXPECT_EQ(an[0].daten2, 120);
    a.m.rufe("tu", {"14"});
    // With a command modifier held, or without focus, nothing plays.
    a.m.rufe("tm", {"256"});
    a.m.rufe("tk", {"2"});
    EXPECT_TRUE(noteOns(a.m.holeMidi()).empty());
    a.m.rufe("tm", {"0"});
    a.m.rufe("fern", {"tastenfokus", "77"});
    a.m.rufe("tk", {"2"});
    EXPECT_TRUE(noteOns(a.m.holeMidi()).empty());
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(Kobrast, CurveAndHistorySurviveTheState)
{
    Ko a;
    a.m.rufe("malstart", {});
    a.m.rufe("mal", {"10", "30", "0", "200"});
    a.m.rufe("taste", {"65", "90"});
    a.m.rufe("tastelos", {"65"});
    const std::string z = a.m.zustand();
    ASSERT_NE(z.find("\"blob\":\""), std::string::npos) << z;
    Ko b;
    b.m.setzeZustand(z);
    EXPECT_EQ(b.j("kurve.join(',')"), a.j("kurve.join(',')"));
    EXPECT_EQ(b.j("JSON.stringify(KERN.hist)"), a.j("JSON.stringify(KERN.hist)"));
    EXPECT_EQ(a.j("String(kurve[20])"), "100");
    // Undo takes the stroke back.
    a.m.rufe("rueck", {});
    EXPECT_EQ(a.j("String(kurve[20])"), a.j("String(kurveAus('')[20])"));
    // Damaged states change nothing and raise nothing.
    const std::string echt = b.j("blobText()"), kurveVorher = b.j("kurve.join(',')");
    const std::string kUri = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%-_.!~*'()";
    std::mt19937 zufall(3);
    for (int i = 0; i < 200; ++i) {
        std::string t = echt.substr(0, zufall() % echt.size());
        if (!t.empty())
            t[zufall() % t.size()] = kUri[zufall() % kUri.size()];
        b.m.setzeZustand("{\"blob\":\"" + t + "\"}");
    }
    EXPECT_EQ(b.m.jsFehler(), 0) << b.m.letzterFehler();
    EXPECT_EQ(b.j("String(kurve.length===128&&kurve.every(function(v){return v>=0&&v<=255;})&&KERN.hist.length<=576)"),
              "true");
    // A cut text is refused whole.
    Ko c;
    EXPECT_EQ(c.j("String(zustandLaden([blobText().slice(0,-9)]))"), "false");
    EXPECT_EQ(c.j("kurve.join(',')"), kurveVorher == "" ? "" : c.j("kurveAus('').join(',')"));
}

TEST(Kobrast, HostKeyboardPlaysOnceAndKeysLearnOnce)
{
    Ko a;
    a.m.rufe("fokusAn", {"1"});
    int64_t s = 28800 + 48000;
    auto ms = [&](int d) {
        s += int64_t(d) * 48;
        a.m.rechneBis(s);
    };
    ms(0);
    const std::string n0 = a.j("String(KERN.hist.length)");
    a.m.rufe("tk", {"0"});
    ms(10);
    // The host's own computer keyboard sends the same key as MIDI: learned once.
    a.midi(0x90, 60, 100, -1);
    EXPECT_EQ(a.j("String(KERN.hist.length)"), std::to_string(std::stoi(n0) + 1));
    a.m.rufe("tu", {"0"});
    a.midi(0x80, 60, 0, -1);
    a.m.holeMidi();
    // From now on its key codes are left to the host's MIDI.
    ms(100);
    a.m.rufe("tk", {"13"});
    EXPECT_TRUE(noteOns(a.m.holeMidi()).empty());
    a.m.rufe("tu", {"13"});
    // Host MIDI away for longer than 300 ms: the key codes play again.
    ms(400);
    a.m.rufe("tk", {"1"});
    const auto an = noteOns(a.m.holeMidi());
    ASSERT_EQ(an.size(), 1u);
    EXPECT_EQ(an[0].daten1, 62);
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}
