// Voices, queue, pitch, bend and glide of the Brontal engine.
#include "Hilfe.h"

#include <cmath>
#include <cstring>

using brtest::an;
using brtest::aus;
using brtest::Motor;
using brtest::rendere;
using brtest::setze;
using namespace qivtarn::brontal;

namespace {

// Drives the engine in pieces of at most 1024 samples and discards the audio, so the tests can
// inspect its state at an exact sample. They send notes and parameters through m.e, advance time
// here, then read voices, tails and bend state through m->. A note normally waits in a queue until
// rendering reaches its offset, so at least one sample must be rendered before its effect is
// checked. Voices 0 to 5 play the keys, and the places from 6 up hold the fading remains of stolen
// sounds.
void schritt(Motor& m, int n)
{
    float l[1024], r[1024];
    while (n > 0) {
        const int k = std::min(n, 1024);
        m.e->rechne(l, r, k);
        n -= k;
    }
}

} // namespace

TEST(BrontalStimmen, EineStimmeSchiebtInDenAusklang)
{
    Motor m;
    setze(*m.e, "voices", 1);
    m.e->note(an(60), 0);
    schritt(m, 256);
    m.e->note(an(64), 0);
    // Stops one sample short of the fade's end, so the tail must still be active here and gone
    // after the single sample that follows.
    schritt(m, 191);
    EXPECT_EQ(m->st[0].tonhoehe, 64);
    EXPECT_GT(m->st[6].aktiv, 0);
    EXPECT_EQ(m->st[6].tonhoehe, 60);
    EXPECT_FALSE(m->st[6].gehalten);
    EXPECT_EQ(m->st[6].ausZaehler, 191);
    schritt(m, 1);
    EXPECT_EQ(m->st[6].aktiv, 0); // exactly 192 samples of fade-out
    for (int k = 7; k < kStimmen; ++k) EXPECT_EQ(m->st[k].aktiv, 0);
}

TEST(BrontalStimmen, GehalteneTasteNeuAngeschlagen)
{
    Motor m;
    m.e->note(an(60), 0);
    m.e->note(an(62), 0);
    schritt(m, 100);
    const int64_t alt = m->st[0].stempel;
    m.e->note(an(60), 0);
    schritt(m, 1);
    EXPECT_EQ(m->st[0].tonhoehe, 60);
    EXPECT_GT(m->st[0].stempel, alt);
    EXPECT_EQ(m->st[6].tonhoehe, 60); // the old sound fades in a tail
    EXPECT_EQ(m->st[1].tonhoehe, 62);
}

TEST(BrontalStimmen, Anschlag0SpieltWie1)
{
    std::vector<float> a, b;
    // Each velocity gets a fresh engine, so the two renderings start from the same state and can
    // be compared sample by sample.
    for (int v : {0, 1}) {
        Motor m;
        m.e->note(an(55, v), 0);
        rendere(*m.e, 4800, v == 0 ? a : b);
    }
    EXPECT_EQ(a, b);
    EXPECT_GT(brtest::rms(a), 0);
}

TEST(BrontalStimmen, WenigerStimmenLaesstDieAnderenKlingen)
{
    Motor m;
    setze(*m.e, "voices", 6);
    for (int k = 0; k < 6; ++k) m.e->note(an(50 + k), 0);
    schritt(m, 256);
    setze(*m.e, "voices", 2);
    // Lowering the limit silences nothing: voices 2 to 5 keep their keys, and only voices 0 and 1
    // compete for the new notes.
    m.e->note(an(70), 0);
    m.e->note(an(71), 0);
    m.e->note(an(72), 0);
    schritt(m, 256);
    for (int k = 2; k < 6; ++k) {
        EXPECT_GT(m->st[k].aktiv, 0) << k;
        EXPECT_EQ(m->st[k].tonhoehe, 50 + k);
    }
    // 70 and 71 took voices 0 and 1 (the oldest notes), 72 took 70's voice again
    EXPECT_EQ(m->st[0].tonhoehe, 72);
    EXPECT_EQ(m->st[1].tonhoehe, 71);
    EXPECT_TRUE(m->st[4].gehalten);
    // Key 54 sits on voice 4, above the new limit of 2, and its release must still find it there.
    m.e->note(aus(54), 0);
    schritt(m, 1);
    EXPECT_FALSE(m->st[4].gehalten);
}

TEST(BrontalStimmen, VieleGestohleneNehmenDenAeltestenAusklang)
{
    Motor m;
    setze(*m.e, "voices", 1);
    for (int k = 0; k < 10; ++k) {
        m.e->note(an(40 + k), 0);
        // Two samples per note give each tail a different age. The oldest is about 16 samples into
        // its 192 at the ninth steal, so no tail has ended by itself.
        schritt(m, 2);
    }
    // steals 1..8 filled tails 6..13; steal 9 (note 48) reused the tail furthest into its fade (6)
    EXPECT_EQ(m->st[6].tonhoehe, 48);
    EXPECT_EQ(m->st[6].ausZaehler, 2);
    for (int k = 7; k < kStimmen; ++k) EXPECT_EQ(m->st[k].tonhoehe, 40 + k - 6);
}

TEST(BrontalStimmen, GleicherVersatzInAnkunftsfolge)
{
    for (bool anZuerst : {true, false}) {
        Motor m;
        if (anZuerst) {
            // Both events share offset 5, so only arrival order decides: on then off leaves the
            // key released, off then on leaves it held.
            m.e->note(an(60), 5);
            m.e->note(aus(60), 5);
        } else {
            m.e->note(aus(60), 5);
            m.e->note(an(60), 5);
        }
        m.e->note(an(30), 9);
        schritt(m, 16);
        EXPECT_EQ(m->st[0].tonhoehe, 60);
        EXPECT_EQ(m->st[0].gehalten, !anZuerst);
        EXPECT_EQ(m->st[1].tonhoehe, 30);
    }
}

TEST(BrontalStimmen, VolleSchlangeWendetSofortAn)
{
    Motor m;
    // Releases of a key that is not sounding fill all 128 queue places without touching a voice.
    for (int k = 0; k < 128; ++k) m.e->note(aus(10), 100);
    EXPECT_EQ(m->anzahlSchlange, 128);
    m.e->note(an(99), 100);
    // Checked before any rendering: with the queue full, the note skips it and starts at once
    // despite its offset of 100.
    EXPECT_EQ(m->st[0].tonhoehe, 99);
    EXPECT_GT(m->st[0].aktiv, 0);
    EXPECT_EQ(m->anzahlSchlange, 128);
    schritt(m, 256);
    EXPECT_EQ(m->anzahlSchlange, 0);
}

TEST(BrontalStimmen, StimmungUndSteifigkeit)
{
    struct Fall {
        float steif;
        double cent, toleranz;
    };
    for (Fall f : {Fall{0, 0, 1}, Fall{0.2f, 0.6926, 0.1}}) {
        Motor m;
        setze(*m.e, "stiff", f.steif);
        setze(*m.e, "bed", 0);
        m.e->note(an(69), 0);
        std::vector<float> L;
        rendere(*m.e, 2400 + 32768, L);
        // Drops the first 2400 samples, so the pitch is measured on 32768 samples after the
        // attack.
        std::vector<float> t(L.begin() + 2400, L.end());
        EXPECT_NEAR(brtest::cent(brtest::spitze(t, 420, 460), 440), f.cent, f.toleranz) << f.steif;
    }
}

TEST(BrontalStimmen, BendGrenzenUndUngehalteneTaste)
{
    Motor m;
    m.e->note(an(60), 0);
    schritt(m, 16);
    // Key 61 is not held, so its bend must leave nothing pending. For the held key, 200 and -500
    // are clamped to 96 and -96.
    m->bendLaufend(61, 2);
    EXPECT_FALSE(m->bendAnstehend);
    m->bendLaufend(60, 200);
    EXPECT_EQ(m->satz[0].bendZiel, 96);
    m->bendLaufend(60, -500);
    EXPECT_EQ(m->satz[0].bendZiel, -96);
    EXPECT_TRUE(m->bendAnstehend);
}

TEST(BrontalStimmen, BendErreichtSeinZielNach149Schritten)
{
    Motor m;
    m.e->note(an(60), 0);
    schritt(m, 16);
    m->bendLaufend(60, 2);
    const uint32_t start = m->bendZaehler;
    int n = 0;
    // The cap on n ends the loop even if the bend never lands on its target; the checks below then
    // fail instead of hanging.
    while (m->satz[0].bend != m->satz[0].bendZiel && n < 10000) {
        schritt(m, 1);
        ++n;
    }
    // 149 steps bring it within 1e-4, the next one snaps onto the target
    EXPECT_EQ((m->bendZaehler - start) / 16, 150u);
    // 150 steps have 149 gaps of 16 samples between them, which makes 2384. The tolerance is two
    // steps.
    EXPECT_NEAR(n, 2384, 32);
    EXPECT_FALSE(m->bendAnstehend);
    // the modes moved by two semitones
    const double f = brtest::frequenz(m->st[0].block, 0);
    EXPECT_NEAR(brtest::cent(f, 440 * std::pow(2.0, (62 - 69) / 12.0)), 0.69, 0.2);
}

TEST(BrontalStimmen, SnapGlideKlingtAb)
{
    Motor m;
    setze(*m.e, "snap", 1);
    m.e->note(an(50, 127), 0);
    schritt(m, 1);
    EXPECT_TRUE(m->st[0].gitarre);
    EXPECT_NEAR(m->st[0].glide, 0.26 * 0.9992, 1e-12);
    int n = 1;
    while (m->st[0].glide != 0 && n < 20000) {
        schritt(m, 1);
        ++n;
    }
    // The glide shrinks by 0.9992 per sample from 0.26 and is cut to zero near 1e-4: ln(2600) /
    // 0.0008 gives about 9825 samples.
    EXPECT_NEAR(n, 9825, 2);
    EXPECT_GT(m->st[0].burstAmp, 0); // pick burst of the guitar string
}

TEST(BrontalStimmen, ZweiMotorenGleich)
{
    std::vector<float> a, b;
    for (auto* ziel : {&a, &b}) {
        Motor m;
        setze(*m.e, "body", 1);
        setze(*m.e, "exc", 3);
        setze(*m.e, "cab", 3);
        m.e->note(an(48), 3);
        m.e->note(an(55, 80), 100);
        rendere(*m.e, 3000, *ziel, nullptr, 300);
        m.e->note(aus(48), 17);
        m->bendLaufend(55, 1.5);
        rendere(*m.e, 3000, *ziel, nullptr, 300);
    }
    EXPECT_EQ(a, b);
    const uint64_t vor = qivtarn::gen::FtzSchutz::zustand();
    Motor m;
    m.e->note(an(48), 0);
    std::vector<float> c;
    rendere(*m.e, 512, c);
    EXPECT_EQ(qivtarn::gen::FtzSchutz::zustand(), vor);
}

// The AVX2 build of the mode loop (where the machine has it) gives the plain build's bits.
TEST(BrontalStimmen, ModenSchleifeInBeidenBauartenGleich)
{
    auto a = std::make_unique<Stimme>(), b = std::make_unique<Stimme>();
    std::memset(a.get(), 0, sizeof(Stimme));
    uint32_t z = 7;
    // Repeatable pseudo-random values in [-0.5, 0.5), taken from the upper 24 bits. The first call
    // turns z = 7 into 1025555898, which gives about -0.261.
    auto zahl = [&] {
        z = z * 1664525u + 1013904223u;
        return double(z >> 8) / double(1u << 24) - 0.5;
    };
    for (int i = 0; i < kModen; ++i) {
        a->x[i] = zahl();
        a->y[i] = zahl();
        // Stays between 0.9985 and 0.9995, below one.
        a->rA[i] = 0.999 + 0.001 * zahl();
        a->rS[i] = 0.1 * zahl();
        a->rGl[i] = zahl();
        a->rGr[i] = zahl();
        a->rG[i] = zahl();
    }
    *b = *a;
    for (double c : {0.0, 0.002, 0.05})
        for (int M : {64, 128})
            for (int n = 0; n < 50; ++n) {
                double la = 0, ra = 0, lb = 0, rb = 0;
                const double e = zahl();
                modenSchrittEinfach()(*a, M, e, c, la, ra);
                modenSchrittSchnell()(*b, M, e, c, lb, rb);
                // Compared exactly, because the two builds must agree in every step; state carries
                // over through all 300 steps.
                ASSERT_EQ(la, lb);
                ASSERT_EQ(ra, rb);
            }
    // Comparing bytes also tells 0.0 from -0.0, which == would treat as equal.
    EXPECT_EQ(0, std::memcmp(a->x, b->x, sizeof a->x));
    EXPECT_EQ(0, std::memcmp(a->y, b->y, sizeof a->y));
}
