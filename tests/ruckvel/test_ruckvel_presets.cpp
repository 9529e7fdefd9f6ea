// The 75 Ruckvel presets: names and categories in order, the rows whose
// values are fixed, the gain range, and every preset rendered.
#include "Hilfe.h"
#include "RuckvelEffekt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace rvtest;

namespace {

// A preset's position here is its number. The name test compares slot by slot, and the tests below
// address presets by that number, so inserting a name in the middle shifts the limits in
// kategorie, the rows in FesteZeilen and preset 64 as well.
const char* const kNamen[75] = {
    "Small Room", "Warm Hall", "Cathedral", "Endless Air", "Dense Hall", "Tight Plate", "Studio Chamber",
    "Long Plate", "Grand Ballroom", "Octave Up", "Fifth Cloud", "Falling Stars", "Slow Climb", "Angel Choir",
    "Fifth Shimmer", "Octave Fifth", "Sub Shimmer", "Ethereal Pad", "Shimmer Plate", "Glass Octave",
    "Nineteenth Sky", "Vocal Plate Duck", "Ducked Hall", "Pumping Tail", "Dialog Room", "Gated Bloom",
    "Slap Duck", "Diffuse Room", "Smeared Hall", "Soft Focus", "Cloud Chamber", "Velvet Plate", "Frosted Glass",
    "Wool Chamber", "Dark Hall", "Lowlight Hall", "Cellar", "Black Cathedral", "Muted Cave", "Basement Tunnel",
    "Deep Well", "Bell Tank", "Metal Plate", "Robot Hall", "Sub Ring", "Gong Room", "Tuned Chamber",
    "Octave Fold", "Half Wave", "Negative Space", "Hollow Fold", "Warm Saturation", "Tape Tank",
    "Overdriven Hall", "Dust Tank", "Heavy Cathedral Drive", "Drifting Hall", "Breathing Room",
    "Wobble Shimmer", "Slow Tide", "Tone Sweep Hall", "Machine Choir", "Collapse", "Ring Storm",
    "Endless Climb", "Shimmer Storm", "Dark Ascent", "Vast Orchestra", "Warm Crunch", "Bell Fold",
    "Rising Rust", "Glass Choir", "Broken Radio", "Sat Ring Plate", "Shifted Fold Hall"};

std::string kategorie(int i)
{
    // Each limit is the first index past its category, so preset 8 is still Clean, while 9 fails 9
    // < 9 and falls through to Shimmer. The first match wins, so the limits must ascend.
    const std::pair<int, const char*> grenzen[] = {{9, "Clean"},   {21, "Shimmer"}, {27, "Ducked"}, {34, "Diffuse"},
                                                    {41, "Dark"},   {47, "Ring"},    {51, "Rectify"}, {56, "Drive"},
                                                    {61, "Motion"}, {68, "Wild"},    {75, "Duo"}};
    for (const auto& g : grenzen)
        if (i < g.first) return g.second;
    // Reached only for an index of 75 or more, which the loop in the name test does not produce.
    return "";
}

// Turns a preset's index/value pairs into a map, so the tests can look values up by parameter
// index whatever their stored order. If an index occurs twice, the later pair wins.
std::map<int, float> werte(const qivtarn::RuckvelPreset& p)
{
    std::map<int, float> m;
    for (int k = 0; k < p.anzahl; ++k) m[p.werte[k].index] = p.werte[k].wert;
    return m;
}

} // namespace

TEST(RuckvelPresets, NamenUndKategorienInTabellenfolge)
{
    auto e = qivtarn::macheRuckvel();
    // Stops the test on a wrong count, before the loop asks for presets by index.
    ASSERT_EQ(e->anzahlPresets(), 75);
    for (int i = 0; i < 75; ++i) {
        EXPECT_STREQ(e->presetName(i), kNamen[i]) << i;
        EXPECT_EQ(e->presetKategorie(i), kategorie(i)) << i;
        const auto* p = e->preset(i);
        EXPECT_STREQ(p->name, kNamen[i]);
        // This has to be an ASSERT, because the loop below reads exactly 29 pairs.
        ASSERT_EQ(p->anzahl, 29) << i;
        EXPECT_EQ(p->reserviert, 0);
        // Every parameter but limit (18) and follow (23), in table order.
        int erwartet = 0;
        for (int k = 0; k < 29; ++k, ++erwartet) {
            // The expected index runs ahead of k after each gap: k = 17 expects 17, k = 18 expects
            // 19, k = 22 expects 24 and k = 28 expects 30, the last of the 31 parameters.
            if (erwartet == 18 || erwartet == 23) ++erwartet;
            EXPECT_EQ(p->werte[k].index, erwartet) << i;
        }
        // The map's [] yields 0 for an index that is not there, so a preset without gain would
        // fail the lower bound.
        const float gain = werte(*p)[17];
        EXPECT_GE(gain, 7.1f) << kNamen[i];
        EXPECT_LE(gain, 22.6f) << kNamen[i];
    }
}

TEST(RuckvelPresets, FesteZeilen)
{
    struct Zeile {
        int index;
        // Holds, by parameter id, just the values expected to differ from the defaults. A
        // parameter not listed is held to its start value, so changing a default also affects
        // these rows.
        std::map<std::string, float> anders;
    };
    const Zeile zeilen[] = {
        {0, {{"size", 25}, {"decay", 25}, {"tone", 70}, {"predelay", 5}, {"width", 90}, {"moddepth", 10}, {"gain", 15.2f}}},
        {9, {{"mode", 4}, {"amount", 55}, {"size", 75}, {"decay", 70}, {"tone", 75}, {"predelay", 15}, {"width", 130},
             {"moddepth", 25}, {"gain", 14.6f}}},
        {13, {{"size", 80}, {"decay", 80}, {"tone", 70}, {"predelay", 20}, {"width", 150}, {"moddepth", 30},
              {"gain", 12.2f}, {"lines", 2}, {"shimmer", 60}, {"diffusion", 40}, {"highcut", 12000}}},
        {23, {{"size", 70}, {"decay", 80}, {"predelay", 0}, {"width", 130}, {"gain", 10.7f}, {"lines", 2}, {"duck", 90},
              {"duck_rel", 150}}},
        {29, {{"size", 50}, {"decay", 50}, {"predelay", 0}, {"width", 120}, {"gain", 15}, {"diffusion", 100},
              {"highcut", 12000}}},
        {36, {{"size", 45}, {"decay", 60}, {"tone", 20}, {"predelay", 0}, {"width", 90}, {"moddepth", 15},
              {"gain", 20.9f}, {"lowcut", 40}, {"highcut", 2500}}},
        {41, {{"mode", 2}, {"amount", 40}, {"ring_hz", 440}, {"size", 55}, {"decay", 60}, {"tone", 70}, {"width", 120},
              {"moddepth", 15}, {"gain", 15.6f}}},
        {47, {{"mode", 3}, {"shape", 100}, {"size", 60}, {"decay", 55}, {"tone", 65}, {"width", 120}, {"moddepth", 15},
              {"gain", 19}}},
        {53, {{"mode", 1}, {"amount", 85}, {"matrix", 1}, {"size", 80}, {"decay", 70}, {"tone", 55}, {"predelay", 15},
              {"width", 120}, {"gain", 14.8f}}},
        {58, {{"mode", 4}, {"amount", 45}, {"shift", 7}, {"matrix", 1}, {"size", 80}, {"decay", 75}, {"tone", 65},
              {"predelay", 15}, {"width", 140}, {"moddepth", 25}, {"gain", 15.1f}, {"lines", 2}, {"lfo_rate", 35},
              {"lfo_depth", 30}, {"lfo_target", 2}}},
        {72, {{"mode", 3}, {"amount", 60}, {"mode2", 2}, {"amount2", 35}, {"ring_hz", 800}, {"ring_hz2", 800},
              {"shape", 90}, {"size", 60}, {"decay", 72}, {"tone", 62}, {"predelay", 0}, {"width", 110},
              {"moddepth", 15}, {"gain", 22.1f}, {"lowcut", 100}, {"highcut", 9000}}},
    };
    auto e = qivtarn::macheRuckvel();
    for (const Zeile& z : zeilen) {
        auto w = werte(*e->preset(z.index));
        for (int i = 0; i < 31; ++i) {
            // Presets do not store these two, so reading them from the map would give 0 instead of
            // a preset value.
            if (i == 18 || i == 23) continue;
            const auto* p = e->param(i);
            const auto it = z.anders.find(p->id);
            const float soll = it != z.anders.end() ? it->second : p->start;
            // Compared exactly, without tolerance, which is why fractional values in the table
            // carry the f suffix: 15.2f is the same float on both sides, while a rounded result
            // would fail.
            EXPECT_EQ(w[i], soll) << e->presetName(z.index) << " " << p->id;
        }
    }
    // These two rows are pinned by their gain alone.
    EXPECT_FLOAT_EQ(werte(*e->preset(34))[17], 18.3f); // Dark Hall
    EXPECT_FLOAT_EQ(werte(*e->preset(38))[17], 21.1f); // Muted Cave
}

TEST(RuckvelPresets, JedesPresetKlingtEndlichUndBegrenzt)
{
    // 5 s of noise bursts: 0.25 s on, 0.75 s off.
    std::vector<float> ein(5 * 48000, 0.0f);
    Rauschen r(77);
    for (size_t i = 0; i < ein.size(); ++i)
        if (i % 48000 < 12000) ein[i] = float(0.5 * r());
    auto e = qivtarn::macheRuckvel();
    for (int p = 0; p < 75; ++p) {
        e->vorbereiten(512);
        e->ladePreset(p);
        // Parameter 18 (limit) is not part of any preset, so it is switched on by hand after
        // loading. The peak bound of 1.0 below is checked with it on.
        e->setzeParam(18, 1);
        std::vector<float> l = ein, rr = ein;
        // Blocks are processed in place. 240000 samples make 468 full blocks and a last one of
        // 384, hence the min.
        for (size_t i = 0; i < l.size(); i += 512)
            e->rechne(l.data() + i, rr.data() + i, int(std::min<size_t>(512, l.size() - i)));
        double spitze = 0, energieAus = 0;
        bool endlich = true;
        for (size_t i = 0; i < l.size(); ++i) {
            // Tracked apart from the peak, because a NaN loses every comparison inside std::max
            // and would leave spitze unchanged.
            endlich = endlich && std::isfinite(l[i]) && std::isfinite(rr[i]);
            spitze = std::max({spitze, double(std::fabs(l[i])), double(std::fabs(rr[i]))});
            // Sums the left channel only where the input is zero, so the dry bursts cannot satisfy
            // the tail check.
            if (i % 48000 >= 12000) energieAus += double(l[i]) * l[i];
        }
        EXPECT_TRUE(endlich) << e->presetName(p);
        EXPECT_LT(spitze, 1.0) << e->presetName(p);
        // The gaps between the bursts carry a tail.
        EXPECT_GT(energieAus, 1e-3) << e->presetName(p);
    }
}

// Feeds 60 s of noise (5625 blocks) into one preset, then 20 s of silence (1875 blocks), and
// checks only the silent stretch.
TEST(RuckvelPresets, EndlosesSteigenBleibtEndlich)
{
    auto e = qivtarn::macheRuckvel();
    e->ladePreset(64); // Endless Climb
    // Guards the hard-coded number: if the table is reordered, the test stops here instead of
    // running another preset.
    ASSERT_STREQ(e->presetName(64), "Endless Climb");
    Rauschen r(5);
    std::vector<float> l(512), rr(512);
    for (int b = 0; b < 60 * 48000 / 512; ++b) {
        // The buffers hold the previous block's output after rechne, so both are refilled with
        // fresh noise before each call.
        for (int i = 0; i < 512; ++i) l[size_t(i)] = rr[size_t(i)] = float(0.5 * r());
        e->rechne(l.data(), rr.data(), 512);
    }
    // Set only after the noise, so the effect already holds a minute of signal when the input
    // falls silent.
    e->setzeParam(16, 1);
    double spitze = 0;
    bool endlich = true;
    for (int b = 0; b < 20 * 48000 / 512; ++b) {
        // Without clearing, the last output would be fed back in as input.
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(rr.begin(), rr.end(), 0.0f);
        e->rechne(l.data(), rr.data(), 512);
        for (int i = 0; i < 512; ++i) {
            endlich = endlich && std::isfinite(l[size_t(i)]) && std::isfinite(rr[size_t(i)]);
            spitze = std::max(spitze, double(std::fabs(l[size_t(i)])));
        }
    }
    EXPECT_TRUE(endlich);
    // Requires some output on the left channel during the silence. No upper limit is set here; the
    // finite check covers both channels.
    EXPECT_GT(spitze, 0.0);
}
