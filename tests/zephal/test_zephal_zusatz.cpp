// The Zephal extra shim on the real shim: the chain model as the Live object
// model, pole words into modulation lines, patcher objects, files and the
// combined output text.
#include "dev_zephal_intern.h"

#include "Einb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A fresh script context per test, with the base shim loaded first and the extra shim on top of
// it. Tests reach the raw context through k.k for statements and host calls, and use the call
// operator to compare the value of an expression as JSON text.
struct Kontext {
    JSContextGroupRef g = JSContextGroupCreate();
    qivtarn::JsKontext* k = nullptr;
    Kontext()
    {
        k = new qivtarn::JsKontext(g, 400, 1, 0);
        std::size_t n = 0;
        const char* shim = qivtarn::einb::finde("shim_js", n);
        // The null check comes before the load, so a missing text fails the expectation instead of
        // being passed on. ASSERT_TRUE is not possible here because it returns from the function,
        // which a constructor does not allow.
        EXPECT_TRUE(shim != nullptr && k->laden(shim, n, "shim.js"));
        const qivvst::ZephalTexte t = qivvst::zephalTexteEingebaut();
        EXPECT_TRUE(t.zusatz != nullptr && k->laden(t.zusatz, t.zusatzLaenge, "zusatz_shim.js"));
    }
    ~Kontext()
    {
        // The context goes before the group it was created in.
        delete k;
        JSContextGroupRelease(g);
    }
    // The argument is pasted inside a call, so it must be an expression, not statements. A string
    // result comes back with its quotes, and undefined inside an array comes back as null.
    std::string operator()(const std::string& a) { return k->auswerten(("JSON.stringify(" + a + ")").c_str()); }
};

// Ids follow from this model: a device is 100 + uid, a parameter is device id * 1000 + index. So
// uid 7 is 107 and its index 4 is 107004, while 107999 is the added "Device On". The second device
// has quotes in its name and no parameters, to cover escaping and the empty list.
const char* const kModell = "[{\"uid\":7,\"name\":\"Nimsel\",\"inst\":1,\"p\":[[0,\"Filter Cutoff\",0.25],[4,\"Glide\",1]]},"
                            "{\"uid\":9,\"name\":\"Q \\\"x\\\"\",\"inst\":0,\"p\":[]}]";

TEST(ZephalZusatz, LiveApiAnswersOverTheChainModel)
{
    Kontext k;
    ASSERT_TRUE(k.k->ruf("__kette", { qivtarn::JsWert(kModell) }));
    // get() answers with a list even for a single value, and with an empty one for an id the model
    // does not hold, such as index 1 of device 107 or device 108. The last case assigns id after
    // construction and must then read the new object.
    const struct {
        const char* frage;
        const char* antwort;
    } faelle[] = {
        { "new LiveAPI('this_device').id", "1" },
        { "new LiveAPI('this_device').get('canonical_parent')", "[\"id\",1000]" },
        { "new LiveAPI('this_device').get('name')", "[\"Zephal\"]" },
        { "new LiveAPI('this_device').get('class_name')", "[\"MxDeviceMidiEffect\"]" },
        { "new LiveAPI('this_device').get('type')", "[2]" },
        { "new LiveAPI('this_device').get('can_have_chains')", "[0]" },
        { "new LiveAPI('live_set').get('tempo')", "[]" },
        { "new LiveAPI('id 1000').get('devices')", "[\"id\",1,\"id\",107,\"id\",109]" },
        { "new LiveAPI('id 107').get('class_name')", "[\"MxDeviceInstrument\"]" },
        { "new LiveAPI('id 107').get('type')", "[1]" },
        { "new LiveAPI('id 109').get('class_name')", "[\"MxDeviceMidiEffect\"]" },
        { "new LiveAPI('id 109').get('name')", "[\"Q \\\"x\\\"\"]" },
        { "new LiveAPI('id 107').get('parameters')", "[\"id\",107999,\"id\",107000,\"id\",107004]" },
        { "new LiveAPI('id 109').get('parameters')", "[\"id\",109999]" },
        { "new LiveAPI('id 107000').get('name')", "[\"Filter Cutoff\"]" },
        { "new LiveAPI('id 107000').get('original_name')", "[\"Filter Cutoff\"]" },
        { "new LiveAPI('id 107000').get('value')", "[0.25]" },
        { "new LiveAPI('id 107004').get('max')", "[1]" },
        { "new LiveAPI('id 107999').get('name')", "[\"Device On\"]" },
        { "new LiveAPI('id 107999').get('value')", "[1]" },
        { "new LiveAPI('id 107001').get('name')", "[]" },
        { "new LiveAPI('id 108').get('name')", "[]" },
        { "(function(){var a=new LiveAPI('x');a.id=107;return a.get('name');})()", "[\"Nimsel\"]" },
    };
    for (const auto& f : faelle) EXPECT_EQ(k(f.frage), f.antwort) << f.frage;
    // Setting a value hands it back; other keys and non-parameters do nothing.
    k.k->auswerten("new LiveAPI('id 107004').set('value', 0.5);new LiveAPI('id 107').set('value', 1);"
                   "new LiveAPI('id 107000').set('name', 'x')");
    // One line from three calls: 107004 splits into uid 7 and index 4. The 0.5 does not appear,
    // since setting releases the parameter and does not send a value.
    EXPECT_EQ(k("JSON.parse(__modHole())"), "[[\"frei\",7,4]]");

    // The good model is still loaded when the first broken text arrives, so a lone id 1 shows that
    // bad input empties the chain and does not leave the old devices in place.
    for (const char* kaputt : { "[{\"uid\":7", "nicht json", "{\"uid\":7}", "" }) {
        k.k->ruf("__kette", { qivtarn::JsWert(kaputt) });
        EXPECT_EQ(k("new LiveAPI('id 1000').get('devices')"), "[\"id\",1]") << kaputt;
        EXPECT_EQ(k("new LiveAPI('id 107').get('name')"), "[]") << kaputt;
    }
}

TEST(ZephalZusatz, PoleWordsBindAndSendValues)
{
    Kontext k;
    k.k->ruf("__kette", { qivtarn::JsWert(kModell) });
    k.k->auswerten("outlet(2,'lv',1,0.5);"                // unbound: nothing
                   "outlet(2,'li',1,'id',107000);outlet(2,'lv',1,0.5);"
                   "outlet(2,'li',1,'id',107004);outlet(2,'lv',1,0.75);"
                   "outlet(2,'li',4,'id',107);outlet(2,'lv',4,1);" // a device is no parameter
                   "outlet(2,'li',5,'id',107000);outlet(2,'lv',0,1);outlet(7,1);"
                   "outlet(2,'li',1,'id',0);outlet(2,'lv',1,0.1)");
    // Moving pole 1 from 107000 to 107004 releases index 0 before the first value for index 4, and
    // id 0 then releases index 4. Pole 5 is bound but sends no value, so it leaves no line, and
    // the final 0.1 finds pole 1 unbound.
    EXPECT_EQ(k("JSON.parse(__modHole())"),
              "[[\"wert\",7,0,0.5],[\"frei\",7,0],[\"wert\",7,4,0.75],[\"frei\",7,4]]");
}

// The circle sequencer's parts over the extra shim: a parameter pole bound
// to Nimsel's cutoff reads its base once from the chain model, its values
// become modulation lines, and the release hands the parameter back.
TEST(ZephalZusatz, ScriptPolesModulateThroughTheChainModel)
{
    Kontext k;
    for (const char* t : { "zephal_kreis_js", "zephal_noten_js", "zephal_planer_js", "zephal_befehle_js", "zephal_pole_js" }) {
        std::size_t n = 0;
        const char* text = qivtarn::einb::finde(t, n);
        ASSERT_TRUE(text != nullptr && k.k->laden(text, n, t)) << t << " " << k.k->fehlerLog;
    }
    ASSERT_TRUE(k.k->ruf("__kette", { qivtarn::JsWert(kModell) }));
    // The target name arrives percent-encoded. Binding to 107000 is what fetches the base, 0.25,
    // from the model.
    k.k->auswerten("u_pole(0, 'ziel', 'Filter%20Cutoff'); poleBinden(0, 107000);");
    EXPECT_EQ(k("POLE[0].basis"), "0.25");
    // The middle value stays at the base, full size adds half the span rg;
    // the release unbinds and sets the parameter back (both free it).
    k.k->auswerten("poleAlle([0.5, 0.5, 0.5, 0.5]); poleAlle([1, 0.5, 0.5, 0.5]); poleLoesen(0);");
    // Values are scaled to 4095 steps so the comparison is on whole numbers: 0.25 gives 1024 and
    // 0.5 gives 2048. Release lines have three fields and pass through unscaled.
    EXPECT_EQ(k("JSON.parse(__modHole()).map(function (l) { return l.slice(0, 3).concat(l.length > 3 ? [Math.round(l[3] * 4095)] : []); })"),
              "[[\"wert\",7,0,1024],[\"wert\",7,0,2048],[\"frei\",7,0],[\"frei\",7,0]]");
}

TEST(ZephalZusatz, PatcherObjectsFilesAndTheOutputText)
{
    Kontext k;
    k.k->auswerten("patcher.getnamed('mini').message('dyn',1);"
                   "patcher.getnamed('x').subpatcher().getnamed('editor_bild').message('b',2);"
                   "patcher.getnamed('n_gate').message('set',150);patcher.getnamed('n_gate').message('set','a');"
                   "patcher.getnamed('p_zirkov').message('set','t1','t2');outlet(3,'save');"
                   "outlet(2,'li',1,'id',0);");
    EXPECT_EQ(k("patcher.getnamed('q').valid"), "true");
    EXPECT_EQ(k("[patcher.getnamed('p_zirkov').getvalueof(), patcher.getnamed('q').getvalueof()]"), "[\"\",null]");
    // Fetched without the JSON wrapper, which would escape the separator characters and leave
    // nothing to split on.
    const std::string a = k.k->auswerten("__alles()");
    const auto t = qivvst::teile(a, '\x1E');
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0], "[[\"mini\",\"dyn\",1],[\"editor\",\"b\",2]]");
    EXPECT_EQ(t[1], "[[\"save\"]]");
    // Releasing a pole that was never bound makes no modulation line, but the empty field keeps
    // its place so the later ones do not shift.
    EXPECT_EQ(t[2], "");
    // The second set, with a text instead of a number, leaves no trace.
    EXPECT_EQ(t[3], "n_gate\t150");
    EXPECT_EQ(t[4], "[\"t1\",\"t2\"]");
    // Fetching empties the output, yet the saved state can still be read afterwards.
    EXPECT_EQ(k.k->auswerten("__alles()"), "");
    EXPECT_EQ(k.k->auswerten("__blobHole()"), "[\"t1\",\"t2\"]");

    // Reading sees the handed-in texts only; writing the allowed path once.
    k.k->auswerten("__dateien['/a']='hallo';__erlaubt='/b';"
                   "var r=new File('/a','read'), n=new File('/n','read'), w=new File('/c','write'),"
                   "    e=new File('/b','write');"
                   "e.writestring('x');e.writestring('y');e.close();var f=new File('/b','write');");
    // The second read asks for 9 characters and gets the 2 that are left of "hallo". Opening /b
    // used up the permission, so the second open of the same path fails and __erlaubt is empty.
    EXPECT_EQ(k("[r.isopen, r.eof, r.readstring(3), r.readstring(9), n.isopen, w.isopen, f.isopen, __erlaubt]"),
              "[true,5,\"hal\",\"lo\",false,false,false,\"\"]");
    // Both writes arrive joined in a single message.
    EXPECT_EQ(k("JSON.parse(__anzHole())"), "[[\"__datei\",\"/b\",\"xy\"]]");
    k.k->auswerten("for(var i=0;i<4001;i++)patcher.getnamed('mini').message(i);");
    // Messages 0 to 1999 are gone and 2000 to 4000 remain, which makes 2001: an unfetched queue
    // loses its oldest entries instead of growing without end.
    EXPECT_EQ(k("__anz.length + ':' + __anz[0][1]"), "\"2001:2000\"");

    // State before the script is ready goes to the script's slot; bad text is refused.
    EXPECT_EQ(k.k->auswerten("__zustandText('[\"a\",\"-\"]')"), "false");
    // The slot keeps the list as it came, with the "-" still in it.
    EXPECT_EQ(k("pblob"), "[\"a\",\"-\"]");
    EXPECT_EQ(k.k->auswerten("__zustandText('[\"a')"), "false");
    k.k->auswerten("var ready=1, zustandLaden=function(t){return t.length>1;};");
    // The leading "set", the "-" and the empty entry are dropped, leaving a and b. The single "c"
    // below is valid JSON, but the loader turns it down.
    EXPECT_EQ(k.k->auswerten("__zustandText('[\"set\",\"a\",\"-\",\"\",\"b\"]')"), "true");
    EXPECT_EQ(k.k->auswerten("__blobHole()"), "[\"a\",\"b\"]");
    EXPECT_EQ(k.k->auswerten("__zustandText('[\"c\"]')"), "false");
}

TEST(ZephalTeile, PiecesAndQuotes)
{
    using V = std::vector<std::string>;
    // n separators give n + 1 pieces, so empty text is one empty piece. The five-field check on
    // the combined output relies on empty fields being kept.
    EXPECT_EQ(qivvst::teile("", ','), V({ "" }));
    EXPECT_EQ(qivvst::teile("a,", ','), V({ "a", "" }));
    EXPECT_EQ(qivvst::teile(",,", ','), V({ "", "", "" }));
    EXPECT_EQ(qivvst::teile("a,b", ','), V({ "a", "b" }));
    EXPECT_EQ(qivvst::jstr(std::string("a\"\\\n\r\t\x01\xc3\xa9", 9)), "\"a\\\"\\\\\\n\\r\\t\\u0001\xc3\xa9\"");
}

} // namespace
