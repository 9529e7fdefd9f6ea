// The Sibbo engine on its own: parameters, line, state and commands, the
// variants of a cycle, the motif from the line or from played notes, the
// steps as MIDI, the display text and every preset.
#include "Sibbo.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using sibbo::SibboKern;

std::vector<int> linie(const SibboKern& e)
{
    int8_t l[16];
    e.holeLinie(l);
    return std::vector<int>(l, l + 16);
}

// Pads with zeros to the 16 steps the engine expects, so { 4, 5 } becomes 4, 5, 0, 0 and so on.
// The padding is real data, not silence: how much of it plays depends on the steps parameter,
// which callers set separately. Values must fit int8_t, since the cast narrows without a check.
void setzeLinie(SibboKern& e, std::vector<int> v)
{
    v.resize(16, 0);
    int8_t l[16];
    for (int i = 0; i < 16; ++i) l[i] = int8_t(v[size_t(i)]);
    e.setzeLinie(l);
}

// One MIDI event with its time counted in samples from the start of the run, not from its block,
// so tests can compare times across blocks.
struct Ev {
    int64_t zeit;
    int status, d1, d2;
};

// `bloecke` blocks of `n` at 120 bpm from beat 0, 4/4.
std::vector<Ev> spiele(SibboKern& e, int bloecke, int n = 256, int max = 2048, int64_t t0 = 0)
{
    // The buffer holds 2048 events, so max must not be larger. The beat is worked out from the
    // sample time, at 24000 samples per beat (120 bpm at 48 kHz), and not summed up, so no
    // rounding error builds up over long runs. With the default t0 a second call starts again at
    // beat 0.
    std::vector<muster::Ereignis> aus(2048);
    std::vector<Ev> alle;
    for (int b = 0; b < bloecke; ++b) {
        const int64_t t = t0 + int64_t(b) * n;
        e.setzeTransport(true, 120, double(t) / 24000.0, 4);
        const int k = e.holeMidiBlock(aus.data(), max, t, n);
        for (int i = 0; i < k; ++i) {
            const auto& a = aus[size_t(i)];
            alle.push_back(Ev { t + a.versatz, a.status, a.daten1, a.daten2 });
        }
    }
    return alle;
}

// A note-on with velocity 0 means note-off in MIDI, hence the extra test on d2.
std::vector<Ev> noteOns(const std::vector<Ev>& v)
{
    std::vector<Ev> r;
    for (const Ev& x : v)
        if ((x.status & 0xF0) == 0x90 && x.d2 > 0) r.push_back(x);
    return r;
}

// A motif played as it stands: no variation.
void ohneVariation(SibboKern& e, std::vector<int> line, int steps, bool drums)
{
    // Only kind, steps, dist and the line are set; gate, density, block length and the rest keep
    // their defaults, and the expected times and velocities below rely on them. Dist 0 is what
    // keeps each cycle equal to the motif.
    e.setzeParam(sibbo::pKind, drums ? 1.0f : 0.0f);
    e.setzeParam(sibbo::pSteps, float(steps));
    e.setzeParam(sibbo::pDist, 0);
    setzeLinie(e, std::move(line));
}

std::vector<int> indizes(const sibbo::Variante& v)
{
    std::vector<int> r;
    for (int i = 0; i < v.anzahl; ++i) r.push_back(v.e[i].index);
    return r;
}

std::vector<int> bloecke(const sibbo::Variante& v)
{
    std::vector<int> r;
    for (int i = 0; i < v.anzahl; ++i) r.push_back(v.e[i].block);
    return r;
}

} // namespace

TEST(SibboEngine, ParameterRundenUndKlemmen)
{
    // Out-of-range indices land on the nearest end: 99 gives the last parameter, -3 the first.
    // Values are rounded before they are stored if the parameter is a whole number (7.5 steps
    // become 8), while dist keeps its 33.3. Beyond the range they are clamped, as -9 to -3 for the
    // register and 1 to 5 for the gate.
    SibboKern e;
    EXPECT_STREQ(SibboKern::paramInfo(15).id, "seed");
    EXPECT_STREQ(SibboKern::paramInfo(99).id, "seed");
    EXPECT_STREQ(SibboKern::paramInfo(-3).id, "kind");
    EXPECT_EQ(SibboKern::paramIndex("split"), 8);
    e.setzeParam(sibbo::pSteps, 7.5f);
    e.setzeParam(sibbo::pDist, 33.3f);
    e.setzeParam(sibbo::pReg, -9.0f);
    e.setzeParam(sibbo::pGate, 1.0f);
    EXPECT_EQ(e.wert(sibbo::pSteps), 8.0f);
    EXPECT_FLOAT_EQ(e.wert(sibbo::pDist), 33.3f);
    EXPECT_EQ(e.wert(sibbo::pReg), -3.0f);
    EXPECT_EQ(e.wert(sibbo::pGate), 5.0f);
    EXPECT_TRUE(SibboKern::istGanz(sibbo::pSeed));
    EXPECT_FALSE(SibboKern::istGanz(sibbo::pAcc));
    EXPECT_EQ(sibbo::rateViertel(0), 1.0);
    EXPECT_EQ(sibbo::rateViertel(3), 0.125);
    EXPECT_EQ(sibbo::rateViertel(7), 0.125);
}

TEST(SibboEngine, ZustandUndLinie)
{
    SibboKern e;
    EXPECT_EQ(e.zustand(), "sibbo1;0,2,4,2,5,4,2,0,0,0,0,0,0,0,0,0");
    // The version counts accepted lines, so it must move by one for a good state and stay put for
    // a refused one. Steps are clamped to -24..24, but 99 passes unchanged because it marks a
    // silent step. A value of 100, too few values or another prefix refuses the whole text, while
    // text after the sixteenth value is ignored.
    const uint32_t v0 = e.linienVersion();
    EXPECT_TRUE(e.setzeZustand("sibbo1;1,50,99,-30,0,0,0,0,0,0,0,0,0,0,0,3 and more"));
    EXPECT_EQ(linie(e), (std::vector<int> { 1, 24, 99, -24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3 }));
    EXPECT_EQ(e.linienVersion(), v0 + 1);
    for (const char* schlecht : { "sibbo1;100,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0", "sibbo1;0,0,0", "terrin1;0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
                                  "" })
        EXPECT_FALSE(e.setzeZustand(schlecht)) << schlecht;
    // Fifteen values or an unknown key leave line and version as they were. A full line is clamped
    // like a state: -99 and -1000 both end as -24.
    e.extra("line", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
    e.extra("other", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    EXPECT_EQ(e.zustand(), "sibbo1;1,24,99,-24,0,0,0,0,0,0,0,0,0,0,0,3");
    EXPECT_EQ(e.linienVersion(), v0 + 1);
    e.extra("line", "-99,99,7,0,0,0,0,0,0,0,0,0,0,0,0,-1000");
    EXPECT_EQ(e.zustand(), "sibbo1;-24,99,7,0,0,0,0,0,0,0,0,0,0,0,0,-24");
}

// The worked cycles of the settings steps 8, block 2, dist 50, ret 4,
// reorder 50, repeat 30, split 20, seed 1.
TEST(SibboEngine, VariantenDerBeispielZyklen)
{
    // The order is steps, block length, dist, ret, reorder, repeat, split, seed. Eight steps in
    // blocks of 2 make four blocks. Cycle 0 is a multiple of ret 4 and stays the theme. In cycle 1
    // the third place holds block 1 again, with its first step twice (2, 2). Cycle 3 swaps
    // neighbouring blocks, giving the block order 1, 0, 3, 2. These numbers pin the random
    // sequence: a change in how it is drawn alters saved songs.
    const sibbo::VP vp { 8, 2, 50, 4, 50, 30, 20, 1 };
    const std::vector<std::tuple<int, std::vector<int>, std::vector<int>, bool>> faelle = {
        { 0, { 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 0, 1, 1, 2, 2, 3, 3 }, true },
        { 1, { 0, 1, 2, 3, 2, 2, 6, 7 }, { 0, 0, 1, 1, 1, 1, 3, 3 }, false },
        { 2, { 2, 3, 4, 5, 6, 7, 4, 5 }, { 1, 1, 2, 2, 3, 3, 2, 2 }, false },
        { 3, { 2, 3, 0, 1, 6, 7, 4, 5 }, { 1, 1, 0, 0, 3, 3, 2, 2 }, false },
    };
    for (const auto& [c, idx, blk, thema] : faelle) {
        sibbo::Variante v;
        sibbo::baueVariante(vp, c, v);
        EXPECT_EQ(indizes(v), idx) << c;
        EXPECT_EQ(bloecke(v), blk) << c;
        EXPECT_EQ(v.thema, thema) << c;
    }
    // The engine's settings give the same variants.
    SibboKern e;
    const sibbo::VP d = e.vp();
    EXPECT_EQ(std::make_tuple(d.n, d.b, d.dist, d.ret, d.reorder, d.repeat, d.split, d.seed),
              std::make_tuple(8, 2, 50, 4, 50, 30, 20, 1));
}

TEST(SibboEngine, WannDasThemaUnveraendertBleibt)
{
    const std::vector<int> thema8 = { 0, 1, 2, 3, 4, 5, 6, 7 };
    struct Fall {
        sibbo::VP vp;
        bool immerThema;
    };
    const std::vector<Fall> faelle = {
        { { 8, 2, 100, 1, 50, 30, 20, 3 }, true },   // ret 1: every cycle is the theme
        { { 8, 2, 0, 4, 50, 30, 20, 3 }, true },     // dist 0
        { { 8, 2, 100, 4, 0, 0, 0, 3 }, true },      // no weight
        { { 8, 8, 100, 4, 50, 50, 0, 3 }, true },    // one block: reorder and repeat do nothing
        { { 8, 8, 100, 4, 0, 0, 100, 3 }, false },   // ... but split does
    };
    for (size_t f = 0; f < faelle.size(); ++f) {
        bool anders = false;
        for (int64_t c = -12; c < 40; ++c) {
            sibbo::Variante v;
            sibbo::baueVariante(faelle[f].vp, c, v);
            anders = anders || indizes(v) != thema8;
            // The remainder is brought into 0..ret-1 because % keeps the sign in C++: cycle -5
            // with ret 4 gives -1, then 3. The thema flag follows from this cycle number alone.
            // With dist 0 the steps of cycle 1 equal the theme, yet its flag is still false.
            const int64_t r = ((c % faelle[f].vp.ret) + faelle[f].vp.ret) % faelle[f].vp.ret;
            EXPECT_EQ(v.thema, r == 0) << f << " " << c;
        }
        EXPECT_EQ(anders, !faelle[f].immerThema) << f;
    }
}

// Every variant is made of the motif's own steps, each still carrying its block.
TEST(SibboEngine, VariantenBleibenVerwandteDesThemas)
{
    std::set<std::vector<int>> gesehen;
    for (int n : { 2, 5, 8, 12, 16 })
        for (int b : { 1, 2, 3, 8 })
            for (int seed : { 1, 77, 999 })
                for (int64_t c = -9; c < 30; ++c) {
                    // Dist 100 and three equal weights push for as much change as possible.
                    // Building the same cycle twice must give the same steps, since the result may
                    // depend on settings, seed and cycle number but not on earlier calls. Lengths
                    // that b does not divide leave a short last block: n = 5, b = 2 gives blocks
                    // 0, 0, 1, 1, 2.
                    const sibbo::VP vp { n, b, 100, 8, 40, 40, 40, seed };
                    sibbo::Variante v, w;
                    sibbo::baueVariante(vp, c, v);
                    sibbo::baueVariante(vp, c, w);
                    ASSERT_EQ(v.anzahl, n);
                    EXPECT_EQ(indizes(v), indizes(w));
                    for (int i = 0; i < n; ++i) {
                        ASSERT_GE(v.e[i].index, 0);
                        ASSERT_LT(v.e[i].index, n);
                        EXPECT_EQ(v.e[i].block, v.e[i].index / b);
                    }
                    // One setting is sampled over 3 seeds and 39 cycles, 117 variants in all. More
                    // than 20 different ones must turn up, which a generator stuck on a few
                    // patterns would miss.
                    if (n == 8 && b == 2) gesehen.insert(indizes(v));
                }
    EXPECT_GT(gesehen.size(), 20u);
}

TEST(SibboEngine, MotivAusGespieltenNoten)
{
    // The arguments of motivFuer are cycle, step count, step length in beats and the result. Eight
    // steps of 0.25 beats make a cycle of 2 beats, or 48000 samples, and that decides which notes
    // came early enough for it.
    SibboKern e;
    e.setzeParam(sibbo::pSrc, 1);
    SibboKern::Motiv m;
    // Before any note: the line.
    e.motivFuer(1, 8, 0.25, m);
    EXPECT_EQ(std::vector<int>(m.v, m.v + 8), (std::vector<int> { 0, 2, 4, 2, 5, 4, 2, 0 }));
    e.leeren();
    // Cycle 1 starts at beat 2 (sample 48000); cycle 0 at 0 keeps the line.
    for (int i = 0; i < 3; ++i) e.midiEin(100 + i, 0x90, 60 + 2 * i, 90);
    // Neither a note-off nor a note-on with velocity 0 may enter the motif. The three real notes
    // become their distance from 60, so 60, 62, 64 give 0, 2, 4, and the places left over are
    // filled with 99, silence.
    e.midiEin(110, 0x80, 70, 0);
    e.midiEin(111, 0x93, 70, 0);
    e.motivFuer(1, 8, 0.25, m);
    std::vector<int> erwartet(16, 99);
    erwartet[1] = 2;
    erwartet[2] = 4;
    erwartet[0] = 0;
    EXPECT_EQ(std::vector<int>(m.v, m.v + 16), erwartet);
    e.motivFuer(0, 8, 0.25, m);
    EXPECT_EQ(m.v[4], 5);
    // A note played during cycle 1 counts from cycle 2; the cycle keeps its motif.
    e.midiEin(50000, 0x91, 90, 100);
    e.motivFuer(1, 8, 0.25, m);
    EXPECT_EQ(m.v[3], 99);
    // Cycle 2 starts at sample 96000, so the note at 50000 now counts. It lies 30 above 60 and is
    // clamped to 24.
    e.motivFuer(2, 8, 0.25, m);
    EXPECT_EQ(std::vector<int>(m.v, m.v + 5), (std::vector<int> { 0, 2, 4, 24, 99 }));
    // The newest n notes only, low notes as -24; drums take 36..40 alone.
    for (int i = 0; i < 10; ++i) e.midiEin(60000 + i, 0x90, 30 + i, 100);
    // With five steps the newest five notes are 35 to 39. Note 35 would be -25 and is clamped to
    // -24, the same value as note 36. For drums the notes outside 36..40 drop out, which leaves
    // 36, 37, 38, 39 and the later 40 as pieces 0 to 4.
    e.motivFuer(3, 5, 0.25, m);
    EXPECT_EQ(std::vector<int>(m.v, m.v + 6), (std::vector<int> { -24, -24, -23, -22, -21, 99 }));
    e.midiEin(70000, 0x90, 40, 100);
    e.setzeParam(sibbo::pKind, 1);
    e.motivFuer(4, 8, 0.25, m);
    EXPECT_EQ(std::vector<int>(m.v, m.v + 6), (std::vector<int> { 0, 1, 2, 3, 4, 99 }));
}

// A jump or a loop wrap back into cycle 1 reads the played notes again: the
// note played during its first pass now counts.
TEST(SibboEngine, SprungUndSchleifeLesenGespielteNotenNeu)
{
    for (bool schleife : { false, true }) {
        SibboKern e;
        ohneVariation(e, { 0, 0, 0, 0, 0, 0, 0, 0 }, 8, false);
        e.setzeParam(sibbo::pSrc, 1);
        if (schleife) e.setzeSchleife(true, 2.0, 4.0);
        std::vector<muster::Ereignis> aus(2048);
        std::vector<Ev> an;
        double beat = 0.0;
        // Cycle 1 covers beats 2 to 4, first heard from sample 48000. The note 67 is handed over
        // with time 60000, after that start. One run jumps back to beat 2 at sample 60416, the
        // other wraps from beat 4 to beat 2 at 96000, and these are the times checked in wieder.
        for (int64_t t = 0; t < 48000 * 3; t += 256) {
            if (t == 60416 && !schleife) beat = 2.0; // back to the start of cycle 1
            e.setzeTransport(true, 120, beat, 4);
            if (t == 60160) e.midiEin(60000, 0x90, 67, 100);
            const int k = e.holeMidiBlock(aus.data(), 2048, t, 256);
            for (int i = 0; i < k; ++i)
                if ((aus[size_t(i)].status & 0xF0) == 0x90)
                    an.push_back(Ev { t + aus[size_t(i)].versatz, aus[size_t(i)].status, aus[size_t(i)].daten1, 0 });
            beat += 256.0 / 24000.0;
            if (schleife && beat >= 4.0) beat -= 2.0;
        }
        const int64_t wieder = schleife ? 96000 : 60416;
        int vorher = -1, danach = -1;
        for (const Ev& x : an) {
            if (x.zeit == 48000) vorher = x.d1;
            if (x.zeit == wieder) danach = x.d1;
        }
        // The first pass plays the line's 0, which is note 60. On the second pass the played 67
        // counts as 7, and seven steps of the seven-tone scale make an octave: 72.
        EXPECT_EQ(vorher, 60) << schleife;
        EXPECT_EQ(danach, 72) << schleife;
    }
}

TEST(SibboEngine, TromselnUndToeneAlsNoten)
{
    struct Fall {
        std::vector<int> linie;
        bool drums;
        std::vector<std::pair<int, int>> erwartet; // (status, note) of the first cycle's note-ons
    };
    // Drum pieces 0 to 4 sound as notes 36 to 40 on the first channel; 5 and 99 stay silent. Tones
    // count scale steps from 60, rounding down below it: -8 is two octaves down plus the sixth
    // step, 36 + 11 = 47. Successive tones move on to the next channel, 0x91 and then 0x92.
    const std::vector<Fall> faelle = {
        { { 4, 5 }, true, { { 0x90, 40 } } },
        { { 99, 0 }, true, { { 0x90, 36 } } },
        { { 7, -1 }, false, { { 0x91, 72 }, { 0x92, 59 } } },
        { { -8, 14 }, false, { { 0x91, 47 }, { 0x92, 84 } } },
    };
    for (size_t f = 0; f < faelle.size(); ++f) {
        SibboKern e;
        ohneVariation(e, faelle[f].linie, 2, faelle[f].drums);
        const auto an = noteOns(spiele(e, 24)); // steps 0 and 1, at 0 and 6000
        std::vector<std::pair<int, int>> ist;
        for (const Ev& x : an) ist.emplace_back(x.status, x.d1);
        EXPECT_EQ(ist, faelle[f].erwartet) << f;
    }
}

TEST(SibboEngine, TonhoeheBiegenUndFalten)
{
    const float viertel[7] = { 0, 150, 300, 500, 700, 850, 1000 };
    struct Fall {
        int wert, reg;
        bool mikro;
        int note, bend;
    };
    // Value 24 is three octaves and the fourth tone, 41 semitones; register 3 adds 36, so 60 + 77
    // = 137, and folding by octaves gives 113. Value -24 is -41 semitones, and 60 - 41 - 36 = -17
    // becomes 19. The bend of 85 is half a semitone in a range of 48: 8192 * 0.5 / 48.
    const std::vector<Fall> faelle = {
        { 7, 0, false, 72, 8192 },
        { 1, 0, true, 62, 8192 - 85 },   // 61.5 rounds up, bent down half a semitone
        { 24, 3, false, 113, 8192 },     // 137 folded down twice
        { -24, -3, false, 19, 8192 },    // -17 folded up three times
    };
    for (const Fall& f : faelle) {
        SibboKern e;
        ohneVariation(e, { f.wert, 99 }, 2, false);
        e.setzeParam(sibbo::pReg, float(f.reg));
        if (f.mikro) e.setzeTonart(60, viertel, 7, 1200, 440);
        const auto alle = spiele(e, 2);
        int note = -1, bend = -1;
        for (const Ev& x : alle) {
            if ((x.status & 0xF0) == 0xE0) bend = x.d1 | (x.d2 << 7);
            if ((x.status & 0xF0) == 0x90) note = x.d1;
        }
        EXPECT_EQ(note, f.note) << f.wert;
        EXPECT_EQ(bend, f.bend) << f.wert;
    }
}

TEST(SibboEngine, GleicheTrommelSchneidetDieFruehereAb)
{
    SibboKern e;
        ohneVariation(e, { 0, 0 }, 2, true);
    // At gate 150 a drum of a 6000-sample step would ring for 9000 and overlap the next hit on the
    // same note. Its end is moved up to 6000 and must stand before the new note-on; in the other
    // order the note-off would silence the new hit.
    e.setzeParam(sibbo::pGate, 150);
    const auto alle = spiele(e, 30);
    std::vector<std::tuple<int64_t, int, int>> ist;
    for (const Ev& x : alle)
        if (x.zeit <= 6000) ist.emplace_back(x.zeit, x.status, x.d1);
    EXPECT_EQ(ist, (std::vector<std::tuple<int64_t, int, int>> { { 0, 0x90, 36 }, { 6000, 0x80, 36 }, { 6000, 0x90, 36 } }));
}

TEST(SibboEngine, DichteUndAkzente)
{
    SibboKern e;
        ohneVariation(e, { 0, 1, 2, 3, 4, 5, 6, 7 }, 8, false);
    // 750 blocks of 256 are 192000 samples, or 8 beats: four cycles of eight steps. Density 0
    // still leaves the first step of each cycle, so the beat of the motif is never lost.
    const auto voll = noteOns(spiele(e, 750)); // four cycles
    ASSERT_EQ(voll.size(), 32u);
    EXPECT_EQ(voll[0].d2, 112); // opens the theme
    EXPECT_EQ(voll[1].d2, 90);
    EXPECT_EQ(voll[2].d2, 101); // opens a block
    SibboKern d;
        ohneVariation(d, { 0, 1, 2, 3, 4, 5, 6, 7 }, 8, false);
    d.setzeParam(sibbo::pDens, 0);
    const auto duenn = noteOns(spiele(d, 750));
    ASSERT_EQ(duenn.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(duenn[i].zeit, int64_t(i) * 48000);
}

TEST(SibboEngine, MpeNurFuerToeneUndKnappesBudget)
{
    std::vector<muster::Ereignis> aus(2048);
    SibboKern t;
        ohneVariation(t, { 0, 0 }, 2, false);
    SibboKern d;
        ohneVariation(d, { 0, 0 }, 2, true);
    for (SibboKern* e : { &t, &d }) e->setzeTransport(true, 120, 0, 4);
    int steuer = 0;
    const int kt = t.holeMidiBlock(aus.data(), 2048, 0, 256);
    for (int i = 0; i < kt; ++i) steuer += (aus[size_t(i)].status & 0xF0) == 0xB0 ? 1 : 0;
    // An engine playing tones sends 36 controller messages ahead of its first note; an engine
    // playing drums must send its note-on and nothing else.
    EXPECT_EQ(steuer, 36);
    const int kd = d.holeMidiBlock(aus.data(), 2048, 0, 256);
    ASSERT_EQ(kd, 1);
    EXPECT_EQ(aus[0].status, 0x90);
    // Blocks with room for 40 events start nothing but still end the note at 4200.
    int aus80 = 0;
    // The first block left one tone sounding. With the default gate of 70 it lasts 0.7 * 6000 =
    // 4200 samples, so its end falls in block 16 at offset 104. The step at 6000 also lies in this
    // span, but must not start while the room is only 40 events.
    for (int64_t b = 1; b < 30; ++b) {
        t.setzeTransport(true, 120, double(b * 256) / 24000.0, 4);
        const int k = t.holeMidiBlock(aus.data(), 40, b * 256, 256);
        for (int i = 0; i < k; ++i) {
            EXPECT_EQ(aus[size_t(i)].status, 0x81);
            EXPECT_EQ(b * 256 + aus[size_t(i)].versatz, 4200);
            ++aus80;
        }
    }
    EXPECT_EQ(aus80, 1);
    EXPECT_EQ(t.klingend(), 0);
}

// A drum step without room for the sounding note's end and its own start is
// left out whole.
TEST(SibboEngine, TrommelOhnePlatzBleibtGanzAus)
{
    for (int belegt : { 2047, 2046 }) {
        SibboKern e;
        ohneVariation(e, { 0, 0 }, 2, true);
        auto& r = e.block();
        // The slot after the kSlots tone slots belongs to the drums. It is set up as note 36
        // sounding until 90000, so the step at sample 0 needs two places in the queue of 2048: one
        // for the old note's end, one for the new start.
        r.slots[muster::kSlots] = muster::SlotA { true, 36, 90000 };
        r.anzahl = 0;
        for (int i = 0; i < belegt; ++i) e.push(0, 3, 0xB0, 1, 0);
        int budget = 100;
        e.segment(0, 10, budget);
        // With 2047 places taken only one is free, and queue, slot and budget must all stay
        // untouched; a lone note-off would cut the old drum without a new hit. With 2046 taken
        // both events fit, the slot ends at 4200 and the budget falls by 2.
        if (belegt == 2047) {
            EXPECT_EQ(r.anzahl, 2047);
            EXPECT_EQ(r.slots[muster::kSlots].ende, 90000);
            EXPECT_EQ(budget, 100);
        } else {
            EXPECT_EQ(r.anzahl, 2048);
            EXPECT_EQ(r.queue[2046].status, 0x80);
            EXPECT_EQ(r.queue[2047].status, 0x90);
            EXPECT_EQ(r.slots[muster::kSlots].ende, 4200);
            EXPECT_EQ(budget, 98);
        }
    }
}

TEST(SibboEngine, AnzeigeText)
{
    SibboKern e;
    // Before any block the position is -1 and the display shows cycle 0, the plain theme. The undo
    // count is handed in by the caller, as the engine itself keeps no history.
    EXPECT_EQ(e.anzeigeJson(3),
              "{\"lv\":1,\"pos\":-1.00000,\"cyc\":0,\"thema\":true,\"undo\":3,\"blk\":2,"
              "\"line\":[0,2,4,2,5,4,2,0,0,0,0,0,0,0,0,0],\"var\":[0,1,2,3,4,5,6,7],\"col\":[0,0,1,1,2,2,3,3],"
              "\"sc\":[0.00,200.00,400.00,500.00,700.00,900.00,1100.00],\"per\":1200.00,\"bpm\":120.00,\"vpt\":4.00}");
    // Half way through cycle 1 (beats 2..4): its variant.
    spiele(e, 282);
    // The last of the 282 blocks starts at sample 71936, beat 2.997, which is 0.4987 of cycle 1.
    // That is why the text is matched on 0.4 and not 0.5. The variant must be the one worked out
    // for cycle 1 above.
    const std::string j = e.anzeigeJson(0);
    EXPECT_NE(j.find("\"pos\":0.4"), std::string::npos) << j;
    EXPECT_NE(j.find("\"cyc\":1,\"thema\":false"), std::string::npos) << j;
    EXPECT_NE(j.find("\"var\":[0,1,2,3,2,2,6,7],\"col\":[0,0,1,1,1,1,3,3]"), std::string::npos) << j;
}

TEST(SibboEngine, PresetsVollstaendigUndVerschieden)
{
    ASSERT_EQ(SibboKern::anzahlPresets(), 70);
    const std::vector<std::tuple<int, const char*, const char*>> namen = {
        { 0, "Steady", "Soft Nudge" }, { 7, "Steady", "Pillar" }, { 8, "Turn", "Block Swap" },
        { 36, "Mix", "Knottel" }, { 55, "Quick", "Rain" }, { 56, "Kit", "Basic Break" }, { 69, "Kit", "Late Night" },
    };
    for (const auto& [i, kat, name] : namen) {
        EXPECT_EQ(SibboKern::preset(i).kategorie, kat);
        EXPECT_EQ(SibboKern::preset(i).name, name);
    }
    // The rows whose settings are given, over the defaults.
    struct Gegeben {
        int i;
        std::vector<std::pair<int, float>> werte;
        std::vector<int> linie;
    };
    const std::vector<Gegeben> gegeben = {
        { 7, { { 4, 25 }, { 5, 2 }, { 3, 1 }, { 13, -1 }, { 10, 120 } }, { 0, 99, 4, 99, 2, 99, 4, 99 } },
        { 55, { { 4, 75 }, { 5, 6 }, { 3, 3 }, { 1, 16 }, { 2, 1 }, { 6, 80 }, { 7, 20 }, { 8, 0 }, { 10, 35 }, { 11, 75 } },
          { 0, 4, 2, 6, 3, 7, 4, 8, 5, 7, 3, 6, 2, 4, 0, 2 } },
        { 69, { { 0, 1 }, { 4, 45 }, { 5, 6 }, { 3, 3 }, { 1, 16 }, { 2, 4 }, { 6, 40 }, { 7, 50 }, { 8, 20 }, { 9, 90 } },
          { 0, 2, 99, 2, 1, 2, 99, 2, 0, 2, 99, 0, 1, 2, 99, 2 } },
    };
    for (const Gegeben& g : gegeben) {
        const auto& p = SibboKern::preset(g.i);
        // The expected row starts from the defaults in kInfo, and the listed pairs of parameter
        // index and value then replace single entries. Lines with eight values are filled up with
        // zeros to 16 before they are compared.
        std::vector<float> soll(16);
        for (int k = 0; k < 16; ++k) soll[size_t(k)] = sibbo::kInfo[k].start;
        for (const auto& [k, v] : g.werte) soll[size_t(k)] = v;
        EXPECT_EQ(p.werte, soll) << g.i;
        std::vector<int> l = g.linie;
        l.resize(16, 0);
        EXPECT_EQ(std::vector<int>(p.linie, p.linie + 16), l) << g.i;
    }
    std::set<std::string> voll;
    std::set<std::pair<std::vector<float>, std::vector<int>>> zeilen;
    for (int i = 0; i < 70; ++i) {
        const auto& p = SibboKern::preset(i);
        voll.insert(p.kategorie + "/" + p.name);
        zeilen.insert({ p.werte, std::vector<int>(p.linie, p.linie + 16) });
        // Kit rows play drums from pieces 0..4; all others tones.
        EXPECT_EQ(p.werte[0], p.kategorie == "Kit" ? 1.0f : 0.0f) << p.name;
    }
    EXPECT_EQ(voll.size(), 70u);
    EXPECT_EQ(zeilen.size(), 70u);
    // Loading stores the row's values and line.
    SibboKern e;
    // Index 70 is one past the last preset and must change nothing, so the gate is still the 35 of
    // preset 55.
    e.ladePreset(55);
    EXPECT_EQ(e.wert(sibbo::pGate), 35.0f);
    EXPECT_EQ(linie(e)[3], 6);
    e.ladePreset(70);
    EXPECT_EQ(e.wert(sibbo::pGate), 35.0f);
}
