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

TEST(DrubbDaten, SoundBankAndDefaults)
{
    JSContextGroupRef g = JSContextGroupCreate();
    {
        qivtarn::JsKontext k(g, 1, 1, -1);
        ASSERT_TRUE(k.laden(qivtarn::einb::presets_daten_js, qivtarn::einb::presets_daten_js_len,
                            "presets_daten.js"));
        EXPECT_EQ(k.auswerten("__PRESETS.klang.length"), "136");
        EXPECT_EQ(k.auswerten("__PRESETS.werk.length"), "0");
        EXPECT_EQ(k.auswerten("Object.keys(__PRESETS.std).length"), "192");
        EXPECT_EQ(k.auswerten("__PRESETS.std.len"), "8");
        EXPECT_EQ(k.auswerten("__PRESETS.std.s32_akz"), "1");
        EXPECT_EQ(k.auswerten("typeof __PRESETS.std.pat_an"), "undefined");
        drubbtest::Engine e;
        for (int i = 0; i < e->anzahlPresets(); ++i) {
            const auto* p = e->preset(i);
            const std::string q = "__PRESETS.klang[" + std::to_string(i) + "]";
            ASSERT_EQ(k.auswerten((q + ".n").c_str()), p->name);
            ASSERT_EQ(k.auswerten((q + ".g").c_str()), p->kategorie);
            ASSERT_EQ(k.auswerten(("Object.keys(" + q + ".w).length").c_str()), std::to_string(p->anzahl));
            for (int j = 0; j < p->anzahl; ++j) {
                const std::string wert =
                    k.auswerten(("Math.fround(" + q + ".w." + e->param(p->paare[j].index)->id + ")").c_str());
                ASSERT_EQ(float(std::stod(wert)), p->paare[j].wert) << p->name;
            }
        }
    }
    JSContextGroupRelease(g);
}

} // namespace
