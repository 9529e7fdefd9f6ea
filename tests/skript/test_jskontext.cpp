// The script context: outlet routing, value texts, the error path and the
// argument cap, against real JavaScriptCore contexts.
#include "Einb.h"
#include "Gruppe.h"
#include "JsKontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

using qivtarn::JsKontext;
using qivtarn::JsWert;

namespace {

// Records what a context sends out. The callbacks set by an() point back to this object, so it has
// to be alive and in place whenever that context runs script.
struct Aufnahme {
    std::vector<std::tuple<int, int, int>> midi;
    std::vector<std::vector<JsWert>> bus, editor;
    std::vector<std::string> fehler;

    // With mitEditor false nachEditor stays unset, which the routing cases without an editor
    // depend on.
    void an(JsKontext& k, bool mitEditor = true)
    {
        k.nachMidi = [this](int a, int b, int c) { midi.emplace_back(a, b, c); };
        k.nachBus = [this](const std::vector<JsWert>& l) { bus.push_back(l); };
        if (mitEditor)
            k.nachEditor = [this](const std::vector<JsWert>& l) { editor.push_back(l); };
        k.nachFehler = [this](const std::string& t) { fehler.push_back(t); };
    }
};

// Takes the length by strlen, so a text with a zero byte inside would be cut short here; such a
// text has to go to k.laden with its own length.
bool laden(JsKontext& k, const char* text, const char* name = "t")
{
    return k.laden(text, std::strlen(text), name);
}

// Puts "#" before a number and "'" before a word, with a space after each, so the number 2 and the
// text "2" compare as different: outlet(1,'a',2) gives "'a #2 ".
std::string texte(const std::vector<JsWert>& l)
{
    std::string s;
    for (const auto& w : l)
        s += (w.istZahl ? "#" : "'") + w.text() + " ";
    return s;
}

} // namespace

TEST(JsKontext, OutletRouting)
{
    // A midiAus of -1 means no MIDI outlet, which leaves outlet 0 free for the editor or the bus.
    // bus_ holds the expected bus lists and has its underscore because bus is already the outlet
    // number.
    struct Fall {
        const char* name;
        int bus, midiAus;
        bool mitEditor;
        const char* skript;
        std::vector<std::tuple<int, int, int>> midi;
        std::vector<std::string> bus_, editor;
    };
    // Only the first value of a call to the MIDI outlet counts as a byte: outlet(0,144,1,2) adds
    // 144, and the 60 and 1 of the next two calls complete {144, 60, 1}. Status bytes 0xC0 to 0xDF
    // take one data byte, and the unused third value is then 0. Outlet numbers are cut towards
    // zero, so 2.9 is 2 and -0.5 is 0.
    const std::vector<Fall> faelle = {
        {"bus text and number", 1, 0, true, "outlet(1,'a',2)", {}, {"'a #2 "}, {}},
        {"three bytes make one message", 1, 0, true, "outlet(0,144);outlet(0,60);outlet(0,100)",
         {{144, 60, 100}}, {}, {}},
        {"a fourth byte starts a new message", 1, 0, true,
         "outlet(0,144);outlet(0,60);outlet(0,100);outlet(0,128);outlet(0,60);outlet(0,0)",
         {{144, 60, 100}, {128, 60, 0}}, {}, {}},
        {"program change has one data byte", 1, 0, true,
         "outlet(0,192);outlet(0,5);outlet(0,144);outlet(0,61);outlet(0,90)", {{192, 5, 0}, {144, 61, 90}}, {}, {}},
        {"channel pressure has one data byte", 1, 0, true,
         "outlet(0,0xD3);outlet(0,40);outlet(0,0xB0);outlet(0,7);outlet(0,99)", {{0xD3, 40, 0}, {0xB0, 7, 99}}, {},
         {}},
        {"a call without byte changes nothing", 1, 0, true, "outlet(0);outlet(0,144,1,2);outlet(0,60);outlet(0,1)",
         {{144, 60, 1}}, {}, {}},
        {"editor without MIDI outlet", 1, -1, true, "outlet(0,'x',1.5)", {}, {}, {"'x #1.5 "}},
        {"no editor callback: dropped", 1, -1, false, "outlet(0,'x')", {}, {}, {}},
        {"no editor callback, bus outlet 0", 0, -1, false, "outlet(0,'x')", {}, {"'x "}, {}},
        {"outlet 2.9 is outlet 2", 2, -1, true, "outlet(2.9,'y');outlet(-0.5,'z')", {}, {"'y "}, {"'z "}},
        {"unknown outlets are dropped", 1, 0, true, "outlet(3,1);outlet('q',1);outlet(NaN,1);outlet(1e300,1)", {}, {},
         {}},
        {"objects become their text", 1, 0, true, "outlet(1,[1,2],null,true,{})", {},
         {"'1,2 'null 'true '[object Object] "}, {}},
    };
    for (const auto& f : faelle) {
        // Every case gets a new group and context, because a half-collected MIDI message would
        // otherwise run on into the next case.
        Gruppe g;
        JsKontext k(g.g, 7, f.bus, f.midiAus);
        Aufnahme a;
        a.an(k, f.mitEditor);
        ASSERT_TRUE(laden(k, f.skript)) << f.name << ": " << k.fehlerLog;
        EXPECT_EQ(a.midi, f.midi) << f.name;
        std::vector<std::string> b, e;
        for (const auto& l : a.bus)
            b.push_back(texte(l));
        for (const auto& l : a.editor)
            e.push_back(texte(l));
        EXPECT_EQ(b, f.bus_) << f.name;
        EXPECT_EQ(e, f.editor) << f.name;
        // Values sent to an unknown outlet or with no callback set are dropped silently; they do
        // not count as script errors.
        EXPECT_EQ(k.fehlerZahl, 0) << f.name;
    }
}

TEST(JsKontext, MidiWithoutCallbackIsDroppedWholly)
{
    Gruppe g;
    JsKontext k(g.g, 1, 1, 0);
    ASSERT_TRUE(laden(k, "outlet(0,144);outlet(0,60);outlet(0,100);outlet(0,128)"));
    std::vector<std::tuple<int, int, int>> midi;
    // Set only after the first message was complete. That message must be lost and not delivered
    // late, so the list below holds just the one that began with 128.
    k.nachMidi = [&](int a, int b, int c) { midi.emplace_back(a, b, c); };
    // The collector kept counting: 128 is the first byte of the next message.
    ASSERT_TRUE(laden(k, "outlet(0,64);outlet(0,0)"));
    EXPECT_EQ(midi, (std::vector<std::tuple<int, int, int>>{{128, 64, 0}}));
}

TEST(JsWert, Text)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The table pins the places where this text differs from JavaScript's own: 1e15 turns to
    // exponent form, which a script would print as 1000000000000000, and the exponent has at least
    // two digits, e-07 instead of e-7. Minus zero loses its sign.
    const std::vector<std::pair<JsWert, const char*>> faelle = {
        {JsWert(3.0), "3"},
        {JsWert(-0.0), "0"},
        {JsWert(0.1), "0.1"},
        {JsWert(1e15), "1e+15"},
        {JsWert(999999999999999.0), "999999999999999"},
        {JsWert(-42.0), "-42"},
        {JsWert(1.0 / 3.0), "0.3333333333333333"},
        {JsWert(2.5e-7), "2.5e-07"},
        {JsWert(std::nan("")), "NaN"},
        {JsWert(inf), "Infinity"},
        {JsWert(-inf), "-Infinity"},
        {JsWert("wort 1"), "wort 1"},
        {JsWert(std::string()), ""},
    };
    for (const auto& [w, t] : faelle)
        EXPECT_EQ(w.text(), t);
    // Every double reads back exactly.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        // A xorshift step from a fixed start, so each run tests the same values. Taking all 64
        // bits as a double reaches very large, very small and negative numbers alike, which evenly
        // drawn decimals would not.
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        double d;
        std::memcpy(&d, &x, sizeof d);
        // NaN has to be skipped because it does not equal itself; the infinities have their own
        // rows in the table above.
        if (!std::isfinite(d))
            continue;
        EXPECT_EQ(std::strtod(JsWert(d).text().c_str(), nullptr), d);
    }
}

TEST(JsKontext, ErrorsAreCountedLoggedAndPrefixed)
{
    Gruppe g;
    JsKontext k(g.g, 1, 1, -1);
    Aufnahme a;
    a.an(k);
    // Ten errors are more than the log takes. A message has 78 characters, 79 with its newline:
    // seven make 553, the eighth is still added and gives 632, and the last two are counted and
    // reported but not logged.
    for (int i = 0; i < 10; ++i) {
        const std::string a = "throw new Error('fehler nummer " + std::to_string(i) + " mit etwas mehr Text, damit das Log voll wird')";
        // An expression that throws gives an empty text; the error shows only in the counter, the
        // log and the callback.
        EXPECT_EQ(k.auswerten(a.c_str()), "");
    }
    EXPECT_EQ(k.fehlerZahl, 10);
    ASSERT_EQ(a.fehler.size(), 10u);
    // Grows until past 600 characters, then stops; the last entry may pass it.
    std::string erwartet;
    for (const auto& f : a.fehler) {
        EXPECT_EQ(f.rfind("auswerten: Error: fehler nummer", 0), 0u) << f;
        if (erwartet.size() < 600)
            erwartet += f + "\n";
    }
    EXPECT_EQ(k.fehlerLog, erwartet);
    EXPECT_GE(k.fehlerLog.size(), 600u);
    EXPECT_LT(k.fehlerLog.size(), 600u + a.fehler[0].size() + 2);

    // Cleared so that the list compared below holds just the errors from here on, in the order of
    // the calls.
    a.fehler.clear();
    EXPECT_FALSE(laden(k, "var vorher = 5; throw 'kaputt'; var nachher = 6;", "datei.js"));
    // With no source name the prefix keeps its place but stays empty, which gives "laden : ohne".
    EXPECT_FALSE(k.laden("throw 'ohne'", 12, nullptr));
    EXPECT_TRUE(laden(k, "function wirf(){ throw new TypeError('nein'); }"
                         "var __naechste = function(){ throw 'n'; };"
                         "var __lauf = function(){ throw 'l'; };"
                         "var zahl = 3;"));
    EXPECT_FALSE(k.ruf("wirf", {}));
    // A throwing __naechste looks to the caller like having no task, so a loop over the tasks ends
    // there.
    EXPECT_EQ(k.naechsteAufgabe(), -1);
    EXPECT_FALSE(k.laufeAufgaben(5));
    // The script may report by itself through __post. Only the first argument arrives, without a
    // prefix, and loading still succeeds.
    EXPECT_TRUE(laden(k, "__post('von selbst', 'mehr')"));
    const std::vector<std::string> soll = {"laden datei.js: kaputt", "laden : ohne", "wirf: TypeError: nein",
                                           "__naechste: n", "__lauf: l", "von selbst"};
    EXPECT_EQ(a.fehler, soll);
    // Definitions before the throw stay.
    EXPECT_EQ(k.auswerten("vorher"), "5");
    // JavaScript declares every var of a script before running its first line. So nachher exists
    // without a value although the throw came before its assignment, and naming it gives
    // "undefined" instead of an error.
    EXPECT_EQ(k.auswerten("typeof nachher"), "undefined");
    EXPECT_EQ(k.auswerten("nachher"), "undefined");

    // Calling what is no function is no error.
    const int vorher = k.fehlerZahl;
    EXPECT_FALSE(k.ruf("zahl", {}));
    EXPECT_FALSE(k.ruf("fehltGanz", {}));
    EXPECT_EQ(k.fehlerZahl, vorher);
}

TEST(JsKontext, CallsPassAtMost48Arguments)
{
    Gruppe g;
    JsKontext k(g.g, 1, 1, -1);
    ASSERT_TRUE(laden(k, "var n = -1, a = [];"
                         "function f(){ n = arguments.length; a = Array.prototype.slice.call(arguments); }"));
    std::vector<JsWert> args;
    // Even places hold words and odd ones numbers, so both kinds pass the boundary. Of the 49, the
    // last one, "w48", must be cut off, which leaves a[47], the number 47, at the end.
    for (int i = 0; i < 49; ++i)
        args.push_back(i % 2 ? JsWert(i) : JsWert("w" + std::to_string(i)));
    EXPECT_TRUE(k.ruf("f", args));
    EXPECT_EQ(k.auswerten("n"), "48");
    EXPECT_EQ(k.auswerten("typeof a[1] + typeof a[0] + a[0] + a[47]"), "numberstringw047");
    // A shorter call after the full one shows that nothing is left over from the earlier
    // arguments.
    args.resize(2);
    EXPECT_TRUE(k.ruf("f", args));
    EXPECT_EQ(k.auswerten("n"), "2");
    EXPECT_TRUE(k.ruf("f", {}));
    EXPECT_EQ(k.auswerten("n"), "0");
}

TEST(JsKontext, GlobalsAndResults)
{
    Gruppe g;
    JsKontext k(g.g, 1, 1, -1);
    ASSERT_TRUE(laden(k, "function alt(){ return 1; }"));
    // Setting a number replaces even a function of that name, so the later ruf("alt") finds
    // nothing it could call and returns false.
    k.setzeZahl("alt", 2.5);
    EXPECT_EQ(k.auswerten("alt * 2"), "5");
    EXPECT_FALSE(k.ruf("alt", {}));
    EXPECT_EQ(k.auswerten("undefined"), "undefined");
    EXPECT_EQ(k.auswerten("var leer;"), "undefined");
    EXPECT_EQ(k.auswerten("'a' + 1"), "a1");
    // Texts keep every character across the boundary, both ways.
    const std::string umlaut = "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xB9 x";
    ASSERT_TRUE(laden(k, "var t; function setze(x){ t = x; }"));
    EXPECT_TRUE(k.ruf("setze", {JsWert(umlaut)}));
    // Script length counts UTF-16 units: one each for the first two characters, two for the third,
    // which lies beyond U+FFFF, and one each for the space and the x, six in all.
    EXPECT_EQ(k.auswerten("t.length"), "6");
    EXPECT_EQ(k.auswerten("t"), umlaut);
    // Half a surrogate pair has no UTF-8 form, so on the way out it becomes U+FFFD, the bytes EF
    // BF BD.
    EXPECT_EQ(k.auswerten("String.fromCharCode(0xD800) + 'a'"), "\xEF\xBF\xBD" "a");
    // A broken byte becomes U+FFFD, the rest stays.
    EXPECT_TRUE(k.ruf("setze", {JsWert(std::string("a\xFF" "b\xC3", 4))}));
    // Four units for four bytes: each of the two broken bytes is replaced by one character, and
    // 65533 is U+FFFD.
    EXPECT_EQ(k.auswerten("t.length + ':' + t.charCodeAt(1)"), "4:65533");
    // A function name of broken bytes (a page may send one) finds nothing.
    EXPECT_FALSE(k.ruf("set\xFF\xC3", {JsWert(1)}));
    // The zero byte belongs to the text and must not end it. The length passed is sizeof less one,
    // which leaves out only the terminator the compiler adds.
    const char mitNul[] = "var nulText = 'x\0y';";
    EXPECT_TRUE(k.laden(mitNul, sizeof mitNul - 1, "nul"));
    EXPECT_EQ(k.auswerten("nulText.length"), "3");
    EXPECT_EQ(qivtarn::wertText(k.kontext(), JSValueMakeNumber(k.kontext(), 0.5)), "0.5");
}

TEST(JsKontext, TaskFunctionsWithoutShim)
{
    Gruppe g;
    JsKontext k(g.g, 1, 1, -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(k.naechsteAufgabe(), -1);
    // Missing task functions are a normal state: no task is due, and running them counts as
    // success.
    EXPECT_TRUE(k.laufeAufgaben(10));
    // Looked up again until they exist, then kept.
    ASSERT_TRUE(laden(k, "var gelaufen = 0; function __naechste(){ return 7; }"
                         "function __lauf(ms){ gelaufen = ms; }"));
    EXPECT_EQ(k.naechsteAufgabe(), 7);
    EXPECT_TRUE(k.laufeAufgaben(10));
    // The script gets a time slightly past the one asked for, so that a task due at exactly 10 is
    // not missed through rounding.
    EXPECT_EQ(k.auswerten("gelaufen"), "10.000001");
    ASSERT_TRUE(laden(k, "__naechste = function(){ return 99; }"));
    // Still 7, not 99: once found, the function object is kept, and a later assignment to the
    // global name is not noticed. A script must define its task functions before the first query.
    EXPECT_EQ(k.naechsteAufgabe(), 7);
    EXPECT_EQ(k.fehlerZahl, 0);
}

TEST(Einbettung, ShimUnderBothNames)
{
    // Compared as addresses, because both names must stand for one array and not for two equal
    // copies.
    EXPECT_EQ(static_cast<const void*>(qivtarn::einb::shim_js),
              static_cast<const void*>(qivtarn::einb::qiv_logikshim_js));
    EXPECT_EQ(qivtarn::einb::shim_js_len, qivtarn::einb::qiv_logikshim_js_len);
    EXPECT_GT(qivtarn::einb::shim_js_len, 1000u);
    // The array has a zero after its last counted byte. Together with the strlen check below this
    // proves there is no zero inside the text, so it can be used with or without its length.
    EXPECT_EQ(qivtarn::einb::shim_js[qivtarn::einb::shim_js_len], 0);
    EXPECT_EQ(std::strlen(qivtarn::einb::shim_js), qivtarn::einb::shim_js_len);
    std::size_t n = 0;
    EXPECT_EQ(qivtarn::einb::finde("qiv_logikshim_js", n), qivtarn::einb::shim_js);
    EXPECT_EQ(n, qivtarn::einb::shim_js_len);
    // An unknown name gives null and also sets the length back to 0, so the value from the search
    // before does not remain.
    EXPECT_EQ(qivtarn::einb::finde("gibt_es_nicht", n), nullptr);
    EXPECT_EQ(n, 0u);
    int anzahl = 0;
    const auto* t = qivtarn::einb::texte(anzahl);
    // Strictly rising names mean the table is sorted and has no name twice.
    for (int i = 1; i < anzahl; ++i)
        EXPECT_LT(std::strcmp(t[i - 1].name, t[i].name), 0);
}
