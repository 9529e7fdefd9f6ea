// The Clippet engine through its factory: zone sources, the tick clock, the
// sequencer read back from the event lane, what triggers sound like, keys,
// audition and the interface's edges.
#include "Allokzaehler.h"
#include "GenKern.h"
#include "Pruefling.h"
#include "Treiber.h"

#include <gtest/gtest.h>

#include <algorithm>

using cltest::Ereignis;
using cltest::Lauf;
using cltest::Puffer;

namespace {

// 2 s of a steady tone: every slice or grain of it is audible.
const Puffer& ton()
{
    // Function-local static, so the samples are built on first use and live until the program
    // ends. Engines get a pointer to them through setzePuffer(), so the buffer has to outlast each
    // Lauf that uses it.
    static const Puffer p(cltest::sinus(96000, 220));
    return p;
}

// Zone A on 1/16 steps (48 ticks, 6000 samples at 120 BPM), recording.
void sechzehntel(Lauf& l)
{
    // Slot 0 is zone A's first slot. Divider 2 gives steps of 48 ticks; at 120 BPM a tick is 125
    // samples (192 ticks per quarter at 48 kHz), hence 6000 samples a step.
    l.e->setzePuffer(0, &ton().p);
    l.setze("g_teiler", 2);
    l.spur();
}

// Recovers the 1-based stage from the position in v[0]: by default the eight stages sit 12.5 %
// apart, so 37.5 / 12.5 = 3 gives stage 4. This holds only while the positions are at their
// defaults and no modulation shifts them. Rounding absorbs small floating-point errors.
std::vector<int> stufenAus(const std::vector<Ereignis>& ev, int zone = 0)
{
    std::vector<int> s;
    for (const Ereignis& e : ev)
        if (int(e.zone) == zone) s.push_back(int(std::lround(e.v[0] / 12.5)) + 1);
    return s;
}

// Compares with exactly zero, so even a very quiet tail counts as sound. Pass a start sample to
// leave out a fade that is allowed to ring.
bool still(const Lauf& l, int64_t von = 0) { return l.energie(von, int64_t(l.L.size())) == 0.0; }

} // namespace

TEST(ClippetEngine, Schnittstelle)
{
    auto e = qivtarn::macheClippetInstrument();
    EXPECT_STREQ(e->name(), "clippet");
    EXPECT_EQ(e->anzahlParam(), 434);
    EXPECT_EQ(e->anzahlPufferSlots(), 20);
    // Each zone fills 96 rows: 8 stages of 10 values, then 16 values for the zone itself. The last
    // row of zone D is therefore 3 * 96 + 95 = 383, and the global rows begin at 384.
    EXPECT_EQ(e->paramIndex("a3_snap"), 383);
    EXPECT_EQ(e->paramIndex("a0_s1_pos"), 0);
    EXPECT_EQ(e->paramIndex("x_hoer_n"), 433);
    EXPECT_EQ(e->paramIndex("nichts"), -1);
    EXPECT_STREQ(e->param(0)->name, "A Stufe 1 Ort");
    EXPECT_STREQ(e->param(96 + 80)->name, "B Betriebsart");
    // Row 7 * 10 within zone B is the position of its eighth stage, whose default is 7 * 12.5 =
    // 87.5.
    EXPECT_FLOAT_EQ(e->param(96 + 7 * 10)->start, 87.5f);
    EXPECT_FLOAT_EQ(e->param(e->paramIndex("a2_mute"))->start, 1.0f);
    EXPECT_FLOAT_EQ(e->param(e->paramIndex("rolle2"))->start, 9.0f);
    EXPECT_STREQ(e->param(429)->id, "sperre_global");
    EXPECT_EQ(e->paramArt(430), 0);
    EXPECT_EQ(e->paramArt(431), 1);
    EXPECT_EQ(e->paramArt(2), 2);
    EXPECT_STREQ(e->paramEnum(e->paramIndex("rolle0"))[10], "Drum-Schlag");
    EXPECT_EQ(e->paramEnum(430), nullptr);
    // The 7 is a marker: a read with an index outside 0..433 has to return false and leave the
    // caller's variable as it was.
    float v = 7;
    EXPECT_FALSE(e->leseParam(434, v));
    EXPECT_FALSE(e->leseParam(-1, v));
    EXPECT_EQ(v, 7);
    // Zone 4 is out of range and zone 0 is valid but the transport stands still; both answer -1,
    // so a caller can't tell the two apart by the value.
    EXPECT_EQ(e->stufe(4), -1);
    EXPECT_EQ(e->stufe(0), -1);
    // Held to the row's range on the way in; non-finite values are ignored.
    e->setzeParam(384, 250.0f);
    e->setzeParam(384, NAN);
    e->setzeParam(384, INFINITY);
    ASSERT_TRUE(e->leseParam(384, v));
    EXPECT_EQ(v, e->param(384)->max);
}

TEST(ClippetEngine, OhnePufferStill)
{
    Lauf l;
    // Zone B is opened as well, so the silence comes from the empty slots and not from a mute.
    l.setze("a1_mute", 0);
    l.e->setzeTransport(120, true);
    l.rendere(30000);
    EXPECT_TRUE(still(l));
}

TEST(ClippetEngine, ZonenQuellen)
{
    // Which file a zone plays. Slot 0 belongs to zone A and slot 5 to zone B. With several tracks,
    // a zone without a file borrows the one that is there, in either direction; in single-track
    // mode only slot 0 feeds the engine and only zone A sounds.
    struct Fall {
        const char* name;
        bool einSpur;
        int slot;     // where the file is
        bool stummA;  // zone A muted, zone B open
        bool klingt;
    } faelle[] = {
        {"B spielt die Datei von A", false, 0, true, true},
        {"nur B gefüllt, A spielt sie", false, 5, false, true},
        {"eine Spur: B schweigt", true, 0, true, false},
        {"eine Spur: nur Platz 0 zählt", true, 5, false, false},
        {"eine Spur: A mit Platz 0", true, 0, false, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Lauf l;
        l.e->setzePuffer(f.slot, &ton().p);
        l.e->setzeEinSpur(f.einSpur);
        l.setze("g_decay", 100);
        l.setze("a0_mute", f.stummA ? 1 : 0);
        l.setze("a1_mute", f.stummA ? 0 : 1);
        l.e->setzeTransport(120, true);
        l.rendere(12000);
        EXPECT_EQ(l.energie(0, 12000) > 1.0, f.klingt);
        // The energy limit above would let a faint leak through, so the mute cases are also held
        // to exact silence.
        if (!f.klingt) {
            EXPECT_TRUE(still(l));
        }
    }
}

TEST(ClippetEngine, LeererStemSpieltDieMischung)
{
    std::vector<float> aus[2];
    // Both runs fill slot 0 alone. Stem 0 plays it directly; stem 1 points to an empty slot and
    // has to fall back to the mix, which makes the two outputs equal sample for sample.
    for (int stem : {0, 1}) {
        Lauf l;
        l.e->setzePuffer(0, &ton().p);
        for (int s = 1; s <= 8; ++s) l.setze(("a0_s" + std::to_string(s) + "_stem").c_str(), float(stem));
        l.e->setzeTransport(120, true);
        l.rendere(20000);
        aus[stem] = l.L;
    }
    // Two silent outputs would also be equal, so the first one must carry energy before the
    // comparison means anything.
    EXPECT_GT(Lauf().energie(0, 0) + [&] { double s = 0; for (float x : aus[0]) s += x * x; return s; }(), 1.0);
    EXPECT_EQ(aus[0], aus[1]);
}

TEST(ClippetEngine, TaktAufDasSample)
{
    // A tempo of 0 has to run like 120 BPM: the expected samples are the same in both rounds.
    for (double tempo : {120.0, 0.0}) {
        SCOPED_TRACE(tempo);
        Lauf l;
        sechzehntel(l);
        l.e->setzeTransport(tempo, true);
        // The trigger numbered 10 falls on sample 60000, so 60001 samples are just enough for
        // eleven. Blocks of 257 samples don't line up with the 125-sample tick, so a trigger
        // placed at a block's start instead of its exact sample would show.
        l.rendere(60001, 257);
        const auto ev = l.ereignisse(0);
        ASSERT_EQ(ev.size(), 11u);
        for (size_t i = 0; i < ev.size(); ++i) {
            EXPECT_EQ(ev[i].sample, 6000.0 * double(i));
            EXPECT_EQ(ev[i].tick, 48.0 * double(i));
        }
    }
}

TEST(ClippetEngine, TempowechselSetztDasRasterNeu)
{
    Lauf l;
    sechzehntel(l);
    l.e->setzeTransport(120, true);
    l.rendere(3000); // ticks 0 .. 23; tick 24 is due now
    l.e->setzeTransport(60, true);
    l.rendere(20000);
    const auto ev = l.ereignisse(0);
    ASSERT_GE(ev.size(), 3u);
    // Tick 24 fell on sample 3000; tick 25 comes one new period (250 samples)
    // after the change, and so on without a doubled tick.
    EXPECT_EQ(ev[1].tick, 48);
    // At 60 BPM a tick lasts 250 samples. Tick 48 lies 24 ticks after the change, at 3000 + 6000 =
    // 9000, and tick 96 lies 72 ticks after it, at 21000, still inside the 23000 samples rendered.
    EXPECT_EQ(ev[1].sample, 3000 + 24 * 250);
    EXPECT_EQ(ev[2].sample, 3000 + 72 * 250);
}

TEST(ClippetEngine, StopSchweigtAlles)
{
    Lauf l;
    sechzehntel(l);
    l.setze("a0_mode", 1);
    // Grains of 500 ms last 24000 samples, far longer than what is rendered after the stop. If
    // stopping only held back new grains, the running ones would still be heard at the end.
    l.setze("a0_gsize", 500);
    l.setze("a0_gdens", 100);
    l.setze("g_decay", 100);
    l.e->setzeTransport(120, true);
    l.rendere(9000);
    // Makes sure the cloud is sounding just before the stop; otherwise the silence checked below
    // would prove nothing.
    ASSERT_GT(l.energie(8000, 9000), 1.0);
    l.e->setzeTransport(120, false);
    l.rendere(3000);
    // The stop may ring for a release of 960 samples (20 ms). From then on the output has to be
    // exactly zero.
    EXPECT_TRUE(still(l, 9000 + 960 + 1));
    EXPECT_EQ(l.e->stufe(0), -1);
    const auto ende = l.ereignisse(3);
    EXPECT_FALSE(ende.empty());
}

TEST(ClippetEngine, Reihenfolgen)
{
    // Orders as lists of 1-based stages. The pendulum turns without repeating its end stages: 5 is
    // followed by 4, and 1 by 2. A skipped stage takes no time, so with 2 and 3 skipped the steps
    // run 1, 4, 1, 4 without a gap. Random order draws from the stages left over, here only stage
    // 6. With every stage skipped, no trigger comes at all.
    struct Fall {
        const char* name;
        int order, len;
        std::vector<int> skip; // 1-based
        std::vector<int> erwartet;
    } faelle[] = {
        {"vorwärts", 0, 3, {}, {1, 2, 3, 1, 2, 3}},
        {"rückwärts", 1, 4, {}, {4, 3, 2, 1, 4, 3}},
        {"Pendel 5", 2, 5, {}, {1, 2, 3, 4, 5, 4, 3, 2, 1, 2}},
        {"Pendel 1", 2, 1, {}, {1, 1, 1, 1}},
        {"vorwärts mit Lücke", 0, 4, {2, 3}, {1, 4, 1, 4}},
        {"Zufall mit einer Stufe", 3, 8, {1, 2, 3, 4, 5, 7, 8}, {6, 6, 6, 6, 6}},
        {"alles übersprungen", 0, 3, {1, 2, 3}, {}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Lauf l;
        sechzehntel(l);
        l.setze("a0_order", float(f.order));
        l.setze("a0_len", float(f.len));
        for (int s : f.skip) l.setze(("a0_s" + std::to_string(s) + "_skip").c_str(), 1);
        l.e->setzeTransport(120, true);
        // One sample short of the next step, so exactly as many triggers fit as are expected: six
        // steps make 35999 samples, with the last trigger at 30000. The empty case runs for four
        // steps to give a wrong trigger time to appear.
        l.rendere(6000 * int64_t(f.erwartet.empty() ? 4 : f.erwartet.size()) - 1);
        EXPECT_EQ(stufenAus(l.ereignisse(0)), f.erwartet);
        if (f.erwartet.empty()) {
            EXPECT_TRUE(still(l));
        }
    }
}

TEST(ClippetEngine, WahrscheinlichkeitUndSeed)
{
    // Plays 40 steps on a fresh engine and returns the stages heard. Since a trigger that fails
    // its probability leaves no event, the length of the list is the number of hits.
    auto lauf = [](float prob, unsigned seed, int order) {
        Lauf l;
        sechzehntel(l);
        for (int s = 1; s <= 8; ++s) l.setze(("a0_s" + std::to_string(s) + "_prob").c_str(), prob);
        l.setze("a0_order", float(order));
        l.e->setzeSeed(seed);
        l.e->setzeTransport(120, true);
        l.rendere(6000 * 40 - 1, 1024);
        return stufenAus(l.ereignisse(0));
    };
    EXPECT_EQ(lauf(100, 5, 0).size(), 40u);
    EXPECT_TRUE(lauf(0, 5, 0).empty());
    // The seed fixes the outcome, but the number of hits isn't part of the contract. The bounds
    // are wide, so a change of generator doesn't break the test while a probability treated as 0
    // or 100 does.
    const auto halb = lauf(50, 5, 0).size();
    EXPECT_GT(halb, 5u);
    EXPECT_LT(halb, 35u);
    const auto a = lauf(100, 99, 3), b = lauf(100, 99, 3), c = lauf(100, 7, 3);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    // Stopping and starting again with the same seed repeats the order.
    Lauf l;
    sechzehntel(l);
    l.setze("a0_order", 3);
    std::vector<std::vector<int>> runden;
    for (int r = 0; r < 2; ++r) {
        // The seed is set again before each start, because the draws of the first round have moved
        // the generator on. The second list has to hold just its own twelve triggers to match the
        // first.
        l.e->setzeSeed(1234);
        l.e->setzeEreignisSpur(true);
        l.e->setzeTransport(120, true);
        l.rendere(6000 * 12 - 1);
        runden.push_back(stufenAus(l.ereignisse(0)));
        l.e->setzeTransport(120, false);
        l.rendere(100);
    }
    EXPECT_EQ(runden[0].size(), 12u);
    EXPECT_EQ(runden[0], runden[1]);
}

TEST(ClippetEngine, SwingUndRatchet)
{
    // Swing splits a pair of steps: 64 % of 96 ticks is 61.44, rounded to 61, which leaves 35 for
    // the second step; 78 % of 48 is 37.44, so 37 and 11. Ratchet 3 divides 48 ticks into hits 16
    // apart, each sounding for 14, which leaves a short gap before the next one.
    struct Fall {
        const char* name;
        int teiler, swing, gate, ratchet;
        std::vector<double> ticks; // distances between slice triggers
        double dauerTicks;          // length of the first trigger
    } faelle[] = {
        {"Swing 64 auf 1/16", 2, 64, 1, 1, {61, 35, 61, 35}, 61},
        {"Swing 78 auf 1/32", 3, 78, 1, 1, {37, 11, 37, 11}, 37},
        {"Swing 50 gleich", 2, 50, 1, 1, {48, 48, 48}, 48},
        {"Ratchet 3", 2, 50, 3, 3, {16, 16, 16, 16, 16}, 14},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Lauf l;
        sechzehntel(l);
        l.setze("g_teiler", float(f.teiler));
        l.setze("g_swing", float(f.swing));
        for (int s = 1; s <= 8; ++s) {
            l.setze(("a0_s" + std::to_string(s) + "_gate").c_str(), float(f.gate));
            l.setze(("a0_s" + std::to_string(s) + "_ratchet").c_str(), float(f.ratchet));
        }
        l.e->setzeTransport(120, true);
        // 200 ticks. The first case needs five triggers for its four distances, and they fall on
        // ticks 0, 61, 96, 157 and 192.
        l.rendere(125 * 200);
        const auto ev = l.ereignisse(0);
        ASSERT_GT(ev.size(), f.ticks.size());
        for (size_t i = 0; i < f.ticks.size(); ++i) EXPECT_EQ(ev[i + 1].sample - ev[i].sample, f.ticks[i] * 125) << i;
        // v[4] holds the length in milliseconds. One tick at 120 BPM is 60000 / (120 * 192), about
        // 2.604 ms, so 61 ticks are about 158.9 ms.
        EXPECT_NEAR(ev[0].v[4], f.dauerTicks * 60000.0 / (120.0 * 192.0), 1e-9);
        // Every hit of the ratchet, repeats included, lasts as long.
        for (size_t i = 1; f.gate == 3 && i < 3; ++i) EXPECT_DOUBLE_EQ(ev[i].v[4], ev[0].v[4]);
    }
}

TEST(ClippetEngine, ModulationVersetztOrte)
{
    Lauf l;
    sechzehntel(l);
    l.setze("m_dest", 1);  // position
    l.setze("m_div", 1);   // 48 ticks per lane step
    l.setze("m_len", 2);
    l.setze("m_s1", 0);
    l.setze("m_s2", 50);   // +25 %
    // With a single stage at position 0, any other position in the events comes from the lane.
    // Lane and sequencer both step every 48 ticks, so the offsets alternate 0, 25, 0, 25.
    l.setze("a0_len", 1);
    l.e->setzeTransport(120, true);
    l.rendere(6000 * 4 - 1);
    const auto ev = l.ereignisse(0);
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_DOUBLE_EQ(ev[0].v[0], 0);
    EXPECT_DOUBLE_EQ(ev[1].v[0], 25);
    EXPECT_DOUBLE_EQ(ev[2].v[0], 0);
}

TEST(ClippetEngine, DecayBegrenztDenSchnitt)
{
    // A steady full-scale buffer shows the slice's envelope directly.
    static const Puffer dc(cltest::konstant(96000, 0.5f));
    for (int decay : {100, 0}) {
        SCOPED_TRACE(decay);
        Lauf l;
        l.e->setzePuffer(0, &dc.p);
        l.setze("g_teiler", 2);
        l.setze("g_decay", float(decay));
        l.setze("a0_len", 1);
        l.e->setzeTransport(120, true);
        // One sample less than a step, so that the buffer holds a single slice and no second
        // attack disturbs the envelope.
        l.rendere(5999);
        if (decay == 100) {
            EXPECT_GT(std::fabs(l.L[5700]), 0.1f); // still at full level near its end
        } else {
            // Sample 300 lies inside the 480-sample fade: even at decay 0 the slice must be
            // audible for a moment and not be dropped.
            EXPECT_GT(std::fabs(l.L[300]), 0.0f);
            EXPECT_TRUE(still(l, 480 + 960)); // faded within 10 ms, then the release is over
            double nach = 0;
            for (size_t i = 481; i < l.L.size(); ++i) nach = std::max(nach, double(std::fabs(l.L[i])));
            EXPECT_LT(nach, 0.001);
        }
    }
}

// Stage 1 stands at position 0, so a slice read backwards has nothing in front of it. It has to
// end at once in exact silence, without wrapping round to the end of the file or reading before
// its start.
TEST(ClippetEngine, RueckwaertsVomAnfangEndetSofort)
{
    Lauf l;
    l.e->setzePuffer(0, &ton().p);
    l.setze("a0_len", 1);
    l.setze("a0_s1_rev", 1);
    l.e->setzeTransport(120, true);
    l.rendere(20000);
    EXPECT_TRUE(still(l));
}

TEST(ClippetEngine, KoernigHaltenUeberVierSchritte)
{
    Lauf l;
    sechzehntel(l);
    l.setze("a0_mode", 1);
    l.setze("a0_len", 1);
    // Gate 2 holds the cloud over all pulses of the stage: 4 pulses of 6000 samples. With one
    // stage the next cloud begins at 24000, and the run stops one sample before a third at 48000.
    l.setze("a0_s1_gate", 2);
    l.setze("a0_s1_pulse", 4);
    l.setze("g_decay", 100);
    l.e->setzeTransport(120, true);
    l.rendere(6000 * 8 - 1);
    const auto an = l.ereignisse(1);
    ASSERT_EQ(an.size(), 2u);
    EXPECT_EQ(an[0].sample, 0);
    EXPECT_EQ(an[1].sample, 24000);
    // Ends at sample 0 are left out, since switching the zone to mode 1 records one there. What
    // remains has to be a single end, on the very sample where the next cloud starts.
    std::vector<double> enden;
    for (const Ereignis& e : l.ereignisse(2))
        if (e.sample > 0) enden.push_back(e.sample);
    EXPECT_EQ(enden, std::vector<double>{24000});
    EXPECT_GT(l.energie(12000, 24000), 1.0);
}

TEST(ClippetEngine, SkalaQuantisiert)
{
    // A major scale in cents, closed by the octave at 1200. A pitch halfway between two degrees
    // goes to the lower one: 3 semitones lie between 200 and 400 cents and become 2, and 13
    // becomes 12. Below zero the scale repeats by octaves, so -1 is the degree 1100 one octave
    // down and stays as it is.
    const float dur[8] = {0, 200, 400, 500, 700, 900, 1100, 1200};
    for (auto [pitch, erwartet] : {std::pair{1, 0.0}, {-1, -1.0}, {3, 2.0}, {13, 12.0}}) {
        Lauf l;
        sechzehntel(l);
        l.e->setzeSkala(0, dur, 8);
        l.setze("a0_s1_pitch", float(pitch));
        l.e->setzeTransport(120, true);
        l.rendere(100);
        const auto ev = l.ereignisse(0);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_DOUBLE_EQ(ev[0].v[1], erwartet) << pitch;
    }
    // A non-finite step switches the scale off rather than reaching a rate.
    Lauf l;
    sechzehntel(l);
    const float kaputt[3] = {0, NAN, 1200};
    // A valid scale goes in first. Had the broken one simply been refused, the old scale would
    // still pull pitch 1 down to 0; the expected 1.0 shows that quantising is off.
    l.e->setzeSkala(0, dur, 8);
    l.e->setzeSkala(0, kaputt, 3);
    l.setze("a0_s1_pitch", 1);
    l.e->setzeTransport(120, true);
    l.rendere(100);
    EXPECT_DOUBLE_EQ(l.ereignisse(0).at(0).v[1], 1.0);
}

TEST(ClippetEngine, TastenLoesenAusWennGestoppt)
{
    Lauf l;
    sechzehntel(l);
    l.setze("g_tasten", 1);
    l.setze("g_decay", 100);
    // The key plays the selected stage, counted from 0: 3 is the fourth stage at 37.5 %. Its pitch
    // counts from note 60, so 62 gives +2 semitones. The second argument of note() is the offset
    // in the next block, which is why the trigger lands on sample 10.
    l.e->setzeAuswahlStufe(0, 3);
    qivtarn::Note an;
    an.art = qivtarn::Note::An;
    an.hoehe = 62;
    an.staerke = 100;
    l.e->note(an, 10);
    l.rendere(2000);
    auto ev = l.ereignisse(0);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].sample, 10);
    EXPECT_DOUBLE_EQ(ev[0].v[0], 37.5);
    EXPECT_DOUBLE_EQ(ev[0].v[1], 2.0);
    EXPECT_GT(l.energie(0, 2000), 1.0);

    // "Körnig": the cloud lasts until the key is let go.
    l.setze("a0_mode", 1);
    l.rendere(2000);
    l.e->note(an, 0);
    l.rendere(24000);
    EXPECT_EQ(l.ereignisse(1).size(), 1u);
    // The key went down at sample 4000, so this window lies 20000 samples and more after it. No
    // step length ends a cloud that is held by a key.
    EXPECT_GT(l.energie(24000, 28000), 1.0);
    qivtarn::Note aus = an;
    aus.art = qivtarn::Note::Aus;
    l.e->note(aus, 5);
    // The change of mode may already have left an end event, so the release is counted as one more
    // than before. It is due at 28000 + 5, the offset given with the note.
    const size_t vorher = l.ereignisse(2).size();
    l.rendere(30000);
    const auto enden = l.ereignisse(2);
    ASSERT_EQ(enden.size(), vorher + 1);
    EXPECT_EQ(enden.back().sample, 28000 + 5);
    EXPECT_TRUE(still(l, 28000 + 48000 / 2));
}

TEST(ClippetEngine, NotenWarteschlangeHat64Plaetze)
{
    Lauf l;
    sechzehntel(l);
    l.setze("g_tasten", 1);
    qivtarn::Note an;
    an.art = qivtarn::Note::An;
    an.hoehe = 60;
    an.staerke = 100;
    // All 65 notes arrive before a single block of 200 samples and have different offsets, so each
    // accepted one makes its own trigger. The queue takes 64 and the last is dropped.
    for (int i = 0; i < 65; ++i) l.e->note(an, i);
    l.rendere(200, 200);
    EXPECT_EQ(l.ereignisse(0).size(), 64u);
}

TEST(ClippetEngine, VorhoerenMitAbstand)
{
    Lauf l;
    sechzehntel(l);
    l.setze("a0_mode", 1);
    l.e->vorhoeren(0, 50);
    l.rendere(1000);
    l.e->vorhoeren(0, 50); // within 2880 samples: nothing
    l.rendere(2000);
    // Now 3000 samples after the first audition, which is past the limit. The call in between is
    // discarded and not postponed, as an event at 2880 would otherwise appear.
    l.e->vorhoeren(0, 50);
    l.rendere(20000);
    const auto an = l.ereignisse(1);
    ASSERT_EQ(an.size(), 2u);
    EXPECT_EQ(an[0].sample, 0);
    EXPECT_EQ(an[1].sample, 3000);
    EXPECT_DOUBLE_EQ(an[1].v[0], 50);
    // Each audition cloud ends 12000 samples after it began.
    const auto enden = l.ereignisse(2);
    ASSERT_FALSE(enden.empty());
    EXPECT_EQ(enden.back().sample, 15000);
}

TEST(ClippetEngine, EreignisspurVoll)
{
    Lauf l;
    l.spur();
    // Every mode change of a zone records two events (silenced, ended).
    float f[4];
    // 1100 rounds with 4 zones and 2 events each would make 8800 events, more than the 8192
    // places, so the lane is sure to fill up. Two samples per block are enough for a mode change
    // to be noticed.
    for (int i = 0; i < 1100; ++i) {
        for (int z = 0; z < 4; ++z) l.setze(("a" + std::to_string(z) + "_mode").c_str(), float(i % 2 == 0));
        l.e->rechne(f, f + 2, 2);
    }
    EXPECT_EQ(l.ereignisse(-1, -1).size(), 8192u);
    // An event takes 9 doubles, so 17 leave room for one and most of a second. Only whole events
    // may be written: the call returns 1 and the value after the first event keeps its marker.
    std::vector<double> ziel(17, -1.0);
    EXPECT_EQ(l.e->leseEreignisse(ziel.data(), 17), 1);
    EXPECT_EQ(ziel[9], -1.0);
}

TEST(ClippetEngine, RechnenOhneAllokationUndFpZustandZurueck)
{
    Lauf l;
    sechzehntel(l);
    l.setze("a0_mode", 1);
    l.setze("a0_gdens", 100);
    l.setze("a0_gdir", 2);
    l.setze("a1_mute", 0);
    l.setze("a1_s1_gate", 3);
    l.setze("a1_s1_ratchet", 4);
    l.e->setzeTransport(120, true);
    std::vector<float> a(512), b(512);
    // The first block runs outside the count, so work done once at the start isn't held against
    // the steady rendering that follows.
    l.e->rechne(a.data(), b.data(), 512);
    const uint64_t vorher = qivtarn::gen::FtzSchutz::zustand();
    const size_t n = qiv::allokzaehler::zaehle([&] {
        for (int i = 0; i < 400; ++i) l.e->rechne(a.data(), b.data(), 512);
    });
    // The count says something only where the counter is active in this build; elsewhere the test
    // still checks the floating-point state.
    if (qiv::allokzaehler::wirkt()) {
        EXPECT_EQ(n, 0u);
    }
    EXPECT_EQ(qivtarn::gen::FtzSchutz::zustand(), vorher);
}

TEST(ClippetEngine, WildeEingabenBleibenEndlich)
{
    // Fixed start value of a 32-bit xorshift, so a failing run can be repeated. The state carries
    // on from run to run, which gives each of the 60 its own bytes; it must not be 0, as the
    // generator would then stay at 0.
    uint32_t x = 2463534242u;
    for (int lauf = 0; lauf < 60; ++lauf) {
        std::vector<uint8_t> b(3000);
        for (uint8_t& v : b) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            v = uint8_t(x >> 24);
        }
        EXPECT_TRUE(cltest::treibe(b.data(), b.size())) << lauf;
    }
}

// A finite value far outside a row (from a host or a fuzzer) is held to the
// row's range, so the integer conversions of preset loading, undo and glide
// never see it (the sanitizer build would stop on an overflowing one).
TEST(ClippetEngine, RiesigeWerteBleibenInDerZeile)
{
    for (float v : {3.40282e37f, -3.40282e37f, 1e10f}) {
        Lauf l;
        sechzehntel(l);
        for (int i = 0; i < l.e->anzahlParam(); ++i) {
            l.e->setzeParam(i, v);
            float w = 0;
            ASSERT_TRUE(l.e->leseParam(i, w));
            const qivtarn::ParamInfo* z = l.e->param(i);
            // The larger and the smaller of the two limits are taken, so the check doesn't depend
            // on the order in which a row lists them.
            EXPECT_EQ(w, v > 0 ? std::max(z->min, z->max) : std::min(z->min, z->max)) << z->id << " " << v;
        }
        l.e->setzeTransport(120.0, true);
        l.rendere(2000);
        l.e->ladePreset(1);
        l.rendere(2000);
        l.e->rueckgaengig();
        l.rendere(2000);
        float g = -1;
        ASSERT_TRUE(l.e->leseParam(l.e->paramIndex("g_gleiten"), g));
        EXPECT_LE(g, 8.0f);
        for (float x : l.L) ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(ClippetEngine, AbsurdesTempoHaengtNicht)
{
    for (double tempo : {1e300, 1e7, -5.0, double(NAN)}) {
        Lauf l;
        sechzehntel(l);
        l.e->setzeTransport(tempo, true);
        // What matters first is that this call returns: a tick period near zero, negative or not a
        // number must not trap the tick loop. The trigger on the first tick then shows that the
        // sequencer did start.
        l.rendere(4800, 1024);
        EXPECT_FALSE(l.ereignisse(0).empty()) << tempo;
    }
}

TEST(ClippetEngine, ZonenwerteAlleZwoelfTicks)
{
    Lauf l;
    sechzehntel(l);
    l.e->setzeTransport(120, true);
    // The change comes at sample 1000, when tick 8 was due. Ticks 9 to 11 pass without it, and
    // tick 12 at 12 * 125 = 1500 picks it up.
    l.rendere(1000);
    l.setze("a0_gsize", 200);
    l.setze("a0_vol", 50);
    l.rendere(3000);
    std::vector<Ereignis> neu;
    // Events of kind 4 were also recorded with the old values, so the new grain size of 200 picks
    // out those made after the change.
    for (const Ereignis& e : l.ereignisse(4))
        if (e.v[1] == 200) neu.push_back(e);
    ASSERT_FALSE(neu.empty());
    // Picked up on the first tick that is a multiple of 12 after the change.
    EXPECT_EQ(neu[0].tick, 12);
    EXPECT_EQ(neu[0].sample, 1500);
    EXPECT_DOUBLE_EQ(neu[0].v[0], 0.8 * 0.5);
}

TEST(ClippetEngine, NeuerAusloeserMachtDasAlteEndeUngueltig)
{
    // A held four-step cloud, retriggered by a key halfway: the first
    // cloud's end no longer stops the sound.
    for (bool taste : {false, true}) {
        Lauf l;
        sechzehntel(l);
        l.setze("a0_mode", 1);
        l.setze("a0_len", 1);
        l.setze("a0_s1_gate", 2);
        l.setze("a0_s1_pulse", 4);
        l.setze("g_tasten", 1);
        l.e->setzeTransport(120, true);
        l.rendere(12000);
        if (taste) {
            qivtarn::Note an;
            an.art = qivtarn::Note::An;
            an.hoehe = 60;
            an.staerke = 100;
            l.e->note(an, 0);
        }
        l.rendere(13000);
        bool endeBei24000 = false;
        for (const Ereignis& e : l.ereignisse(2)) endeBei24000 = endeBei24000 || e.sample == 24000;
        EXPECT_EQ(endeBei24000, !taste);
        // The key adds a start at 12000 to those at 0 and 24000. The sequencer keeps its own time,
        // so its next cloud still comes at 24000 even though the end planned for that sample is
        // void.
        EXPECT_EQ(l.ereignisse(1).size(), taste ? 3u : 2u);
    }
}
