// The Max-scripting shim on a real context: random numbers against a
// reference xorshift32, the virtual clock, the task queue and the emulated
// Max and Live objects.
#include "bank/SkriptBank.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

using qivtarn::JsWert;
using qivtest::SkriptBank;

namespace {

// Advances the caller's state in place and returns it as the draw. From state 1 the three shifts
// give 8193, 8193 and 270369.
uint32_t xorshift(uint32_t& x)
{
    // Zero is a fixed point of xorshift, since shifting and xoring zero stays zero. Without the
    // replacement, seed 0 would yield an endless run of zeros.
    if (x == 0)
        x = 0x9E3779B9u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

} // namespace

TEST(Shim, RandomFollowsTheReference)
{
    // Seed 0 and 0x9E3779B9 must give the same sequence because zero is replaced by that constant.
    // The largest seed starts with the top bit set, where signed and unsigned shifts differ.
    for (uint32_t seed : {0u, 1u, 12345u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        SkriptBank b({}, SkriptBank::Wahl{500, 1, 0, static_cast<double>(seed), true});
        ASSERT_TRUE(b.geladen());
        uint32_t x = seed;
        for (int i = 0; i < 1000; ++i) {
            // A 32-bit integer divided by 2^32 is exact in a double, so the results can be
            // compared for equality. The largest state, 0xFFFFFFFF, still gives a value below 1.
            const double soll = xorshift(x) / 4294967296.0;
            const double ist = std::strtod(b.wert("Math.random()").c_str(), nullptr);
            ASSERT_EQ(ist, soll) << "seed " << seed << " draw " << i;
            ASSERT_LT(ist, 1.0);
            ASSERT_NE(b.wert("__rs"), "0");
            // JavaScript bit operations produce signed 32-bit integers, so the state reads back as
            // signed: 0xFFFFFFFF would appear as -1.
            ASSERT_EQ(b.wert("__rs"), std::to_string(static_cast<int32_t>(x)));
        }
    }
}

TEST(Shim, InitialGlobals)
{
    SkriptBank b({});
    ASSERT_TRUE(b.geladen());
    // The values are joined by spaces in the order listed, so a new entry must go into both
    // strings at the same place.
    EXPECT_EQ(b.wert("[__now, __rs, __tempo, __laeuft, __spur, __sig.join('/'), JSON.stringify(__werte),"
                     " autowatch, inlets, outlets, __tasks.length, __tseq].join(' ')"),
              "0 1 120 0 0 4/4 {} 0 1 4 0 0");
    // typeof binds tighter than +, so three type names are concatenated first. The trailing
    // undefined is what post(1) returns.
    EXPECT_EQ(b.wert("typeof post + typeof messnamed + typeof error + post(1)"), "functionfunctionfunctionundefined");
    EXPECT_EQ(b.wert("this.patcher.filepath === '' && patcher === this.patcher"), "true");
    // join turns null and undefined into empty text, hence the two trailing commas for writebytes
    // and close.
    EXPECT_EQ(b.wert("var f = new File(); [f.isopen, f.eof, f.position, f.readbytes(5).length, f.writebytes([1]),"
                     " f.close()].join(',')"),
              "false,0,0,0,,");
    // With an empty queue the next time is -1, which cannot be mistaken for a task due at 0.
    EXPECT_EQ(b.wert("__naechste()"), "-1");
}

TEST(Shim, DateNowIsVirtual)
{
    SkriptBank b({});
    b.kontext().setzeZahl("__now", 12.7);
    // The clock's milliseconds are added to a fixed base and the fraction is dropped: 12.7 adds
    // 12, not 13.
    EXPECT_EQ(b.wert("Date.now()"), "1795000000012");
    b.kontext().setzeZahl("__now", 0);
    EXPECT_EQ(b.wert("Date.now()"), "1795000000000");
}

TEST(Shim, TaskQueue)
{
    // One queue scenario: skript runs at load, then the queue is run up to bis. protokoll is the
    // joined log, and jetzt is the clock afterwards.
    struct Fall {
        const char* name;
        const char* skript;
        double bis;
        const char* protokoll;
        const char* jetzt;
    };
    // The clock stops at the last task that ran, not at the end of the window: 30 ms repeats in a
    // window of 100 leave it at 90. The argument of repeat counts the runs after the first, so
    // repeat(2) gives 5, 10 and 15. Ties go by scheduling order: r is queued again for 20 during
    // its run at 10, so x, already waiting for 20, comes first.
    const std::vector<Fall> faelle = {
        {"repeat every 30 ms", "var t = new Task(function(){ log.push(__now); }); t.interval = 30; t.repeat();", 100,
         "30,60,90", "90"},
        {"equal times in scheduling order",
         "new Task(function(){ log.push('b'); }).schedule(10); new Task(function(){ log.push('a'); }).schedule(5);"
         "new Task(function(){ log.push('c'); }).schedule(10);",
         20, "a,b,c", "10"},
        {"a repeat rescheduled by its run goes behind earlier tasks",
         "var r = new Task(function(){ log.push('r' + __now); }); r.interval = 10; r.repeat(1);"
         "new Task(function(){ log.push('x' + __now); }).schedule(20);",
         30, "r10,x20,r20", "20"},
        {"negative and non-numeric delays run now",
         "__now = 7; new Task(function(){ log.push('m' + __now); }).schedule(-5);"
         "new Task(function(){ log.push('x' + __now); }).schedule('x');"
         "new Task(function(){ log.push('u' + __now); }).schedule();",
         7, "m7,x7,u7", "7"},
        {"repeat(2) runs three times",
         "var t = new Task(function(){ log.push(__now); }); t.interval = 5; t.repeat(2);", 1000, "5,10,15", "15"},
        {"repeat(0) runs once", "var t = new Task(function(){ log.push(__now); }); t.interval = 5; t.repeat(0);", 1000,
         "5", "5"},
        {"a failing task is reported once, later tasks run",
         "new Task(function(){ throw new Error('kaputt'); }).schedule(1);"
         "new Task(function(){ log.push('weiter'); }).schedule(2);",
         5, "weiter", "2"},
        {"tasks scheduled by a run within the window run in the same call",
         "new Task(function(){ log.push('a' + __now); new Task(function(){ log.push('b' + __now); }).schedule(3); })"
         ".schedule(1);",
         5, "a1,b4", "4"},
        {"cancel, freepeer and execute",
         "var t = new Task(function(){ log.push('t' + this.k); }, {k: 1}); t.schedule(1); t.cancel();"
         "var u = new Task(function(){ log.push('u'); }); u.repeat(); u.freepeer(); t.execute();"
         "log.push(t.running + ':' + t.__t + ':' + u.__rep);",
         2000, "t1,0:null:0", "0"},
        {"schedule again moves a task", "var t = new Task(function(){ log.push(__now); }); t.schedule(5); t.schedule(9);",
         20, "9", "9"},
        {"nothing runs after the window", "new Task(function(){ log.push(__now); }).schedule(50);", 49.9, "", "0"},
    };
    for (const auto& f : faelle) {
        // log is declared in the same script text as the scenario, so the task functions and the
        // later checks see one global array.
        SkriptBank b(std::vector<qivtest::SkriptText>{{"t.js", std::string("var log = [];") + f.skript}});
        ASSERT_TRUE(b.geladen()) << f.name << b.kontext().fehlerLog;
        b.wert(("__lauf(" + JsWert(f.bis).text() + ")").c_str());
        EXPECT_EQ(b.wert("log.join(',')"), f.protokoll) << f.name;
        EXPECT_EQ(b.wert("__now"), f.jetzt) << f.name;
        // The expected error is chosen by the word "failing" in the case name, so renaming that
        // case changes what is checked. In the other branch fehler[0] is only evaluated when the
        // expectation fails, that is, when the list has an entry.
        if (std::string(f.name).find("failing") != std::string::npos)
            EXPECT_EQ(b.fehler, std::vector<std::string>{"Task: Error: kaputt"});
        else
            EXPECT_TRUE(b.fehler.empty()) << f.name << ": " << b.fehler[0];
    }
}

TEST(Shim, NextTaskAndRunCount)
{
    SkriptBank b(std::vector<qivtest::SkriptText>{{"t.js", "var a = new Task(function(){}); a.schedule(40); new Task(function(){}).schedule(25);"}});
    // The earliest due time counts, not the first scheduled: 25 comes before 40. __lauf returns
    // how many tasks it ran.
    EXPECT_EQ(b.kontext().naechsteAufgabe(), 25);
    EXPECT_EQ(b.wert("__lauf(30)"), "1");
    EXPECT_EQ(b.kontext().naechsteAufgabe(), 40);
    EXPECT_EQ(b.wert("__lauf(100)"), "1");
    EXPECT_EQ(b.kontext().naechsteAufgabe(), -1);
}

TEST(Shim, RandomTasksRepeatExactly)
{
    // Both tasks draw from the same generator, so a single change in their order would shift every
    // later number. The note task's delays average about 170 ms, giving some 3500 notes in ten
    // minutes, well above the lower bound checked below.
    const char* skript =
        "var t = new Task(function(){ var n = 36 + Math.floor(Math.random() * 48);"
        " outlet(0, 144); outlet(0, n); outlet(0, 1 + Math.floor(Math.random() * 126));"
        " t.interval = 20 + Math.floor(Math.random() * 300); }); t.repeat();"
        "var u = new Task(function(){ outlet(0, 0xC0); outlet(0, Math.floor(Math.random() * 128));"
        " u.schedule(Math.random() * 5000); }); u.schedule(0);";
    std::vector<qivtest::ZeitMidi> laeufe[2];
    for (auto& l : laeufe) {
        SkriptBank b({{"t.js", skript}}, SkriptBank::Wahl{500, 1, 0, 777, true});
        for (double ms = 0; ms <= 600000; ms += 1000)
            b.bis(ms);
        EXPECT_TRUE(b.fehler.empty());
        // The messages are copied out because the bank is destroyed at the end of each pass.
        l = b.midi;
    }
    EXPECT_GT(laeufe[0].size(), 2000u);
    EXPECT_EQ(laeufe[0], laeufe[1]);
}

TEST(Shim, LiveApiDictPatcher)
{
    // p records each call the shim makes to it. got is never cleared, so later checks include the
    // earlier entries.
    SkriptBank b(std::vector<qivtest::SkriptText>{{"t.js", "var got = []; function p(n, v){ got.push(n + '=' + v); }"}});
    b.kontext().setzeZahl("__spur", 2);
    b.kontext().setzeZahl("__tempo", 97.5);
    // The number in the name is the track index plus one, and get wraps its result in an array.
    EXPECT_EQ(b.wert("JSON.stringify(new LiveAPI('this_device').get('name'))"), "[\"Tarn 3\"]");
    EXPECT_EQ(b.wert("new LiveAPI('this_device').path"), "live_set tracks 2 devices 0");
    EXPECT_EQ(b.wert("JSON.stringify(new LiveAPI('live_set').get('name'))"), "null");
    EXPECT_EQ(b.wert("JSON.stringify(new LiveAPI('live_set').get('tempo'))"), "[97.5]");
    EXPECT_EQ(b.wert("__laeuft = 1; __sig = [7, 8]; var l = new LiveAPI('live_set');"
                     " [l.get('is_playing'), l.get('signature_numerator'), l.get('signature_denominator')].join()"),
              "1,7,8");
    // An index in the path takes precedence over __spur, which is still 2 here: track 11 gives 12.
    EXPECT_EQ(b.wert("JSON.stringify(new LiveAPI('live_set tracks 11 devices 1').get('name'))"), "[\"Tarn 12\"]");
    EXPECT_EQ(b.wert("JSON.stringify(new LiveAPI('live_set master_track').get('name'))"), "[\"Tarn 1\"]");
    EXPECT_EQ(b.wert("var a = new LiveAPI('x'); [a.id, a.get('tempo'), a.call('fire'), a.set('a', 1)].join()"),
              "0,,,");

    // Dict needs the scale table of the device.
    EXPECT_EQ(b.wert("try { new Dict('s').get('0::c'); 'kein Fehler'; } catch (e) { 'wirft'; }"), "wirft");
    // __REF stays defined from here on, so the check for the missing table has to come before this
    // one. A key is an index, optionally followed by a field; the index alone gives the name.
    EXPECT_EQ(b.wert("var __REF = {c: [[0, 700], [100]], namen: ['Eins', 'Zwei']};"
                     " var d = new Dict('egal'); [d.get('0::c').join('/'), d.get('1::name'), d.get('1')].join()"),
              "0/700,Zwei,Zwei");

    // Only the number message reaches p, under the name mapped in __PW. 'set' stores 3 silently,
    // 'bang' leaves the value alone, and an object outside __PW keeps its value without calling p.
    EXPECT_EQ(b.wert("var o = this.patcher.getnamed('p_skala'); o.message('float', 12); o.message('set', 3);"
                     " o.message('bang', 9); var q = patcher.getnamed('andere'); q.message('int', 4);"
                     " [o.valid, o.getvalueof(), q.getvalueof(), got.join(';')].join()"),
              "true,3,4,skala=12");
    EXPECT_EQ(b.wert("__setp('t1_mute', 1); got.join(';') + ' ' + __werte.t1_mute"), "skala=12;t1_mute=1 1");
    // for-in visits string keys in insertion order, so this pins the order of the table as well as
    // its content.
    EXPECT_EQ(b.wert("var liste = []; for (var k in __PW) liste.push(k + ':' + __PW[k]); liste.join()"),
              "p_skala:skala,p_grund:grund,p_okt:okt,p_fremd:fremd,p_modus:modus,p_sect:sect,p_takt:takt,"
              "p_pnr:pnr,p_ziel:ziel");
    EXPECT_TRUE(b.fehler.empty());
}

TEST(Shim, SetpWithoutP)
{
    // No script is loaded, so p does not exist. Values must still be stored without an error,
    // those of a patcher object under its own name, p_okt.
    SkriptBank b({});
    EXPECT_TRUE(b.ruf("__setp", {JsWert("a"), JsWert(2)}));
    EXPECT_EQ(b.wert("__werte.a"), "2");
    EXPECT_EQ(b.wert("patcher.getnamed('p_okt').message('float', 1); __werte.p_okt"), "1");
    EXPECT_TRUE(b.fehler.empty());
}
