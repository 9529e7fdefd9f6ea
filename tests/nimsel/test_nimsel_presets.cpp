// The Nimsel factory presets through the engine's factory.
#include "PresetAbstand.h"
#include "NimselInstrument.h"
#include "Analyse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace nmtest;

namespace {

// Checks the presets of the engine that macheNimselInstrument builds, first as stored data, then
// by what loading one changes, and last by rendered sound. kErwartet holds the names by category
// in table order, so a preset's index is the number of names before it: 17 Pads and 18 Keys put
// Mono Sub at 35 and Clocked Wobble at 41. Other tests use such indices directly, so moving a row
// means changing them too. No engine is shared between tests, which keeps a loaded preset or a
// changed parameter out of the next test.
const std::vector<std::pair<std::string, std::vector<std::string>>> kErwartet = {
    {"Pads", {"Slow Tide", "Glass Breath", "Dust Choir", "Low Cathedral", "Velvet Hour", "Folded Choir",
              "Reed Breath", "Stacked Octaves", "Amber Drift", "Moon Pool", "Ash Veil", "Hollow Dawn",
              "Rust Lagoon", "Pale Lantern", "Satin Fog", "Octave Mist", "Brass Horizon"}},
    {"Keys", {"Round Bell", "Felt Pluck", "Reverse Marimba", "Warm Tines", "Glass Piano", "Music Box",
              "Rubber Clav", "Hollow Vibes", "Organ Fifths", "Dream Kelmet", "Soft Organ", "Pluck Piano",
              "Tine Rain", "Cedar Clav", "Lantern Keys", "Pabble Dust", "Chapel Reed", "Midnight EP"}},
    {"Bass", {"Mono Sub", "Acid Shark", "Fold Growl", "Round Sub", "Pressure Drop", "Brovane Rubber",
              "Clocked Wobble", "Gravel Walk", "Honk Bass", "Tar Pit", "Pulse Engine", "Velvet Sub",
              "Rubber Fifth", "Cave Fold", "Pulse Cellar", "Saw Tank"}},
    {"Lead", {"Silver Line", "Stacked Square", "Phase Cry", "Shark Fin", "Wire Whistle", "Square Siren",
              "Choir Lead", "Vox Beam", "Super Stack", "Solar Flare", "Cloud Flute", "Neon Comet",
              "Glass Trumpet", "Fifth Ladder", "Pinch Whistle", "Bit Violin"}},
    {"Motion", {"Loop Tremor", "Pitched Loop", "Wander Filter", "Spin Pan", "Clock Gate", "Pan Orbit",
                "Square Steps", "Random Walker", "Ring Sizzle", "Tidal Drive", "Breathing Wall", "Stutter Glass",
                "Sweep Machine", "Spiral Steps", "Breathing Pulse", "Wobble Choir", "Tilt Orbit"}},
    {"Texture", {"Tape Ghost", "Scatter Rain", "Noise Drift", "Self Singer", "Hiss Garden", "Pressure Cluster",
                 "Static Choir", "Spark Garden", "Cobweb", "Rusted Wind", "Ash Meadow", "Wire Rain", "Dim Static"}},
    {"Bells", {"Temple Bell", "Iron Bell", "Gamelan Plate", "Bowl Ring", "Anvil Chime", "Crystal Rain",
               "Dark Tubular", "Glass Carillon", "Music Tines", "Moon Gong", "Sleigh Crystal"}},
    {"FX", {"Slow Riser", "Impact Hull", "Laser Zap", "Alien Radio", "Machine Drone", "Falling Tape", "Heartbeat",
            "Gravity Well", "Tape Stop Hit", "Sonar Sweep", "Boiling Tar"}},
    {"Plucks", {"Copper Pluck", "Kalimba Drop", "Muted Harp", "Spark Strings", "Rubber Harp", "Bamboo Tap",
                "Zither Snap", "Sine Droplet", "Koto Fold", "Banjo Spark"}},
};

// One running index crosses all categories, so a name added, dropped or moved shifts everything
// after it and the first mismatch marks the place.
TEST(NimselPresets, NamenUndKategorienInTabellenfolge)
{
    auto e = qivtarn::macheNimselInstrument();
    ASSERT_EQ(e->anzahlPresets(), 129);
    int i = 0;
    for (const auto& [kategorie, namen] : kErwartet)
        for (const std::string& name : namen) {
            const qivtarn::PresetInfo* p = e->preset(i);
            // The lines below dereference p, so a missing preset has to end the test here.
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(name, p->name) << i;
            EXPECT_EQ(kategorie, p->kategorie) << i;
            EXPECT_EQ(name, e->presetName(i));
            EXPECT_EQ(p->anzahl, 88);
            ASSERT_NE(p->beschreibung, nullptr);
            // At least 21 bytes, which rules out an empty or token description.
            EXPECT_GT(std::string(p->beschreibung).size(), 20u) << name;
            ++i;
        }
    // Closes the count from the other side: a kErwartet shorter than the engine's table would pass
    // every check in the loop and be caught only here.
    EXPECT_EQ(i, 129);
}

// A preset is its listed changes on top of the start values. Both presets are compared in all 88
// rows, so a change that is not listed fails as surely as a wrong one.
TEST(NimselPresets, DieZweiVorgegebenenGenau)
{
    using Aend = std::map<std::string, float>;
    const std::pair<int, Aend> faelle[] = {
        {0, {{"v2wave", 0}, {"v3wave", 3}, {"v4wave", 0}, {"v5wave", 3}, {"osclev", 0.45f}, {"cutoff", 1800},
             {"reso", 0.15f}, {"aatt", 900}, {"adec", 1500}, {"arel", 2500}, {"rvamt", 0.7f}, {"rvmix", 0.3f},
             {"spread", 0.9f}, {"drift", 0.35f}, {"pmode", 4}, {"gain", -10.7f}}},
        {35, {{"v1wave", 4}, {"v2wave", 4}, {"v3wave", 4}, {"v4wave", 4}, {"v5wave", 4}, {"sublev", 0.5f},
              {"subshape", 1}, {"cutoff", 700}, {"reso", 0.1f}, {"aatt", 2}, {"asus", 0.9f}, {"arel", 150},
              {"rvmix", 0}, {"pmode", 5}, {"glide", 0.25f}, {"gain", -20.7f}}},
    };
    auto e = qivtarn::macheNimselInstrument();
    for (const auto& [index, aend] : faelle) {
        const qivtarn::PresetInfo* p = e->preset(index);
        ASSERT_NE(p, nullptr);
        for (int k = 0; k < 88; ++k) {
            const std::string id = e->param(k)->id;
            const auto it = aend.find(id);
            // Preset 0 lists cutoff, so 1800 is expected there; it does not list v1wave, so that
            // row must equal the parameter's own start value.
            const float erwartet = it != aend.end() ? it->second : e->param(k)->start;
            // Exact float comparison works because nothing is computed: the literals and the
            // stored values must be the same floats.
            EXPECT_EQ(p->werte[k], erwartet) << p->name << " " << id;
        }
    }
    EXPECT_STREQ(e->preset(0)->beschreibung, "Five detuned saws behind a soft lowpass, wide plate reverb.");
    EXPECT_STREQ(e->preset(41)->beschreibung,
                 "A square LFO locked to the host tempo chops the cutoff on beat: a classic wobble bass.");
}

TEST(NimselPresets, WerteImBereichUndStufenGanz)
{
    auto e = qivtarn::macheNimselInstrument();
    for (int i = 0; i < e->anzahlPresets(); ++i) {
        const qivtarn::PresetInfo* p = e->preset(i);
        for (int k = 0; k < p->anzahl; ++k) {
            const qivtarn::ParamInfo* r = e->param(k);
            // Written as two comparisons that must both hold, so a NaN fails as well.
            EXPECT_TRUE(p->werte[k] >= r->min && p->werte[k] <= r->max) << p->name << " " << r->id;
            // For parameters whose kind is not 0 the value must be whole: 4 passes, 4.5 does not.
            if (e->paramArt(k) != 0) {
                EXPECT_EQ(p->werte[k], std::floor(p->werte[k])) << p->name << " " << r->id;
            }
        }
    }
}

// Indices run from 0 to 128. Outside them presetName gives an empty string rather than null, while
// preset gives null, so callers must test the two differently.
TEST(NimselPresets, GrenzenWerdenGeprueft)
{
    auto e = qivtarn::macheNimselInstrument();
    EXPECT_STREQ(e->presetName(-1), "");
    EXPECT_STREQ(e->presetName(129), "");
    EXPECT_EQ(e->preset(-1), nullptr);
    EXPECT_EQ(e->preset(129), nullptr);
    // Loading outside the range must be harmless; the tempo read afterwards still has its 120.
    e->ladePreset(129);
    e->ladePreset(-5);
    EXPECT_EQ(e->kernWert("bpm", 0), 120.0);
}

TEST(NimselPresets, LadenLaesstFolgeUndStimmungInRuhe)
{
    auto e = qivtarn::macheNimselInstrument();
    setze(*e, "follow", 0);
    setze(*e, "tuning", 1);
    // 432 is chosen to differ from 440: if loading a preset turned follow on, the reference pitch
    // read below would no longer be 440.
    e->setzeKammerton(432);
    e->ladePreset(35);
    e->note(an(69, 127, 0.5f), 0);
    float l[64], r[64];
    e->rechne(l, r, 64);
    // follow stays off (440 in use) and per-note tuning stays on
    EXPECT_EQ(e->kammertonWirksam(), 440.0);
    // The note carries an offset of half a semitone, so voice 0 must run at 440 * 2^(0.5/12),
    // about 452.89 Hz. With tuning lost it would be 440.
    EXPECT_NEAR(e->kernWert("vf", 0), hz(69.5), 1e-6);
}

// What each category promises, checked on every preset of it.
TEST(NimselPresets, KategorienHaltenIhrVersprechen)
{
    auto e = qivtarn::macheNimselInstrument();
    // The index goes straight into werte without a check, so id must name one of the preset's 88
    // rows.
    auto wert = [&](const qivtarn::PresetInfo* p, const char* id) { return p->werte[e->paramIndex(id)]; };
    for (int i = 0; i < e->anzahlPresets(); ++i) {
        const qivtarn::PresetInfo* p = e->preset(i);
        const std::string k = p->kategorie;
        if (k == "Pads") {
            EXPECT_GE(wert(p, "aatt"), 300.0f) << p->name << ": a pad swells in";
        }
        if (k == "Bells" || k == "Plucks") {
            EXPECT_LE(wert(p, "asus"), 0.2f) << p->name << ": struck sounds decay";
        }
        if (k == "Plucks") {
            EXPECT_LE(wert(p, "aatt"), 1.0f) << p->name << ": a pluck starts at once";
        }
        if (k == "Bass" || k == "Lead") {
            // Mono Sub, with pmode 5, passes; the bound is the lowest pmode accepted here, not the
            // only one.
            EXPECT_GE(wert(p, "pmode"), 4.0f) << p->name << ": one line at a time";
        }
        if (k == "Bass") {
            EXPECT_LE(wert(p, "cutoff"), 2500.0f) << p->name;
        }
        if (k == "Motion") {
            // One source is enough. The loops count when above 0, the depths when different from
            // 0, so a negative depth counts as movement too.
            const bool bewegt = wert(p, "aloop") > 0 || wert(p, "mloop") > 0 || wert(p, "lcut") != 0 ||
                                wert(p, "lspr") != 0 || wert(p, "lpd") != 0 || wert(p, "lfold") != 0 ||
                                wert(p, "ldrmix") != 0 || wert(p, "lfxcol") != 0;
            EXPECT_TRUE(bewegt) << p->name << ": something moves on its own";
        }
    }
}

class JedesPreset : public ::testing::TestWithParam<int> {};

TEST_P(JedesPreset, KlingtEndlichUndHoerbar)
{
    const int i = GetParam();
    auto e = qivtarn::macheNimselInstrument();
    e->ladePreset(i);
    e->note(an(60, 100), 0);
    std::vector<float> L, R;
    // 72000 frames are 1.5 s at 48000 Hz. The note is never released, so slow attacks get the
    // whole time to become audible.
    rendere(*e, 72000, L, &R);
    double spitze = 0;
    for (size_t k = 0; k < L.size(); ++k) {
        // Checked before the peak is updated, because std::max would pass over a NaN here and
        // leave the peak looking normal.
        ASSERT_TRUE(std::isfinite(L[k]) && std::isfinite(R[k])) << e->presetName(i) << " at " << k;
        spitze = std::max({spitze, double(std::fabs(L[k])), double(std::fabs(R[k]))});
    }
    EXPECT_GT(spitze, 0.01) << e->presetName(i);
    // 0.8913 is a level of -1 dB, the ceiling for either channel; the floor of 0.01 above is -40
    // dB.
    EXPECT_LE(spitze, 0.8913) << e->presetName(i);
}

// Range excludes its end, so this runs 0 to 128, one test per preset. The end must follow the
// number of presets, or new ones stay unrendered.
INSTANTIATE_TEST_SUITE_P(Alle, JedesPreset, ::testing::Range(0, 129));

} // namespace

// Every factory preset is a sound of its own: no two lie nearer than 1.5 dB in
// band levels and envelope.
TEST(NimselPresets, KeineZweiKlingenGleich)
{
    // Hands over a way to build engines instead of one engine, so the comparison can start from
    // fresh ones.
    presetabstand::pruefeVerschieden([] { return qivtarn::macheNimselInstrument(); });
}
