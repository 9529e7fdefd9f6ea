// Caromel's event lanes through the engine's factory, with a transport
// scripted by the test at 120 beats per minute: bounce, split, chord figure,
// foreshadow, the declick and the limiter of the event layer.
#include "Allokzaehler.h"
#include "CaromelEffekt.h"
#include "CaromelLauf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using caromel_pruef::Lauf;
using caromel_pruef::rauschen;

// A lane with value v on points [a, b) and w elsewhere.
std::vector<float> spanne(int a, int b, float v, float w = 0.0f)
{
    std::vector<float> k(64, w);
    for (int i = a; i < b; ++i)
        k[i] = v;
    return k;
}

TEST(CaromelEreignis, BounceFillsOneBarWithShrinkingGapsAndFallingReplays)
{
    Lauf l([](int64_t i) { return i == 100 ? 0.6f : 0.0f; });
    l.e->setzeParam(22, 20);  // Decay
    l.e->setzeParam(23, 3);   // Fall
    l.lanes(8, 0.5f);
    l.spiele(16);
    ASSERT_TRUE(l.e->bounceAktiv());
    const int64_t s = l.e->bounceStart();
    EXPECT_EQ(s, 0);
    const int64_t soll[6] = {37812, 61255, 75790, 84801, 90388, 93852};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(l.e->bounceTreffer(k) - s, soll[k]) << k;
    EXPECT_EQ(l.e->bounceEnde() - s, 96000);
    for (int k = 1; k < 7; ++k) {
        EXPECT_NEAR(l.e->bounceRate(k) / l.e->bounceRate(k - 1), std::exp2(-3.0f / 12.0f), 1e-5f) << k;
        EXPECT_NEAR(l.e->bounceGain(k) / l.e->bounceGain(k - 1), 0.8f, 1e-5f) << k;
    }
    l.spiele(96000 - 16);
    // Each hit replays the click found by the onset search (at 64, read from
    // 48 before it), so it sounds 84 samples after the hit at the first rate.
    float vorher = 1.0f;
    for (int k = 0; k < 5; ++k) {
        const int64_t a = soll[k], b = soll[k + 1];
        int64_t wo = a;
        for (int64_t i = a; i < b; ++i)
            if (std::fabs(l.aus[i]) > std::fabs(l.aus[wo]))
                wo = i;
        EXPECT_NEAR(double(wo - a), 84.0 / l.e->bounceRate(k + 1), 2.0) << k;
        EXPECT_GT(std::fabs(l.aus[wo]), 0.05f) << k;
        EXPECT_LT(std::fabs(l.aus[wo]), vorher) << k;
        vorher = std::fabs(l.aus[wo]);
    }
    // A new bar, a new bounce.
    l.spiele(32);
    EXPECT_TRUE(l.e->bounceAktiv());
    EXPECT_EQ(l.e->bounceStart(), 96000);
}

TEST(CaromelEreignis, SplitLoopsTheBandsAtFourOneAndAQuarterOfTheStep)
{
    Lauf l(rauschen);
    l.lanes(10, 1.0f);
    l.spiele(6016);
    ASSERT_TRUE(l.e->repAktiv(1));
    EXPECT_EQ(l.e->repPassLaenge(1), 24000);
    EXPECT_EQ(l.e->repPassLaenge(2), 6000);
    EXPECT_EQ(l.e->repPassLaenge(3), 1500);
    // Later cells of the same length keep the split running.
    l.spiele(30000);
    EXPECT_GE(l.e->repPass(3), 20);
    EXPECT_EQ(l.e->repPass(1), 1);
}

TEST(CaromelEreignis, ChordRepeatStepsAlongTheFigureUpAndDown)
{
    Lauf l(rauschen);
    const uint8_t ceg[] = {60, 64, 67};
    l.e->setzeAkkord(ceg, 3, 0);
    l.lanes(9, 0.5f);
    l.lanes(0, 0.3f);  // eighths: N = 12000
    l.spiele(16);
    ASSERT_TRUE(l.e->repAktiv(0));
    ASSERT_EQ(l.e->repFolgeZahl(0), 6);
    const float soll[6] = {1.0f, 1.259921f, 1.498307f, 2.0f, 1.498307f, 1.259921f};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(l.e->repFolge(0, k), soll[k], 2e-3f) << k;
    std::vector<float> raten;
    int pass = 0;
    l.spiele(13 * 12000, 16, [&] {
        if (l.e->repPass(0) != pass) {
            pass = l.e->repPass(0);
            raten.push_back(l.e->repRate(0));
        }
    });
    ASSERT_GE(raten.size(), 12u);
    for (size_t p = 0; p < 12; ++p)
        EXPECT_NEAR(raten[p], soll[p % 6], 2e-3f) << "pass " << p + 1;
}

TEST(CaromelEreignis, ForeshadowWaitsForEnoughSamplesAtTheNewTempo)
{
    Lauf l(rauschen);
    l.lanes(11, 0.5f);
    l.spiele(96000 + 6016);
    EXPECT_TRUE(l.e->foreshadowAktiv());
    EXPECT_EQ(l.e->foreshadowU(), 6000);
    l.tempo = 100;
    int64_t seit = 0, ersterAn = -1, uDann = 0;
    bool ausGewesen = false;
    l.spiele(2 * 115200, 16, [&] {
        seit += 16;
        if (!l.e->foreshadowAktiv())
            ausGewesen = true;
        else if (ausGewesen && ersterAn < 0) {
            ersterAn = seit;
            uDann = l.e->foreshadowU();
        }
    });
    EXPECT_TRUE(ausGewesen);
    ASSERT_GT(ersterAn, 0);
    EXPECT_GE(ersterAn, uDann + 64);
}

TEST(CaromelEreignis, SwitchingFromAChordLoopToASplitIsDeclicked)
{
    Lauf l([](int64_t i) { return 0.5f * std::sin(2.0f * 3.14159265f * 210.0f * float(i) / 48000.0f); });
    l.e->setzeKurve(9, spanne(0, 36, 0.5f).data());
    l.e->setzeKurve(10, spanne(36, 64, 1.0f).data());
    l.lanes(0, 0.3f);
    l.spiele(54000 + 512);
    const int64_t w = 54000;
    ASSERT_TRUE(l.e->repAktiv(1));
    // The loop sounded before the switch is not the live sine after it.
    EXPECT_GT(std::fabs(l.aus[w - 1] - l.ein[w]), 0.1f);
    float sprung = 0;
    for (int64_t i = w - 4; i < w + 400; ++i)
        sprung = std::max(sprung, std::fabs(l.aus[i] - l.aus[i - 1]));
    EXPECT_LT(sprung, 0.04f);
    // After a few milliseconds the output is the live band mix again.
    for (int64_t i = w + 400; i < w + 512; ++i)
        ASSERT_NEAR(l.aus[i], l.ein[i], 0.02f) << i;
}

TEST(CaromelEreignis, EventLayerStaysWithinTheRootOfTwoTimesTheInputPeak)
{
    Lauf l([](int64_t i) { return (i / 24000) % 3 == 0 ? rauschen(i) * 2.5f : rauschen(i) * 0.5f; });
    l.e->setzeKurve(10, spanne(0, 32, 1.0f).data());
    l.e->setzeKurve(9, spanne(32, 64, 0.6f).data());
    l.lanes(0, 0.2f);
    l.spiele(4 * 96000, 16, [&] {
        const float grenze = std::sqrt(2.0f) * l.e->eingangsSpitze() * 1.001f;
        for (size_t i = l.aus.size() - 16; i < l.aus.size(); ++i)
            ASSERT_LE(std::fabs(l.aus[i]), grenze) << i;
    });
}

TEST(CaromelEreignis, EveryLaneWithPitchedTapsFeedbackAndFreezeAllocatesNothing)
{
    Lauf l(rauschen);
    l.e->setzeParam(19, 60);
    l.e->setzeParam(18, 8);
    l.e->setzeParam(11, 80);
    l.e->setzeParam(20, 1);
    const uint8_t ceg[] = {60, 64, 67};
    l.e->setzeAkkord(ceg, 3, 0);
    const float stufen[8] = {0.6f, 0.3f, 0.8f, 0.2f, 0.9f, 0.1f, 0.7f, 0.4f};
    l.e->setzeKurve(5, stufen);
    // Four bars: bounce, chord, split, foreshadow, one per bar.
    l.e->setzeParam(5, 2);
    l.e->setzeKurve(8, spanne(0, 16, 0.5f).data());
    l.e->setzeKurve(9, spanne(16, 32, 0.5f).data());
    l.e->setzeKurve(10, spanne(32, 48, 0.8f).data());
    l.e->setzeKurve(11, spanne(48, 64, 0.7f).data());
    l.lanes(0, 0.4f);
    l.aus.reserve(48000 * 20);
    l.ein.reserve(48000 * 20);
    l.spiele(4800);
    qiv::allokzaehler::zuruecksetzen();
    l.zaehlen = true;
    l.spiele(48000 * 8, 256);
    l.e->setzeParam(17, 1);
    l.spiele(48000 * 8, 256);
    EXPECT_EQ(qiv::allokzaehler::anzahl(), 0u) << qiv::allokzaehler::ersteGroesse();
    EXPECT_TRUE(qiv::allokzaehler::wirkt());
    EXPECT_TRUE(l.e->bounceAktiv() || l.e->repAktiv(0) || l.e->repAktiv(1) || l.e->foreshadowAktiv());
    for (float v : l.aus)
        ASSERT_TRUE(std::isfinite(v));
}


} // namespace
