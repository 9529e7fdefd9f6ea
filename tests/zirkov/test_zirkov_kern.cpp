// The Zirkov sound kernel ticked directly, with a ring of hit records.
#include "gen/ZirkovKern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace zk = qivtarn::zkgen;

namespace {

struct Bank {
    std::unique_ptr<std::atomic<float>[]> ring{new std::atomic<float>[zk::kRingLaenge]};
    std::unique_ptr<zk::Kern> k = std::make_unique<zk::Kern>();
    int naechster = 0;

    Bank()
    {
        for (int i = 0; i < zk::kRingLaenge; ++i)
            ring[i].store(i % 52 == 0 ? -1.f : 0.f);
        k->ring = ring.get();
        k->laeuft = 1;
        k->tempo = 0; // the clock stands still, so record times compare exactly
        k->beatEin = 1;
    }
    // A Kick-like record; fields given as {field, value} override it.
    void satz(double zeit, std::initializer_list<std::pair<int, double>> felder = {})
    {
        float f[52] = {};
        f[1] = 50; f[2] = 3; f[3] = 0.01f; f[4] = 0.4f; f[5] = 1; f[6] = 1; f[7] = 0.02f; f[8] = 1;
        f[25] = 0.3f; f[26] = 0.003f; f[27] = 2000;
        f[28] = static_cast<float>(std::pow(10.0, 9.0 / 20)); f[29] = 1; f[31] = 0.2f; f[32] = 1; f[33] = 1;
        f[34] = 1;
        for (auto& p : felder)
            f[p.first] = static_cast<float>(p.second);
        const int s = naechster++ % 128;
        ring[((s + 1) % 128) * 52].store(-1);
        for (int i = 1; i < 52; ++i)
            ring[s * 52 + i].store(f[i]);
        ring[s * 52].store(static_cast<float>(zeit));
    }
    void ticks(long n, double* spitze = nullptr)
    {
        double o[2];
        for (long i = 0; i < n; ++i) {
            k->tick(o);
            endlich = endlich && std::isfinite(o[0]) && std::isfinite(o[1]);
            if (spitze)
                *spitze = std::fmax(*spitze, std::fmax(std::fabs(o[0]), std::fabs(o[1])));
        }
    }
    bool endlich = true;
    int aktive() const
    {
        int n = 0;
        for (auto& v : k->stimme)
            n += v[zk::AKTIV] >= 0.5;
        return n;
    }
};

TEST(ZirkovKern, RecordTimesAgainstTheBeat)
{
    struct Fall {
        double zeit;
        int stimmen;
    } faelle[] = {{1.0, 1}, {0.7, 0}, {1.2, 0}, {0.76, 1}};
    for (const Fall& f : faelle) {
        Bank b;
        b.satz(f.zeit);
        b.ticks(1);
        EXPECT_EQ(b.aktive(), f.stimmen) << f.zeit;
        EXPECT_EQ(b.k->leseIndex, f.stimmen || f.zeit < 1 ? 1 : 0) << f.zeit;
    }
}

TEST(ZirkovKern, NinthAndTenthHitsStealInTurn)
{
    Bank b;
    for (int i = 0; i < 10; ++i)
        b.satz(1.0, {{1, 100 + i}});
    b.ticks(3);
    EXPECT_EQ(b.aktive(), 8);
    EXPECT_EQ(b.k->stimme[0][11], 108);
    EXPECT_EQ(b.k->stimme[1][11], 109);
    EXPECT_EQ(b.k->stimme[2][11], 102);
}

TEST(ZirkovKern, ClapBurstCountIsRoundedAndHeld)
{
    struct Fall {
        double anzahl;
        int bursts;
    } faelle[] = {{0.4, 1}, {2.6, 3}, {20, 8}, {-5, 1}};
    for (const Fall& f : faelle) {
        Bank b;
        b.satz(1.0, {{14, 1}, {19, 1}, {20, 0.01}, {21, f.anzahl}});
        b.ticks(1);
        const double* v = b.k->stimme[0];
        EXPECT_EQ(v[zk::KL_INDEX], f.bursts) << f.anzahl;
        for (int i = 1; i < 8; ++i)
            EXPECT_EQ(v[zk::BURST_ZEIT + i] > 0, i < f.bursts) << f.anzahl << " burst " << i;
        if (f.bursts > 1) { // spacings of 10 ms, each 0.85 .. 1.15 of it
            EXPECT_NEAR(v[zk::BURST_ZEIT + 1], 480, 73);
        }
    }
}

TEST(ZirkovKern, LongVoiceEndsAt288000Samples)
{
    Bank b;
    b.satz(1.0, {{34, 10}});
    b.ticks(1);
    EXPECT_EQ(b.k->stimme[0][zk::LAENGE], 288000);
    b.ticks(287998);
    EXPECT_EQ(b.aktive(), 1);
    b.ticks(1);
    EXPECT_EQ(b.aktive(), 0);
}

TEST(ZirkovKern, SilenceAtMinimumGainIsExactZero)
{
    Bank b;
    b.k->gainDb = -48;
    b.k->tempo = 120;
    double spitze = 0;
    b.ticks(48000, &spitze);
    EXPECT_EQ(spitze, 0.0);
}

TEST(ZirkovKern, FullScaleKickStaysBelowOne)
{
    for (double gain : {-2.0, 6.0}) {
        Bank b;
        b.k->gainDb = gain;
        b.k->hall = 1;
        b.satz(1.0, {{29, 4}});
        double spitze = 0;
        b.ticks(48000, &spitze);
        EXPECT_GT(spitze, 0.3) << gain;
        EXPECT_LT(spitze, 1.0) << gain;
    }
}

TEST(ZirkovKern, BeatInputJumpsOrIsPulledIn)
{
    struct Fall {
        double ein, erwartet;
    } faelle[] = {{1.5, 1.5}, {1.1, 1.015}, {0.9, 0.985}, {0.7, 0.7}};
    for (const Fall& f : faelle) {
        Bank b;
        b.k->tempo = 120;
        b.ticks(1); // the first input is taken as it is
        const double vorher = b.k->beat;
        EXPECT_DOUBLE_EQ(vorher, 1 + 120 / 2880000.0);
        b.k->beatEin = f.ein;
        b.ticks(1);
        const double ziel = f.ein == 1.5 || f.ein == 0.7 ? f.ein : vorher + (f.ein - vorher) * 0.15;
        EXPECT_NEAR(b.k->beat, ziel + 120 / 2880000.0, 1e-12) << f.ein;
        EXPECT_NEAR(b.k->beat, f.erwartet, 0.001) << f.ein;
    }
}

TEST(ZirkovKern, StoppedClockStartsNothing)
{
    Bank b;
    b.k->laeuft = 0;
    b.satz(1.0);
    b.ticks(10);
    EXPECT_EQ(b.aktive(), 0);
}

TEST(ZirkovKern, SameRecordsRenderIdentically)
{
    auto render = [] {
        Bank b;
        b.k->tempo = 120;
        b.satz(1.0, {{14, 0.8}, {15, 2000}, {16, 2}, {17, 500}, {18, 0.2}, {19, 0.5}, {20, 0.01}, {21, 4}});
        b.satz(1.01, {{23, 0.6}, {24, 0.3}, {32, 1.3}, {30, -0.5}});
        std::vector<double> aus;
        double o[2];
        for (int i = 0; i < 24000; ++i) {
            b.k->tick(o);
            aus.push_back(o[0]);
            aus.push_back(o[1]);
        }
        return aus;
    };
    const auto a = render(), c = render();
    EXPECT_EQ(a, c);
    double s = 0;
    for (double x : a)
        s += x * x;
    EXPECT_GT(s, 1.0);
}

TEST(ZirkovKern, SampleHeadsReadTheirBufferAndFadeOut)
{
    Bank b;
    std::vector<float> eins(48000, 0.5f);
    b.k->puffer[4] = eins.data();
    b.k->pufferLaenge[4] = 48000;
    // Only sample head 1 (buffer 4 = 0 + 16 x 4 ... selection 64), no synthesis.
    b.satz(1.0, {{5, 0}, {6, 0}, {25, 0}, {29, 0}, {31, 0}, {35, 64}, {37, 1}, {39, 100}, {41, 48000},
                 {45, 4900}, {49, 1000}, {30, 1}});
    b.k->hall = 0;
    b.ticks(1);
    const double* v = b.k->stimme[0];
    EXPECT_DOUBLE_EQ(v[zk::KOPF_POS + 1], 101);
    b.ticks(3000);
    EXPECT_NEAR(b.k->stimme[0][zk::KOPF_POS + 1], 3101, 1e-6);
    // After its end the head is silent: only the reverb tail and limiter remain.
    double spitze = 0;
    b.ticks(2500); // past the end and the limiter's look-ahead
    b.ticks(2000, &spitze);
    EXPECT_EQ(spitze, 0.0);
}

TEST(ZirkovKern, NonFiniteFieldsAreHarmless)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Bank b;
    b.satz(1.0, {{34, nan}, {21, inf}, {20, nan}, {35, -inf}, {26, nan}, {25, 1}, {14, 1}, {19, 1}});
    b.satz(1.0, {{34, 1e30}, {21, nan}, {20, inf}, {35, nan}, {26, inf}, {36, 1}, {44, 1e30}, {40, 1e30}});
    b.ticks(4800);
    EXPECT_TRUE(b.endlich);
}

// Records of random bytes, as a broken script might leave them: every field
// may be anything a float can hold. Sanitizer builds check the conversions.
TEST(ZirkovKern, GarbageRecordsAreHarmless)
{
    Bank b;
    uint32_t x = 12345;
    auto zufall = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int runde = 0; runde < 40; ++runde) {
        for (int s = 0; s < 4; ++s) {
            const int basis = (b.naechster++ % 128) * 52;
            b.ring[(basis + 52) % zk::kRingLaenge].store(-1);
            for (int i = 1; i < 52; ++i) {
                const uint32_t bits = zufall();
                float f;
                std::memcpy(&f, &bits, sizeof f);
                b.ring[basis + i].store(f);
            }
            b.ring[basis].store(1.0f);
        }
        b.ticks(50);
    }
    b.ticks(4800);
    EXPECT_TRUE(b.endlich);
}

} // namespace

// Without a voice, once the reverb tail has fallen under 1e-33 (about half a
// minute after a hit), the kernel rests (its memory cleared) and ticks only
// its clock, ring, positions and limiter. Beside a kernel that renders every
// tick in full: hits, their tails, the rest, a gain change while resting and
// new hits give the same samples to within 1e-30, and the clocks and limiter
// end alike.
TEST(ZirkovKern, RestingTicksRenderAsTheFullKernel)
{
    Bank a, b;
    b.k->ruhePfad = false;
    for (Bank* x : {&a, &b}) {
        x->k->tempo = 120;
        x->satz(1.0);
        x->satz(1.5, {{29, 4}});
    }
    double abw = 0, spitze = 0, o[2], p[2];
    uint64_t ruhteVorher = 0;
    for (long i = 0; i < 38 * 48000; ++i) {
        if (i == 34 * 48000)
            for (Bank* x : {&a, &b}) x->k->gainDb = 3;
        if (i == 36 * 48000) {
            ruhteVorher = a.k->ruheTicks;
            for (Bank* x : {&a, &b}) x->satz(a.k->beat + 0.01, {{29, 2}});
        }
        a.k->tick(o);
        b.k->tick(p);
        abw = std::fmax(abw, std::fmax(std::fabs(o[0] - p[0]), std::fabs(o[1] - p[1])));
        if (i > 36 * 48000) spitze = std::fmax(spitze, std::fabs(p[0]));
    }
    EXPECT_GT(ruhteVorher, 48000u);
    EXPECT_FALSE(a.k->ruhend && a.aktive() > 0);
    EXPECT_EQ(b.k->ruheTicks, 0u);
    EXPECT_LT(abw, 1e-30);
    EXPECT_GT(spitze, 0.05);
    EXPECT_EQ(a.k->beat, b.k->beat);
    EXPECT_EQ(a.k->leseIndex, b.k->leseIndex);
    EXPECT_EQ(a.k->hallZaehler, b.k->hallZaehler);
    EXPECT_EQ(a.k->limSchreib, b.k->limSchreib);
    EXPECT_EQ(a.k->limAus, b.k->limAus);
    EXPECT_EQ(a.k->limZustand, b.k->limZustand);
}
