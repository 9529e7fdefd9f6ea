// The factory presets: names, categories, the fixed rows and the rules that
// hold across the whole table.
#include "HettleKern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace qivhettle;

TEST(HettlePresets, NamesAndCategoriesInOrder)
{
    // The position in this list is the preset index: the categories are flattened in order, so
    // BASS takes rows 0 to 9, REESE 10 to 17 and PADS 58 to 63. Inserting or moving a name shifts
    // the index of each one after it, and with it the row numbers written into the tests below.
    const std::vector<std::pair<std::string, std::vector<std::string>>> kat = {
        {"BASS", {"Laser Saw Bass", "Sub-Zero Roller", "Sync Fang Tear", "Iron Piston Pluck", "Halftime Brontal",
                  "Crunch Spine 172", "Oil Drum Impact", "Acid Ladder Bite", "West-Coast Fold Sub", "Deep Throat Growl"}},
        {"REESE", {"Dual Notch Reese", "Infinite Oct Reese", "Wide Detune Terror", "Shadow Filter Reese",
                   "Vowel Talk Reese", "Liquid Smear Reese", "Warm Tape Pulse Reese", "Dark Phrygian Reese"}},
        {"FILTER", {"Talking Vowel Morph", "Metallic Comb Pluck", "Erosion Band Ripper", "Screaming Ladder 24",
                    "Hollow Pipe Comb", "Stereo Notch Carve", "Snappy Funk Envelope", "Highpass Tension"}},
        {"FOCUS", {"Pure Saw Focus 1024", "Dispersion Sweep 8192", "Pulse Bin Slicer", "Foggy Phase Blur",
                   "Fifth Phase Clash", "Wide Stereo Phase Wall"}},
        {"SWEEP", {"Sci-Fi Linear Comb", "Focus Into Sweep"}},
        {"CRYSTAL", {"Pure Crystal Drops", "Crystal Over Sub", "Frozen Throat Mold", "Silk Tamed Tearout",
                     "High Whistle Isolator", "Glossy Metal Growl", "Water Bell Sub"}},
        {"GLITCH", {"Freq Shift +145 Tear", "Dark Shift -95 Bell", "Glitch Stem Machine"}},
        {"CHORDS", {"Warm Ladder Maj9", "Supersaw Glazard", "Velvet Poly Brass", "Colours In Sound", "Sub & Halo Bed",
                    "Lush Pulse Voicing", "Glassy Maj7 Stack", "Cinema Brass Swell"}},
        {"KEYS", {"Diamond Pluck Keys", "Plucked Comb Harp", "Vowel Shimmer Arp", "Crystal Kalimba", "Sync Bell Keys",
                  "Crisp Garage Stab"}},
        {"PADS", {"Pure Crystal Choir", "Frozen Halo Pad", "Deep 8192 Phase Cloud", "Cathedral Shimmer",
                  "Breathy Silk Veil", "Harmonic Glass Horizon"}},
    };
    int i = 0;
    for (const auto& [k, namen] : kat)
        for (const auto& n : namen) {
            EXPECT_EQ(hettlePreset(i)->name, n) << i;
            EXPECT_EQ(hettlePreset(i)->category, k) << i;
            ++i;
        }
    // i counts the names in the list above, so one dropped or added there shows up here even when
    // every compared row matched.
    EXPECT_EQ(i, 64);
}

TEST(HettlePresets, TheFourFixedRowsExactly)
{
    // row is the preset index and w the complete row in parameter order, so w[12] belongs to
    // parameter 12.
    struct Fest { int row; std::vector<float> w; };
    const Fest fest[] = {
        {0, {0, 0, 0.3f, 0.68f, 0.34f, 0.22f, 0.18f, 0.15f, 1, 0.12f, 0, 0.9f, 1, 8500, 0.22f, 0.28f, -2, 0.78f, 0.68f, 1.5f,
             840, 0.78f, 130, 1, 0.5f, 0, 0, 0.28f, 0, 0.66f, 0.48f, 0, 0.66f, 0.1f, 0.46f, 0, 0, 0.18f, 0.36f, 0.2f, 0.78f,
             0, 0, 0.25f, 0, 0, 220, 18000, 0.14f, 5, 24, 0, 0, 0, 1, 1}},
        {26, {0, 0, 0.22f, 0.74f, 0.36f, 0.2f, 0.14f, 0.12f, 1, 0.1f, 0, 0.9f, 0, 16000, 0.15f, 0, -2, 0.8f, 0.66f, 1.5f,
              860, 0.78f, 135, 1, 0.5f, 0, 0, 0, 0, 0.64f, 0.48f, 0, 0.64f, 0.08f, 0.46f, 0, 0, 0.16f, 0.36f, 0.2f, 0.78f,
              0, 0, 0.25f, 0, 0, 220, 18000, 0.14f, 5, 24, 0, 0, 0, 1, 1}},
        {41, {5, 0, 0.4f, 0.62f, 0.48f, 0.36f, 0.22f, 0.34f, 3, 0.32f, 0.14f, 0.92f, 5, 1600, 0.44f, 0.38f, 1, 0.8f, 0.76f,
              1.8f, 1200, 0.8f, 175, 0.82f, 0.56f, 0.64f, 0.34f, 0.58f, 0, 0.74f, 0.64f, 0, 0.62f, 0.28f, 0.46f, -0.35f, 0,
              0.32f, 0.48f, 0.32f, 0.8f, 0.1f, 0, 0.76f, 145, 0, 240, 18000, 0.12f, 4, 24, 0, 1, 1, 1, 1}},
        {58, {2, 0, 0.26f, 0.76f, 0.62f, 0.38f, 0.28f, 0.14f, 5, 0.4f, 0.94f, 0, 6, 1100, 0.42f, 0.34f, 7, 0.88f, 0.42f, 85,
              2800, 0.86f, 940, 0.46f, 0.42f, 0.54f, 0.16f, 0.88f, 1, 0.94f, 0.92f, 2.2f, 0.08f, 0.18f, 0, 0.26f, 12, 0.64f,
              0.46f, 0.4f, 0.9f, 0.38f, 0, 0.2f, 0, 0, 220, 19500, 0.16f, 10, 60, 0, 2, 2, 0, 0}},
    };
    // The comparison is exact, without tolerance: a table value must be the very float that the
    // literal here rounds to.
    for (const auto& f : fest) {
        // One number too few or too many would shift the values behind it. ASSERT ends the test
        // here, before the loop below indexes w.
        ASSERT_EQ(f.w.size(), 56u);
        for (int i = 0; i < kAnzahlParam; ++i)
            EXPECT_EQ(hettlePreset(f.row)->values[i], f.w[i]) << "row " << f.row << " value " << i;
    }
}

TEST(HettlePresets, TableRulesHoldForEveryRowAndNoTwoAreAlike)
{
    // One kernel serves all 64 rows, so each load starts from the values the previous row left
    // behind. A parameter that loading skipped would show up as a stale value.
    auto k = std::make_unique<HettleKern>();
    // Holds the value rows seen so far. Names are not part of the key, so two presets with
    // different names but equal values still count as a duplicate.
    std::set<std::vector<float>> gesehen;
    for (int r = 0; r < 64; ++r) {
        const HettlePreset& p = *hettlePreset(r);
        for (int i = 0; i < kAnzahlParam; ++i) {
            const auto* info = k->paramInfo(i);
            EXPECT_GE(p.values[i], info->min) << r << " " << info->id;
            EXPECT_LE(p.values[i], info->max) << r << " " << info->id;
            // Whole-number parameters must hold their own rounding: 3 passes, 2.5 does not because
            // it rounds to 3.
            if (k->istGanz(i)) {
                EXPECT_EQ(p.values[i], std::round(p.values[i])) << r << " " << info->id;
            }
        }
        // Row 43 is the last GLITCH preset, so BASS to GLITCH have 1 here and CHORDS, KEYS and
        // PADS have 0. A preset added before row 44 moves this boundary.
        EXPECT_EQ(p.values[55], r <= 43 ? 1.0f : 0.0f) << r << " mono";
        EXPECT_EQ(p.values[42], 0.0f) << r << " hold";
        // Rows 36 and 59 are "Frozen Throat Mold" and "Frozen Halo Pad". The name rule below
        // demands the same value, wherever such a name stands.
        EXPECT_EQ(p.values[45], (r == 36 || r == 59) ? 1.0f : 0.0f) << r << " freeze";
        EXPECT_TRUE(gesehen.insert(std::vector<float>(p.values, p.values + kAnzahlParam)).second) << r;
        // Names that promise a value keep it.
        const std::string name = p.name;
        if (name.find("8192") != std::string::npos) {
            EXPECT_EQ(p.values[52], 3.0f) << name;
        }
        if (name.find("1024") != std::string::npos) {
            EXPECT_EQ(p.values[52], 0.0f) << name;
        }
        if (name.find("Freeze") != std::string::npos || name.find("Frozen") != std::string::npos) {
            EXPECT_EQ(p.values[45], 1.0f) << name;
        }
        // KEYS is not named here; its rows 52 to 57 are held to 0 only by the row rule above.
        if (std::string(p.category) == "CHORDS" || std::string(p.category) == "PADS") {
            EXPECT_EQ(p.values[55], 0.0f) << name;
        }
        // If wort occurs in a preset name, parameter number param must equal wert.
        struct Wort { const char* wort; int param; float wert; };
        // The comb entries use two words because "Comb" alone would also bind "Sci-Fi Linear
        // Comb". The values 0, 2 and 4 for parameter 0 are the positions of OIL DRUM, THROAT and
        // IRON in the kernel's dna array.
        const Wort woerter[] = {{"Pulse", 1, 1}, {"Notch", 12, 5}, {"Vowel", 12, 6}, {"Ladder", 12, 1},
                                {"Highpass", 12, 4}, {"Comb Pluck", 12, 7}, {"Pipe Comb", 12, 7},
                                {"Comb Harp", 12, 7}, {"Supersaw", 8, 7}, {"Oil Drum", 0, 0}, {"Throat", 0, 2},
                                {"Iron", 0, 4}};
        // The search is case-sensitive and does not stop at the first hit. A name containing both
        // "Notch" and "Vowel" could not pass, since parameter 12 would have to be 5 and 6 at once.
        for (const auto& w : woerter)
            if (name.find(w.wort) != std::string::npos) {
                EXPECT_EQ(p.values[w.param], w.wert) << name;
            }
        // Loading gives exactly the row.
        k->ladePreset(r);
        for (int i = 0; i < kAnzahlParam; ++i)
            EXPECT_EQ(k->leseParam(i), p.values[i]) << r << " " << i;
    }
    // The signed number in the names "Dark Shift -95 Bell" and "Freq Shift +145 Tear" is the value
    // of parameter 44 itself, sign included.
    EXPECT_EQ(hettlePreset(42)->values[44], -95.0f);
    EXPECT_EQ(hettlePreset(41)->values[44], 145.0f);
}
