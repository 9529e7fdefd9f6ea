// The Tinctor shell: parameter rows, presets, lanes, lane clock and state text.
#include "TinctorEffekt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

using namespace tinctor;

// Checks the Tinctor engine without a device processor around it: parameter limits, the preset
// table, the two lanes of 16 steps, the clock that picks a lane step, the saved text and the
// display numbers. Each test builds a fresh engine with macheTinctor(), so nothing carries over
// from one to the next. Values go in through setzeParam, setzeLauf or setzeZustand and are read
// back with wert, laufLesen and zustand. In a lane -99 means an empty step, and other values are
// held to -7..14.
TEST(TinctorParameter, ZeilenKlemmenUndNaN)
{
    auto t = macheTinctor();
    EXPECT_STREQ(t->name(), "Tinctor");
    ASSERT_EQ(t->anzahlParam(), 38);
    // Reading a row clamps the index to the first or last row, so param() gives a usable row even
    // for -3 or 99.
    EXPECT_STREQ(t->param(-3)->id, "source");
    EXPECT_STREQ(t->param(99)->id, "bass_oct");
    EXPECT_EQ(t->paramIndex("snap"), 32);
    EXPECT_EQ(t->paramIndex("lane_length"), 36);
    EXPECT_EQ(t->paramIndex("nope"), -1);
    EXPECT_EQ(t->paramIndex(nullptr), -1);
    for (int i = 0; i < 38; ++i) {
        EXPECT_EQ(t->wert(i), t->param(i)->start) << i;
        EXPECT_GE(t->param(i)->start, t->param(i)->min) << i;
        EXPECT_LE(t->param(i)->start, t->param(i)->max) << i;
    }
    t->setzeParam(6, 7.5f);
    EXPECT_EQ(t->wert(6), 3.0f);
    t->setzeParam(6, -4.0f);
    EXPECT_EQ(t->wert(6), 0.0f);
    const float g = t->wert(5);
    // NaN and infinity are ignored and not clamped: infinity does not become the maximum, the old
    // value stays.
    t->setzeParam(5, NAN);
    t->setzeParam(5, INFINITY);
    EXPECT_EQ(t->wert(5), g);
    float vorher[38];
    for (int i = 0; i < 38; ++i) vorher[i] = t->wert(i);
    // Writing does not clamp the index as param() does. Otherwise index 40 would change the last
    // parameter, and -1 the first.
    t->setzeParam(40, 1.0f);
    t->setzeParam(38, 1.0f);
    t->setzeParam(-1, 1.0f);
    for (int i = 0; i < 38; ++i) EXPECT_EQ(t->wert(i), vorher[i]) << i;
}

TEST(TinctorPresets, NamenWerteUndInit)
{
    static const char* kNamen[20] = {
        "Init", "Neon Choir", "Glass Comb", "Hollow Square", "Vocal Stack", "Wobble Chords", "Talking Saw",
        "Arp Glitter", "Gated Pulse", "Wide Bloom", "Track Follow", "Shifted Metal", "Sub Keeper",
        "Yoi Converge", "Offset Choir", "Tracked Fm9", "Slow Bloom", "Exciter Choir", "Snap Choir", "Snap Glue"};
    auto t = macheTinctor();
    ASSERT_EQ(t->anzahlPresets(), 20);
    std::set<std::string> reihen;
    for (int p = 0; p < 20; ++p) {
        const auto* r = t->preset(p);
        EXPECT_STREQ(r->name, kNamen[p]);
        ASSERT_EQ(r->anzahl, 33);
        std::string k;
        for (int i = 0; i < 33; ++i) {
            // Values inside the limits pass through setzeParam unchanged, so a preset sounds as
            // its row says.
            EXPECT_GE(r->werte[i], t->param(i)->min) << r->name << " " << i;
            EXPECT_LE(r->werte[i], t->param(i)->max) << r->name << " " << i;
            // The row becomes one text, so the set can count how many rows differ.
            k += std::to_string(r->werte[i]) + ",";
        }
        reihen.insert(k);
    }
    EXPECT_EQ(reihen.size(), 20u) << "every preset differs";
    EXPECT_STREQ(t->preset(-1)->name, "Init");
    EXPECT_STREQ(t->preset(25)->name, "Snap Glue");
    // Init equals the start values, so loading it is the same as a fresh engine for these 33
    // parameters.
    for (int i = 0; i < 33; ++i) EXPECT_EQ(t->preset(0)->werte[i], t->param(i)->start) << i;
    // A few rows checked value by value.
    const float* glas = t->preset(2)->werte;
    EXPECT_EQ(glas[pEngine], 1);
    EXPECT_EQ(glas[pSplit], 140);
    EXPECT_EQ(glas[pDrift], 15);
    EXPECT_EQ(glas[pNotes], 4);
    const float* metall = t->preset(11)->werte;
    EXPECT_EQ(metall[pShift], 23);
    EXPECT_EQ(metall[pDrift], 0);
    const float* yoi = t->preset(13)->werte;
    EXPECT_EQ(yoi[pOctave], -1);
    EXPECT_EQ(yoi[pArp], 8);
    EXPECT_EQ(yoi[pVowel], 30);
}

// How the device processor applies a preset: values 0..32 only.
TEST(TinctorPresets, SnapGlueLaesstLaeufeUndSchalter)
{
    auto t = macheTinctor();
    int v[16];
    // The values are -99 or lie between -4 and 9, inside the lane limits, so they must come back
    // exactly as written.
    for (int i = 0; i < 16; ++i) v[i] = i % 3 == 0 ? -99 : i - 5;
    t->setzeLauf(0, v);
    t->setzeParam(pVoxLane, 1);
    t->setzeParam(pLaneLength, 12);
    const auto* p = t->preset(19);
    // The loop ends at index 32, Snap. The lane switches and settings start at 33 and so keep what
    // was set above.
    for (int i = 0; i < p->anzahl; ++i) t->setzeParam(i, p->werte[i]);
    EXPECT_EQ(t->wert(pSnap), 85);
    EXPECT_EQ(t->wert(pEngine), 3);
    EXPECT_EQ(t->wert(pVoxLane), 1);
    EXPECT_EQ(t->wert(pLaneLength), 12);
    int aus[16];
    t->laufLesen(0, aus);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(aus[i], v[i]);
}

TEST(TinctorLauf, KlemmenLeerUndRevision)
{
    auto t = macheTinctor();
    int aus[16];
    t->laufLesen(0, aus);
    for (int x : aus) EXPECT_EQ(x, -99);
    int v[16];
    for (int& x : v) x = -99;
    v[0] = 20;
    v[1] = -8;
    v[2] = 14;
    v[3] = -7;
    v[4] = 0;
    // Only -99 itself means empty; -98 is an ordinary value and is raised to -7.
    v[5] = -98;
    const int r0 = t->laufRevision();
    t->setzeLauf(1, v);
    EXPECT_EQ(t->laufRevision(), r0 + 1);
    t->laufLesen(1, aus);
    const int erwartet[6] = {14, -7, 14, -7, 0, -7};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(aus[i], erwartet[i]) << i;
    for (int i = 6; i < 16; ++i) EXPECT_EQ(aus[i], -99) << i;
    t->laufLesen(0, aus);
    for (int x : aus) EXPECT_EQ(x, -99);
    // A lane number other than 0 or 1, or a null pointer, is refused without raising the revision,
    // so no change is reported where none took place.
    t->setzeLauf(2, v);
    t->setzeLauf(-1, v);
    t->setzeLauf(0, nullptr);
    EXPECT_EQ(t->laufRevision(), r0 + 1);
    // Filled with 7 first, so the check shows that reading a lane that does not exist still writes
    // all 16 entries as empty.
    for (int& x : aus) x = 7;
    t->laufLesen(2, aus);
    for (int x : aus) EXPECT_EQ(x, -99);
}

// The step is the song position divided by the step length, rounded down and wrapped at the lane
// length. Positions before the start wrap from the end: with 5 steps of one quarter note, -1 gives
// step 4.
TEST(TinctorLauf, Schrittuhr)
{
    auto t = macheTinctor();
    t->setzeParam(pLaneLength, 5);
    t->setzeParam(pLaneRate, 2);
    const int erwartet[6] = {0, 1, 2, 3, 4, 0};
    for (int q = 0; q < 6; ++q) EXPECT_EQ(t->laufSchritt(q), erwartet[q]) << q;
    EXPECT_EQ(t->laufSchritt(-1), 4);
    EXPECT_EQ(t->laufSchritt(-5), 0);
    EXPECT_EQ(t->laufSchritt(0.999999999999), 1) << "the 1e-9 lifts a position just short of a step";
    // Far beyond any integer type: the result only has to be repeatable and not negative.
    EXPECT_EQ(t->laufSchritt(1e300), t->laufSchritt(1e300));
    EXPECT_GE(t->laufSchritt(1e300), 0);

    t->setzeParam(pLaneLength, 16);
    t->setzeParam(pLaneRate, 0);
    // Rate 0 makes steps of a quarter of a beat, so 0.5 beats is step 2.
    EXPECT_EQ(t->laufSchritt(0.5), 2);
    t->setzeParam(pLaneRate, 4);
    // At rate 4 a step lasts as long as the bar, here 3 beats: 8.9 / 3 is 2.97, so step 2.
    t->setzeSongzeit(true, 120, 0, 3);
    EXPECT_EQ(t->laufSchritt(2.9), 0);
    EXPECT_EQ(t->laufSchritt(3.0), 1);
    EXPECT_EQ(t->laufSchritt(8.9), 2);
    // A bar of 0.2 beats is raised to 0.25: position 1.0 then gives step 4, where 0.2 would give
    // 5.
    t->setzeSongzeit(true, 120, 0, 0.2);
    EXPECT_EQ(t->laufSchritt(0.25), 1);
    EXPECT_EQ(t->laufSchritt(1.0), 4);
    t->setzeSongzeit(true, 120, 0, 0);  // not positive: 4 beats
    EXPECT_EQ(t->laufSchritt(7.9), 1);
}

TEST(TinctorZustand, SchreibenUndLesen)
{
    auto t = macheTinctor();
    // Both lanes stand in one list of 32 numbers, lane 0 first.
    std::string leer = "tinctor1;";
    for (int i = 0; i < 32; ++i) leer += (i ? ",-99" : "-99");
    EXPECT_EQ(t->zustand(), leer);

    int v[16];
    for (int i = 0; i < 16; ++i) v[i] = i - 7;
    t->setzeLauf(0, v);
    v[3] = -99;
    t->setzeLauf(1, v);
    const std::string z = t->zustand();
    auto u = macheTinctor();
    EXPECT_TRUE(u->setzeZustand(z.c_str()));
    EXPECT_EQ(u->zustand(), z);

    struct Fall {
        const char* text;
        bool ok;
    };
    // n31 is one number short, while n32 is complete and has extra blanks before every fourth
    // number.
    std::string n31 = "tinctor1;", n32 = "tinctor1;";
    for (int i = 0; i < 31; ++i) n31 += (i ? ",1" : "1");
    for (int i = 0; i < 32; ++i) n32 += (i % 4 == 0 ? (i ? ", 2" : "  2") : ",2");
    std::string v2 = n32;
    // Index 7 is the version digit in "tinctor1;".
    v2[7] = '2';
    std::string ohneKomma = n32.substr(0, 9);
    // Blanks alone also separate the numbers, and a plus sign is accepted.
    for (int i = 0; i < 32; ++i) ohneKomma += " +3";
    const Fall faelle[] = {{n31.c_str(), false}, {v2.c_str(), false}, {"", false}, {"tinctor1", false},
                           {nullptr, false},     {n32.c_str(), true}, {ohneKomma.c_str(), true}};
    for (const auto& f : faelle) {
        auto w = macheTinctor();
        // The lane holds known values first, so a refused text that had cleared or half
        // overwritten it would show.
        w->setzeLauf(0, v);
        const std::string vorher = w->zustand();
        EXPECT_EQ(w->setzeZustand(f.text), f.ok) << (f.text ? f.text : "(null)");
        if (!f.ok) {
            EXPECT_EQ(w->zustand(), vorher);
        }
    }
    auto w = macheTinctor();
    ASSERT_TRUE(w->setzeZustand(n32.c_str()));
    int aus[16];
    w->laufLesen(1, aus);
    for (int x : aus) EXPECT_EQ(x, 2);
    // Values outside the lane range are clamped on the way in; trailing text is ignored.
    std::string weit = "tinctor1;99999999999";
    for (int i = 1; i < 32; ++i) weit += ",-50";
    weit += ";rest";
    ASSERT_TRUE(w->setzeZustand(weit.c_str()));
    w->laufLesen(0, aus);
    EXPECT_EQ(aus[0], 14);
    EXPECT_EQ(aus[1], -7);
}

// Returns how many values were copied, the smaller of the space offered and 31. Entry 31 keeps its
// 123, so nothing is written past the last display value.
TEST(TinctorAnzeige, KopiertHoechstens31)
{
    auto t = macheTinctor();
    float aus[40];
    for (float& x : aus) x = 123.0f;
    EXPECT_EQ(t->anzeigeDaten(aus, 40), 31);
    EXPECT_EQ(aus[31], 123.0f);
    EXPECT_EQ(t->anzeigeDaten(aus, 0), 0);
    EXPECT_EQ(t->anzeigeDaten(aus, 5), 5);
}
