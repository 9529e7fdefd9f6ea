// Every Quillon preset: its row, its ranges, and how it sounds.
#include "PresetAbstand.h"
#include "QuillonInstrument.h"
#include "Analyse.h"
#include "QuillonInstrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace qivtarn;

namespace {

// Checks the factory presets from three sides: names, categories and two rows against literal
// values, the range of each stored value, and the audio they render. Values are read straight from
// a preset's flat array, with the engine translating ids into indices, so nothing has to be loaded
// until the listening test. That test sends one engine through the presets in turn.
const char* const kKategorien[] = {"Organ", "Chip", "Bass", "Keys", "Pads", "Motion", "Lead", "Bells", "Perc", "Drone"};
// Runs parallel to kKategorien and adds up to 122. Presets must lie grouped in this category
// order; inserting one shifts the fixed indices, such as 14 and 121, used below.
const int kAnzahl[] = {12, 14, 16, 14, 16, 16, 10, 8, 8, 8};

// The id must name one of the 869 stored rows; follow, at index 869, is already past the end of
// werte.
float wert(const PresetInfo* p, const QuillonInstrument& e, const char* id) { return p->werte[e.paramIndex(id)]; }
// Family 0 is Soft and 1 is Loud, so Loud slot 4 is at 37 + 64 + 4 = 105.
float slot(const PresetInfo* p, int familie, int k) { return p->werte[37 + familie * 64 + k]; }

Note note(uint8_t art, int p, int v = 100)
{
    Note n;
    n.art = art;
    n.hoehe = uint8_t(p);
    n.staerke = uint8_t(v);
    return n;
}

} // namespace

TEST(QuillonPresets, NamenUndKategorien)
{
    auto e = macheQuillonInstrument();
    ASSERT_EQ(e->anzahlPresets(), 122);
    int i = 0;
    std::set<std::string> namen;
    for (int k = 0; k < 10; ++k)
        for (int n = 0; n < kAnzahl[k]; ++n, ++i) {
            const PresetInfo* p = e->preset(i);
            ASSERT_NE(p, nullptr);
            EXPECT_STREQ(p->kategorie, kKategorien[k]) << i;
            EXPECT_EQ(p->anzahl, 869);
            ASSERT_NE(p->beschreibung, nullptr);
            EXPECT_GT(std::string(p->beschreibung).size(), 20u);
            namen.insert(p->name);
        }
    EXPECT_EQ(namen.size(), 122u);
    EXPECT_STREQ(e->presetName(14), "Paley Counter");
    EXPECT_STREQ(e->presetName(121), "Static Bloom");
}

TEST(QuillonPresets, Zeilen0Und14)
{
    auto e = macheQuillonInstrument();
    const PresetInfo* p0 = e->preset(0);
    EXPECT_EQ(wert(p0, *e, "voices"), 8);
    EXPECT_EQ(wert(p0, *e, "engine"), 0);
    EXPECT_EQ(wert(p0, *e, "order"), 0);
    EXPECT_EQ(wert(p0, *e, "gain"), -4.16f);
    const float soft0[] = {0, 1, 0.5f, 0.2f};
    // Slots not listed must be exactly 0, so a stray weight fails as well as a wrong one.
    for (int k = 1; k < 64; ++k) EXPECT_EQ(slot(p0, 0, k), k < 4 ? soft0[k] : 0.f) << k;
    const std::pair<int, float> laut0[] = {{1, 1}, {2, 0.7f}, {3, 0.55f}, {4, 0.45f}, {7, 0.4f}, {8, 0.3f}, {15, 0.2f}, {16, 0.15f}};
    std::vector<float> l(64, 0.f);
    for (auto [k, w] : laut0) l[size_t(k)] = w;
    for (int k = 1; k < 64; ++k) EXPECT_EQ(slot(p0, 1, k), l[size_t(k)]) << k;
    EXPECT_EQ(std::string(p0->beschreibung),
              "Drawbar-style organ from the lowest sequency slots: sal and cal pairs at 1x, 2x, 4x and 8x, a soft click on top.");

    const PresetInfo* p = e->preset(14);
    EXPECT_EQ(wert(p, *e, "order"), 1);
    EXPECT_EQ(wert(p, *e, "engine"), 1);
    EXPECT_EQ(wert(p, *e, "voices"), 4);
    EXPECT_EQ(wert(p, *e, "arel"), 50);
    std::vector<float> s(64, 0.f), L(64, 0.f);
    s[1] = 1, s[2] = 0.5f;
    // In Paley order these slots map to entries 32, 16, 8, 4, 2 and 1, a single bit each, which is
    // why each one is a plain square an octave above the last.
    const std::pair<int, float> laut[] = {{1, 1}, {2, 0.8f}, {4, 0.6f}, {8, 0.5f}, {16, 0.35f}, {32, 0.25f}};
    for (auto [k, w] : laut) L[size_t(k)] = w;
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(slot(p, 0, k), s[size_t(k)]) << k;
        EXPECT_EQ(slot(p, 1, k), L[size_t(k)]) << k;
    }
    EXPECT_EQ(std::string(p->beschreibung),
              "Paley order: slots 1, 2, 4, 8, 16, 32 are Rademacher squares at six octaves, summed into a binary-counter "
              "waveform.");
}

TEST(QuillonPresets, BereicheUndVerschieden)
{
    auto e = macheQuillonInstrument();
    std::set<std::vector<float>> folgen;
    for (int i = 0; i < 122; ++i) {
        const PresetInfo* p = e->preset(i);
        for (int k = 0; k < 869; ++k) {
            const ParamInfo* z = e->param(k);
            EXPECT_GE(p->werte[k], z->min) << p->name << " " << z->id;
            EXPECT_LE(p->werte[k], z->max) << p->name << " " << z->id;
        }
        // Whole rows go into the set, so two presets with identical values would collapse into one
        // and the final count would fall below 122.
        folgen.insert(std::vector<float>(p->werte, p->werte + 869));
        const std::string n = p->name;
        // rfind with position 0 matches only at the start of the name.
        if (n.rfind("Paley", 0) == 0) {
            EXPECT_EQ(wert(p, *e, "order"), 1) << n;
        }
        if (n.rfind("Hadamard", 0) == 0) {
            EXPECT_EQ(wert(p, *e, "order"), 2) << n;
        }
        const std::string k = p->kategorie;
        if (k == "Perc") {
            EXPECT_LE(wert(p, *e, "adec") + wert(p, *e, "arel"), 500) << n;
        }
        if (k == "Drone") {
            EXPECT_GE(wert(p, *e, "arel"), 4000) << n;
        }
        if (k == "Motion") {
            // Either source of movement is enough, and a negative depth counts too.
            const bool bewegt = wert(p, *e, "morph") >= 0.5f || wert(p, *e, "ddepth") != 0;
            EXPECT_TRUE(bewegt) << n;
        }
    }
    EXPECT_EQ(folgen.size(), 122u);
}

// Every preset at C3 for 2 s and in an eight-note phrase: finite, audible,
// never above 0.71.
TEST(QuillonPresets, JedesPresetKlingt)
{
    auto e = macheQuillonInstrument();
    std::vector<float> L(256), R(256);
    for (int i = 0; i < 122; ++i) {
        e->vorbereiten(256);
        e->ladePreset(i);
        double summe = 0, spitze = 0;
        long zahl = 0;
        bool endlich = true;
        // The totals are captured by reference and run on through both parts of the test, so c3
        // has to be taken before the phrase begins, while spitze and endlich cover everything.
        auto block = [&] {
            e->rechne(L.data(), R.data(), 256);
            for (int s = 0; s < 256; ++s) {
                // A NaN loses the comparisons inside std::max and would leave spitze untouched, so
                // finiteness needs its own flag.
                endlich = endlich && std::isfinite(L[s]) && std::isfinite(R[s]);
                spitze = std::max({spitze, double(std::fabs(L[s])), double(std::fabs(R[s]))});
                summe += double(L[s]) * L[s] + double(R[s]) * R[s];
                ++zahl;
            }
        };
        e->note(note(Note::An, 48), 0);
        for (int b = 0; b < 300; ++b) block(); // 1.6 s held
        e->note(note(Note::Aus, 48), 0);
        for (int b = 0; b < 75; ++b) block();
        // summe adds both channels but zahl counts sample pairs, so with equal channels c3 is the
        // square root of 2 times one channel's RMS.
        const double c3 = std::sqrt(summe / double(zahl));
        const int phrase[] = {48, 52, 55, 60, 62, 59, 55, 50};
        for (int n = 0; n < 8; ++n) {
            e->note(note(Note::An, phrase[n], 60 + 8 * n), 0);
            for (int b = 0; b < 12; ++b) block();
            // Each note is released three notes later, so up to four overlap. The last three are
            // never released and are still held during the closing 20 blocks.
            if (n >= 3) e->note(note(Note::Aus, phrase[n - 3]), 0);
        }
        for (int b = 0; b < 20; ++b) block();
        EXPECT_TRUE(endlich) << e->presetName(i);
        EXPECT_GT(c3, 1e-3) << e->presetName(i);
        EXPECT_LE(spitze, 0.71) << e->presetName(i);
    }
}

// Every factory preset is a sound of its own: no two lie nearer than 1.5 dB in
// band levels and envelope.
TEST(QuillonPresets, KeineZweiKlingenGleich)
{
    // Passes a factory, not an engine, so the comparison can build its own instances.
    presetabstand::pruefeVerschieden([] { return qivtarn::macheQuillonInstrument(); });
}
