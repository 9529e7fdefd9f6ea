// The Knottel engine on its own: key, transport, state text, the walk and its
// restarts, step timing synced and free, note ends, the host loop, capture and
// release of the loop, and the presets.
#include "Knottel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace knottel;

namespace {

// One MIDI event with its time made absolute: zeit is the sample count from position zero, not the
// offset within a block, so events from several blocks and several runs can be compared directly.
struct Ev {
    int64_t zeit;
    int status, d1, d2;
};

std::unique_ptr<KnottelKern> neu() { return std::make_unique<KnottelKern>(); }

// The map is walked in sorted order of the ids, so "lock" reaches the engine before "loop" however
// the caller writes them. An id can stand once per call; overriding an earlier value takes a
// second call.
void setze(KnottelKern& e, const std::map<std::string, float>& w)
{
    for (const auto& [id, v] : w) e.setzeParam(KnottelKern::paramIndex(id.c_str()), v);
}

// Plays from `start` samples at `tempo`, blocks of `block`, position following the samples.
std::vector<Ev> spiele(KnottelKern& e, int64_t proben, int block, double tempo = 120.0, int64_t start = 0,
                       int max = 2048)
{
    std::vector<Ev> aus;
    // Sized by the same max that is passed to holeMidiBlock as its limit; the two must stay equal
    // or the engine could write past the end.
    std::vector<Midi> puf(static_cast<size_t>(max));
    // Samples per quarter: at 48000 Hz and 120 bpm this is 24000, so a step of 6000 samples is a
    // quarter of a beat.
    const double spb = e.rate() * 60.0 / tempo;
    for (int64_t t = start; t < start + proben; t += block) {
        // The last block is cut to what remains: 24000 samples in blocks of 256 give 93 full
        // blocks and one of 192.
        const int n = int(std::min<int64_t>(block, start + proben - t));
        // The position is computed afresh from the sample time instead of being summed up, so
        // rounding does not build up over blocks, and a later call with a matching start carries
        // on seamlessly.
        e.setzeTransport(true, tempo, double(t) / spb, 4);
        const int k = e.holeMidiBlock(puf.data(), max, t, n);
        for (int i = 0; i < k; ++i) aus.push_back({ t + puf[size_t(i)].versatz, puf[size_t(i)].status,
                                                    puf[size_t(i)].daten1, puf[size_t(i)].daten2 });
    }
    return aus;
}

// Masks off the channel in the low four bits and leaves out velocity 0, which MIDI treats as a
// note-off.
std::vector<Ev> ons(const std::vector<Ev>& v)
{
    std::vector<Ev> r;
    for (const auto& e : v)
        if ((e.status & 0xF0) == 0x90 && e.d2 > 0) r.push_back(e);
    return r;
}

} // namespace

TEST(KnottelTonart, ErsterWertNullUndPeriodeUndA4)
{
    auto e = neu();
    const float c[] = { 0.0f, 300.0f, 700.0f };
    e->setzeTonart(62, c, 3, 1200.0f, 440.0);
    EXPECT_EQ(e->aktuelleTonart().anzahl, 3);
    EXPECT_FLOAT_EQ(e->aktuelleTonart().cents[1], 300.0f);
    // A period of 1 cent is not accepted, and 1200 applies. The A4 of 2000 Hz is taken and becomes
    // an offset in semitones: 12 * log2(2000 / 440) is about 26.21.
    e->setzeTonart(60, c, 3, 1.0f, 2000.0);
    EXPECT_DOUBLE_EQ(e->aktuelleTonart().periode, 1200.0);
    EXPECT_NEAR(e->aktuelleTonart().fein, 12.0 * std::log2(2000.0 / 440.0), 1e-12);
    e->setzeTransport(true, 100.0, 0.0, 3.0);
    // Zero for tempo and for beats per bar must not overwrite the last good values; a zero tempo
    // would otherwise end up in the step timing.
    e->setzeTransport(true, 0.0, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(e->holeTransport().tempo, 100.0);
    EXPECT_DOUBLE_EQ(e->holeTransport().schlaegeProTakt, 3.0);
}

TEST(KnottelZustand, LaenderStartCodes)
{
    auto e = neu();
    EXPECT_EQ(e->zustand(), "knottel1;0;0;");
    // The text holds a version tag, the loop length, the start step and then one code per loop
    // step. Loading it restores the loop but does not lock it, as lock is a parameter of its own.
    ASSERT_TRUE(e->setzeZustand("knottel1;3;16;2048,2084,2113"));
    EXPECT_EQ(e->loopLaenge(), 3);
    EXPECT_EQ(e->loopStart(), 16);
    EXPECT_EQ(e->loopCode(1), 2084);
    EXPECT_FALSE(e->gesperrt());
    EXPECT_EQ(e->zustand(), "knottel1;3;16;2048,2084,2113");
    // Among these are a length that does not match the number of codes, a code of 100001, another
    // version tag, a comma in place of a semicolon, a negative length and texts that end early.
    for (const char* schlecht : { "knottel1;33;0;1", "knottel1;2;0;5", "knottel1;1;0;100001", "knottel2;1;0;1",
                                  "knottel1;1,0;1", "knottel1;-1;0;", "", "knottel1;" })
        EXPECT_FALSE(e->setzeZustand(schlecht)) << schlecht;
    // A refused text must leave the previously loaded loop untouched, so parsing has to succeed
    // completely before anything is taken over.
    EXPECT_EQ(e->zustand(), "knottel1;3;16;2048,2084,2113");
    // Every cut of a good text is refused or read whole, never a crash.
    const std::string gut = "knottel1;3;16;2048,2084,2113";
    // Some cuts are still well formed: without its last digit the text ends in 211, which is again
    // three codes. The check therefore limits the length and does not demand a refusal.
    for (size_t n = 0; n < gut.size(); ++n) {
        auto f = neu();
        f->setzeZustand(gut.substr(0, n));
        EXPECT_LE(f->loopLaenge(), 3);
    }
    // With lock on the restored loop plays as it is, without a new capture.
    setze(*e, { { "lock", 1 } });
    const auto v = ons(spiele(*e, 48000, 256));
    EXPECT_TRUE(e->gesperrt());
    EXPECT_EQ(e->loopLaenge(), 3);
    ASSERT_FALSE(v.empty());
}

TEST(KnottelZustand, PresetLoestSchleifeUndNeuerFang)
{
    auto e = neu();
    ASSERT_TRUE(e->setzeZustand("knottel1;3;16;2048,2084,2113"));
    int taped = -1;
    for (int i = 0; i < KnottelKern::anzahlPresets(); ++i)
        if (KnottelKern::preset(i).name == "Taped Drift") taped = i;
    ASSERT_GE(taped, 0);
    // Loading a preset drops the restored loop at once. The new capture, asked for by the preset's
    // own lock value, waits for the next block.
    e->ladePreset(taped);
    EXPECT_EQ(e->loopLaenge(), 0);
    // A single block of 256 samples is enough for a loop of 24 steps, so the capture does not wait
    // until that many steps have been played.
    spiele(*e, 256, 256);
    EXPECT_TRUE(e->gesperrt());
    EXPECT_EQ(e->loopLaenge(), 24);
    // The command releases the lock and empties the loop immediately, without a block in between.
    e->extra("unlock", "");
    EXPECT_FALSE(e->gesperrt());
    EXPECT_EQ(e->loopLaenge(), 0);
}

TEST(KnottelWalk, EinTonUndKollaps)
{
    auto e = neu();
    // Below 3 the logistic map settles on the fixed point 1 - 1/r. For 2.8 that is about 0.643,
    // and 0.643 * 6 = 3.86 lands in step 3. The loop starts at k = 0, so the walk must already
    // have settled there.
    setze(*e, { { "chaos", 2.8f }, { "steps", 6 }, { "seed", 3 } });
    for (int64_t k = 0; k < 200; ++k) EXPECT_EQ(e->noteBei(k).stufe, 3) << k;
    Cfg c = e->cfg();
    // With r = 4 the value 0.5 maps to 1, then to 0, and stays at 0 for good. The hand-built walk
    // stands at exactly that point, with a matching signatur, and the next step must bring x back
    // into 0.3..0.7.
    c.r = 4.0;
    Walk w;
    w.gueltig = true;
    w.signatur = c.signatur;
    w.segment = 0;
    w.position = 0;
    w.x = 0.5;
    erzeuge(w, c, 1);
    EXPECT_GE(w.x, 0.3);
    EXPECT_LE(w.x, 0.7);
    EXPECT_DOUBLE_EQ(abbildung(4.0, 0.5), 1.0);
}

TEST(KnottelWalk, TapsUndBeat)
{
    auto e = neu();
    setze(*e, { { "chaos", 3.9f } });
    Cfg c = e->cfg();
    // Taps 0: the next register is the old one shifted with the threshold bit.
    Walk w;
    for (int64_t k = 0; k < 50; ++k) {
        // After the call w.reg still holds the register this step was made from, while
        // naechstesReg is its successor. The mask drops the top bit before the shift: 129 with b =
        // 1 becomes 3.
        const Schritt s = erzeuge(w, c, k);
        const int b = s.x > c.split ? 1 : 0;
        EXPECT_EQ(s.naechstesReg, ((w.reg & 0x7F) << 1) | b);
    }
    // With every tap set, the parity of the whole register is mixed into the new bit. Register 7
    // has three set bits, so its parity is 1; with b = 1 the new bit is 0 and the register becomes
    // 14.
    c.taps = 255;
    Walk w2;
    for (int64_t k = 0; k < 50; ++k) {
        const Schritt s = erzeuge(w2, c, k);
        const int b = s.x > c.split ? 1 : 0;
        EXPECT_EQ(s.naechstesReg, ((w2.reg & 0x7F) << 1) | (__builtin_parity(w2.reg) ^ b));
    }
    c.taps = 0;
    // At 1/1 the beat bit alternates with each step and flips the threshold bit on odd k: step 3
    // is inverted, step 4 is not.
    c.zaehler = 1;
    c.nenner = 1;
    Walk w3;
    for (int64_t k = 0; k < 50; ++k) {
        const Schritt s = erzeuge(w3, c, k);
        const int b = (s.x > c.split ? 1 : 0) ^ int(k & 1);
        EXPECT_EQ(s.naechstesReg & 1, b) << k;
    }
}

TEST(KnottelWalk, RueckwaertsUndNeustartUndWiederkehr)
{
    auto e = neu();
    setze(*e, { { "chaos", 3.9f }, { "seed", 17 } });
    const Cfg c = e->cfg();
    Walk w;
    Schritt a[64];
    for (int k = 0; k < 64; ++k) a[k] = erzeuge(w, c, k);
    // The logistic map has two possible predecessors for a value, so a step back means replaying
    // the walk forwards. x is compared exactly, without a tolerance, because the replay has to
    // take the same operations in the same order.
    const Schritt zurueck = erzeuge(w, c, 40);
    EXPECT_EQ(code(zurueck), code(a[40]));
    EXPECT_EQ(zurueck.x, a[40].x);
    // Renew 1 and L 64: every segment replays the first.
    for (int k = 0; k < 64; ++k) EXPECT_EQ(code(erzeuge(w, c, 64 * 5 + k)), code(a[k]));

    const uint64_t sig = c.signatur;
    // Each of these values shapes the walk itself, so changing it must change the signatur. A new
    // parameter that affects the walk belongs in this list.
    const std::map<std::string, float> neustart = { { "seed", 18 }, { "chaos", 3.8f }, { "thr", 40 }, { "taps", 5 },
                                                    { "beat", 3 },  { "span", 2 },     { "renew", 2 } };
    for (const auto& [id, v] : neustart) {
        auto f = neu();
        setze(*f, { { "chaos", 3.9f }, { "seed", 17 } });
        setze(*f, { { id, v } });
        EXPECT_NE(f->cfg().signatur, sig) << id;
    }
    // These values only affect how the walk is turned into notes. They must keep the signatur, so
    // that turning them during play does not restart the walk.
    const std::map<std::string, float> bleibt = { { "steps", 5 }, { "off", 2 }, { "octs", 3 }, { "dens", 50 },
                                                  { "gate", 30 }, { "vel", 20 }, { "acc", 10 } };
    for (const auto& [id, v] : bleibt) {
        auto f = neu();
        setze(*f, { { "chaos", 3.9f }, { "seed", 17 } });
        setze(*f, { { id, v } });
        EXPECT_EQ(f->cfg().signatur, sig) << id;
    }
}

TEST(KnottelTakt, SynchronUndFrei)
{
    auto e = neu();
    EXPECT_EQ(e->cfg().L, 64);
    // Four seconds at 120 bpm are 192000 samples, or 32 steps of 6000.
    const auto v = spiele(*e, 48000 * 4, 256);
    // 36 controllers first, at offset 0.
    ASSERT_GE(v.size(), 36u);
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(v[size_t(i)].zeit, 0);
        EXPECT_EQ(v[size_t(i)].status & 0xF0, 0xB0);
    }
    const auto n = ons(v);
    ASSERT_GT(n.size(), 10u);
    for (const auto& x : n) EXPECT_EQ(x.zeit % 6000, 0);
    EXPECT_EQ(n.size(), 32u); // density 100: every step of four seconds
    // A new note on a channel ends the one before at its time at the latest.
    std::map<int, int64_t> offen;
    // The order of events counts here, not just their times: when an end and a start share a
    // sample, the note-off has to come first, or the channel still counts as taken.
    for (const auto& x : v) {
        const int ch = x.status & 0x0F;
        if ((x.status & 0xF0) == 0x90) {
            EXPECT_EQ(offen.count(ch), 0u) << "channel " << ch << " at " << x.zeit;
            offen[ch] = x.zeit;
        } else if ((x.status & 0xF0) == 0x80) {
            offen.erase(ch);
        }
    }

    for (double tempo : { 90.0, 150.0 }) {
        auto f = neu();
        // Free running at 4 steps a second gives 48000 / 4 = 12000 samples per step whatever the
        // tempo, hence 12 notes in three seconds at both 90 and 150 bpm.
        setze(*f, { { "sync", 1 }, { "free", 4 } });
        const auto m = ons(spiele(*f, 48000 * 3, 256, tempo));
        ASSERT_EQ(m.size(), 12u);
        for (size_t i = 0; i < m.size(); ++i) EXPECT_EQ(m[i].zeit, int64_t(i) * 12000);
    }
}

TEST(KnottelTakt, HostSchleife)
{
    auto e = neu();
    // With a long gate a note is still held when the wrap arrives, and it has to be ended exactly
    // there.
    setze(*e, { { "gate", 200 } });
    // Loop 0..2 quarters: the block holding sample 48000 wraps there.
    e->setzeSchleife(true, 0.0, 2.0);
    std::vector<Midi> puf(2048);
    std::vector<Ev> alle;
    double pos = 0.0;
    // 48000 is not a multiple of 512. The block from 47616 contains the wrap at offset 384, and
    // the engine has to find it itself, since the position is reported just at block starts.
    for (int64_t t = 0; t < 48000 + 2560; t += 512) {
        e->setzeTransport(true, 120.0, pos, 4);
        const int k = e->holeMidiBlock(puf.data(), 2048, t, 512);
        for (int i = 0; i < k; ++i) alle.push_back({ t + puf[size_t(i)].versatz, puf[size_t(i)].status,
                                                     puf[size_t(i)].daten1, puf[size_t(i)].daten2 });
        pos += 512.0 / 24000.0;
        // The overshoot is kept: the block after the wrap starts at sample 48128 and so reports
        // 128 samples into the loop, not its beginning.
        if (pos > 2.0) pos -= 2.0;
    }
    bool offAmWrap = false;
    std::vector<int64_t> nachWrap;
    for (const auto& x : alle) {
        if ((x.status & 0xF0) == 0x80 && x.zeit == 48000) offAmWrap = true;
        if ((x.status & 0xF0) == 0x90 && x.zeit >= 48000) nachWrap.push_back(x.zeit);
    }
    EXPECT_TRUE(offAmWrap);
    ASSERT_FALSE(nachWrap.empty());
    EXPECT_EQ(nachWrap.front(), 48000);
    // No note still sounding beyond the wrap from before it.
    int klingend = 0;
    // Starts minus ends up to and including sample 48000; a held note that was not closed at the
    // wrap would raise the count above one.
    for (const auto& x : alle) {
        if (x.zeit > 48000) break;
        if ((x.status & 0xF0) == 0x90) ++klingend;
        if ((x.status & 0xF0) == 0x80) --klingend;
    }
    EXPECT_LE(klingend, 1); // only the note started at the wrap itself
}

TEST(KnottelSperre, FangenWiederholenLoesen)
{
    auto frei = neu();
    setze(*frei, { { "chaos", 3.9f }, { "seed", 29 } });
    // Reference run with the same chaos and seed but without lock; it shows what the engine plays
    // at each step if it is left alone.
    const auto ohne = ons(spiele(*frei, 48000 * 4, 256));

    auto e = neu();
    setze(*e, { { "chaos", 3.9f }, { "seed", 29 } });
    auto a = spiele(*e, 48000, 256);
    setze(*e, { { "lock", 1 }, { "loop", 8 } });
    // Carries on at sample 48000, which is step 8. That is where the lock takes effect, so
    // loopStart is 8 and the loop holds steps 0 to 7.
    auto b = spiele(*e, 48000, 256, 120.0, 48000);
    ASSERT_TRUE(e->gesperrt());
    EXPECT_EQ(e->loopStart(), 8);
    // The locked steps repeat the eight before the capture point, in order.
    const auto nb = ons(b);
    const auto na = ons(a);
    ASSERT_EQ(na.size(), 8u);
    ASSERT_EQ(nb.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(nb[i].d1, na[i].d1) << i;
    setze(*e, { { "lock", 0 } });
    // Sample 96000 is step 16. After the release the notes must match the reference from its index
    // 16 on: the walk follows the song position and is not held back by the time spent locked.
    const auto c = ons(spiele(*e, 48000 * 2, 256, 120.0, 96000));
    EXPECT_FALSE(e->gesperrt());
    ASSERT_EQ(c.size(), 16u);
    for (size_t i = 0; i < c.size(); ++i) {
        EXPECT_EQ(c[i].zeit, ohne[16 + i].zeit);
        EXPECT_EQ(c[i].d1, ohne[16 + i].d1);
    }
}

TEST(KnottelPresets, NamenZeilenSaatenKlang)
{
    ASSERT_EQ(KnottelKern::anzahlPresets(), 69);
    const char* namen[] = { "Init", "One Note", "Ping Pong", "Four Square", "Bounce 8th", "Quad Bass", "Tick Tock",
                            "Pendulum", "Wide Pair", "Bifurcate", "Eight Way", "Sixteen", "Brink", "Window",
                            "Three Cycle", "Fragile", "Hairline", "Free Fall", "Drift Walk", "Open Field",
                            "Slow Roam", "Dark Roam", "Sky Roam", "Restless", "Long Memory", "Fold Back",
                            "Echo Bits", "Long Cycle", "Tap Dance", "Spiral", "Twist", "Thin Ice", "Full Loop",
                            "Two Clocks", "Three Against Two", "Polymeter", "Slow Gears", "Fifths", "Gear Train",
                            "Quarter Pulse", "Odd Meter", "Sub Loop", "Rubber", "Stalker", "Low Knottel", "Chug",
                            "Heavy Cycle", "Rolling Root", "Gutter", "Glass Line", "Spark", "Bright Walk",
                            "Bell Cycle", "Wire", "Falling Stars", "Tin Whistle", "Held Tone", "Few Drops", "Rain",
                            "Dust", "Half Time", "Breath", "Stutter Gaps", "Frozen Walk", "Sixteen Frozen",
                            "Short Hold", "Odd Loop", "Slow Freeze", "Taped Drift" };
    const char* kat[] = { "Loop", "Edge", "Wander", "Shift", "Beat", "Bass", "Lead", "Sparse", "Locked" };
    // The counts add up to 69 and i runs on across the categories, so index 9, "Bifurcate", is the
    // first entry of "Edge". Moving a preset shifts the numbers that programs are chosen by.
    const int proKat[] = { 9, 8, 8, 8, 8, 8, 8, 6, 6 };
    int i = 0;
    for (int k = 0; k < 9; ++k)
        for (int j = 0; j < proKat[k]; ++j, ++i) {
            EXPECT_EQ(KnottelKern::preset(i).name, namen[i]);
            EXPECT_EQ(KnottelKern::preset(i).kategorie, kat[k]);
        }
    // The telling rows, every other value at its default.
    const std::map<std::string, std::map<std::string, float>> tell = {
        { "Init", {} },
        { "One Note", { { "chaos", 2.8f }, { "steps", 6 }, { "seed", 3 } } },
        { "Bifurcate", { { "chaos", 3.55f }, { "steps", 8 }, { "seed", 2 }, { "rate", 4 } } },
        { "Three Cycle", { { "chaos", 3.835f }, { "steps", 9 }, { "seed", 43 }, { "rate", 4 }, { "octs", 2 } } },
        { "Slow Roam", { { "chaos", 3.85f }, { "steps", 6 }, { "seed", 71 }, { "rate", 0 }, { "span", 8 } } },
        { "Long Memory",
          { { "chaos", 3.7f }, { "steps", 8 }, { "seed", 89 }, { "rate", 4 }, { "span", 16 }, { "renew", 0 } } },
        { "Full Loop",
          { { "chaos", 3.2f }, { "taps", 255 }, { "steps", 11 }, { "seed", 131 }, { "rate", 4 }, { "octs", 3 } } },
        { "Three Against Two",
          { { "chaos", 3.2f }, { "beat", 9 }, { "steps", 8 }, { "seed", 139 }, { "rate", 4 }, { "octs", 2 } } },
        { "Low Knottel",
          { { "chaos", 3.9f }, { "steps", 7 }, { "seed", 193 }, { "rate", 4 }, { "reg", -2 }, { "octs", 2 },
            { "taps", 3 }, { "gate", 55 } } },
        { "Dust",
          { { "chaos", 3.99f }, { "steps", 14 }, { "seed", 277 }, { "rate", 6 }, { "dens", 20 }, { "reg", 1 },
            { "octs", 3 }, { "gate", 30 } } },
        { "Held Tone",
          { { "chaos", 3.2f }, { "steps", 9 }, { "seed", 263 }, { "rate", 0 }, { "reg", 1 }, { "octs", 2 },
            { "gate", 150 } } },
        { "Taped Drift",
          { { "chaos", 3.95f }, { "steps", 11 }, { "seed", 337 }, { "rate", 4 }, { "lock", 1 }, { "loop", 24 },
            { "taps", 3 }, { "octs", 2 } } },
    };
    int gefunden = 0;
    std::set<float> saaten;
    std::set<std::vector<float>> zeilen;
    for (int p = 0; p < 69; ++p) {
        const Preset& pr = KnottelKern::preset(p);
        // insert reports false for a value already in the set, so two presets sharing a seed fail
        // here, with the name of the later one.
        EXPECT_TRUE(saaten.insert(pr.werte[pSeed]).second) << pr.name;
        EXPECT_TRUE(zeilen.insert(pr.werte).second) << pr.name;
        const auto it = tell.find(pr.name);
        if (it != tell.end()) {
            ++gefunden;
            for (int k = 0; k < kAnzahlParam; ++k) {
                const auto w = it->second.find(kInfo[k].id);
                // A parameter missing from the row above is expected at its default, so a stray
                // extra value in a listed preset fails as well as a wrong one.
                EXPECT_FLOAT_EQ(pr.werte[size_t(k)], w == it->second.end() ? kInfo[k].start : w->second)
                    << pr.name << " " << kInfo[k].id;
            }
        }
        auto e = neu();
        e->ladePreset(p);
        EXPECT_FALSE(ons(spiele(*e, 48000 * 8, 512)).empty()) << pr.name; // four bars at 120
    }
    // Guards the lookup by name: a renamed preset would otherwise skip its value check without a
    // failure.
    EXPECT_EQ(gefunden, 12);
}

TEST(KnottelAnzeige, Form)
{
    auto e = neu();
    // 24000 samples are one quarter at 120 bpm, or four steps of 6000, which fits the n of 4
    // below.
    spiele(*e, 24000, 256);
    const std::string j = e->anzeigeJson();
    // rfind from position 0 can match at the very start and nowhere else, which makes it a test
    // for the prefix.
    EXPECT_EQ(j.rfind("{\"x\":", 0), 0u);
    EXPECT_NE(j.find("\"n\":4,"), std::string::npos) << j;
    EXPECT_NE(j.find("\"lock\":0,\"L\":0,\"cap\":[],\"sc\":[0.00,200.00,400.00,500.00,700.00,900.00,1100.00],"
                     "\"per\":1200.00,\"bpm\":120.00,\"vpt\":4.00}"),
              std::string::npos)
        << j;
}
