// The Glazard vocabulary: parameter rows, curves and their per-bin copies,
// the preset table with its curve sets, and the key and chord the blocks get.
#include "GlazardEffekt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Filled with -1, which no curve point can be, so that a call that leaves the buffer alone can be
// recognised.
std::vector<float> kurve(const glazard::GlazardEffekt& e, int i)
{
    std::vector<float> k(64, -1.0f);
    e.holeKurve(i, k.data());
    return k;
}

// Runs one frame at least, so that the context holds the current key, chord and curves.
void einFrame(glazard::GlazardEffekt& e)
{
    std::vector<float> l(4160, 0.0f), r(4160, 0.0f);
    e.rechne(l.data(), r.data(), 4160);
}

// Distance of two frequencies in cents, positive when a is the higher: 442 over 440 gives 7.85.
double cent(double a, double b) { return 1200.0 * std::log2(a / b); }

TEST(GlazardDaten, ParameterRowsClampTheirIndex)
{
    auto e = glazard::macheGlazard();
    ASSERT_EQ(e->anzahlParam(), 33);
    // An index beyond the rows gives the nearest one: 40 becomes 32, the last, and -3 becomes 0.
    EXPECT_STREQ(e->param(40)->id, "s4_lfo_tiefe");
    EXPECT_STREQ(e->param(32)->id, "s4_lfo_tiefe");
    EXPECT_STREQ(e->param(-3)->id, "s1_typ");
    EXPECT_STREQ(e->param(20)->name, "Size");
    EXPECT_STREQ(e->param(24)->id, "ausgang");
    EXPECT_FLOAT_EQ(e->param(21)->min, -6.0f);
    EXPECT_FLOAT_EQ(e->param(0)->start, 1.0f);
    EXPECT_FLOAT_EQ(e->param(5)->start, 0.0f);
}

TEST(GlazardDaten, NonFiniteParameterValuesAreIgnored)
{
    auto e = glazard::macheGlazard();
    float w = 0;
    e->setzeParam(21, 3.0f);
    e->setzeParam(21, std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(e->leseParam(21, w));
    EXPECT_FLOAT_EQ(w, 3.0f);
    // A finite value out of range is clamped, here from 99 to 6, while the NaN before it left the
    // 3 standing.
    e->setzeParam(21, 99.0f);
    e->leseParam(21, w);
    EXPECT_FLOAT_EQ(w, 6.0f);
}

TEST(GlazardDaten, SetCurveClampsAndCountsRevisions)
{
    auto e = glazard::macheGlazard();
    EXPECT_EQ(e->kurvenRevision(), 2u);
    std::vector<float> w(64, 0.25f);
    w[3] = -0.3f;
    w[4] = 1.7f;
    // Non-finite points become 0, even the positive infinity, and the rest of the curve is still
    // taken. The kernel's state text is stricter and refuses a text with such a number as a whole.
    w[5] = std::numeric_limits<float>::quiet_NaN();
    w[6] = std::numeric_limits<float>::infinity();
    e->setzeKurve(2, w.data());
    EXPECT_EQ(e->kurvenRevision(), 3u);
    const auto k = kurve(*e, 2);
    EXPECT_EQ(k[3], 0.0f);
    EXPECT_EQ(k[4], 1.0f);
    EXPECT_EQ(k[5], 0.0f);
    EXPECT_EQ(k[6], 0.0f);
    EXPECT_EQ(k[7], 0.25f);

    // Refused calls must not raise the count, or a reader that watches it would see a change where
    // there is none.
    e->setzeKurve(5, w.data());
    e->setzeKurve(-1, w.data());
    e->setzeKurve(1, nullptr);
    EXPECT_EQ(e->kurvenRevision(), 3u);
    EXPECT_EQ(kurve(*e, 5), std::vector<float>(64, -1.0f));  // out of range leaves the buffer alone
    e->holeKurve(0, nullptr);

    e->kurvenVorgabe();
    EXPECT_EQ(e->kurvenRevision(), 4u);
    EXPECT_EQ(kurve(*e, 0), std::vector<float>(64, 0.35f));
    for (int c = 1; c < 5; ++c) EXPECT_EQ(kurve(*e, c), std::vector<float>(64, 0.5f));
}

TEST(GlazardDaten, PerBinCurvesFollowTheLogAxis)
{
    auto e = glazard::macheGlazard();
    e->setzeParam(20, 0);  // N = 1024
    e->vorbereiten(512);
    einFrame(*e);
    ASSERT_EQ(e->groesseN(), 1024);
    const float* t = e->kontext().kurve[0];
    ASSERT_NE(t, nullptr);
    for (int k = 0; k <= 512; ++k) ASSERT_NEAR(t[k], 0.35f, 1e-6f) << k;

    std::vector<float> rampe(64);
    // On this ramp a value times 63 is its own position on the axis, so the per-bin copy shows
    // directly where each bin was read.
    for (int j = 0; j < 64; ++j) rampe[size_t(j)] = float(j) / 63.0f;
    e->setzeKurve(4, rampe.data());
    einFrame(*e);
    const float* f = e->kontext().kurve[4];
    // Bin 1 of 1024 lies at 48000 / 1024 = 46.875 Hz. The 64 points span 20 Hz to 20 kHz in 63
    // equal logarithmic steps, which puts the bin at 7.77: 23 % of point 7 and 77 % of point 8.
    const double x = 63.0 * std::log(46.875 / 20.0) / std::log(1000.0);
    EXPECT_NEAR(x, 7.77, 0.005);
    EXPECT_NEAR(f[1], (0.23 * 7 + 0.77 * 8) / 63.0, 0.0005);
    EXPECT_NEAR(f[1] * 63.0, x, 1e-4);
    EXPECT_FLOAT_EQ(f[0], 0.0f);                 // below 20 Hz: point 0
    EXPECT_NEAR(f[512], 1.0f, 1e-6f);            // 24 kHz: point 63
}

TEST(GlazardDaten, PresetTableAndCurveSets)
{
    auto e = glazard::macheGlazard();
    ASSERT_EQ(e->anzahlPresets(), 44);
    std::set<std::string> namen;
    for (int i = 0; i < 44; ++i) {
        const auto* p = e->preset(i);
        ASSERT_EQ(p->anzahl, 33);
        namen.insert(p->name);
        for (int k = 0; k < 33; ++k) {
            const auto* r = e->param(k);
            // Stored values have to lie within the row's range, because setting a parameter clamps
            // and would otherwise change the preset on loading.
            EXPECT_GE(p->werte[k], r->min) << i << " " << k;
            EXPECT_LE(p->werte[k], r->max) << i << " " << k;
        }
        ASSERT_NE(e->presetKurven(i), nullptr);
    }
    // The set drops repeated names, so 44 entries mean that no two presets share one.
    EXPECT_EQ(namen.size(), 44u);
    EXPECT_STREQ(e->preset(0)->name, "Init");
    EXPECT_STREQ(e->preset(35)->name, "Talking Chord");
    EXPECT_STREQ(e->preset(99)->name, "Wide Chord");
    EXPECT_STREQ(e->preset(-1)->name, "Init");

    // Sizes are stored as the parameter value; slots beyond the listed ones are empty.
    EXPECT_EQ(e->preset(1)->werte[20], 2.0f);
    EXPECT_EQ(e->preset(10)->werte[20], 0.0f);
    EXPECT_EQ(e->preset(0)->werte[20], 1.0f);
    const float* talk = e->preset(35)->werte;
    // Four slots of five values each, the type first. The fourth group begins with 0 and is an
    // empty slot.
    const float soll[20] = {16, 35, 50, 0, 100, 14, 0, 85, 50, 100, 8, 40, 40, 20, 35, 0, 50, 50, 50, 100};
    for (int k = 0; k < 20; ++k) EXPECT_EQ(talk[k], soll[k]) << k;
    EXPECT_EQ(talk[24], -2.0f);
    const float* puls = e->preset(42)->werte;
    EXPECT_EQ(puls[25], 2.0f);
    EXPECT_EQ(puls[26], 90.0f);

    // Curve sets from their formulas.
    const float* vokal = e->presetKurven(35);
    for (int j = 0; j < 64; ++j) {
        const double x = j / 63.0;
        // A bump that is 1 at its centre m and falls to 1/e at distance b. At x = 0.38 the filter
        // is therefore about 0.3 + 0.45 = 0.75.
        auto g = [x](double m, double b) { return std::exp(-((x - m) / b) * ((x - m) / b)); };
        const double filt = std::min(1.0, std::max(0.0, 0.3 + 0.45 * g(0.38, 0.05) + 0.35 * g(0.55, 0.05) + 0.25 * g(0.72, 0.06)));
        EXPECT_NEAR(vokal[j], 0.35, 1e-6);
        EXPECT_NEAR(vokal[64 + j], 0.5, 1e-6);
        EXPECT_NEAR(vokal[128 + j], 0.9 + (0.15 - 0.9) * x, 1e-6);
        EXPECT_NEAR(vokal[192 + j], 0.5, 1e-6);
        EXPECT_NEAR(vokal[256 + j], filt, 1e-5);
        const float* kamm = e->presetKurven(41) + 256;
        EXPECT_NEAR(kamm[j], std::min(1.0, std::max(0.0, 0.5 + 0.4 * std::sin(2 * M_PI * 7 * x))), 1e-5);
        const float* echo = e->presetKurven(7);
        EXPECT_NEAR(echo[j], 0.1 + 0.8 * x, 1e-6);
        EXPECT_NEAR(echo[64 + j], 0.6 - 0.3 * x, 1e-6);
    }
}

// The key table holds exactly the scale's notes between 20 Hz and 20 kHz.
TEST(GlazardTonart, FollowedMajorKeyAndItsFallbackTriad)
{
    auto e = glazard::macheGlazard();
    // Steps in cents above the root. The root itself is not listed, and the last entry, 1200, is
    // the period.
    const float dur[7] = {200, 400, 500, 700, 900, 1100, 1200};
    e->setzeTonart(62, dur, 7, 0.0);
    const auto& t = e->tonart();
    EXPECT_TRUE(t.hatSkala);
    EXPECT_EQ(t.stufen, 7);
    std::vector<double> soll;
    const int schritte[7] = {0, 2, 4, 5, 7, 9, 11};
    // The octaves reach far past both ends, and the frequency test does the cutting. What remains
    // runs from E at 20.6 Hz up to D at about 18.8 kHz.
    for (int m = -200; m < 300; ++m)
        for (int s : schritte) {
            const double f = 440.0 * std::pow(2.0, (62 + 12 * m + s - 69) / 12.0);
            if (f >= 20 && f <= 20000 && std::abs(m) <= 40) soll.push_back(f);
        }
    std::sort(soll.begin(), soll.end());
    soll.erase(std::unique(soll.begin(), soll.end()), soll.end());
    ASSERT_EQ(t.skalaAnzahl, int(soll.size()));
    for (size_t i = 0; i < soll.size(); ++i) EXPECT_NEAR(t.skalaHz[i], soll[i], soll[i] * 1e-6);

    // No chord has been set, so the frame falls back on steps 0, 2 and 4 of the key: notes 62, 66
    // and 69.
    einFrame(*e);
    const auto& k = e->kontext();
    ASSERT_EQ(k.akkordAnzahl, 3);
    EXPECT_NEAR(k.akkordHz[0], 293.6648, 0.01);  // D4
    EXPECT_NEAR(k.akkordHz[1], 369.9944, 0.01);  // F#4
    EXPECT_NEAR(k.akkordHz[2], 440.0, 0.01);     // A4
}

TEST(GlazardTonart, FollowOffGivesTwelveToneAndChordBytesSnap)
{
    auto e = glazard::macheGlazard();
    const float dur[7] = {200, 400, 500, 700, 900, 1100, 1200};
    e->setzeTonart(62, dur, 7, 0.0);
    // At the engine a null list with count -1 switches the scale off. The kernel's own setzeTonart
    // treats a null list differently and changes nothing.
    e->setzeTonart(60, nullptr, -1, 0.0);
    EXPECT_FALSE(e->tonart().hatSkala);
    EXPECT_EQ(e->tonart().stufen, 12);
    EXPECT_NEAR(e->tonart().grundHz, 261.6256, 0.001);

    // Bus notes 60, 64, 67 an octave down: C3, E3, G3 of the table.
    const uint8_t c[3] = {60, 64, 67};
    e->setzeAkkord(c, 3, -1);
    einFrame(*e);
    ASSERT_EQ(e->kontext().akkordAnzahl, 3);
    EXPECT_NEAR(e->kontext().akkordHz[0], 130.8128, 0.005);
    EXPECT_NEAR(e->kontext().akkordHz[1], 164.8138, 0.005);
    EXPECT_NEAR(e->kontext().akkordHz[2], 195.9977, 0.005);

    // Two bytes an octave apart both stay; a byte onto the same note is dropped; bytes are masked.
    const uint8_t b[4] = {60, 72, 60, 60 + 128};
    // 188 masked to seven bits is 60. All four bytes are accepted, hence the 4, but repeats are
    // dropped when the frame builds its chord, which leaves 60 and 72.
    EXPECT_EQ(e->setzeAkkord(b, 4, 0), 4);
    einFrame(*e);
    ASSERT_EQ(e->kontext().akkordAnzahl, 2);
    EXPECT_NEAR(e->kontext().akkordHz[1] / e->kontext().akkordHz[0], 2.0, 1e-5);
    EXPECT_EQ(e->setzeAkkord(nullptr, 3, 0), 0);
    const uint8_t neun[9] = {40, 41, 42, 43, 44, 45, 46, 47, 48};
    // Only eight bytes are taken, and even an octave shift as large as 9 has to leave eight
    // distinct notes.
    EXPECT_EQ(e->setzeAkkord(neun, 9, 9), 8);
    einFrame(*e);
    EXPECT_EQ(e->kontext().akkordAnzahl, 8);
}

TEST(GlazardTonart, ChordBytesHalfwayBetweenTableNotesRoundUp)
{
    // On a whole-tone table every odd semitone lies exactly halfway between two notes.
    auto e = glazard::macheGlazard();
    const float ganz[6] = {200, 400, 600, 800, 1000, 1200};
    e->setzeTonart(60, ganz, 6, 0.0);
    // 61 lies 100 cents above the root, between the table's 0 and 200, and goes to 200. In the
    // same way 63 goes to 400 and 65 to 600.
    const uint8_t b[3] = {61, 63, 65};
    e->setzeAkkord(b, 3, 0);
    einFrame(*e);
    const auto& k = e->kontext();
    ASSERT_EQ(k.akkordAnzahl, 3);
    const double c4 = 440.0 * std::pow(2.0, -9 / 12.0);
    EXPECT_NEAR(cent(k.akkordHz[0], c4), 200, 0.01);
    EXPECT_NEAR(cent(k.akkordHz[1], c4), 400, 0.01);
    EXPECT_NEAR(cent(k.akkordHz[2], c4), 600, 0.01);
}

TEST(GlazardTonart, A4OffsetShiftsTableAndMidiChordNotes)
{
    auto e = glazard::macheGlazard();
    const double off = 1200.0 * std::log2(442.0 / 440.0);
    EXPECT_NEAR(off, 7.85, 0.005);
    e->setzeTonart(60, nullptr, -1, off);
    const auto& t = e->tonart();
    ASSERT_GT(t.skalaAnzahl, 100);
    const double c4 = 440.0 * std::pow(2.0, -9 / 12.0);
    for (int i = 0; i < t.skalaAnzahl; ++i) {
        // With the shift taken off, each entry must sit on a multiple of 100 cents; an entry left
        // unshifted would be 7.85 cents out.
        const double c = cent(t.skalaHz[i], c4) - off;
        EXPECT_NEAR(c, 100.0 * std::round(c / 100.0), 0.002) << i;
    }
    const uint8_t a[1] = {69};
    e->setzeAkkord(a, 1, 0);
    einFrame(*e);
    EXPECT_NEAR(e->kontext().akkordHz[0], 442.0, 0.01);
}

TEST(GlazardTonart, SteppedChordCountsScaleSteps)
{
    auto e = glazard::macheGlazard();
    const float dur[7] = {200, 400, 500, 700, 900, 1100, 1200};
    e->setzeTonart(60, dur, 7, 0.0);
    e->setzeAkkordStufig(true);
    // In stepped mode the distance from 60 counts scale steps, not semitones: 62 is step 2 at 400
    // cents, where it would otherwise be a whole tone at 200.
    const uint8_t st[3] = {60, 62, 64};
    e->setzeAkkord(st, 3, 0);
    einFrame(*e);
    const auto& k = e->kontext();
    ASSERT_EQ(k.akkordAnzahl, 3);
    const double c4 = 440.0 * std::pow(2.0, -9 / 12.0);
    EXPECT_NEAR(cent(k.akkordHz[0], c4), 0, 0.01);
    EXPECT_NEAR(cent(k.akkordHz[1], c4), 400, 0.01);  // step 2: E
    EXPECT_NEAR(cent(k.akkordHz[2], c4), 700, 0.01);  // step 4: G
    // One octave up adds the period of 1200 to each note, so the fifth goes from 700 to 1900.
    e->setzeAkkord(st, 3, 1);
    einFrame(*e);
    EXPECT_NEAR(cent(e->kontext().akkordHz[0], c4), 1200, 0.01);
    EXPECT_NEAR(cent(e->kontext().akkordHz[2], c4), 1900, 0.01);
}

TEST(GlazardTonart, TritavePeriodBuildsTheTableOverThatPeriod)
{
    auto e = glazard::macheGlazard();
    // Two equal steps, the second being the period, so each table entry must be a whole multiple
    // of 950.9775 cents from the root.
    const float bp[2] = {950.9775f, 1901.955f};
    e->setzeTonart(60, bp, 2, 0.0);
    const auto& t = e->tonart();
    EXPECT_FLOAT_EQ(t.periode, 1901.955f);
    EXPECT_EQ(t.stufen, 2);
    const double c4 = 440.0 * std::pow(2.0, -9 / 12.0);
    int gefunden = 0;
    for (int i = 0; i < t.skalaAnzahl; ++i) {
        const double c = cent(t.skalaHz[i], c4) / 950.9775;
        EXPECT_NEAR(c, std::round(c), 1e-4) << i;
        if (std::fabs(cent(t.skalaHz[i], c4) - 1901.955) < 0.01) ++gefunden;
        if (i > 0) {
            EXPECT_GT(t.skalaHz[i], t.skalaHz[i - 1]);
        }
    }
    // The end of one period is the start of the next; the note there may be in the table only
    // once.
    EXPECT_EQ(gefunden, 1);
    EXPECT_GE(t.skalaHz[0], 20.0f);
    EXPECT_LE(t.skalaHz[t.skalaAnzahl - 1], 20000.0f);
}

} // namespace
