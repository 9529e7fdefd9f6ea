// The real Amblet data, device script and host script in one engine: the
// catalogue the kernel reads, and what the host script gives the script.
#include "Amblet.h"

#include <gtest/gtest.h>

#include <string>

using qivtarn::AmbletNotes;

namespace {

// Evaluates JavaScript in a live engine and compares the text that comes back, next to the
// catalogue getters on the C++ side. Each test gets a new engine, but the calls within one test
// share it, so variables, pictures and caches left by one expression are still there for the next.
struct Echt : ::testing::Test {
    AmbletNotes f{0, 48000.0};
    std::string js(const std::string& a) { return f.auswerten(a.c_str()); }
    // The message of what the expression throws, or "ok".
    std::string wirft(const std::string& a)
    {
        // The function wrapper makes the return statements legal and keeps the expression's
        // variables out of the global scope.
        return js("(function(){try{" + a + ";return 'ok';}catch(e){return String(e.message);}})()");
    }
};

} // namespace

TEST_F(Echt, CatalogueOfTheDevice)
{
    ASSERT_TRUE(f.bereit()) << f.letzterFehler();
    // An assertion that ends the test, because the index 406 further down relies on this count.
    ASSERT_EQ(f.anzahlParam(), 407);
    EXPECT_EQ(f.anzahlPresets(), 147);
    EXPECT_EQ(f.anzahlSkalen(), 409);
    EXPECT_STREQ(f.skalaName(0), "Major (Ionian)");
    EXPECT_STREQ(f.presetName(0), "Init");
    EXPECT_STREQ(f.presetName(146), "Spread Breathing");
    const qivtarn::AmbletParamInfo* b = f.paramInfo(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->id, "g_bend");
    EXPECT_EQ(b->min, 0);
    EXPECT_EQ(b->max, 3);
    EXPECT_EQ(b->start, 2);
    EXPECT_EQ(b->enums, (std::vector<std::string>{"12 st", "24 st", "48 st", "96 st"}));
    EXPECT_EQ(f.paramInfo(406)->id, "g_level");
    // The script's own parameter list must have the ids in the order of the data, not just the
    // same set.
    EXPECT_EQ(js("KONFIG.params.join(',') === __AMBLET.params.map(function(q){return q.id;}).join(',')"), "true");
}

TEST_F(Echt, DictionariesOverTheData)
{
    EXPECT_EQ(js("JSON.stringify(new Dict('skalen').get('3::c'))"), js("JSON.stringify(__AMBLET.skalen.skalen[3].c)"));
    // Writing -1 into a fetched array must not reach the data: the second get still has to give a
    // positive first value.
    EXPECT_EQ(js("var d = new Dict('skalen'); var a = d.get('3::c'); a[0] = -1; d.get('3::c')[0] > 0"), "true");
    EXPECT_EQ(js("new Dict('skalen').get('0::n')"), "Major (Ionian)");
    // Unknown scales, dictionaries and keys throw with the name in the message instead of giving
    // undefined.
    EXPECT_EQ(wirft("new Dict('skalen').get('500::c')"), "scale 500::c");
    EXPECT_EQ(wirft("new Dict('foo')"), "unknown Dict foo");
    EXPECT_EQ(wirft("new Dict('tonleiter').get('fehlt')"), "Dict key tonleiter::fehlt");
    EXPECT_EQ(wirft("new Dict('presets').get('fehlt')"), "Dict key presets::fehlt");
    EXPECT_EQ(js("new Dict('tonleiter').get('gesamt')"), "409");
    EXPECT_EQ(js("JSON.parse(new Dict('presets').get('std').stringify()).length"), "407");
    EXPECT_EQ(js("new Dict('skalen').get('katVon').length"), "409");
}

TEST_F(Echt, FilesInMemory)
{
    EXPECT_EQ(js("new File('nie.json', 'read').isopen"), "false");
    // eof counts UTF-8 bytes, not characters: h is 1, the accented e is 2, the exclamation mark
    // and the newline are 1 each, so 5 for four characters.
    EXPECT_EQ(js("var w = new File('a.txt', 'write'); w.writestring('h\\u00e9'); w.writeline('!'); w.close();"
                 "var r = new File('a.txt', 'read'); [r.eof, r.readstring(r.eof)].join('|')"),
              "5|h\xC3\xA9!\n");
    // The join gives 40000 characters, of which one writestring keeps 32767.
    EXPECT_EQ(js("var g = new File('g.txt', 'write'); g.writestring(new Array(40001).join('x')); g.eof"), "32767");
}

TEST_F(Echt, PicturesAndStartValues)
{
    // At 4000 waiting pictures the newest is dropped, not the oldest: entry 0 is still 0 and the
    // last is 3999, while 4000 is gone.
    EXPECT_EQ(js("for (var i = 0; i < 4001; i++) sag('bild', 'rt', i); var b = JSON.parse(__bildHole());"
                 "[b.length, b[0].join(' '), b[3999][1]].join('|')"),
              "4000|rt 0|3999");
    // The fetch above emptied the list.
    EXPECT_EQ(js("__bildHole()"), "[]");
    // An id without a parameter is not stored, so pv gives the default -1, and a message of kind
    // text leaves g_root at 0.
    EXPECT_EQ(js("sag('g_okt', 'int', 5); sag('kein_id', 'int', 5); sag('g_root', 'text', 3); "
                 "[pv('g_okt'), pv('kein_id', -1), pv('g_root')].join(' ')"),
              "5 -1 0");
    // p is swapped for a recorder that still calls the old one, then put back. It shows that every
    // parameter gets its start value once, in list order.
    EXPECT_EQ(js("var alt = p, seen = []; p = function (id, v) { seen.push(id); alt(id, v); }; __startwerte(); p = alt;"
                 "seen.length === 407 && seen.join(',') === KONFIG.params.join(',')"),
              "true");
}

TEST_F(Echt, CalmMeasure)
{
    EXPECT_EQ(js("ruhe([0]) + ' ' + ruhe([])"), "1 1");
    EXPECT_EQ(js("ruhe([0, 400, 700]) > ruhe([0, 300, 600])"), "true");
    EXPECT_EQ(js("ruhe([0, 386, 702]) > ruhe([0, 400, 700])"), "true");
    EXPECT_EQ(js("hoehe([0, 1200])"), "0");
    // The cents are the pure chord 4:5:6:7, which gives log2 of 7, about 2.807. The next line is
    // 10:12:15 and gives log2 of 15, about 3.907.
    EXPECT_EQ(js("Math.abs(hoehe([0, 386.3137, 701.955, 968.8259]) - Math.log(7) / Math.LN2) < 1e-6"), "true");
    EXPECT_EQ(js("Math.abs(hoehe([0, 315.6413, 701.955]) - Math.log(15) / Math.LN2) < 1e-6"), "true");
    EXPECT_EQ(js("kostenTafel().length + ' ' + kosten(0) + ' ' + (kosten(-700) === kosten(700))"), "2401 0 true");
    // The 513th new entry empties the cache first.
    EXPECT_EQ(js("RUHE = {}; RUHE_N = 0; for (var i = 0; i < 512; i++) ruhe([0, 100 + i]);"
                 "var a = RUHE_N; ruhe([0, 700], 48); a + ' ' + RUHE_N"),
              "512 1");
}

TEST_F(Echt, PicturesOnlyOnChangeAndTheFullPicture)
{
    // The first fetch throws away what loading left behind. Repeated run, tempo and mod values
    // appear once below, while vox events pass even when equal.
    js("__bildHole(); run(1); run(1); tempo(90); tempo(90); bild('rt', 'mod', 2); bild('rt', 'mod', 2);"
       "bild('rt', 'vox', 'off', 3); bild('rt', 'vox', 'off', 3);");
    EXPECT_EQ(js("__bildHole()"),
              "[[\"rt\",\"run\",1],[\"rt\",\"akku\",-1,0],[\"rt\",\"bpm\",90],[\"rt\",\"mod\",2],"
              "[\"rt\",\"vox\",\"off\",3],"
              "[\"rt\",\"vox\",\"off\",3]]");
    js("editoroffen();");
    // An opened editor gets run and bpm again although neither changed. For rt messages the second
    // word is listed, otherwise the first.
    EXPECT_EQ(js("JSON.parse(__bildHole()).map(function (m) { return m[0] === 'rt' ? m[1] : m[0]; }).join(' ')"),
              "holen run bpm stand slim p p afnamen afplatz undo einsp sel klang");
}
