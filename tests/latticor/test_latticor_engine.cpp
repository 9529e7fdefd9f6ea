// The Latticor engine on its own: parameters, the line, its state text and
// commands, the presets, the pulse lattice, the key, the block rendering with
// its loop, jumps and note-off carrying, and the display text.
#include "Latticor.h"
#include "VerdorbeneTexte.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace latticor;

namespace {

// One MIDI event with its sample time counted from the start of the run, not from its block, so
// events of different blocks can be joined and compared. The low four bits of the status hold the
// channel, counted from 0.
struct E {
    int64_t zeit;
    int status, d1, d2;
};

std::unique_ptr<LatticorKern> neu() { return std::make_unique<LatticorKern>(); }

// Sets parameters by id. The map hands them over in alphabetical order of the ids, not in the
// order written in a test. ASSERT_GE leaves just this helper on an unknown id: the test records
// the failure but goes on with the remaining values unset.
void setze(LatticorKern& e, const std::map<std::string, float>& w)
{
    for (const auto& [id, v] : w) {
        const int i = LatticorKern::paramIndex(id.c_str());
        ASSERT_GE(i, 0) << id;
        e.setzeParam(i, v);
    }
}

std::vector<int> linie(const LatticorKern& e)
{
    std::vector<int> v;
    for (int i = 0; i < 16; ++i) v.push_back(e.linie(i));
    return v;
}

// One block at the sample clock's position (120 bpm, 48 kHz unless the engine says otherwise).
std::vector<E> block(LatticorKern& e, int64_t t0, int n, int max = 256, double pos = -1, bool spielt = true)
{
    // Samples per quarter note: 48000 * 60 / 120 = 24000 at 48 kHz. Dividing t0 by it gives the
    // song position, so blocks asked for at consecutive times follow each other without a jump. A
    // negative pos stands for this derived position, which is why a test cannot pass a negative
    // one through here.
    const double spb = e.rate() * 60.0 / 120.0;
    e.setzeTransport(spielt, 120, pos >= 0 ? pos : double(t0) / spb, 4);
    // The buffer has at least one element so that its pointer can be used even when max is 0. The
    // engine still gets the real max, so the zero budget itself is tested.
    std::vector<Ev> puf(size_t(std::max(max, 1)));
    const int k = e.holeMidiBlock(puf.data(), max, t0, n);
    std::vector<E> aus;
    // The engine reports offsets within the block; adding t0 turns them into run time.
    for (int i = 0; i < k; ++i) aus.push_back({ t0 + puf[size_t(i)].versatz, puf[size_t(i)].status, puf[size_t(i)].daten1,
                                                puf[size_t(i)].daten2 });
    return aus;
}

std::vector<E> spiele(LatticorKern& e, int64_t proben, int n, int max = 256)
{
    std::vector<E> alle;
    // Whole blocks are rendered, so the run can go past proben: 48000 samples in blocks of 512
    // make 94 blocks and end at 48128.
    for (int64_t t = 0; t < proben; t += n) {
        const auto b = block(e, t, n, max);
        alle.insert(alle.end(), b.begin(), b.end());
    }
    return alle;
}

// The same, then one stopped block that releases what still sounds.
std::vector<E> spieleUndHalte(LatticorKern& e, int64_t proben, int n, int max = 256)
{
    std::vector<E> alle = spiele(e, proben, n, max);
    // Rounds proben up to a whole block, so the stopped block starts where the last played one
    // ended: 96000 in blocks of 700 gives 138 * 700 = 96600. An earlier time would put the
    // releases before events already in the list.
    const int64_t ende = (proben + n - 1) / n * n;
    const auto b = block(e, ende, n, 256, 0, false);
    alle.insert(alle.end(), b.begin(), b.end());
    return alle;
}

// The channel bits are masked off. Velocity is not looked at, so a note-on with velocity 0 would
// count as a start here, not as a release.
bool an(const E& x) { return (x.status & 0xF0) == 0x90; }
bool aus(const E& x) { return (x.status & 0xF0) == 0x80; }

// Every note-on is answered by a note-off on its channel and note, none hangs.
void pruefePaare(const std::vector<E>& v, std::map<std::pair<int, int>, int> offen = {})
{
    for (const auto& x : v) {
        const auto k = std::make_pair(x.status & 15, x.d1);
        if (an(x)) {
            EXPECT_EQ(offen[k], 0) << "note " << x.d1 << " started twice at " << x.zeit;
            ++offen[k];
        } else if (aus(x) && offen[k] > 0) {
            --offen[k];
        }
    }
    for (const auto& [k, n] : offen) EXPECT_EQ(n, 0) << "hangs: ch " << k.first << " note " << k.second;
}

// Freezes the parameters and the line for a bar of 4 quarter notes. The static grid functions read
// this copy, so a test has to take a new one after changing the engine.
LatticorKern::Snap snap(const LatticorKern& e)
{
    LatticorKern::Snap s;
    e.snapMit(s, 4.0);
    return s;
}

} // namespace

TEST(LatticorParameter, KlemmenOhneRundenUndFehlwerte)
{
    auto e = neu();
    // Values beyond the range are pulled to its end: 9 becomes 4. The fractional zoom just below
    // has to survive unrounded, because the smooth mode depends on it.
    e->setzeParam(pTo, 9);
    EXPECT_EQ(e->wert(pTo), 4.0f);
    e->setzeParam(pZoom, 1.585f);
    EXPECT_EQ(e->wert(pZoom), 1.585f);
    // Index 30 is one past the last parameter, "out" at 29, and has to be ignored. NaN must be
    // dropped as well: it compares false with both limits, so a plain clamp could let it through,
    // and the old value stays.
    e->setzeParam(30, 1);
    e->setzeParam(pZoom, NAN);
    EXPECT_EQ(e->wert(pZoom), 1.585f);
    EXPECT_EQ(LatticorKern::paramIndex("out"), 29);
    EXPECT_EQ(LatticorKern::paramIndex("nope"), -1);
    // A row lookup clamps its index to the first or last row, whereas istGanz below answers false
    // for an index outside the table.
    EXPECT_STREQ(LatticorKern::paramInfo(-3).id, "rate");
    EXPECT_STREQ(LatticorKern::paramInfo(99).id, "out");
    EXPECT_TRUE(LatticorKern::istGanz(pOut));
    EXPECT_FALSE(LatticorKern::istGanz(pZoom));
    EXPECT_FALSE(LatticorKern::istGanz(pGate1));
    EXPECT_FALSE(LatticorKern::istGanz(30));
    // Setting parameters does not ask for a fresh start; vorbereiten does.
    EXPECT_FALSE(e->neuAngefordert());
    e->vorbereiten(512);
    EXPECT_TRUE(e->neuAngefordert());
}

TEST(LatticorZustand, TextRundreiseUndAbweisungen)
{
    auto e = neu();
    const std::string grund = "latticor1;0,2,4,5,4,2,3,1,0,2,4,5,4,2,3,1";
    EXPECT_EQ(e->zustand(), grund);
    // The line is zeroed first, so reading the default text back proves that the text was applied
    // and the defaults were not merely left in place.
    e->extra("scaf_clear", "");
    EXPECT_TRUE(e->setzeZustand(grund));
    EXPECT_EQ(e->zustand(), grund);
    const std::vector<int> vorher = linie(*e);
    // A refused text must leave the whole line as it was. The cases are a value of 25 beyond the
    // limit of 24, 15 values instead of 16, another head, no values, an empty text, a letter, and
    // an empty field that leaves 15 numbers among 16 fields.
    for (const std::string t : { "latticor1;0,2,4,5,4,2,3,1,0,2,4,5,4,2,3,25", "latticor1;0,2,4,5,4,2,3,1,0,2,4,5,4,2,3",
                                 "latticor2;0,2,4,5,4,2,3,1,0,2,4,5,4,2,3,1", "latticor1;", "", "latticor1;a,1",
                                 "latticor1;0,,2,4,5,4,2,3,1,0,2,4,5,4,2,3" }) {
        EXPECT_FALSE(e->setzeZustand(t)) << t;
        EXPECT_EQ(linie(*e), vorher) << t;
    }
    e->vorbereiten(0);
    // Blanks separate values as well as commas, the limits -24 and 24 are both allowed, and text
    // after a second semicolon is ignored. Zoom still reads 2 afterwards, because this text
    // carries the line and no parameters.
    ASSERT_TRUE(e->setzeZustand("latticor1; -24 1 2 3 4 5 6 7 8 9 10 11 12 13 14 24;rest"));
    EXPECT_EQ(e->linie(0), -24);
    EXPECT_EQ(e->linie(15), 24);
    EXPECT_EQ(e->wert(pZoom), 2.0f);
}

TEST(LatticorBefehle, ScafRollUndClear)
{
    auto e = neu();
    // The command clamps its value, 30 to 24, while the state text refuses a value beyond the
    // limit. Its slot is not clamped: 16 and -1 below change nothing, nor do a missing value, a
    // letter or a blank in place of the comma.
    e->extra("scaf", "3,30");
    EXPECT_EQ(e->linie(3), 24);
    const std::vector<int> vorher = linie(*e);
    for (const std::string v : { "16,1", "3", "-1,2", "x,2", "3 4" }) {
        e->extra("scaf", v);
        EXPECT_EQ(linie(*e), vorher) << v;
    }
    e->extra("scaf", "0,-9");
    EXPECT_EQ(e->linie(0), -9);
    // A rolled line starts at 0, stays within -7 to 7 and moves by at most 2 from slot to slot.
    // The same seed has to give the same line again, also for a negative seed and when another
    // line was set in between.
    for (int s : { 0, 1, 7, 123, 999, -5 }) {
        e->extra("roll", std::to_string(s));
        const auto l = linie(*e);
        EXPECT_EQ(l[0], 0);
        for (int i = 0; i < 16; ++i) {
            EXPECT_GE(l[size_t(i)], -7);
            EXPECT_LE(l[size_t(i)], 7);
            if (i > 0) {
                EXPECT_LE(std::abs(l[size_t(i)] - l[size_t(i - 1)]), 2);
            }
        }
        e->extra("roll", std::to_string(s));
        EXPECT_EQ(linie(*e), l);
    }
    e->extra("roll", "1");
    const auto eins = linie(*e);
    e->extra("roll", "2");
    EXPECT_NE(linie(*e), eins);
    // The argument of the clear command has no effect: all 16 slots become 0, not just slot 9.
    e->extra("scaf_clear", "9");
    EXPECT_EQ(linie(*e), std::vector<int>(16, 0));
    e->extra("unbekannt", "1,1");
    EXPECT_EQ(linie(*e), std::vector<int>(16, 0));
    // None of the line commands asks for a fresh start, so the line can be edited while the engine
    // plays.
    EXPECT_FALSE(e->neuAngefordert());
}

TEST(LatticorPresets, NamenZeilenUndVerschiedenheit)
{
    ASSERT_EQ(LatticorKern::anzahlPresets(), 76);
    const std::vector<std::string> namen = {
        "Bare Frame", "Slow Lattice", "Half Time", "Quarter Grid", "Even Weave", "Wide Garden", "Lace Eights",
        "Stone Steps", "Dense Bloom", "Glass Rungs", "Slow Unfold", "Thaw", "First Light", "Ladder Down", "Gathering",
        "Overgrown", "Seed to Canopy", "Quick Sprout", "Tide Cycle", "Slow Lung", "Bellows", "Heartbeat",
        "Sawtooth Rain", "Falling Stairs", "Long Swell", "Pocket Tide", "Straight Run", "Rainbow", "Swing Door",
        "Stitch", "Triad Stairs", "Closing Spiral", "Confetti", "Fine Arcs", "Quick Pendulum", "Wide Zigzag",
        "Dead Aim", "Loose Aim", "Wandering", "Orbiting", "Pull Home", "Magnet", "Two Poles", "Three Posts",
        "Five Beams", "Six Pillars", "Long Cradle", "Low Anchor", "Sigh Frame", "Drone Frame", "Snake Spine",
        "Ascending Hall", "Scaffold Only", "Mid Only", "Fast Only", "No Mid", "Deep Frame", "Bright Fringe",
        "Whisper Mesh", "Sparse Mesh", "Single Voice", "Three Tracks", "Split Rack", "Third Grid", "Odd Fives",
        "Seven Wheel", "Glide Climb", "Drift Tide", "Thirtysecond Lace", "Swing Triplets", "Crowded Room",
        "Bounce House", "Rain on Tin", "Loose Thread", "Knottel", "Final Approach"
    };
    // The counts add up to 76. The index i runs on across the categories, so this also fixes the
    // order of the rows: Rise, for example, takes rows 10 to 17.
    const std::vector<std::pair<std::string, int>> kats = { { "Levels", 10 }, { "Rise", 8 }, { "Breathe", 8 },
                                                            { "Figures", 10 }, { "Aim", 6 }, { "Scaffolds", 10 },
                                                            { "Layers", 8 }, { "Channels", 3 }, { "Smooth", 5 },
                                                            { "Wild", 8 } };
    int i = 0;
    for (const auto& [kat, n] : kats)
        for (int k = 0; k < n; ++k, ++i) {
            EXPECT_EQ(LatticorKern::preset(i).name, namen[size_t(i)]);
            EXPECT_EQ(std::string(LatticorKern::preset(i).kategorie), kat) << i;
        }
    // Reading a row clamps the index, while ladePreset at the end of this test ignores an index
    // outside the table.
    EXPECT_STREQ(LatticorKern::preset(-1).name, "Bare Frame");
    EXPECT_STREQ(LatticorKern::preset(500).name, "Final Approach");

    // The telling rows: overrides (len follows the line) and line integers.
    struct Zeile {
        const char* name;
        std::map<std::string, float> w;
        std::vector<int> l;
    };
    // Each entry names just the parameters that differ from their start value. Those not named are
    // checked against kInfo, so changing a start value there also changes what these rows are
    // expected to hold.
    const std::vector<Zeile> zeilen = {
        { "Bare Frame", { { "zoom", 4 }, { "fig", 0 }, { "reach", 0 }, { "aim", 100 } }, { 0, 2, 4, 5, 4, 2, 3, 1 } },
        { "Even Weave", { { "zoom", 0 }, { "fig", 0 }, { "reach", 0 }, { "aim", 100 } }, { 0, 3, 5, 2, 4, 6, 1, 3 } },
        { "Glass Rungs", { { "rate", 3 }, { "zoom", 3 }, { "aim", 85 }, { "midsplit", 1 } }, { 0, 4, 2, 5 } },
        { "Ladder Down", { { "rate", 3 }, { "zoom", 4 }, { "zmode", 1 }, { "to", 2 }, { "move", 3 }, { "mbars", 1 },
                           { "fig", 3 }, { "reach", 1 }, { "aim", 60 } }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { "Seed to Canopy", { { "rate", 3 }, { "zoom", 4 }, { "zmode", 1 }, { "to", 0 }, { "move", 3 }, { "mbars", 5 },
                              { "fig", 5 }, { "reach", 3 }, { "aim", 80 } }, { 0, 2, 1, 3, 2, 4, 3, 5, 4, 2, 3, 1 } },
        { "Heartbeat", { { "rate", 3 }, { "zoom", 4 }, { "to", 2 }, { "move", 1 }, { "mbars", 0 }, { "fig", 3 },
                         { "reach", 1 }, { "aim", 65 } }, { 0, 4, 0, 4, 2, 4, 0, 4 } },
        { "Sawtooth Rain", { { "rate", 3 }, { "zoom", 4 }, { "zmode", 1 }, { "to", 0 }, { "move", 2 }, { "fig", 4 } },
          { 0, 1, 2, 3, 0, 2, 4, 6 } },
        { "Confetti", { { "rate", 3 }, { "zoom", 4 }, { "fig", 6 }, { "reach", 3 }, { "seed", 11 } },
          { 0, 3, 5, 2, 4, 6, 1, 3 } },
        { "Orbiting", { { "rate", 3 }, { "zoom", 4 }, { "fig", 3 }, { "aim", 0 } }, { 0, 4, 0, 4, 5, 4, 2, 0 } },
        { "Two Poles", { { "rate", 3 }, { "zoom", 4 }, { "aim", 85 } }, { 0, 4 } },
        { "Low Anchor", { { "rate", 3 }, { "zoom", 3 }, { "fig", 3 }, { "aim", 80 }, { "oct0", 0 }, { "oct2", 1 } },
          { -3, 0, 2, 0, -1, 2, 4, 2 } },
        { "Scaffold Only", { { "rate", 3 }, { "zoom", 3 }, { "fig", 0 }, { "aim", 100 }, { "on1", 0 }, { "on2", 0 },
                             { "gate0", 100 } }, { 0, 4, 2, 5, 7, 4, 2, 0 } },
        { "Three Tracks", { { "rate", 3 }, { "zoom", 4 }, { "aim", 80 }, { "out", 2 } }, { 0, 4, 2, 5, 7, 4, 2, 0 } },
        { "Third Grid", { { "zmode", 1 }, { "zoom", 1.585f }, { "rate", 3 } }, { 0, 2, 4, 5, 4, 2, 3, 1 } },
        { "Odd Fives", { { "zmode", 1 }, { "zoom", 2.32f }, { "rate", 3 } }, { 0, 4, 2, 5, 7, 4, 2, 0 } },
        { "Seven Wheel", { { "zmode", 1 }, { "zoom", 2.81f }, { "rate", 3 } }, { 0, 4, 0, 4, 5, 4, 2, 0 } },
        { "Rain on Tin", { { "rate", 5 }, { "fig", 6 }, { "reach", 5 }, { "aim", 40 }, { "rests", 25 }, { "seed", 21 },
                           { "vel", 80 } }, { 0, 5, 2, 7, 4, 9, 5, 2 } },
        { "Loose Thread", { { "rate", 3 }, { "zoom", 4 }, { "fig", 5 }, { "reach", 5 }, { "aim", 60 }, { "accent", 60 },
                            { "jitter", 25 } }, { 0, 2, 1, 3, 2, 4, 3, 5, 4, 2, 3, 1 } },
        { "Final Approach", { { "rate", 3 }, { "zoom", 4 }, { "to", 0 }, { "move", 3 }, { "mbars", 3 }, { "reach", 3 },
                              { "aim", 100 }, { "jitter", 8 } }, { 7, 5, 4, 2, 0, 2, 4, 5 } },
    };
    for (const auto& z : zeilen) {
        const auto it = std::find(namen.begin(), namen.end(), z.name);
        ASSERT_NE(it, namen.end());
        const LatticorPreset& p = LatticorKern::preset(int(it - namen.begin()));
        // Checked with ASSERT because the loop below reads that many values from the row.
        ASSERT_EQ(p.anzahl, kAnzahlParam);
        for (int k = 0; k < kAnzahlParam; ++k) {
            const auto f = z.w.find(kInfo[k].id);
            // The length is taken from the number of line values first, then comes a listed
            // override, then the start value. "Two Poles" lists no length but has two line values,
            // so 2 is expected.
            const float soll = k == pLen ? float(z.l.size()) : f != z.w.end() ? f->second : kInfo[k].start;
            EXPECT_EQ(p.werte[k], soll) << z.name << " " << kInfo[k].id;
        }
        EXPECT_EQ(p.laenge, int(z.l.size())) << z.name;
        // A short line is repeated until all 16 slots are filled. With the 12 values of "Seed to
        // Canopy", slots 12 to 15 hold 0, 2, 1, 3 again.
        for (int k = 0; k < 16; ++k) EXPECT_EQ(p.linie[k], z.l[size_t(k) % z.l.size()]) << z.name;
    }
    // Two rows count as equal when all their values and their 16 slots match. Names are left out,
    // so a copy under another name is caught.
    std::set<std::vector<float>> gesehen;
    for (int r = 0; r < 76; ++r) {
        const LatticorPreset& p = LatticorKern::preset(r);
        std::vector<float> v(p.werte, p.werte + p.anzahl);
        v.insert(v.end(), p.linie, p.linie + 16);
        EXPECT_TRUE(gesehen.insert(v).second) << p.name;
    }

    // Loading a row: its values, its line over all slots, a fresh start.
    auto e = neu();
    e->ladePreset(42); // "Two Poles"
    EXPECT_EQ(e->wert(pLen), 2.0f);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(e->linie(k), k % 2 == 0 ? 0 : 4);
    EXPECT_TRUE(e->neuAngefordert());
    // Aim gets a value other than the preset's 85, so a load with an index outside the table would
    // show, whether it was clamped or not.
    e->setzeParam(pAim, 3);
    e->ladePreset(76);
    e->ladePreset(-1);
    EXPECT_EQ(e->wert(pAim), 3.0f);
}

TEST(LatticorGitter, BreitenSlotsEbenenUndDauern)
{
    auto e = neu();
    // Defaults: width 4, scaffold at 0 (4), mid at 2 (2), fast at 1 and 3.
    {
        const auto s = snap(*e);
        struct Fall {
            int64_t t;
            int ebene, dauer;
        };
        // Pulse 22 lies in the second group of 16: 22 - 16 = 6, and 6 % 4 = 2 is the middle of a
        // slot, hence the mid layer with 2 pulses. Pulses before 0 are not valid.
        for (const Fall f : { Fall { 0, 0, 4 }, Fall { 1, 2, 1 }, Fall { 2, 1, 2 }, Fall { 3, 2, 1 }, Fall { 4, 0, 4 },
                              Fall { 22, 1, 2 } }) {
            const Puls p = LatticorKern::pulsS(s, f.t);
            EXPECT_EQ(p.breite, 4);
            EXPECT_EQ(p.ebene, f.ebene) << f.t;
            EXPECT_EQ(p.dauer, f.dauer) << f.t;
        }
        EXPECT_FALSE(LatticorKern::pulsS(s, -1).gueltig);
        const Puls p0 = LatticorKern::pulsS(s, 0);
        EXPECT_TRUE(p0.gueltig);
        EXPECT_EQ(p0.slot, 0);
        EXPECT_EQ(p0.stufe, 0);
        EXPECT_EQ(LatticorKern::pulsS(s, 4).stufe, 2);
        // Slots are counted through the whole piece, not within a group: four slots of 4 pulses
        // fill group 0, so pulse 16 opens slot 4, where the line holds 4.
        EXPECT_EQ(LatticorKern::pulsS(s, 16).slot, 4);
        EXPECT_EQ(LatticorKern::pulsS(s, 16).stufe, 4);
    }
    // Zoom 4: mid at 4, 8, 12 (4); with midsplit 1 only at 8 (8).
    for (int split : { 0, 1 }) {
        setze(*e, { { "zoom", 4 }, { "midsplit", float(split) } });
        const auto s = snap(*e);
        // Width is now 2^4 = 16, so the slot fills the whole group and its scaffold tone is at
        // pulse 0. The loop therefore starts at 1.
        for (int o = 1; o < 16; ++o) {
            const Puls p = LatticorKern::pulsS(s, o);
            const bool mid = split == 0 ? o % 4 == 0 : o == 8;
            EXPECT_EQ(p.ebene, mid ? 1 : 2) << split << " " << o;
            EXPECT_EQ(p.dauer, mid ? (split == 0 ? 4 : 8) : 1) << split << " " << o;
        }
        EXPECT_EQ(LatticorKern::pulsS(s, 16).slot, 1);
    }
    // Zoom 0: every pulse a scaffold tone walking the line.
    setze(*e, { { "zoom", 0 }, { "midsplit", 0 } });
    {
        const auto s = snap(*e);
        // Going on to pulse 20 passes the sixteenth slot, so the repeat of the line is covered
        // too.
        for (int t = 0; t < 20; ++t) {
            const Puls p = LatticorKern::pulsS(s, t);
            EXPECT_EQ(p.ebene, 0);
            EXPECT_EQ(p.dauer, 1);
            EXPECT_EQ(p.stufe, e->geruestWert(t));
        }
    }
    // Smooth 1.585: width 3, slots 3, 3, 3, 3, 3, 1.
    setze(*e, { { "zmode", 1 }, { "zoom", 1.585f } });
    {
        const auto s = snap(*e);
        EXPECT_EQ(LatticorKern::abstandS(s, 0), 3);
        // 2^1.585 is about 3. Five slots of 3 cover 15 of the 16 pulses and the last slot keeps
        // the single one left, because a slot does not cross into the next group. That makes 6
        // slots a group, so pulse 16 opens slot 6 and two groups hold 12.
        const int laengen[6] = { 3, 3, 3, 3, 3, 1 };
        for (int k = 0; k < 6; ++k) EXPECT_EQ(LatticorKern::pulsS(s, k * 3).slotLaenge, laengen[k]);
        EXPECT_EQ(LatticorKern::pulsS(s, 15).ebene, 0);
        EXPECT_EQ(LatticorKern::pulsS(s, 16).slot, 6);
        EXPECT_EQ(e->geruestVor(2, 4.0), 12);
    }
    struct Glatt {
        float zoom;
        int w;
    };
    // The width is 2^zoom rounded to the nearest whole number. The first two values lie on either
    // side of 1.5: 2^0.584 is about 1.499 and gives 1, 2^0.585 is just above 1.5 and gives 2.
    for (const Glatt g : { Glatt { 0.584f, 1 }, Glatt { 0.585f, 2 }, Glatt { 2.32f, 5 }, Glatt { 2.81f, 7 },
                           Glatt { 4.0f, 16 } }) {
        e->setzeParam(pZoom, g.zoom);
        EXPECT_EQ(e->abstand(0, 4.0), g.w) << g.zoom;
    }
}

TEST(LatticorGitter, FigurenZielKlemmenUndPausen)
{
    // Walk with aim 100 from 0 to 4 in a slot of 4: 0, 1, 2, 3 and then 4.
    auto e = neu();
    setze(*e, { { "fig", 0 }, { "aim", 100 } });
    e->setzeZustand("latticor1;0,4,0,4,0,4,0,4,0,4,0,4,0,4,0,4");
    {
        const auto s = snap(*e);
        for (int t = 0; t < 5; ++t) EXPECT_EQ(LatticorKern::pulsS(s, t).stufe, t);
    }
    // Aim 0, Zigzag reach 1: around the scaffold tone.
    setze(*e, { { "fig", 3 }, { "reach", 1 }, { "aim", 0 }, { "zoom", 4 } });
    {
        const auto s = snap(*e);
        // With aim 0 the next tone, 4, does not pull. The notes alternate one step above and one
        // below the tone 0 over the whole slot of 16.
        for (int o = 1; o < 16; ++o) EXPECT_EQ(LatticorKern::pulsS(s, o).stufe, o % 2 == 1 ? 1 : -1) << o;
    }
    // The figures on their own.
    struct Fig {
        int fig, reach, o, n, soll;
    };
    // Each case gives figure, reach, pulse in the slot, slot length and the expected offset.
    // Figure 1 with reach 2 in a slot of 16 is at 1 on pulse 4 and at its full 2 on pulse 8. The
    // last four cases must give 0: no reach, a slot of one pulse, figure 0 and the unknown figure
    // 7.
    for (const Fig f : { Fig { 1, 2, 8, 16, 2 }, Fig { 1, 2, 4, 16, 1 }, Fig { 2, 3, 3, 8, 3 }, Fig { 2, 3, 2, 8, 0 },
                         Fig { 4, 2, 2, 16, 4 }, Fig { 4, 2, 3, 16, 2 }, Fig { 5, 4, 1, 16, 4 }, Fig { 5, 4, 14, 16, -1 },
                         Fig { 3, 0, 1, 16, 0 }, Fig { 3, 2, 1, 1, 0 }, Fig { 0, 2, 1, 16, 0 }, Fig { 7, 2, 1, 16, 0 } })
        EXPECT_EQ(figurAbweichung(f.fig, f.reach, f.o, f.n, 0), f.soll) << f.fig << " " << f.o;
    // Reach 3 allows the seven offsets from -3 to 3. Seeing all seven in 200 draws shows that both
    // ends can be reached.
    std::set<int> streu;
    for (uint32_t r = 0; r < 200; ++r) {
        const int d = figurAbweichung(6, 3, 1, 16, mische(r));
        EXPECT_GE(d, -3);
        EXPECT_LE(d, 3);
        streu.insert(d);
    }
    EXPECT_EQ(streu.size(), 7u);
    // At pulse 2 of 4 with aim 100 the tone is halfway from 0 to 4: 4 * 2 / 4 = 2.
    EXPECT_EQ(ausgestalte(0, 4, 0, 2, 4, 100), 2);

    // The degree is clamped to +-36 before the root.
    auto h = neu();
    setze(*h, { { "root", 12 }, { "zoom", 0 } });
    h->setzeZustand("latticor1;24,24,24,24,24,24,24,24,24,24,24,24,24,24,24,24");
    // Line value 24 plus root 12 is 36. With the figure added further down, the ceiling is 36 + 12
    // = 48, and pulse 2 reaches it. Clamping after the root would stop at 36.
    EXPECT_EQ(LatticorKern::pulsS(snap(*h), 3).stufe, 36);
    setze(*h, { { "zoom", 4 }, { "fig", 4 }, { "reach", 6 }, { "aim", 0 } });
    for (int t = 0; t < 16; ++t) EXPECT_LE(LatticorKern::pulsS(snap(*h), t).stufe, 48);
    EXPECT_EQ(LatticorKern::pulsS(snap(*h), 2).stufe, 48);

    // Rests 90: about 90 % of mid and fast pulses, no scaffold pulse; a layer
    // switched off keeps its place.
    setze(*e, { { "rests", 90 }, { "zoom", 2 } });
    {
        const auto s = snap(*e);
        int still = 0, elab = 0;
        // At width 4, 1000 of the 4000 pulses are scaffold tones and 3000 enter the ratio, enough
        // for the narrow tolerance of 0.03.
        for (int64_t t = 0; t < 4000; ++t) {
            const Puls p = LatticorKern::pulsS(s, t);
            if (p.ebene == 0) {
                EXPECT_TRUE(p.klingt);
                continue;
            }
            ++elab;
            still += p.klingt ? 0 : 1;
        }
        EXPECT_NEAR(double(still) / elab, 0.9, 0.03);
    }
    setze(*e, { { "rests", 0 }, { "on0", 0 } });
    {
        const auto s = snap(*e);
        const Puls p = LatticorKern::pulsS(s, 4);
        // The pulse stays valid and keeps its degree 4, and pulse 5 still belongs to the fast
        // layer. Switching a layer off mutes its notes without moving the grid, so the tones
        // around it still aim at the same degrees.
        EXPECT_TRUE(p.gueltig);
        EXPECT_FALSE(p.klingt);
        EXPECT_EQ(p.stufe, 4);
        EXPECT_EQ(LatticorKern::pulsS(s, 5).ebene, 2);
    }
    // The velocity: level, accent and the seeded jitter.
    auto v = neu();
    {
        const auto s = snap(*v);
        // Integer division drops the fraction: 115200 / 10000 is 11, so pulse 0 has velocity 107.
        // On pulse 2, 24320 / 10000 is 2, which gives 78.
        EXPECT_EQ(LatticorKern::pulsS(s, 0).staerke, 96 + 40 * 30 * 96 / 10000);
        EXPECT_EQ(LatticorKern::pulsS(s, 2).staerke, 76 + 40 * 8 * 76 / 10000);
        EXPECT_EQ(LatticorKern::pulsS(s, 1).staerke, 67);
    }
    setze(*v, { { "jitter", 50 } });
    const auto s1 = snap(*v);
    std::set<int> staerken;
    // Steps of 4 pick scaffold pulses alone, so the spread cannot come from the different levels
    // of the layers.
    for (int64_t t = 0; t < 200; t += 4) staerken.insert(LatticorKern::pulsS(s1, t).staerke);
    EXPECT_GT(staerken.size(), 10u);
    // A second snapshot must give the same velocity for the same pulse. The jitter depends on seed
    // and position, not on how many notes were drawn before, so a repeated passage sounds the
    // same.
    EXPECT_EQ(LatticorKern::pulsS(s1, 40).staerke, LatticorKern::pulsS(snap(*v), 40).staerke);
}

TEST(LatticorGitter, BewegungDreieckSaegeUndAufstieg)
{
    auto e = neu();
    // Triangle over 1 bar at 4/4, rate 3: one group a cycle, the zoom stays.
    setze(*e, { { "rate", 3 }, { "move", 1 }, { "mbars", 0 }, { "zoom", 1 }, { "to", 4 } });
    {
        const auto s = snap(*e);
        // C is the number of 16-pulse groups in one cycle. At rate 3 a group lasts a 4/4 bar, so a
        // cycle of one bar has one group and no room to move. zPm gives the zoom in thousandths.
        EXPECT_EQ(s.C, 1);
        for (int g = 0; g < 5; ++g) EXPECT_EQ(LatticorKern::zPm(s, g), 1000);
    }
    // Rise over 2 bars at rate 3 (C = 2): 0, 2, 4 and then it stays.
    setze(*e, { { "move", 3 }, { "mbars", 1 }, { "zoom", 0 } });
    {
        const auto s = snap(*e);
        EXPECT_EQ(s.C, 2);
        // The rise climbs by 4000 / C a group and reaches its target at group C, not at the last
        // group of the cycle.
        EXPECT_EQ(LatticorKern::zPm(s, 0), 0);
        EXPECT_EQ(LatticorKern::zPm(s, 1), 2000);
        EXPECT_EQ(LatticorKern::zPm(s, 2), 4000);
        EXPECT_EQ(LatticorKern::zPm(s, 9), 4000);
        // Slots: 16 in group 0, 4 in group 1, then 1 a group.
        EXPECT_EQ(LatticorKern::vorS(s, 1), 16);
        EXPECT_EQ(LatticorKern::vorS(s, 2), 20);
        EXPECT_EQ(LatticorKern::vorS(s, 5), 23);
        EXPECT_EQ(LatticorKern::pulsS(s, 32).slot, 20);
    }
    // Saw over 4 bars (C = 4): 0, 1, 2, 3 and again; the slots repeat per cycle.
    setze(*e, { { "move", 2 }, { "mbars", 2 } });
    {
        const auto s = snap(*e);
        EXPECT_EQ(s.C, 4);
        const int z[8] = { 0, 1000, 2000, 3000, 0, 1000, 2000, 3000 };
        for (int g = 0; g < 8; ++g) EXPECT_EQ(LatticorKern::zPm(s, g), z[g]) << g;
        // One cycle holds 30 slots, and group 6 has a full cycle plus groups of 16 and 8 slots
        // before it. Group 7 is at zoom 3, so its width is 8.
        EXPECT_EQ(LatticorKern::vorS(s, 4), 16 + 8 + 4 + 2);
        EXPECT_EQ(LatticorKern::vorS(s, 6), 30 + 16 + 8);
        EXPECT_EQ(LatticorKern::abstandS(s, 7), 8);
    }
    // A 3/4 bar shortens the cycle.
    LatticorKern::Snap s3;
    e->snapMit(s3, 3.0);
    // Four bars of 3 quarters are 12 quarters, and a group lasts 4 of them: 12 / 4 = 3.
    EXPECT_EQ(s3.C, 3);
}

TEST(LatticorTon, TonartFeinstimmungUndOktavlagen)
{
    auto e = neu();
    int note = 0, bend = 0;
    // The second argument is the layer: the same degree comes out an octave lower on layer 0, 48
    // against 60. A bend of 8192 is the centre, no detuning.
    e->stufeZuTon(0, 1, note, bend);
    EXPECT_EQ(note, 60);
    EXPECT_EQ(bend, 8192);
    e->stufeZuTon(0, 0, note, bend);
    EXPECT_EQ(note, 48);
    e->stufeZuTon(-1, 1, note, bend);
    EXPECT_EQ(note, 59);
    // a4 432: fine -508 in every bend (MPE); in Single only the semitone choice.
    e->setzeTonart(60, nullptr, 0, 1200, 432);
    // Six steps above the root and a period of 1200 cents make a scale of seven degrees, the major
    // scale.
    const float dur[6] = { 200, 400, 500, 700, 900, 1100 };
    e->setzeTonart(60, dur, 6, 1200, 432);
    // Counted in sixteenths of a cent: 432 against 440 Hz is about -31.77 cents, and -508 / 16 =
    // -31.75.
    EXPECT_EQ(e->tonart().fein, -508);
    for (int d = 0; d < 7; ++d) {
        e->stufeZuTon(d, 1, note, bend);
        // The full bend of 48 semitones is 76800 sixteenths of a cent on each side, and adding
        // half the divisor before floor rounds to the nearest step. Here -508 gives -54, so the
        // bend is 8138.
        EXPECT_EQ(bend, 8192 + int(std::floor((-508.0 * 16384 + 76800) / 153600))) << d;
    }
    e->setzeParam(pOut, 1);
    e->stufeZuTon(2, 1, note, bend);
    EXPECT_EQ(note, 64);
    // In Single the detuning takes part in choosing the semitone: 748.25 cents is nearest to 7,
    // note 67. In MPE the note is chosen from the 780 cents alone, which gives 68, and the bend
    // carries the rest.
    const float hoch[1] = { 780 }; // 780 - 31.75 cent rounds to the semitone below
    e->setzeTonart(60, hoch, 1, 1200, 432);
    e->stufeZuTon(1, 1, note, bend);
    EXPECT_EQ(note, 67);
    e->setzeParam(pOut, 0);
    e->stufeZuTon(1, 1, note, bend);
    EXPECT_EQ(note, 68);
    // Above 127 an octave or more lower, below 0 higher.
    e->setzeFolge(true, 0);
    e->setzeParam(pOct1, 3);
    e->stufeZuTon(36, 1, note, bend);
    EXPECT_LE(note, 127);
    EXPECT_EQ((note - 62) % 12, 0); // degree 36 three octaves up: D, 158 before folding
    e->setzeParam(pOct1, -3);
    e->stufeZuTon(-36, 1, note, bend);
    EXPECT_GE(note, 0);
    // Without cents: the major scale on the root's pitch class above 60.
    e->setzeTonart(50, nullptr, 0, 1200, 440);
    // 50 % 12 = 2 is the pitch class, and 60 + 2 = 62 is the root.
    EXPECT_EQ(e->tonart().grund, 62);
}

TEST(LatticorBlock, MpeBereichKanaeleUndBudget)
{
    auto e = neu();
    e->vorbereiten(512);
    // Max 32 sends no range message; the next block with 64 sends 45 first.
    const auto a = block(*e, 0, 512, 32);
    for (const auto& x : a) EXPECT_NE(x.status & 0xF0, 0xB0);
    EXPECT_FALSE(a.empty());
    const auto b = block(*e, 512, 512, 64);
    ASSERT_GE(b.size(), 45u);
    for (int i = 0; i < 45; ++i) {
        // Three controllers for each of the 15 channels after the first. Controllers 101 and 100
        // select the registered parameter and 6 sets its value, so the order within each three
        // matters.
        EXPECT_EQ(b[size_t(i)].status, 0xB0 + 1 + i / 3);
        static constexpr int kCc[3] = { 101, 100, 6 };
        EXPECT_EQ(b[size_t(i)].d1, kCc[i % 3]);
    }
    const auto c = block(*e, 1024, 512, 256);
    for (const auto& x : c) EXPECT_NE(x.status & 0xF0, 0xB0);
    // Back from Single: sent once more.
    e->setzeParam(pOut, 1);
    // A block has to be rendered in Single here; this is what makes the engine send the range
    // again after the switch back.
    block(*e, 1536, 512, 256);
    e->setzeParam(pOut, 0);
    EXPECT_EQ(block(*e, 2048, 512, 256)[0].status, 0xB1);
    // MPE: each note-on has its bend just before, on channels 2-10 by layer.
    auto m = neu();
    m->setzeParam(pRate, 3);
    const auto v = spieleUndHalte(*m, 192000, 512);
    std::set<int> kanaele;
    for (size_t i = 0; i < v.size(); ++i)
        if (an(v[i])) {
            ASSERT_GT(i, 0u);
            // The bend has to come directly before its note-on, on the same channel and sample, or
            // the note would start at the pitch left by the channel's previous note.
            EXPECT_EQ(v[i - 1].status, 0xE0 | (v[i].status & 15));
            EXPECT_EQ(v[i - 1].zeit, v[i].zeit);
            kanaele.insert(v[i].status & 15);
        }
    const std::set<int> mpeKanaele { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    EXPECT_EQ(kanaele, mpeKanaele);
    pruefePaare(v);
    // Single: channel 1, no bends; Layers: channels 1-3.
    for (int out : { 1, 2 }) {
        auto s = neu();
        setze(*s, { { "rate", 3 }, { "out", float(out) } });
        std::set<int> k;
        for (const auto& x : spiele(*s, 96000, 512)) {
            EXPECT_NE(x.status & 0xF0, 0xE0);
            if (an(x)) k.insert(x.status & 15);
        }
        const std::set<int> soll = out == 1 ? std::set<int> { 0 } : std::set<int> { 0, 1, 2 };
        EXPECT_EQ(k, soll);
    }
    // Max 1 in MPE: no note fits; nothing left hanging; max 0 or n 0 nothing at all.
    auto w = neu();
    w->setzeParam(pRate, 5);
    // A note in MPE takes two events, bend and note-on, so a budget of one cannot hold it. The
    // count of pending note-offs below must then stay 0: a note that was not sent may not leave a
    // release behind.
    for (int64_t t = 0; t < 48000; t += 512)
        for (const auto& x : block(*w, t, 512, 1)) EXPECT_FALSE(an(x));
    EXPECT_EQ(w->anzahlAbschlaege(), 0);
    EXPECT_TRUE(block(*w, 48000, 512, 0).empty());
    EXPECT_TRUE(block(*w, 48000, 0, 256).empty());
}

TEST(LatticorBlock, HaltSchleifeSpruengeUndUeberlappung)
{
    // A stop: the held note-offs at offset 0.
    auto e = neu();
    e->setzeParam(pGate0, 200);
    block(*e, 0, 512);
    ASSERT_GT(e->anzahlAbschlaege(), 0);
    // The position goes on exactly where the first block ended, so the release comes from the stop
    // and not from a jump. A second stopped block is empty, because each release is sent once.
    const auto halt = block(*e, 512, 512, 256, 512 / 24000.0, false);
    ASSERT_FALSE(halt.empty());
    for (const auto& x : halt) {
        EXPECT_TRUE(aus(x));
        EXPECT_EQ(x.zeit, 512);
    }
    EXPECT_TRUE(block(*e, 1024, 512, 256, 0, false).empty());

    // A 1-beat loop at 120 bpm, rate 3: the block is split at 24000, notes are
    // cut there and the pulses after the wrap are those of the loop start.
    auto l = neu();
    // Gate 200 lets notes outlast their pulses, so some still sound when the loop end comes and
    // the cut has something to release.
    setze(*l, { { "rate", 3 }, { "gate0", 200 }, { "gate1", 200 }, { "gate2", 200 } });
    l->rahmenB().schleifeAn = true;
    l->rahmenB().schleifeVon = 0;
    l->rahmenB().schleifeBis = 1;
    std::vector<E> v;
    for (int64_t t = 0; t < 30000; t += 1000) {
        // The position wraps by hand from sample 24000 on, as a host would report it, while the
        // sample time t keeps running.
        l->setzeTransport(true, 120, t < 24000 ? double(t) / 24000.0 : double(t - 24000) / 24000.0, 4);
        std::vector<Ev> puf(256);
        const int k = l->holeMidiBlock(puf.data(), 256, t, 1000);
        for (int i = 0; i < k; ++i) v.push_back({ t + puf[size_t(i)].versatz, puf[size_t(i)].status, puf[size_t(i)].daten1,
                                                  puf[size_t(i)].daten2 });
    }
    const auto halt2 = block(*l, 30000, 512, 256, 0, false);
    v.insert(v.end(), halt2.begin(), halt2.end());
    pruefePaare(v);
    std::vector<int> vorher, nachher;
    int offsAmSchnitt = 0;
    for (const auto& x : v) {
        // A pulse lasts 6000 samples at rate 3, so each window of 4000 samples holds just the
        // pulse at the start of the loop.
        if (an(x) && x.zeit < 4000) vorher.push_back(x.d1);
        if (an(x) && x.zeit >= 24000 && x.zeit < 28000) nachher.push_back(x.d1);
        if (aus(x) && x.zeit == 24000) ++offsAmSchnitt;
    }
    EXPECT_FALSE(vorher.empty());
    EXPECT_EQ(vorher, nachher);
    EXPECT_GT(offsAmSchnitt, 0);

    // A jump of a bar releases at the block start; a drift of 2 samples does not.
    for (double schub : { 4.0, 2.0 / 24000.0 }) {
        auto j = neu();
        j->setzeParam(pGate0, 200);
        block(*j, 0, 512);
        ASSERT_GT(j->anzahlAbschlaege(), 0);
        // The second block starts either a whole bar (4 quarters) or 2 samples away from where the
        // first one ended. Releases are counted at sample 512 alone, which tells a jump from a
        // note ending in its own time.
        const auto b = block(*j, 512, 64, 256, 512 / 24000.0 + schub);
        int frueh = 0;
        for (const auto& x : b) frueh += aus(x) && x.zeit == 512 ? 1 : 0;
        EXPECT_EQ(frueh > 0, schub > 1.0) << schub;
    }

    // Overlapping same notes on a channel: the first ends where the second
    // starts, its note-off before the second note-on.
    auto u = neu();
    // With zoom 0 and a cleared line each pulse is a scaffold tone of the same pitch, and gate 200
    // makes each note reach into the next. Blocks of 700 samples do not line up with the pulses,
    // so releases also have to be carried across block borders.
    setze(*u, { { "rate", 5 }, { "zoom", 0 }, { "out", 1 }, { "gate0", 200 } });
    u->extra("scaf_clear", "");
    const auto w = spieleUndHalte(*u, 96000, 700);
    pruefePaare(w);
    int ons = 0;
    for (size_t i = 0; i < w.size(); ++i)
        if (an(w[i])) {
            ++ons;
            if (ons > 1) {
                ASSERT_GT(i, 0u);
                EXPECT_TRUE(aus(w[i - 1]));
                EXPECT_EQ(w[i - 1].zeit, w[i].zeit);
            }
        }
    EXPECT_GT(ons, 25);
}

TEST(LatticorBlock, FaelligeNotenEndenUeberFolgendeBloeckeKommen)
{
    // 60 note-offs due in one block while the caller takes 20 a block: they
    // come first in the following blocks, no note-on goes out before its
    // earlier note-off, and nothing hangs; stopped and playing alike.
    for (bool spielt : { false, true }) {
        auto e = neu();
        setze(*e, { { "rate", 5 }, { "zoom", 0 }, { "out", 1 }, { "gate0", 200 } });
        e->extra("roll", "3");
        std::map<std::pair<int, int>, int> offen;
        for (int k = 0; k < 60; ++k) {
            // Queues releases due at samples 100 to 159, all within the first block, on channel 0,
            // where Single also plays its notes. Their note-ons were not rendered, so offen gets
            // them by hand; a new note on one of these keys before its release is then reported as
            // started twice.
            e->ablLegen(100 + k, 0, 30 + k);
            offen[{ 0, 30 + k }] = 1;
        }
        std::vector<E> alle;
        int bloecke = 0;
        for (int64_t t = 0; t < 48000; t += 512, ++bloecke) {
            const auto k = block(*e, t, 512, 20, spielt ? -1 : 0, spielt);
            EXPECT_LE(k.size(), 20u);
            // 60 releases at 20 a block fill the first three blocks completely. They are placed at
            // the start of the block, not at their due sample, and leave no room for a note-on.
            if (t < 3 * 512) {
                ASSERT_EQ(k.size(), 20u) << spielt << " " << t;
                for (const auto& x : k) {
                    EXPECT_TRUE(aus(x));
                    EXPECT_EQ(x.zeit, t);
                }
            }
            alle.insert(alle.end(), k.begin(), k.end());
        }
        const auto z = block(*e, 60000, 512, 256, 0, false);
        alle.insert(alle.end(), z.begin(), z.end());
        pruefePaare(alle, offen);
        EXPECT_EQ(e->anzahlAbschlaege(), 0);
        if (spielt) {
            // Shows that notes do follow once the backlog is gone; without it the pair check would
            // also pass on an engine that stays silent.
            EXPECT_GT(std::count_if(alle.begin(), alle.end(), an), 10);
        }
    }
}

TEST(LatticorAnzeige, FensterTrefferUndAufstieg)
{
    auto e = neu();
    e->setzeTransport(false, 120, 0, 4);
    const std::string j = e->anzeigeJson();
    // Searching backwards from position 0 can match at the very start alone, so this tests the
    // beginning of the text.
    EXPECT_EQ(j.rfind("{\"play\":0,\"pos\":0.0000,\"pq\":0.500000,\"n\":4,\"z\":2.000,\"L\":8,\"ti\":0,\"g0\":-24,"
                      "\"line\":[0,2,4,5,4,2,3,1,0,2,4,5,4,2,3,1],\"mv\":0,\"on\":[1,1,1],\"hit\":[0,0,0],\"ev\":[[0,0,",
                      0),
              0u)
        << j;
    const size_t ev = j.find("\"ev\":[");
    // One bracket opens the list and 72 open its entries. The count is full at position 0 too,
    // where the window reaches back before the first pulse.
    EXPECT_EQ(std::count(j.begin() + long(ev), j.end(), '['), 1 + 72);
    EXPECT_EQ(j.substr(j.size() - 2), "]}");

    // A silent pulse has velocity 0; the hit counters count sent notes.
    e->setzeParam(pOn1, 0);
    e->setzeTransport(true, 120, 10.0, 4); // pulse 20: group 1, slot 5
    const std::string k = e->anzeigeJson();
    EXPECT_NE(k.find("\"play\":1,\"pos\":10.0000"), std::string::npos);
    // Position 10.0 at half a quarter a pulse is pulse 20, and g0 is 24 pulses earlier, -4. Group
    // 0 holds slots 0 to 3 and pulse 20 is 4 into group 1, hence slot 5.
    EXPECT_NE(k.find("\"ti\":5,\"g0\":-4,"), std::string::npos) << k;
    EXPECT_NE(k.find("[2,1,2,0,2,750]"), std::string::npos) << k;
    EXPECT_NE(k.find("\"ev\":[[0,0,0,"), std::string::npos) << k;
    spiele(*e, 48000, 512);
    e->setzeTransport(true, 120, 0, 4);
    const std::string h = e->anzeigeJson();
    EXPECT_NE(h.find("\"hit\":[" + std::to_string(e->treffer(0)) + ",0," + std::to_string(e->treffer(2)) + "]"),
              std::string::npos)
        << h;
    // About 1 s at 1/8 (pulses 0 to 4): scaffold at 0 and 4, fast at 1 and 3, the mid layer off.
    EXPECT_EQ(e->treffer(0), 2u);
    EXPECT_EQ(e->treffer(1), 0u);
    EXPECT_EQ(e->treffer(2), 2u);

    // Rise: "z" climbs from zoom to to and stays.
    auto r = neu();
    setze(*r, { { "rate", 3 }, { "zoom", 0 }, { "to", 4 }, { "move", 3 }, { "mbars", 2 } });
    double alt = -1;
    // Four bars of 4 quarters end at position 16, where the target 4 has to be reached exactly.
    // The far position 400 checks that the climb does not start over.
    for (double pos : { 0.0, 4.0, 8.0, 12.0, 16.0, 32.0, 400.0 }) {
        r->setzeTransport(true, 120, pos, 4);
        const std::string t = r->anzeigeJson();
        const size_t i = t.find("\"z\":");
        const double z = std::stod(t.substr(i + 4));
        EXPECT_GE(z, alt);
        alt = z;
        if (pos >= 16.0) {
            EXPECT_EQ(z, 4.0);
        }
    }
    EXPECT_EQ(alt, 4.0);
    // The display follows its own copy of the bar length.
    r->setzeTransport(true, 120, 0, 3);
    EXPECT_NE(r->anzeigeJson().find("\"z\":0.000"), std::string::npos);
}

TEST(LatticorZustand, BeschaedigterTextUndFerneStellen)
{
    // Every cut and thousands of changed bytes: refused whole, or applied as
    // 16 slots within -24..24.
    const std::string gut = "latticor1;0,-2,4,5,24,2,3,1,0,2,-24,5,4,2,3,1";
    const std::vector<std::string> texte = verdorben::texte(gut, 4242, false);
    int angenommen = 0;
    for (const std::string& t : texte) {
        auto e = neu();
        // A cleared line makes partial changes visible: if a refused text had already written some
        // slots, they would not all be 0.
        e->extra("scaf_clear", "");
        const bool ok = e->setzeZustand(t);
        angenommen += ok ? 1 : 0;
        for (int k = 0; k < 16; ++k) {
            if (!ok) {
                EXPECT_EQ(e->linie(k), 0) << t;
            } else {
                EXPECT_LE(std::abs(e->linie(k)), 24) << t;
            }
        }
        // Cuts off the ten characters of "latticor1;" so that the damaged numbers themselves reach
        // the command. No result is checked here; both commands just have to return for such
        // input.
        e->extra("scaf", t.size() > 10 ? t.substr(10) : t);
        e->extra("roll", t);
    }
    // Both outcomes have to occur, or one of the two branches above would not have been tested.
    EXPECT_GT(angenommen, 1);
    EXPECT_LT(angenommen, int(texte.size()));
    // Far positions and tempos neither trap nor hang; what sounds is released.
    auto e = neu();
    e->setzeParam(pRate, 5);
    std::vector<Ev> puf(256);
    int64_t t0 = 0;
    // 1e300 does not fit a 64-bit integer and NaN has no integer value at all, so a position has
    // to be limited before it becomes a pulse number. The high tempo packs a vast number of pulses
    // into one block, which must still end within the budget.
    for (double pos : { 1e300, -1e300, 1e15, -5.0, 1e11, double(NAN) }) {
        for (double tempo : { 120.0, 1e9, 0.5 }) {
            e->setzeTransport(true, tempo, pos, 4);
            const int k = e->holeMidiBlock(puf.data(), 256, t0, 512);
            EXPECT_LE(k, 256);
            t0 += 512;
        }
    }
    e->setzeTransport(false, 120, 0, 4);
    e->holeMidiBlock(puf.data(), 256, t0, 512);
    EXPECT_EQ(e->anzahlAbschlaege(), 0);
    // A bar length of 0 must not end in a division by zero. The position beyond all range is shown
    // as if it were pulse 0, hence g0 = 0 - 24.
    e->setzeTransport(true, 120, 1e300, 0);
    EXPECT_NE(e->anzeigeJson().find("\"g0\":-24"), std::string::npos);
}
