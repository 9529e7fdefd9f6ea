// The embedded preset data of the figure script, read in a real context: the
// sound bank matches the engine's presets, the defaults the pattern rows.
#include "DrubbListe.h"
#include "Einb.h"
#include "Hilfe.h"
#include "JsKontext.h"

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Walks the engine's presets and looks up the entry with the same index in the script's bank, so
// both lists must keep the same order, names, categories and values.
TEST(DrubbDaten, SoundBankAndDefaults)
{
    JSContextGroupRef g = JSContextGroupCreate();
    {
        // The inner scope ends the context's life before its group is released below.
        qivtarn::JsKontext k(g, 1, 1, -1);
        ASSERT_TRUE(k.laden(qivtarn::einb::presets_daten_js, qivtarn::einb::presets_daten_js_len,
                            "presets_daten.js"));
        // Results come back as text, so numbers are compared as strings here and in the checks
        // that follow.
        EXPECT_EQ(k.auswerten("__PRESETS.klang.length"), "136");
        EXPECT_EQ(k.auswerten("__PRESETS.werk.length"), "135");
        EXPECT_EQ(k.auswerten("Object.keys(__PRESETS.std).length"), "192");
        EXPECT_EQ(k.auswerten("__PRESETS.std.len"), "8");
        EXPECT_EQ(k.auswerten("__PRESETS.std.s32_akz"), "1");
        // The figure switch has no default among the script's values, so a lookup must give
        // undefined.
        EXPECT_EQ(k.auswerten("typeof __PRESETS.std.pat_an"), "undefined");
        drubbtest::Engine e;
        for (int i = 0; i < e->anzahlPresets(); ++i) {
            const auto* p = e->preset(i);
            const std::string q = "__PRESETS.klang[" + std::to_string(i) + "]";
            ASSERT_EQ(k.auswerten((q + ".n").c_str()), p->name);
            ASSERT_EQ(k.auswerten((q + ".g").c_str()), p->kategorie);
            // The loop below looks up just the ids the engine knows; the equal count is what
            // reveals an extra value on the script's side.
            ASSERT_EQ(k.auswerten(("Object.keys(" + q + ".w).length").c_str()), std::to_string(p->anzahl));
            for (int j = 0; j < p->anzahl; ++j) {
                // The script holds doubles and the engine floats. Rounding with Math.fround first
                // lets the two compare exactly: 0.1 becomes 0.10000000149011612, which converts
                // back to the float 0.1f. A missing id gives NaN, which equals nothing, so the
                // comparison fails.
                const std::string wert =
                    k.auswerten(("Math.fround(" + q + ".w." + e->param(p->paare[j].index)->id + ")").c_str());
                ASSERT_EQ(float(std::stod(wert)), p->paare[j].wert) << p->name;
            }
        }
    }
    JSContextGroupRelease(g);
}

// The pattern presets: groups in list order with their sizes, the described
// rows as written, and nothing but pattern values in any of them.
TEST(DrubbDaten, PatternPresets)
{
    JSContextGroupRef g = JSContextGroupCreate();
    {
        qivtarn::JsKontext k(g, 1, 1, -1);
        ASSERT_TRUE(k.laden(qivtarn::einb::presets_daten_js, qivtarn::einb::presets_daten_js_len,
                            "presets_daten.js"));
        // Counts runs of neighbouring entries with the same group, so a group split in two would
        // show up as an extra number. The last run has no successor to end it and is pushed after
        // the loop. The sizes add up to the 135 entries checked above.
        EXPECT_EQ(k.auswerten("var r = [], z = 0; __PRESETS.werk.forEach(function (p, i) {"
                              "  if (i && p.g !== __PRESETS.werk[i - 1].g) { r.push(z); z = 0; } z++; });"
                              "r.push(z); r.join(' ')"),
                  "1 5 2 20 4 12 9 16 14 10 8 8 8 6 12");
        // Takes the first entry of each run, which pins the group order and the preset that leads
        // each group.
        EXPECT_EQ(k.auswerten("var a = []; __PRESETS.werk.forEach(function (p, i) {"
                              "  if (!i || p.g !== __PRESETS.werk[i - 1].g) a.push(p.g + ':' + p.n); }); a.join('|')"),
                  "Basics:Root 8ths|Figures:Walking|Learned:Archive approach|Rolling / Straight:Roll - Kick Space|"
                  "Rolling / Triplets:Roll - Triplet Motor|Rolling / Afterhours:Roll - Rubber Steps|"
                  "Funk:Funk Octave Pump|French Touch:Disco Octave Answer|Electro Grit:Phrygian Gallop|"
                  "French Touch / Filter House:Filter Loop Dorian|French Touch / Acid:Acid Octave Drop|"
                  "French Touch / Robot Funk:Robot Funk Syncope|French Touch / Boogie:Boogie Bounce|"
                  "French Touch / Riff Rock:Riff Rock Eighths|French Touch / Space Disco:Cosmic Octave Walk");
        // Comparing the whole object as JSON also proves that the preset stores no second value.
        EXPECT_EQ(k.auswerten("JSON.stringify(__PRESETS.werk[0].w)"), "{\"s1_akz\":2}");
        // Presets leave out values equal to the default, so a missing length is read as 8 and a
        // missing step degree as 1.
        EXPECT_EQ(k.auswerten("var w = __PRESETS.werk[1].w, t = [];"
                              "for (var i = 1; i <= 8; i++) t.push(w['s' + i + '_stufe'] || 1);"
                              "[__PRESETS.werk[1].n, w.len || 8, w.swing, w.s1_gate, w.s8_gate, t.join(','),"
                              " w.s1_akz, w.s7_akz].join(' ')"),
                  "Walking 8 18 90 90 1,3,5,6,5,3,2,10 2 0");
        // Lists the step numbers that slide, rest or shift octave. A rest is a stored degree of
        // exactly 0; the strict comparison keeps steps without a stored degree out of that list.
        EXPECT_EQ(k.auswerten("var w = __PRESETS.werk[3].w, s = [], r = [], o = [];"
                              "for (var i = 1; i <= 16; i++) { if (w['s' + i + '_slide']) s.push(i);"
                              "  if (w['s' + i + '_stufe'] === 0) r.push(i); if (w['s' + i + '_okt']) o.push(i + ':' + "
                              "w['s' + i + '_okt']); }"
                              "[__PRESETS.werk[3].n, w.len, w.div, w.human, s.join(','), r.join(','), o.join(',')]"
                              ".join(' ')"),
                  "Acid 16 1 12 3,8,11,14 6,15 7:-1");
        // Collects each offending preset and id instead of stopping at the first, so a failure
        // prints them all. A value equal to its default counts too: a stored len of 8 would be
        // listed, as would an id without a default or a preset without a description.
        EXPECT_EQ(k.auswerten("var f = []; __PRESETS.werk.forEach(function (p) { for (var id in p.w)"
                              "  if (/^(g_|lock_)/.test(id) || id === 'learn' || id === 'qsseen' || id === 'pat_an' ||"
                              "      !(id in __PRESETS.std) || p.w[id] === __PRESETS.std[id]) f.push(p.n + ':' + id);"
                              "  if (!p.d) f.push(p.n + ': no description'); }); f.join(' ')"),
                  "");
    }
    JSContextGroupRelease(g);
}

} // namespace
