// The engine object: parameter writes, presets, windows, the random source.
#include "HettleKern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace qivhettle;

namespace {
// Builds a new engine for each test, so parameters, flags and the random sequence start from the
// constructor's values. The tests write through setzeParam, ladePreset or setzeUserDNA and read
// back through leseParam or the engine's public fields. Tables answer a bad index in two ways,
// which callers must keep apart: preset and parameter descriptions clamp to the nearest row, while
// value reads give 0 and istGanz gives false. Rendering is used only to check silence without
// notes and the switch to a user source.
std::unique_ptr<HettleKern> neu() { return std::make_unique<HettleKern>(); }
} // namespace

TEST(HettleKern, SetParamClampsRoundsAndIgnoresBadWrites)
{
    auto k = neu();
    struct Fall { int index; float wert; int leseIndex; float erwartet; };
    // Row 52 shows the rounding rule: 2.5 gives 3, where half-to-even would give 2. Row 5 is not
    // an integer row, so -1.5 becoming -1 is the lower bound at work and not rounding.
    const Fall faelle[] = {
        {8, 3.5f, 8, 4.0f},      // integer row, half away from zero
        {8, 9.0f, 8, 7.0f},      // above the row
        {13, 5.0f, 13, 20.0f},   // below the row
        {16, -2.5f, 16, -2.5f},  // continuous row keeps the value
        {5, -1.5f, 5, -1.0f},
        {55, 0.4f, 55, 0.0f},
        {52, 2.5f, 52, 3.0f},
    };
    for (const auto& f : faelle) {
        k->setzeParam(f.index, f.wert);
        EXPECT_EQ(k->leseParam(f.leseIndex), f.erwartet) << f.index << " " << f.wert;
    }
    // Outside the table, or not a number: nothing changes.
    float vorher[kAnzahlParam];
    for (int i = 0; i < kAnzahlParam; ++i)
        vorher[i] = k->leseParam(i);
    k->setzeParam(56, 1.0f);
    k->setzeParam(-1, 1.0f);
    k->setzeParam(13, std::numeric_limits<float>::quiet_NaN());
    // The table above left row 13 at its lower bound 20 and row 8 at its upper bound 7. An
    // infinity that was clamped instead of ignored would move either row to its other end and be
    // seen below.
    k->setzeParam(13, std::numeric_limits<float>::infinity());
    k->setzeParam(8, -std::numeric_limits<float>::infinity());
    for (int i = 0; i < kAnzahlParam; ++i)
        EXPECT_EQ(k->leseParam(i), vorher[i]) << i;
    EXPECT_EQ(k->leseParam(56), 0.0f);
    EXPECT_EQ(k->leseParam(-1), 0.0f);
}

TEST(HettleKern, RowsDefaultsAndIntegerRows)
{
    auto k = neu();
    const int ganz[] = {0, 1, 8, 12, 28, 42, 45, 51, 52, 53, 54, 55};
    int n = 0;
    for (int i = 0; i < kAnzahlParam; ++i) {
        const auto* p = k->paramInfo(i);
        EXPECT_EQ(k->leseParam(i), p->start) << p->id;
        EXPECT_LE(p->min, p->start);
        EXPECT_GE(p->max, p->start);
        if (k->istGanz(i)) {
            // Walks the expected list in step with the rows, so the list must ascend. A missing or
            // an additional integer row puts the two out of step, and the count after the loop
            // catches one missing at the end.
            EXPECT_EQ(ganz[n++], i);
        }
    }
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(k->istGanz(56));
    EXPECT_FALSE(k->istGanz(-1));
    EXPECT_STREQ(k->paramInfo(-4)->id, "source");
    EXPECT_STREQ(k->paramInfo(99)->id, "mono");
    EXPECT_STREQ(k->paramInfo(13)->id, "flt_cut");
    EXPECT_EQ(k->paramInfo(13)->exp, 3.2f);
    EXPECT_STREQ(k->paramInfo(44)->einheit, "Hz");
}

TEST(HettleKern, PresetsLoadThroughTheClampAndRaiseTheFlag)
{
    auto k = neu();
    EXPECT_EQ(hettlePresetCount(), 64);
    EXPECT_EQ(hettlePreset(-3), hettlePreset(0));
    EXPECT_EQ(hettlePreset(99), hettlePreset(63));
    EXPECT_FALSE(k->presetLoaded.load());
    k->ladePreset(99);
    EXPECT_TRUE(k->presetLoaded.load());
    EXPECT_STREQ(hettlePreset(63)->name, "Harmonic Glass Horizon");
    // The stored values must survive setzeParam unchanged, so a preset may hold neither values
    // outside a row nor fractions in an integer row.
    for (int i = 0; i < kAnzahlParam; ++i)
        EXPECT_EQ(k->leseParam(i), hettlePreset(63)->values[i]) << i;
    k->ladePreset(41);
    EXPECT_EQ(k->leseParam(44), 145.0f);
    EXPECT_EQ(k->leseParam(55), 1.0f);
    // Follows a preset that had set row 55 to 1, which shows that loading also writes zeros and
    // does not merely add to what was there.
    k->ladePreset(58);
    EXPECT_EQ(k->leseParam(55), 0.0f);
}

TEST(HettleKern, HannWindowsAndTheSpreadPair)
{
    auto k = neu();
    // Sizes without a window of their own get the one for 8192, as the same pointer. A caller with
    // such a size must not take the result for a window of its length.
    EXPECT_EQ(k->getHann(1536), k->getHann(8192));
    EXPECT_EQ(k->getHann(0), k->getHann(8192));
    EXPECT_EQ(k->getHann(512)[256], 1.0f);
    for (int n : {512, 1024, 2048, 4096, 8192}) {
        const float* w = k->getHann(n);
        EXPECT_EQ(w[0], 0.0f);
        EXPECT_NEAR(w[n / 4], 0.5f, 1e-6f);
        EXPECT_NEAR(w[n / 4], w[3 * n / 4], 1e-6f);
    }
    // The checked entries fit (i - 2) / 22 with alternating sign: 0, -1/22, 2/22. Entry 63 would
    // be -61/22 by that rule and stands at -1, so the spread is limited there.
    EXPECT_EQ(k->spreadA[2], 0.0f);
    EXPECT_NEAR(k->spreadA[3], -1.0f / 22.0f, 1e-7f);
    EXPECT_NEAR(k->spreadA[4], 2.0f / 22.0f, 1e-7f);
    EXPECT_EQ(k->spreadA[63], -1.0f);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(k->spreadB[i], -k->spreadA[i]);
    EXPECT_EQ(partialHarmonicNumber(0), 2);
    EXPECT_EQ(partialHarmonicNumber(40), 42);
    // The numbers are not simply index + 2: that holds for 0 and 40, but 41 gives 44. Indices past
    // 63 repeat the last number, 162.
    EXPECT_EQ(partialHarmonicNumber(41), 44);
    EXPECT_EQ(partialHarmonicNumber(63), 162);
    EXPECT_EQ(partialHarmonicNumber(200), 162);
}

TEST(HettleKern, RandomSequenceIsSharedAndRestartedByClear)
{
    auto a = neu(), b = neu();
    float erste[16];
    for (float& v : erste) {
        v = a->randBipolar();
        EXPECT_EQ(v, b->randBipolar());
        EXPECT_GE(v, -1.0f);
        EXPECT_LT(v, 1.0f);
    }
    // First step by hand from the seed.
    uint32_t x = 0xFE7E2026u;
    // A 32-bit xorshift with steps 13, 17 and 5; x must be unsigned so that bits shifted out are
    // dropped. From the seed the steps give 0x3A7AE026, 0x3A7AFD1B and 0x75255E7B, and divided by
    // 2^31 the last is about 0.9152.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    EXPECT_EQ(erste[0], (float)(int32_t)x / 2147483648.0f);
    a->setzeParam(13, 900.0f);
    a->leeren();
    // Sixteen values were drawn before the clear, so getting the first ones again shows that
    // leeren puts the seed back.
    for (float v : erste)
        EXPECT_EQ(a->randBipolar(), v);
    EXPECT_EQ(a->leseParam(13), 900.0f); // clearing keeps parameters
}

TEST(HettleKern, ConstructionStateAndSilentRender)
{
    auto k = neu();
    EXPECT_EQ(k->tempoBpm, 172.0);
    EXPECT_TRUE(k->follow);
    EXPECT_EQ(k->stepCount, 7);
    EXPECT_EQ(k->stepCents[6], 1000.0f);
    EXPECT_EQ(k->holdL.size(), 96000u);
    EXPECT_EQ(k->holdR.size(), 96000u);
    EXPECT_EQ(k->holdLoopLen, 40800);
    EXPECT_EQ(k->loadStatus.load(), 0);
    EXPECT_EQ(k->loadText, "DROP WAV");
    EXPECT_FALSE(k->userDna.valid);
    EXPECT_EQ(k->userDna.name, "DROP WAV");
    float l[64], r[64];
    // Filled with ones so that the zeros below prove that rechne writes its output, instead of
    // adding to the buffer or leaving it alone.
    for (int i = 0; i < 64; ++i)
        l[i] = r[i] = 1.0f;
    k->rechne(l, r, 64);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(l[i], 0.0f);
        EXPECT_EQ(r[i], 0.0f);
    }
    // The hold switch decides the hold ring's state on clear.
    k->setzeParam(42, 1.0f);
    // leeren takes the switch over into holdOn and sets the fade straight to 1, with no ramp.
    k->leeren();
    EXPECT_TRUE(k->holdOn);
    EXPECT_EQ(k->holdFade, 1.0f);
}

TEST(HettleKern, ActiveSourceFollowsTheSourceRow)
{
    auto k = neu();
    for (int s = 0; s < 6; ++s) {
        k->setzeParam(0, (float)s);
        // Compares addresses and not contents, so the engine has to return its own entry and not
        // an equal one.
        EXPECT_EQ(&k->activeDNA(), &k->dna[s]);
    }
    k->setzeParam(0, 6.0f);
    EXPECT_EQ(&k->activeDNA(), &k->dna[0]); // no valid user source yet
    // A sample with no data still gives a record that the engine accepts as its user source, under
    // the name passed in.
    k->setzeUserDNA(extractSampleDNA(nullptr, 0, 48000.0, "kick"));
    float l[8], r[8];
    // The switch is checked only after a rendered block; code that reads activeDNA directly after
    // setzeUserDNA cannot rely on this test.
    k->rechne(l, r, 8);
    EXPECT_EQ(&k->activeDNA(), &k->userDna);
    EXPECT_EQ(k->userDna.name, "kick");
}
