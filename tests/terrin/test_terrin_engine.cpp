// The Terrin engine on its own: parameter storing and snaps, line, state and
// commands, the input ring, display, figure geometry, motif, figure and ground
// notes, pitch and block rendering, and every preset.
#include "Terrin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using terrin::TerrinKern;

// Copies the 16 line entries out as int, so that they compare with plain lists and gtest prints
// them as numbers rather than as characters.
std::vector<int> linie(const TerrinKern& e)
{
    int8_t l[16];
    e.holeLinie(l);
    return std::vector<int>(l, l + 16);
}

// One MIDI event with its time in samples on the engine's running clock, not as an offset in a
// block, so that events from different blocks can be compared and sorted into beats. The low
// nibble of status holds the channel counted from 0: 0x99 is a note-on on channel 10.
struct Ev {
    int64_t zeit;
    int status, d1, d2;
};

// Renders `bloecke` blocks of `n` at 120 bpm from beat `start`, 4/4.
std::vector<Ev> spiele(TerrinKern& e, int bloecke, int n = 256, double start = 0.0, int64_t t0 = 0, int max = 2048)
{
    // The buffer holds 2048 events whatever max says, so a caller may lower max but must not raise
    // it.
    std::vector<muster::Ereignis> aus(2048);
    std::vector<Ev> alle;
    for (int b = 0; b < bloecke; ++b) {
        const int64_t t = t0 + int64_t(b) * n;
        // The position is worked out anew from the sample time, so no rounding error piles up over
        // many blocks. At 48 kHz and 120 bpm a beat lasts 24000 samples: block 10 of 4800 samples
        // begins at beat start + 2.
        e.setzeTransport(true, 120, start + double(t - t0) / 24000.0, 4);
        const int k = e.holeMidiBlock(aus.data(), max, t, n);
        for (int i = 0; i < k; ++i)
            alle.push_back(Ev { t + aus[size_t(i)].versatz, aus[size_t(i)].status, aus[size_t(i)].daten1,
                                aus[size_t(i)].daten2 });
    }
    return alle;
}

// Keeps the real note-ons only: status 0x9n with velocity 0 means note-off in MIDI and is left
// out. kanal is the low nibble, 0 to 15, and a negative value takes all channels.
std::vector<Ev> noteOns(const std::vector<Ev>& v, int kanal = -1)
{
    std::vector<Ev> r;
    for (const Ev& x : v)
        if ((x.status & 0xF0) == 0x90 && x.d2 > 0 && (kanal < 0 || (x.status & 15) == kanal)) r.push_back(x);
    return r;
}

std::string json(const TerrinKern& e) { return e.anzeigeJson(); }

// Cuts the raw text of one value out of the JSON line without parsing it. The bracket depth keeps
// commas inside an array from ending the value, so "line" comes back whole as [0,2,4,...]. A
// missing key gives "?", which no expected value equals. It takes the first place where the key
// occurs and does not count nested braces.
std::string feld(const std::string& j, const std::string& key)
{
    const auto p = j.find("\"" + key + "\":");
    if (p == std::string::npos) return "?";
    // The 3 skips the two quotes and the colon around the key.
    const auto a = p + key.size() + 3;
    auto b = a;
    int tiefe = 0;
    while (b < j.size() && (tiefe > 0 || (j[b] != ',' && j[b] != '}'))) {
        if (j[b] == '[') ++tiefe;
        if (j[b] == ']') --tiefe;
        ++b;
    }
    return j.substr(a, b - a);
}

} // namespace

TEST(TerrinEngine, ParameterUndSchnappen)
{
    TerrinKern e;
    // Parameters 0 and 1 snap to a list of steps, and a value halfway between two goes to the
    // lower: 3 becomes 2, 6 becomes 4, and for parameter 1 the value 12 becomes 8. Otherwise the
    // nearest wins, as with 7 to 8. Whole-number parameters round halves away from zero, so 90.5
    // gives 91 and -2.5 gives -3. Parameter 3 is continuous and keeps 12.34.
    struct Fall {
        int i;
        float v, erwartet;
    } faelle[] = { { 0, 3, 2 },     { 0, 7, 8 },      { 0, 5, 4 },        { 0, 6, 4 },    { 1, 2, 0 },
                   { 1, 13, 16 },   { 1, 3, 4 },      { 1, 6, 4 },        { 1, 12, 8 },   { 0, 0, 1 },
                   { 3, 12.34f, 12.34f }, { 6, 90.5f, 91 }, { 8, -2.5f, -3 }, { 17, 0.7f, 1 } };
    for (const Fall& f : faelle) {
        e.setzeParam(f.i, f.v);
        EXPECT_FLOAT_EQ(e.wert(f.i), f.erwartet) << f.i << " " << f.v;
    }
    // The values left by the cases above are the reference: an index out of range, NaN and
    // infinity must each be dropped without touching any parameter.
    std::vector<float> vorher;
    for (int i = 0; i < terrin::kAnzahlParam; ++i) vorher.push_back(e.wert(i));
    e.setzeParam(18, 1);
    e.setzeParam(-1, 1);
    e.setzeParam(4, std::nanf(""));
    e.setzeParam(4, INFINITY);
    for (int i = 0; i < terrin::kAnzahlParam; ++i) EXPECT_EQ(e.wert(i), vorher[size_t(i)]) << i;
    EXPECT_FALSE(TerrinKern::istGanz(3));
    EXPECT_TRUE(TerrinKern::istGanz(16));
    EXPECT_TRUE(TerrinKern::istGanz(17));
    EXPECT_TRUE(TerrinKern::istGanz(0));
    EXPECT_FALSE(TerrinKern::istGanz(15));
    // An index outside the phrase table is held to its ends: -3 reads like 0, and 99 reads like 7.
    EXPECT_EQ(terrin::phraseWert(-3), 0.0);
    EXPECT_EQ(terrin::phraseWert(7), 4.0);
    EXPECT_EQ(terrin::phraseWert(99), 4.0);
    EXPECT_EQ(terrin::grundSchritt(3), 0.125);
    EXPECT_STREQ(TerrinKern::paramInfo(99).id, "src");
}

TEST(TerrinEngine, LinieZustandUndBefehle)
{
    TerrinKern e;
    EXPECT_EQ(e.zustand(), "terrin1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0");
    const uint32_t v0 = e.linienVersion();
    EXPECT_EQ(v0, 1u);
    // Entries are held to -24..24, so -30 becomes -24 and 40 becomes 24. The exception is 99,
    // which marks a rest and must survive unchanged.
    e.extra("line", "5,99,-30,40,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(linie(e), (std::vector<int> { 5, 99, -24, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(e.linienVersion(), v0 + 1);
    // Fifteen numbers instead of sixteen, then a command name in the wrong case: both are ignored
    // as a whole. The version must stand still, since it counts accepted changes of the line.
    e.extra("line", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");
    e.extra("Line", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");
    EXPECT_EQ(e.linienVersion(), v0 + 1);
    EXPECT_EQ(linie(e)[0], 5);

    EXPECT_TRUE(e.setzeZustand("terrin1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0"));
    EXPECT_EQ(e.zustand(), "terrin1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0");
    // Taken after the accepted load, so that the three refusals below are measured on their own:
    // an entry of 100, a foreign tag and a short list. An entry of -99 or 30 is not refused but
    // held to the range, as the load after them shows.
    const uint32_t v1 = e.linienVersion();
    EXPECT_FALSE(e.setzeZustand("terrin1;0,2,4,100,0,0,0,0,0,0,0,0,0,0,0,0"));
    EXPECT_FALSE(e.setzeZustand("pursel1;1,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0"));
    EXPECT_FALSE(e.setzeZustand("terrin1;1,2,4"));
    EXPECT_EQ(e.linienVersion(), v1);
    EXPECT_TRUE(e.setzeZustand("terrin1;-99,99,30,2,0,0,0,0,0,0,0,0,0,0,0,0"));
    EXPECT_EQ(linie(e)[0], -24);
    EXPECT_EQ(linie(e)[1], 99);
    EXPECT_EQ(linie(e)[2], 24);
    // Every cut of a good text is either taken whole or refused.
    const std::string gut = "terrin1;3,2,4,2,0,1,0,0,0,0,0,0,0,0,0,7";
    // k stops short of the full length, and the last entry has a single digit, so no prefix holds
    // sixteen values and each must be refused. A fresh engine per cut makes the default line
    // visible again: a load that wrote some entries before failing would show up in zustand().
    for (size_t k = 0; k < gut.size(); ++k) {
        TerrinKern f;
        const bool ok = f.setzeZustand(gut.substr(0, k));
        EXPECT_FALSE(ok) << k;
        EXPECT_EQ(f.zustand(), "terrin1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0");
    }

    // The offset is wrapped into one octave above 60: -3 becomes 9, hence root 69. With following
    // switched off the offset 5 has no effect and the root is 60 again.
    e.setzeFolge(true, -3);
    EXPECT_EQ(e.aktuelleTonart().grund, 69);
    e.setzeFolge(false, 5);
    EXPECT_EQ(e.aktuelleTonart().grund, 60);
}

TEST(TerrinEngine, EingangsRing)
{
    TerrinKern e;
    e.midiEin(100, 0x90, 60, 0);   // velocity 0
    e.midiEin(100, 0x80, 60, 64);  // note-off
    e.midiEin(100, 0xB0, 60, 64);  // controller
    EXPECT_EQ(e.eingangsZahl(), 0u);
    e.midiEin(100, 0x93, 61, 64);
    e.midiEin(99, 0x90, 62, 64);   // older than the newest
    e.midiEin(100, 0x90, 63, 64);  // same time is fine
    EXPECT_EQ(e.eingangsZahl(), 2u);
    // These 68 messages join the 2 already taken. The count goes on to 70 although the ring keeps
    // fewer, so it is a running total and not a fill level.
    for (int i = 0; i < 68; ++i) e.midiEin(200 + i, 0x90, i, 64);
    EXPECT_EQ(e.eingangsZahl(), 70u);
    // The index counts from the first accepted message, and the newest 64 can still be read: 6 to
    // 69. Entry 2 came from i = 0, so entry k holds note k - 2, for example note 4 at k = 6.
    for (uint32_t k = 6; k < 70; ++k) EXPECT_EQ(e.eingang(k).note, int(k) - 2) << k;
    // A prepare restarts the sample clock: the ring starts again too.
    e.leeren();
    EXPECT_EQ(e.eingangsZahl(), 0u);
    // Time 5 lies far before the 267 of the last message. It is accepted only if leeren has also
    // forgotten the newest time, not just the count.
    e.midiEin(5, 0x90, 70, 64);
    EXPECT_EQ(e.eingangsZahl(), 1u);
}

TEST(TerrinEngine, AnzeigeFrischUndAngehalten)
{
    TerrinKern e;
    const std::string j = json(e);
    // rfind with start position 0 can match only at the very beginning, so this is a test for the
    // prefix.
    EXPECT_EQ(j.rfind("{\"lv\":1,", 0), 0u) << j;
    EXPECT_EQ(feld(j, "D"), "16.0000");
    EXPECT_EQ(feld(j, "p"), "4.0000");
    EXPECT_EQ(feld(j, "g"), "2.0000");
    // With three phrases and two gaps the lengths add up to the whole figure: 3 * 4 + 2 * 2 = 16
    // beats.
    EXPECT_EQ(feld(j, "ph"), "-1.00000");
    // Before any block has been rendered there is no position inside a figure, and the phase reads
    // -1.
    EXPECT_EQ(feld(j, "left"), "0.0000");
    EXPECT_EQ(feld(j, "vpt"), "4.00");
    EXPECT_EQ(feld(j, "man"), "0");
    EXPECT_EQ(feld(j, "line"), "[0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0]");
    EXPECT_EQ(feld(j, "sc"), "[0.00,200.00,400.00,500.00,700.00,900.00,1100.00]");
    EXPECT_EQ(feld(j, "per"), "1200.00");
    EXPECT_EQ(feld(j, "bpm"), "120.00");
    // Playing at beat 20: the figure 16..32, 0.25 of it done, 12 beats left.
    std::vector<muster::Ereignis> aus(2048);
    // The display shows what the last rendered block saw, so the transport is set and a block
    // rendered before reading it. The phase is (20 - 16) / 16.
    e.setzeTransport(true, 120, 20.0, 4);
    e.holeMidiBlock(aus.data(), 2048, 0, 256);
    const std::string k = json(e);
    EXPECT_EQ(feld(k, "ph"), "0.25000") << k;
    EXPECT_EQ(feld(k, "left"), "12.0000");
    // A request makes a pending manual figure 21..24 ... and the display shows it.
    e.extra("terrin", "");
    // The position moves on by exactly the 256 samples just rendered, so the engine sees steady
    // playing and not a jump.
    e.setzeTransport(true, 120, 20.0 + 256 / 24000.0, 4);
    e.holeMidiBlock(aus.data(), 2048, 256, 256);
    const std::string m = json(e);
    EXPECT_EQ(feld(m, "man"), "1") << m;
    EXPECT_EQ(feld(m, "D"), "15.0000"); // 21 .. 36
}

// Checks where figures lie and how they divide, without rendering. Times are in beats; the 4
// handed to autoGeste and inGeste is the number of beats in a bar.
TEST(TerrinEngine, FigurenGeometrie)
{
    TerrinKern e;
    const terrin::Geste f = e.bauGeste(0, 16, 1);
    ASSERT_TRUE(f.valid);
    EXPECT_DOUBLE_EQ(f.p, 4.0);
    EXPECT_DOUBLE_EQ(f.g, 2.0);
    // A figure without length is marked invalid and not divided.
    EXPECT_FALSE(e.bauGeste(4, 4, 1).valid);
    // Phrase 7 asks for 4 beats each, but three of them do not fit into a figure of 4 beats. The
    // phrases shrink to 4/3 and the gaps vanish.
    e.setzeParam(terrin::pPhrase, 7);
    const terrin::Geste h = e.bauGeste(0, 4, 1);
    EXPECT_NEAR(h.p, 4.0 / 3.0, 1e-12);
    EXPECT_EQ(h.g, 0.0);
    e.setzeParam(terrin::pPhrase, 0);
    // every 8, terrin 4: figures 16..32, 48..64.
    EXPECT_EQ(e.autoGeste(0, 4).start, 16.0);
    // The arrival ends each period: eight bars are 32 beats, so figure 0 ends at 32 and figure 1
    // at 64, and each starts 16 beats earlier. The end beat itself still counts as inside, because
    // the arrival sounds there.
    EXPECT_EQ(e.autoGeste(0, 4).end, 32.0);
    EXPECT_EQ(e.autoGeste(1, 4).start, 48.0);
    EXPECT_TRUE(e.inGeste(16, 4));
    EXPECT_TRUE(e.inGeste(32, 4));
    EXPECT_FALSE(e.inGeste(33, 4));
    EXPECT_FALSE(e.inGeste(15.9, 4));
    // every 4 with terrin 8: four bars, back to back.
    e.setzeParam(terrin::pEvery, 4);
    // Eight bars would overlap the figure before, so the length is cut to the period of 16 beats:
    // figure 2 runs from 32 to 48.
    e.setzeParam(terrin::pTerrin, 8);
    EXPECT_EQ(e.autoGeste(2, 4).start, 32.0);
    EXPECT_EQ(e.autoGeste(2, 4).end, 48.0);
    e.setzeParam(terrin::pEvery, 0);
    EXPECT_FALSE(e.autoGeste(2, 4).valid);

    // A manual figure starts on the next whole beat, or at once if the position is whole, and ends
    // on a bar line counted from the bar of its start. From 13.2 it starts at 14, in the bar that
    // begins at 12, and two bars later is 20. With bars of 3.5 beats, start 3 has only half a beat
    // left to the line at 3.5, and the end expected is the next line, 7.
    struct Anfrage {
        double pos, vpt;
        int terrin;
        double s, e;
    } faelle[] = { { 13.2, 4, 2, 14, 20 }, { 19.5, 4, 1, 20, 24 }, { 2.5, 3.5, 1, 3, 7 }, { 16, 4, 1, 16, 20 } };
    for (const Anfrage& a : faelle) {
        e.setzeParam(terrin::pTerrin, float(a.terrin));
        const terrin::Geste m = e.manuelleGeste(a.pos, a.vpt);
        EXPECT_EQ(m.start, a.s) << a.pos;
        EXPECT_EQ(m.end, a.e) << a.pos;
        // Manual figures carry ids above one million.
        EXPECT_GE(m.id, 1000001);
    }
}

TEST(TerrinEngine, MotivAusGespieltenNoten)
{
    TerrinKern e;
    e.setzeParam(terrin::pSrc, 1);
    e.setzeRate(48000);
    e.setzeTransport(true, 120, 0, 4);
    std::vector<muster::Ereignis> aus(2048);
    // Without a rendered block the engine has no link between beats and sample times. This one
    // ties them together, so beat 16 falls on sample 16 * 24000 = 384000 and played notes can be
    // sorted into before and after the figure.
    e.holeMidiBlock(aus.data(), 2048, 0, 16); // anchors beat 0 at sample 0
    const terrin::Geste f = e.bauGeste(16, 32, 0); // starts at sample 384000
    terrin::TerrinKern::Motiv m;
    // One note only: the line.
    e.midiEin(1000, 0x90, 59, 90);
    // A single played note is too little for a motif, so the five steps of the default line are
    // used: 0, 2, 4, 2, 0.
    e.holeMotiv(f, m);
    EXPECT_EQ(m.count, 5);
    EXPECT_EQ(m.degrees[1], 2);
    e.midiEin(2000, 0x90, 62, 90);
    e.midiEin(3000, 0x90, 90, 90);
    e.midiEin(384000, 0x90, 20, 90); // not before the figure
    // The call before left a valid motif for this figure, and it would be returned again as it is.
    // Clearing the flag forces a new one from the played notes.
    m.valid = false;
    e.holeMotiv(f, m);
    ASSERT_EQ(m.count, 3);
    // The expected numbers are the note minus 60: 59 gives -1, 62 gives 2, and 90 would give 30
    // but is held at 24. The note at sample 384000 is missing, since only times before the start
    // count.
    EXPECT_EQ(m.degrees[0], -1);
    EXPECT_EQ(m.degrees[1], 2);
    EXPECT_EQ(m.degrees[2], 24);
    // With fewer steps than played notes the newest ones stay: 59 drops out.
    e.setzeParam(terrin::pSteps, 2);
    m.valid = false;
    e.holeMotiv(f, m);
    ASSERT_EQ(m.count, 2);
    EXPECT_EQ(m.degrees[0], 2);
    EXPECT_EQ(m.degrees[1], 24);
    // A cached motif stays for the same figure.
    e.midiEin(390000, 0x90, 30, 90);
    e.holeMotiv(f, m);
    EXPECT_EQ(m.degrees[0], 2);
}

namespace {

// Only the figure: no ground; every 8, terrin 4, 120 bpm from beat 0.
std::vector<Ev> nurFigur(TerrinKern& e, int bloecke = 160)
{
    // The ground is switched off on the caller's engine and stays off.
    e.setzeParam(terrin::pGround, 0);
    // A block of 4800 samples is a fifth of a beat, so 160 blocks end just before beat 32. A
    // caller who wants the arrival there must ask for at least 161.
    return spiele(e, bloecke, 4800);
}

} // namespace

TEST(TerrinEngine, FigurNotenUndAnkunft)
{
    TerrinKern e;
    // Density 0 leaves only the first note of each phrase, and build 0 keeps the velocity level
    // through the figure, so times and velocities below can be given exactly.
    e.setzeParam(terrin::pDens, 0);
    e.setzeParam(terrin::pBuild, 0);
    // 16 s = 32 beats: the first figure 16..32 (arrival at 32 is in the next block)
    // The arrival of the figure before, at beat 0, left aside.
    auto ons = noteOns(nurFigur(e, 161));
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(ons[0].zeit, 0);
    ons.erase(ons.begin());
    // First notes of three phrases at 16, 22, 28 and the arrival at 32.
    ASSERT_EQ(ons.size(), 4u);
    EXPECT_EQ(ons[0].zeit, 16 * 24000);
    EXPECT_EQ(ons[1].zeit, 22 * 24000);
    EXPECT_EQ(ons[2].zeit, 28 * 24000);
    EXPECT_EQ(ons[3].zeit, 32 * 24000);
    EXPECT_EQ(ons[3].status, 0x99);
    EXPECT_EQ(ons[3].d1, 60); // last line entry 0
    // Velocity: 90 with a quarter accent; the arrival with the full one.
    EXPECT_EQ(ons[0].d2, int(std::lround(90 + 37 * 0.7 / 4)));
    // The 37 is the room from velocity 90 up to 127. The arrival gets 90 + 25.9, rounded to 116;
    // the first note of a phrase gets 90 + 6.475, rounded to 96.
    EXPECT_EQ(ons[3].d2, int(std::lround(90 + 37 * 0.7)));

    // A rest in the last place still plays the arrival on degree 2 * rise.
    TerrinKern r;
    r.extra("line", "0,2,4,2,99,0,0,0,0,0,0,0,0,0,0,0");
    r.setzeParam(terrin::pRise, 1);
    const auto ro = noteOns(nurFigur(r, 161));
    ASSERT_FALSE(ro.empty());
    EXPECT_EQ(ro.back().status, 0x99);
    // Rise 1 makes it degree 2, which is E in C major: note 64.
    EXPECT_EQ(ro.back().d1, 64);

    // All rests: only the arrival note.
    TerrinKern p;
    p.extra("line", "99,99,99,99,99,99,99,99,99,99,99,99,99,99,99,99");
    // The ground is on here, which is why spiele is called directly: nurFigur would switch it off.
    // The ground reads the same line, so the rests must silence it too.
    p.setzeParam(terrin::pGround, 60);
    const auto po = noteOns(spiele(p, 161, 4800));
    ASSERT_EQ(po.size(), 2u); // beats 0 and 32
    EXPECT_EQ(po[1].status, 0x99);
    EXPECT_EQ(po[1].zeit, 32 * 24000);
}

TEST(TerrinEngine, PhraseSiebenImKurzenFigur)
{
    // phrase 4 beats in a 4-beat figure: p 4/3, no gap; the first two phrases
    // lose their last note, the arrival still plays.
    TerrinKern e;
    // Three steps across a phrase of 4/3 beats put notes at 0, 2/3 and 4/3. The third falls on the
    // first note of the next phrase, and the one already there must not sound twice.
    e.setzeParam(terrin::pPhrase, 7);
    e.setzeParam(terrin::pTerrin, 1);
    e.setzeParam(terrin::pEvery, 4);
    e.setzeParam(terrin::pSteps, 3);
    const auto ons = noteOns(nurFigur(e, 81)); // beats 0..16.2: figures ending at 16 and its arrival
    std::vector<int64_t> zeiten;
    for (const Ev& x : ons)
        if (x.zeit >= 12 * 24000 && x.zeit <= 16 * 24000) zeiten.push_back(x.zeit);
    // phrases at 12, 12+4/3, 12+8/3 with notes every 2/3 beat; arrival at 16.
    const std::vector<int64_t> erwartet = { 288000, 304000, 320000, 336000, 352000, 368000, 384000 };
    // The spacing is 2/3 * 24000 = 16000 samples, from beat 12 at 288000 to the arrival at 384000.
    // A doubled note at a phrase border would show as a repeated time.
    EXPECT_EQ(zeiten, erwartet);
}

TEST(TerrinEngine, AkkordUndHalten)
{
    TerrinKern e;
    e.setzeParam(terrin::pChord, 3);
    // Velocity 5 without accent is so low that the chord notes, which are softer than the main
    // one, reach the bottom of the range.
    e.setzeParam(terrin::pVel, 5);
    e.setzeParam(terrin::pAcc, 0);
    e.setzeParam(terrin::pHold, 2);
    const auto alle = nurFigur(e, 171);
    const auto ons = noteOns(alle);
    // Keyed by channel nibble, because the arrival and each chord note have a slot of their own: 9
    // for the arrival, 10 to 12 for the chord notes on degrees 2, 4 and 7.
    std::map<int, Ev> ankunft;
    for (const Ev& x : ons)
        if (x.zeit == 32 * 24000) ankunft[x.status & 15] = x;
    ASSERT_EQ(ankunft.size(), 4u);
    EXPECT_EQ(ankunft[9].d1, 60);
    EXPECT_EQ(ankunft[9].d2, 5);
    EXPECT_EQ(ankunft[10].d1, 64);
    EXPECT_EQ(ankunft[11].d1, 67);
    EXPECT_EQ(ankunft[12].d1, 72);
    // The velocity must stop at 1: a note-on with 0 would be read as a note-off, and the chord
    // note would be lost.
    for (int s : { 10, 11, 12 }) EXPECT_EQ(ankunft[s].d2, 1);
    // Held two beats past the bar line.
    bool aus = false;
    for (const Ev& x : alle)
        if (x.status == 0x89 && x.d1 == 60 && x.zeit == 34 * 24000) aus = true;
    EXPECT_TRUE(aus);
}

TEST(TerrinEngine, GrundLinie)
{
    // No figures: the ground alone, rate 1 beat, steps 5, dens 0 plays only the first step.
    TerrinKern e;
    e.setzeParam(terrin::pEvery, 0);
    e.setzeParam(terrin::pRate, 0);
    e.setzeParam(terrin::pDens, 0);
    const auto ons = noteOns(spiele(e, 100, 4800)); // 20 beats
    // Twenty beats at five steps of one beat each give first steps at 0, 5, 10 and 15.
    ASSERT_EQ(ons.size(), 4u);
    for (size_t i = 0; i < ons.size(); ++i) {
        EXPECT_EQ(ons[i].zeit, int64_t(i) * 5 * 24000);
        EXPECT_EQ(ons[i].d1, 60);
        EXPECT_EQ(ons[i].d2, 54); // 90 * 0.6
        // Ground notes take turns on three channels by step number, not by sounding note. Steps 0,
        // 5, 10 and 15 give remainders 0, 2, 1 and 0, so the status runs 0x91, 0x93, 0x92, 0x91.
        EXPECT_EQ(ons[i].status, 0x90 + 1 + int((i * 5) % 3));
    }
    // Full density: every step, the others at 0.8.
    e.setzeParam(terrin::pDens, 100);
    // The same engine plays on, so the sample clock must lie beyond the 480000 samples already
    // rendered, while the beat position starts again at 0.
    const auto voll = noteOns(spiele(e, 100, 4800, 0, 10000000));
    ASSERT_EQ(voll.size(), 20u);
    // The softer steps come from 54 * 0.8 = 43.2, rounded to 43.
    for (size_t i = 0; i < voll.size(); ++i) EXPECT_EQ(voll[i].d2, i % 5 == 0 ? 54 : 43) << i;
    // Ground 0: nothing.
    TerrinKern n;
    n.setzeParam(terrin::pGround, 0);
    n.setzeParam(terrin::pEvery, 0);
    EXPECT_TRUE(noteOns(spiele(n, 100, 4800)).empty());
}

TEST(TerrinEngine, GrundHoechstens4096Schritte)
{
    // One block of 8000 ground steps where only every 16th step sounds: the
    // first 4096 steps give 256 notes, the last at step 4080.
    TerrinKern e;
    e.setzeParam(terrin::pEvery, 0);
    e.setzeParam(terrin::pRate, 3);
    e.setzeParam(terrin::pSteps, 16);
    e.extra("line", "0,99,99,99,99,99,99,99,99,99,99,99,99,99,99,99");
    e.setzeRate(48000);
    std::vector<muster::Ereignis> aus(2048);
    e.setzeTransport(true, 6000, 0, 4); // 480 samples a beat, 60 a step
    const int k = e.holeMidiBlock(aus.data(), 2048, 0, 8000 * 60);
    std::vector<int> zeiten;
    for (int i = 0; i < k; ++i)
        if ((aus[size_t(i)].status & 0xF0) == 0x90) zeiten.push_back(aus[size_t(i)].versatz);
    // Even an off, a bend and an on for each of 256 notes stay far below the 2048 places in the
    // buffer, so the list ends because of the step limit and not for want of room.
    ASSERT_EQ(zeiten.size(), 256u);
    EXPECT_EQ(zeiten.back(), 4080 * 60);
}

TEST(TerrinEngine, Tonhoehe)
{
    TerrinKern e;
    int n = 0, b = 0;
    // The degree counts steps of the scale, not semitones: -1 is the B below the root 60, and 7 is
    // one octave up. A bend of 8192 is the middle position, meaning no detuning.
    e.tonhoehe(-1, 0, n, b);
    EXPECT_EQ(n, 59);
    EXPECT_EQ(b, 8192);
    e.tonhoehe(7, 0, n, b);
    EXPECT_EQ(n, 72);
    float halbe[24];
    for (int i = 0; i < 24; ++i) halbe[i] = float(50 * i);
    // A scale of 24 steps of 50 cents. Degree 1 lies halfway between two keys and is rounded up to
    // 61, then bent down by 50 cents: 8192 - 8192 * 50 / 4800 = 8106.67, hence 8107. The bend
    // range is therefore 48 semitones each way.
    e.setzeTonart(60, halbe, 24, 1200, 440);
    e.tonhoehe(1, 0, n, b);
    EXPECT_EQ(n, 61);
    EXPECT_EQ(b, 8107);
    // Extreme roots, with no scale table given, must still end on a playable key: root 127 with
    // degree 10 comes out at 108, and the lowest request stays at 8 or above.
    e.setzeTonart(127, nullptr, 0, 1200, 440);
    e.tonhoehe(10, 0, n, b);
    EXPECT_EQ(n, 108);
    e.setzeTonart(0, nullptr, 0, 1200, 440);
    e.tonhoehe(-30, -3, n, b);
    EXPECT_GE(n, 8);
}

TEST(TerrinEngine, ErsterBlockUndAnfragen)
{
    TerrinKern e;
    std::vector<muster::Ereignis> aus(2048);
    e.setzeTransport(true, 120, 0, 4);
    const int k = e.holeMidiBlock(aus.data(), 2048, 0, 256);
    // The first block opens with setup for twelve channels, before any note. Controllers 101 and
    // 100 select a registered parameter and 6 writes its value, so their order matters on each
    // channel. They go out in groups of twelve: index 13 is controller 100 on channel nibble 2.
    ASSERT_GE(k, 36);
    for (int i = 0; i < 36; ++i) {
        const int gruppe = i / 12, kanal = 1 + i % 12;
        EXPECT_EQ(aus[size_t(i)].status, 0xB0 + kanal) << i;
        EXPECT_EQ(aus[size_t(i)].daten1, gruppe == 0 ? 101 : gruppe == 1 ? 100 : 6) << i;
        EXPECT_EQ(aus[size_t(i)].versatz, 0);
    }

    // A request while stopped is lost.
    TerrinKern s;
    // With no automatic figures and no ground, any note heard from this engine can only come from
    // a manual figure.
    s.setzeParam(terrin::pEvery, 0);
    s.setzeParam(terrin::pGround, 0);
    s.extra("terrin", "1");
    s.setzeTransport(false, 120, 0, 4);
    s.holeMidiBlock(aus.data(), 2048, 0, 256);
    EXPECT_FALSE(s.manuell().valid);
    EXPECT_TRUE(noteOns(spiele(s, 100, 4800, 0, 256)).empty());
    // While playing it starts at the next whole beat: 2.3 -> 3, arrival on 8.
    s.setzeParam(terrin::pTerrin, 2);
    s.extra("terrin", "1");
    const auto ons = noteOns(spiele(s, 60, 4800, 2.3, 100000));
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(ons.front().zeit, 100000 + int64_t(std::llround(0.7 * 24000)));
    EXPECT_EQ(ons.back().zeit, 100000 + int64_t(std::llround(5.7 * 24000)));
    EXPECT_EQ(ons.back().status, 0x99);
    // Stopping clears it.
    s.setzeTransport(false, 120, 0, 4);
    s.holeMidiBlock(aus.data(), 2048, 900000, 256);
    EXPECT_FALSE(s.manuell().valid);
}

TEST(TerrinEngine, SprungBeendetAllesUndNimmtNeuesMotiv)
{
    TerrinKern e;
    e.setzeParam(terrin::pSrc, 1);
    // Hold 16 keeps the arrival from beat 0 sounding far beyond the ten short blocks, so there is
    // a note to end when the jump comes.
    e.setzeParam(terrin::pHold, 16);
    // The arrival of the figure before sounds from beat 0 on.
    spiele(e, 10, 256);
    std::vector<muster::Ereignis> aus(2048);
    ASSERT_GT(e.klingend(), 0);
    EXPECT_TRUE(e.motiv().valid);
    // Jump to beat 100, outside any figure.
    e.setzeTransport(true, 120, 100, 4);
    const int64_t t = 10 * 256;
    const int k = e.holeMidiBlock(aus.data(), 2048, t, 256);
    int offs = 0;
    for (int i = 0; i < k; ++i)
        if ((aus[size_t(i)].status & 0xF0) == 0x80) {
            ++offs;
            // The notes must end on the first sample of the block, since the music they belong to
            // stopped there.
            EXPECT_EQ(aus[size_t(i)].versatz, 0);
        }
    EXPECT_GT(offs, 0);
    EXPECT_FALSE(e.motiv().valid);
}

TEST(TerrinEngine, GleicherSlotAusVorBendVorAn)
{
    // Figures back to back with the arrival held a whole figure: each arrival
    // ends exactly where the next one starts on the same slot.
    TerrinKern f;
    f.setzeParam(terrin::pGround, 0);
    f.setzeParam(terrin::pEvery, 4);
    f.setzeParam(terrin::pHold, 16);
    // Each block is one beat long, so the forty blocks reach past beat 32, where the order is
    // checked.
    const auto alle = spiele(f, 40, 24000, 0); // 80 beats
    // At beat 32 the held arrival of beat 16 ends: off, then bend, then on.
    int aus = -1, bend = -1, an = -1;
    // All three events carry the same time, so their order shows only in their place in the list.
    // A bend before the off would detune the old note, and an off after the on would cut the new
    // one.
    for (size_t i = 0; i < alle.size(); ++i) {
        if (alle[i].zeit != 32 * 24000) continue;
        if (alle[i].status == 0x89) aus = int(i);
        if (alle[i].status == 0xE9) bend = int(i);
        if (alle[i].status == 0x99) an = int(i);
    }
    ASSERT_GE(aus, 0);
    EXPECT_LT(aus, bend);
    EXPECT_LT(bend, an);
    const bool gefunden = aus >= 0;
    EXPECT_TRUE(gefunden);
    // Every note-on has its note-off, and no slot has two notes at once.
    std::map<int, int> offen;
    for (const Ev& x : alle) {
        const int s = x.status & 15;
        if ((x.status & 0xF0) == 0x90) {
            // A slot is one channel and its bend acts on the whole channel, so a second note there
            // would be detuned by the first one's tuning, or the other way round.
            EXPECT_EQ(offen[s], 0) << x.zeit;
            offen[s] = 1;
        } else if ((x.status & 0xF0) == 0x80) {
            offen[s] = 0;
        }
    }
}

TEST(TerrinEngine, NullLaengeDauertEineProbe)
{
    TerrinKern e;
    e.setzeParam(terrin::pEvery, 0);
    e.setzeParam(terrin::pGate, 5);
    e.setzeParam(terrin::pRate, 3);
    e.setzeRate(48000);
    // 100000 bpm: 28.8 samples a beat; 0.125 * 0.05 beats rounds to no samples.
    std::vector<muster::Ereignis> aus(2048);
    e.setzeTransport(true, 100000, 0, 4);
    const int k = e.holeMidiBlock(aus.data(), 2048, 0, 2000);
    // Holds the last note-on per slot. An off on a slot that has had no note-on yet is left out of
    // the pairs.
    std::map<int, int> an;
    int paare = 0;
    for (int i = 0; i < k; ++i) {
        const auto& x = aus[size_t(i)];
        if ((x.status & 0xF0) == 0x90) an[x.status & 15] = x.versatz;
        if ((x.status & 0xF0) == 0x80 && an.count(x.status & 15)) {
            // The length works out at 28.8 * 0.125 * 0.05 = 0.18 samples and rounds to 0. It must
            // be raised to 1, or on and off would share a sample and their order would decide
            // whether the note hangs.
            EXPECT_GE(x.versatz - an[x.status & 15], 1);
            ++paare;
        }
    }
    EXPECT_GT(paare, 10);
}

// Renders the same 40 seconds in blocks of 32, 256 and 4096 samples and expects the same notes at
// the same samples, so nothing may be rounded to a block border or decided once per block.
TEST(TerrinEngine, BlockGroessenGleich)
{
    const auto lauf = [](int n) {
        TerrinKern e;
        e.ladePreset(54);
        std::vector<Ev> alle;
        std::vector<muster::Ereignis> aus(2048);
        const int64_t ende = 48000 * 40;
        for (int64_t t = 0; t < ende; t += n) {
            e.setzeTransport(true, 120, double(t) / 24000.0, 4);
            const int k = e.holeMidiBlock(aus.data(), 2048, t, n);
            for (int i = 0; i < k; ++i)
                alle.push_back(Ev { t + aus[size_t(i)].versatz, aus[size_t(i)].status, aus[size_t(i)].daten1,
                                    aus[size_t(i)].daten2 });
        }
        std::vector<std::tuple<int64_t, int, int, int>> r;
        // 40 seconds are no multiple of 4096, so the run with the largest blocks goes past the end
        // and has extra events. Dropping the last 4096 samples makes the three lists comparable.
        const int64_t grenze = 48000 * 40 - 4096;
        for (const Ev& x : alle)
            if (x.status >= 0x80 && x.status < 0xB0 && x.zeit < grenze) r.emplace_back(x.zeit, x.status, x.d1, x.d2);
        return r;
    };
    const auto a = lauf(32), b = lauf(256), c = lauf(4096);
    EXPECT_GT(a.size(), 200u);
    // Reports just the first difference, because one shifted note would make all later entries
    // differ too. The sizes are compared afterwards to catch a list that merely stops early.
    for (size_t i = 0; i < std::min(a.size(), c.size()); ++i)
        if (a[i] != c[i] || a[i] != b[i]) {
            ADD_FAILURE() << "first difference at " << i << ": " << std::get<0>(a[i]) << " " << std::get<1>(a[i])
                          << " " << std::get<2>(a[i]) << " / " << std::get<0>(b[i]) << " " << std::get<1>(b[i])
                          << " / " << std::get<0>(c[i]) << " " << std::get<1>(c[i]) << " " << std::get<2>(c[i]);
            break;
        }
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(a.size(), c.size());
}

TEST(TerrinEngine, Presets)
{
    ASSERT_EQ(TerrinKern::anzahlPresets(), 64);
    const char* kategorien[8] = { "Classic", "Quick", "Long", "Rise", "Chord", "Sparse", "Dense", "Fixed" };
    const char* namen[64] = {
        "Home Run", "Three Times", "Open Door", "Last Step", "Soft Terrining", "Straight In", "Long Reach",
        "Clear Cut", "Tick Fill", "Snap Back", "Fast Three", "Short Roll", "Hand Clap", "Quick Turn", "Flick",
        "Bar End", "Slow Tide", "Far Shore", "Wide Arc", "Big Return", "Deep Breath", "Horizon", "Long Fall",
        "Sweep Home", "Stair Climb", "Rise Three", "Lift Off", "Step Up", "Rooftop", "Drop Down", "Falling Stair",
        "High Wire", "Triad Terrin", "Wide Chord", "Held Open", "Octave Terrin", "Stack Up", "Long Hold",
        "Bell End", "Last Chord", "Thin Air", "Few Words", "Dust", "Half Light", "Sparks", "Drizzle", "Gaps",
        "Hush Fill", "Run Home", "Rapid Three", "Wall Of Notes", "Crash In", "Tumble", "Cascade", "Stutter",
        "Rush Hour", "Half Beat", "Beat Sized", "Bar Phrase", "Dotted", "Two Beats", "Fast Quarter",
        "Triplet Feel", "One Bar Three",
    };
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(TerrinKern::preset(i).name, namen[i]) << i;
        // The names are listed in groups of eight, one group per category: preset 35 belongs to 35
        // / 8 = 4, "Chord".
        EXPECT_EQ(TerrinKern::preset(i).kategorie, kategorien[i / 8]) << i;
    }
    // The telling rows, every parameter (defaults where the row names none).
    struct Zeile {
        int i;
        // Keyed by parameter id. Any id left out is expected at its default from kInfo, so
        // changing a default also changes what these rows demand.
        std::map<std::string, float> werte;
        // Just the leading entries; they are padded with zeros to 16 before comparing.
        std::vector<int> linie;
    } zeilen[] = {
        { 0, { { "terrin", 4 }, { "every", 8 }, { "phrase", 0 }, { "gap", 15 }, { "steps", 5 }, { "vel", 88 }, { "ground", 55 }, { "rate", 2 } }, { 0, 2, 4, 2, 0 } },
        { 8, { { "terrin", 1 }, { "every", 4 }, { "phrase", 0 }, { "gap", 40 }, { "steps", 3 }, { "vel", 95 }, { "ground", 70 }, { "rate", 2 }, { "build", 60 } }, { 0, 2, 1 } },
        { 16, { { "terrin", 8 }, { "every", 16 }, { "phrase", 0 }, { "gap", 20 }, { "steps", 8 }, { "vel", 80 }, { "ground", 50 }, { "rate", 1 }, { "build", 50 }, { "hold", 4 } }, { 0, 4, 9, 4, 12, 9, 4, 0 } },
        { 29, { { "terrin", 4 }, { "every", 8 }, { "phrase", 0 }, { "gap", 30 }, { "steps", 6 }, { "rise", -1 }, { "build", 70 }, { "ground", 55 }, { "rate", 2 }, { "vel", 90 } }, { 7, 5, 4, 2, 0, 2 } },
        { 35, { { "terrin", 4 }, { "every", 8 }, { "phrase", 0 }, { "gap", 25 }, { "steps", 5 }, { "chord", 3 }, { "hold", 2 }, { "acc", 90 }, { "ground", 50 }, { "rate", 2 } }, { 0, 0, 4, 0, 7 } },
        { 40, { { "terrin", 4 }, { "every", 8 }, { "phrase", 0 }, { "gap", 20 }, { "steps", 8 }, { "dens", 80 }, { "ground", 35 }, { "rate", 2 }, { "vel", 75 }, { "build", 60 } }, { 0, 4, 9, 4, 12, 9, 4, 0 } },
        { 54, { { "terrin", 4 }, { "every", 8 }, { "phrase", 0 }, { "gap", 10 }, { "steps", 14 }, { "ground", 75 }, { "rate", 3 }, { "vel", 92 }, { "build", 30 } }, { 0, 1, 0, -1, 0, 2, 1, 0 } },
        { 63, { { "terrin", 4 }, { "every", 8 }, { "phrase", 6 }, { "steps", 6 }, { "ground", 60 }, { "rate", 2 }, { "vel", 90 }, { "build", 50 }, { "gap", 30 } }, { 0, 2, 4, 7, 9, 7, 4, 2 } },
    };
    for (const Zeile& z : zeilen) {
        const auto& p = TerrinKern::preset(z.i);
        for (int k = 0; k < terrin::kAnzahlParam; ++k) {
            const auto it = z.werte.find(terrin::kInfo[k].id);
            EXPECT_FLOAT_EQ(p.werte[size_t(k)], it != z.werte.end() ? it->second : terrin::kInfo[k].start)
                << p.name << " " << terrin::kInfo[k].id;
        }
        std::vector<int> l = z.linie;
        l.resize(16, 0);
        EXPECT_EQ(std::vector<int>(p.linie, p.linie + 16), l) << p.name;
    }
    // Octave Terrin through the engine's own loading.
    TerrinKern e;
    e.ladePreset(35);
    EXPECT_EQ(e.wert(terrin::pChord), 3);
    EXPECT_EQ(e.wert(terrin::pHold), 2);
    EXPECT_EQ(e.wert(terrin::pAcc), 90);
    // Row 35 names no velocity, so 90 is the default: loading a preset must set every parameter,
    // not only those that differ.
    EXPECT_EQ(e.wert(terrin::pVel), 90);
    EXPECT_EQ(linie(e), (std::vector<int> { 0, 0, 4, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // All distinct, and each plays distinctly over 16 bars.
    std::set<std::vector<int>> gehoert;
    std::set<std::pair<std::vector<float>, std::vector<int>>> zeilenSatz;
    for (int i = 0; i < 64; ++i) {
        const auto& p = TerrinKern::preset(i);
        zeilenSatz.emplace(p.werte, std::vector<int>(p.linie, p.linie + 16));
        TerrinKern f;
        f.ladePreset(i);
        std::vector<int> spur;
        // Time, status, note and velocity of each note are strung into one list, so presets that
        // differ in just one of them still count as different. More than 40 numbers means more
        // than ten notes.
        for (const Ev& x : noteOns(spiele(f, 80, 24000)))
            for (int v : { int(x.zeit), x.status, x.d1, x.d2 }) spur.push_back(v);
        EXPECT_GT(spur.size(), 40u) << p.name;
        gehoert.insert(spur);
    }
    EXPECT_EQ(zeilenSatz.size(), 64u);
    EXPECT_EQ(gehoert.size(), 64u);
}

TEST(TerrinEngine, SchleifeNimmtNeuesMotivUndLaesstNichtsHaengen)
{
    // Loop 16..20 inside the first figure, wrapping inside blocks: notes pair
    // up across the wraps, and after a stop no note is left sounding.
    TerrinKern e;
    // The engine must know the loop borders itself: the position is given once per block, and the
    // wrap comes somewhere in the middle of one.
    e.setzeSchleife(true, 16, 20);
    std::vector<muster::Ereignis> aus(2048);
    std::map<int, int> offen;
    double pos = 15.0;
    int wraps = 0;
    for (int64_t t = 0; t < 48000 * 12; t += 256) {
        e.setzeTransport(true, 120, pos, 4);
        const int k = e.holeMidiBlock(aus.data(), 2048, t, 256);
        for (int i = 0; i < k; ++i) {
            const int s = aus[size_t(i)].status;
            if ((s & 0xF0) == 0x90) {
                // A second note-on while the slot still sounds makes the count 2, and an off
                // without a note makes it -1. Either one fails at the block where it happens.
                EXPECT_EQ(++offen[s & 15], 1) << t;
            }
            if ((s & 0xF0) == 0x80) {
                EXPECT_EQ(--offen[s & 15], 0) << t;
            }
        }
        pos += 256 / 24000.0;
        if (pos >= 20.0) {
            // Subtracting the loop length keeps the overshoot past beat 20, as a host would.
            // Setting the position to 16 would look like a small jump at each wrap.
            pos -= 4.0;
            ++wraps;
        }
    }
    // The run lasts 24 beats: the first wrap comes after 5 and the others every 4, at 9, 13, 17
    // and 21, which makes five.
    EXPECT_GE(wraps, 5);
    e.setzeTransport(false, 120, pos, 4);
    // The releases are sent by the first block after the stop, so one more must be rendered before
    // the slots are counted. klingend() then confirms that the engine's own list is empty as well.
    const int k = e.holeMidiBlock(aus.data(), 2048, 48000 * 12, 256);
    for (int i = 0; i < k; ++i)
        if ((aus[size_t(i)].status & 0xF0) == 0x80) --offen[aus[size_t(i)].status & 15];
    for (const auto& [slot, n] : offen) EXPECT_EQ(n, 0) << slot;
    EXPECT_EQ(e.klingend(), 0);
}
