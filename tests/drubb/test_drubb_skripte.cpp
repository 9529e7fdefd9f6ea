// The Drubb scripts in a real context, loaded as the device loads them: the
// shared shim, the preset data, the seed, the figure script, the device shim.
#include "Einb.h"
#include "JsKontext.h"

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Owns one context group and one script context inside it. Loading order matters: the shim comes
// first, and the number __rs is set before the figure script so that it is there while that
// script's top level runs. A failed load is reported by EXPECT but does not stop the test, so
// later failures can be consequences of the first one.
struct Kontext {
    JSContextGroupRef g = JSContextGroupCreate();
    qivtarn::JsKontext* k = nullptr;
    Kontext()
    {
        k = new qivtarn::JsKontext(g, 502, 1, -1);
        EXPECT_TRUE(k->laden(qivtarn::einb::shim_js, qivtarn::einb::shim_js_len, "shim.js"));
        EXPECT_TRUE(k->laden(qivtarn::einb::presets_daten_js, qivtarn::einb::presets_daten_js_len, "presets_daten.js"));
        k->setzeZahl("__rs", 1);
        EXPECT_TRUE(k->laden(qivtarn::einb::logik_gebaut_js, qivtarn::einb::logik_gebaut_js_len, "logik_gebaut.js"));
        EXPECT_TRUE(k->laden(qivtarn::einb::drubb_shim_js, qivtarn::einb::drubb_shim_js_len, "drubb_shim.js"));
    }
    ~Kontext()
    {
        // The context lives in the group g, so it is deleted before this struct's reference to the
        // group is released.
        delete k;
        JSContextGroupRelease(g);
    }
    // Results come back as text, whatever their script type, which is why the tests compare
    // numbers and booleans with strings such as "192" or "true".
    std::string operator()(const char* a) { return k->auswerten(a); }
};

TEST(DrubbSkripte, ContractOfTheFigureScript)
{
    Kontext k;
    EXPECT_EQ(k("KONFIG.params.length"), "192");
    EXPECT_EQ(k("KONFIG.params[0]"), "len");
    EXPECT_EQ(k("KONFIG.params[191]"), "g_acc_mode");
    for (const char* f : {"p", "bang", "run", "tempo", "pos", "panik", "msg_int", "pwahl", "fern", "wieder", "tasten",
                          "waehle", "neuwurf", "nwuerfeln", "rwuerfeln", "klangwurf", "rueckgaengig", "folge_schieben",
                          "folge_umkehren"})
        EXPECT_EQ(k(("typeof " + std::string(f)).c_str()), "function") << f;
    // P is read only after this call has put the start values in place.
    k("__startwerte();");
    EXPECT_EQ(k("P.len"), "8");
    EXPECT_EQ(k("P.s32_gate"), "80");
    EXPECT_EQ(k.k->fehlerZahl, 0);
}

TEST(DrubbSkripte, DeviceShim)
{
    Kontext k;
    EXPECT_EQ(k("patcher.filepath"), "");
    EXPECT_EQ(k("patcher.getnamed('len').valid"), "false");
    EXPECT_EQ(k("new Dict('presets').get('klang').length"), "136");
    EXPECT_EQ(k("JSON.parse(new Dict('presets').stringify()).klang[0].n"), "Round Root");
    // The exception is caught inside the script and its message returned as a value, so the
    // deliberate failure does not count towards fehlerZahl, which has to be 0 at the end.
    EXPECT_EQ(k("(function(){try{new Dict('x');return 'nein'}catch(e){return e.message}})()"), "unbekanntes Dict x");
    // Display entries and echoes are collected and handed out once.
    k("sag('bild', 'rt', 'kopf', 1, 2); sag('bild', 'rt', 'status', 'x');");
    // The leading 'bild' is dropped from each entry, and numbers and strings keep their types in
    // the JSON.
    EXPECT_EQ(k("__bildHole()"), "[[\"rt\",\"kopf\",1,2],[\"rt\",\"status\",\"x\"]]");
    EXPECT_EQ(k("__bildHole()"), "[]");
    // Only two of these four calls leave an echo. The text '7.5' arrives as the number 7.5, the
    // unknown name yields nothing, and the 'set' form neither echoes nor changes the value: P.len
    // is still 12 below, not 3.
    k("sag('len', 'int', 12); sag('swing', 'float', '7.5'); sag('gibtsnicht', 'int', 1); sag('len', 'set', 3);");
    EXPECT_EQ(k("__echoHole()"), "[[\"len\",12],[\"swing\",7.5]]");
    EXPECT_EQ(k("__echoHole()"), "[]");
    EXPECT_EQ(k("P.len"), "12");
    // Without a cap, a display that nobody collects would grow without end. Of 6100 entries 6000
    // are handed out.
    k("for (var i = 0; i < 6100; i++) sag('bild', i);");
    EXPECT_EQ(k("JSON.parse(__bildHole()).length"), "6000");
    // Files stay in memory for the context's life.
    EXPECT_EQ(k("new File('a.txt').isopen"), "false");
    k("var f = new File('a.txt', 'write'); f.writeline('hallo'); f.writestring('du'); f.close();");
    // A second File object opened by the same name sees what the first one wrote. eof is a length
    // here, not a flag: 5 characters, the newline added by writeline and 2 more from writestring
    // make 8.
    EXPECT_EQ(k("(function(){var f = new File('a.txt'); var s = f.readstring(100); return f.eof + ':' + s})()"),
              "8:hallo\ndu");
    // Bytes come back as character codes, 104 for h and 97 for a.
    EXPECT_EQ(k("new File('a.txt').readbytes(2).join(',')"), "104,97");
    EXPECT_EQ(k.k->fehlerZahl, 0);
}

TEST(DrubbSkripte, DisplayKeepsTheLastOfEachField)
{
    Kontext k;
    // ASSERT, because each later line needs __anz from this script.
    ASSERT_TRUE(k.k->laden(qivtarn::einb::drubb_anzeige_js, qivtarn::einb::drubb_anzeige_js_len, "anzeige"));
    EXPECT_EQ(k("__anz()"), "{\"kopf\":null,\"figur\":null,\"wurzel\":null}");
    // Trace: a single status value is kept bare, while kopf, figur and undo become arrays. kopf is
    // sent twice and ends as ["A",7]. 'neu' leaves no field behind.
    k("sag('bild', 'rt', 'status', 'los'); sag('bild', 'rt', 'figur', 1, 2, 3); sag('bild', 'xx', 'kopf', 1, 2);"
      "sag('bild', 'rt', 'kopf', 'A', 7); sag('bild', 'rt', 'undo', 1, 0); sag('bild', 'rt', 'neu', 5);");
    EXPECT_EQ(k("__anz()"),
              "{\"kopf\":[\"A\",7],\"figur\":[1,2,3],\"wurzel\":null,\"status\":\"los\",\"undo\":[1,0]}");
    k("sag('bild', 'rt', 'sel', 4); sag('bild', 'rt', 'wurzel', 40);");
    // Reading the state does not clear it, unlike __bildHole: fields not sent again keep their
    // values. wurzel is an array even with one value, whereas sel is a plain number.
    EXPECT_EQ(k("__anz()"), "{\"kopf\":[\"A\",7],\"figur\":[1,2,3],\"wurzel\":[40],\"status\":\"los\","
                            "\"undo\":[1,0],\"sel\":4}");
    EXPECT_EQ(k.k->fehlerZahl, 0);
}

// The figure script's own numbers and clock, called as the logic thread does.
TEST(DrubbSkripte, FigureNumbersAndClock)
{
    Kontext k;
    k("__startwerte(); bang();");
    EXPECT_EQ(k("VERSION"), "1.18.0");
    // Halves round upwards, so -2.5 gives -2 and 2.5 gives 3. modulo takes the sign of its
    // divisor: 5 by -3 is 5 - 6 = -1.
    EXPECT_EQ(k("rund(-2.5) + ',' + rund(2.5) + ',' + modulo(-1, 12) + ',' + modulo(5, -3)"), "-2,3,11,-1");
    EXPECT_EQ(k("hash32(0, 0, 0, 0) === hash32(0, 0, 0, 0) && hash32(1, 2, 3, 4) !== hash32(1, 2, 3, 5)"), "true");
    EXPECT_EQ(k("(function(){var r = rng01(7); return r >= 0 && r < 1})()"), "true");
    // With no weight at all the answer is 0, which is not one of the choices.
    EXPECT_EQ(k("gewichteteWahl([1, 2], [0, 0], 0.5)"), "0");
    // The weights add up to 4, so the first choice covers draws up to 0.25: 0.2 picks 1 and 0.9
    // picks 2.
    EXPECT_EQ(k("gewichteteWahl([1, 2], [1, 3], 0.2) + ',' + gewichteteWahl([1, 2], [1, 3], 0.9)"), "1,2");
    // Ticks 10 back keep the internal tick rising; more than 192 ahead restarts.
    k("run(1); for (var i = 0; i <= 100; i++) pos(i);");
    EXPECT_EQ(k("T.tick"), "100");
    k("pos(90);");
    // The tick goes on from 100 to 101 although the position fell to 90, so the offset becomes 101
    // - 90 = 11. Position 120 then gives tick 131.
    EXPECT_EQ(k("T.tick + ',' + T.versatz"), "101,11");
    k("for (var i = 91; i <= 120; i++) pos(i);");
    EXPECT_EQ(k("T.tick"), "131");
    k("pos(400);");
    // From 120 to 400 is a jump of 280. The offset of 11 survives the restart, hence 400 + 11 =
    // 411 for both values.
    EXPECT_EQ(k("T.start + ',' + T.behandelt"), "411,411");
    // Switching to MTS tells after three seconds that no MTS source answered.
    k("__bildHole(); p('g_tuning', 1);");
    EXPECT_EQ(k("__bildHole()"), "[]");
    // The two calls put the three-second limit between them: at 2999 ms the message must still be
    // absent, at 3001 ms it must have been sent.
    k.k->laufeAufgaben(2999);
    EXPECT_EQ(k("__bildHole().indexOf('MTS-ESP')"), "-1");
    k.k->laufeAufgaben(3001);
    EXPECT_NE(k("__bildHole()").find("\u00abMTS-ESP\u00bb"), std::string::npos);
    EXPECT_EQ(k.k->fehlerZahl, 0) << k.k->fehlerLog;
}

// Random keyboard bytes in the STEP and ROOT modes: the parser never fails,
// and what it writes stays inside the parameter ranges.
TEST(DrubbSkripte, RandomKeyboardBytes)
{
    Kontext k;
    // The first tasten() selects one keyboard mode, and the second one, halfway through the loop
    // below, selects the other.
    k("__startwerte(); bang(); tasten();");
    EXPECT_EQ(k("E.keys"), "1");
    // A generator with a fixed start value feeds the same bytes in each run, so a failure can be
    // repeated. The low 8 bits are shifted away because they vary least in this kind of generator.
    // About one byte in four is taken from a list of status bytes, which cuts messages short at
    // arbitrary places.
    k("var z = 99; function r(n) { z = (Math.imul(z, 1664525) + 1013904223) >>> 0; return (z >>> 8) % n; }"
      "for (var i = 0; i < 6000; i++) { if (i === 3000) tasten();"
      "  var b = r(4) === 0 ? [0x90, 0x80, 0xC0, 0xF0, 0xF8, 0xD0, 0xB0][r(7)] : r(256); msg_int(b); }");
    EXPECT_EQ(k("E.keys"), "2");
    // Offending step numbers are collected rather than tested one by one, so a failure prints
    // which steps left their range. An empty text means none did.
    EXPECT_EQ(k("var f = []; for (var s = 1; s <= 32; s++) { var d = P['s' + s + '_stufe'], o = P['s' + s + '_okt'];"
                " if (!(d >= 0 && d <= 12 && o >= -1 && o <= 1)) f.push(s); }"
                "if (!(P.root_note >= 0 && P.root_note <= 127)) f.push('root'); f.join(',')"),
              "");
    EXPECT_EQ(k("__bildHole().indexOf('Error')"), "-1");
    EXPECT_GT(std::stoi(k("E.undo.length")), 0); // keys were written
    // Far more keys are written than the undo list may hold, so its length has to stop at 20.
    EXPECT_LE(std::stoi(k("E.undo.length")), 20);
    EXPECT_EQ(k.k->fehlerZahl, 0);
}

} // namespace
