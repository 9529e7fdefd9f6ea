// Every Drubb factory sound: its place in the table, its values, and how it
// renders; sounds whose name promises something measurable are checked for it.
#include "Hilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using drubbtest::an;
using drubbtest::aus;
using drubbtest::Engine;
using drubbtest::rms;
using drubbtest::Stereo;
using qivtarn::DrubbPreset;

// Linear search by exact, case-sensitive name; the first match wins and an unknown name gives -1.
// The result goes straight into preset() in several tests, so a renamed sound has to be renamed in
// those calls too.
int finde(Engine& e, const char* name)
{
    for (int i = 0; i < e->anzahlPresets(); ++i)
        if (std::strcmp(e->preset(i)->name, name) == 0) return i;
    return -1;
}

// Walks the preset table with a running start index: each group pins its first name, its last name
// and the category of all rows between, then moves the start on by its size. Adding, removing or
// moving a sound therefore means updating the group's count and perhaps its border names.
TEST(DrubbPresets, CategoriesInTheirOrder)
{
    // Expected run of neighbouring presets that share one category string.
    struct Gruppe {
        const char* kat;
        int anzahl;
        const char* erster;
        const char* letzter;
    };
    const Gruppe gruppen[] = {
        {"Basic", 9, "Round Root", "Deep Hum"},
        {"Drift", 14, "Sub Tide", "Heat Haze"},
        {"Motion", 20, "Four Bar Opener", "Turnaround"},
        {"Evolve", 20, "Sixteen Bloom", "Fog Bank"},
        {"Funk", 5, "Funk Chrome Pluck", "Funk Filter Wobble"},
        {"French Touch", 10, "Filter Disco Saw", "Vocoder Hum"},
        {"Electro Grit", 10, "Distorted Saw", "Compressor Pump"},
        {"French Touch / Filter House", 6, "Loop Saw Sweep", "Brass Filter Stab"},
        {"French Touch / Acid", 6, "Acid Saw 303", "Acid Accent Snap"},
        {"French Touch / Robot Funk", 6, "Robot Funk Saw", "Chorus Finger"},
        {"French Touch / Boogie", 6, "Boogie Fatline", "Electric Boogie FM"},
        {"French Touch / Riff Rock", 6, "Riff Square Fuzz", "Robot Rock Saw"},
        {"French Touch / Space Disco", 18, "Space Disco Saw", "Space Disco Long Fade"},
    };
    Engine e;
    int i = 0;
    for (const Gruppe& g : gruppen) {
        EXPECT_STREQ(e->preset(i)->name, g.erster);
        for (int k = 0; k < g.anzahl; ++k) EXPECT_STREQ(e->preset(i + k)->kategorie, g.kat) << i + k;
        EXPECT_STREQ(e->preset(i + g.anzahl - 1)->name, g.letzter);
        i += g.anzahl;
    }
    EXPECT_EQ(i, 136);
    // Counted from zero: 9 + 14 + 20 = 43 rows lie before Evolve, so index 54 is the twelfth sound
    // of that group.
    EXPECT_EQ(finde(e, "Six Orbits"), 9 + 14 + 20 + 11);
}

using Paare = std::vector<std::pair<const char*, float>>;

// Compares whole rows, including the order of the pairs: the k-th stored pair must be the k-th one
// listed here. Reordering a preset's values fails this test even if the sound stays the same.
TEST(DrubbPresets, GivenRowsAsStored)
{
    const std::pair<const char*, Paare> gegeben[] = {
        {"Round Root",
         {{"y_shape", 50}, {"y_cut", 2500}, {"y_fenv", 25}, {"y_fdec", 200}, {"y_sub", 25}, {"y_console", 20},
          {"y_sustain", 60}}},
        {"FM Roll",
         {{"y_fmamt", 45}, {"y_fmfreq", 1}, {"y_fmdec", 120}, {"y_fmfb", 15}, {"y_sub", 35}, {"y_cut", 6000},
          {"y_drive", 20}, {"y_console", 25}, {"yv_fmamt", 30}, {"y_sustain", 55}, {"y_decay", 400}}},
        {"Acid Saw 303",
         {{"y_shape", 67}, {"y_sub", 5}, {"y_cut", 500}, {"y_res", 70}, {"y_fenv", 75}, {"y_fdec", 140},
          {"y_decay", 160}, {"y_sustain", 0}, {"y_glide", 60}, {"y_drive", 60}, {"y_console", 50},
          {"yv_cut", 60}, {"yv_drive", 30}, {"yv_decay", 20}, {"l1_sync", 1}, {"l1_div", 1}, {"l1_form", 1},
          {"l1_depth", 25}, {"l2_sync", 1}, {"l2_div", 0}, {"l2_tgt", 2}, {"l2_depth", 10}}},
        {"Six Orbits",
         {{"y_shape", 40}, {"y_sub", 25}, {"y_fmamt", 10}, {"y_fmdec", 800}, {"y_cut", 900}, {"y_res", 20},
          {"y_drive", 15}, {"y_decay", 900}, {"y_console", 20}, {"l1_sync", 1}, {"l1_div", 16},
          {"l1_depth", 22}, {"l2_sync", 1}, {"l2_div", 17}, {"l2_form", 1}, {"l2_tgt", 5}, {"l2_depth", 18},
          {"l3_sync", 1}, {"l3_div", 18}, {"l3_form", 6}, {"l3_depth", 20}, {"l4_sync", 1}, {"l4_div", 0},
          {"l4_tgt", 2}, {"l4_depth", 10}, {"l5_sync", 1}, {"l5_div", 19}, {"l5_depth", 20}, {"l6_sync", 1},
          {"l6_div", 1}, {"l6_tgt", 10}, {"l6_depth", 12}}},
        {"Space Disco Saw",
         {{"y_shape", 67}, {"y_slope", 1}, {"y_cut", 400}, {"y_res", 20}, {"y_decay", 120}, {"y_sustain", 40},
          {"y_release", 25}, {"y_sub", 15}, {"y_width", 30}, {"y_console", 20}}},
    };
    Engine e;
    for (const auto& [name, paare] : gegeben) {
        const int i = finde(e, name);
        ASSERT_GE(i, 0) << name;
        const DrubbPreset* p = e->preset(i);
        // Fatal on purpose, since the loop below indexes the stored pairs by the expected length.
        ASSERT_EQ(p->anzahl, int(paare.size())) << name;
        for (size_t k = 0; k < paare.size(); ++k) {
            // The id is resolved through the engine, so the stored index has to point at the
            // parameter that carries this id now.
            EXPECT_EQ(p->paare[k].index, e->paramIndex(paare[k].first)) << name << " " << k;
            // Exact float comparison works because the expected values are small whole numbers,
            // which a float holds without rounding.
            EXPECT_EQ(p->paare[k].wert, paare[k].second) << name << " " << k;
        }
    }
    // 32 is also the upper limit that the range test sets for a row; Round Root with its 7 values
    // sits at the lower one.
    EXPECT_EQ(e->preset(finde(e, "Six Orbits"))->anzahl, 32);
}

TEST(DrubbPresets, RowsAreDistinctAndInsideTheirRanges)
{
    Engine e;
    std::set<std::vector<std::pair<int, float>>> gesehen;
    std::set<std::string> namen;
    for (int i = 0; i < e->anzahlPresets(); ++i) {
        const DrubbPreset* p = e->preset(i);
        EXPECT_GE(p->anzahl, 7) << p->name;
        EXPECT_LE(p->anzahl, 32) << p->name;
        std::vector<std::pair<int, float>> zeile;
        std::set<int> ids;
        for (int k = 0; k < p->anzahl; ++k) {
            const auto& q = p->paare[k];
            // Both index checks are fatal because param() is called with this index next.
            ASSERT_GE(q.index, 0);
            ASSERT_LT(q.index, 85);
            const auto* z = e->param(q.index);
            EXPECT_GE(q.wert, z->min) << p->name << " " << z->id;
            EXPECT_LE(q.wert, z->max) << p->name << " " << z->id;
            // insert() reports false for a value already in the set, so a parameter listed twice
            // in one preset is caught here.
            EXPECT_TRUE(ids.insert(q.index).second) << p->name << " " << z->id;
            zeile.emplace_back(q.index, q.wert);
        }
        // Sorting by index, then value, makes two rows with the same content equal even when their
        // pairs are stored in a different order.
        std::sort(zeile.begin(), zeile.end());
        EXPECT_TRUE(gesehen.insert(zeile).second) << p->name;
        EXPECT_TRUE(namen.insert(p->name).second) << p->name;
    }
}

struct Aufnahme {
    Stereo gehalten; // note 36: 1.5 s held, 1 s released
    Stereo phrase;   // eight notes
    std::vector<float> cut;
};

// Renders one preset in an engine of its own, so nothing carries over from the preset before. The
// phrase follows the held note in the same engine, without a reset between them.
Aufnahme nimmAuf(int preset)
{
    Aufnahme a;
    Engine e;
    e->setzeTempo(120);
    e->ladePreset(preset);
    float L[256], R[256], c[256], d[256], f[256];
    e->note(an(36, 110), 0);
    // Integer division gives 468 blocks of 256, which is 119808 samples, a little under 2.5 s at
    // 48 kHz.
    for (int b = 0; b < 48000 * 5 / 2 / 256; ++b) {
        // Note-off falls on block 281, sample 71936, so windows that end at 72000 hold 64 samples
        // of the release.
        if (b == 48000 * 3 / 2 / 256) e->note(aus(36), 0);
        e->rechneSeite(L, R, 256, c, d, f);
        a.gehalten.anhaengen(L, R, 256);
        a.cut.insert(a.cut.end(), c, c + 256);
    }
    const int folge[8] = {36, 36, 43, 48, 39, 36, 41, 31};
    for (int n = 0; n < 8; ++n) {
        e->note(an(folge[n], 70 + 7 * n), 0);
        // Both note-off offsets are shorter than the 24 * 256 = 6144 samples rendered per note, so
        // a note is released before the next starts. Velocity climbs from 70 to 119 over the
        // phrase.
        e->note(aus(folge[n]), n % 2 ? 5000 : 2000);
        for (int b = 0; b < 24; ++b) {
            e->rechne(L, R, 256);
            a.phrase.anhaengen(L, R, 256);
        }
    }
    return a;
}

// Returns void because gtest's fatal assertions need it. A failed ASSERT leaves only this helper;
// the calling test goes on with its next check.
void pruefeSignal(const Stereo& s, const char* name, const char* was)
{
    double spitze = 0;
    for (size_t i = 0; i < s.l.size(); ++i) {
        // Must come before the peak: std::max would skip over a NaN, since comparisons with it are
        // false.
        ASSERT_TRUE(std::isfinite(s.l[i]) && std::isfinite(s.r[i])) << name << " " << was;
        spitze = std::max({spitze, double(std::fabs(s.l[i])), double(std::fabs(s.r[i]))});
    }
    EXPECT_LT(spitze, 1.0) << name << " " << was;
    // The louder channel decides, so a sound may be silent on one side.
    EXPECT_GT(std::max(rms(s.l, 0, s.l.size()), rms(s.r, 0, s.r.size())), 0.003) << name << " " << was;
}

// Root of the energy of L - R over that of L + R: 0 for identical channels, larger as they drift
// apart. With L = 1 and R = 0.8 throughout it is 0.2 / 1.8 = 0.11. The tiny floor prevents a
// division by zero on silence.
double differenz(const Stereo& s, size_t von, size_t bis)
{
    double d = 0, m = 0;
    for (size_t i = von; i < bis; ++i) {
        d += std::pow(double(s.l[i]) - s.r[i], 2);
        m += std::pow(double(s.l[i]) + s.r[i], 2);
    }
    return std::sqrt(d / std::max(m, 1e-30));
}

TEST(DrubbPresets, EveryPresetRendersAndKeepsItsName)
{
    Engine e;
    for (int i = 0; i < e->anzahlPresets(); ++i) {
        const char* name = e->preset(i)->name;
        const Aufnahme a = nimmAuf(i);
        pruefeSignal(a.gehalten, name, "held note");
        pruefeSignal(a.phrase, name, "phrase");
        const std::string n = name;
        const auto& l = a.gehalten.l;
        if (n == "Sub Drop") {
            // Falls in pitch: the period at the start is shorter than later.
            const double frueh = drubbtest::periode(l, 0, 2400), spaet = drubbtest::periode(l, 48000, 72000);
            // Without this, a period of 0 would let the ratio check below pass for almost any
            // later value.
            EXPECT_GT(frueh, 0);
            EXPECT_GT(spaet, 2.5 * frueh) << name;
        }
        // Compares 1.0 to 1.5 s with 50 to 200 ms, both while the note is held.
        if (n == "Reese Swell" || n == "Swell Phrase") {
            EXPECT_GT(rms(l, 48000, 72000), 2 * rms(l, 2400, 9600)) << name;
        }
        // The late window still lies in the held part, so the decay itself must bring the level
        // below 5 % of the first 100 ms.
        if (n == "Soft Pluck" || n == "Disco Pluck" || n == "Crushed Stab") {
            EXPECT_LT(rms(l, 48000, 72000), 0.05 * rms(l, 0, 4800)) << name;
        }
        if (n == "Space Disco Long Fade") { // still sounding 0.5 s after the release
            EXPECT_GT(rms(l, 72000 + 24000, 72000 + 28800), 0.2 * rms(l, 48000, 72000)) << name;
        }
        // Sample 100000 lies about 0.6 s after the note-off, so the rise is measured across the
        // release as well.
        if (n == "Rising Tension" || n == "Four Bar Opener") {
            EXPECT_GT(a.cut[100000], 2 * a.cut[1000]) << name;
        }
        if (n == "Falling Curtain") {
            EXPECT_LT(2 * a.cut[100000], a.cut[1000]) << name;
        }
        if (n == "Space Disco Wide" || n == "Guitar Double") {
            EXPECT_GT(differenz(a.gehalten, 4800, 72000), 0.1) << name;
        }
        // Exact equality, sample by sample; the slightest difference between the channels fails.
        if (n == "Space Disco Mono Tight") {
            EXPECT_EQ(a.gehalten.l, a.gehalten.r) << name;
        }
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        if (n.rfind("Space Disco", 0) == 0) {
            const int pr = finde(e, name);
            // The row itself must store the value; relying on the parameter's default does not
            // count. The index 83 is written out, so it has to follow if the parameter order
            // changes.
            bool steil = false;
            for (int k = 0; k < e->preset(pr)->anzahl; ++k)
                steil |= e->preset(pr)->paare[k].index == 83 && e->preset(pr)->paare[k].wert == 1;
            EXPECT_TRUE(steil) << name << ": the Space Disco sounds use the 24 dB filter";
        }
    }
}

// Engine a loads another sound first, b does not. Nothing is rendered between the two loads, so a
// difference in the output comes from a value that the second load left standing.
TEST(DrubbPresets, LoadingResetsWhatThePresetLeavesOut)
{
    Engine a, b;
    a->ladePreset(finde(a, "Distorted Saw"));
    a->ladePreset(finde(a, "Round Root"));
    b->ladePreset(finde(b, "Round Root"));
    float L1[512], R1[512], L2[512], R2[512];
    a->note(an(40), 0);
    b->note(an(40), 0);
    for (int k = 0; k < 20; ++k) {
        a->rechne(L1, R1, 512);
        b->rechne(L2, R2, 512);
        // Compares bits, not values within a tolerance, and stops at the first block that differs;
        // 20 blocks cover about 0.2 s.
        ASSERT_EQ(0, std::memcmp(L1, L2, sizeof L1));
    }
}

} // namespace
