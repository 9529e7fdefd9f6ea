// Gemmel engine: parameter rows, the preset bank and the state text.
#include "GemmelInstrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using gemmel::GemmelInstrument;

namespace {

// Tests the Gemmel engine without kernel or plugin around it. The helpers read both outlines as
// one row of 32 radii, read a parameter with a check that the read succeeded, and build state
// texts from a repeated number. The tests go from parameter limits through the preset bank to
// saving and restoring the state text, which holds the tag and the 32 radii but no parameters. The
// last one applies each preset by hand, parameters and outlines before vorbereiten(), and renders
// a held note.
std::vector<float> kurven(const GemmelInstrument& g) {
    std::vector<float> r(32);
    g.holeKurve(0, r.data());
    g.holeKurve(1, r.data() + 16);
    return r;
}

float wert(const GemmelInstrument& g, int i) {
    // An unlikely start value, so that a read which reports success without writing shows up as a
    // wrong number.
    float v = -1234;
    EXPECT_TRUE(g.leseParam(i, v));
    return v;
}

// The separator goes before each number but the first: zahlen(2, "0.5") is "gemmel1;0.5,0.5". With
// an empty separator the text must bring its own spacing.
std::string zahlen(int n, const char* text, const char* trenner = ",") {
    std::string t = "gemmel1;";
    for (int i = 0; i < n; ++i) t += std::string(i ? trenner : "") + text;
    return t;
}

} // namespace

TEST(GemmelEngine, ParameterRowsAndSetting) {
    auto g = gemmel::macheGemmel();
    EXPECT_STREQ(g->name(), "Gemmel");
    ASSERT_EQ(g->anzahlParam(), 25);
    EXPECT_STREQ(g->param(0)->id, "morph");
    EXPECT_STREQ(g->param(24)->id, "level");
    // param() holds an index outside 0 to 24 to the nearest row, while paramIndex() answers an
    // unknown id with -1.
    EXPECT_STREQ(g->param(-5)->id, "morph");
    EXPECT_STREQ(g->param(99)->id, "level");
    EXPECT_STREQ(g->param(14)->einheit, "Hz");
    EXPECT_FLOAT_EQ(g->param(14)->exp, 3.0f);
    EXPECT_FLOAT_EQ(g->param(18)->min, 1.5f);
    EXPECT_EQ(g->paramIndex("step4"), 11);
    EXPECT_EQ(g->paramIndex("nope"), -1);
    for (int i = 0; i < 25; ++i) EXPECT_FLOAT_EQ(wert(*g, i), g->param(i)->start) << i;

    g->setzeParam(14, 50);
    // 50 lies below this row's range and is raised to 100.
    EXPECT_FLOAT_EQ(wert(*g, 14), 100);
    g->setzeParam(2, 9);
    // The 9 is held to 5, and the NaN after it must leave that 5 in place.
    g->setzeParam(2, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(wert(*g, 2), 5);
    g->setzeParam(24, std::numeric_limits<float>::infinity());
    // Infinity must not be stored as such; the row then reads 0.
    EXPECT_FLOAT_EQ(wert(*g, 24), 0);
    g->setzeParam(1, -300);
    EXPECT_FLOAT_EQ(wert(*g, 1), -100);
    g->setzeParam(0, 33.3f);
    EXPECT_FLOAT_EQ(wert(*g, 0), 33.3f);

    std::vector<float> vorher(25);
    for (int i = 0; i < 25; ++i) vorher[i] = wert(*g, i);
    // Unlike param(), the setter ignores an index outside the table instead of moving it to the
    // nearest row.
    g->setzeParam(25, 1);
    g->setzeParam(-1, 1);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(wert(*g, i), vorher[i]);
    float x = 7;
    EXPECT_FALSE(g->leseParam(25, x));
    EXPECT_FALSE(g->leseParam(-1, x));
    // A failed read leaves the caller's variable as it was.
    EXPECT_EQ(x, 7);
}

TEST(GemmelEngine, PresetBank) {
    const char* namen[] = {"Cut Glass", "Glazard Hall", "Quartz Choir", "Tessera", "Rhomb Pad", "Splinter Pluck",
                           "Cleave Bass", "Gemstone Bell", "Lattice", "Obsidian Bass", "Kite", "Pavilion",
                           "Shard Lead", "Mosaic", "Hexa Drift", "Table Cut", "Brilliant", "Girdle", "Culet Sub",
                           "Crown Glow", "Flint Stab", "Sapphire Keys", "Trapezoid Bass", "Octant Choir"};
    ASSERT_EQ(GemmelInstrument::anzahlPresets(), 24);
    auto g = gemmel::macheGemmel();
    // Holds the 25 values and 32 radii of each preset as one row of 57 floats; a set drops equal
    // rows, so 24 entries at the end mean that no two presets are the same.
    std::set<std::vector<float>> reihen;
    for (int k = 0; k < 24; ++k) {
        const gemmel::GemmelPreset& p = *GemmelInstrument::preset(k);
        EXPECT_STREQ(p.name, namen[k]);
        ASSERT_EQ(p.anzahl, 25);
        std::vector<float> r(p.werte, p.werte + 25);
        int gesetzt = 0;
        for (int i = 0; i < 25; ++i) {
            const auto* z = g->param(i);
            EXPECT_GE(p.werte[i], z->min) << p.name << " " << z->id;
            EXPECT_LE(p.werte[i], z->max) << p.name << " " << z->id;
            if (i >= 7 && i <= 11) {
                // Rows 7 to 11 take whole numbers, so the bank may not hold fractions there.
                EXPECT_EQ(p.werte[i], std::round(p.werte[i])) << p.name;
            }
            // Counts the rows that differ from their start value; a preset may change at most 17
            // of the 25.
            gesetzt += p.werte[i] != z->start;
        }
        EXPECT_LE(gesetzt, 17) << p.name;
        EXPECT_GE(p.werte[24], -10.0f) << p.name;
        EXPECT_LE(p.werte[24], -4.6f) << p.name;
        for (int i = 0; i < 32; ++i) {
            EXPECT_GE(p.radien[i], 0.0f);
            EXPECT_LE(p.radien[i], 1.0f);
        }
        r.insert(r.end(), p.radien, p.radien + 32);
        reihen.insert(r);
    }
    EXPECT_EQ(reihen.size(), 24u);
    // An index past either end gives the first or the last preset, so the pointer can be used
    // without a range check.
    EXPECT_STREQ(GemmelInstrument::preset(-3)->name, "Cut Glass");
    EXPECT_STREQ(GemmelInstrument::preset(99)->name, "Octant Choir");
}

TEST(GemmelEngine, GivenPresetsAsStated) {
    // werte names only the rows a preset states; the others are expected at their start values. a
    // and b are the two outlines.
    struct Fall {
        int index;
        std::vector<std::pair<const char*, float>> werte;
        std::vector<float> a, b;
    };
    std::vector<float> rampe, kos2_40, kos1_25, kos2_35, octB;
    for (int i = 0; i < 16; ++i) {
        // Runs evenly from 0.1 to 0.1 + 0.06·15 = 1.0.
        rampe.push_back(0.1f + 0.06f * i);
        // Two full waves over the 16 radii: for i = 1 the value is 0.5 + 0.4·cos(45°) = 0.7828,
        // the figure checked for preset 0 at the end.
        kos2_40.push_back(0.5f + 0.4f * std::cos(2 * M_PI * 2 * i / 16));
        kos1_25.push_back(0.5f + 0.25f * std::cos(2 * M_PI * i / 16));
        kos2_35.push_back(0.5f + 0.35f * std::cos(2 * M_PI * 2 * i / 16));
        // Four values repeated four times around the outline; those two places apart add up to 1,
        // as 0.7023 and 0.2977 do.
        const float b[4] = {0.7023f, 0.3531f, 0.2977f, 0.6469f};
        octB.push_back(b[i % 4]);
    }
    const std::vector<Fall> faelle = {
        {0,
         {{"morph", 40}, {"edge", 85}, {"stereo", 40}, {"voices", 3}, {"step1", 0}, {"step2", 4}, {"step3", 7},
          {"spread", 60}, {"cutoff", 9000}, {"atk", 8}, {"dec", 600}, {"sus", 70}, {"rel", 700}, {"level", -8.7f}},
         rampe, kos2_40},
        {14,
         {{"morph", 0}, {"gemmels", 6}, {"pull", 100}, {"round", 25}, {"edge", 60}, {"voices", 3}, {"step1", 0},
          {"step2", 4}, {"step3", 7}, {"spin", 0.7f}, {"twist", 70}, {"atk", 200}, {"rel", 1200}, {"stereo", 60},
          {"cutoff", 7000}, {"level", -7.3f}},
         kos1_25, kos1_25},
        {23,
         {{"morph", 50}, {"gemmels", 8}, {"pull", 30}, {"round", 30}, {"edge", 35}, {"voices", 4}, {"step1", -7},
          {"step2", 0}, {"step3", 4}, {"step4", 7}, {"spread", 95}, {"atk", 600}, {"rel", 3500}, {"cutoff", 5500},
          {"stereo", 85}, {"spin", 0.2f}, {"level", -7}},
         kos2_35, octB},
    };
    auto g = gemmel::macheGemmel();
    for (const Fall& f : faelle) {
        const gemmel::GemmelPreset& p = *GemmelInstrument::preset(f.index);
        std::vector<float> soll(25);
        for (int i = 0; i < 25; ++i) soll[i] = g->param(i)->start;
        // Each id must exist, since paramIndex() gives -1 for an unknown one and that would index
        // before the vector.
        for (auto& [id, v] : f.werte) soll[g->paramIndex(id)] = v;
        for (int i = 0; i < 25; ++i) EXPECT_FLOAT_EQ(p.werte[i], soll[i]) << p.name << " " << g->param(i)->id;
        for (int i = 0; i < 16; ++i) {
            // The tolerance is half a unit in the fourth decimal, because the octB figures are
            // given to four places.
            EXPECT_NEAR(p.radien[i], f.a[i], 5e-5) << p.name << " A" << i;
            EXPECT_NEAR(p.radien[16 + i], f.b[i], 5e-5) << p.name << " B" << i;
        }
    }
    // The rounded figures as printed for the examples.
    EXPECT_NEAR(GemmelInstrument::preset(0)->radien[16 + 1], 0.7828, 5e-5);
    // One wave of depth 0.25: 0.5 + 0.25·cos(67.5°) = 0.5957.
    EXPECT_NEAR(GemmelInstrument::preset(14)->radien[3], 0.5957, 5e-5);
    // Two waves of depth 0.35: 0.5 + 0.35·cos(45°) = 0.7475.
    EXPECT_NEAR(GemmelInstrument::preset(23)->radien[1], 0.7475, 5e-5);
}

TEST(GemmelEngine, StateTextOfTheDefaults) {
    auto g = gemmel::macheGemmel();
    const std::string t = g->zustand();
    // Nine significant digits are enough to bring a float back bit for bit, which is why 0.1f
    // appears as 0.100000001 and the outlines below can be compared exactly.
    ASSERT_EQ(t.rfind("gemmel1;0.100000001,0.159999996,0.219999999,", 0), 0u) << t;
    // The last two radii fit 0.5 + 0.45·cos(2πi/16) for i = 14 and 15.
    const std::string schluss = ",0.818198144,0.915745795";
    ASSERT_EQ(t.compare(t.size() - schluss.size(), schluss.size(), schluss), 0) << t;
    int kommas = 0;
    for (char c : t) kommas += c == ',';
    // 31 commas separate 32 numbers, 16 for each outline.
    EXPECT_EQ(kommas, 31);

    const auto vorgabe = kurven(*g);
    const float andere[16] = {0.3f, 0.9f, 0.2f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f,
                              0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    // Both outlines are moved off their defaults first, so that the restore has something to bring
    // back.
    g->setzeKurve(0, andere);
    g->setzeKurve(1, andere);
    // Taken after the two changes above, so a different revision later can only come from
    // setzeZustand().
    const uint32_t rev = g->kurvenRevision();
    EXPECT_TRUE(g->setzeZustand(t));
    EXPECT_EQ(kurven(*g), vorgabe);
    EXPECT_NE(g->kurvenRevision(), rev);
    EXPECT_EQ(g->zustand(), t);
}

TEST(GemmelEngine, StateTextRestoreCases) {
    struct Fall {
        const char* was;
        std::string text;
        bool ok;
        float erster, letzter; // expected A[0] and B[15] afterwards
    };
    // 31 numbers and a negative one make 32, the count needed; the -0.5 is the last radius and
    // must arrive as 0.
    std::string mitMinus = zahlen(31, "0.25") + ",-0.5";
    // The extra 0.125 differs from the rest, so it would show in B[15] if the reader kept the last
    // 32 numbers instead of the first.
    std::string dreiunddreissig = zahlen(32, "0.75") + ",0.125";
    std::string mitInf = zahlen(32, "0.5");
    // The search starts at 8, the length of "gemmel1;", so the first radius is replaced and the
    // other 31 stay valid.
    mitInf.replace(mitInf.find("0.5", 8), 3, "inf");
    const float v = 0.1f; // the default A[0]
    const float vb = 0.915745795f;
    // A refused text must apply nothing, even when many of its numbers are good: the cases with 31
    // numbers, or with 20 and then an x, still expect the defaults v and vb.
    const std::vector<Fall> faelle = {
        {"31 numbers", zahlen(31, "0.25"), false, v, vb},
        {"33 numbers restore the first 32", dreiunddreissig, true, 0.75f, 0.75f},
        {"inf", mitInf, false, v, vb},
        {"nan", zahlen(32, "nan"), false, v, vb},
        {"negative becomes 0", mitMinus, true, 0.25f, 0.0f},
        {"above 1 becomes 1", zahlen(32, "1.5"), true, 1.0f, 1.0f},
        {"blank separated", zahlen(32, "  0.375", ""), true, 0.375f, 0.375f},
        {"other tag", "gemmel2;" + zahlen(32, "0.25").substr(8), false, v, vb},
        {"tag only", "gemmel1;", false, v, vb},
        {"empty", "", false, v, vb},
        {"garbage", zahlen(20, "0.25") + ",x", false, v, vb},
    };
    for (const Fall& f : faelle) {
        auto g = gemmel::macheGemmel();
        const std::string vorher = g->zustand();
        EXPECT_EQ(g->setzeZustand(f.text), f.ok) << f.was;
        const auto r = kurven(*g);
        EXPECT_FLOAT_EQ(r[0], f.erster) << f.was;
        EXPECT_FLOAT_EQ(r[31], f.letzter) << f.was;
        if (!f.ok) {
            // The whole text is compared, which also catches a change in the 30 radii not checked
            // above.
            EXPECT_EQ(g->zustand(), vorher) << f.was;
        }
    }
}

// Every preset, applied as the device applies it, plays a held note.
// The voices arrive with the rendering; until then the engine is silent.
TEST(GemmelEngine, EveryPresetSoundsForAHeldNote) {
    for (int k = 0; k < GemmelInstrument::anzahlPresets(); ++k) {
        auto g = gemmel::macheGemmel();
        const gemmel::GemmelPreset& p = *GemmelInstrument::preset(k);
        // The position of a value in the preset is its parameter index.
        for (int i = 0; i < p.anzahl; ++i) g->setzeParam(i, p.werte[i]);
        g->setzeKurve(0, p.radien);
        g->setzeKurve(1, p.radien + 16);
        g->vorbereiten(1024);
        qivtarn::Note n{};
        n.art = qivtarn::Note::An;
        n.hoehe = 60;
        n.staerke = 100;
        g->note(n, 0);
        std::vector<float> l(1024), r(1024);
        double energie = 0;
        bool endlich = true;
        // 48 blocks of 1024 make 49152 frames, with the note held throughout.
        for (int b = 0; b < 48; ++b) {
            g->rechne(l.data(), r.data(), 1024);
            for (int i = 0; i < 1024; ++i) {
                // Once one sample is not finite, the flag stays false for the rest of the run.
                endlich = endlich && std::isfinite(l[i]) && std::isfinite(r[i]);
                energie += l[i] * l[i] + r[i] * r[i];
            }
        }
        EXPECT_TRUE(endlich) << p.name;
        // The divisor is the number of samples in both channels, 98304, so this is a mean square;
        // 1e-6 corresponds to an RMS level of 0.001.
        EXPECT_GT(energie / (2 * 48 * 1024), 1e-6) << p.name;
    }
}
