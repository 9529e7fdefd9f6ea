// The parameter table: its rows, ranges, defaults and choice lists against
// the values the instrument is defined with.
#include "Parameter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Checks the table from murv::specs() for row positions, whole rows and choice lists, then for
// rules that hold across the table. Positions matter as much as contents, because a murv::Werte
// array is filled and read by row number. Rows 32 to 447 belong to system a and 448 to 863 to
// system b, so partners sit 416 apart. The reserved rows listed here follow that: 50, 51, 54 and
// 55 come back as 466, 467, 470 and 471.
const std::set<int> kReserviert = {12, 13, 50, 51, 54, 55, 466, 467, 470, 471};

// A linear search that returns the first match, or -1 for an unknown id. The table-driven loops
// assert on the result before they turn it into an index, since -1 as size_t would be a huge
// number.
int zeile(const std::string& id)
{
    const auto& t = murv::specs();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].id == id) return int(i);
    return -1;
}

TEST(SurlowParameter, ZeilenIdsUndReservierteFelder)
{
    const auto& t = murv::specs();
    // This has to be an ASSERT: the loop below indexes up to row 867 and must not start on a
    // shorter table.
    ASSERT_EQ(t.size(), 868u);
    std::set<std::string> ids;
    for (int i = 0; i < 868; ++i) {
        const auto& s = t[size_t(i)];
        // Reserved rows keep their place so that later row numbers do not move. They have no
        // texts, a range of 0 to 1 and a default of 0.
        if (kReserviert.count(i)) {
            EXPECT_TRUE(s.id.empty() && s.name.empty() && s.group.empty() && s.unit.empty()) << i;
            EXPECT_EQ(s.min, 0.0f);
            EXPECT_EQ(s.max, 1.0f);
            EXPECT_EQ(s.initial, 0.0f);
            EXPECT_EQ(s.step, 0.0f);
            EXPECT_FALSE(s.log);
            EXPECT_TRUE(s.choices.empty());
        } else {
            EXPECT_FALSE(s.id.empty()) << i;
            EXPECT_FALSE(s.name.empty()) << i;
            ids.insert(s.id);
        }
    }
    // 868 rows less the 10 reserved ones. Ids go into a set, so a duplicate would also lower this
    // count.
    EXPECT_EQ(ids.size(), 858u);
}

TEST(SurlowParameter, ZeilenAnIhremPlatz)
{
    // The positions pin down the block sizes. Steps take four rows, so step 17 starts at 143 + 16
    // * 4 = 207 and its gate is 208. Routes take nine from row 271, which puts the last row of
    // route 16 at 271 + 15 * 9 + 8 = 414. Adding a row inside a block moves everything after it.
    const struct {
        int index;
        const char* id;
    } faelle[] = {
        {0, "keyboard.mode"}, {11, "macro.bloom"}, {14, "tuning.bus"}, {31, "crossing.monitor"},
        {32, "a.motion.mode"}, {52, "a.tune.register"}, {102, "a.source.sample.reverse"},
        {124, "a.lfo2.rate"}, {140, "a.env2.repeat"}, {141, "a.step.count"}, {208, "a.step.17.gate"},
        {271, "a.route.1.from"}, {414, "a.route.16.collector"}, {420, "a.motion.listener.3.window"},
        {447, "a.emit.velocityDepth"}, {448, "b.motion.mode"}, {814, "b.route.16.smooth"},
        {830, "b.route.16.collector"}, {862, "b.motion.listener.16.window"}, {863, "b.emit.velocityDepth"},
        {864, "macro.energy"}, {867, "macro.shape"},
    };
    for (const auto& f : faelle) EXPECT_EQ(murv::specs()[size_t(f.index)].id, f.id) << f.index;
}

TEST(SurlowParameter, GanzeZeilen)
{
    const struct {
        const char* id;
        const char* name;
        const char* group;
        const char* unit;
        float min, max, initial, step;
        bool log;
        size_t wahlen;
    } faelle[] = {
        {"keyboard.split", "Split point", "Keyboard", "MIDI", 0, 127, 60, 1, false, 0},
        {"crossing.y2", "End Y", "Layer triggers", "", 0, 1, 0.17f, 0, false, 0},
        {"fx.delay.time", "Time", "Delay", "s", 0.01f, 2, 0.36f, 0, true, 0},
        {"fx.delay.sync", "Division", "Delay", "", 0, 7, 1, 1, false, 8},
        {"fx.reverb.decay", "Decay", "Reverb", "s", 0.15f, 12, 2.4f, 0, true, 0},
        {"master.gain", "Master", "Output", "dB", -72, 6, -5, 0, false, 0},
        {"a.motion.rate", "Motion rate", "Motion", "×", 0.05f, 6, 1, 0, true, 0},
        {"a.motion.rearm", "Retrigger interval", "Motion", "ms", 30, 600, 30, 0, false, 0},
        {"b.tune.bend", "MPE bend range", "Tuning", "st", 1, 96, 48, 1, false, 0},
        {"a.voice.cutoff", "Cutoff", "Voice filter", "Hz", 35, 20000, 450, 0, true, 0},
        {"a.source.model.algorithm", "Algorithm", "Physical Model", "", 0, 5, 3, 1, false, 6},
        {"b.source.recoil.cross21", "Osc 2 to 1", "Feedback Oscillator", "", -0.97f, 0.97f, -0.26f, 0, false, 0},
        {"a.source.sample.crossfade", "Crossfade", "Sampler", "s", 0.001f, 0.15f, 0.005f, 0, true, 0},
        {"a.mix.cutoff", "Cutoff", "Layer mixer", "Hz", 35, 20000, 16500, 0, true, 0},
        {"a.lfo2.rate", "Rate", "LFO 2", "Hz", 0.01f, 32, 1.07f, 0, true, 0},
        {"b.lfo1.sync", "Sync", "LFO 1", "", 0, 6, 0, 1, false, 7},
        {"a.env2.repeat", "Repeat (17 = hold)", "Mod Env 2", "", 0, 17, 0, 1, false, 0},
        {"a.env1.attack", "Attack", "Mod Env 1", "s", 0.001f, 5, 0.09f, 0, true, 0},
        {"a.step.count", "Steps", "Step Modulator", "", 1, 32, 8, 1, false, 0},
        {"b.step.32.length", "Length", "Step 32", "×", 0.25f, 4, 1, 0, false, 0},
        {"a.route.9.curve", "Curve", "Route 9", "", 0.2f, 5, 1, 0, false, 0},
        {"b.route.3.floor", "Lower limit", "Route 3", "", -1, 1, -1, 0, false, 0},
        {"a.route.16.smooth", "Smoothing", "Route 16", "s", 0, 2, 0, 0, false, 0},
        {"b.route.5.collector", "Combine voices", "Route 5", "", 0, 3, 0, 1, false, 4},
        {"a.motion.listener.3.window", "Scan height override", "Scan point 3", "", 0, 1, 0, 0, false, 0},
        {"b.emit.velocityDepth", "Velocity depth", "Note triggers", "", 0, 1, 0.74f, 0, false, 0},
        {"macro.space", "Space", "Macros", "", 0, 1, 0.5f, 0, false, 0},
    };
    for (const auto& f : faelle) {
        const int i = zeile(f.id);
        ASSERT_GE(i, 0) << f.id;
        const auto& s = murv::specs()[size_t(i)];
        EXPECT_EQ(s.name, f.name) << f.id;
        EXPECT_EQ(s.group, f.group) << f.id;
        EXPECT_EQ(s.unit, f.unit) << f.id;
        EXPECT_EQ(s.min, f.min) << f.id;
        EXPECT_EQ(s.max, f.max) << f.id;
        // Defaults may differ by a few float steps, while limits and step must match exactly.
        EXPECT_FLOAT_EQ(s.initial, f.initial) << f.id;
        EXPECT_EQ(s.step, f.step) << f.id;
        EXPECT_EQ(s.log, f.log) << f.id;
        // Only the length is compared here; the wording and order of choices are checked in
        // Wahllisten.
        EXPECT_EQ(s.choices.size(), f.wahlen) << f.id;
    }
}

TEST(SurlowParameter, Wahllisten)
{
    using L = std::vector<std::string>;
    const struct {
        const char* id;
        L erwartet;
    } faelle[] = {
        {"tuning.bus", {"A", "B", "C", "D"}},
        {"crossing.grid", {"Off", "1/32", "1/16", "1/8", "1/4", "1/8T", "1/8D"}},
        {"crossing.monitor", {"Full mix", "Cross-layer notes only"}},
        {"quality.eco", {"Off", "On"}},
        {"b.source.type", {"Oscillator", "Physical Model", "Feedback Oscillator", "Vocal Tract", "Sampler"}},
        {"a.mix.filter", {"LP", "HP", "BP", "Notch"}},
        {"a.lfo2.shape", {"Sine", "Triangle", "Pulse", "Sample and hold", "Smooth random"}},
        {"b.step.div", {"1/32", "1/16", "1/8", "1/4", "1/2", "1/8T"}},
        {"a.motion.listener.16.readout", {"Layer default", "Average", "Peak", "Centroid"}},
    };
    for (const auto& f : faelle) {
        const int i = zeile(f.id);
        ASSERT_GE(i, 0) << f.id;
        // Order counts as well as wording, because the parameter's value is the index into this
        // list: crossing.grid at 2 means 1/16.
        EXPECT_EQ(murv::specs()[size_t(i)].choices, f.erwartet) << f.id;
    }
    EXPECT_EQ(murv::specs()[14].name, "QIV bus");

    // Lists W, S and D: length and a few places.
    const auto& welt = murv::specs()[size_t(zeile("b.motion.mode"))].choices;
    // The length is asserted first because the lines below index up to entry 21. The two lists
    // after it are guarded in the same way.
    ASSERT_EQ(welt.size(), 22u);
    EXPECT_EQ(welt[0], "Gravity");
    EXPECT_EQ(welt[7], "Fractals");
    EXPECT_EQ(welt[11], "Video Scan");
    EXPECT_EQ(welt[15], "Spring Network");
    EXPECT_EQ(welt[21], "Erosion");
    const auto& von = murv::specs()[size_t(zeile("a.route.7.from"))].choices;
    ASSERT_EQ(von.size(), 29u);
    EXPECT_EQ(von[3], "Speed");
    EXPECT_EQ(von[13], "Release velocity");
    EXPECT_EQ(von[22], "Step Modulator");
    EXPECT_EQ(von[27], "Macro 1");
    EXPECT_EQ(von[28], "Macro 2");
    const auto& nach = murv::specs()[size_t(zeile("b.route.12.to"))].choices;
    ASSERT_EQ(nach.size(), 24u);
    EXPECT_EQ(nach[4], "Filter cutoff");
    EXPECT_EQ(nach[15], "Voice level");
    EXPECT_EQ(nach[21], "Reverb send");
    EXPECT_EQ(nach[23], "Room size");
}

TEST(SurlowParameter, RegelnJederZeile)
{
    for (const auto& s : murv::specs()) {
        // Step is either 0 for a continuous value or 1 for whole numbers; no other step size is
        // allowed.
        EXPECT_TRUE(s.step == 0.0f || s.step == 1.0f) << s.id;
        EXPECT_LE(s.min, s.initial) << s.id;
        EXPECT_LE(s.initial, s.max) << s.id;
        // A logarithmic scale has no finite point for zero, so the lower limit must be above it.
        if (s.log) {
            EXPECT_GT(s.min, 0.0f) << s.id;
        }
        if (!s.choices.empty()) {
            EXPECT_EQ(s.min, 0.0f) << s.id;
            // A choice row counts from 0 to its last index, so two entries give a maximum of 1.
            // The check for an empty list must come first, because size() - 1 would wrap around.
            EXPECT_EQ(s.max, float(s.choices.size() - 1)) << s.id;
            EXPECT_EQ(s.step, 1.0f) << s.id;
            EXPECT_TRUE(s.unit.empty()) << s.id;
        }
    }
}

TEST(SurlowParameter, SystemeGleichBisAufSiebenVorgaben)
{
    // rel counts from the start of a system, so rel 30 is row 62 in a and row 478 in b. Each entry
    // holds the default for a and the one for b.
    const struct {
        int rel;
        const char* suffix;
        float a, b;
    } vorgaben[] = {
        {0, "motion.mode", 0, 15},  {1, "source.type", 0, 1},   {30, "amp.attack", 0.018f, 0.003f},
        {33, "amp.release", 0.24f, 0.55f}, {79, "mix.gain", -8, -9}, {80, "mix.pan", 0, 0.19f},
        {82, "mix.reverb", -22, -18},
    };
    const auto& t = murv::specs();
    std::set<int> anders;
    for (const auto& v : vorgaben) {
        // Noted here so that the loop over all 416 rows skips only the default comparison for
        // these rows; their other fields must still match.
        anders.insert(v.rel);
        EXPECT_EQ(t[size_t(32 + v.rel)].id, std::string("a.") + v.suffix);
        EXPECT_FLOAT_EQ(t[size_t(32 + v.rel)].initial, v.a) << v.suffix;
        EXPECT_FLOAT_EQ(t[size_t(448 + v.rel)].initial, v.b) << v.suffix;
    }
    for (int rel = 0; rel < 416; ++rel) {
        const auto& a = t[size_t(32 + rel)];
        const auto& b = t[size_t(448 + rel)];
        // A row reserved in a must be reserved in b too. It has no prefix to strip, so the loop
        // moves on before substr.
        if (a.id.empty()) {
            EXPECT_TRUE(b.id.empty()) << rel;
            continue;
        }
        EXPECT_EQ(a.id.substr(0, 2), "a.");
        EXPECT_EQ(b.id, "b." + a.id.substr(2));
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.group, b.group);
        EXPECT_EQ(a.unit, b.unit);
        EXPECT_EQ(a.min, b.min);
        EXPECT_EQ(a.max, b.max);
        EXPECT_EQ(a.step, b.step);
        EXPECT_EQ(a.log, b.log);
        EXPECT_EQ(a.choices, b.choices);
        if (!anders.count(rel)) {
            EXPECT_EQ(a.initial, b.initial) << a.id;
        }
    }
}

TEST(SurlowParameter, SchrittVorgabenUndInitialwerte)
{
    // Each value is five tenths further on, counted modulo 11 tenths: step 3 is (3 + 2 * 5) mod 11
    // = 2, so 0.2. The pattern starts again at step 12.
    const float werte[11] = {0.3f, 0.8f, 0.2f, 0.7f, 0.1f, 0.6f, 0.0f, 0.5f, 1.0f, 0.4f, 0.9f};
    for (int k = 1; k <= 32; ++k) {
        const int i = zeile("a.step." + std::to_string(k) + ".value");
        // 32 is the start of system a, 111 the offset of the first step value, and each step takes
        // four rows: step 12 lands on 187.
        ASSERT_EQ(i, 32 + 111 + 4 * (k - 1));
        EXPECT_FLOAT_EQ(murv::specs()[size_t(i)].initial, werte[(k - 1) % 11]) << k;
    }
    EXPECT_FLOAT_EQ(murv::specs()[size_t(zeile("a.step.12.value"))].initial, 0.3f);
    EXPECT_EQ(murv::specs()[size_t(zeile("a.step.7.value"))].initial, 0.0f);

    murv::Werte w{};
    // Filling with -1 first makes a slot that the copy leaves out show up as -1 instead of passing
    // as 0.
    w.fill(-1.0f);
    for (size_t i = 0; i < w.size(); ++i) w[i] = murv::specs()[i].initial;
    for (int r : kReserviert) EXPECT_EQ(w[size_t(r)], 0.0f) << r;
}

} // namespace
