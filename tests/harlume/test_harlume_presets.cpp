// The 83 factory presets: order, the rows the sound design fixes, ranges,
// and every preset rendered.
#include "PresetAbstand.h"
#include "HarlumeInstrument.h"
#include "Analyse.h"
#include "HarlumeInstrument.h"
#include "HarlumeTabellen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace qivtarn;

namespace {

// Compares the factory presets with the values the sound design fixes, then renders them to check
// that they sound and differ. The rows here are in preset order, so row i must describe
// kPresets[i]; the tests of single sounds look presets up by name instead. Much of the checking
// reads the 960-entry table by position, in blocks of 64 partials: six spectra from 0, six
// envelope blocks from 384 with times and levels in turn, release times from 768. The last 128
// entries, from 832, are the formant curve. The rendering tests come last and go through the whole
// instrument.
const char* const kNamen[83][2] = {
    {"Glass Harmonica", "Glass"}, {"Crystal Pad", "Glass"}, {"Ice Chime", "Glass"}, {"Frost Organ", "Glass"},
    {"Singing Bowl", "Glass"}, {"Whistle Glass", "Glass"},
    {"Ah Choir", "Vowels"}, {"Oo Choir", "Vowels"}, {"Vowel Sweep", "Vowels"}, {"Talk Wah", "Vowels"},
    {"Ee Choir", "Vowels"}, {"Random Vowels", "Vowels"},
    {"Tubular Bell", "Bells"}, {"Music Box", "Bells"}, {"Gong Wash", "Bells"}, {"Vibra Mallet", "Bells"},
    {"Hand Bell", "Bells"}, {"Thumb Piano", "Bells"},
    {"Slow Shimmer", "Clouds"}, {"Drift Cloud", "Clouds"}, {"Morph Choir Cloud", "Clouds"},
    {"Spectral Tide", "Clouds"}, {"Rising Morph", "Clouds"}, {"Pulse Cloud", "Clouds"},
    {"Soft Piano", "Keys"}, {"E-Organ", "Keys"}, {"Pluck Harp", "Keys"}, {"Tine Keys", "Keys"},
    {"Dry Clav", "Keys"}, {"Wood Bars", "Keys"},
    {"Odd Bass", "Bass & Lead"}, {"Hollow Sub", "Bass & Lead"}, {"Formant Lead", "Bass & Lead"},
    {"Bright Lead", "Bass & Lead"}, {"Saw Bass", "Bass & Lead"}, {"Pulse Lead", "Bass & Lead"},
    {"Growl Bass", "Bass & Lead"},
    {"Resyn Bell", "Resynth"}, {"Resyn Chime", "Resynth"}, {"Resyn Pipe Organ", "Resynth"},
    {"Resyn Aah Voice", "Resynth"}, {"Resyn Strings", "Resynth"}, {"Resyn Brass", "Resynth"},
    {"Resyn Pad", "Resynth"}, {"Resyn Flute", "Resynth"},
    {"Full Organ", "Organs"}, {"Flute Organ", "Organs"}, {"Reed Organ", "Organs"}, {"Church Pipes", "Organs"},
    {"Rock Organ", "Organs"}, {"Jazz Organ", "Organs"}, {"Positive Organ", "Organs"}, {"Squeeze Box", "Organs"},
    {"String Ensemble", "Strings"}, {"Solo Violin", "Strings"}, {"Cello Low", "Strings"}, {"Pizzicato", "Strings"},
    {"Slow Strings", "Strings"}, {"Marcato Strings", "Strings"}, {"Spiccato Strings", "Strings"},
    {"Chamber Strings", "Strings"},
    {"Brass Section", "Brass & Reeds"}, {"Trumpet Lead", "Brass & Reeds"}, {"French Horn", "Brass & Reeds"},
    {"Clarinet", "Brass & Reeds"}, {"Oboe", "Brass & Reeds"}, {"Sax Growl", "Brass & Reeds"},
    {"Muted Trumpet", "Brass & Reeds"}, {"Synth Brass Stack", "Brass & Reeds"},
    {"Warm Pad", "Pads"}, {"Evolving Pad", "Pads"}, {"Choir Pad", "Pads"}, {"Glass Pad", "Pads"},
    {"Sweep Pad", "Pads"}, {"Dark Pad", "Pads"}, {"Hollow Pad", "Pads"}, {"Air Pad", "Pads"},
    {"Granular Dust", "Textures"}, {"Metal Rain", "Textures"}, {"Whisper Wind", "Textures"},
    {"Sub Drone", "Textures"}, {"Metal Fog", "Textures"}, {"Rumble Bed", "Textures"}};

// Gives -1 for an unknown name. The callers use the result as an index at once, so a name asked
// for must be in kPresets, spelled exactly alike.
int finde(const char* name)
{
    for (int i = 0; i < 83; ++i)
        if (std::string(harlume::kPresets[i].name) == name) return i;
    return -1;
}

// Finds the parameter's row by id and takes the preset's value at the same place. That works only
// for ids among the first 38 rows, since werte holds no more.
float g(const HarlumePresetInfo& p, const char* id)
{
    return p.werte[gen::suchParam(harlume::kParam, 1000, id)];
}

} // namespace

TEST(HarlumePresets, NamenUndKategorien)
{
    std::set<std::string> texte;
    for (int i = 0; i < 83; ++i) {
        EXPECT_STREQ(harlume::kPresets[i].name, kNamen[i][0]) << i;
        EXPECT_STREQ(harlume::kPresets[i].kategorie, kNamen[i][1]) << i;
        // Has to stop the test, since building a string from a null pointer is undefined.
        ASSERT_NE(harlume::kPresets[i].beschreibung, nullptr);
        const std::string t = harlume::kPresets[i].beschreibung;
        EXPECT_GT(t.size(), 30u) << i;
        EXPECT_EQ(t.back(), '.') << i;
        texte.insert(t);
    }
    // Equal texts collapse in the set, so 83 entries mean that no description is used twice.
    EXPECT_EQ(texte.size(), 83u);
}

TEST(HarlumePresets, GlassHarmonica)
{
    const HarlumePresetInfo& p = harlume::kPresets[finde("Glass Harmonica")];
    const std::pair<const char*, float> werte[] = {{"velsens", 0.5f}, {"stretch", 0.00008f}, {"drift", 4},
                                                   {"spread", 0.7f},  {"aatk", 120},         {"arel", 900},
                                                   {"gain", 4.74f},   {"voices", 8},         {"bend", 2},
                                                   {"cutoff", 8000},  {"morph", 0},          {"asus", 1}};
    for (auto [id, v] : werte) EXPECT_FLOAT_EQ(g(p, id), v) << id;
    const float* t = p.tabelle;
    // The first spectrum is the soft one, the second the loud one with more overtones: the second
    // partial stands at 0.1 in one and 0.38 in the other.
    const float soft[4] = {1, 0.1f, 0.02f, 0}, laut[6] = {1, 0.38f, 0.17f, 0.08f, 0.04f, 0.02f};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(t[k], soft[k]);
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(t[64 + k], laut[k]);
    EXPECT_NEAR(t[64 + 6], 0.01, 0.0005);
    // 256 entries are the four remaining spectra, which this sound leaves empty.
    for (int k = 0; k < 256; ++k) EXPECT_EQ(t[128 + k], 0);
    EXPECT_FLOAT_EQ(t[384], 260);
    EXPECT_FLOAT_EQ(t[385], 330);
    EXPECT_FLOAT_EQ(t[512], 100);
    EXPECT_FLOAT_EQ(t[576], 1);
    EXPECT_FLOAT_EQ(t[640], 100);
    EXPECT_FLOAT_EQ(t[704], 1);
    EXPECT_FLOAT_EQ(t[768], 900);
    // Higher partials die away sooner, following 900 / (1 + 0.08 * k): 900 / 1.08 = 833.3 for the
    // second partial and 900 / 1.16 = 775.9 for the third.
    EXPECT_NEAR(t[769], 833.3, 0.05);
    EXPECT_NEAR(t[770], 775.9, 0.05);
    // A formant curve of all ones colours nothing.
    for (int i = 832; i < 960; ++i) EXPECT_EQ(t[i], 1);
}

TEST(HarlumePresets, AhChoir)
{
    const HarlumePresetInfo& p = harlume::kPresets[finde("Ah Choir")];
    const std::pair<const char*, float> werte[] = {{"velsens", 0.5f}, {"hlo", 4},    {"hhi", 4},
                                                   {"drift", 6},      {"spread", 0.75f}, {"aatk", 200},
                                                   {"arel", 550},     {"gain", 10.57f}, {"fdepth", 0}};
    for (auto [id, v] : werte) EXPECT_FLOAT_EQ(g(p, id), v) << id;
    const float* F = p.tabelle + 832;
    // Below the first formant the curve rests on a floor of 0.06. The peaks further up are checked
    // at single places, and each tolerance is 5 percent of the expected value.
    for (int i = 0; i < 69; ++i) EXPECT_NEAR(F[i], 0.06, 0.003) << i;
    EXPECT_NEAR(F[79], 1.0, 0.05);
    EXPECT_NEAR(F[86], 1.0, 0.05);
    EXPECT_NEAR(F[100], 0.70, 0.035);
    EXPECT_NEAR(F[105], 0.40, 0.02);
}

TEST(HarlumePresets, ResynBell)
{
    const HarlumePresetInfo& p = harlume::kPresets[finde("Resyn Bell")];
    const float* t = p.tabelle;
    // The seventh partial is silent. Its tolerance of 0.02 * 0 is zero as well, so the table must
    // hold an exact 0 there.
    const double a[8] = {1, 0.7998, 0.55, 0.5987, 0.3496, 0.2986, 0, 0.2183};
    for (int k = 0; k < 8; ++k)
        for (int b = 1; b <= 5; ++b) EXPECT_NEAR(t[64 * b + k], a[k], 0.02 * a[k]) << b << " " << k;
    // The soft spectrum is the loud one darkened towards the top: the eighth partial keeps exp(-7
    // / 8) = 0.417 of its level, 0.218 becoming 0.091.
    for (int k = 0; k < 64; ++k) EXPECT_NEAR(t[k], t[64 + k] * std::exp(-k / 8.0), 1e-6);
    // Partial 6 is left out because it is silent and has no measured envelope; it is checked on
    // its own further down.
    for (int k : {0, 1, 2, 3, 4, 5, 7}) {
        EXPECT_NEAR(t[384 + k], 2.8, 0.14) << k;
        EXPECT_NEAR(t[512 + k], 798, 40) << k;
        EXPECT_NEAR(t[640 + k], 3192, 160) << k;
    }
    EXPECT_LT(t[704 + 7], t[704 + 0]); // highs first to go
    // The silent partial keeps the plain envelope, one value from each of the six blocks: attack
    // time and level, then time and level of both decays.
    const float stumm[6] = {10, 1, 200, 0.8f, 800, 0.6f};
    for (int j = 0; j < 6; ++j) EXPECT_EQ(t[384 + 64 * j + 6], stumm[j]) << j;
    for (int k = 0; k < 64; ++k) EXPECT_EQ(t[768 + k], 300);
}

TEST(HarlumePresets, NamenTreu)
{
    // Returns a copy of the preset, since a plain auto return type drops the reference. Binding
    // one to pc below keeps that copy alive to the end of the test.
    auto p = [](const char* n) { return harlume::kPresets[finde(n)]; };
    // -1 silences the even partials completely, which gives the sound its name; the kernel's own
    // test covers the effect.
    EXPECT_EQ(g(p("Odd Bass"), "evenodd"), -1);
    EXPECT_NE(g(p("Vowel Sweep"), "fdepth"), 0);
    EXPECT_EQ(g(p("Vowel Sweep"), "fmode"), 0);
    EXPECT_EQ(g(p("Random Vowels"), "fshape"), 2);
    EXPECT_EQ(g(p("Evolving Pad"), "morph"), 1);
    EXPECT_EQ(g(p("Rising Morph"), "mloop"), 0);
    EXPECT_EQ(g(p("Metal Rain"), "hrange"), 1);
    EXPECT_LT(g(p("Sub Drone"), "octave"), 0);
    // Pulse Cloud pulses: looping partial envelopes that fall deep within a step
    const HarlumePresetInfo& pc = p("Pulse Cloud");
    EXPECT_NE(g(pc, "loop"), 0);
    EXPECT_LT(pc.tabelle[704], 0.2f);
    EXPECT_LT(pc.tabelle[640], 200);
}

TEST(HarlumePresets, WerteImBereichUndVerschieden)
{
    for (int i = 0; i < 83; ++i) {
        const HarlumePresetInfo& p = harlume::kPresets[i];
        // Both counts are settled before the loops read 38 and 960 entries through them.
        ASSERT_EQ(p.anzahl, 38);
        ASSERT_EQ(p.tabAnzahl, 960);
        for (int j = 0; j < 38; ++j) {
            EXPECT_GE(p.werte[j], harlume::kParam[j].kopf.min) << p.name << " " << j;
            EXPECT_LE(p.werte[j], harlume::kParam[j].kopf.max) << p.name << " " << j;
        }
        for (int j = 0; j < 960; ++j) ASSERT_TRUE(std::isfinite(p.tabelle[j]) && std::fabs(p.tabelle[j]) <= 1e6);
        // Compares with the earlier presets only, so each pair is met once, 3403 in all. Two
        // presets may share their values or their table; only both together make them equal.
        for (int k = 0; k < i; ++k) {
            const HarlumePresetInfo& q = harlume::kPresets[k];
            const bool gleich = std::equal(p.werte, p.werte + 38, q.werte) && std::equal(p.tabelle, p.tabelle + 960, q.tabelle);
            EXPECT_FALSE(gleich) << p.name << " = " << q.name;
        }
    }
}

TEST(HarlumePresets, JedesPresetKlingt)
{
    auto e = macheHarlumeInstrument();
    for (int i = 0; i < 83; ++i) {
        // One instrument plays all the presets in turn. It is prepared again for each, with 512 as
        // the block length that rendere never exceeds.
        e->vorbereiten(512);
        e->ladePreset(i);
        std::vector<float> L, R;
        float l[512], r[512];
        auto rendere = [&](int n) {
            while (n > 0) {
                // 96000 samples become 187 full blocks and a last one of 256.
                const int k = n < 512 ? n : 512;
                e->rechne(l, r, k);
                L.insert(L.end(), l, l + k);
                R.insert(R.end(), r, r + k);
                n -= k;
            }
        };
        Note an{}, aus{};
        an.art = Note::An;
        an.staerke = 100;
        aus.art = Note::Aus;
        an.hoehe = aus.hoehe = 60;
        e->note(an, 0);
        rendere(96000);
        e->note(aus, 0);
        rendere(4800);
        // Taken over two seconds of held note and the first 100 ms of its release.
        const double c3 = nmtest::rms(L, 0, L.size());
        // an eight-note phrase, overlapping
        const int phrase[8] = {48, 55, 60, 64, 67, 72, 76, 79};
        for (int j = 0; j < 8; ++j) {
            an.hoehe = uint8_t(phrase[j]);
            e->note(an, 0);
            rendere(7200);
            // A key is let go two steps after its own, so each of the first six is held for 3 *
            // 7200 samples, 450 ms, and up to three sound together. The last two, 76 and 79, stay
            // held through the final 9600 samples until allesAus.
            if (j >= 2) {
                aus.hoehe = uint8_t(phrase[j - 2]);
                e->note(aus, 0);
            }
        }
        rendere(9600);
        // The phrase starts after the held note and its release, at sample 100800.
        const size_t ab = 96000 + 4800;
        const double satz = nmtest::rms(L, ab, L.size());
        float spitze = 0;
        for (size_t s = 0; s < L.size(); ++s) {
            // Must be checked apart from the peak: std::max keeps spitze when it meets a NaN, so
            // the limit below would not notice one.
            ASSERT_TRUE(std::isfinite(L[s]) && std::isfinite(R[s])) << harlume::kPresets[i].name;
            spitze = std::max({spitze, std::fabs(L[s]), std::fabs(R[s])});
        }
        EXPECT_LE(spitze, 1.0f) << harlume::kPresets[i].name;
        EXPECT_GT(c3, 1e-3) << harlume::kPresets[i].name;
        EXPECT_GT(satz, 1e-3) << harlume::kPresets[i].name;
        e->allesAus();
    }
}

// Every factory preset is a sound of its own: no two lie nearer than 1.5 dB in
// band levels and envelope.
TEST(HarlumePresets, KeineZweiKlingenGleich)
{
    // Passes a way to make instruments rather than one instrument, so the comparison can build its
    // own.
    presetabstand::pruefeVerschieden([] { return qivtarn::macheHarlumeInstrument(); });
}
