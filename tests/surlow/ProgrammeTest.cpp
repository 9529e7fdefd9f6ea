// The factory programs: names, categories and samples, the fixed programs'
// values, and the generated ones checked at points worked out by hand from
// the category profiles and the sound table.
#include "Programme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

// Compares the factory programs with numbers written out by hand, finding rows by id and reading
// them from the array that murv::factory returns. Programs 0 to 6 and 93 have tests of their own,
// a further test samples the generated ones, and the last one walks every program and row for
// finite values, ranges and whole numbers. Expected formulas repeat the generator's constants, so
// a deliberate change of sound needs the same change here. An unknown id records a failure but
// goes on with row 0, so read any "no row" message first: the value mismatch after it may only be
// a consequence.
int zeile(const std::string& id)
{
    const auto& t = murv::specs();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].id == id) return int(i);
    // ADD_FAILURE lets the function carry on to its return; the ASSERT macros cannot be used in a
    // function that returns a value.
    ADD_FAILURE() << "no row " << id;
    return 0;
}

// Builds a whole program to read one value. Tests that look at many rows of one program keep the
// array instead.
float wert(int p, const std::string& id) { return murv::factory(p)[size_t(zeile(id))]; }

TEST(SurlowProgramme, NamenKategorienUndProben)
{
    EXPECT_EQ(murv::programCount(), 106);
    // Besides programs from each category, the table holds the first numbers outside the range,
    // 106 and -1. Both must give empty strings; EXPECT_STREQ would tell a null pointer from an
    // empty string.
    const struct {
        int p;
        const char* name;
        const char* kategorie;
    } faelle[] = {
        {0, "First Crossing", "Originals"}, {5, "Film Teeth", "Originals"}, {6, "Undertow Sub", "Bass"},
        {16, "Beacon Wire", "Leads"},       {29, "Rain Quenner", "Keys"},   {36, "Distant Shoal", "Pads"},
        {55, "Rain Mandolin", "Plucks"},    {56, "Porcelain Cup", "Bells & Mallets"},
        {66, "Open Vowel", "Voices & Reeds"}, {85, "Rain on Glass", "Grains"}, {93, "Foam Shuffle", "Pulses"},
        {105, "Last Light", "Atmospheres"}, {106, "", ""}, {-1, "", ""},
    };
    for (const auto& f : faelle) {
        EXPECT_STREQ(murv::programName(f.p), f.name) << f.p;
        EXPECT_STREQ(murv::programCategory(f.p), f.kategorie) << f.p;
    }

    // Program numbers out of range, -3 and 200, give the wood sample. A system number other than 0
    // or 1 is tried with program 60, where 7 must answer like system 1. That program is a useful
    // probe because its system 1 has teeth, so a plain fallback to wood would be noticed.
    const struct {
        int p, system;
        const char* probe;
    } proben[] = {
        {0, 0, "factory:wood"},  {2, 0, "factory:water"}, {2, 1, "factory:wood"},  {5, 0, "factory:teeth"},
        {5, 1, "factory:wood"},  {-3, 0, "factory:wood"}, {200, 1, "factory:wood"}, {76, 0, "factory:water"},
        {76, 1, "factory:wood"}, {78, 0, "factory:teeth"}, {60, 1, "factory:teeth"}, {60, 7, "factory:teeth"},
        {79, 0, "factory:water"}, {77, 0, "factory:wood"},
    };
    for (const auto& f : proben) EXPECT_STREQ(murv::programSample(f.p, f.system), f.probe) << f.p;
}

TEST(SurlowProgramme, ProgrammNullUnterscheidetSichNurInSendsUndBasis)
{
    // Lists each row where program 0 leaves the parameter defaults. Route sources and targets are
    // indices into the choice lists: from 28 to 21 in b.route.2 is Macro 2 to Reverb send, at
    // depth 0.25.
    const std::map<std::string, float> erwartet = {
        {"a.mix.delay", -42},       {"a.mix.reverb", -42},     {"b.mix.delay", -42},
        {"b.mix.reverb", -24},      {"a.route.1.from", 3},     {"a.route.1.to", 4},
        {"a.route.1.depth", 0.5253338f}, {"a.route.2.from", 1}, {"a.route.2.to", 3},
        {"a.route.2.depth", 0.6f},  {"a.route.2.bipolar", 1},  {"a.route.3.from", 27},
        {"a.route.3.to", 16},       {"a.route.3.depth", 0.35f}, {"a.route.4.from", 14},
        {"a.route.4.to", 4},        {"a.route.4.depth", 0.3f}, {"a.route.5.from", 17},
        {"a.route.5.to", 6},        {"a.route.5.depth", 0.3f}, {"b.voice.cutoff", 8500},
        {"b.route.1.from", 28},     {"b.route.1.to", 8},       {"b.route.1.depth", 0.6944019f},
        {"b.route.2.from", 28},     {"b.route.2.to", 21},      {"b.route.2.depth", 0.25f},
    };
    const auto w = murv::factory(0);
    const auto& t = murv::specs();
    std::map<std::string, float> anders;
    // The comparison is exact, so even a last-digit difference from the default puts a row into
    // the map.
    for (size_t i = 0; i < t.size(); ++i)
        if (w[i] != t[i].initial) anders[t[i].id] = w[i];
    // Comparing whole maps catches both directions: an expected change that is missing and a
    // changed row that nobody listed. The values must match to the last bit, which is why some
    // depths are written with seven digits.
    EXPECT_EQ(anders, erwartet);

    // Numbers below, just above and far above the range fall back to program 0 in full.
    EXPECT_EQ(murv::factory(-1), w);
    EXPECT_EQ(murv::factory(106), w);
    EXPECT_EQ(murv::factory(1 << 30), w);
}

// Fixed programs: their own values, the base values they keep, and the
// send levels every program has.
TEST(SurlowProgramme, FesteProgramme)
{
    // Some entries show a program's own value, others one that equals program 0's. Program 4
    // switches a.route.2.bipolar off but has the same depth of 0.6, and program 1 turns
    // a.route.4.depth to -0.3 while its source stays 14. Program 5 has the same b.mix.reverb of
    // -24 and b.voice.cutoff of 8500.
    const struct {
        int p;
        const char* id;
        float wert;
    } faelle[] = {
        {1, "a.motion.mode", 20},       {1, "a.route.4.depth", -0.3f},   {1, "a.route.4.from", 14},
        {1, "b.emit.gate", 0.085f},     {1, "b.route.1.from", 28},       {2, "a.amp.release", 0.006f},
        {2, "b.route.3.bipolar", 1},    {2, "b.route.2.depth", 0.25f},   {3, "a.voice.cutoff", 9000},
        {3, "a.source.model.algorithm", 0}, {3, "b.source.recoil.cross12", 0.13f}, {3, "b.tune.register", 2},
        {3, "a.route.2.depth", 0.6f},   {4, "keyboard.mode", 1},         {4, "a.route.2.bipolar", 0},
        {4, "a.route.2.depth", 0.6f},   {4, "a.route.4.to", 12},         {4, "b.route.3.depth", 0.85f},
        {5, "crossing.grid", 2},        {5, "a.route.1.to", 4},          {5, "a.route.1.depth", 0.35f},
        {5, "b.route.3.depth", 0.5f},   {5, "b.mix.reverb", -24},        {5, "b.voice.cutoff", 8500},
        {2, "crossing.direction", 0},   {4, "b.source.type", 0},         {1, "a.route.7.from", 0},
    };
    for (const auto& f : faelle) EXPECT_FLOAT_EQ(wert(f.p, f.id), f.wert) << f.p << " " << f.id;
}

// Program 6: brightness 0.12, length 0.25, space 0.02, kinds 0 and 1,
// world kind 0, category "Bass"; exact in single precision.
TEST(SurlowProgramme, UndertowSubGenau)
{
    const auto w = murv::factory(6);
    // Exact equality holds only if the generator does the same float operations in the same order,
    // so regrouping its formula can fail here. By hand: 1.8 * 0.25 + 0.45 = 0.9, times 0.004 is
    // 0.0036, which the next line checks within a small tolerance.
    EXPECT_EQ(w[size_t(zeile("a.amp.attack"))], (1.8f * 0.25f + 0.45f) * 0.004f);
    EXPECT_NEAR(w[size_t(zeile("a.amp.attack"))], 0.0036f, 1e-9f);
    EXPECT_EQ(w[size_t(zeile("a.source.tone.fold"))], 0.06f * 0.12f);
    EXPECT_NEAR(w[size_t(zeile("a.source.tone.fold"))], 0.0072f, 1e-9f);
    // System b's world is the program's world plus 7, wrapped at the 22 worlds. World 0 gives 7
    // here; in the samples further down, world 15 gives 22 and so 0, and world 21 gives 28 and so
    // 6.
    EXPECT_EQ(w[size_t(zeile("b.motion.mode"))], 7.0f);
    EXPECT_EQ(w[size_t(zeile("b.source.type"))], 0.0f);
    EXPECT_EQ(w[size_t(zeile("a.route.6.depth"))], 0.62f);
    EXPECT_EQ(w[size_t(zeile("a.route.6.from"))], 28.0f);
    EXPECT_EQ(w[size_t(zeile("a.route.6.to"))], 21.0f);
}

TEST(SurlowProgramme, FoamShuffleSchritte)
{
    const auto w = murv::factory(93);
    for (const char* s : {"a.", "b."}) {
        const std::string sys = s;
        EXPECT_EQ(w[size_t(zeile(sys + "step.count"))], 8.0f);
        // Odd steps are long and even ones short, and each pair adds up to 2. The eight steps
        // therefore last 4 * 2 = 8 units, as long as eight even steps of length 1, so the shuffle
        // does not change the length of the pattern.
        for (int k = 1; k <= 8; ++k)
            EXPECT_EQ(w[size_t(zeile(sys + "step." + std::to_string(k) + ".length"))], k % 2 ? 1.23f : 0.77f)
                << sys << k;
        // Step 9 lies beyond the count of 8 and keeps the default length.
        EXPECT_EQ(w[size_t(zeile(sys + "step.9.length"))], 1.0f);
    }
}

// At least one program per category: a global value, system A, system B, an
// engine row and the category's modulator. Expected values are the Part's
// formulas applied to the program's row by hand.
TEST(SurlowProgramme, StichprobenJeKategorie)
{
    // System b does not use G and Q directly: it takes (1 - G) * 0.6 + 0.18 and Q * 0.67 + 0.24.
    // Program 10 with G 0.46 gives 0.504, so b's fold is 0.06 * 0.504 = 0.03024. In program 88 the
    // pattern number is read as bits from step 1 upwards: 25 is 1 + 8 + 16, so steps 1, 4 and 5
    // get 0.94. The others get 0.18 in a and 0.34 in b. Step 7 is past the count of 6 and stays at
    // its default of 0.
    const struct {
        int p;
        const char* id;
        float wert;
    } faelle[] = {
        // 10 "Wire Bass": kinds 9 / 0, world 13, G 0.46, Q 0.3, e 0.08.
        {10, "fx.reverb.decay", 5.5f * 0.08f + 0.57f},
        {10, "fx.delay.sync", 1},
        {10, "a.source.type", 1},
        {10, "a.mix.gain", -5},
        {10, "a.tune.glide", 0.23f * 0.3f + 0.012f},
        {10, "a.tune.portamento", 1},
        {10, "a.route.1.from", 8},
        {10, "a.source.model.algorithm", 3},
        {10, "a.source.model.decay", 4 * 0.3f * 0.3f + 0.15f},
        {10, "b.motion.mode", 20},
        {10, "b.route.1.from", 10},
        {10, "b.mix.gain", -16},
        {10, "b.source.tone.fold", 0.06f * ((1 - 0.46f) * 0.6f + 0.18f)},
        {10, "a.env1.attack", 0.018f * 0.3f + 0.002f},
        {10, "a.route.8.from", 20},
        {10, "a.route.8.to", 9},
        {10, "a.route.8.depth", 0.63f * -0.44f},
        {10, "b.route.8.to", 4},
        {10, "b.route.8.depth", 0.63f * 0.37f},
        // 11 "Night Ferry": kinds 5 / 0, world 2, G 0.28, Q 0.65, e 0.16.
        {11, "a.source.type", 2},
        {11, "a.mix.cutoff", 290 * std::exp2(4.8f * 0.28f)},
        {11, "a.source.recoil.ratio", 0.5f},
        {11, "a.source.recoil.cross21", -0.46f * 0.65f - 0.19f},
        {11, "a.route.1.to", 17},
        {11, "a.route.7.to", 17},
        {11, "a.route.10.to", 17},
        {11, "b.mix.cutoff", 14100 * ((1 - 0.28f) * 0.6f + 0.18f) + 4800},
        // 16 "Beacon Wire": kinds 2 / 1, world 4, G 0.73, Q 0.27, e 0.33.
        {16, "fx.delay.sync", 4},
        {16, "a.amp.decay", (1.5f * 0.27f + 0.52f) * 0.35f},
        {16, "a.source.tone.fold", 0.38f * 0.73f},
        {16, "a.voice.cutoff", 340 * std::exp2(4.45f * 0.73f)},
        {16, "a.route.6.depth", 0.42f},
        {16, "b.motion.mode", 11},
        {16, "b.mix.gain", -18},
        {16, "b.amp.release", (1.75f * (0.27f * 0.67f + 0.24f) + 0.45f) * 0.28f},
        {16, "a.env1.decay", 0.64f * 0.27f + 0.09f},
        {16, "b.env1.sustain", 0.11f},
        // 30 "Signal Organ": kinds 3 / 0, world 13, G 0.57, Q 0.92, e 0.34.
        {30, "fx.delay.sync", 1},
        {30, "keyboard.mode", 1},
        {30, "crossing.direction", 2},
        {30, "a.source.tone.morph", (0.57f - 0.5f) * 0.12f + 0.97f},
        {30, "a.amp.sustain", (0.92f - 0.5f) * 0.14f + 0.48f},
        {30, "a.tune.portamento", 0},
        {30, "a.tune.glide", 0.12f},
        {30, "b.mix.pan", 0.23f * 0.34f + 0.16f},
        {30, "b.mix.gain", -14},
        {30, "a.route.8.depth", 0.63f * 0.37f},
        // 36 "Distant Shoal": kinds 2 / 10, world 2, G 0.28, Q 0.82, e 0.76.
        {36, "fx.delay.sync", 4},
        {36, "fx.reverb.room", 0.62f * 0.76f + 0.3f},
        {36, "a.motion.rate", (2.3f * 0.28f + 0.39f) * 0.55f},
        {36, "a.source.tone.ensemble", 0.27f * 0.82f + 0.68f},
        {36, "b.source.model.algorithm", 4},
        {36, "b.mix.gain", -10},
        {36, "b.motion.mode", 9},
        {36, "a.lfo1.rate", 0.45f * (1 - 0.82f) + 0.061f},
        {36, "a.lfo1.phase", 0},
        {36, "b.lfo1.phase", 0.37f},
        {36, "a.route.8.from", 18},
        {36, "a.route.8.depth", 0.44f * 0.37f},
        {36, "b.route.8.depth", 0.44f * -0.44f},
        {36, "a.env1.sustain", 0.5f},
        // 47 "Copper Harp": kinds 11 / 1, world 15, G 0.64, Q 0.71, e 0.45.
        {47, "fx.delay.feedback", 0.41f * 0.45f + 0.16f},
        {47, "a.source.model.algorithm", 5},
        {47, "a.source.model.damp", 0.78f - 0.64f * 0.64f},
        {47, "a.source.model.pick", 0.61f * 0.71f + 0.11f},
        {47, "a.route.5.to", 10},
        {47, "a.route.7.to", 8},
        {47, "a.route.10.to", 10},
        {47, "b.motion.mode", 0},
        {47, "b.route.1.from", 3},
        {47, "b.route.5.to", 3},
        {47, "b.env1.sustain", 0.11f},
        {47, "b.route.8.from", 20},
        // 60 "Tin Roof": kinds 8 / 17, world 21, G 0.72, Q 0.31, e 0.27.
        {60, "a.source.model.algorithm", 2},
        {60, "a.source.model.exciter", 1},
        {60, "a.route.1.from", 10},
        {60, "b.source.type", 4},
        {60, "b.source.sample.reverse", 1},
        {60, "b.source.sample.mode", 2},
        {60, "b.source.sample.start", 0.09f * ((1 - 0.72f) * 0.6f + 0.18f)},
        {60, "b.motion.mode", 6},
        {60, "b.route.10.to", 4},
        {60, "b.route.8.depth", 0.63f * 0.37f},
        {60, "a.mix.gain", -5},
        {60, "b.mix.gain", -16},
        // 69 "Nasal Wire": kinds 13 / 4, world 13, G 0.81, Q 0.31, e 0.29.
        {69, "fx.delay.sync", 4},
        {69, "a.source.mouth.exciter", 2},
        {69, "a.source.mouth.breath", 0.12f * 0.31f + 0.04f},
        {69, "a.mix.gain", -3},
        {69, "a.route.5.to", 12},
        {69, "a.lfo1.rate", 0.45f * (1 - 0.31f) + 0.061f},
        {69, "a.route.8.to", 11},
        {69, "b.source.tone.ratio", 1},
        {69, "b.source.tone.index", 0.6f * ((1 - 0.81f) * 0.6f + 0.18f) + 0.16f},
        {69, "b.route.8.depth", 0.44f * 0.37f},
        // 78 "Film Perforations": kinds 17 / 4, world 11, G 0.78, Q 0.16, e 0.34.
        {78, "crossing.link", 1},
        {78, "crossing.grid", 2},
        {78, "a.motion.input", 2},
        {78, "b.motion.input", 0},
        {78, "a.emit.gate", 0.1f * 0.16f + 0.041f},
        {78, "b.emit.limit", 8},
        {78, "a.source.sample.reverse", 0},
        {78, "a.source.sample.grain", 1},
        {78, "a.source.sample.spray", 0.075f * 0.78f + 0.018f},
        {78, "b.source.tone.ratio", 1},
        {78, "a.env1.decay", 0.64f * 0.16f + 0.09f},
        // 88 "Triplet Wake": kinds 4 / 1, world 9, G 0.71, Q 0.48, e 0.47; pattern 25.
        {88, "fx.delay.sync", 6},
        {88, "crossing.link", 0},
        {88, "a.source.tone.ratio", 3.5f},
        {88, "a.step.count", 6},
        {88, "a.step.div", 5},
        {88, "a.step.1.value", 0.94f},
        {88, "a.step.2.value", 0.18f},
        {88, "b.step.2.value", 0.34f},
        {88, "a.step.4.value", 0.94f},
        {88, "b.step.5.value", 0.94f},
        {88, "a.step.6.value", 0.18f},
        {88, "a.step.7.value", 0},
        {88, "a.step.1.gate", 0.4f * 0.48f + 0.49f},
        {88, "a.step.1.prob", 1},
        {88, "a.route.8.from", 22},
        {88, "a.route.8.to", 15},
        {88, "a.route.8.bipolar", 1},
        {88, "a.route.9.from", 22},
        {88, "a.route.9.depth", 0.79f * 0.37f},
        {88, "b.route.9.to", 4},
        // 98 "Cavern Water": kinds 16 / 7, world 9, G 0.41, Q 0.91, e 0.89.
        {98, "crossing.link", 1},
        {98, "crossing.grid", 0},
        {98, "a.source.sample.reverse", 1},
        {98, "a.source.sample.grain", 1},
        {98, "a.source.sample.start", 0.09f * 0.41f},
        {98, "a.mix.cutoff", 14100 * 0.41f + 4800},
        {98, "b.source.model.algorithm", 1},
        {98, "b.motion.mode", 16},
        {98, "b.lfo1.phase", 0.37f},
        {98, "b.route.8.to", 9},
        {98, "b.route.8.depth", 0.44f * -0.44f},
        {98, "a.route.9.from", 0},
    };
    for (const auto& f : faelle) {
        const float v = wert(f.p, f.id);
        // The tolerance grows with the expected value but never drops below 2e-6, so expected
        // zeros and small depths can still be compared. The cutoff of program 11, about 736, may
        // be off by roughly 0.0015. That leaves room for rounding when the generator groups its
        // operations differently.
        EXPECT_NEAR(v, f.wert, 2e-6f * std::max(1.0f, std::fabs(f.wert))) << f.p << " " << f.id;
    }
}

TEST(SurlowProgramme, JedesProgrammVollstaendigUndImBereich)
{
    const auto& t = murv::specs();
    for (int p = 0; p < murv::programCount(); ++p) {
        // Held once for the row checks and again as the reference for the repeat call at the end.
        const auto w = murv::factory(p);
        for (size_t i = 0; i < t.size(); ++i) {
            // The finite check comes first and stops the test, because a NaN would fail both range
            // checks and bury the cause under more messages.
            ASSERT_TRUE(std::isfinite(w[i])) << p << " " << i;
            // Reserved rows have no id but still own a slot, and each program must leave it at 0.
            if (t[i].id.empty()) {
                EXPECT_EQ(w[i], 0.0f) << p << " " << i;
                continue;
            }
            EXPECT_GE(w[i], t[i].min) << p << " " << t[i].id;
            EXPECT_LE(w[i], t[i].max) << p << " " << t[i].id;
            // Rows with step 1 hold choices, switches and counts, so a formula that lands between
            // two whole numbers would name no entry.
            if (t[i].step == 1.0f) {
                EXPECT_EQ(w[i], std::round(w[i])) << p << " " << t[i].id;
            }
        }
        // Making the same program a second time must give identical values, so a generator that
        // kept state between calls or drew fresh random numbers would fail here.
        EXPECT_EQ(murv::factory(p), w) << p;
    }
}

} // namespace
