// The script sequencer engine on a stand-in script: what each worker call
// becomes per device, the virtual clock, MIDI stamps, state texts, the time
// limit and the display fetches.
#include "StandIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

using namespace qivvst;

namespace {

struct Motor {
    JsSeqMotor m;
    explicit Motor(Geraet g) : m(g, standIn()) { EXPECT_TRUE(m.bereit()) << m.letzterFehler(); }
    // Entries are joined with '|', and an empty log gives an empty string. An expected "" in the
    // tables below thus means that no logging function of the script was reached.
    std::string log() { return m.js("log.join('|')"); }
    void leeren() { m.js("log = []"); }
};

} // namespace

TEST(JsSeqMotor, InitOnceAndTheVirtualClock)
{
    Motor a(Geraet::gradel);
    // The same script is loaded both times, so the difference in __rs comes from the device alone.
    EXPECT_EQ(a.m.js("String(__rs)"), "386209");
    EXPECT_EQ(Motor(Geraet::kobrast).m.js("String(__rs)"), "457480");

    // Both tasks are only scheduled here and run when the clock passes them. 48000 samples are
    // 1000 ms, so the task at 250 ms runs and the one at 1200 ms stays pending.
    a.m.js("spiele(250); spiele(1200)");
    a.m.rechneBis(48000);
    EXPECT_EQ(a.log(), "task 250 @250");
    EXPECT_EQ(a.m.jetzt(), 48000);
    EXPECT_EQ(a.m.js("String(__now)"), "1000");
    // A target behind the present position is ignored: neither the sample count nor __now runs
    // backwards.
    a.m.rechneBis(24000);
    EXPECT_EQ(a.m.jetzt(), 48000);
    EXPECT_EQ(a.m.js("String(__now)"), "1000");
    const auto midi = a.m.holeMidi();
    ASSERT_EQ(midi.size(), 1u);
    // The stamp is the task's own time, not the end of the computed block: 250 ms * 48 samples =
    // 12000. The three single outlet bytes have become one message.
    EXPECT_EQ(midi[0].zeit, 12000);
    EXPECT_EQ(midi[0].laenge, 3);
    EXPECT_EQ(midi[0].status, 144);
    // Fetching hands the messages over and empties the queue, so nothing is sent twice.
    EXPECT_TRUE(a.m.holeMidi().empty());

    a.leeren();
    // The log above held no "bang", so neither construction nor the clock triggers it. Of two init
    // calls only the first reaches the script.
    a.m.init();
    a.m.init();
    EXPECT_EQ(a.log(), "bang");
}

TEST(JsSeqMotor, ProgramChangeAndPressureCarryOneDataByte)
{
    Motor a(Geraet::vrell);
    // The script sends seven bytes in a row, which must split into 2 + 2 + 3. If the program
    // change took two data bytes, it would swallow the status 0xD1 and shift all that follows.
    a.m.js("programm()");
    const auto m = a.m.holeMidi();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].laenge, 2);
    EXPECT_EQ(m[0].status, 0xC3);
    EXPECT_EQ(m[0].daten1, 5);
    EXPECT_EQ(m[0].daten2, 0);
    EXPECT_EQ(m[1].laenge, 2);
    EXPECT_EQ(m[1].status, 0xD1);
    EXPECT_EQ(m[2].laenge, 3);
    EXPECT_EQ(m[2].daten1, 61);
    EXPECT_EQ(m[2].daten2, 90);
}

TEST(JsSeqMotor, CallsPerDevice)
{
    using Args = std::vector<std::string>;
    // Arguments go in as text, as a worker call delivers them; log is what the script function
    // then saw.
    struct Fall {
        Geraet g;
        std::string name;
        Args args;
        std::string log;
    };
    // The same call differs by device: position 384 reaches Ovelt as 2 but Gradel as 384. For
    // Yendle the second midi value shows up in nK, with -1 read as 0. In fern the first argument
    // stays a string even when it looks like a number, later numeric ones become numbers, and an
    // empty one stays an empty string instead of turning into 0.
    const std::vector<Fall> faelle = {
        {Geraet::ovelt, "__pos", {"384"}, "pos 2"},
        {Geraet::gradel, "__pos", {"384"}, "pos 384"},
        {Geraet::kobrast, "__pos", {"384"}, "pos 384"},
        {Geraet::ovelt, "midi", {"144", "5"}, "msg_int 144"},
        {Geraet::yendle, "midi", {"144", "-1"}, "raw 144 nK 0"},
        {Geraet::yendle, "midi", {"144", "96"}, "raw 144 nK 96"},
        {Geraet::kobrast, "midi", {"128"}, "raw 128 nK 0"},
        {Geraet::gradel, "midi", {"144", "5"}, ""},
        {Geraet::yendle, "__zeit", {"7", "8"}, "zeit 7 8"},
        {Geraet::lorrim, "__zeit", {"7", "8"}, ""},
        {Geraet::gradel, "panik", {}, "panic"},
        {Geraet::yendle, "panik", {}, ""},
        {Geraet::quasten, "__run", {"1"}, "run 1 1"},
        {Geraet::mabrik, "fern", {"12", "34", "x", ""}, "fern string:12,number:34,string:x,string:"},
        {Geraet::zibble, "editoroffen", {}, ""},
        {Geraet::logrith, "tempo", {"90"}, "tempo 90 120"},
    };
    for (const auto& f : faelle) {
        Motor a(f.g);
        a.m.rufe(f.name, f.args);
        EXPECT_EQ(a.log(), f.log) << geraetId(f.g) << " " << f.name;
        // raw saw nK at 96 during the call, yet afterwards it is 0 again, so the value must not
        // leak into the next call.
        EXPECT_EQ(a.m.js("String(nK)"), "0");
    }
    // setzeTempo also moves __tempo, while the plain "tempo" call in the table passed 90 on and
    // left __tempo at 120.
    Motor t(Geraet::gradel);
    t.m.setzeTempo(90);
    EXPECT_EQ(t.log(), "tempo 90 90");
}

TEST(JsSeqMotor, ParametersPresetsAndValuesPerDevice)
{
    struct Fall {
        Geraet g;
        std::string param, preset;
    };
    // Preset index 4 counts from zero. Zibble's script receives 5, Quasten takes it as a parameter
    // named pattern, and devices with an empty entry get no call.
    const std::vector<Fall> faelle = {
        {Geraet::gradel, "p a 5", "action preset 4"},
        {Geraet::quasten, "p a 5", "p pattern 4"},
        {Geraet::lorrim, "p a 5", "action preset 4"},
        {Geraet::zibble, "p a 5", "edit preset 5"},
        {Geraet::logrith, "p a 5", "action preset 4"},
        {Geraet::vrell, "p a 5", "action preset 4"},
        {Geraet::mabrik, "p a 5", ""},
        {Geraet::ovelt, "p a 5", "u_preset 4"},
        {Geraet::yendle, "p a 5", ""},
        {Geraet::kobrast, "p a 5", ""},
    };
    for (const auto& f : faelle) {
        Motor a(f.g);
        a.m.setzeParam("a", 5);
        EXPECT_EQ(a.log(), f.param) << geraetId(f.g);
        // The value can be read back from the engine for each device in the table, whichever way
        // it took into the script.
        EXPECT_EQ(a.m.wert("a"), 5) << geraetId(f.g);
        EXPECT_EQ(a.m.werteJson().find("\"a\":5") != std::string::npos, true) << a.m.werteJson();
        a.leeren();
        a.m.setzePreset(4);
        EXPECT_EQ(a.log(), f.preset) << geraetId(f.g);
    }
    // Lorrim's pattr store holds the value before the script hears it.
    Motor l(Geraet::lorrim);
    l.m.setzeParam("b", 2.5);
    EXPECT_EQ(l.m.js("String(__werte.b)"), "2.5");
}

TEST(JsSeqMotor, ZibbleSettlingWindowAndItsPatternCheck)
{
    Motor a(Geraet::zibble);
    int64_t uhr = 1000000;
    // The test supplies the clock, so the edge of the window can be hit to the millisecond without
    // waiting.
    a.m.uhrMs = [&] { return uhr; };
    const std::string gut = "ZBL1" + std::string("0123456789abc");
    a.m.setzeZustand("{\"v\":1,\"presets\":\"\",\"masks\":\"" + gut + "\"}");
    EXPECT_EQ(a.log(), "decode " + gut);
    EXPECT_EQ(a.m.js("masks"), gut);
    EXPECT_EQ(a.m.zustand(), "{\"v\":1,\"presets\":\"\",\"masks\":\"" + gut + "\"}");
    a.leeren();
    // For 4000 ms after the state was set, values go through setValue: at 0 and 3999 ms they do,
    // at exactly 4000 ms they go through p.
    a.m.setzeParam("left", 3);
    uhr += 3999;
    a.m.setzeParam("right", 1);
    uhr += 1;
    a.m.setzeParam("left", 4);
    a.m.setzeParam("form", 2);
    EXPECT_EQ(a.log(), "setValue left 3|setValue right 1|p left 4|p form 2");

    // Each text breaks the pattern in one way: wrong case, too short, one character too many, an
    // escaped quote, and script code that would log x if it were run. An empty log shows that
    // neither the decoder nor that code was called.
    for (const std::string& bad : {"zbl1" + std::string("0123456789abc"), std::string("ZB1"), gut + "g",
                                  gut + "\\\"", std::string("ZBL1');L('x")}) {
        a.leeren();
        a.m.setzeZustand("{\"masks\":\"" + bad + "\"}");
        EXPECT_EQ(a.log(), "") << bad;
    }
    a.m.setzeZustand("{\"masks\":\"" + gut); // no closing quote
    EXPECT_EQ(a.log(), "");
}

TEST(JsSeqMotor, StateTextsOfTheBlobDevices)
{
    Motor y(Geraet::yendle);
    EXPECT_EQ(y.m.zustand(), "{\"v\":1,\"presets\":\"\"}");
    // A lone '-' counts as no saved state, so the blob field is left out.
    y.m.js("__werte.p_yendle = '-'");
    EXPECT_EQ(y.m.zustand(), "{\"v\":1,\"presets\":\"\"}");
    y.m.setzeZustand("{\"v\":1,\"presets\":\"\",\"blob\":\"abc%20def!\"}");
    EXPECT_EQ(y.m.zustand(), "{\"v\":1,\"presets\":\"\",\"blob\":\"abc%20def!\"}");
    // Both texts are refused, one for its length and one for its spaces. The blob accepted before
    // stays in place instead of being cleared.
    y.m.setzeZustand("{\"blob\":\"short\"}");
    y.m.setzeZustand("{\"blob\":\"abc def ghi jkl\"}");
    EXPECT_EQ(y.m.zustand(), "{\"v\":1,\"presets\":\"\",\"blob\":\"abc%20def!\"}");
    // Whatever the script keeps, the state text stays one JSON object.
    y.m.js("__werte.p_yendle = 'a\"b\\\\c'");
    // The script value is a"b\c; quote and backslash each gain a backslash in the state text.
    EXPECT_EQ(y.m.zustand(), "{\"v\":1,\"presets\":\"\",\"blob\":\"a\\\"b\\\\c\"}");
    Motor g(Geraet::gradel);
    EXPECT_EQ(g.m.zustand(), "{\"v\":1,\"presets\":\"\"}");

    // Corrupt and random state texts are refused or ignored, never fatal.
    std::mt19937 z(7);
    // The generator has a fixed seed, so a failure comes back with the same texts on the next run.
    for (Geraet d : {Geraet::zibble, Geraet::mabrik, Geraet::ovelt, Geraet::yendle, Geraet::kobrast}) {
        Motor a(d);
        for (int i = 0; i < 200; ++i) {
            std::string t = i % 2 ? "{\"v\":1,\"presets\":\"\",\"blob\":\"" : "{\"row\":\"MBR1";
            // Up to 39 characters with codes 32 to 127 follow, quotes and backslashes included.
            // Odd rounds start inside a blob value, even ones inside a row value, and nothing
            // makes sure that the text is closed.
            const int n = int(z() % 40);
            for (int k = 0; k < n; ++k)
                t += char(z() % 96 + 32);
            a.m.setzeZustand(t);
        }
        EXPECT_TRUE(a.m.zustand().rfind("{\"v\":1,\"presets\":\"\"", 0) == 0);
        // After 200 such texts the engine still has to carry out an ordinary call. The log is
        // searched, not compared, since accepted texts may have left entries too.
        a.m.rufe("__pos", {"0"});
        EXPECT_NE(a.log().find("pos 0"), std::string::npos);
    }
}

TEST(JsSeqMotor, RunawayCallIsCutOffAndTheEngineGoesOn)
{
    Motor a(Geraet::gradel);
    const int vorher = a.m.jsFehler();
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = threadSekunden();
    a.m.rufe("__pos", {"-7"});
    EXPECT_LE(threadSekunden() - c0, 2.0);
    EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 15.0);
    EXPECT_GT(a.m.jsFehler(), vorher);
    // The cut-off call had already logged "pos -7" before its loop, so the log is emptied before
    // the next check.
    a.leeren();
    a.m.rufe("__pos", {"1"});
    EXPECT_EQ(a.log(), "pos 1");
}

TEST(JsSeqMotor, MissingScriptLeavesADeadEngine)
{
    JsSeqMotor m(Geraet::gradel, GeraetSkript{nullptr, 0, "gradel.js"});
    EXPECT_FALSE(m.bereit());
    EXPECT_NE(m.letzterFehler().find("laden gradel.js"), std::string::npos);
    // Without a script these calls do nothing: the clock stays at 0 and the state text is the
    // plain one without a blob.
    m.init();
    m.rufe("__pos", {"1"});
    m.rechneBis(1000);
    EXPECT_EQ(m.jetzt(), 0);
    EXPECT_EQ(m.zustand(), "{\"v\":1,\"presets\":\"\"}");
    // The script throws after PARAMS is set. A partly run script counts as not loaded, and the
    // error names the file.
    JsSeqMotor wirft(Geraet::vrell, standIn("var PARAMS = []; throw new Error('kaputt');", "vrell.js"));
    EXPECT_FALSE(wirft.bereit());
    EXPECT_NE(wirft.letzterFehler().find("laden vrell.js"), std::string::npos);
}

TEST(JsSeqMotor, DisplayFetchesAtMostEveryThirtyMillisecondsAndFullAfterRequest)
{
    Motor a(Geraet::gradel);
    std::vector<std::string> bilder;
    bool offen = true;
    a.m.editorOffen = [&] { return offen; };
    // A picture arrives as three words: "ui", "bild" and the JSON text. The ASSERT leaves only
    // this callback, not the whole test.
    a.m.nachEditor = [&](const std::vector<qivtarn::JsWert>& l) {
        ASSERT_EQ(l.size(), 3u);
        EXPECT_EQ(l[0].wort, "ui");
        EXPECT_EQ(l[1].wort, "bild");
        bilder.push_back(l[2].wort);
    };
    const auto t0 = std::chrono::steady_clock::now();
    int z = 0;
    while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(150)) {
        // Each round changes the picture and asks for it, far more often than it may be sent. At
        // 30 ms spacing, 150 ms allow about five or six; the bounds 2 and 7 leave room for a slow
        // machine.
        a.m.js(("bild(" + std::to_string(++z) + ")").c_str());
        a.m.anzeigeHolen();
    }
    EXPECT_GE(bilder.size(), 2u);
    EXPECT_LE(bilder.size(), 7u);
    // Nothing new: no picture; a full one on request, at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(35));
    // Collects a last change that the loop may have left unsent, so that n counts from a state
    // with nothing pending.
    a.m.anzeigeHolen();
    const std::size_t n = bilder.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(35));
    a.m.anzeigeHolen();
    EXPECT_EQ(bilder.size(), n);
    // The request marks the whole picture as due, so it is sent although nothing changed since the
    // last one.
    a.m.rufe("bildStand", {});
    a.m.anzeigeHolen();
    ASSERT_EQ(bilder.size(), n + 1);
    EXPECT_EQ(bilder.back(), "{\"state\":" + std::to_string(z) + "}");
    // Closed: nothing, and the first fetch after reopening comes at once.
    offen = false;
    // The change made while closed is kept, not sent. After reopening it comes without the 30 ms
    // wait, though the last picture has only just gone out.
    a.m.js("bild(1)");
    a.m.anzeigeHolen();
    offen = true;
    a.m.anzeigeHolen();
    ASSERT_EQ(bilder.size(), n + 2);
    EXPECT_EQ(bilder.back(), "{\"state\":1}");
}

TEST(JsSeqMotor, EditorLayersCollectThePicture)
{
    struct Fall {
        Geraet g;
        std::string skript, bild;
    };
    // Some messages pile up and others overwrite: wt, sp and notes become lists of lists, while
    // info keeps its first word and farbe its values. Yendle's note 62 is switched on and off
    // again, so only 60 remains, its 99 shown as 100. Ovelt's status text is not part of the
    // picture, Yendle's is.
    const std::vector<Fall> faelle = {
        {Geraet::ovelt,
         "var e = this.patcher.getnamed('editor'); e.message('wt', 1, 2); e.message('info', 'x', 'y');"
         "e.message('farbe', 3, 4); this.patcher.getnamed('status').message('set', 'weg');",
         "{\"info\":\"x\",\"farbe\":[3,4],\"wt\":[[1,2]]}"},
        {Geraet::yendle,
         "var m = this.patcher.getnamed('mini'); m.message('schritt', 5); m.message('spiel', 7, 8);"
         "m.message('an', 60, 99); m.message('an', 62, 1); m.message('los', 62);"
         "this.patcher.getnamed('status').message('set', 'Ready');",
         "{\"status\":\"Ready\",\"wt\":[[5]],\"sp\":[[7,8,1]],\"an\":[60,100]}"},
        {Geraet::mabrik, "outlet(1, 'frame', 'f'); outlet(1, 'note', 60, 90); outlet(1, 'hit', 2); outlet(1, 'phase', 1, 2);",
         "{\"frame\":\"f\",\"phase\":[1,2],\"notes\":[[60,90],[\"hit\",2]]}"},
    };
    for (const auto& f : faelle) {
        Motor a(f.g);
        std::string bild;
        a.m.editorOffen = [] { return true; };
        a.m.nachEditor = [&](const std::vector<qivtarn::JsWert>& l) { bild = l[2].wort; };
        a.m.anzeigeHolen(); // the first, full fetch empties what start-up left
        bild.clear();
        a.m.js(f.skript.c_str());
        // Asking for the full picture avoids the 30 ms wait after the fetch just above.
        a.m.rufe("bildStand", {});
        a.m.anzeigeHolen();
        EXPECT_EQ(bild, f.bild) << geraetId(f.g) << " " << a.m.letzterFehler();
    }
    // The saved-state slot of the Kobrast layer joins what is set into it.
    Motor k(Geraet::kobrast);
    // The pieces are joined without a separator: 'abc' and 'def%21xyz' give abcdef%21xyz.
    k.m.js("this.patcher.getnamed('p_kobrast').message('set', 'abc', 'def%21xyz')");
    EXPECT_EQ(k.m.zustand(), "{\"v\":1,\"presets\":\"\",\"blob\":\"abcdef%21xyz\"}");
}
