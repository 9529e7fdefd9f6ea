// The Drubb device's parameter list and presets, built from the engine.
#include "DrubbListe.h"
#include "Hilfe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace qivtarn::drubb;

// The engine must stay declared before the list: members are built in this order, and the list is
// constructed from the engine.
struct Fix {
    drubbtest::Engine e;
    Liste l{e.e};
};

TEST(DrubbListe, RowsAndMaps)
{
    Fix f;
    EXPECT_EQ(f.l.zeile(285), nullptr);
    EXPECT_EQ(f.l.zeile(-1), nullptr);
    ASSERT_NE(f.l.zeile(284), nullptr);
    EXPECT_STREQ(f.l.zeile(0)->id, "y_pitch");
    EXPECT_STREQ(f.l.zeile(84)->id, "y_width");
    EXPECT_STREQ(f.l.zeile(85)->id, "len");
    EXPECT_STREQ(f.l.zeile(104)->id, "s1_stufe");
    EXPECT_STREQ(f.l.zeile(263)->id, "s32_akz");
    EXPECT_STREQ(f.l.zeile(277)->id, "pat_an");
    EXPECT_EQ(f.l.zeile(277)->start, 1);
    EXPECT_STREQ(f.l.zeile(278)->id, "wt_split");
    EXPECT_EQ(f.l.zeile(278)->min, 60);
    EXPECT_EQ(f.l.zeile(278)->max, 250);
    EXPECT_EQ(f.l.zeile(282)->start, 30);
    EXPECT_STREQ(f.l.zeile(284)->id, "y_fpost");
    EXPECT_STREQ(f.l.zeile(284)->name, "Filter Post");
    EXPECT_STREQ(f.l.zeile(200)->einheit, "");
    // This index counts from row 85, where the pattern rows begin: s32_akz is row 263, and 263 -
    // 85 = 178. Ids outside those rows give -1.
    EXPECT_EQ(f.l.indexB("s32_akz"), 178);
    EXPECT_EQ(f.l.indexB("wt_split"), -1);
    EXPECT_EQ(f.l.indexB("y_pitch"), -1);
    EXPECT_EQ(f.l.indexA("y_pitch"), 0);
    EXPECT_EQ(f.l.indexA("len"), -1);
    EXPECT_EQ(f.l.indexA("y_fpost"), -1);
    EXPECT_TRUE(Liste::ganz(85));
    EXPECT_TRUE(Liste::ganz(277));
    EXPECT_TRUE(Liste::ganz(284));
    EXPECT_FALSE(Liste::ganz(84));
    EXPECT_FALSE(Liste::ganz(278));
}

TEST(DrubbListe, EnginePresetsKeepThePatternAndResetTheWeights)
{
    Fix f;
    EXPECT_EQ(f.l.anzahlPresets(), 156);
    EXPECT_EQ(f.l.presetWerte(156), nullptr);
    EXPECT_STREQ(f.l.presetName(156), "");
    // The position of the preset in the bank, written as a sum that comes to 94.
    const int acid = 9 + 14 + 20 + 20 + 5 + 10 + 10 + 6;
    EXPECT_STREQ(f.l.presetName(acid), "Acid Saw 303");
    const float* w = f.l.presetWerte(acid);
    EXPECT_EQ(w[f.l.indexA("y_res")], 70);
    EXPECT_EQ(w[f.l.indexA("y_pitch")], 0);
    EXPECT_EQ(w[f.l.indexA("yv_out")], 50);
    // NaN marks a row that the preset leaves as it is. It compares unequal to everything, itself
    // included, so it has to be tested with isnan.
    for (int i = 85; i <= 277; ++i) EXPECT_TRUE(std::isnan(w[i])) << i;
    const float gew[6] = {120, 0, 0, 0, 30, 0};
    // The six weights fill rows 278 to 283 and are set in each preset checked here, unlike the
    // pattern rows before them.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(w[278 + k], gew[k]);
    EXPECT_EQ(w[284], 0);
}

TEST(DrubbListe, BuiltInSoundsFollow)
{
    Fix f;
    EXPECT_STREQ(f.l.presetName(136), "Two Step Organ");
    EXPECT_STREQ(f.l.presetName(155), "Sliding Sub Stab");
    EXPECT_STREQ(kGSound[3].kategorie, "UK Garage / Deep");
    const float* w = f.l.presetWerte(155);
    drubbtest::Engine e;
    for (int i = 0; i < 85; ++i) {
        const char* id = e->param(i)->id;
        // A built-in sound lists only what differs from the table, so the expected value is the
        // parameter's start unless its id appears below.
        float soll = e->param(i)->start;
        for (auto [n, v] : {std::pair<const char*, float>{"y_glide", 40}, {"y_bend", 7}, {"y_bendt", 60},
                            {"y_shape", 0}, {"y_body", 100}, {"y_sub", 20}, {"y_decay", 350}, {"y_sustain", 40},
                            {"y_release", 100}, {"y_cut", 900}, {"y_drive", 25}, {"y_out", -9.1f}})
            if (std::strcmp(n, id) == 0) soll = v;
        EXPECT_EQ(w[i], soll) << id;
    }
    // The built-in sounds follow the same rule as the engine presets: 193 pattern rows stay
    // untouched.
    for (int i = 85; i <= 277; ++i) EXPECT_TRUE(std::isnan(w[i])) << i;
    const float gew[6] = {100, 0, 20, 40, 60, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(w[278 + k], gew[k]);
    EXPECT_EQ(w[284], 0);
}

} // namespace
