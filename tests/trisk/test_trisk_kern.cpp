// The Trisk kernel ticked directly: the chain, its pull and gesture loop, the
// wavetables with the key filter, and the output stage.
#include "KernHilfe.h"
#include "../nimsel/Analyse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace trtest;

// Cosine similarity with no mean removed: 1 for shapes that differ only in size, -1 for the same
// shape upside down. The 1e-300 keeps an all-zero shape from dividing by zero, so it gives 0
// instead of NaN.
double korrelation(const double* a, const double* b, int n)
{
    double ab = 0, aa = 0, bb = 0;
    for (int i = 0; i < n; ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return ab / std::sqrt(aa * bb + 1e-300);
}

// With FLOW at 0 nothing couples the masses, so all of them swing at the same rate. The struck
// shape may only grow, shrink and flip sign as a whole.
TEST(TriskKette, OhneFlussSchwingtJedeMasseFuerSichUndDieFormBleibt)
{
    auto k = neuerKern();
    k->ein[FLOW] = 0;
    k->ein[TONE] = 1; // no smoothing between neighbours either
    k->ein[DAMP] = 30;
    k->ein[SPEED] = 2;
    an(*k, 0, 60);
    ticks(*k, 24 * 3); // the three strike steps
    for (double x : k->k[0]) EXPECT_EQ(x, 0.0);
    // The reference shape is taken only after the strike has finished; taken earlier, it would
    // still be building up and the later comparison would fail.
    double form[kMassen];
    std::memcpy(form, k->X[0], sizeof form);
    int wechsel = 0;
    double vorher = k->X[0][19];
    double minKorr = 1;
    for (int s = 0; s < 2000; ++s) { // 1 s of control steps
        ticks(*k, 24);
        const double x = k->X[0][19];
        // Counting sign changes of one mass measures the frequency: 2 Hz for 1 s crosses zero
        // twice per turn, which makes 4.
        if ((x < 0) != (vorher < 0)) ++wechsel;
        vorher = x;
        // Near a zero crossing the whole chain is almost flat and its shape says little, so only
        // moments with mass 19 above 30 % of its struck displacement count. The absolute value
        // accepts the inverted half of each turn.
        if (std::fabs(x) > 0.3 * std::fabs(form[19])) minKorr = std::fmin(minKorr, std::fabs(korrelation(form, k->X[0], kMassen)));
    }
    EXPECT_GT(minKorr, 0.999999);
    EXPECT_EQ(wechsel, 4); // 2 Hz: two whole turns in a second
}

// Sweeps 5 speeds, 3 flows, 3 tilts and both paths, 90 kernels of half a second each (1000 control
// steps of 24 samples). Long damping and no smoothing leave little to hide a growing oscillation.
TEST(TriskKette, KeineEinstellungBrauchtMehrAlsSechsSchritteOderWirdInstabil)
{
    for (double speed : {0.05, 1.0, 10.0, 40.0, 80.0})
        for (double flow : {0.0, 0.5, 1.0})
            for (double tilt : {-1.0, 0.0, 1.0})
                for (double pfad : {0.0, 1.0}) {
                    auto k = neuerKern();
                    k->ein[SPEED] = speed;
                    k->ein[FLOW] = flow;
                    k->ein[TILT] = tilt;
                    k->ein[PATH] = pfad;
                    k->ein[DAMP] = 30;
                    k->ein[TONE] = 1;
                    an(*k, 0, 60);
                    double spitze = 0;
                    for (int s = 0; s < 1000; ++s) {
                        ticks(*k, 24);
                        spitze = std::fmax(spitze, k->anzeige[86]);
                        // Checked after every control step, because the substep count has to stay
                        // within 1 to 6 all the way through, not just at the end.
                        ASSERT_GE(k->substeps, 1.0);
                        ASSERT_LE(k->substeps, 6.0);
                    }
                    SCOPED_TRACE(testing::Message() << speed << " " << flow << " " << tilt << " " << pfad);
                    EXPECT_TRUE(std::isfinite(spitze));
                    EXPECT_LT(spitze, 1.5); // the struck energy, give or take the three-step strike
                    EXPECT_LE(k->anzeige[86], spitze);
                    // The stiffest corner must really need more than one substep; otherwise the
                    // upper bound of 6 would be met without the subdivision ever being used.
                    if (speed == 80 && flow == 1) {
                        EXPECT_GT(k->substeps, 1.0);
                    }
                }
}

// PATH 0 closes the chain into a ring and PATH 1 fixes both ends to walls. Positions and
// velocities are set by hand, so the forces of a single control step show up directly in V.
TEST(TriskKette, SaiteHaengtAnWaendenRingSchliesstSich)
{
    for (double pfad : {0.0, 1.0}) {
        auto k = neuerKern();
        k->ein[PATH] = pfad;
        k->ein[FLOW] = 1;
        k->ein[TONE] = 1;
        // One whole block lets the new settings reach the kernel before the chain state is
        // overwritten.
        ticks(*k, 24);
        for (int m = 0; m < kMassen; ++m) {
            k->X[0][m] = 1; // a uniform shift: only walls pull on it
            k->V[0][m] = 0;
        }
        // One tick is enough: voice 0 does its control step on the first sample of a block.
        ticks(*k, 1);
        const double* v = k->V[0];
        if (pfad < 0.5) {
            // On the ring a uniform shift stretches no spring, so every mass must get the same
            // velocity.
            for (int m = 1; m < kMassen; ++m) EXPECT_NEAR(v[m], v[0], 1e-15);
        } else {
            // The walls pull the displaced end masses back, while mass 32 in the middle has
            // neighbours at its own height. By symmetry both ends must move alike.
            EXPECT_LT(v[0], v[32] - 1e-6);
            EXPECT_LT(v[63], v[32] - 1e-6);
            EXPECT_NEAR(v[0], v[63], 1e-12);
        }
        // a single displaced end mass: the ring passes it to mass 0, the string does not
        auto q = neuerKern();
        q->ein[PATH] = pfad;
        q->ein[TONE] = 1;
        ticks(*q, 24);
        std::memset(q->X[0], 0, sizeof q->X[0]);
        std::memset(q->V[0], 0, sizeof q->V[0]);
        // Mass 63 is a neighbour of mass 0 only on the ring, where it pulls it upwards. On the
        // string one step cannot carry the pull that far, so mass 0 stays at exactly 0.
        q->X[0][63] = 1;
        ticks(*q, 1);
        if (pfad < 0.5)
            EXPECT_GT(q->V[0][0], 0.0);
        else
            EXPECT_EQ(q->V[0][0], 0.0);
    }
}

TEST(TriskGeste, AufnahmeOhneTransportBeginntBeiNullWennEineNoteAusDerStilleKommt)
{
    auto k = neuerKern();
    ticks(*k, 48000); // the free loop runs on: two quarter notes
    EXPECT_GT(k->freiPos, 1.9);
    k->ein[GREC] = 1;
    k->ein[PULLON] = 2;
    k->ein[PULLPOS] = 0.75;
    k->ein[PULLAMT] = -0.5;
    ticks(*k, 23); // the next tick starts a block
    an(*k, 0, 60);
    ticks(*k, 1);
    EXPECT_LT(k->freiPos, 1e-3);
    int belegt = 0;
    // A gesture slot takes three floats: a used flag, the pull position and the pull amount.
    // Counting the flags shows how many slots were recorded.
    for (int s = 0; s < kSlots; ++s) belegt += k->geste[3 * s] != 0;
    EXPECT_EQ(belegt, 1); // the block before the note, half way round the loop
    EXPECT_EQ(k->geste[0], 0.0f);
    ticks(*k, 24); // the next block records at the loop's start
    EXPECT_EQ(k->geste[0], 1.0f);
    EXPECT_EQ(k->geste[1], 0.75f);
    EXPECT_EQ(k->geste[2], -0.5f);
}

// PULLON is 0 for no pull, 1 for a held one and 2 for a live one. A recorded gesture replaces a
// held pull but gives way to a live pull.
TEST(TriskGeste, GehaltenerZugWeichtDerGesteLebendigerZugGewinnt)
{
    // Expected strength, position and amount. The gesture's strength of 0.5 comes from GAMT 50,
    // while a direct pull has strength 1. With neither, the strength is 0 but position and amount
    // still follow the inputs.
    struct Fall {
        double pullon;
        bool geste;
        double staerke, pos, menge;
    } faelle[] = {
        {0, false, 0, 0.8, -1}, {1, false, 1, 0.8, -1}, {1, true, 0.5, 0.2, 1},
        {2, true, 1, 0.8, -1},  {2, false, 1, 0.8, -1}, {0, true, 0.5, 0.2, 1},
    };
    for (const Fall& f : faelle) {
        auto k = neuerKern();
        k->ein[PULLON] = f.pullon;
        k->ein[PULLPOS] = 0.8;
        k->ein[PULLAMT] = -1;
        k->ein[GAMT] = 50;
        if (f.geste)
            for (int s = 0; s < kSlots; ++s) {
                // Every slot gets the same values, so the result does not depend on where the loop
                // stands.
                k->geste[3 * s] = 1;
                k->geste[3 * s + 1] = 0.2f;
                k->geste[3 * s + 2] = 1;
            }
        ticks(*k, 1);
        SCOPED_TRACE(testing::Message() << f.pullon << " " << f.geste);
        EXPECT_NEAR(k->zugStaerke, f.staerke, 1e-12);
        EXPECT_NEAR(k->zugPos, f.pos, 1e-6);
        EXPECT_NEAR(k->zugMenge, f.menge, 1e-6);
    }
}

TEST(TriskKette, KeepHebtDieVerstaerkungBisZurGeschlagenenEnergieHoechstens30)
{
    auto k = neuerKern();
    k->ein[KEEP] = 1;
    k->ein[DAMP] = 8;
    an(*k, 0, 60);
    ticks(*k, 48000);
    // Keep is a gain that grows as the chain loses energy. Energy goes with the square of
    // amplitude, so a chain down to a quarter of its energy needs a gain of 2.
    const double g = k->st[0][S_KEEP];
    EXPECT_GT(g, 1.5);
    EXPECT_NEAR(k->anzeige[85], 1.0, 0.1); // energy times gain² back at the struck energy
    // With damping this short the energy all but vanishes and the gain needed would grow without
    // limit, so it must stop at its ceiling of 30.
    k->ein[DAMP] = 0.1;
    ticks(*k, 48000);
    EXPECT_LE(k->st[0][S_KEEP], 30.0);
    EXPECT_GT(k->st[0][S_KEEP], 29.0);
    // without Keep the gain stays 1
    auto q = neuerKern();
    q->ein[DAMP] = 1;
    an(*q, 0, 60);
    ticks(*q, 24000);
    EXPECT_EQ(q->st[0][S_KEEP], 1.0);
}

TEST(TriskTabelle, Note69AufDerSaiteLiest440Hz)
{
    auto k = neuerKern();
    k->ein[PATH] = 1;
    k->ein[SPREAD] = 0;
    k->ein[SPEED] = 0.05; // the chain's motion would split the partial into sidebands
    an(*k, 0, 69);
    std::vector<float> L;
    ticks(*k, 4800);
    const double p0 = k->st[0][S_PHASE];
    ticks(*k, 100, &L);
    double d = k->st[0][S_PHASE] - p0;
    // The phase wraps at 1, so the difference can come out negative; taking off its floor brings
    // it back to between 0 and 1.
    d -= std::floor(d);
    // Restores whole turns lost to the wrap, then scales 100 samples to a second (48000 / 100 =
    // 480). At 440 Hz the phase moves 0.9167 turns with none lost, and 0.9167 * 480 = 440.
    const double f = (d + std::floor(440.0 * 100 / 48000)) * 480;
    EXPECT_NEAR(f, 440.0, 0.44);
    // For 440 Hz this is log2(56320 / 40320) + 0.75 = 0.482 + 0.75, about 1.23: level 1 and a
    // fraction of 0.23.
    const double lam = std::log2(f * 128 / 40320) + 0.75;
    EXPECT_NEAR(lam, 1.23, 0.01);
    EXPECT_NEAR(lam - std::floor(lam), 0.23, 0.01);
    L.clear();
    ticks(*k, 9600, &L);
    EXPECT_NEAR(nmtest::spitze(L, 300, 600), 440.0, 0.44);
}

// Harmonic h of the ring table's level 0 (64 values of the current half).
double harmonische(const Kern& k, int v, int h)
{
    // The table holds two halves and S_HAELFTE tells which one is current; reading the other would
    // measure an earlier table.
    const double* t = k.tab[v] + (k.st[v][S_HAELFTE] > 0.5 ? kHaelfte : 0);
    double re = 0, im = 0;
    for (int m = 0; m < 64; ++m) {
        re += t[m] * std::cos(2 * M_PI * h * m / 64);
        im += t[m] * std::sin(2 * M_PI * h * m / 64);
    }
    return std::hypot(re, im);
}

// The same harmonic taken from the chain itself, with its mean removed and the keep gain applied.
// This is what the table would hold without the key filter, so the two can be compared directly.
double harmonischeKette(const Kern& k, int v, int h)
{
    double mittel = 0;
    for (double x : k.X[v]) mittel += x / 64;
    double re = 0, im = 0;
    for (int m = 0; m < 64; ++m) {
        const double t = (k.X[v][m] - mittel) * k.st[v][S_KEEP];
        re += t * std::cos(2 * M_PI * h * m / 64);
        im += t * std::sin(2 * M_PI * h * m / 64);
    }
    return std::hypot(re, im);
}

TEST(TriskTabelle, TonartFilterBlendetAusUndLaesstWiederZu)
{
    // Key 0: the mask changes nothing
    {
        auto a = neuerKern(), b = neuerKern();
        a->ein[KEY] = b->ein[KEY] = 0;
        a->block[0][B_MASKE] = 65535;
        an(*a, 0, 60);
        an(*b, 0, 60);
        std::vector<float> la, lb;
        ticks(*a, 9600, &la);
        ticks(*b, 9600, &lb);
        // Exact equality, with every mask bit set in one kernel and not in the other: at KEY 0 the
        // filter must not alter a single sample.
        EXPECT_EQ(la, lb);
        for (double g : a->G[0]) EXPECT_EQ(g, 1.0);
    }
    auto k = neuerKern();
    k->ein[KEY] = 1;
    k->ein[DAMP] = 30;
    k->ein[POS] = 0.1;
    k->ein[WIDTH] = 1;
    // Bit h-1 blocks harmonic h, so 4 (bit 2) blocks harmonic 3, whose gain is G[0][2].
    k->block[0][B_MASKE] = 4; // harmonic 3
    an(*k, 0, 60);
    ticks(*k, int(0.6 * 48000));
    EXPECT_LT(k->G[0][2], 1e-5);
    EXPECT_EQ(k->G[0][0], 1.0);
    const double roh = harmonischeKette(*k, 0, 3);
    // Without a real third harmonic in the chain, the check that it is gone from the table would
    // prove nothing.
    ASSERT_GT(roh, 1e-3);
    EXPECT_LT(harmonische(*k, 0, 3), roh * 1e-5);
    EXPECT_NEAR(harmonische(*k, 0, 2), harmonischeKette(*k, 0, 2), 1e-9);
    // Clearing the mask lets the gain rise again gradually, so it is compared with a value just
    // under 1 rather than with 1.
    k->block[0][B_MASKE] = 0;
    ticks(*k, 48000);
    for (double g : k->G[0]) EXPECT_GE(g, 0.999999);
}

TEST(TriskAusgang, SpreizungLegtGeradeLinksUngeradeRechts)
{
    for (int v : {0, 1}) {
        auto k = neuerKern();
        k->ein[SPREAD] = 1;
        an(*k, v, 60);
        std::vector<float> L, R;
        ticks(*k, 4800, &L, &R);
        const double l = nmtest::rms(L, 0, L.size()), r = nmtest::rms(R, 0, R.size());
        if (v == 0) {
            EXPECT_GT(l, 1e-3);
            EXPECT_EQ(r, 0.0);
        } else {
            EXPECT_GT(r, 1e-3);
            EXPECT_EQ(l, 0.0);
        }
    }
    // Voices 0 and 3 are one even and one odd, which full spread would put on opposite sides; at
    // spread 0 both channels must match exactly.
    auto k = neuerKern();
    k->ein[SPREAD] = 0;
    an(*k, 0, 60);
    an(*k, 3, 67);
    std::vector<float> L, R;
    ticks(*k, 4800, &L, &R);
    EXPECT_EQ(L, R);
    EXPECT_GT(nmtest::rms(L, 0, L.size()), 1e-3);
}

TEST(TriskAusgang, WeicheKappeUnterhalb09UnveraendertNieUeber1)
{
    for (double y : {0.0, 0.3, -0.5, 0.899999, -0.9}) EXPECT_EQ(weichKappe(y), y);
    double vorher = 0.9;
    for (double y = 0.9; y < 50; y *= 1.01) {
        const double z = weichKappe(y);
        // The curve nears 1 without reaching it, but for large inputs rounding can give exactly
        // 1.0, so the strict test is kept to inputs below 2.
        if (y < 2)
            EXPECT_LT(z, 1.0);
        else
            EXPECT_LE(z, 1.0);
        EXPECT_GE(z, vorher);
        EXPECT_EQ(weichKappe(-y), -z);
        vorher = z;
    }
    // eight loud voices at full volume stay within 1.0
    auto k = neuerKern();
    k->ein[VOL] = 1;
    k->ein[KEEP] = 1;
    k->ein[DRIVE] = 1;
    k->ein[SPREAD] = 0;
    for (int v = 0; v < kStimmen; ++v) an(*k, v, 36 + 3 * v);
    std::vector<float> L, R;
    ticks(*k, 48000, &L, &R);
    double spitze = 0;
    for (size_t i = 0; i < L.size(); ++i) spitze = std::fmax(spitze, std::fmax(std::fabs(L[i]), std::fabs(R[i])));
    // The peak must pass 0.9, where the soft clip begins, or the limit of 1.0 would hold without
    // the clip being put to work.
    EXPECT_GT(spitze, 0.9);
    EXPECT_LE(spitze, 1.0);
}

TEST(TriskTabelle, PfadwechselBeimKlingenSchreibtBeideHaelften)
{
    auto k = neuerKern();
    k->ein[SPEED] = 5;
    an(*k, 2, 60);
    ticks(*k, 4800);
    const double* t = k->tab[2];
    // While a voice rings on one path, a control step renews only one half, so the two differ.
    EXPECT_NE(std::memcmp(t, t + kHaelfte, sizeof(double) * kHaelfte), 0);
    k->ein[PATH] = 1;
    // the next block start switches the path, voice 2 steps at sample 6 of it
    while (k->posBlock != 0) ticks(*k, 1);
    // Seven ticks cover samples 0 to 6 of the block and so end just after voice 2's step. That
    // step must write both halves alike, leaving no table of the old path in either.
    ticks(*k, 7);
    EXPECT_EQ(k->st[2][S_PFAD], 0.0);
    EXPECT_EQ(std::memcmp(t, t + kHaelfte, sizeof(double) * kHaelfte), 0);
    ticks(*k, 24);
    EXPECT_NE(std::memcmp(t, t + kHaelfte, sizeof(double) * kHaelfte), 0);
}

TEST(TriskKern, ZuruecksetzenBehaeltDieGeste)
{
    auto k = neuerKern();
    k->geste[7] = 0.5f;
    an(*k, 0, 60);
    ticks(*k, 100);
    k->zuruecksetzen();
    EXPECT_EQ(k->geste[7], 0.5f);
    EXPECT_EQ(k->st[0][S_KLINGT], 0.0);
    // The noise generator goes back to its starting state, so a reset kernel repeats the same
    // noise.
    EXPECT_EQ(k->rausch, 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(k->init, 0.0);
}

TEST(TriskKern, RuhtWennNichtsKlingtUndWachtGenauAuf)
{
    // a kernel that rests through silence renders the next note as one that ticked through
    auto a = neuerKern(), b = neuerKern();
    for (auto* k : {a.get(), b.get()}) {
        k->ein[REL] = 20;
        k->ein[DAMP] = 0.1;
        k->ein[SPEED] = 20; // a slow chain creeps back far slower than Damp says
        an(*k, 1, 60);
        ticks(*k, 2400);
        aus(*k, 1);
    }
    // Both kernels pass 96000 samples after the release, the second spending the last 48000 at
    // rest. Equal lengths keep their clocks in step for the next note.
    ticks(*a, 96000);
    ticks(*b, 48000);
    ASSERT_TRUE(b->kannRuhen());
    for (int i = 0; i < 48000; ++i) b->ruhe(0);
    an(*a, 1, 64);
    an(*b, 1, 64);
    std::vector<float> la, lb;
    ticks(*a, 4800, &la);
    ticks(*b, 4800, &lb);
    ASSERT_EQ(la.size(), lb.size());
    double d = 0;
    for (size_t i = 0; i < la.size(); ++i) d = std::fmax(d, std::fabs(double(la[i]) - lb[i]));
    EXPECT_LT(d, 1e-6);
    // Two silent outputs would also agree, so the note has to be heard.
    EXPECT_GT(nmtest::rms(la, 0, la.size()), 1e-3);
    // drive or a pull keeps the display chain moving: no rest
    b->ein[DRIVE] = 0.1;
    EXPECT_FALSE(b->kannRuhen());
}

TEST(TriskKern, RuhendeStreckenFuehrenUhrGesteUndAnzeigeWieTicks)
{
    // Resting in stretches, with the transport running and inputs changed in
    // between, moves the beat count, the free gesture clock, the pendulum and
    // the display exactly as ticking through the silence does, and the next
    // note follows.
    auto a = neuerKern(), b = neuerKern();
    for (auto* k : {a.get(), b.get()}) {
        k->ein[REL] = 20;
        k->ein[DAMP] = 0.1;
        k->ein[SPEED] = 20;
        an(*k, 3, 60);
        ticks(*k, 2400);
        aus(*k, 3);
        ticks(*k, 96000);
    }
    ASSERT_TRUE(b->kannRuhen());
    double bruch[64], o[3];
    int strecken = 0;
    for (int blockNr = 0; blockNr < 300; ++blockNr) {
        for (auto* k : {a.get(), b.get()}) {
            k->ein[PLAYING] = blockNr >= 100 ? 1 : 0;
            if (blockNr == 150) k->ein[SPEED] = 30; // the coefficients are worked out again
            if (blockNr == 200) k->ein[PULLPOS] = 0.25;
        }
        // Lengths run from 37 to 63, within the 64-entry buffer and mostly not multiples of 24, so
        // stretches start and end in the middle of control blocks.
        const int n = 37 + blockNr % 27;
        for (int i = 0; i < n; ++i) {
            const double t = (blockNr * 64 + i) / 750.0;
            bruch[i] = blockNr >= 100 ? t - std::floor(t) : 0.0;
            a->ein[GANZ] = std::floor(t);
            a->tick(bruch[i], o);
        }
        // The resting kernel gets only the whole beat of the last sample and must find beat
        // changes from the fractions. In stretch 105 the beat goes from 8 to 9 at i = 30, yet GANZ
        // is already 9 when it starts.
        b->ein[GANZ] = std::floor((blockNr * 64 + n - 1) / 750.0);
        ASSERT_TRUE(b->kannRuhen()) << blockNr;
        b->ruhe(n, bruch);
        ++strecken;
        ASSERT_EQ(a->posBlock, b->posBlock);
        // Compared exactly, here and below: resting has to reach the same values as ticking, as
        // small differences would add up over the 300 stretches.
        ASSERT_EQ(a->schlagZahl, b->schlagZahl) << blockNr;
        ASSERT_EQ(a->freiPos, b->freiPos) << blockNr;
        ASSERT_EQ(std::memcmp(a->st[3], b->st[3], sizeof a->st[3]), 0) << blockNr;
        for (int q = 0; q < kAnzeige; ++q) ASSERT_EQ(a->anzeige[q], b->anzeige[q]) << blockNr << " " << q;
        ASSERT_EQ(std::memcmp(a->P, b->P, sizeof a->P), 0) << blockNr;
        ASSERT_EQ(a->omega, b->omega);
    }
    EXPECT_EQ(strecken, 300);
    an(*a, 3, 64);
    an(*b, 3, 64);
    std::vector<float> la, lb;
    ticks(*a, 4800, &la);
    ticks(*b, 4800, &lb);
    double d = 0;
    for (size_t i = 0; i < la.size(); ++i) d = std::fmax(d, std::fabs(double(la[i]) - lb[i]));
    EXPECT_LT(d, 1e-6);
    EXPECT_GT(nmtest::rms(la, 0, la.size()), 1e-3);
}

} // namespace
