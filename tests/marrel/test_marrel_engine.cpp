// Marrel's engine called directly: parameters, sculpture and state text, the
// indispensability rows and ranks, the display, pitch choice and rendering.
#include "Marrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace marrel;

namespace {

std::string nullen(int n, const char* tag = "marrel1;")
{
    // Writes n zeros with commas between them and none at the end. With "," as the tag the result
    // can be added to a list that has already begun.
    std::string s = tag;
    for (int i = 0; i < n; ++i) s += i ? ",0" : "0";
    return s;
}

std::vector<int> skulptur(const MarrelKern& e)
{
    // holeSkulptur writes 32 values, so the buffer must have that size.
    std::vector<int> v(32);
    e.holeSkulptur(v.data());
    return v;
}

std::vector<MidiEv> block(MarrelKern& e, double ppq, int n, bool spielt = true, int max = 256)
{
    // The transport is set again before the block, with the engine's own tempo and bar, so a
    // caller gives only the beat.
    e.setzeTransport(spielt, e.tempo(), ppq, e.schlaegeProTakt());
    // At least one slot is kept, so data() can be handed over even with max 0. The engine still
    // gets the real max, and the list is then cut to the count it returns.
    std::vector<MidiEv> v(size_t(std::max(max, 1)));
    const int k = e.holeMidiBlock(v.data(), max, 0, n);
    v.resize(size_t(std::max(k, 0)));
    return v;
}

// Plays blocks from beat 0 and checks every note-on gets its note-off on its
// channel; returns all events with absolute sample times in versatz.
std::vector<MidiEv> spiele(MarrelKern& e, int bloecke, int n, double tempo = 120)
{
    e.setzeTransport(true, tempo, 0, 4);
    std::vector<MidiEv> alle;
    double ppq = 0;
    for (int b = 0; b < bloecke; ++b) {
        for (auto ev : block(e, ppq, n)) {
            ev.versatz += b * n;
            alle.push_back(ev);
        }
        // The beat moves on by exactly the block's length: 12000 samples at tempo 120 are 0.5
        // beats. A gap or step back here would look like a jump and end held notes.
        ppq += double(n) * tempo / 60.0 / 48000.0;
    }
    return alle;
}

// Gives the number of notes left sounding, or a negative code at the first unpaired event, so 0
// means fully balanced. The events must be in sending order. Channel and note form one key: note
// 48 on status 0x91 is 1 * 128 + 48 = 176.
int haengend(const std::vector<MidiEv>& evs)
{
    std::map<int, int> an;
    for (const auto& ev : evs) {
        const int s = ev.status & 0xF0, k = (ev.status & 0x0F) * 128 + ev.daten1;
        if (s == 0x90) {
            if (an[k] != 0) return -1; // a second on before its off
            an[k] = 1;
        } else if (s == 0x80) {
            if (an[k] != 1) return -2; // an off without its on
            an[k] = 0;
        }
    }
    int h = 0;
    for (const auto& [k, v] : an) h += v;
    return h;
}

// In order: the degrees of the triad, the controllers and values that set the MIDI pitch bend
// range to 48 semitones, and the first notes of the low, middle and top voice.
const int kDrei[3] = { 0, 2, 4 }, kCc[3] = { 101, 100, 6 }, kCw[3] = { 0, 0, 48 }, kErste[3] = { 48, 67, 72 };

Pars standard() { return MarrelKern().snapshot(); }

} // namespace

TEST(MarrelEngine, ParameterUndTransport)
{
    MarrelKern e;
    e.setzeParam(8, 250);
    EXPECT_EQ(e.leseParamRoh(8), 100.0f);
    e.setzeParam(0, 2.5f);
    // Parameter 0 takes whole numbers, so 2.5 becomes 3. Parameter 10 below keeps its fraction.
    EXPECT_EQ(e.leseParamRoh(0), 3.0f);
    e.setzeParam(0, -2.5f);
    EXPECT_EQ(e.leseParamRoh(0), 0.0f);
    e.setzeParam(10, -2.5f); // not whole: kept as it is
    EXPECT_EQ(e.leseParamRoh(10), -2.5f);
    // A NaN passes through ordinary limit comparisons, so it has to be refused. The 100 set above
    // must stay.
    e.setzeParam(8, NAN);
    e.setzeParam(8, INFINITY);
    EXPECT_EQ(e.leseParamRoh(8), 100.0f);
    MarrelKern f;
    f.setzeParam(27, 5);
    // Writes to an index outside the table are dropped, and a read there gives 0. paramDef instead
    // goes to the nearest end: 99 gives the last entry and -4 the first.
    f.setzeParam(-1, 5);
    for (int i = 0; i < kAnzahlParam; ++i) EXPECT_EQ(f.leseParamRoh(i), kPar[i].standard) << i;
    EXPECT_EQ(f.leseParamRoh(27), 0.0f);
    EXPECT_STREQ(paramDef(99).id, "rise_depth");
    EXPECT_STREQ(paramDef(-4).id, "meter");

    f.setzeTransport(true, 10, 0, 0.5);
    // The tempo is held to 20 to 400 and the bar to 1 to 16 beats.
    EXPECT_EQ(f.tempo(), 20.0);
    EXPECT_EQ(f.schlaegeProTakt(), 1.0);
    f.setzeTransport(true, 500, 0, 20);
    EXPECT_EQ(f.tempo(), 400.0);
    EXPECT_EQ(f.schlaegeProTakt(), 16.0);

    const Pars p = e.snapshot();
    EXPECT_EQ(p.meter, 0);
    EXPECT_EQ(p.level, 100);
    EXPECT_EQ(p.trim[0], -3); // -2.5 rounds away from zero in the record
    EXPECT_EQ(p.rolle[1], 3);
    EXPECT_EQ(p.okt[2], 1);
    EXPECT_EQ(p.riseBars, 4);
}

TEST(MarrelEngine, SkulpturZustandUndBefehle)
{
    MarrelKern e;
    EXPECT_EQ(e.zustand(), nullen(32));
    std::string s31, s33;
    for (int i = 0; i < 31; ++i) s31 += std::to_string(i) + ",";
    s31.pop_back();
    // 31 numbers are one too few, so the whole list is refused. The letter in the fifth place
    // below does the same, and the four good numbers ahead of it are not stored either.
    e.extra("sculpt", s31);
    EXPECT_EQ(e.zustand(), nullen(32));
    e.extra("sculpt", "1,2,3,4,a,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32");
    EXPECT_EQ(e.zustand(), nullen(32));
    // One number too many is allowed: the 33rd is ignored. Values are held to -100 to 100, so 150
    // and -300 become the two limits.
    s33 = "150,-300";
    for (int i = 2; i < 33; ++i) s33 += "," + std::to_string(i);
    e.extra("sculpt", s33);
    auto v = skulptur(e);
    EXPECT_EQ(v[0], 100);
    EXPECT_EQ(v[1], -100);
    EXPECT_EQ(v[31], 31);
    const std::string z = e.zustand();
    EXPECT_EQ(z.substr(0, 20), "marrel1;100,-100,2,3");

    MarrelKern f;
    EXPECT_TRUE(f.setzeZustand(z));
    EXPECT_EQ(skulptur(f), v);
    // The text without its tag, with too few numbers or with another tag is refused, and the
    // sculpture taken before stays in force.
    EXPECT_FALSE(f.setzeZustand(z.substr(8)));
    EXPECT_FALSE(f.setzeZustand("marrel1;1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"));
    EXPECT_FALSE(f.setzeZustand("marrel2;" + z.substr(8)));
    EXPECT_EQ(skulptur(f), v);
    // every cut of the text is rejected whole or taken whole
    for (size_t n = 0; n < z.size(); ++n) {
        MarrelKern g;
        const bool ok = g.setzeZustand(z.substr(0, n));
        // Not all cuts can be refused. Losing just the last character turns the final 31 into 3,
        // which still leaves 32 numbers. A refused cut must leave the new engine untouched.
        if (!ok) {
            EXPECT_EQ(g.zustand(), nullen(32)) << n;
        }
    }
    // Spaces and a plus sign are accepted. Three numbers and 29 zeros make the required 32.
    EXPECT_TRUE(f.setzeZustand("marrel1; 5, -7,+3" + nullen(29, ",")));
    EXPECT_EQ(skulptur(f)[1], -7);

    f.extra("sculpt_reset", "");
    EXPECT_EQ(f.zustand(), nullen(32));
    f.extra("other", "1,2");
    EXPECT_EQ(f.zustand(), nullen(32));
    f.setzeZustand(z);
    f.skulpturZurueck();
    EXPECT_EQ(f.zustand(), nullen(32));
    int roh[32];
    // Runs from -320 to 300, so both ends have to be held to the limits.
    for (int i = 0; i < 32; ++i) roh[i] = (i - 16) * 20;
    f.setzeSkulptur(roh);
    EXPECT_EQ(skulptur(f)[0], -100);
    EXPECT_EQ(skulptur(f)[31], 100);
}

TEST(MarrelEngine, UnteilbarkeitsZeilen)
{
    // The keys are rows of kStratTab. A higher number means a more important pulse. Rows 5 and 6
    // both have six pulses: row 5 puts the second strongest on pulse 4, as three twos do, and row
    // 6 on pulse 3, as two threes do.
    const std::map<int, std::vector<int>> erwartet = {
        { 5, { 5, 0, 3, 1, 4, 2 } },
        { 6, { 5, 0, 2, 4, 1, 3 } },
        { 2, { 11, 0, 6, 3, 9, 1, 7, 4, 10, 2, 8, 5 } },
        { 0, { 7, 0, 4, 2, 6, 1, 5, 3 } },
    };
    for (const auto& [s, z] : erwartet)
        for (size_t j = 0; j < z.size(); ++j) EXPECT_EQ(rang(s, int(j)), z[j]) << kStratTab[s].name << " " << j;
    for (int s = 0; s < kAnzahlStrata; ++s) {
        const int n = kStratTab[s].n;
        int prod = 1;
        for (int f = 0; f < kStratTab[s].anzahl; ++f) prod *= kStratTab[s].faktoren[f];
        EXPECT_EQ(prod, n) << s;
        // A row must be a permutation of 0 to n - 1, with the top value on the downbeat and 0 on
        // the pulse after it. The set shows this by its size and its two ends.
        std::set<int> werte;
        for (int j = 0; j < n; ++j) werte.insert(rang(s, j));
        EXPECT_EQ(int(werte.size()), n) << s;
        EXPECT_EQ(*werte.begin(), 0);
        EXPECT_EQ(*werte.rbegin(), n - 1);
        EXPECT_EQ(rang(s, 0), n - 1);
        EXPECT_EQ(rang(s, 1), 0);
        // Pulses past the end of the row read as 0, up to the 32 places a sculpture has.
        for (int j = n; j < 32; ++j) EXPECT_EQ(rang(s, j), 0);
    }
    // Filled with 9 so that the 0 written for an empty list of factors can be seen.
    int aus[4] = { 9, 9, 9, 9 };
    rangBerechnen(nullptr, 0, aus);
    EXPECT_EQ(aus[0], 0);
    EXPECT_EQ(psiPrim(4), nullptr);
    EXPECT_EQ(psiPrim(13)[12], 6);
    EXPECT_EQ(rateTicks(-1), 960);
    EXPECT_EQ(rateTicks(4), 320);
    EXPECT_EQ(rateTicks(9), 160);
    // At least one pulse sounds even at level 0. Level 60 gives 8 of 12, and a level beyond 100
    // cannot give more than all 12.
    EXPECT_EQ(klingendeAnzahl(0, 12), 1);
    EXPECT_EQ(klingendeAnzahl(60, 12), 8);
    EXPECT_EQ(klingendeAnzahl(250, 12), 12);
}

TEST(MarrelEngine, GewichteRaengeUndAnzeige)
{
    Pars p = standard();
    Zyklus z;
    baueZyklus(p, 0, 0, z);
    // Weights are fixed point with 65536 as 1, and come from the row's value over n - 1. Pulse 3
    // has the value 3 of 11, which is 0.2727 and shows as 272 because the division cuts off.
    const int t[12] = { 1000, 0, 545, 272, 818, 90, 636, 363, 909, 181, 727, 454 };
    for (int i = 0; i < 12; ++i) EXPECT_EQ(z.gewicht[i] * 1000 / 65536, t[i]) << i;

    MarrelKern e;
    // Bit j of the mask "m" stands for pulse j. 3541 has bits 0, 2, 4, 6, 7, 8, 10 and 11 set, the
    // 8 pulses with the largest weights, which agrees with "k". Before the transport runs, the
    // current pulse is -1.
    const std::string j = e.anzeigeJson();
    EXPECT_EQ(j, "{\"n\":12,\"nb\":12,\"cur\":-1,\"run\":0,\"cyc\":0,"
                 "\"t\":[1000,0,545,272,818,90,636,363,909,181,727,454],\"m\":[3541,3541,3541],"
                 "\"lv\":[60,60,60],\"k\":[8,8,8],\"hit\":[0,0,0],\"hi\":[-1,-1,-1],"
                 "\"sc\":[0,0,0,0,0,0,0,0,0,0,0,0]}");
    // Role 0 empties the voice's mask, but its level and count are shown unchanged.
    e.setzeParam(pMidRole, 0);
    EXPECT_NE(e.anzeigeJson().find("\"m\":[3541,0,3541],\"lv\":[60,60,60],\"k\":[8,8,8]"), std::string::npos);

    // level 0 sounds rank 0 only, level 100 everything
    for (int lv : { 0, 100 }) {
        MarrelKern f;
        f.setzeParam(pLevel, float(lv));
        EXPECT_NE(f.anzeigeJson().find(lv ? "\"m\":[4095,4095,4095]" : "\"m\":[1,1,1]"), std::string::npos);
    }
    // against 100: pulse 1 first, the downbeat last
    p.against = 100;
    baueZyklus(p, 0, 0, z);
    // The ranks in a Zyklus count the other way from rang(): 0 is the first pulse to sound as the
    // level rises. Full against puts the weakest pulse there and the downbeat at 11.
    EXPECT_EQ(z.rang[1], 0);
    EXPECT_EQ(z.rang[0], 11);

    // 2x2x2 sculpted
    p = standard();
    p.meter = 0;
    p.skulptur[3] = 100;
    baueZyklus(p, 0, 0, z);
    // Pulse 3 has 2 of 7 in this row. Full sculpture lifts it to the highest weight and places it
    // ahead of the downbeat.
    EXPECT_EQ(z.rang[3], 0);
    EXPECT_EQ(z.gewicht[3], 65536);
    p.skulptur[3] = 0;
    p.skulptur[0] = -100;
    baueZyklus(p, 0, 0, z);
    EXPECT_EQ(z.gewicht[0], 0);
    // Pulses 0 and 1 now both have weight 0. The order between them is still fixed: the sculpted
    // downbeat comes first with 6, and pulse 1 is last with 7.
    EXPECT_EQ(z.rang[0], 6);
    EXPECT_EQ(z.rang[1], 7);

    // edge 100, seed 1
    p = standard();
    p.edge = 100;
    // The drawn ranks for cycle 0, voices 0 and 1. The voices draw separate orders from the same
    // seed, and a change in how the draws are made would show here.
    const int tief[12] = { 0, 9, 2, 6, 3, 10, 7, 4, 1, 11, 5, 8 };
    const int mitte[12] = { 1, 11, 7, 10, 0, 5, 6, 9, 2, 4, 3, 8 };
    Zyklus z2;
    baueZyklus(p, 0, 0, z);
    baueZyklus(p, 0, 1, z2);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(z.rang[i], tief[i]) << i;
        EXPECT_EQ(z2.rang[i], mitte[i]) << i;
    }
    Zyklus z3;
    // The same settings, cycle and voice must give the same ranks again, so that a cycle played
    // twice sounds alike.
    baueZyklus(p, 0, 0, z3);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(z3.rang[i], z.rang[i]);
    // a negative cycle is valid and a permutation
    baueZyklus(p, -1, 2, z3);
    std::set<int> r(z3.rang, z3.rang + 12);
    // Twelve different values with 11 as the largest leave no gap or double rank.
    EXPECT_EQ(r.size(), 12u);
    EXPECT_EQ(*r.rbegin(), 11);

    // morph 100 with B 2x2x2: B's weights, restarting at position 8
    p = standard();
    p.meterB = 0;
    p.morph = 100;
    baueZyklus(p, 0, 0, z);
    // B has 8 pulses in a cycle of 12, so i % 8 starts it again. Position 8 has the full weight
    // and position 10 has 4 * 65536 / 7 = 37449.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(z.gewicht[i], rang(0, i % 8) * 65536 / 7) << i;
}

TEST(MarrelEngine, TonartAkkordUndStufen)
{
    MarrelKern e;
    EXPECT_EQ(e.akkordAnzahl(), 3);
    EXPECT_EQ(e.akkordGrad(1), 2);
    EXPECT_EQ(e.akkordGrad(2), 4);
    // 61 lies between two degrees and goes to the lower one, the root at 60. Below the root the
    // count is negative: an octave down is -7, and 59 is -1.
    EXPECT_EQ(e.stufeVonMidi(61), 0);
    EXPECT_EQ(e.stufeVonMidi(48), -7);
    EXPECT_EQ(e.stufeVonMidi(59), -1);
    float zwoelf[12];
    for (int i = 0; i < 12; ++i) zwoelf[i] = float(100 * i);
    e.setzeTonart(60, zwoelf, 12, 1200, 442);
    // 1200 * log2(442 / 440) is about 7.8514 cents, and the engine keeps it to a thousandth.
    EXPECT_NEAR(e.feinCents(), 7.851, 1e-9);
    // The triad follows the scale in use. In twelve steps the third and fifth are degrees 3 and 7;
    // in the five-step scale below they are 1 and 3.
    EXPECT_EQ(e.akkordGrad(1), 3);
    EXPECT_EQ(e.akkordGrad(2), 7);
    int note = 0, bend = 0;
    e.tonhoehe(4, note, bend);
    EXPECT_EQ(note, 64);
    // The bend range is 4800 cents on each side, so 7.851 cents are 7.851 / 4800 * 8192 = 13.4
    // units, giving 8192 + 13.
    EXPECT_EQ(bend, 8205);
    float fuenf[5] = { 0, 200, 400, 700, 900 };
    e.setzeTonart(60, fuenf, 5, 1200, 440);
    EXPECT_EQ(e.akkordGrad(1), 1);
    EXPECT_EQ(e.akkordGrad(2), 3);
    EXPECT_EQ(e.feinCents(), 0.0);
    // A missing scale or one with no steps is ignored, and the five-step scale stays.
    e.setzeTonart(60, nullptr, 5, 1200, 440);
    e.setzeTonart(60, fuenf, 0, 1200, 440);
    EXPECT_EQ(e.akkordGrad(2), 3);
    // folding into 12..115
    e.ohneTonart();
    e.tonhoehe(60, note, bend); // 60 + 8 octaves
    EXPECT_LE(note, 115);
    EXPECT_EQ(note, 115); // G, folded down four octaves
    e.tonhoehe(-60, note, bend);
    EXPECT_GE(note, 12);
    // Folding moves by whole octaves, so it adds no bend.
    EXPECT_EQ(bend, 8192);

    // the bus chord, in notes and in steps
    const uint8_t c[3] = { 64, 67, 71 };
    e.setzeTonart(64, zwoelf, 12, 1200, 440);
    e.setzeStufig(true);
    e.setzeAkkord(c, 3, 9);
    EXPECT_EQ(e.akkordAnzahl(), 3);
    EXPECT_EQ(e.akkordGrad(0), 0);
    EXPECT_EQ(e.akkordGrad(1), 3);
    EXPECT_EQ(e.akkordGrad(2), 7);
    e.setzeStufig(false);
    // The top bit of a note is dropped, so the second entry is 60. The notes are then sorted and
    // the double 67 removed, which leaves 60, 64 and 67 on degrees 0, 2 and 4.
    const uint8_t d[4] = { 67, 0x80 | 60, 64, 67 };
    e.ohneTonart();
    e.setzeAkkord(d, 4, 0);
    EXPECT_EQ(e.akkordAnzahl(), 3);
    EXPECT_EQ(e.akkordGrad(0), 0);
    EXPECT_EQ(e.akkordGrad(1), 2);
    EXPECT_EQ(e.akkordGrad(2), 4);
    // A null list with a count above 0 is ignored and the chord stays. The call further down with
    // a count of 0 clears the chord, and the triad returns.
    e.setzeAkkord(nullptr, 3, 0);
    EXPECT_EQ(e.akkordAnzahl(), 3);
    // roles
    const uint8_t eins[1] = { 62 };
    // A chord of one note has no third or fifth, so roles 1 to 3 all fall back to its single
    // degree.
    e.setzeAkkord(eins, 1, 0);
    EXPECT_EQ(e.akkordStufe(1, 5), 1);
    EXPECT_EQ(e.akkordStufe(2, 5), 1);
    EXPECT_EQ(e.akkordStufe(3, 5), 1);
    e.setzeAkkord(nullptr, 0, 0);
    for (int i = 0; i < 12; ++i) {
        // Role 4 goes round the chord and role 5 up the scale, where position 7 starts again at
        // degree 0.
        EXPECT_EQ(e.akkordStufe(4, i), kDrei[i % 3]);
        EXPECT_EQ(e.akkordStufe(5, i), i % 7);
    }
}

TEST(MarrelEngine, ErsterBlockUndNotenLaenge)
{
    MarrelKern e;
    e.ohneTonart();
    // 12000 samples at tempo 120 are half a beat, one step. The 18 events are 9 controllers, 3
    // bends, 3 note-ons and 3 note-offs. The set-up and bends must come ahead of the notes, or
    // these would start at the wrong pitch.
    auto ev = block(e, 0, 12000);
    ASSERT_GE(ev.size(), 18u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(ev[size_t(i)].status, 0xB1 + i / 3);
        EXPECT_EQ(ev[size_t(i)].daten1, kCc[i % 3]);
        EXPECT_EQ(ev[size_t(i)].daten2, kCw[i % 3]);
        EXPECT_EQ(ev[size_t(i)].versatz, 0);
    }
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(ev[size_t(9 + v)].status, 0xE1 + v);
        // A bend carries its low seven bits first. 8192 is the centre, so no bend.
        EXPECT_EQ(ev[size_t(9 + v)].daten1 + 128 * ev[size_t(9 + v)].daten2, 8192);
        EXPECT_EQ(ev[size_t(12 + v)].status, 0x91 + v);
        EXPECT_EQ(ev[size_t(12 + v)].daten1, kErste[v]);
        EXPECT_EQ(ev[size_t(12 + v)].daten2, 105);
        EXPECT_EQ(ev[size_t(12 + v)].versatz, 0);
    }
    ASSERT_EQ(ev.size(), 18u);
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(ev[size_t(15 + v)].status, 0x81 + v);
        // The note lasts 9600 of the step's 12000 samples, so it ends inside the same block.
        EXPECT_EQ(ev[size_t(15 + v)].versatz, 9600);
    }
    EXPECT_EQ(e.klingtGerade(), 0);
    EXPECT_NE(e.anzeigeJson().find("\"cur\":0,\"run\":1"), std::string::npos);
    EXPECT_NE(e.anzeigeJson().find("\"hit\":[1,1,1],\"hi\":[0,0,0]"), std::string::npos);
    // n or max 0 changes nothing
    MidiEv x[4];
    EXPECT_EQ(e.holeMidiBlock(x, 0, 0, 256), 0);
    EXPECT_EQ(e.holeMidiBlock(x, 4, 0, 0), 0);

    // 442 Hz in twelve steps: every bend 8205
    MarrelKern f;
    float zwoelf[12];
    for (int i = 0; i < 12; ++i) zwoelf[i] = float(100 * i);
    f.setzeTonart(60, zwoelf, 12, 1200, 442);
    // The run is long enough for many notes, and the bend goes out with the new notes, so a single
    // wrong one would be seen.
    for (const auto& m : spiele(f, 40, 1024))
        if ((m.status & 0xF0) == 0xE0) {
            EXPECT_EQ(m.daten1 + 128 * m.daten2, 8205);
        }
}

TEST(MarrelEngine, SchnittSprungUndHalt)
{
    // level 100, gate 200: the next note cuts the held one at its own offset
    MarrelKern e;
    e.setzeParam(pLevel, 100);
    // Gate 200 asks for 24000 samples, two steps, but at level 100 the next note of the voice
    // comes after 12000.
    e.setzeParam(pGate, 200);
    auto ev = block(e, 0, 24000);
    // 9 set-up events, then bend and note-on for three voices, then note-off, bend and note-on for
    // three. The off comes ahead of the bend, so the new bend does not pull the old note.
    ASSERT_EQ(ev.size(), 9u + 6u + 9u);
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(ev[size_t(15 + v)].status, 0x81 + v);
        EXPECT_EQ(ev[size_t(15 + v)].versatz, 12000);
        EXPECT_EQ(ev[size_t(18 + v)].status, 0xE1 + v);
        EXPECT_EQ(ev[size_t(21 + v)].status, 0x91 + v);
    }
    EXPECT_EQ(e.klingtGerade(), 3);
    // a back jump ends the held notes at offset 0, once, before new notes
    ev = block(e, 0, 12000);
    ASSERT_GE(ev.size(), 3u);
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(ev[size_t(v)].status, 0x81 + v);
        EXPECT_EQ(ev[size_t(v)].versatz, 0);
    }
    // A bend follows the note-offs directly, so a jump does not send the set-up again.
    EXPECT_EQ((ev[3].status & 0xF0), 0xE0);
    // a stop ends them at offset 0, once
    ev = block(e, 0.25, 12000, false);
    ASSERT_EQ(ev.size(), 3u);
    for (int v = 0; v < 3; ++v) EXPECT_EQ(ev[size_t(v)].status, 0x81 + v);
    // The stop has already released the notes, so a second stopped block has nothing to send.
    EXPECT_TRUE(block(e, 0.25, 12000, false).empty());
    EXPECT_EQ(e.klingtGerade(), 0);
    EXPECT_NE(e.anzeigeJson().find("\"cur\":-1,\"run\":0"), std::string::npos);

    // leeren forgets held notes silently and sends the set-up again
    e.setzeTransport(true, 120, 0, 4);
    block(e, 0, 256);
    EXPECT_EQ(e.klingtGerade(), 3);
    e.leeren();
    EXPECT_EQ(e.klingtGerade(), 0);
    ev = block(e, 1.0, 256);
    ASSERT_GE(ev.size(), 9u);
    EXPECT_EQ(ev[0].status, 0xB1);
    // The notes were forgotten, so no note-off may follow for them.
    for (const auto& m : ev) EXPECT_NE(m.status & 0xF0, 0x80);
}

TEST(MarrelEngine, TonleiterRolleLaeuftUndBeginntNeu)
{
    MarrelKern e;
    e.setzeParam(pLevel, 100);
    // With the outer voices off, only the middle voice plays, on status 0x92.
    e.setzeParam(pLowRole, 0);
    e.setzeParam(pMidRole, 5);
    e.setzeParam(pTopRole, 0);
    std::vector<int> noten;
    for (const auto& m : spiele(e, 150, 2400))
        if (m.status == 0x92) noten.push_back(m.daten1);
    ASSERT_GE(noten.size(), 24u);
    const int dur[7] = { 60, 62, 64, 65, 67, 69, 71 };
    // The climb starts again with the 12-pulse cycle as well as after 7 degrees. Note 11 is dur[4]
    // = 67, and note 12 goes back to 60.
    for (size_t k = 0; k < 24; ++k) EXPECT_EQ(noten[k], dur[(k % 12) % 7]) << k;
}

TEST(MarrelEngine, LangeBloeckeBleibenImRahmen)
{
    for (int preset : { 81, 84, 0 }) {
        MarrelKern e;
        e.ladePreset(preset);
        e.setzeParam(pRate, 3);
        e.setzeParam(pLevel, 100);
        // Gate 200 keeps notes sounding across block ends, while 30 ends them early. Both cases
        // must pair their events.
        e.setzeParam(pGate, preset == 0 ? 200 : 30);
        e.setzeTransport(true, 400, 0, 4);
        std::vector<MidiEv> alle;
        double ppq = 0;
        for (int b = 0; b < 30; ++b) {
            auto ev = block(e, ppq, 8192);
            // The buffer has room for 256 events, so the limit of 160 is the engine's own.
            EXPECT_LE(ev.size(), 160u);
            for (auto m : ev) alle.push_back(MidiEv { m.status, m.daten1, m.daten2, m.versatz + b * 8192 });
            ppq += 8192.0 * 400 / 60 / 48000;
        }
        // A stopped block releases what still sounds. Without it, notes held at the end would
        // count as hanging.
        for (auto m : block(e, ppq, 256, false)) alle.push_back(m);
        EXPECT_EQ(e.klingtGerade(), 0);
        EXPECT_EQ(haengend(alle), 0) << preset;
        // with a small max, only whole notes are sent
        MarrelKern f;
        f.ladePreset(preset);
        f.setzeParam(pRate, 3);
        f.setzeParam(pLevel, 100);
        f.setzeTransport(true, 400, 0, 4);
        alle.clear();
        ppq = 0;
        for (int b = 0; b < 30; ++b) {
            // With room for 20 events the engine must leave out whole notes. A note-on sent
            // without room for its later note-off would hang.
            auto ev = block(f, ppq, 8192, true, 20);
            EXPECT_LE(ev.size(), 20u);
            for (auto m : ev) alle.push_back(MidiEv { m.status, m.daten1, m.daten2, m.versatz + b * 8192 });
            ppq += 8192.0 * 400 / 60 / 48000;
        }
        for (auto m : block(f, ppq, 256, false, 20)) alle.push_back(m);
        EXPECT_EQ(haengend(alle), 0) << preset;
    }
}

TEST(MarrelEngine, GleicheNotenBeiJederBlockGroesse)
{
    MarrelKern a, b;
    a.ladePreset(69);
    b.ladePreset(69);
    // The small blocks cover 1500 * 64 = 96000 samples and the large ones 24 * 4096 = 98304, so
    // events from 96000 on are left out of the comparison.
    auto x = spiele(a, 8 * 48000 / 64 / 4, 64), y = spiele(b, 8 * 48000 / 4096 / 4 + 1, 4096);
    std::vector<std::vector<int>> nx, ny;
    for (const auto& m : x) if (m.versatz < 96000) nx.push_back({ m.status, m.daten1, m.daten2, m.versatz });
    for (const auto& m : y) if (m.versatz < 96000) ny.push_back({ m.status, m.daten1, m.daten2, m.versatz });
    // Block size may change the order of events from different voices, so both lists are sorted
    // before comparing. The offset is part of the entry, so timing must still match to the sample.
    std::sort(nx.begin(), nx.end());
    std::sort(ny.begin(), ny.end());
    EXPECT_EQ(nx, ny);
    EXPECT_GT(nx.size(), 20u);
}

TEST(MarrelEngine, Presets)
{
    // The names and counts run in table order. "Meters" stands twice because the last two rows, 83
    // and 84, belong to it as well.
    const char* kat[] = { "Skeleton", "Meters", "Layers", "Against", "Morph", "Rise", "Shape", "Odd", "Scale", "Dense", "Meters" };
    const int anz[] = { 8, 17, 8, 7, 7, 8, 10, 8, 6, 4, 2 };
    int i = 0;
    for (int k = 0; k < 11; ++k)
        for (int j = 0; j < anz[k]; ++j, ++i) EXPECT_STREQ(kPresets[i].kategorie, kat[k]) << i;
    EXPECT_EQ(i, 85);
    EXPECT_STREQ(preset(84).name, "Twenty Back");
    EXPECT_STREQ(preset(85).name, "Twenty Back");
    EXPECT_STREQ(preset(-1).name, "Bare Triple");

    // the telling rows, against the defaults
    struct T { int row; const char* name; std::map<int, float> w; };
    const std::vector<T> tafel = {
        { 0, "Bare Triple", { { pLevel, 0 }, { pMidRole, 0 }, { pTopRole, 0 } } },
        { 1, "Bare Waltz", { { pMeter, 5 }, { pLevel, 0 }, { pMidRole, 0 }, { pTopRole, 0 }, { pVel, 100 } } },
        { 7, "Hollow Marrel", { { pMeter, 22 }, { pRate, 3 }, { pLevel, 6 }, { pTopRole, 0 }, { pGate, 50 } } },
        { 11, "Twelve Wheel B", { { pMeter, 4 }, { pRate, 2 }, { pLevel, 55 } } },
        { 22, "Thirteen Lone", { { pMeter, 19 }, { pRate, 2 }, { pLevel, 50 } } },
        { 26, "Top Floats", { { pMeter, 0 }, { pRate, 2 }, { pLevel, 50 }, { pLowTrim, -45 }, { pMidTrim, -20 }, { pTopRole, 5 }, { pTopTrim, 40 } } },
        { 33, "Upside Down", { { pRate, 2 }, { pAgainst, 100 }, { pLevel, 50 } } },
        { 40, "Three To Two", { { pMeter, 5 }, { pMeterB, 6 }, { pMorph, 50 }, { pLevel, 50 } } },
        { 47, "Slow Fill", { { pRate, 2 }, { pLevel, 10 }, { pRiseMode, 1 }, { pRiseBars, 8 }, { pRiseDepth, 90 } } },
        { 49, "Breath", { { pMeter, 0 }, { pRate, 2 }, { pLevel, 15 }, { pRiseMode, 3 }, { pRiseDepth, 85 } } },
        { 55, "Swung Skeleton", { { pRate, 2 }, { pLevel, 35 }, { pSwing, 40 } } },
        { 57, "Rank Dynamics", { { pRate, 2 }, { pLevel, 70 }, { pVel, 80 }, { pVelRank, 100 } } },
        { 58, "Rank Lengths", { { pRate, 2 }, { pLevel, 70 }, { pGate, 120 }, { pLenRank, 100 } } },
        { 63, "Shifted Up", { { pMeter, 4 }, { pRate, 2 }, { pShift, 7 }, { pLevel, 45 } } },
        { 67, "Chance Rank", { { pMeter, 1 }, { pRate, 3 }, { pEdge, 100 }, { pSeed, 23 }, { pLevel, 50 } } },
        { 69, "Triplet Drift", { { pRate, 4 }, { pEdge, 25 }, { pSeed, 42 }, { pLevel, 45 } } },
        { 73, "Scale Climb", { { pMeter, 0 }, { pRate, 2 }, { pLevel, 65 }, { pMidRole, 5 }, { pTopRole, 5 } } },
        { 78, "Bright Top", { { pMeter, 1 }, { pRate, 3 }, { pLowRole, 0 }, { pMidRole, 4 }, { pTopRole, 5 }, { pTopOct, 2 } } },
        { 81, "Full Thirty Two", { { pMeter, 22 }, { pRate, 3 }, { pLevel, 100 }, { pMidRole, 5 }, { pTopRole, 5 }, { pGate, 30 } } },
    };
    for (const auto& t : tafel) {
        EXPECT_STREQ(kPresets[t.row].name, t.name);
        for (int k = 0; k < kAnzahlParam; ++k) {
            const auto it = t.w.find(k);
            EXPECT_EQ(kPresets[t.row].werte[k], it == t.w.end() ? kPar[k].standard : it->second) << t.name << " " << k;
        }
    }
    // all distinct, in range, and each sounds in 4 bars, differently from the others
    std::set<std::vector<float>> werte;
    std::set<std::vector<int>> klang;
    std::set<std::string> namen;
    for (int r = 0; r < kAnzahlPresets; ++r) {
        namen.insert(kPresets[r].name);
        werte.insert(std::vector<float>(kPresets[r].werte, kPresets[r].werte + kAnzahlParam));
        MarrelKern e;
        e.ladePreset(r);
        for (int k = 0; k < kAnzahlParam; ++k) {
            EXPECT_GE(kPresets[r].werte[k], kPar[k].min) << r;
            EXPECT_LE(kPresets[r].werte[k], kPar[k].max) << r;
            EXPECT_EQ(e.leseParamRoh(k), kPresets[r].werte[k]) << r;
        }
        std::vector<int> ons;
        // 750 blocks of 512 samples are 8 s, which at tempo 120 is 16 beats or 4 bars.
        for (const auto& m : spiele(e, 8 * 48000 / 512, 512))
            if ((m.status & 0xF0) == 0x90) ons.insert(ons.end(), { m.status, m.daten1, m.daten2, m.versatz });
        EXPECT_GT(ons.size(), 0u) << kPresets[r].name;
        // insert reports false when an earlier preset gave the same notes, velocities and times,
        // and the message then names the later one.
        EXPECT_TRUE(klang.insert(ons).second) << kPresets[r].name;
    }
    EXPECT_EQ(namen.size(), 85u);
    EXPECT_EQ(werte.size(), 85u);
    EXPECT_EQ(klang.size(), 85u);
    MarrelKern e;
    // ladePreset ignores a row outside the table, whereas preset() goes to the nearest end. Had -1
    // loaded row 0, the level would now be 0 and not the default.
    e.ladePreset(85);
    e.ladePreset(-1);
    for (int k = 0; k < kAnzahlParam; ++k) EXPECT_EQ(e.leseParamRoh(k), kPar[k].standard);
}
