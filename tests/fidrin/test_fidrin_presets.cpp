// Every Fidrin factory preset: in range, distinct, finite, audible, bounded;
// the rhythmic rows change their shape at the division they name.
#include "PresetAbstand.h"
#include "FidrinInstrument.h"
#include "Fidrin.h"
#include "FidrinTabellen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace fdtest;

// Pins the preset table: its size, the first three names, the last row and two complete rows, so a
// reordered column or a shifted entry shows up here.
TEST(FidrinPresets, TabelleUndBeispielzeilen)
{
    auto e = qivtarn::macheFidrinInstrument();
    ASSERT_EQ(e->anzahlPresets(), 74);
    const char* erste[] = {"Cave Tone", "Ilvaro Hum", "Slow Tide"};
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(e->presetName(i), erste[i]);
    EXPECT_STREQ(e->preset(73)->name, "Wide Cluster");
    EXPECT_STREQ(e->preset(73)->kategorie, "Microtonal");
    // The 39 values stand in the engine's parameter order, because the loop below compares them by
    // index. Inserting a parameter in the middle would shift every value after it.
    const float cave[39] = {8, 0.05f, 0.02f, 0.9f, 0.4f, 2, 0, 70, 100, 12, 0.2f, 0, 0, 4, 1, 0, 2, 0, 3, 6,
                            55, 0, 1, 1800, 15, 50, 1200, 400, 100, 3000, 50, 40, -0.7f, 4, -1, 30, 40, 40, 0};
    const float puls[39] = {7, 0.2f, 0.05f, 0.9f, 0.4f, 1, 0, 40, 100, 0, 0.5f, 0, 2, 4, 1, 0, 2, 0, 2, 5,
                            35, 0, 1, 3500, 25, 50, 2, 400, 100, 150, 50, 40, 0.7f, 4, 0, 30, 40, 40, 0};
    int iPuls = -1;
    // Looks the row up by name, so it may move within the table. The assertion that follows stops
    // the test before an index of -1 could reach preset().
    for (int i = 0; i < 74; ++i)
        if (std::strcmp(e->presetName(i), "Pulse Reseed") == 0) iPuls = i;
    ASSERT_GE(iPuls, 0);
    for (int k = 0; k < 39; ++k) {
        EXPECT_EQ(e->preset(0)->werte[k], cave[k]) << k;
        EXPECT_EQ(e->preset(iPuls)->werte[k], puls[k]) << k;
    }
    EXPECT_STREQ(e->preset(0)->beschreibung, "Deep, slowly shifting breakpoints; pitch-locked but alive.");
    // Sets drop duplicates, so a size of 74 at the end proves that no two presets share all 39
    // values and no two share a name.
    std::set<std::vector<float>> zeilen;
    std::set<std::string> namen;
    for (int i = 0; i < 74; ++i) {
        const auto* p = e->preset(i);
        // Asserted rather than expected, since the loops below read 39 values from the row and
        // would run past the end of a shorter one.
        ASSERT_EQ(p->anzahl, 39);
        ASSERT_NE(p->beschreibung, nullptr);
        for (int k = 0; k < 39; ++k) {
            const auto* z = e->param(k);
            EXPECT_GE(p->werte[k], z->min) << p->name << " " << z->id;
            EXPECT_LE(p->werte[k], z->max) << p->name << " " << z->id;
        }
        zeilen.insert(std::vector<float>(p->werte, p->werte + 39));
        namen.insert(p->name);
    }
    EXPECT_EQ(zeilen.size(), 74u);
    EXPECT_EQ(namen.size(), 74u);
}

TEST(FidrinPresets, JedesPresetKlingtEndlichUndBegrenzt)
{
    auto e = qivtarn::macheFidrinInstrument();
    for (int i = 0; i < e->anzahlPresets(); ++i) {
        e->vorbereiten(512);
        e->ladePreset(i);
        e->note(an(48), 0);
        std::vector<float> L, R;
        rendere(*e, 96000, &L, &R);
        double spitze = 0, energie = 0;
        // Kept apart from the peak because std::fmax ignores a NaN operand: a NaN sample would
        // leave spitze unchanged and pass the limit unseen.
        bool endlich = true;
        for (size_t s = 0; s < L.size(); ++s) {
            endlich &= std::isfinite(L[s]) && std::isfinite(R[s]);
            spitze = std::fmax(spitze, std::fmax(std::fabs(L[s]), std::fabs(R[s])));
            energie += double(L[s]) * L[s] + double(R[s]) * R[s];
        }
        // The energy sums both channels, so the mean divides by twice the number of frames.
        const double rms = std::sqrt(energie / (2.0 * double(L.size())));
        EXPECT_TRUE(endlich) << e->presetName(i);
        EXPECT_LT(spitze, 1.0) << e->presetName(i);
        EXPECT_GT(rms, 0.003) << e->presetName(i); // about -50 dBFS
    }
}

// A reseed draws the fixed start shape; a hub pumps the steps. With the
// transport at 120 bpm each rhythmic row shows its division: a reseeding row
// draws the start shape once in every division, a pumping row's step
// multiplier repeats with the hub length and swings within it.
TEST(FidrinPresets, RhythmischeZeilenWechselnDieFormAnIhrerTeilung)
{
    auto e = qivtarn::macheFidrinInstrument();
    // Division lengths in beats, picked by the row's value at index 12, where 0 means no reseed.
    // At 24000 samples per beat, value 2 gives 0.5 beats or 12000 samples.
    const double teilung[] = {0, 0.25, 0.5, 1, 2, 4, 8, 16};
    const double hubLaenge[] = {1, 2, 4, 8, 16};
    for (int i = 0; i < e->anzahlPresets(); ++i) {
        const auto* p = e->preset(i);
        if (std::strcmp(p->kategorie, "Rhythmic") != 0) continue;
        const int rs = int(p->werte[12]);
        const bool hub = p->werte[15] > 0;
        // A rhythmic row must reseed or pump. One that does both is checked by its reseed only.
        ASSERT_TRUE(rs > 0 || hub) << p->name;
        e->vorbereiten(512);
        e->ladePreset(i);
        e->setzeTransport(true, 120, 0, 4);
        e->note(an(48), 0);
        if (rs > 0) {
            const double abar = p->werte[3];
            // Start amplitudes of two breakpoints, scaled by the row's value at index 3. For 0.9
            // they come to about 0.172 and -0.599.
            const double a1 = std::sin(2.399963 + 0.5) * abar * 0.8, a2 = std::sin(2 * 2.399963 + 0.5) * abar * 0.8;
            const int laenge = int(24000 * teilung[rs]);
            std::vector<int> eintritte;
            bool vorher = false;
            for (int s = 0; s < laenge * 3; ++s) {
                // One sample per call, so the position of each entry is exact.
                rendere(*e, 1);
                const bool start = std::fabs(e->kernWert("amp", 1) - a1) < 1e-9 &&
                                   std::fabs(e->kernWert("amp", 2) - a2) < 1e-9;
                // Counts only the moment the shape appears, not every sample it stays. As vorher
                // starts false, a shape present at the first sample counts as the first entry.
                if (start && !vorher) eintritte.push_back(s);
                vorher = start;
            }
            ASSERT_EQ(eintritte.size(), 3u) << p->name;
            for (int k = 0; k < 3; ++k) {
                // Entry k must fall in the first 1000 samples of division k. With 12000 samples
                // per division the windows start at 0, 12000 and 24000.
                EXPECT_GE(eintritte[k], k * laenge) << p->name;
                EXPECT_LT(eintritte[k], k * laenge + 1000) << p->name; // within a few cycles of note 48
            }
        } else {
            // The value at index 16 picks the hub length: 2 gives 4 beats, or 96000 samples. Two
            // lengths are recorded, so the second can be held against the first.
            const int laenge = int(24000 * hubLaenge[int(p->werte[16])]);
            std::vector<double> h;
            for (int s = 0; s < laenge * 2; ++s) {
                rendere(*e, 1);
                h.push_back(e->kernWert("hub", 0));
            }
            double lo = 1e9, hi = 0;
            for (int s = 0; s < laenge; ++s) {
                EXPECT_NEAR(h[size_t(s + laenge)], h[size_t(s)], 1e-6) << p->name;
                lo = std::fmin(lo, h[size_t(s)]);
                hi = std::fmax(hi, h[size_t(s)]);
            }
            // The repeat check alone would accept a constant multiplier, so the largest value must
            // also exceed four times the smallest.
            EXPECT_GT(hi / lo, 4) << p->name;
        }
    }
}

// Every factory preset is a sound of its own: no two lie nearer than 1.5 dB in
// band levels and envelope.
TEST(FidrinPresets, KeineZweiKlingenGleich)
{
    // The helper gets a factory instead of an instance, so it can build engines of its own.
    presetabstand::pruefeVerschieden([] { return qivtarn::macheFidrinInstrument(); });
}
