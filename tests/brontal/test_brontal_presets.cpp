// The 74 factory presets: names, categories, texts, the given rows, and each
// row's sound.
#include "Hilfe.h"

#include <algorithm>
#include <set>
#include <string>

using brtest::an;
using brtest::aus;
using brtest::Motor;

namespace {

// Compares the engine's preset rows with expected tables, then plays every one of them. The first
// test walks the rows category by category and afterwards looks each up by name in kGegeben,
// checking values and text there and the shared text for the rest. The second measures the given
// rows, takes their quietest and loudest level as a range and holds all 74 presets to it. Rows are
// matched by name, so a given row may stand at any index.
struct Gegeben {
    const char* name;
    // In the order of the engine's first 16 parameters; compared exactly, hence written as floats.
    float w[16];
    // Null means that the preset carries the shared text kAbgeleitet.
    const char* text;
};

const char* kAbgeleitet = "Derived from a TORVAK preset.";

const Gegeben kGegeben[] = {
    {"Mountain Heartbeat", {1, 0.55f, 6000, 0.1f, 0.6f, 0, 0.6f, 0.3f, 0.4f, 0.1f, 0.8f, 0.5f, 4, 0.5f, 3.9f, 24}, nullptr},
    {"Bowed Bass", {0, 0.15f, 777, 0.08f, 0.55f, 2, 0.5f, 0.12f, 0.5f, 0.7f, 0.108f, 0.5f, 4, 0.5f, 3.2f, 0}, nullptr},
    {"Cellar Pluck", {0, 0.2f, 900, 0.1f, 0.4f, 1, 0.4f, 0.15f, 0.5f, 0.6f, 0, 0.5f, 4, 0.5f, 3.4f, -12},
     "Low gut string, plucked close to the bridge."},
    {"Soft Hammer String", {0, 0.6f, 2500, 0.15f, 0.5f, 0, 0.35f, 0.12f, 0.5f, 0.6f, 0, 0.5f, 4, 0.5f, 3.4f, 0},
     "A felt hammer on a steel string, a quiet piano without the wooden box."},
    {"Glass Pluck", {0, 0.5f, 1200, 0.6f, 0.8f, 1, 0.8f, 0.1f, 0.5f, 0.6f, 0, 0.5f, 4, 0.5f, 3.4f, 0},
     "Bright pluck on a stiff string, quick and glassy."},
    {"Slow Bow Plate", {2, 0.8f, 5000, 0.2f, 0.55f, 2, 0.5f, 0.35f, 0.5f, 0.6f, 0, 0.5f, 4, 0.5f, 2.9f, 0},
     "Held bow on a thin plate: a dense metallic swell. Hold the key."},
    {"Small Bronze Bell", {3, 0.9f, 6000, 0.5f, 0.75f, 0, 0.7f, 0.3f, 0.5f, 0.6f, 0, 0.5f, 4, 0.5f, 3.9f, 0},
     "Struck bell with a long ring and a sharp strike tone."},
    {"Dry Skin", {1, 0.1f, 250, 0.2f, 0.45f, 0, 0.6f, 0.4f, 0.5f, 0.6f, 0, 0.5f, 4, 0.5f, 3.4f, 0},
     "Short, dry membrane hit."},
    {"Birch Rod Kettle", {1, 0.2f, 684, 0.1f, 0.55f, 3, 0.5f, 0.45f, 0.35f, 0.7f, 0.048f, 0.5f, 4, 0.5f, 6, 12}, nullptr},
    {"Brushed Bell Cloud", {3, 0.9f, 9000, 0.6f, 0.7f, 3, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0.5f, 4, 0.9f, 4.1f, 0},
     "A bell stirred with a brush: a slow shimmering bed."},
    {"Rattling Plate", {2, 0.7f, 2500, 0.7f, 0.8f, 3, 0.5f, 0.2f, 0.5f, 0.9f, 0, 0.5f, 4, 1, -0.1f, 0},
     "Brush on a plate, loud and uneven."},
    {"Far Away Gong", {2, 0.85f, 11000, 0.1f, 0.4f, 0, 0.3f, 0.3f, 0.5f, 0.6f, 0.7f, 0.5f, 4, 0.8f, 3.9f, 0},
     "A big plate struck far off: the highs are gone."},
};

struct Kat {
    const char* name;
    int anzahl;
};
// Order and counts both matter, because the categories lie in the engine as unbroken runs: Bass is
// 0 to 7, Keys 8 to 16, and so on up to 74.
const Kat kKategorien[] = {{"Bass", 8},       {"Keys", 9},  {"Plucked", 9},  {"Bowed", 8}, {"Bells", 13},
                           {"Percussion", 9}, {"Pads", 4},  {"Textures", 7}, {"FX", 7}};

// Name of the first preset in each category, in the order of kKategorien.
const char* kErste[] = {"Mountain Heartbeat", "Piano Wire", "Spider Harp", "Giant Cello", "The Brontal",
                        "Osmium Anvil", "Eternal Tone", "Across the City", "Rope Ping-Pong"};

// Loudness of one held note over 48000 samples, as the RMS across both channels: 0.2 on the left
// and silence on the right give about 0.141. A new engine for each call keeps the tail of one
// preset out of the next.
double klang(int preset)
{
    Motor m;
    m.e->ladePreset(preset);
    m.e->note(an(48, 100), 0);
    std::vector<float> L, R;
    brtest::rendere(*m.e, 48000, L, &R);
    for (size_t i = 0; i < L.size(); ++i)
        if (!std::isfinite(L[i]) || !std::isfinite(R[i])) return -1;
    return std::sqrt(0.5 * (brtest::rms(L) * brtest::rms(L) + brtest::rms(R) * brtest::rms(R)));
}

} // namespace

TEST(BrontalPresets, NamenKategorienTexte)
{
    Motor m;
    ASSERT_EQ(m.e->anzahlPresets(), 74);
    int i = 0, k = 0;
    std::set<std::string> namen;
    for (const Kat& kat : kKategorien) {
        // i stands on the category's first row here; it moves once per preset, k once per
        // category.
        EXPECT_STREQ(m.e->preset(i)->name, kErste[k++]);
        for (int j = 0; j < kat.anzahl; ++j, ++i) {
            const auto* p = m.e->preset(i);
            ASSERT_NE(p, nullptr);
            EXPECT_STREQ(p->kategorie, kat.name) << i;
            EXPECT_STREQ(m.e->presetName(i), p->name);
            EXPECT_EQ(p->anzahl, 16);
            EXPECT_EQ(p->werte[12], 4) << p->name;
            EXPECT_EQ(p->werte[11], 0.5f) << p->name;
            namen.insert(p->name);
        }
    }
    EXPECT_EQ(i, 74);
    // A set drops duplicates, so 74 entries mean 74 different names, which the matching by name
    // depends on.
    EXPECT_EQ(namen.size(), 74u);
    int eigeneTexte = 0;
    for (int j = 0; j < 74; ++j) {
        const auto* p = m.e->preset(j);
        const Gegeben* g = nullptr;
        for (const auto& x : kGegeben)
            if (std::string(x.name) == p->name) g = &x;
        if (g != nullptr) {
            for (int v = 0; v < 16; ++v) EXPECT_EQ(p->werte[v], g->w[v]) << p->name << " " << v;
            EXPECT_STREQ(p->beschreibung, g->text ? g->text : kAbgeleitet);
        } else {
            EXPECT_STREQ(p->beschreibung, kAbgeleitet) << p->name;
        }
        if (std::string(p->beschreibung) != kAbgeleitet) ++eigeneTexte;
    }
    // Twelve rows are given and three of them have no text of their own, which leaves nine.
    EXPECT_EQ(eigeneTexte, 9);
}

TEST(BrontalPresets, JederKlingtImRahmenDerGegebenen)
{
    Motor m;
    // Opposite extremes, so the first measured row sets both ends.
    double lo = 1e9, hi = 0;
    for (const auto& g : kGegeben) {
        int i = 0;
        while (std::string(m.e->preset(i)->name) != g.name) ++i;
        const double r = klang(i);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    // 3 dB as an amplitude factor, about 1.41, applied downwards to the quietest given row and
    // upwards to the loudest.
    const double f = std::pow(10.0, 3.0 / 20);
    for (int i = 0; i < 74; ++i) {
        const double r = klang(i);
        // A floor of -80 dB that doesn't depend on the given rows, so silence fails even if one of
        // them were silent too.
        EXPECT_GT(r, 1e-4) << m.e->presetName(i);
        EXPECT_GE(r, lo / f) << m.e->presetName(i) << " " << 20 * std::log10(r);
        EXPECT_LE(r, hi * f) << m.e->presetName(i) << " " << 20 * std::log10(r);
    }
    std::printf("given rows: %.1f .. %.1f dB RMS\n", 20 * std::log10(lo), 20 * std::log10(hi));
}
