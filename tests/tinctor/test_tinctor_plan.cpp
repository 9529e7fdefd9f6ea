// Key storage, chord tones and the voice plan of Tinctor.
#include "TinctorEffekt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tinctor;

namespace {

// One row of the Tabelle test: plane() feeds the settings and the chord into a fresh instance, and
// the results are checked against hz and stufen. An empty akkord means no chord is held.
struct Fall {
    const char* name;
    int quelle, farbe, noten, spread, oktave;
    std::vector<uint8_t> akkord;
    std::vector<double> hz;
    std::vector<int> stufen;  // empty: not checked
};

// Plans once and returns the targets in Hz, lowest slot first. zielTonhoehe() is a base-2
// logarithm of the frequency, hence exp2. The plan is read only after stimmenPlanen(), which has
// to follow the setters.
std::vector<double> plane(TinctorEffekt& t, const Fall& f)
{
    t.setzeParam(pSource, float(f.quelle));
    t.setzeParam(pColor, float(f.farbe));
    t.setzeParam(pNotes, float(f.noten));
    t.setzeParam(pSpread, float(f.spread));
    t.setzeParam(pOctave, float(f.oktave));
    t.setzeAkkord(f.akkord.data(), int(f.akkord.size()), 0);
    t.stimmenPlanen();
    std::vector<double> hz;
    for (int k = 0; k < t.geplant(); ++k) hz.push_back(std::exp2(t.zielTonhoehe(k)));
    return hz;
}

} // namespace

TEST(TinctorPlan, Tabelle)
{
    // The spread rows derive from "Root 4". Open lifts its second and fourth tones an octave
    // (164.81 to 329.63, 246.94 to 493.88) and sorts again, so the degrees read 0, 4, 2, 6. Wide
    // lifts 164.81 by one octave and 196.00 by two, to 783.99.
    const Fall faelle[] = {
        {"Root 4", 2, 1, 4, 0, 0, {}, {130.81, 164.81, 196.00, 246.94}, {0, 2, 4, 6}},
        {"Root 6", 2, 1, 6, 0, 0, {}, {130.81, 164.81, 196.00, 246.94, 261.63, 329.63}, {0, 2, 4, 6, 0, 2}},
        {"Open", 2, 1, 4, 1, 0, {}, {130.81, 196.00, 329.63, 493.88}, {0, 4, 2, 6}},
        {"Wide", 2, 1, 4, 2, 0, {}, {130.81, 246.94, 329.63, 783.99}, {}},
        {"Dur extended", 0, 1, 4, 0, 0, {60, 64, 67}, {130.81, 164.81, 196.00, 246.94}, {0, 2, 4, 6}},
        {"A minor on A", 0, 1, 4, 0, 0, {57, 60, 64}, {220.00, 261.63, 329.63, 392.00}, {5, 0, 2, 4}},
        // C E G B D A: F clashes with E and is skipped.
        {"Six tones", 0, 3, 6, 0, 0, {60, 64, 67}, {130.81, 164.81, 196.00, 246.94, 293.66, 440.00}, {}},
        {"E G C D", 0, 1, 4, 0, 0, {64, 67, 72}, {164.81, 196.00, 261.63, 293.66}, {2, 4, 0, 1}},
        {"Chord source without chord", 0, 0, 3, 0, 0, {}, {130.81, 164.81, 196.00}, {}},
        {"Track without pitch", 1, 0, 3, 0, 0, {60, 64, 67}, {130.81, 164.81, 196.00}, {}},
    };
    for (const auto& f : faelle) {
        auto t = macheTinctor();
        const auto hz = plane(*t, f);
        // Must abort on a mismatch, because the next loop indexes f.hz by the planned count.
        ASSERT_EQ(hz.size(), f.hz.size()) << f.name;
        for (size_t i = 0; i < hz.size(); ++i) EXPECT_NEAR(hz[i], f.hz[i], 0.01) << f.name << " voice " << i;
        for (size_t i = 0; i < f.stufen.size(); ++i)
            EXPECT_EQ(t->anzeige(16 + int(i)), float(f.stufen[i])) << f.name << " voice " << i;
        // Slots 16 to 23 show the degree per voice; those beyond the planned count must read -1,
        // not a stale degree.
        for (int k = t->geplant(); k < 8; ++k) EXPECT_EQ(t->anzeige(16 + k), -1.0f) << f.name;
    }
}

TEST(TinctorPlan, AkkordToneUndAnker)
{
    auto t = macheTinctor();
    const uint8_t c[3] = {60, 64, 67};
    t->setzeAkkord(c, 3, 0);
    t->setzeParam(pColor, 3);
    float tone[8];
    int n = 0;
    float a = -1;
    t->akkordTone(t->skala(), tone, n, a, kLeer);
    // Cents above the anchor. The ninth is 1200 + 200 = 1400 and the thirteenth 1200 + 900 = 2100,
    // which matches 440.00 Hz over 130.81 in the "Six tones" row.
    const float erwartet[6] = {0, 400, 700, 1100, 1400, 2100};
    ASSERT_EQ(n, 6);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(tone[i], erwartet[i]);
    EXPECT_EQ(a, 0.0f);
    // The bus chord's octave moves the tones by whole periods.
    t->setzeAkkord(c, 3, -1);
    t->akkordTone(t->skala(), tone, n, a, kLeer);
    EXPECT_FLOAT_EQ(a, -1200.0f);
    // One octave down is seven degrees in the default scale.
    EXPECT_EQ(t->grundStufe(t->skala()), -7);
    // Step-wise notes below the root count as the root.
    const uint8_t s[3] = {50, 62, 64};
    t->setzeAkkord(s, 3, 0);
    // Step-wise, a note's distance from 60 is a scale degree, not semitones: 62 is degree 2 (400
    // cents), 64 is degree 4 (700), and 50 is clamped to degree 0.
    t->setzeStufig(true);
    t->setzeParam(pColor, 0);
    t->akkordTone(t->skala(), tone, n, a, kLeer);
    ASSERT_EQ(n, 3);
    EXPECT_FLOAT_EQ(tone[0], 0);
    EXPECT_FLOAT_EQ(tone[1], 400);
    EXPECT_FLOAT_EQ(tone[2], 700);
}

TEST(TinctorPlan, VoxLaufWert)
{
    auto t = macheTinctor();
    t->setzeParam(pSource, 2);
    t->setzeParam(pColor, 0);
    t->setzeParam(pNotes, 3);
    t->setzeParam(pSpread, 0);
    // The lane value shifts by scale degrees: 4 puts the root on G, and the triad stacked there is
    // G B D.
    t->setzeVoxWert(4);
    t->stimmenPlanen();
    EXPECT_NEAR(std::exp2(t->zielTonhoehe(0)), 196.00, 0.01);
    EXPECT_NEAR(std::exp2(t->zielTonhoehe(1)), 246.94, 0.01);
    EXPECT_NEAR(std::exp2(t->zielTonhoehe(2)), 293.66, 0.01);
    // Negative values cross the octave: three degrees below C is G at 98.00.
    t->setzeVoxWert(-3);
    t->stimmenPlanen();
    EXPECT_NEAR(std::exp2(t->zielTonhoehe(0)), 98.00, 0.01);
    EXPECT_NEAR(std::exp2(t->zielTonhoehe(2)), 146.83, 0.01);
}

TEST(TinctorPlan, GrenzenBeiFuenftausendHz)
{
    auto t = macheTinctor();
    t->setzeParam(pSource, 2);
    t->setzeParam(pOctave, 2);
    t->setzeParam(pNotes, 8);
    t->setzeParam(pSpread, 2);
    t->setzeParam(pColor, 1);
    t->stimmenPlanen();
    ASSERT_EQ(t->geplant(), 8);
    int gehalten = 0;
    for (int k = 0; k < 8; ++k) {
        const double hz = std::exp2(t->zielTonhoehe(k));
        EXPECT_LE(hz, 5000.0 + 1e-6);
        if (k > 0) {
            // Equality is allowed since several voices can sit at the limit together.
            EXPECT_GE(t->zielTonhoehe(k), t->zielTonhoehe(k - 1));
        }
        if (std::fabs(hz - 5000.0) < 0.01) {
            ++gehalten;
            // A voice held at the limit shows -2 instead of a degree.
            EXPECT_EQ(t->anzeige(16 + k), -2.0f) << k;
        }
    }
    EXPECT_GT(gehalten, 0);
}

TEST(TinctorPlan, BassLauf)
{
    auto t = macheTinctor();
    t->setzeParam(pSource, 2);
    EXPECT_NEAR(std::exp2(t->bassTonhoehe(0)), 65.41, 0.01);
    EXPECT_NEAR(std::exp2(t->bassTonhoehe(2)), 82.41, 0.01);
    t->setzeParam(pBassOct, -2);
    // Unlimited this would be 65.41 / 4 / 2 = 8.18 Hz; the bass stops at 16 Hz.
    EXPECT_NEAR(std::exp2(t->bassTonhoehe(-7)), 16.0, 0.01);
    t->setzeParam(pBassOct, 1);
    EXPECT_NEAR(std::exp2(t->bassTonhoehe(14)), 523.25, 0.01);
}

TEST(TinctorTonart, ListeUndVorgabe)
{
    auto t = macheTinctor();
    float aus[128];
    float hz = 0, p = 0;
    ASSERT_EQ(t->skalaAnzeige(aus, 128, hz, p), 7);
    EXPECT_NEAR(hz, 261.6256, 1e-3);
    EXPECT_EQ(p, 1200.0f);

    // The last entry is the period. The repeated 200 and the falling 150 are dropped, and degree 0
    // is added, leaving 0, 200, 700.
    const float l[5] = {200, 200, 150, 700, 1200};
    t->setzeTonart(62, l, 5, 0.0);
    ASSERT_EQ(t->skalaAnzeige(aus, 128, hz, p), 3);
    EXPECT_EQ(aus[0], 0.0f);
    EXPECT_EQ(aus[1], 200.0f);
    EXPECT_EQ(aus[2], 700.0f);
    EXPECT_EQ(p, 1200.0f);
    EXPECT_NEAR(hz, 293.66, 0.01);
    // The returned count is capped by the room in the buffer.
    EXPECT_EQ(t->skalaAnzeige(aus, 2, hz, p), 2);
    EXPECT_EQ(t->skalaAnzeige(aus, 0, hz, p), 0);

    // Only 300 survives here; 1500 becomes neither a degree nor the period, which stays 1200.
    const float k[4] = {300, 1500, NAN, 0.5f};
    t->setzeTonart(60, k, 4, 50.0);
    ASSERT_EQ(t->skalaAnzeige(aus, 128, hz, p), 2);
    EXPECT_EQ(aus[1], 300.0f);
    EXPECT_EQ(p, 1200.0f);
    EXPECT_NEAR(hz, 261.6256 * std::exp2(50.0 / 1200.0), 1e-3);

    // A tuning offset moves the planned centre with it.
    t->setzeParam(pSource, 2);
    t->setzeParam(pColor, 0);
    t->setzeParam(pNotes, 1);
    t->stimmenPlanen();
    EXPECT_NEAR(std::exp2(t->zielTonhoehe(0)), 130.81 * std::exp2(50.0 / 1200.0), 0.01);

    // A null list restores the default key whole: the root 70 and the 30 cents are ignored too,
    // whatever the count says.
    t->setzeTonart(70, nullptr, 3, 30.0);
    ASSERT_EQ(t->skalaAnzeige(aus, 128, hz, p), 7);
    EXPECT_NEAR(hz, 261.6256, 1e-3);
    t->stimmenPlanen();
    EXPECT_NEAR(std::exp2(t->zielTonhoehe(0)), 130.81, 0.01);
}

TEST(TinctorSongzeit, Grenzen)
{
    auto t = macheTinctor();
    t->setzeParam(pLaneRate, 4);
    t->setzeParam(pLaneLength, 16);
    t->setzeSongzeit(true, 0, 3, -1);
    // The zero and negative arguments above must still leave a usable step length.
    EXPECT_EQ(t->laufSchritt(4.0), 1);
}
