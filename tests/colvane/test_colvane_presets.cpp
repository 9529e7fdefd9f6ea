// The factory presets: names, categories, trims and lattices in order, the
// six rows given in full, and the rules every row keeps.
#include "ColvaneKern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace qivcolvane;

namespace {

// One expected table head. Entries in kKoepfe are filled by position, so the field order here has
// to match the order of values there: name, category, trim in dB, lattice number.
struct Kopf { const char* name; const char* kat; float trim; int gitter; };

// The position in this list is the row number, so a preset inserted in the middle shifts every
// later row. The categories lie in blocks: BASS starts at 0, HYSTER at 14, SHAPER at 26, CHORDS at
// 36, TENSION at 46, METAL at 55, PAD at 64, LEAD at 71, PLUCK at 78 and KEYS at 85. Other tests
// here lean on these numbers: the limit of 64 and the pair 30 and 31.
const Kopf kKoepfe[92] = {
    { "Maestrel Sub Vowel", "BASS", -1.2f, 0 }, { "Hijaz Acid Throat", "BASS", -1.6f, 1 },
    { "Pelog Bronze Sub", "BASS", 1.2f, 3 }, { "Phantom Chord Bass", "BASS", -0.8f, 4 },
    { "Dorian Comb Reese", "BASS", -1.2f, 2 }, { "Talking Boom Anchor", "BASS", 0.6f, 2 },
    { "Phrygian Folded Sub", "BASS", 0.2f, 1 }, { "Waterfall Scale Sub", "BASS", -1.0f, 0 },
    { "Hollow Pipe Bass", "BASS", 1.4f, 1 }, { "Ring Sub Monster", "BASS", 0.2f, 2 },
    { "Parallel Bass Twins", "BASS", -0.2f, 0 }, { "Sidechain Drum Bass", "BASS", -1.6f, 0 },
    { "7-EDO Rubber Bass", "BASS", -1.2f, 0 }, { "Clean Scale Foundation", "BASS", 0.8f, 2 },
    { "Ghost Note Latch", "HYSTER", 1.2f, 0 }, { "Rave Break Bite", "HYSTER", 0.4f, 1 },
    { "Bistable Pluck", "HYSTER", 1.2f, 3 }, { "Pause Resets Glass", "HYSTER", 0.8f, 3 },
    { "Rimshot Triggered", "HYSTER", -1.4f, 0 }, { "Overblown Clarinet", "HYSTER", -1.2f, 1 },
    { "Poly Hand Split", "HYSTER", -2.6f, 0 }, { "Acid Latch Line", "HYSTER", 0.8f, 0 },
    { "Snap Crackle Riff", "HYSTER", 2.2f, 1 }, { "Aftertouch Fracture", "HYSTER", -3.2f, 0 },
    { "Tight Funky Bark", "HYSTER", 1.2f, 2 }, { "Wild Latch Lead", "HYSTER", -1.8f, 0 },
    { "Bronze Into Fold Into Vowel", "SHAPER", -1.2f, 3 }, { "Same Three Parallel", "SHAPER", -1.0f, 3 },
    { "Comb Into Wavefolder", "SHAPER", 0.4f, 1 }, { "Ring Into Scale Vowel", "SHAPER", -1.6f, 0 },
    { "Six Stages Serial", "SHAPER", -3.2f, 0 }, { "Six Stages Parallel", "SHAPER", -1.8f, 0 },
    { "Tube Choir Stack", "SHAPER", -2.6f, 4 }, { "Folded Bell Halo", "SHAPER", 0.4f, 3 },
    { "Sidechain Talkbox", "SHAPER", -3.2f, 0 }, { "Pinned Fifths Sculpt", "SHAPER", -2.8f, 4 },
    { "Crystal Cascade Pad", "CHORDS", -2.4f, 4 }, { "Tritone Annealer", "CHORDS", -2.2f, 3 },
    { "7-EDO Glass Organ", "CHORDS", -2.4f, 1 }, { "Cluster Snap Keys", "CHORDS", -2.6f, 0 },
    { "Rhythmic 16th Cascade", "CHORDS", -2.6f, 4 }, { "Bohlen-Pierce Harmonium", "CHORDS", -2.6f, 1 },
    { "Warm Scale Tines", "CHORDS", -1.4f, 2 }, { "Vowel Morph Choir", "CHORDS", -3.4f, 0 },
    { "Pelog Temple Pad", "CHORDS", -2.0f, 3 }, { "Fast 32nd Shimmer", "CHORDS", -2.2f, 4 },
    { "Bark Clash Growler", "TENSION", -0.8f, 0 }, { "Bristle Brass Stab", "TENSION", -2.4f, 0 },
    { "Split Doublet Drone", "TENSION", -2.8f, 1 }, { "Iron Swarm Triad", "TENSION", -1.8f, 3 },
    { "Roughness Seeker Bass", "TENSION", -0.6f, 2 }, { "Tense Major Chord", "TENSION", -2.0f, 0 },
    { "Industrial Saw Rail", "TENSION", -0.4f, 0 }, { "Unstable Reed Horn", "TENSION", -2.4f, 1 },
    { "Sidechain Grind Pad", "TENSION", -2.8f, 0 }, { "Sacred Iron Bell", "METAL", -1.6f, 3 },
    { "Gamelan Bonang Key", "METAL", -1.6f, 3 }, { "Glass Clav Keys", "METAL", -0.8f, 1 },
    { "Bowed Bronze Rail", "METAL", -2.4f, 3 }, { "PinnedBell Harpsichord", "METAL", -1.4f, 4 },
    { "Hollow Marimba Sub", "METAL", 1.4f, 1 }, { "Frozen Partial Organ", "METAL", -2.2f, 4 },
    { "Shattered Cymbal Key", "METAL", -2.0f, 3 }, { "Deep Temple Gong Bass", "METAL", -0.8f, 3 },
    { "Slow Tide", "PAD", 5.3f, 0 }, { "Glass Fog", "PAD", 7.1f, 3 }, { "Choir Drift", "PAD", 0.1f, 0 },
    { "Hollow Breath", "PAD", 2.9f, 1 }, { "Iron Lullaby", "PAD", 6.9f, 2 }, { "Frozen Cloud", "PAD", 8.6f, 4 },
    { "Folded Dawn", "PAD", 8.4f, 0 }, { "Bronze Siren", "LEAD", -5.9f, 3 }, { "Vowel Cry", "LEAD", -8.4f, 0 },
    { "Fold Razor", "LEAD", -0.7f, 1 }, { "Ring Voice", "LEAD", -6.4f, 2 }, { "Comb Reed", "LEAD", -7.4f, 1 },
    { "Glass Trumpet", "LEAD", -3.6f, 3 }, { "Solo Throat", "LEAD", -5.4f, 0 }, { "Bell Drip", "PLUCK", 2.3f, 3 },
    { "Comb Harp", "PLUCK", 1.4f, 1 }, { "Vowel Drop", "PLUCK", -3.0f, 0 }, { "Ring Marimba", "PLUCK", 0.9f, 2 },
    { "Folded Thumb", "PLUCK", -0.2f, 1 }, { "Iron Chime", "PLUCK", 1.5f, 3 }, { "Rubber Glass", "PLUCK", -1.2f, 0 },
    { "Soft Tine", "KEYS", -3.8f, 2 }, { "Pipe Keys", "KEYS", -4.8f, 1 }, { "Reed Keys", "KEYS", -4.3f, 1 },
    { "Bronze Piano", "KEYS", -1.6f, 3 }, { "Wood Chords", "KEYS", -4.9f, 0 }, { "Dust Clav", "KEYS", -3.2f, 1 },
    { "Glass Harmonium", "KEYS", -4.7f, 4 },
};

// Columns of the rows given in full.
const std::pair<int, std::vector<float>> kGegeben[] = {
    { 0, { 0, 0, 22, 0, 42, 86, 20, 44, 76, 86, 65, 56, 74, 78, 0, 0, 94, 1, 45, 2, 3, 750, 72, 26, 1, 44,
           0, 1, 18, 70, 0.5f, 0, 0, 0, 0, 0, 8, 700, 0, 0, 0.7f, 50, 0, 55, 2.5f } },
    { 15, { 0, 35, 25, 42, 88, 72, 0, 64, 80, 82, 84, 50, 86, 100, 0, 0, 80, 1, 22, 1, 1.5f, 380, 30, 32, 1, 54,
            0, 1, 18, 70, 0.5f, 0, 0, 0, 0, 0, 8, 700, 0, 0, 0.7f, 50, 0, 55, 2.5f } },
    { 31, { 1, 58, 55, 48, 62, 78, 64, 52, 76, 76, 64, 56, 78, 86, 1, 0, 92, 1, 60, 3, 6, 1200, 72, 22, 0, 66,
            0, 1, 18, 70, 0.5f, 0, 0, 0, 0, 0, 8, 700, 0, 0, 0.7f, 50, 0, 55, 2.5f } },
    { 46, { 0, 28, 30, 35, 78, 76, 0, 62, 76, 86, 82, 48, 84, 94, 0, 0, -94, 1, 34, 1, 2, 660, 66, 24, 1, 56,
            0, 1, 18, 70, 0.5f, 0, 0, 0, 0, 0, 8, 700, 0, 0, 0.7f, 50, 0, 55, 2.5f } },
    { 64, { 1, 30, 20, 0, 10, 60, 85, 45, 55, 45, 30, 60, 70, 60, 1, 0, 96, 1, 60, 0, 900, 4000, 85, 22, 0, 85,
            0, 4, 22, 85, 0.12f, 0, 0, 35, 25, 0, 600, 3000, 30, 45, 0.35f, 60, 35, 75, 6 } },
    { 78, { 0, 82, 20, 0, 16, 40, 30, 66, 70, 52, 38, 58, 72, 70, 1, 0, 96, 1, 40, 0, 1, 520, 8, 46, 0, 64,
            0, 2, 8, 55, 0.5f, 0, 0, 0, 0, 0, 2, 420, 70, 16, 0.8f, 40, 24, 55, 2.6f } },
};

// Plain substring search that respects case. "Fold" therefore also finds "Folded Bell Halo", but
// not "Comb Into Wavefolder", whose "fold" is lower case. A new preset name can fall under a rule
// just by containing one of the words.
bool hat(const char* name, const char* wort) { return std::strstr(name, wort) != nullptr; }

} // namespace

TEST(ColvanePresets, HeadsInOrder)
{
    // Asserted rather than expected: with a shorter table the loop must not run on to row 91.
    ASSERT_EQ(colvanePresetCount(), 92);
    for (int i = 0; i < 92; ++i) {
        // STREQ compares the characters; a plain EQ on two const char pointers would compare
        // addresses.
        EXPECT_STREQ(kPresets[i].name, kKoepfe[i].name) << i;
        EXPECT_STREQ(kPresets[i].kategorie, kKoepfe[i].kat) << i;
        // Exact float comparison is intended, so moving a trim by as little as 0.1 dB means
        // editing both tables.
        EXPECT_EQ(kPresets[i].trimDb, kKoepfe[i].trim) << i;
        EXPECT_EQ(kPresets[i].gitter, kKoepfe[i].gitter) << i;
    }
}

TEST(ColvanePresets, GivenRowsExactly)
{
    for (const auto& [zeile, werte] : kGegeben) {
        // The loop indexes the vector without a bounds check, so a row typed one value short has
        // to end the test here.
        ASSERT_EQ(werte.size(), 45u);
        for (int k = 0; k < kAnzahlParam; ++k) EXPECT_EQ(kPresets[zeile].werte[k], werte[k]) << "row " << zeile << " param " << k;
    }
}

// Bounds and shared settings are checked for each row first, then what its category and the words
// in its name promise. A row can fall under several rules at once: "Ring Marimba" must satisfy the
// Ring, PLUCK and polyphony checks together.
TEST(ColvanePresets, EveryRowKeepsTheRules)
{
    // The start parameters are the yardstick for the columns from P_VOL on: rows 0 to 63 must
    // equal them there, later rows must not.
    auto start = colvaneStartParams();
    std::set<std::string> namen;
    // Whole rows go in as vectors, so two presets with identical values collapse into one entry
    // and show up in the size check at the end.
    std::set<std::vector<float>> zeilen;
    for (int i = 0; i < 92; ++i) {
        const PresetZeile& z = kPresets[i];
        const std::string kat = z.kategorie;
        const float* w = z.werte;
        // The messages below stream at most the column, so this trace is what tells which row
        // failed.
        SCOPED_TRACE(std::string("row ") + std::to_string(i) + " " + z.name);
        namen.insert(z.name);
        zeilen.insert(std::vector<float>(w, w + kAnzahlParam));
        for (int k = 0; k < kAnzahlParam; ++k) {
            EXPECT_GE(w[k], kParamInfos[k].min) << k;
            EXPECT_LE(w[k], kParamInfos[k].max) << k;
            // These columns must hold whole numbers, although the table stores floats. A value
            // such as 1.5 could lie within min and max and would still fail here.
            if (k == 0 || k == 14 || k == 17 || k == 19 || k == 24 || k == 27 || k == 31 || k == 32) {
                EXPECT_EQ(w[k], std::round(w[k])) << k;
            }
        }
        // Volume is 0 in every row; a level correction for a single preset belongs in its trimDb.
        EXPECT_EQ(w[P_VOL], 0.0f);
        EXPECT_EQ(w[P_KEY_SNAP], 1.0f);
        // The sign of the magnet separates TENSION from the other categories. Row 46 with -94 lies
        // inside the allowed -100 to -72; a TENSION row at -60 would fail, as would any negative
        // magnet elsewhere.
        if (kat == "TENSION") {
            EXPECT_LE(w[P_MAGNET], -72.0f);
            EXPECT_GE(w[P_MAGNET], -100.0f);
        } else {
            EXPECT_GE(w[P_MAGNET], 0.0f);
        }
        bool eigen = false;
        for (int k = P_VOL; k < kAnzahlParam; ++k) {
            // Rows below 64 may not touch these columns, so a changed start value has to be
            // carried into all 64 of them.
            if (i < 64) { EXPECT_EQ(w[k], start[k]) << k; }
            eigen = eigen || w[k] != start[k];
        }
        if (i >= 64) {
            // Their own unison, LFO, envelope, chorus and reverb.
            EXPECT_TRUE(eigen);
            // Only zero is refused, so an envelope amount below zero passes as well.
            EXPECT_NE(w[P_ENV_AMOUNT], 0.0f);
            EXPECT_GT(w[P_CHO_MIX], 0.0f);
            EXPECT_GT(w[P_REV_MIX], 0.0f);
        }
        // True to the name and category.
        if (hat(z.name, "Parallel")) { EXPECT_EQ(w[P_ROUTING], 1.0f); }
        // The spaces around "Into" limit the match to the separate word inside a name, as in "Ring
        // Into Scale Vowel".
        if (hat(z.name, "Serial") || hat(z.name, " Into ")) { EXPECT_EQ(w[P_ROUTING], 0.0f); }
        // This rule works both ways: a Sidechain name needs drive, and drive above 0 without that
        // word in the name fails too.
        EXPECT_EQ(w[P_SC_DRIVE] > 0.0f, hat(z.name, "Sidechain"));
        if (hat(z.name, "Poly")) {
            EXPECT_EQ(w[P_MONO], 0.0f);
            EXPECT_EQ(w[P_LOOP_POLY], 1.0f);
        }
        if (hat(z.name, "16th")) { EXPECT_EQ(w[P_CAS_SYNC], 4.0f); }
        if (hat(z.name, "32nd")) { EXPECT_EQ(w[P_CAS_SYNC], 2.0f); }
        if (hat(z.name, "Ring")) { EXPECT_GE(w[P_RING], 40.0f); }
        if (hat(z.name, "Comb")) { EXPECT_GE(w[P_COMB], 55.0f); }
        if (hat(z.name, "Bronze")) { EXPECT_GE(w[P_BRONZE], 55.0f); }
        if (hat(z.name, "Fold") && !hat(z.name, "Same")) { EXPECT_GE(w[P_FOLD], 55.0f); }
        // SHAPER rows are exempt, since there the vowel is one stage among several; "Bronze Into
        // Fold Into Vowel" and "Ring Into Scale Vowel" would otherwise need 80.
        if (hat(z.name, "Vowel") && kat != "SHAPER") { EXPECT_GE(w[P_VOWEL], 80.0f); }
        if (kat == "CHORDS" || kat == "PAD" || kat == "PLUCK" || kat == "KEYS") { EXPECT_EQ(w[P_MONO], 0.0f); }
        if (kat == "LEAD") { EXPECT_EQ(w[P_MONO], 1.0f); }
        if (kat == "PAD") { EXPECT_GE(w[P_ATTACK], 200.0f); }
        if (kat == "PLUCK") { EXPECT_LE(w[P_SUSTAIN], 20.0f); }
        // The two amounts are added, so either may carry the sound: bronze 45 with ring 15 just
        // passes, bronze 50 with ring 5 does not.
        if (kat == "METAL") { EXPECT_GE(w[P_BRONZE] + w[P_RING], 60.0f); }
    }
    // A set keeps one copy of equal names, so a size of 91 means that two rows share a name.
    EXPECT_EQ(namen.size(), 92u);
    EXPECT_EQ(zeilen.size(), 92u);
    // The two six-stage rows differ in routing alone.
    for (int k = 0; k < kAnzahlParam; ++k)
        if (k != P_ROUTING) { EXPECT_EQ(kPresets[30].werte[k], kPresets[31].werte[k]) << k; }
    // The loop above leaves routing out, so these two lines fix which of the pair is serial. They
    // also keep the rows distinct for the count of 92, as no other column differs.
    EXPECT_EQ(kPresets[30].werte[P_ROUTING], 0.0f);
    EXPECT_EQ(kPresets[31].werte[P_ROUTING], 1.0f);
}
