// Every Cantil factory preset: its place, its seed, the rows whose values are
// fixed, and that the engine takes and renders each one.
#include "Cantil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using qivtarn::Cantil;

// One engine serves all 70 rounds, so each preset is loaded over the state the previous one left
// after rendering. A value that a load failed to overwrite would show up wherever two neighbouring
// presets differ.
TEST(CantilPresets, EveryRowInPlaceAndTakenByTheEngine)
{
    auto e = qivtarn::macheCantilInstrument();
    // The cast is unchecked and rests on the factory building a Cantil; paramWert is read through
    // this reference further down.
    Cantil& c = static_cast<Cantil&>(*e);
    // ASSERT rather than EXPECT, because the loop below runs to a literal 70 and divides by ten to
    // pick one of seven categories.
    ASSERT_EQ(c.anzahlPresets(), 70);
    ASSERT_EQ(c.anzahlKategorien(), 7);
    std::set<std::string> namen, texte;
    std::vector<float> l(512), r(512);
    for (int k = 0; k < 70; ++k) {
        const auto* p = c.preset(k);
        ASSERT_NE(p, nullptr);
        SCOPED_TRACE(p->name);
        // Presets lie in blocks of ten per category: preset 37 must name category 37 / 10 = 3,
        // preset 69 category 6.
        EXPECT_STREQ(p->kategorie, c.kategorie(k / 10));
        EXPECT_STREQ(c.presetName(k), p->name);
        ASSERT_NE(p->beschreibung, nullptr);
        EXPECT_GT(std::string(p->beschreibung).size(), 30u);
        namen.insert(p->name);
        texte.insert(p->beschreibung);
        // Row 18 counts from 1: preset 0 carries 1, preset 69 carries 70, so no two presets share
        // it.
        EXPECT_EQ(p->werte[18], float(k + 1));
        EXPECT_EQ(p->werte[32], 0.0f);
        EXPECT_EQ(p->werte[29], 0.0f);
        for (int i = 0; i < 48; ++i) {
            const auto* z = c.param(i);
            EXPECT_GE(p->werte[i], z->min) << z->id;
            EXPECT_LE(p->werte[i], z->max) << z->id;
            // For a non-zero kind the value must be whole: floor would turn 2.5 into 2 and the
            // comparison would fail.
            if (c.paramArt(i) != 0) {
                EXPECT_EQ(p->werte[i], std::floor(p->werte[i])) << z->id;
            }
        }
        c.ladePreset(k);
        c.rechne(l.data(), r.data(), 512);
        // Compared after a block has been rendered, so neither the load nor rechne may clamp,
        // round or move a value. Row 32 is exempt here; only its stored preset value is checked,
        // above.
        for (int i = 0; i < 48; ++i) {
            if (i != 32) {
                EXPECT_EQ(c.paramWert[i], p->werte[i]) << c.param(i)->id;
            }
        }
        for (float x : l) ASSERT_TRUE(std::isfinite(x));
    }
    // A set drops repeats, so two presets sharing a name would leave 69 here.
    EXPECT_EQ(namen.size(), 70u);
    EXPECT_EQ(texte.size(), 70u);
}

TEST(CantilPresets, FixedRowsChangeExactlyTheirValues)
{
    auto e = qivtarn::macheCantilInstrument();
    using W = std::map<std::string, float>;
    // Each entry lists only the parameters expected to differ from their start value: preset 16
    // names four ids, and its other checked rows must equal start.
    const std::vector<std::pair<int, W>> zeilen = {
        {0, {{"attack", 600}, {"decay", 1500}, {"sustain", 90}, {"release", 2500}, {"size", 75}, {"mix", 40},
             {"vowel", 3}, {"choir", 4}, {"scatter", 60}, {"sloppy", 25}}},
        {4, {{"attack", 300}, {"release", 2000}, {"mix", 35}, {"choir", 2}, {"scatter", 80}, {"sloppy", 40},
             {"setb", 2}, {"blend", 50}}},
        {7, {{"attack", 1200}, {"release", 3000}, {"size", 70}, {"mix", 40}, {"vowel", 3}, {"choir", 3},
             {"lrate", 0.3f}, {"ldepth", 60}, {"lspread", 70}}},
        {15, {{"release", 350}, {"mode", 1}, {"size", 40}, {"mix", 20}, {"scatter", 100}, {"smode", 1}}},
        {16, {{"release", 300}, {"mix", 20}, {"walk", 1}, {"lglide", 40}}},
        {24, {{"attack", 600}, {"release", 2500}, {"ftype", 1}, {"cutoff", 1200}, {"reso", 45}, {"mix", 45},
              {"vowel", 1}, {"satz", 5}, {"lrate", 0.2f}, {"ldepth", 40}, {"lshape", 4}}},
        {31, {{"mix", 20}, {"spsrc", 0}, {"spmix", 70}, {"spsync", 7}, {"spdecay", 400}, {"sprelease", 120}}},
        {42, {{"release", 2500}, {"size", 80}, {"mix", 50}, {"satz", 8}, {"rev", 80}}},
        {46, {{"attack", 100}, {"release", 800}, {"mix", 35}, {"vowel", 3}, {"lsync", 4}, {"ldepth", 100},
              {"lshape", 3}, {"lspread", 50}, {"lglide", 120}}},
        {62, {{"decay", 500}, {"sustain", 50}, {"release", 400}, {"jump", 80}, {"jmode", 2}}},
        {64, {{"decay", 600}, {"sustain", 50}, {"release", 500}, {"cutoff", 3000}, {"reso", 80}, {"envamt", 50},
              {"mix", 20}, {"vol", -3}, {"vowel", 5}}},
        {68, {{"release", 200}, {"mix", 20}, {"vowel", 3}, {"lsync", 2}, {"ldepth", 100}, {"lshape", 2},
              {"lretrig", 1}, {"lglide", 10}}},
    };
    for (const auto& [k, w] : zeilen) {
        const auto* p = e->preset(k);
        SCOPED_TRACE(p->name);
        for (int i = 0; i < 48; ++i) {
            const auto* z = e->param(i);
            // The test above pins these two for every preset, 18 to k + 1 and 32 to 0.
            if (i == 18 || i == 32) continue;
            auto it = w.find(z->id);
            // The lookup goes from parameter to table, so a key must equal the id exactly,
            // otherwise the row is held to its start value.
            EXPECT_EQ(p->werte[i], it == w.end() ? z->start : it->second) << z->id;
        }
    }
}

} // namespace
