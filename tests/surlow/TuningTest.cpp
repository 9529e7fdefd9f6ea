// Scale degrees and the snapping of pitches onto a scale, with the margin
// that keeps a note on its own degree.
#include "Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

murv::Tuning skala(std::initializer_list<float> stufen, int root = 0, float periode = 12.0f)
{
    murv::Tuning t;
    t.root = root;
    t.period = periode;
    for (float s : stufen) t.steps[t.count++] = s;
    return t;
}

const murv::Tuning kNeutral{};
const murv::Tuning kDur = skala({0, 2, 4, 5, 7, 9, 11});

TEST(SurlowTuning, NeutralerWert)
{
    EXPECT_EQ(sizeof(murv::Tuning), 300u);
    EXPECT_EQ(kNeutral.count, 0);
    EXPECT_EQ(kNeutral.root, 0);
    EXPECT_EQ(kNeutral.period, 12.0f);
    for (float s : kNeutral.steps) EXPECT_EQ(s, 0.0f);
}

TEST(SurlowTuning, Stufen)
{
    const murv::Tuning fuenf = skala({0, 2.4f, 4.8f, 7.2f, 9.6f}, 0, 12.0f);
    const murv::Tuning drei = skala({0, 5, 9}, 0, 19.02f);
    const struct {
        const murv::Tuning* t;
        int d;
        float tonhoehe;
    } faelle[] = {
        {&kNeutral, 5, 5.0f},  {&kNeutral, -3, -3.0f}, {&kDur, 0, 0.0f},   {&kDur, 7, 12.0f},
        {&kDur, -1, -1.0f},    {&kDur, -8, -13.0f},    {&kDur, 9, 16.0f},  {&kDur, -7, -12.0f},
        {&kDur, 15, 26.0f},    {&fuenf, 6, 14.4f},     {&drei, -2, 5.0f - 19.02f}, {&drei, 4, 19.02f + 5.0f},
    };
    for (const auto& f : faelle) EXPECT_FLOAT_EQ(murv::degree(*f.t, f.d), f.tonhoehe) << f.d;
}

TEST(SurlowTuning, Einrasten)
{
    const murv::Tuning aufD = skala({0, 2, 4, 5, 7, 9, 11}, 2);
    const struct {
        const murv::Tuning* t;
        float tonhoehe, bezug, erwartet;
    } faelle[] = {
        {&kNeutral, 61.3f, 61.0f, 61.3f},
        {&kDur, 61.0f, 62.0f, 62.0f},  // D is a scale note and within the margin
        {&kDur, 61.0f, 55.0f, 60.0f},  // equal distance: C comes first
        {&kDur, 61.2f, 61.2f, 62.0f},  // the reference is no scale note
        {&kDur, 60.6f, 60.0f, 60.0f},  // the reference is the nearest note
        {&kDur, 61.03f, 60.0f, 60.0f}, // D nearer by 0.06: within the margin, C stays
        {&kDur, 61.1f, 60.0f, 62.0f},  // D nearer by more than the margin
        {&kDur, 47.9f, 0.0f, 48.0f},   // an octave below
        {&kDur, 83.4f, 0.0f, 83.0f},   // two octaves up
        {&aufD, 61.9f, 0.0f, 62.0f},   // candidates from the octave above the floor
        {&aufD, 63.1f, 0.0f, 64.0f},
    };
    for (const auto& f : faelle)
        EXPECT_FLOAT_EQ(murv::quantize(*f.t, f.tonhoehe, f.bezug), f.erwartet) << f.tonhoehe << " " << f.bezug;
}

TEST(SurlowTuning, ZweiundsiebzigStufenRastenAufSechstel)
{
    murv::Tuning t;
    t.count = 72;
    for (int j = 0; j < 72; ++j) t.steps[j] = float(j) / 6.0f;
    for (float p : {60.04f, 60.1f, 61.26f, 66.55f, 71.95f, 47.3f, 80.42f}) {
        const float q = murv::quantize(t, p, -100.0f);
        EXPECT_NEAR(q, std::round(p * 6.0f) / 6.0f, 1e-4f) << p;
    }
    EXPECT_FLOAT_EQ(murv::degree(t, 73), 12.0f + 1.0f / 6.0f);
}

// A tuning taken from stored bytes may carry a count beyond its steps or a
// period of 0: the functions stay inside the record and answer a pitch.
TEST(SurlowTuning, KaputteStimmungBleibtImRecord)
{
    murv::Tuning t = kDur;
    t.count = 1000;
    EXPECT_TRUE(std::isfinite(murv::degree(t, 500)));
    EXPECT_TRUE(std::isfinite(murv::quantize(t, 61.0f, 60.0f)));
    t = kDur;
    t.period = 0.0f;
    EXPECT_TRUE(std::isfinite(murv::quantize(t, 73.0f, 0.0f)));
    t = kDur;
    EXPECT_TRUE(std::isfinite(murv::quantize(t, 1e30f, 60.0f)));
    EXPECT_TRUE(std::isnan(murv::quantize(t, std::nanf(""), 60.0f)));
}

} // namespace
