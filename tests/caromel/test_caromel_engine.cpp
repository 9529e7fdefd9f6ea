// The Caromel engine shell through its factory: parameter rows, lanes, the
// preset bank and the state text.
#include "CaromelEffekt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using caromel::kurvenAnfang;
using caromel::kurvenLaenge;

// Reads the numbers behind the tag. A wrong tag is reported but doesn't stop the function, and
// std::stof throws on a piece that isn't a number, which ends the test as a failure.
std::vector<float> zahlenNachTag(const std::string& s, const char* tag)
{
    std::vector<float> v;
    EXPECT_EQ(s.rfind(tag, 0), 0u) << s.substr(0, 20);
    std::stringstream in(s.substr(std::strlen(tag)));
    std::string teil;
    while (std::getline(in, teil, ','))
        v.push_back(std::stof(teil));
    return v;
}

// Puts each lane at its kurvenAnfang() offset in one flat vector. That is the order of the numbers
// in the state text, so the tests can compare the two index by index.
std::vector<float> alleKurven(const caromel::CaromelEffekt& e)
{
    std::vector<float> v(caromel::kKurvenWerte);
    for (int c = 0; c < caromel::kAnzahlKurven; ++c)
        e.holeKurve(c, v.data() + kurvenAnfang(c));
    return v;
}

// Nine significant digits are enough to bring any float back bit for bit. The round trip below
// also compares this text with zustand() as a string, so the digits and separators here must match
// the engine's own format.
std::string text(const std::vector<float>& v, const char* tag)
{
    std::string s = tag;
    char b[32];
    for (size_t i = 0; i < v.size(); ++i) {
        std::snprintf(b, sizeof b, "%s%.9g", i ? "," : "", double(v[i]));
        s += b;
    }
    return s;
}

TEST(CaromelShell, ParameterRowsDefaultsAndSetting)
{
    auto e = caromel::macheCaromel();
    ASSERT_EQ(e->anzahlParam(), 25);
    EXPECT_STREQ(e->name(), "Caromel");
    EXPECT_STREQ(e->param(0)->id, "route");
    EXPECT_STREQ(e->param(24)->id, "reach");
    EXPECT_STREQ(e->param(99)->id, "reach");   // clamped
    EXPECT_STREQ(e->param(-3)->id, "route");
    EXPECT_EQ(e->paramIndex("decay"), 22);
    EXPECT_EQ(e->paramIndex("nope"), -1);
    for (int i = 0; i < 25; ++i) {
        // Starts at a marker value, so a leseParam() that returns true without writing would show
        // up.
        float v = -1;
        ASSERT_TRUE(e->leseParam(i, v));
        EXPECT_EQ(v, e->param(i)->start) << e->param(i)->id;
        EXPECT_EQ(e->param(i)->exp, 1.0f);
    }
    EXPECT_TRUE(e->ganz(18));
    EXPECT_FALSE(e->ganz(1));

    // The rows run in order on one engine. Row 7 holds 55 when the NaN arrives and must end at 0,
    // so a non-finite value resets the parameter instead of leaving the last one. Infinity
    // likewise gives -4 and isn't clamped to an end of the range.
    struct Fall { int i; float ein, aus; } faelle[] = {
        {7, 55, 55},
        {7, std::numeric_limits<float>::quiet_NaN(), 0},  // the Chance default
        {18, 12, 8},                                       // clamped to the Taps maximum
        {2, -80, -24},
        {2, std::numeric_limits<float>::infinity(), -4},
        {22, 30, 30},
    };
    for (const Fall& f : faelle) {
        e->setzeParam(f.i, f.ein);
        float v = -1;
        ASSERT_TRUE(e->leseParam(f.i, v));
        EXPECT_EQ(v, f.aus) << "param " << f.i << " set to " << f.ein;
    }
    // param() clamps a bad index to the nearest row, but writing must not do that: index 25 is
    // ignored here, and leseParam() below answers false.
    e->setzeParam(25, 1);
    e->setzeParam(-1, 1);
    float v;
    EXPECT_FALSE(e->leseParam(25, v));
    EXPECT_FALSE(e->leseParam(-1, v));
}

TEST(CaromelShell, LanesClampCountRevisionsAndReachTheAudioCopy)
{
    auto e = caromel::macheCaromel();
    // Revisions are compared with this starting value, so the test doesn't depend on the number a
    // new engine begins with.
    const int32_t r0 = e->kurvenRevision();
    // A new engine already has curves waiting for the audio side, so the first call reports a
    // change.
    EXPECT_TRUE(e->uebernimmKurven());
    EXPECT_FALSE(e->uebernimmKurven());  // nothing new

    std::vector<float> v(64);
    // Runs from -0.3 to 1.275 and so crosses both ends of the range: points 0 to 11 must clamp to
    // 0 and the last ones to 1.
    for (int k = 0; k < 64; ++k)
        v[k] = k / 40.0f - 0.3f;
    v[5] = std::numeric_limits<float>::quiet_NaN();
    v[6] = std::numeric_limits<float>::infinity();
    e->setzeKurve(2, v.data());
    EXPECT_EQ(e->kurvenRevision(), r0 + 1);
    std::vector<float> aus(64);
    e->holeKurve(2, aus.data());
    for (int k = 0; k < 64; ++k) {
        // Infinity becomes 0 like NaN, where plain clamping would have made it 1.
        const float soll = (k == 5 || k == 6) ? 0.0f : std::fmin(1.0f, std::fmax(0.0f, v[k]));
        EXPECT_EQ(aus[k], soll) << k;
    }
    // An echo lane takes 8 points; its neighbours stay untouched.
    const float acht[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    e->setzeKurve(6, acht);
    const auto alle = alleKurven(*e);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(alle[kurvenAnfang(6) + k], acht[k]);
        // 0.5 and 1.0 are the defaults of lanes 5 and 7. They lie directly before and after lane
        // 6, so writing more than eight points or using a wrong offset would change them.
        EXPECT_EQ(alle[kurvenAnfang(5) + k], 0.5f);
        EXPECT_EQ(alle[kurvenAnfang(7) + k], 1.0f);
    }
    // Lanes run from 0 to 11. A bad lane number or a null pointer must neither write nor count, so
    // the revision stands at two, one for each accepted edit.
    e->setzeKurve(12, acht);
    e->setzeKurve(-1, acht);
    e->setzeKurve(3, nullptr);
    EXPECT_EQ(e->kurvenRevision(), r0 + 2);

    // The audio copy takes over the edits only in this call, so it must come before audioKurven()
    // is read.
    ASSERT_TRUE(e->uebernimmKurven());
    EXPECT_EQ(e->audioKurven()[kurvenAnfang(6) + 3], 0.4f);
    EXPECT_EQ(e->audioKurven()[kurvenAnfang(2) + 63], 1.0f);

    // Linear between points, wrapping from the last to the first.
    EXPECT_NEAR(e->kurve(2, 40.5f / 64), 0.5f * (aus[40] + aus[41]), 1e-6);
    // Point 63 is 1.0 and point 0 is 0.0, so a quarter of the way across the wrap gives 0.75.
    EXPECT_NEAR(e->kurve(2, 63.25f / 64), aus[63] + 0.25f * (aus[0] - aus[63]), 1e-6);

    // Resets all lanes but counts as a single revision, unlike setzeZustand(), which counts one
    // per lane.
    e->kurvenVorgabe();
    EXPECT_EQ(e->kurvenRevision(), r0 + 3);
    // No uebernimmKurven() lies in between, so kurve() must show an edit without waiting for that
    // call.
    EXPECT_FLOAT_EQ(e->kurve(2, 0.3f), 0.51f);
    EXPECT_FLOAT_EQ(e->kurve(3, 0.3f), 1.0f);
}

TEST(CaromelShell, StateTextAfterConstructionAndRoundTrip)
{
    auto e = caromel::macheCaromel();
    const std::string s = e->zustand();
    const auto v = zahlenNachTag(s, "caromel2;");
    // Lanes 0 to 4 take 64 points each, which is 320; lanes 5 to 7 take 8 each and end at 344; the
    // four event lanes fill the remaining 256. The indices below follow from these offsets.
    ASSERT_EQ(v.size(), 600u);
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(v[k], 0.0f) << k;
    EXPECT_EQ(v[128], 0.51f);   // Pitch
    EXPECT_EQ(v[192], 1.0f);    // Gate
    EXPECT_EQ(v[320], 0.5f);    // Step
    EXPECT_EQ(v[328], 0.9f);    // Level of tap 1
    EXPECT_EQ(v[335], 0.19f);   // Level of tap 8
    EXPECT_EQ(v[336], 1.0f);    // Tone
    for (int k = 344; k < 600; ++k)
        EXPECT_EQ(v[k], 0.0f) << k;

    // Every value survives the text exactly.
    std::vector<float> w(600);
    // Successive multiples of this fraction spread over 0 to 1 without a short repeat, so a
    // shifted or swapped point is noticed. All of them lie inside the lane range, so clamping
    // can't alter them.
    for (int k = 0; k < 600; ++k)
        w[k] = std::fmod(k * 0.6180339887f, 1.0f);
    auto f = caromel::macheCaromel();
    const int32_t r0 = f->kurvenRevision();
    f->setzeZustand(text(w, "caromel2;"));
    EXPECT_EQ(f->kurvenRevision(), r0 + 12);  // one increment per lane
    // Compared without a tolerance, as nine digits must restore each value exactly.
    EXPECT_EQ(alleKurven(*f), w);
    EXPECT_EQ(f->zustand(), text(w, "caromel2;"));
}

TEST(CaromelShell, BadStateTextsChangeNothing)
{
    std::vector<float> w(600, 0.25f);
    // The intact text that most rows below damage in one place. Its tag takes nine characters
    // including the semicolon, hence the 9 in the cuts.
    const std::string gut = text(w, "caromel2;");
    std::vector<float> kurz(w.begin(), w.begin() + 599);
    const std::string faelle[] = {
        text(kurz, "caromel2;"),                          // 599 numbers
        "caromel9;" + gut.substr(9),                      // unknown tag
        "tinctor1;" + gut.substr(9),
        "caromel2",
        "",
        gut.substr(0, gut.size() / 2),                     // truncated
        gut.substr(0, 9) + "x" + gut.substr(9),            // a number that cannot be read
        gut.substr(0, 200) + "nan," + gut.substr(200),     // not finite
        gut.substr(0, 9) + "inf," + gut.substr(9),
        text(std::vector<float>(343, 0.5f), "caromel1;"),  // old tag, one short
    };
    // Each text meets a new engine. Equal state text rules out a partly applied one, so a text has
    // to be checked to its end before the first lane is written; the equal revision also rules out
    // a write that puts the same values back.
    for (const std::string& t : faelle) {
        auto e = caromel::macheCaromel();
        const std::string vorher = e->zustand();
        const int32_t r = e->kurvenRevision();
        e->setzeZustand(t);
        EXPECT_EQ(e->zustand(), vorher) << t.substr(0, 40);
        EXPECT_EQ(e->kurvenRevision(), r);
    }
}

TEST(CaromelShell, OldStateRestoresLanesZeroToSevenAndClearsTheEventLanes)
{
    auto e = caromel::macheCaromel();
    // The event lanes of a new engine are already 0. Filling everything with 0.75 first makes it
    // visible that the old format clears them.
    std::vector<float> alt(600, 0.75f);
    e->setzeZustand(text(alt, "caromel2;"));
    std::vector<float> v(344);
    for (int k = 0; k < 344; ++k)
        v[k] = float(k % 10) / 10.0f;
    // A finite value out of range is accepted and limited, while a non-finite one rejects the
    // whole text.
    v[3] = 1.5f;  // clamped as a lane value
    e->setzeZustand(text(v, "caromel1;"));
    const auto k = alleKurven(*e);
    for (int i = 0; i < 344; ++i)
        EXPECT_EQ(k[i], i == 3 ? 1.0f : v[i]) << i;
    for (int i = 344; i < 600; ++i)
        EXPECT_EQ(k[i], 0.0f) << i;
}

TEST(CaromelShell, PresetBank)
{
    ASSERT_EQ(caromel::CaromelEffekt::anzahlPresets(), 34);
    auto e = caromel::macheCaromel();
    const int decay = e->paramIndex("decay");
    for (int i = 0; i < 34; ++i) {
        const caromel::CaromelPreset* p = caromel::CaromelEffekt::preset(i);
        // Stops the test on a mismatch, since the loops below index werte up to 24.
        ASSERT_EQ(p->anzahl, 25);
        const std::string name = p->name;
        const float soll = name == "Bounce Fill" ? 15 : name == "Falling Ball" ? 28 : name == "Ball Chord Mix" ? 18 : 12;
        EXPECT_EQ(p->werte[decay], soll) << name;
        for (int k = 0; k < 25; ++k) {
            EXPECT_GE(p->werte[k], e->param(k)->min) << name;
            EXPECT_LE(p->werte[k], e->param(k)->max) << name;
        }
        for (int k = 0; k < 600; ++k) {
            EXPECT_GE(p->kurven[k], 0.0f);
            EXPECT_LE(p->kurven[k], 1.0f);
        }
        // Row 5 halves the resolution with each step: 0 gives 16 points per beat, 1 gives 8, 2
        // gives 4. A lane of 64 points then spans 4, 8 or 16 beats.
        EXPECT_EQ(caromel::CaromelEffekt::presetPunkteProBeat(i), 16 >> int(p->werte[5])) << name;
    }
    EXPECT_STREQ(caromel::CaromelEffekt::preset(0)->name, "Init");
    EXPECT_STREQ(caromel::CaromelEffekt::preset(33)->name, "Split Ahead");
    // Compares the pointers themselves: an index outside the bank returns the nearest end entry,
    // never null.
    EXPECT_EQ(caromel::CaromelEffekt::preset(99), caromel::CaromelEffekt::preset(33));
    EXPECT_EQ(caromel::CaromelEffekt::preset(-1), caromel::CaromelEffekt::preset(0));

    // "Init" and "Pump Echo" keep the default curves.
    const auto vorgabe = alleKurven(*e);
    for (const char* n : {"Init", "Pump Echo"}) {
        for (int i = 0; i < 34; ++i) {
            const caromel::CaromelPreset* p = caromel::CaromelEffekt::preset(i);
            if (std::string(p->name) == n) {
                EXPECT_EQ(std::vector<float>(p->kurven, p->kurven + 600), vorgabe) << n;
            }
        }
    }
}

// Finds a preset by name, so the lane checks don't depend on its place in the bank. An unknown
// name fails the test but still returns the first preset, so callers can read on. The result
// refers to the bank's own entry, not to a copy, which is why k may point into it after the call.
const caromel::CaromelPreset& presetNamens(const char* n)
{
    for (int i = 0; i < 34; ++i)
        if (std::string(caromel::CaromelEffekt::preset(i)->name) == n)
            return *caromel::CaromelEffekt::preset(i);
    ADD_FAILURE() << n;
    return *caromel::CaromelEffekt::preset(0);
}

// A lane of a preset spelled out point by point.
TEST(CaromelShell, PresetLaneEditsByBeatPosition)
{
    const float* k;
    // One bar at 16 points per beat: [2, 2.5) is points 32..39, the roll's
    // beat [3, 4) points 48..63.
    k = presetNamens("Stutter Roll").kurven + kurvenAnfang(0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(k[i], i < 32 ? 0.0f : i < 40 ? 0.47f : i < 48 ? 0.62f : 0.95f) << i;
    // 3.1 beats is point round(49.6) = 50; "to the end" stops at the last point.
    k = presetNamens("Tape Stop Fill").kurven + kurvenAnfang(2);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(k[i], i < 50 ? 0.51f : 0.0f) << i;
    // Two bars at 8 points per beat: [5, 6) is points 40..47, [7, 8) 56..63.
    k = presetNamens("Drop Fill").kurven + kurvenAnfang(0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(k[i], i < 40 ? 0.0f : i < 48 ? 0.47f : i < 56 ? 0.62f : 0.95f) << i;
    k = presetNamens("Falling Ball").kurven + kurvenAnfang(8);
    // Two stretches are set, points 24 to 31 and 40 to the end; the gap from 32 to 39 must stay at
    // 0.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(k[i], (i >= 24 && i < 32) || i >= 40 ? 1.0f : 0.0f) << i;
    // Gate alternating every 4 points; Send 0 but for [3, 3.5).
    k = presetNamens("Trance Gate Echo").kurven + kurvenAnfang(3);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(k[i], (i / 4) % 2 ? 0.0f : 1.0f) << i;
    k = presetNamens("Dub Throw").kurven + kurvenAnfang(4);
    // The half beat [3, 3.5) at 16 points per beat is points 48 to 55.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(k[i], i >= 48 && i < 56 ? 1.0f : 0.0f) << i;
    // Reverse on the second half of every beat.
    k = presetNamens("Stutter Reverse Mix").kurven + kurvenAnfang(1);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(k[i], (i % 16) >= 8 ? 1.0f : 0.0f) << i;
    // Patterns by grid step: 1/32 (2 points a step) and 1/8T (16/3 points a step).
    const float glitch[8] = {0.62f, 0.77f, 0.62f, 0, 0.77f, 0.62f, 0.77f, 0.62f};
    k = presetNamens("Glitch Chop").kurven + kurvenAnfang(0);
    // Eight steps of two points fill one beat, and the pattern then starts again. Point 6 falls in
    // step 3, the one that is 0.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(k[i], glitch[(i / 2) % 8]) << i;
    const float triole[3] = {1, 1, 0.6f};
    k = presetNamens("Triplet Skip").kurven + kurvenAnfang(3);
    // The middle of the point decides its step, hence the 0.5. Point 5 gives 5.5 / 5.33 = 1.03 and
    // belongs to step 1, while its left edge would still fall in step 0. The three steps of a beat
    // so take 5, 6 and 5 points.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(k[i], triole[int((i + 0.5) / (16.0 / 3.0)) % 3]) << i;
    // Echo lanes: the eight tap points.
    k = presetNamens("Rising Steps").kurven + kurvenAnfang(5);
    // Rises by 0.07 per tap; the eighth would reach 1.07 and is held at the upper end of the lane.
    const float steigend[8] = {0.58f, 0.65f, 0.72f, 0.79f, 0.86f, 0.93f, 1, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(k[i], steigend[i]);
    EXPECT_EQ(presetNamens("Split Ahead").werte[24], 1.0f);
    EXPECT_EQ(presetNamens("Snap Roll").werte[21], 60.0f);
    EXPECT_EQ(presetNamens("Falling Ball").werte[23], 2.0f);
}

} // namespace
