// The Pinnet engine on its own: the row, folding, weights and the pulse
// decision, its key, commands and state text, its 72 presets, and the blocks
// it renders (pulse grid, MPE set-up, notes across blocks, loop wrap, stop,
// display window, note pairs at two block sizes).
#include "Pinnet.h"
#include "VerdorbeneTexte.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using pinnet::PinnetKern;

// An event at absolute time; the engine itself counts versatz from the start of a block, and
// spiele adds the block start.
struct Ev {
    int64_t zeit;
    int status, d1, d2;
};

std::unique_ptr<PinnetKern> neu() { return std::make_unique<PinnetKern>(); }

void setze(PinnetKern& e, const std::map<int, float>& w)
{
    for (const auto& [i, v] : w) e.setzeParam(i, v);
}

// Blocks of `block` from quarter `von` with the transport playing at 120 bpm.
std::vector<Ev> spiele(PinnetKern& e, int64_t proben, int block, int max = 256, bool halt = false)
{
    // Time runs from sample 0 in each call, also when the engine has played before.
    std::vector<Ev> aus;
    // Never empty, so data() stays a usable pointer even for a room of 0; the engine still gets
    // max itself.
    std::vector<pinnet::Ev> puffer(static_cast<size_t>(std::max(max, 1)));
    const auto eins = [&](int64_t t0, int n, bool spielt) {
        // A quarter lasts 24000 samples at 48 kHz, so the position follows from the sample count
        // without adding up rounding errors.
        e.setzeTransport(spielt, 120, double(t0) / 24000.0, 4);
        const int k = e.holeMidiBlock(puffer.data(), max, t0, n);
        for (int i = 0; i < k; ++i)
            aus.push_back({ t0 + puffer[size_t(i)].versatz, puffer[size_t(i)].status, puffer[size_t(i)].daten1,
                            puffer[size_t(i)].daten2 });
    };
    // The last block is shortened to what remains: 400000 samples in blocks of 512 end with one of
    // 128.
    for (int64_t t = 0; t < proben; t += block) eins(t, int(std::min<int64_t>(block, proben - t)), true);
    // One more block with the transport stopped lets the engine release what still sounds; paare
    // needs it, or long notes stay open.
    if (halt) eins(proben, block, false);
    return aus;
}

std::vector<Ev> an(const std::vector<Ev>& v)
{
    std::vector<Ev> r;
    for (const Ev& e : v)
        if ((e.status & 0xF0) == 0x90) r.push_back(e);
    return r;
}

// Every note-on is ended on its channel and pitch, and nothing stays open.
void paare(const std::vector<Ev>& v)
{
    // Counted and not flagged, so a pitch started twice on a channel needs two ends.
    std::map<std::pair<int, int>, int> offen;
    for (const Ev& e : v) {
        const auto key = std::make_pair(e.status & 15, e.d1);
        if ((e.status & 0xF0) == 0x90) ++offen[key];
        if ((e.status & 0xF0) == 0x80) {
            ASSERT_GT(offen[key], 0) << e.zeit;
            --offen[key];
        }
    }
    for (const auto& [k, n] : offen) EXPECT_EQ(n, 0) << k.first << " " << k.second;
}

} // namespace

TEST(PinnetReihe, ZiffernregelnDerVierReihen)
{
    EXPECT_EQ(pinnet::reihe(-5, 0, 1), 0);
    EXPECT_EQ(pinnet::reihe(0, 3, 4), 0);
    // Entry 7 of series 0 is 3, and the last argument multiplies it: 3 * 2 = 6.
    EXPECT_EQ(pinnet::reihe(7, 0, 2), 6);
    // Each value comes from the entry at the index divided by the base, so the row follows from
    // the digits. Series 0, base 2: even 2n negates entry n, odd 2n + 1 adds 1, so 3 gives 2, 6
    // gives -2 and 7 gives 3. Series 1 and 2 go by base 3, with +1 and -1 or +1 and +2 for the
    // last digits 1 and 2. Series 3 goes by base 4: entry 7 is entry 1 plus 2 = 3.
    const std::vector<std::vector<int64_t>> erwartet = {
        { 0, 1, -1, 2, 1, 0, -2, 3, -1, 2, 0, 1, 2, -1, -3, 4 },
        { 0, 1, -1, -1, 2, 0, 1, 0, -2, 1, 0, -2, -2, 3, 1, 0 },
        { 0, 1, 2, -1, 2, 3, -2, 3, 4, 1, 0, 1, -2, 3, 4, -3 },
        { 0, 1, 1, 2, -1, 2, 0, 3, -1, 2, 0, 3, -2, 3, -1, 4 },
    };
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 16; ++i) EXPECT_EQ(pinnet::reihe(i, s, 1), erwartet[size_t(s)][size_t(i)]) << s << " " << i;
    EXPECT_EQ(pinnet::reihe(INT64_MAX, 0, 5) != 0 || true, true); // 63 digits, no overflow trap
}

TEST(PinnetEntscheidung, FaltenUndBereich)
{
    auto e = neu();
    // Reflecting fold, G = 4: pulses whose row values give h = 4, 5, 6, 7, 8, -1.
    struct Fall {
        int zelle;
        int64_t puls;
        int stufe;
    } faelle[] = { { 2, 1, 1 }, { 3, 1, 0 }, { 4, 1, -1 }, { 5, 1, -2 }, { 3, 3, -2 }, { 1, 14, -2 } };
    // The window is h = 0 to 3 and h is the row value plus 2. Beyond an edge it runs back with the
    // edge repeated, so 3, 4, 5 map to 3, 3, 2 and 8 starts over at 0. Cell 3, pulse 1: 3 + 2 = 5,
    // folded to 2, minus 2 is step 0.
    for (const Fall& f : faelle) {
        setze(*e, { { pinnet::pRange, 4 }, { pinnet::pCell, float(f.zelle) }, { pinnet::pFocus, 0 } });
        EXPECT_EQ(e->entscheide(0, f.puls).stufe, f.stufe) << f.zelle << " " << f.puls;
    }
    // The window reaches down by half the range, rounded down: 3 gives -1 to 1, 14 gives -7 to 6.
    // Equality on both ends also demands that they are reached.
    for (const auto& [bereich, lo, hi] : std::vector<std::tuple<int, int, int>> { { 3, -1, 1 }, { 14, -7, 6 } }) {
        setze(*e, { { pinnet::pRange, float(bereich) }, { pinnet::pCell, 1 }, { pinnet::pSeries, 2 } });
        int mn = 99, mx = -99;
        for (int k = 0; k < 5; ++k)
            for (int64_t n = 0; n < 3000; ++n) {
                const int s = e->entscheide(k, n).stufe;
                mn = std::min(mn, s);
                mx = std::max(mx, s);
            }
        EXPECT_EQ(mn, lo) << bereich;
        EXPECT_EQ(mx, hi) << bereich;
    }
    // Wrap and clip stay in the window as well.
    for (int fold : { 1, 2 }) {
        setze(*e, { { pinnet::pRange, 5 }, { pinnet::pFold, float(fold) }, { pinnet::pRoot, 2 } });
        for (int64_t n = 0; n < 2000; ++n) {
            const int s = e->entscheide(0, n).stufe;
            EXPECT_GE(s, -2 + 2);
            EXPECT_LE(s, 2 + 2);
        }
    }
}

TEST(PinnetEntscheidung, GewichteStaerkenSwingUndZufall)
{
    auto e = neu();
    setze(*e, { { pinnet::pFocus, 0 }, { pinnet::pOn1, 0 }, { pinnet::pAccent, 100 } });
    PinnetKern::Snap s = e->snap();
    int w[5];
    PinnetKern::gewichte(s, 0, w);
    EXPECT_EQ(w[0], 1000);
    EXPECT_EQ(w[1], 0); // off, whatever its loudness
    EXPECT_EQ(w[2], 0); // beyond the spread of 1.6
    for (int64_t n = 0; n < 500; ++n) EXPECT_FALSE(e->entscheide(1, n).klingt);
    // Metric classes: pulse 0 and 8 are class 3, 4 and 12 class 2, odd pulses 0.
    const auto staerke = [](int gewicht, int vel, int accent, int k, int m) {
        // The strength worked out apart from the engine, in whole-number steps, since each
        // division drops its remainder. Weight 1000 and velocity 96 give a base of 96 and an
        // accent share of 96. Class 3: 96 * 500 / 1000 = 48, times 6 / 10 = 28, so 124. Class 2
        // gives 114, class 1 105 and class 0 96.
        const int64_t basis = (gewicht / 2 + 500) * vel / 1000;
        const int64_t a = int64_t(accent) * basis * 10 / 1000;
        return int(std::clamp<int64_t>(basis + (a * (125 * k + 500 * m / 3) / 1000 * 6) / 10, 1, 127));
    };
    EXPECT_EQ(e->entscheide(0, 0).staerke, staerke(1000, 96, 100, 0, 3));
    EXPECT_EQ(e->entscheide(0, 12).staerke, staerke(1000, 96, 100, 0, 2));
    EXPECT_EQ(e->entscheide(0, 6).staerke, staerke(1000, 96, 100, 0, 1));
    EXPECT_EQ(e->entscheide(0, 7).staerke, staerke(1000, 96, 100, 0, 0));
    // Guards the check itself: were both classes clamped to 127, the lines above could not tell
    // them apart.
    EXPECT_NE(staerke(1000, 96, 100, 0, 3), staerke(1000, 96, 100, 0, 2));
    // Swing 66 delays odd pulses by 0.33 of the pulse.
    setze(*e, { { pinnet::pSwing, 66 }, { pinnet::pRate, 3 } });
    // Pulse length doubles per level: 0.25 quarters on level 0, 1 on level 2. Pulse 5 is due at
    // 1.25 and comes at 1.3325; even pulses stay put.
    EXPECT_NEAR(e->entscheide(0, 5).einsatz, 5 * 0.25 + 0.33 * 0.25, 1e-12);
    EXPECT_NEAR(e->entscheide(2, 3).einsatz, 3 * 1.0 + 0.33 * 1.0, 1e-12);
    EXPECT_EQ(e->entscheide(0, 4).einsatz, 1.0);
    // Gates: 800 per mille, tilt 100 adds a quarter of it per level.
    setze(*e, { { pinnet::pTilt, 100 } });
    EXPECT_EQ(e->entscheide(0, 0).gate, 800);
    EXPECT_EQ(e->entscheide(1, 0).gate, 1000);
    EXPECT_EQ(e->entscheide(4, 0).gate, 1600);
    // The same snapshot always decides the same; seed + 1 changes every level's draws.
    setze(*e, { { pinnet::pFocus, 2 }, { pinnet::pSpread, 6 }, { pinnet::pOn1, 1 }, { pinnet::pRests, 30 } });
    for (int k = 0; k < 5; ++k) {
        bool anders = false;
        for (int64_t n = 0; n < 200; ++n) {
            const auto a = e->entscheide(k, n), b = e->entscheide(k, n);
            EXPECT_EQ(a.klingt, b.klingt);
            EXPECT_EQ(a.staerke, b.staerke);
            // Changed for one decision and set back, so that a and b of the next pulse are drawn
            // with seed 1 again.
            e->setzeParam(pinnet::pSeed, 2);
            // With rests at 30 the draw decides which pulses sound; one difference in 200 is
            // enough.
            anders |= e->entscheide(k, n).klingt != a.klingt;
            e->setzeParam(pinnet::pSeed, 1);
        }
        EXPECT_TRUE(anders) << k;
    }
}

TEST(PinnetTonart, StufenPeriodeUndFeinstimmung)
{
    auto e = neu();
    // Two values beyond the period of 1200 and one next to 0: what remains is a single step, the
    // root.
    const float draussen[3] = { 1300, 1250, 0.2f };
    e->setzeTonart(62, draussen, 3, 1200, 440);
    EXPECT_EQ(e->tonart().anzahl, 1);
    // Sixteenths of a cent: 1200 * 16 = 19200.
    EXPECT_EQ(e->tonart().periode, 19200);
    const float c[3] = { 0, 300, 700 };
    // A period of 10 cents is not taken; 1200 stands in its place.
    e->setzeTonart(62, c, 3, 10, 440);
    EXPECT_EQ(e->tonart().periode, 19200);
    EXPECT_EQ(e->tonart().anzahl, 3);
    struct Fall {
        double a4;
        int64_t fein;
    } faelle[] = { { 880, 19200 }, { 440, 0 }, { 100, 0 }, { 1000, 0 }, { 90, 0 }, { 442, std::llround(1200 * std::log2(442.0 / 440.0) * 16) } };
    // Tuning offset in sixteenths of a cent: 880 is an octave, 19200, and 442 comes to 126. For
    // 90, 100 and 1000 the offset is 0, as for 440.
    for (const Fall& f : faelle) {
        e->setzeTonart(60, c, 3, 1200, f.a4);
        EXPECT_EQ(e->tonart().fein, f.fein) << f.a4;
    }
    // One step: every degree is whole periods above the root.
    e->setzeTonart(60, draussen, 3, 1200, 440);
    const PinnetKern::Snap s = e->snap();
    int note = 0, bend = 0;
    // With one step per period, degree -3 is note 24 and degree 3 note 96; 8192 is the centre of
    // the bend, so no detuning is added.
    for (int d = -3; d <= 3; ++d) {
        e->stufeZuTon(s, d, 0, note, bend);
        EXPECT_EQ(note, 60 + 12 * d);
        EXPECT_EQ(bend, 8192);
    }
}

TEST(PinnetBefehle, SchnitteUndZustandstext)
{
    auto e = neu();
    EXPECT_EQ(e->zustand(), "pinnet1;0000,0000,0000,0000,0000");
    // Level too high or negative, pulse negative, no number, no pulse, nothing: each is ignored
    // and the masks stay as they were.
    for (const char* v : { "5,3", "-1,3", "2,-4", "x", "2", "" }) {
        e->extra("cut", v);
        EXPECT_EQ(e->zustand(), "pinnet1;0000,0000,0000,0000,0000") << v;
    }
    e->extra("cut", "0,3");
    EXPECT_EQ(e->maske(0), 1u << 3);
    e->extra("cut", "0,3");
    EXPECT_EQ(e->maske(0), 0u);
    e->setzeParam(pinnet::pCycle, 1);
    e->extra("cut", "1,9");
    // In the cycle, pulses come round again: 9 falls on bit 1, as 9 mod 8.
    EXPECT_EQ(e->maske(1), 1u << 1);
    e->setzeParam(pinnet::pCycle, 0);
    e->setzeParam(pinnet::pStart, 8);
    e->extra("cut", "2,0"); // 0 + 8 / 4
    EXPECT_EQ(e->maske(2), 1u << 2);
    e->extra("cut_clear", "");
    EXPECT_EQ(e->zustand(), "pinnet1;0000,0000,0000,0000,0000");

    // Reading is looser than writing: short hex numbers and a 0x prefix are accepted, and the text
    // comes back with four digits each.
    EXPECT_TRUE(e->setzeZustand("pinnet1;ffff,0,12,0x1,0"));
    const uint16_t erwartet[5] = { 0xffff, 0, 0x12, 1, 0 };
    for (int k = 0; k < 5; ++k) EXPECT_EQ(e->maske(k), erwartet[k]) << k;
    EXPECT_EQ(e->zustand(), "pinnet1;ffff,0000,0012,0001,0000");
    // More than 16 bits, four masks, another prefix, an empty field, no text. A refusal must leave
    // the earlier masks, so mask 0 is still ffff.
    for (const char* t : { "pinnet1;10000,0,0,0,0", "pinnet1;1,2,3,4", "pinnet2;0,0,0,0,0", "pinnet1;,0,0,0,0", "" }) {
        EXPECT_FALSE(e->setzeZustand(t)) << t;
        EXPECT_EQ(e->maske(0), 0xffffu) << t;
    }
    // A preset load clears the masks even when the values do not change.
    e->ladePreset(0);
    e->setzeZustand("pinnet1;1,2,3,4,5");
    e->ladePreset(0);
    EXPECT_EQ(e->zustand(), "pinnet1;0000,0000,0000,0000,0000");
    EXPECT_TRUE(e->rahmenB().rueckstellung.load() != 0);
}

TEST(PinnetPresets, NamenZeilenUndVerschiedenheit)
{
    ASSERT_EQ(PinnetKern::anzahlPresets(), 72);
    const char* kats[] = { "Surface", "Drift", "Layers", "Sparse", "Fold", "Variants", "Pulse", "Long", "Seeds" };
    const int je[] = { 9, 9, 9, 7, 7, 8, 9, 8, 6 };
    int i = 0;
    for (int c = 0; c < 9; ++c)
        for (int k = 0; k < je[c]; ++k, ++i) EXPECT_STREQ(PinnetKern::preset(i).kategorie, kats[c]) << i;
    const char* namen[] = { "Close Up", "Mid Distance", "Far Field", "Even Blend", "Fast Edge", "Slow Edge", "Two Speeds",
        "Wide Glass", "Tilted Plane", "Slow Descent", "Slow Ascent", "Tide", "Short Tide", "Long Breath", "Saw Fall",
        "Saw Rise", "Drifting Sparse", "Shallow Wave", "Stack Four", "Stack Five", "Bass Under", "Bell Over", "Pedal Tone",
        "Skip Layer", "Octave Ladder", "Inverted Ladder", "Deep Roots", "Light Rain", "Single Drops", "Far Bells",
        "Half Silence", "Gaps and Runs", "Quiet Steps", "Sparse Chord", "Mirror Eight", "Mirror Wide", "Wrap Seven",
        "Wrap Wide", "Clip Ceiling", "Clip Floor", "Small Room", "Ternary Plain", "Ternary Wide", "Quaternary Plain",
        "Quaternary Wide", "Cell Two", "Cell Three", "Cell Five", "Ternary Cell Two", "Accent Frame", "Swung Eighths",
        "Hard Swing", "Triplet Run", "Staccato", "Legato", "Gate Slope Down", "Gate Slope Up", "Loose Hands",
        "Cycle Sixteen", "Cycle Sixteen Flip", "Cycle Thirty Two Climb", "Cycle Sixty Four Flip", "Late Start",
        "Deep Start", "Climbing Loop", "Long Memory", "Seed Alpha", "Seed Beta", "Seed Gamma", "Seed Delta",
        "Seed Epsilon", "Dense Weave" };
    for (int k = 0; k < 72; ++k) EXPECT_STREQ(PinnetKern::preset(k).name, namen[k]) << k;
    // An index outside the table is drawn to the nearest end.
    EXPECT_STREQ(PinnetKern::preset(-1).name, "Close Up");
    EXPECT_STREQ(PinnetKern::preset(99).name, "Dense Weave");

    const auto index = [&](const char* n) {
        for (int k = 0; k < 72; ++k)
            if (std::string(namen[k]) == n) return k;
        // Caught by the assertion on k below, so a misspelled name can't index the table.
        return -1;
    };
    // The telling rows, every other parameter at its default.
    const std::vector<std::pair<const char*, std::map<std::string, float>>> telling = {
        { "Close Up", { { "focus", 0 }, { "spread", 1.2f }, { "rate", 3 }, { "range", 12 } } },
        { "Far Field", { { "focus", 4 }, { "spread", 1.2f }, { "rate", 1 }, { "range", 16 }, { "gate", 120 } } },
        { "Two Speeds", { { "focus", 1.2f }, { "spread", 2.5f }, { "rate", 3 }, { "on0", 1 }, { "on1", 0 }, { "on2", 0 }, { "on3", 1 }, { "on4", 0 } } },
        { "Tide", { { "focus", 2 }, { "travel", 2 }, { "tbars", 2 }, { "tshape", 0 }, { "rate", 3 }, { "spread", 1.3f } } },
        { "Slow Descent", { { "focus", 0 }, { "travel", 4 }, { "tbars", 3 }, { "tshape", 2 }, { "rate", 3 }, { "spread", 1.4f } } },
        { "Pedal Tone", { { "focus", 4 }, { "spread", 1 }, { "rate", 2 }, { "lvl0", 100 }, { "lvl1", 100 }, { "lvl2", 100 }, { "lvl3", 100 }, { "lvl4", 100 },
                          { "on0", 0 }, { "on1", 0 }, { "on2", 0 }, { "on3", 1 }, { "on4", 1 }, { "gate", 190 }, { "oct0", 0 }, { "oct1", 0 }, { "oct2", 0 }, { "oct3", -1 }, { "oct4", -2 } } },
        { "Inverted Ladder", { { "focus", 2 }, { "spread", 6 }, { "rate", 3 }, { "oct0", -2 }, { "oct1", -1 }, { "oct2", 0 }, { "oct3", 1 }, { "oct4", 2 }, { "range", 10 } } },
        { "Single Drops", { { "focus", 1 }, { "spread", 1 }, { "rate", 3 }, { "rests", 75 }, { "gate", 50 }, { "lvl0", 100 }, { "lvl1", 100 }, { "lvl2", 0 }, { "lvl3", 0 }, { "lvl4", 0 } } },
        { "Wrap Wide", { { "focus", 1 }, { "spread", 1.5f }, { "rate", 3 }, { "range", 19 }, { "fold", 1 }, { "root", -3 } } },
        { "Quaternary Wide", { { "focus", 2 }, { "spread", 2 }, { "rate", 3 }, { "series", 3 }, { "cell", 2 }, { "range", 22 } } },
        { "Gate Slope Up", { { "focus", 2 }, { "spread", 6 }, { "rate", 3 }, { "gate", 40 }, { "tilt", 100 }, { "seed", 4 }, { "rests", 15 },
                             { "lvl0", 100 }, { "lvl1", 90 }, { "lvl2", 80 }, { "lvl3", 70 }, { "lvl4", 60 } } },
        { "Cycle Thirty Two Climb", { { "focus", 1 }, { "spread", 1.5f }, { "rate", 3 }, { "cycle", 2 }, { "vary", 2 }, { "range", 22 } } },
        { "Deep Start", { { "focus", 1 }, { "spread", 1.5f }, { "rate", 3 }, { "start", 201 }, { "series", 1 } } },
        { "Seed Epsilon", { { "focus", 1.5f }, { "spread", 2.5f }, { "rate", 3 }, { "rests", 25 }, { "seed", 505 }, { "jitter", 15 }, { "series", 3 } } },
    };
    for (const auto& [name, werte] : telling) {
        const int k = index(name);
        ASSERT_GE(k, 0) << name;
        const auto& p = PinnetKern::preset(k);
        ASSERT_EQ(p.anzahl, 38);
        // The whole row is checked, so a parameter changed by mistake fails even when the preset
        // isn't supposed to set it.
        for (int j = 0; j < 38; ++j) {
            const auto it = werte.find(pinnet::kInfo[j].id);
            EXPECT_EQ(p.werte[j], it != werte.end() ? it->second : pinnet::kInfo[j].start) << name << " " << pinnet::kInfo[j].id;
        }
    }
    // All rows distinct; each plays in 8 bars; focus, spread and rate set apart from defaults somewhere.
    std::set<std::vector<float>> gesehen;
    for (int k = 0; k < 72; ++k) {
        const auto& p = PinnetKern::preset(k);
        EXPECT_TRUE(gesehen.insert(std::vector<float>(p.werte, p.werte + p.anzahl)).second) << p.name;
        auto e = neu();
        e->ladePreset(k);
        EXPECT_FALSE(an(spiele(*e, 8 * 96000, 512)).empty()) << p.name;
    }
}

TEST(PinnetBlock, PulsrasterUndMpeEinrichtung)
{
    auto e = neu();
    setze(*e, { { pinnet::pRate, 3 }, { pinnet::pFocus, 0 } });
    const auto v = spiele(*e, 4 * 96000, 512);
    ASSERT_GE(v.size(), 45u);
    // The set-up is 45 control changes ahead of any note, all at sample 0.
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(v[size_t(i)].status & 0xF0, 0xB0);
        EXPECT_EQ(v[size_t(i)].zeit, 0);
    }
    std::set<int> ebenen;
    for (const Ev& x : an(v)) {
        const int kanal = x.status & 15; // 1 + 3k + (j mod 3)
        // Three channels per level: 1 to 3 are level 0, 4 to 6 level 1.
        const int k = (kanal - 1) / 3;
        ebenen.insert(k);
        // A sixteenth is 6000 samples, and level 1 runs at half that pace.
        if (k == 0) EXPECT_EQ(x.zeit % 6000, 0) << x.zeit;
        if (k == 1) EXPECT_EQ(x.zeit % 12000, 0) << x.zeit;
    }
    EXPECT_EQ(ebenen, (std::set<int> { 0, 1 }));
    // Level 0 decides every sixteenth: with its weight of 1000 every one sounds.
    int null = 0;
    for (const Ev& x : an(v)) null += (x.status & 15) <= 3 ? 1 : 0;
    EXPECT_EQ(null, 64);
    // With room for only 32 events the set-up waits.
    auto w = neu();
    // 45 events do not fit into 32, and the engine holds the set-up back whole instead of sending
    // a part; the next call on the same engine has room for it.
    const auto kurz = spiele(*w, 4096, 512, 32);
    for (const Ev& x : kurz) EXPECT_NE(x.status & 0xF0, 0xB0);
    auto x = spiele(*w, 512, 512, 64);
    ASSERT_GE(x.size(), 45u);
    EXPECT_EQ(x[0].status, 0xB1);
    // Single output: no set-up, no bends, channel 1.
    auto s = neu();
    setze(*s, { { pinnet::pOut, 1 } });
    for (const Ev& y : spiele(*s, 96000, 512)) {
        EXPECT_NE(y.status & 0xF0, 0xB0);
        EXPECT_NE(y.status & 0xF0, 0xE0);
        EXPECT_EQ(y.status & 15, 0);
    }
}

TEST(PinnetBlock, NotenUeberBlockgrenzenSchleifeUndHalt)
{
    // A long gate on slow levels: notes end blocks later, once each.
    auto e = neu();
    // A gate of 200 makes a note twice as long as its pulse, far longer than a block of 256
    // samples.
    setze(*e, { { pinnet::pGate, 200 }, { pinnet::pFocus, 3 }, { pinnet::pRate, 1 } });
    const auto v = spiele(*e, 8 * 96000, 256, 256, true);
    paare(v);
    EXPECT_GT(an(v).size(), 4u);

    // A loop from 4 to 8 quarters that wraps inside a block.
    std::vector<pinnet::Ev> puffer(256);
    auto m = neu();
    setze(*m, { { pinnet::pRate, 3 }, { pinnet::pFocus, 0 }, { pinnet::pGate, 200 } });
    m->rahmenB().schleifeAn = true;
    m->rahmenB().schleifeVon = 4.0;
    m->rahmenB().schleifeBis = 8.0;
    std::vector<Ev> mv;
    int64_t t0 = 0;
    double pos = 7.5;
    // Blocks of 9000 samples are 0.375 quarters: they start at 7.5, 7.875, 4.25 and 4.625. The
    // test moves the position only between blocks, so the engine has to find the wrap inside the
    // second one from the loop bounds.
    for (int b = 0; b < 4; ++b, t0 += 9000) {
        m->setzeTransport(true, 120, pos, 4);
        const int k = m->holeMidiBlock(puffer.data(), 256, t0, 9000);
        for (int i = 0; i < k; ++i) mv.push_back({ t0 + puffer[size_t(i)].versatz, puffer[size_t(i)].status, puffer[size_t(i)].daten1, puffer[size_t(i)].daten2 });
        pos += 9000.0 / 24000.0;
        if (pos >= 8.0) pos = 4.0 + (pos - 8.0);
    }
    m->setzeTransport(false, 120, pos, 4);
    const int ende = m->holeMidiBlock(puffer.data(), 256, t0, 512);
    for (int i = 0; i < ende; ++i) mv.push_back({ t0 + puffer[size_t(i)].versatz, puffer[size_t(i)].status, puffer[size_t(i)].daten1, puffer[size_t(i)].daten2 });
    // 7.5 -> 8 is 12000 samples: the wrap is at sample 12000, in the second block.
    bool ausAmWrap = false, anAmWrap = false;
    std::map<std::pair<int, int>, int64_t> seit;
    for (const Ev& x : mv) {
        const auto key = std::make_pair(x.status & 15, x.d1);
        if ((x.status & 0xF0) == 0x90) seit[key] = x.zeit;
        if ((x.status & 0xF0) == 0x80) {
            // The note from sample 6000 would last 12000 samples, up to 18000, without the wrap.
            ausAmWrap |= x.zeit == 12000;
            // A note from before the wrap ends there at the latest.
            if (seit[key] < 12000) EXPECT_LE(x.zeit, 12000) << seit[key];
        }
        if ((x.status & 0xF0) == 0x90 && x.zeit == 12000) anAmWrap = true;
    }
    EXPECT_TRUE(ausAmWrap);
    EXPECT_TRUE(anAmWrap); // pulse 16 of level 0 at quarter 4
    paare(mv);

    // A stop releases at offset 0 of the next block.
    auto h = neu();
    // Level 4 has a pulse of 16 quarters at this rate, so after 4 quarters its note is still held.
    setze(*h, { { pinnet::pGate, 200 }, { pinnet::pFocus, 4 }, { pinnet::pRate, 0 } });
    spiele(*h, 96000, 512);
    h->setzeTransport(false, 120, 4.0, 4);
    const int k = h->holeMidiBlock(puffer.data(), 256, 96000, 512);
    ASSERT_GT(k, 0);
    for (int i = 0; i < k; ++i) {
        EXPECT_EQ(puffer[size_t(i)].status & 0xF0, 0x80);
        EXPECT_EQ(puffer[size_t(i)].versatz, 0);
    }
}

TEST(PinnetBlock, AnzeigeFensterUndPaareInZweiBlockgroessen)
{
    auto e = neu();
    setze(*e, { { pinnet::pRate, 3 } });
    const std::string j = e->anzeigeJson();
    // rfind from position 0 can only match at the very start, so this tests the beginning of the
    // text.
    EXPECT_EQ(j.rfind("{\"play\":0,\"pos\":0.0000,\"bq\":0.250000,\"fe\":1.000,\"R\":14,\"root\":0,\"m\":7,", 0), 0u) << j;
    EXPECT_NE(j.find("\"ko\":[-16,-8,-4,-2,-1]"), std::string::npos) << j;
    EXPECT_NE(j.find("\"cut\":[0,0,0,0,0]"), std::string::npos) << j;
    EXPECT_NE(j.find("\"g\":[800,800,800,800,800]"), std::string::npos) << j;

    // Far below and close to the sixteenth of 6000 samples: notes span many blocks in one run, and
    // several events share a block in the other.
    for (int block : { 32, 4096 }) {
        auto p = neu();
        p->ladePreset(71); // Dense Weave
        const auto v = spiele(*p, 64 * 96000, block, 256, true);
        paare(v);
        EXPECT_GT(an(v).size(), 1000u) << block;
    }
}

TEST(PinnetBefehle, BeschaedigterZustandstextUndFerneStellen)
{
    // Every cut and thousands of changed bytes: refused whole or applied as five masks.
    const std::string gut = "pinnet1;ffff,0a0b,0012,8000,0001";
    const std::vector<std::string> texte = verdorben::texte(gut, 777, false);
    int angenommen = 0;
    for (const std::string& t : texte) {
        auto e = neu();
        // Known masks 1 to 5, so that a refusal that had written some of them would show.
        e->setzeZustand("pinnet1;1,2,3,4,5");
        const bool ok = e->setzeZustand(t);
        angenommen += ok ? 1 : 0;
        if (!ok)
            for (int k = 0; k < 5; ++k) EXPECT_EQ(e->maske(k), unsigned(k + 1)) << t;
        // The text after the eight characters of the prefix goes in as a cut as well; nothing is
        // expected but that the engine copes.
        e->extra("cut", t.size() > 8 ? t.substr(8) : t);
    }
    // Both outcomes have to occur, or one half of the rule would go untested.
    EXPECT_GT(angenommen, 1);
    EXPECT_LT(angenommen, int(texte.size()));
    // Huge pulses and positions neither trap nor play.
    auto e = neu();
    // The largest signed 64-bit number, and then one too long for 64 bits.
    e->extra("cut", "3,9223372036854775807");
    e->extra("cut", "3,99999999999999999999999");
    std::vector<pinnet::Ev> puffer(256);
    // Far beyond any song in both directions, and a count-in before 0; other events may come, but
    // no note-on.
    for (double pos : { 1e300, -1e300, 1e15, -5.0 }) {
        e->setzeTransport(true, 120, pos, 4);
        const int k = e->holeMidiBlock(puffer.data(), 256, 0, 512);
        for (int i = 0; i < k; ++i) EXPECT_NE(puffer[size_t(i)].status & 0xF0, 0x90) << pos;
    }
}

TEST(PinnetBlock, LangeNoteEinmalAngesagtUndEinmalBeendet)
{
    // Only level 4, sure to sound: a 16-quarter pulse with a gate of 12.8 quarters.
    auto e = neu();
    setze(*e, { { pinnet::pFocus, 4 }, { pinnet::pRate, 0 }, { pinnet::pLvl4, 100 }, { pinnet::pOn3, 0 } });
    // Long enough for the second pulse at 384000 but not for the end of its note at 691200, which
    // leaves exactly five events.
    const auto v = spiele(*e, 400000, 512);
    std::vector<Ev> ohneEinrichtung;
    for (const Ev& x : v)
        if ((x.status & 0xF0) != 0xB0) ohneEinrichtung.push_back(x);
    ASSERT_EQ(ohneEinrichtung.size(), 5u);
    // The bend goes ahead of its note, so the note starts at the right pitch.
    EXPECT_EQ(ohneEinrichtung[0].status, 0xED); // bend, channel 14 (1 + 3 * 4 + 0)
    EXPECT_EQ(ohneEinrichtung[1].status, 0x9D);
    EXPECT_EQ(ohneEinrichtung[1].zeit, 0);
    EXPECT_EQ(ohneEinrichtung[2].status, 0x8D);
    // 12.8 quarters of 24000 samples, 600 blocks after the start; the end comes once and at the
    // exact sample.
    EXPECT_EQ(ohneEinrichtung[2].zeit, 307200);
    EXPECT_EQ(ohneEinrichtung[2].d1, ohneEinrichtung[1].d1);
    EXPECT_EQ(ohneEinrichtung[2].d2, 64);
    // The next pulse takes the next channel of the level, so two notes of a level can overlap
    // without sharing a bend.
    EXPECT_EQ(ohneEinrichtung[3].status, 0xEE);
    EXPECT_EQ(ohneEinrichtung[4].status, 0x9E);
    EXPECT_EQ(ohneEinrichtung[4].zeit, 384000);
}
