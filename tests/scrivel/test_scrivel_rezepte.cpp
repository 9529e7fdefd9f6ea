// Factory recipes, the table filler and the 75 factory sounds.
#include "Hilfe.h"
#include "ScrivelRezepte.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

using namespace qivtarn::scrivel;
using namespace scrivel_test;

namespace {

// One expected value of a recipe at one cell and time. zelle counts from 0, so the harmonic number
// is zelle + 1: saw at cell 3 gives 1/4, triangle at cell 2 gives 1/9, and square at cell 1, an
// even harmonic, gives 0.
struct Punkt {
    const char* rezept;
    int zelle;
    double ms, t;
    int was; // 0 amplitude, 1 ratio
    double wert;
};

// One spot value per recipe, worked out from its formula by hand.
const Punkt kPunkte[] = {
    {"glass", 0, 0, 0, 1, 1.0},
    {"bell", 1, 0, 0, 0, 1.0},
    {"choir", 0, 0, 0, 0, 0.01500000095871052},
    {"organ", 9, 0, 0, 1, 12},
    {"organ", 10, 0, 0, 1, 16},
    {"organ", 0, 0, 0, 0, 0.6},
    {"string", 2, 0, 0, 1, 3.0033731036952434},
    {"brass", 0, 0, 0, 0, 0.29622886907344315},
    {"glide", 5, 0, 0, 0, 0.24092878389712116},
    {"rainbow", 31, 0, 0, 1, 28.33314233850985},
    {"pad", 24, 0, 0.5, 1, 25},
    {"pad", 0, 0, 0, 0, 0.8744609609667905},
    {"metal", 0, 0, 0, 1, 1},
    {"bass", 0, 0, 0, 1, 1.1},
    {"pluck_soft", 1, 0, 0, 0, 0.25},
    {"pluck_bright", 3, 0, 0, 0, 0.25},
    {"clarinet", 16, 0, 0, 1, 2},
    {"sawsweep", 1, 0, 0, 0, 0.25},
    {"siren", 3, 0, 0, 1, 2},
    {"cloud", 0, 0, 0, 1, 7.554493841162184},
    {"marimba", 1, 0, 0, 1, 4},
    {"bowed", 0, 200, 0, 0, 0.9924103518916769},
    {"saw", 3, 0, 0, 0, 0.25},
    {"square", 1, 0, 0, 0, 0},
    {"triangle", 2, 0, 0, 0, 1.0 / 9},
    {"pluck", 0, 0, 0, 0, 1},
    {"swell", 0, 0, 0, 0, 0.15},
    {"hollow", 0, 0, 0, 0, 0.23733604801124164},
    {"sweep", 0, 0, 0, 0, 0.618671053718672},
    {"stretch", 9, 0, 0, 1, 10.44030650891055},
    {"rise", 0, 0, 0, 0, 1},
};

TEST(ScrivelRezepte, SpotValues)
{
    std::set<std::string> gesehen;
    for (const Punkt& p : kPunkte) {
        const Rezept* r = rezeptSuchen(p.rezept);
        ASSERT_NE(r, nullptr) << p.rezept;
        // Filled with -1, which none of the expected values equals, so an output that the recipe
        // leaves unwritten shows up.
        double o[2] = {-1, -1};
        r->fuellen(p.zelle, 0, p.ms, p.t, o);
        EXPECT_NEAR(o[p.was], p.wert, 1e-12) << p.rezept << " cell " << p.zelle;
        gesehen.insert(p.rezept);
    }
    EXPECT_EQ(gesehen.size(), 28u); // every name; "bell" serves both lists
}

TEST(ScrivelRezepte, LookupOrderAndUnknownNames)
{
    EXPECT_EQ(rezeptSuchen(nullptr), nullptr);
    EXPECT_EQ(rezeptSuchen("nope"), nullptr);
    const Rezept* bell = rezeptSuchen("bell");
    // Compares addresses, not names. "bell" stands in both lists, and the lookup must return the
    // entry in kWerk, whose frame count and hop the factory sounds rely on.
    ASSERT_EQ(bell, &kWerk[1]);
    EXPECT_EQ(bell->frames, 256);
    EXPECT_EQ(bell->hopMs, 20);
    // The eighth example is the factory bell.
    EXPECT_EQ(rezeptSuchen(kBsp[7].name), bell);
    EXPECT_EQ(rezeptSuchen("rise"), &kBsp[9]);
}

TEST(ScrivelRezepte, EveryRecipeNormalisesToItsLoudestFrame)
{
    // Two tables of 512 rows with 64 floats take 256 KB, so the table lives on the heap and not on
    // the stack.
    auto tab = std::make_unique<Tab>();
    std::vector<const Rezept*> alle;
    for (const Rezept& r : kWerk) alle.push_back(&r);
    for (const Rezept& r : kBsp) alle.push_back(&r);
    for (const Rezept* r : alle) {
        // Recipes without a frame count of their own are tried with 128 frames and a hop of 10.
        const int frames = r->frames > 0 ? r->frames : 128;
        const double hop = r->frames > 0 ? r->hopMs : 10;
        werkFuellen(*tab, 1, r, frames, hop);
        double groesste = 0;
        for (int i = 0; i < frames; ++i) {
            double s = 0;
            for (int c = 0; c < 32; ++c) {
                ASSERT_GE(tab->amp[1][i][c], 0.0f);
                ASSERT_GE(tab->ratio[1][i][c], 0.0f);
                ASSERT_LE(tab->ratio[1][i][c], 64.0f);
                s += tab->amp[1][i][c];
            }
            groesste = std::fmax(groesste, s);
        }
        // Only the loudest frame sums to 1. Quieter frames keep their level relative to it, so the
        // loudness course of the recipe survives.
        EXPECT_NEAR(groesste, 1.0, 1e-5) << r->name;
        for (int i = frames; i < 512; ++i)
            for (int c = 0; c < 32; ++c) ASSERT_EQ(tab->amp[1][i][c], 0.0f);
    }
    // One frame: position 0 only, and a missing recipe leaves the table.
    werkFuellen(*tab, 0, rezeptSuchen("swell"), 1, 10);
    double summe = 0;
    for (int n = 1; n <= 32; ++n) summe += std::pow(double(n), -2.6);
    // The spot value of swell at cell 0 is 0.15, but a factor common to all cells cancels in the
    // normalisation. What remains is 1 over the sum of n^-2.6.
    EXPECT_NEAR(tab->amp[0][0][0], 1 / summe, 1e-6);
    // A value written by hand shows whether the call with a null recipe touches the table.
    tab->amp[0][0][0] = 0.5f;
    werkFuellen(*tab, 0, nullptr, 10, 10);
    EXPECT_EQ(tab->amp[0][0][0], 0.5f);
}

TEST(ScrivelRezepte, FactoryTablesOfEverySound)
{
    auto tab = std::make_unique<Tab>();
    // These sounds carry their own frame count and hop. All others have 0 in their row and take
    // both from recipe A.
    const std::set<int> mitUeberschrift = {38, 46, 47, 73, 74};
    for (int k = 0; k < kPresets; ++k) {
        const PresetZeile& z = kPresetZeilen[k];
        int frames = 0;
        double hop = 0;
        // The same table is reused for all sounds, so each call must overwrite everything the
        // previous one left behind.
        presetBasis(k, *tab, frames, hop);
        const Rezept* a = rezeptSuchen(z.rezeptA);
        ASSERT_NE(a, nullptr) << k;
        if (mitUeberschrift.count(k)) {
            EXPECT_EQ(frames, z.frames) << k;
            EXPECT_EQ(hop, double(z.hopMs)) << k;
            // The override must differ from the recipe's own count, or the two checks above could
            // not tell which one was used.
            EXPECT_NE(frames, a->frames) << k;
        } else {
            EXPECT_EQ(z.frames, 0) << k;
            EXPECT_EQ(frames, a->frames) << k;
            EXPECT_EQ(hop, a->hopMs) << k;
        }
        if (z.rezeptB == nullptr) {
            // Without a recipe B the second table is a bit-for-bit copy of the first, so blending
            // between them changes nothing.
            EXPECT_EQ(std::memcmp(tab->amp[0], tab->amp[1], sizeof tab->amp[0]), 0) << k;
            EXPECT_EQ(std::memcmp(tab->ratio[0], tab->ratio[1], sizeof tab->ratio[0]), 0) << k;
        } else {
            EXPECT_NE(std::memcmp(tab->amp[0], tab->amp[1], sizeof tab->amp[0]), 0) << k;
        }
        for (int c = 0; c < 32; ++c) EXPECT_EQ(tab->gain[c], 1.0f);
        // Row 511 is checked as padding with harmonic ratios, which holds only while every factory
        // sound has fewer than 512 frames.
        for (int c = 0; c < 32; ++c) EXPECT_EQ(tab->ratio[0][511][c], float(c + 1));
    }
}

// The position is the sound number, which is also the value of the werk parameter. Too few names
// would leave null pointers at the end, while too many do not compile.
const char* const kNamen[kPresets] = {
    "Glass", "Bell", "Marimba", "Metal Plate", "Glass to Bell", "Cold Metal", "Crystal Chime", "Deep Gong",
    "Temple Bell", "Tiny Bell", "Wooden Bar", "Ringing Bar", "Glass Marimba", "Bell Metal", "Dark Plate",
    "Shattered Glass", "Struck Choir", "Plucked String", "Pluck Dual", "Beating Organ", "Clarinet", "Bass",
    "Bowed", "Soft Pluck", "Bright Pluck", "Low Pluck", "High Harp", "Stiff Wire", "Pluck Morph", "Hollow Reed",
    "Bright Clarinet", "Church Organ", "Rotary Organ", "Sub Bass", "Growl Bass", "Bowed Low", "Choir Aah",
    "Vowel Glider", "Vowel Dual", "Choir Wide", "Choir Tight", "Low Choir", "High Choir", "Vowel Slow",
    "Vowel Fast", "Vowel Deep", "Choir to Vowels", "Voice and Bowed", "Breath Voice", "Whistle Voice",
    "Cathedral Voices", "Brass Swell", "Pendulum Pad", "Rainbow", "Saw Sweep", "Shimmer Cloud", "Siren",
    "Brass Fanfare", "Brass Low", "Slow Pad", "Pad Bright", "Pad Low", "Rainbow Fast", "Rainbow Deep",
    "Rainbow Glass", "Saw Fast Sweep", "Saw Slow Sweep", "Saw Bass", "Dust Cloud", "Glitter Cloud", "Cloud Drift",
    "Siren Slow", "Siren Alarm", "Metal to Cloud", "Bowed to Pad"};

TEST(ScrivelPresets, NamesCategoriesValuesAndDescriptions)
{
    auto e = qivtarn::macheScrivelInstrument();
    ASSERT_EQ(e->anzahlPresets(), 75);
    std::set<std::string> texte;
    for (int k = 0; k < kPresets; ++k) {
        const qivtarn::PresetInfo* p = e->preset(k);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->name, kNamen[k]);
        EXPECT_STREQ(e->presetName(k), kNamen[k]);
        // The groups are contiguous: 0 to 16, 17 to 35, 36 to 50 and 51 to 74. A sound inserted in
        // the middle moves these limits.
        const char* kat = k <= 16 ? "Struck" : k <= 35 ? "Plucked and Keys" : k <= 50 ? "Voices" : "Evolving";
        EXPECT_STREQ(p->kategorie, kat) << k;
        ASSERT_EQ(p->anzahl, 27);
        // The 27 values belong to parameters 0 to 26, and the last of these is werk. Storing the
        // sound's own number there ties the preset to its tables.
        EXPECT_EQ(p->werte[26], float(k));
        for (int i = 0; i < 27; ++i) {
            EXPECT_GE(p->werte[i], e->param(i)->min) << k << " " << i;
            EXPECT_LE(p->werte[i], e->param(i)->max) << k << " " << i;
        }
        ASSERT_NE(p->beschreibung, nullptr);
        texte.insert(p->beschreibung);
        if (kPresetZeilen[k].rezeptB != nullptr) {
            // rfind with start position 0 can match only at the very beginning, so it works as a
            // prefix test.
            EXPECT_EQ(std::string(p->beschreibung).rfind("A = ", 0), 0u) << k;
        }
    }
    EXPECT_EQ(texte.size(), 75u);
    EXPECT_STREQ(e->preset(4)->beschreibung, "A = glass, B = bell. Velocity pushes the sound from glass towards bell.");
    EXPECT_STREQ(e->preset(38)->beschreibung, "A = open aah, B = gliding vowels. Mod wheel moves from A to B.");
    EXPECT_STREQ(e->preset(53)->beschreibung,
                 "The overtone ratios drift away from the harmonic series and back: spectra that bend like a rainbow.");
    // A few values straight from their rows.
    EXPECT_EQ(e->preset(34)->werte[16], 1500.0f);
    EXPECT_EQ(e->preset(68)->werte[10], 10.0f);
    EXPECT_EQ(e->preset(33)->werte[25], -2.0f);
    EXPECT_EQ(e->preset(0)->werte[2], 0.0f);
}

TEST(ScrivelPresets, EverySoundPlaysAHeldNote)
{
    auto e = qivtarn::macheScrivelInstrument();
    e->vorbereiten(256);
    for (int k = 0; k < kPresets; ++k) {
        // Clears the voice and queue of the previous sound; otherwise its tail would add to the
        // peak measured for this one.
        e->allesAus();
        e->ladePreset(k);
        rendere(*e, 256);
        e->note(an(60), 0);
        std::vector<float> R;
        const auto L = rendere(*e, 48000, &R);
        double m = 0;
        bool endlich = true;
        for (size_t i = 0; i < L.size(); ++i) {
            endlich = endlich && std::isfinite(L[i]) && std::isfinite(R[i]);
            m = std::fmax(m, std::fmax(std::fabs(double(L[i])), std::fabs(double(R[i]))));
        }
        EXPECT_TRUE(endlich) << kNamen[k];
        // The peak over both channels must be audible yet stay within full scale.
        EXPECT_GT(m, 0.01) << kNamen[k];
        EXPECT_LE(m, 1.0) << kNamen[k];
        // This event is still queued when the next pass begins, where allesAus drops it together
        // with the sounding voice.
        e->note(aus(60), 0);
    }
    // Outside the table nothing changes.
    float vorher[80], nachher[80];
    e->anzeigeDaten(vorher, 80);
    e->ladePreset(75);
    e->ladePreset(-1);
    e->anzeigeDaten(nachher, 80);
    // Field 4 is the frame count of the current table, so an index outside 0 to 74 must not have
    // caused a table of another length to be built.
    EXPECT_EQ(vorher[4], nachher[4]);
}

} // namespace
