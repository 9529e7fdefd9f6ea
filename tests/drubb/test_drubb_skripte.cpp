// The Drubb scripts in a real context, loaded as the device loads them: the
// shared shim, the preset data, the seed, the figure script, the device shim.
#include "Einb.h"
#include "JsKontext.h"

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <string>

namespace {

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
        delete k;
        JSContextGroupRelease(g);
    }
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
    EXPECT_EQ(k("(function(){try{new Dict('x');return 'nein'}catch(e){return e.message}})()"), "unbekanntes Dict x");
    // Display entries and echoes are collected and handed out once.
    k("sag('bild', 'rt', 'kopf', 1, 2); sag('bild', 'rt', 'status', 'x');");
    EXPECT_EQ(k("__bildHole()"), "[[\"rt\",\"kopf\",1,2],[\"rt\",\"status\",\"x\"]]");
    EXPECT_EQ(k("__bildHole()"), "[]");
    k("sag('len', 'int', 12); sag('swing', 'float', '7.5'); sag('gibtsnicht', 'int', 1); sag('len', 'set', 3);");
    EXPECT_EQ(k("__echoHole()"), "[[\"len\",12],[\"swing\",7.5]]");
    EXPECT_EQ(k("__echoHole()"), "[]");
    EXPECT_EQ(k("P.len"), "12");
    k("for (var i = 0; i < 6100; i++) sag('bild', i);");
    EXPECT_EQ(k("JSON.parse(__bildHole()).length"), "6000");
    // Files stay in memory for the context's life.
    EXPECT_EQ(k("new File('a.txt').isopen"), "false");
    k("var f = new File('a.txt', 'write'); f.writeline('hallo'); f.writestring('du'); f.close();");
    EXPECT_EQ(k("(function(){var f = new File('a.txt'); var s = f.readstring(100); return f.eof + ':' + s})()"),
              "8:hallo\ndu");
    EXPECT_EQ(k("new File('a.txt').readbytes(2).join(',')"), "104,97");
    EXPECT_EQ(k.k->fehlerZahl, 0);
}

TEST(DrubbSkripte, DisplayKeepsTheLastOfEachField)
{
    Kontext k;
    ASSERT_TRUE(k.k->laden(qivtarn::einb::drubb_anzeige_js, qivtarn::einb::drubb_anzeige_js_len, "anzeige"));
    EXPECT_EQ(k("__anz()"), "{\"kopf\":null,\"figur\":null,\"wurzel\":null}");
    k("sag('bild', 'rt', 'status', 'los'); sag('bild', 'rt', 'figur', 1, 2, 3); sag('bild', 'xx', 'kopf', 1, 2);"
      "sag('bild', 'rt', 'kopf', 'A', 7); sag('bild', 'rt', 'undo', 1, 0); sag('bild', 'rt', 'neu', 5);");
    EXPECT_EQ(k("__anz()"),
              "{\"kopf\":[\"A\",7],\"figur\":[1,2,3],\"wurzel\":null,\"status\":\"los\",\"undo\":[1,0]}");
    k("sag('bild', 'rt', 'sel', 4); sag('bild', 'rt', 'wurzel', 40);");
    EXPECT_EQ(k("__anz()"), "{\"kopf\":[\"A\",7],\"figur\":[1,2,3],\"wurzel\":[40],\"status\":\"los\","
                            "\"undo\":[1,0],\"sel\":4}");
    EXPECT_EQ(k.k->fehlerZahl, 0);
}

} // namespace
