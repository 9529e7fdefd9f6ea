// Every Vosk factory preset: the table, and each one sung through the engine.
#include "PresetAbstand.h"
#include "VoskInstrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using qivtarn::Note;

TEST(VoskPresets, TabelleUndBeispielzeilen)
{
    auto e = qivtarn::macheVoskInstrument();
    ASSERT_EQ(e->anzahlPresets(), 76);
    // The counts add up to 76, and i runs on across the categories, so their order in the table is
    // fixed too: Voices starts at 15, Choir at 35, Character at 48, Texture at 63.
    const std::vector<std::pair<std::string, int>> kategorien = {
        {"Lab 1980", 15}, {"Voices", 20}, {"Choir", 13}, {"Character", 15}, {"Texture", 13}};
    int i = 0;
    for (const auto& [kat, n] : kategorien)
        for (int k = 0; k < n; ++k, ++i) EXPECT_EQ(e->preset(i)->kategorie, kat) << i;
    EXPECT_STREQ(e->presetName(0), "Lab Male");
    EXPECT_STREQ(e->presetName(14), "Lab Drone Voice");
    EXPECT_STREQ(e->presetName(15), "Tenor");
    EXPECT_STREQ(e->presetName(75), "Pulse Bed");
    // Values stand in the order of the engine's parameters, index 0 to 17; the range check below
    // pairs werte[k] with param(k) in the same way.
    const float labMale[18] = {0, 1, 100, 0, 0, 0.5f, 5.5f, 0, 300, 0, 0, 40, 1, 0, 120, 0, 4, 0};
    const float tenor[18] = {1, 1, 100, 0, 4, 0.5f, 5.5f, 25, 300, 0.6f, 3, 60, 1, 0, 120, 2, 4, 0};
    for (int k = 0; k < 18; ++k) {
        EXPECT_EQ(e->preset(0)->werte[k], labMale[k]) << k;
        EXPECT_EQ(e->preset(15)->werte[k], tenor[k]) << k;
    }
    EXPECT_STREQ(e->preset(0)->beschreibung,
                 "The 1980 cascade/parallel synthesizer at 10 kHz, adult male tract, no vibrato. Authentically rough.");
    EXPECT_STREQ(e->preset(15)->beschreibung,
                 "NOW engine: full-rate cascade with F6–F8, soft KLGLOTT88 source, light vibrato after the onset.");
    std::set<std::string> namen;
    std::set<std::vector<float>> zeilen;
    for (int p = 0; p < 76; ++p) {
        const auto* r = e->preset(p);
        ASSERT_EQ(r->anzahl, 18);
        EXPECT_TRUE(namen.insert(r->name).second) << r->name;
        // Compares whole rows by value, so two presets that differ only in name fail here.
        EXPECT_TRUE(zeilen.insert(std::vector<float>(r->werte, r->werte + 18)).second) << r->name;
        EXPECT_EQ(r->werte[16], 4.f) << r->name;
        ASSERT_NE(r->beschreibung, nullptr);
        EXPECT_GT(std::string(r->beschreibung).size(), 20u);
        for (int k = 0; k < 18; ++k) {
            EXPECT_GE(r->werte[k], e->param(k)->min) << r->name << " " << k;
            EXPECT_LE(r->werte[k], e->param(k)->max) << r->name << " " << k;
        }
        const std::string name = r->name;
        // rfind with position 0 can match only at the start, which makes this a prefix test; the
        // space keeps out names that merely begin with the letters Lab.
        if (name.rfind("Lab ", 0) == 0) { EXPECT_EQ(r->werte[0], 0.f) << name; }
        if (name == "Whisper") { EXPECT_LT(r->werte[2], 5.f); }
        if (name == "Giant") { EXPECT_GE(r->werte[1], 1.3f); }
        if (std::string(r->kategorie) == "Choir") { EXPECT_GT(r->werte[13], 0.f) << name; }
    }
}

TEST(VoskPresets, JedesSingtDieTonleiter)
{
    const int noten[8] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int p = 0; p < 76; ++p) {
        // A new engine per preset, so no held note or tail of the previous one is measured. Each
        // note runs 25 blocks of 480 = 12000 samples and is released at sample 9600; eight notes
        // give 96000 samples, taken from the left channel.
        auto e = qivtarn::macheVoskInstrument();
        e->vorbereiten(512);
        e->ladePreset(p);
        std::vector<float> y;
        float L[480], R[480];
        for (int n : noten) {
            Note a;
            a.art = Note::An;
            a.hoehe = uint8_t(n);
            a.staerke = 100;
            e->note(a, 0);
            for (int b = 0; b < 25; ++b) {
                if (b == 20) {
                    Note o = a;
                    o.art = Note::Aus;
                    e->note(o, 0);
                }
                e->rechne(L, R, 480);
                y.insert(y.end(), L, L + 480);
            }
        }
        double peak = 0, sum = 0;
        for (float v : y) {
            // NaN has to be caught here: std::max(peak, NaN) keeps the old peak, so the peak limit
            // below would not notice it.
            ASSERT_TRUE(std::isfinite(v)) << e->presetName(p);
            peak = std::max(peak, double(std::fabs(v)));
            sum += double(v) * v;
        }
        EXPECT_LT(peak, 1.0) << e->presetName(p);
        // RMS over the whole scale, releases included; 1e-3 is -60 dB against full scale, so a
        // preset that stays silent fails.
        EXPECT_GT(std::sqrt(sum / double(y.size())), 1e-3) << e->presetName(p);
    }
}

// Every factory preset is a sound of its own: no two lie nearer than 1.5 dB in
// band levels and envelope.
TEST(VoskPresets, KeineZweiKlingenGleich)
{
    // The helper gets a factory, not an instance, so it can build engines itself.
    presetabstand::pruefeVerschieden([] { return qivtarn::macheVoskInstrument(); });
}
