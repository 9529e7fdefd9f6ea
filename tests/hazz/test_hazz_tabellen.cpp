// The Hazz tables: the 409 scale rows beside the Maestrel's, the categories,
// the out-of-range answers, and the 72 presets with their descriptions, each
// rendered on a sustained chord.
#include "Hilfe.h"
#include "Skalen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

using namespace hazztest;

namespace {

// Reads the scale and preset tables of an engine made by macheHazz and compares them with expected
// values. The first test walks the scale rows in order and proves that skalaCents hands out
// neighbouring slices of one pool: where a row ends, the next begins. Presets are tied to scales
// through werte[10], which holds a scale row number. Indices just outside a table must give null
// with a count of zero, empty text or category 0. The table tests only read, while the last test
// loads each preset into a new Engine and measures the level of what it plays.
TEST(HazzSkalen, ZeilenWieMaestrel)
{
    auto e = qivtarn::macheHazz();
    ASSERT_EQ(e->anzahlSkalen(), 409);
    int pool = 0, tritave = 0;
    const float* naechste = nullptr;
    for (int i = 0; i < 409; ++i) {
        int n = -1;
        const float* c = e->skalaCents(i, n);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(n, kSkalen[i].stufen) << i;
        if (naechste) {
            EXPECT_EQ(c, naechste) << "pool not in row order at " << i;
        }
        naechste = c + n;
        pool += n;
        if (c[n - 1] == 1901.955f) ++tritave;
        EXPECT_GE(e->skalaKategorie(i), 0);
        EXPECT_LT(e->skalaKategorie(i), 11);
        EXPECT_STRNE(e->skalaName(i), "");
    }
    EXPECT_EQ(pool, 4946);
    EXPECT_EQ(tritave, 12);
    int n = 7;
    EXPECT_EQ(e->skalaCents(409, n), nullptr);
    EXPECT_EQ(n, 0);
    n = 7;
    EXPECT_EQ(e->skalaCents(-1, n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_STREQ(e->skalaName(409), "");
    EXPECT_EQ(e->skalaKategorie(-1), 0);
}

struct SkalaFall {
    int zeile;
    const char* name;
    int kategorie;
    std::vector<float> cents;
};

TEST(HazzSkalen, BezeichnendeZeilen)
{
    std::vector<float> chromatisch, ed3;
    for (int k = 1; k <= 12; ++k) chromatisch.push_back(float(100 * k));
    // Divides the 3/1 into 13 equal steps and rounds to a thousandth of a cent, since the
    // comparison below is exact: k = 1 gives 146.30423, which becomes 146.304.
    for (int k = 1; k <= 13; ++k) ed3.push_back(float(std::floor(1901.955 * k / 13 * 1000 + 0.5) / 1000));
    ed3.back() = 1901.955f;
    // The rows cover shapes that a reader of the table must not assume away: row 73 starts at 0
    // and repeats degrees, row 203 starts below 0 and is not ascending, row 220 closes on 1088.269
    // (15/8) and row 334 on 1901.955 instead of an octave. Sorting or removing duplicates would
    // break them.
    const std::vector<SkalaFall> faelle = {
        {0, "Dur (Ionisch)", 0, {200, 400, 500, 700, 900, 1100, 1200}},
        {12, "Dur-Pentatonik", 0, {200, 400, 700, 900, 1200}},
        {17, "Hirajoshi (Japan)", 0, {200, 300, 700, 800, 1200}},
        {42, "Chromatisch", 0, chromatisch},
        {73, "Ableton/Indian Raga Kafi", 1,
         {0, 203.91f, 294.135f, 294.135f, 498.045f, 498.045f, 701.955f, 701.955f, 884.359f, 996.09f, 996.09f, 1200}},
        {203, "mavila12", 6,
         {-30.997f, 163.508f, 358.013f, 327.015f, 521.52f, 490.523f, 685.028f, 654.031f, 848.536f, 1043.041f, 1012.043f,
          1206.548f}},
        {220, "Obertöne 8–15 (Periode 15/8)", 9, {203.91f, 386.314f, 551.318f, 701.955f, 840.528f, 968.826f, 1088.269f}},
        {334, "13-ED 3/1", 9, ed3},
        {347, "Di7 Verminderter Septakkord", 10, {300, 600, 900, 1200}},
    };
    auto e = qivtarn::macheHazz();
    for (const SkalaFall& f : faelle) {
        SCOPED_TRACE(f.zeile);
        EXPECT_STREQ(e->skalaName(f.zeile), f.name);
        EXPECT_EQ(e->skalaKategorie(f.zeile), f.kategorie);
        int n = 0;
        const float* c = e->skalaCents(f.zeile, n);
        // The length has to match before the loop runs, or the index would leave the shorter of
        // the two lists.
        ASSERT_EQ(n, int(f.cents.size()));
        for (int k = 0; k < n; ++k) EXPECT_EQ(c[k], f.cents[size_t(k)]) << k;
    }
    // the two rows described rather than named carry the Maestrel's display text
    EXPECT_STREQ(e->skalaName(144), qivvst::skalaAnzeigeName(144));
    EXPECT_STREQ(e->skalaName(358), qivvst::skalaAnzeigeName(358));
}

TEST(HazzSkalen, Kategorien)
{
    const char* namen[] = {"Klassisch (12 Töne · exakt)",
                           "Welt (Gamelan · Raga · Maqam …)",
                           "Antike (griechische Genera)",
                           "Historisch (Mittelton · wohltemperiert · pythagoreisch)",
                           "Gleichstufig (n-EDO und Auswahlen)",
                           "Rein (Naturtöne · Just Intonation)",
                           "Modern (reguläre Temperamente · MOS · Hobbits)",
                           "Sonstiges",
                           "Fremdklang (Obertöne 7·11·13 · Bohlen-Pierce)",
                           "Konstruktionen (aus Formeln gerechnet)",
                           "Scale Kosmel (Tonleiter-Familien)"};
    auto e = qivtarn::macheHazz();
    // The names below are matched by position, so the order of the categories counts: the number
    // from skalaKategorie is an index into this list.
    ASSERT_EQ(e->anzahlSkalaKategorien(), 11);
    for (int i = 0; i < 11; ++i) EXPECT_STREQ(e->skalaKategorieName(i), namen[i]);
    EXPECT_STREQ(e->skalaKategorieName(11), "");
    EXPECT_STREQ(e->skalaKategorieName(-1), "");
}

// Prints with %g, which drops trailing zeros, so 300.0 becomes "300" and 0.5 stays "0.5". The
// preset descriptions are rebuilt from such texts and must match character for character.
std::string zahl(float v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(v));
    return b;
}

TEST(HazzPresets, NamenWerteBeschreibungen)
{
    const char* namen[72] = {
        "Default: cloud on major", "Soft cloud", "Ice sheet", "Freeze only, no grid", "Grid only, no freeze",
        "Pentatonic hazz", "Minor dusk", "Dorian expanse", "Lydian light", "Hirajoshi garden", "Hijaz caravan",
        "Whole-tone drift", "Phrygian depth", "Sparse lines", "Dense veil", "Slow pull", "Quick snap",
        "Hint of cloud", "Free phase", "Freeze holds", "Mixolydian haze", "Locrian shadow", "Harmonic minor glow",
        "Melodic minor rise", "Open hexatonic", "Hollow hexatonic", "Desert pentatonic", "Blues cloud",
        "Shrine pentatonic", "Iwato stone", "Yo breeze", "Augmented halo", "Diminished lattice", "Tritone fork",
        "Double harmonic bazaar", "Neapolitan dusk", "Persian lamp", "Bronze slendro", "Pelog garden",
        "Evening raga", "Dawn raga", "Rast ascent", "Saba sigh", "Thumb piano grid", "Ranat shimmer",
        "Chromatic snap", "Bebop dominant haze", "Altered veil", "Enigmatic ladder", "Prometheus gleam",
        "Ukrainian dorian expanse", "Lydian dominant spark", "Hungarian minor night", "Faint trace",
        "Endless drone", "Frozen bell", "Sparse sparkle", "Wide spread", "Narrow beam", "Slow tide",
        "Instant lock", "Parallel layer", "Gentle tuner", "Dark pad", "Bright halo", "Loose drift", "Half grid",
        "Held chord", "Moonlit pentatonic", "Free-flow pad", "Quiet backdrop", "Major halo in F"};
    // C Cloud, D Drift, N Snap, H Held, S Scales
    const std::string kat = std::string("CCDCN") + "SSSSSSSS" + "CDNNCCH" + std::string(33, 'S') + "CHNNDNSNNNSSDDHSDCN";
    // One letter per preset, 5 + 8 + 7 + 33 + 19 = 72. A letter too many or too few would shift
    // the later categories against their names.
    ASSERT_EQ(kat.size(), 72u);
    // Full value rows of selected presets. Columns 0, 1, 2 and 6 are freeze, grid, glide in ms and
    // mix, 7 and 8 are the lock and hold switches, and 10 is the scale row: preset 5 ends in 12,
    // the row of "Dur-Pentatonik".
    const std::pair<int, std::vector<float>> bezeichnend[] = {
        {0, {70, 60, 300, 0, 100, 0, 100, 1, 0, 0, 0}},   {5, {75, 80, 500, 20, 100, 0, 100, 1, 0, 0, 12}},
        {12, {95, 60, 1000, 0, 100, -3, 100, 1, 0, 4, 8}}, {18, {75, 55, 600, 0, 100, 0, 90, 0, 0, 0, 0}},
        {19, {100, 60, 500, 0, 100, 0, 100, 1, 1, 0, 0}},  {54, {100, 40, 2000, 10, 100, -2, 100, 1, 1, 7, 0}},
        {56, {60, 100, 80, 0, 8, 2, 100, 1, 0, 0, 0}},     {70, {100, 60, 800, 15, 100, -8, 100, 1, 0, 0, 0}},
        {71, {80, 100, 500, 0, 55, 0, 90, 1, 0, 5, 0}},
    };
    auto e = qivtarn::macheHazz();
    ASSERT_EQ(e->anzahlPresets(), 72);
    std::set<std::vector<float>> verschieden;
    for (int i = 0; i < 72; ++i) {
        SCOPED_TRACE(i);
        const qivtarn::PresetInfo& p = e->preset(i);
        EXPECT_STREQ(p.name, namen[i]);
        EXPECT_STREQ(e->presetName(i), namen[i]);
        // Everything below reads werte up to index 10, so a shorter row must end the test here.
        ASSERT_EQ(p.anzahl, 11);
        const std::string k = p.kategorie;
        // A category text outside the five known ones turns into '?', which the expected letters
        // do not contain, so it fails too.
        const char c = k == "Cloud" ? 'C' : k == "Drift" ? 'D' : k == "Snap" ? 'N' : k == "Held" ? 'H' : k == "Scales" ? 'S' : '?';
        EXPECT_EQ(c, kat[size_t(i)]) << k;
        const float* w = p.werte;
        for (int j = 0; j < 11; ++j) {
            // Presets have to lie inside the parameter's own range, so narrowing a range can make
            // this fail without a change to the presets.
            EXPECT_GE(w[j], e->param(j)->min) << j;
            EXPECT_LE(w[j], e->param(j)->max) << j;
        }
        // Rebuilds the description from the values, so the two cannot drift apart. Preset 18 gives
        // "Freeze 75 - Grid 55 - Glide 600 ms - Mix 90 % - Lock off"; the lock is mentioned only
        // when off and the hold only when on.
        std::string text = "Freeze " + zahl(w[0]) + " - Grid " + zahl(w[1]) + " - Glide " + zahl(w[2]) + " ms - Mix " +
                           zahl(w[6]) + " %";
        if (w[7] < 0.5f) text += " - Lock off";
        if (w[8] >= 0.5f) text += " - Hold on";
        EXPECT_EQ(text, p.beschreibung);
        // A "Held" preset needs the hold switch or a freeze of at least 100; one of them is
        // enough.
        if (std::string(p.kategorie) == "Held") {
            EXPECT_TRUE(w[8] >= 0.5f || w[0] >= 100);
        }
        if (std::string(p.kategorie) == "Snap") {
            EXPECT_GE(w[1], 80);
        }
        verschieden.insert(std::vector<float>(w, w + 11));
    }
    // The set keeps equal rows once, so two presets with the same eleven values would leave fewer
    // than 72 entries, whatever their names.
    EXPECT_EQ(verschieden.size(), 72u);
    for (const auto& [i, werte] : bezeichnend) {
        const qivtarn::PresetInfo& p = e->preset(i);
        EXPECT_EQ(std::vector<float>(p.werte, p.werte + 11), werte) << i;
    }
    // Past either end preset returns a record with an empty name or a count of zero, so callers
    // get an object and not a null pointer.
    EXPECT_STREQ(e->preset(72).name, "");
    EXPECT_EQ(e->preset(-1).anzahl, 0);
    EXPECT_STREQ(e->presetName(72), "");
}

// A "Scales" row names the scale it picks.
TEST(HazzPresets, SkalenZeilenTreffenIhreSkala)
{
    const std::pair<int, const char*> paare[] = {
        {6, "Moll natürlich (Äolisch)"}, {7, "Dorisch"}, {9, "Hirajoshi (Japan)"}, {10, "Ableton/Maqam Hijaz"},
        {11, "Ganzton (Messiaen 1)"}, {22, "Moll harmonisch"}, {29, "Iwato (Japan)"}, {37, "Ableton/Indonesian Slendro"},
        {45, "Chromatisch"}, {52, "Zigeuner-Moll (Ungarisch-Moll)"}, {68, "Moll-Pentatonik"}};
    auto e = qivtarn::macheHazz();
    // Goes from the preset through its scale row to the name: preset 9 must point to a row called
    // "Hirajoshi (Japan)", as row 17 is. Moving rows in the scale table without renumbering the
    // presets shows up here.
    for (auto [i, name] : paare) EXPECT_STREQ(e->skalaName(int(e->preset(i).werte[10])), name) << i;
}

TEST(HazzPresets, JederKlingtAufEinemAkkord)
{
    for (int i = 0; i < 72; ++i) {
        // A new engine per preset, so sound left from the one before cannot hide a silent preset.
        Engine g;
        g.e->ladePreset(i);
        int64_t t = 0;
        const auto aus = g.spiele(kRate, akkord, t);
        EXPECT_GT(rms(aus, size_t(kRate)), 0.01) << g.e->presetName(i);
    }
}

} // namespace
