/*
 * Tests the ratio diamond. A state and a cell go into skalaToene, which gives ratios in rising
 * order, and into berechne, which gives cents, a focus and chord notes. The other half covers
 * states saved as a block of 44 ints: ausInts reads and repairs, normalisiere clamps, inInts
 * writes back. The tests share no changing data, so their order is free.
 */
#include "Diamant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace qivvst::diamant;

// The cast comes before the division because int division would cut 3/2 down to 1 and return 0
// instead of 701.96 cents.
double centsVon(int z, int n) { return 1200.0 * std::log2(double(z) / n); }

Zustand zustand(int limit, int spanne, int lage)
{
    Zustand z;
    z.an = true;
    z.limit = limit;
    z.spanne = spanne;
    z.lage = lage;
    return z;
}

TEST(Diamant, Limit5VollGibtSiebenVerhaeltnisse)
{
    const Toene t = skalaToene(zustand(5, Voll, Fokus), Punkt{0, 0, false});
    // Identities 1, 3 and 5 form nine pairs; the three pairs of equal numbers fall together on
    // 1/1, which leaves seven ratios.
    const int erwartet[7][2] = {{1, 1}, {6, 5}, {5, 4}, {4, 3}, {3, 2}, {8, 5}, {5, 3}};
    ASSERT_EQ(t.anzahl, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(t.v[i].zaehler, erwartet[i][0]);
        EXPECT_EQ(t.v[i].nenner, erwartet[i][1]);
    }
    // Slots behind anzahl must still hold 1/1, so a reader of the whole array never meets a zero
    // denominator.
    for (int i = 7; i < kMaxToene; ++i)
        EXPECT_TRUE(gleich(t.v[i], Verh{1, 1}));
    const Ergebnis e = berechne(zustand(5, Voll, Fokus), Punkt{0, 0, false}, 0);
    const double cents[7] = {0, 315.64, 386.31, 498.04, 701.96, 813.69, 884.36};
    ASSERT_EQ(e.anzahl, 7);
    EXPECT_EQ(e.periode, 1200.0f);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(e.cents[i], cents[i], 0.01);
}

TEST(Diamant, AnzahlVerhaeltnisseJeLimit)
{
    struct Fall { int limit, spanne, zeile, spalte, anzahl; };
    // Limit 7 has 16 pairs, four of them 1/1, so 13 ratios. Limit 9 has 25 pairs: five are 1/1,
    // and 9/3 and 3/9 repeat 3/1 and 1/3, which leaves 19. Kreuz at an off-diagonal cell of limit
    // 9 fits a row and a column of five each: 10, less the shared cell, less the second 1/1, is 8.
    const Fall faelle[] = {
        {5, Voll, 0, 0, 7}, {7, Voll, 0, 0, 13}, {9, Voll, 0, 0, 19}, {11, Voll, 0, 0, 29},
        {11, Kreuz, 0, 0, 11}, {5, Akkord, 1, 2, 3}, {11, Akkord, 3, 4, 6}, {9, Kreuz, 2, 1, 8},
    };
    for (const Fall& f : faelle) {
        const Toene t = skalaToene(zustand(f.limit, f.spanne, Fokus), Punkt{int8_t(f.zeile), int8_t(f.spalte), false});
        EXPECT_EQ(t.anzahl, f.anzahl) << "limit " << f.limit << " span " << f.spanne;
        // Strict order also proves that no ratio occurs twice.
        for (int i = 1; i < t.anzahl; ++i)
            EXPECT_TRUE(kleiner(t.v[i - 1], t.v[i]));
    }
}

TEST(Diamant, AkkordFokusUndEng)
{
    const Punkt zelle{0, 1, false};
    const Ergebnis f = berechne(zustand(5, Akkord, Fokus), zelle, 0);
    ASSERT_EQ(f.anzahl, 3);
    EXPECT_NEAR(f.cents[1], centsVon(5, 4), 1e-3);
    EXPECT_NEAR(f.cents[2], centsVon(3, 2), 1e-3);
    EXPECT_EQ(f.fokus.zaehler, 3);
    EXPECT_EQ(f.fokus.nenner, 2);
    EXPECT_EQ(f.fokusIndex, 2);
    ASSERT_EQ(f.notenAnzahl, 3);
    // With Fokus the focus tone 3/2 lies lowest at 67, and the tones below it move up an octave:
    // 1/1 to 72, 5/4 to 76. stufen gives each note's index in the sorted cents, hence 2, 0, 1.
    const int noten[3] = {67, 72, 76};
    const double cents[3] = {centsVon(3, 2), 1200.0, 1200.0 + centsVon(5, 4)};
    const int stufen[3] = {2, 0, 1};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(f.noten[k], noten[k]);
        EXPECT_NEAR(f.notenCents[k], cents[k], 1e-9);
        EXPECT_EQ(f.stufen[k], stufen[k]);
    }
    EXPECT_EQ(f.gerastet, 3);

    // Eng keeps the sorted order from 60 upwards. The last argument shifts the notes, so 5 turns
    // 60 into 65.
    const Ergebnis e = berechne(zustand(5, Akkord, Eng), zelle, 0);
    EXPECT_EQ(e.noten[0], 60);
    EXPECT_EQ(e.noten[1], 64);
    EXPECT_EQ(e.noten[2], 67);
    const Ergebnis g = berechne(zustand(5, Akkord, Eng), zelle, 5);
    EXPECT_EQ(g.noten[0], 65);
}

TEST(Diamant, AkkordtoeneSteigenImmerStreng)
{
    for (int limit : {5, 7, 9, 11})
        for (int spanne = 0; spanne < 3; ++spanne)
            for (int lage = 0; lage < 3; ++lage)
                for (int zeile = 0; zeile < 6; ++zeile)
                    for (int spalte = 0; spalte < 6; ++spalte)
                        for (bool ut : {false, true}) {
                            // Cells run up to 5 for all limits, although limit 5 ends at 2, so
                            // berechne also has to cope with cells outside the diamond.
                            const Ergebnis e = berechne(zustand(limit, spanne, lage), Punkt{int8_t(zeile), int8_t(spalte), ut}, 11);
                            // The number of chord notes depends on the limit alone: Voll at limit
                            // 5 has seven tones but still three notes.
                            ASSERT_EQ(e.notenAnzahl, idsFuer(limit).n);
                            ASSERT_LE(e.gerastet, e.notenAnzahl);
                            EXPECT_EQ(e.cents[0], 0.0f);
                            for (int k = 1; k < e.notenAnzahl; ++k)
                                ASSERT_GT(e.noten[k], e.noten[k - 1]) << limit << " " << zeile << " " << spalte;
                        }
}

TEST(Diamant, NormalisiereKlemmt)
{
    Zustand z;
    // An unknown limit falls back to 11, not to its neighbour, and an unknown takte to 0. Cells,
    // spanne, lage and pfadAnzahl go to the nearest end of their range instead.
    z.limit = 6;
    z.zeile = 9;
    z.spalte = -3;
    z.spanne = 7;
    z.lage = -1;
    z.takte = 3;
    z.pfadAnzahl = 40;
    for (auto& p : z.pfad)
        p = Punkt{7, 7, true};
    normalisiere(z);
    EXPECT_EQ(z.limit, 11);
    EXPECT_EQ(z.zeile, 5);
    EXPECT_EQ(z.spalte, 0);
    EXPECT_EQ(z.spanne, 2);
    EXPECT_EQ(z.lage, 0);
    EXPECT_EQ(z.takte, 0);
    EXPECT_EQ(z.pfadAnzahl, 32);
    EXPECT_EQ(z.pfad[31].zeile, 5);

    Zustand k;
    k.limit = 5;
    k.pfadAnzahl = 2;
    // The upper end for cells depends on the limit, so row 4 becomes 2 at limit 5. Slot 5 lies
    // behind pfadAnzahl and is cleared, not clamped.
    k.pfad[0] = Punkt{4, 1, false};
    k.pfad[5] = Punkt{3, 3, true};
    normalisiere(k);
    EXPECT_EQ(k.pfad[0].zeile, 2);
    EXPECT_EQ(k.pfad[5].zeile, 0);
    EXPECT_FALSE(k.pfad[5].utonal);
}

std::vector<int32_t> gespeichert()
{
    std::vector<int32_t> v(kAnzahlInts, 0);
    v[0] = 1;
    v[1] = 5;
    v[2] = 9;
    v[3] = 1;
    v[4] = 7;
    v[5] = 1;
    v[6] = 2;
    v[7] = 4;
    v[8] = 2;
    // A path cell packs the row into the low byte, the column into the second and utonal into the
    // third. Path cells start at int 12, and 32 of them end the block at int 43.
    v[12] = 1 | (2 << 8) | (1 << 16);
    v[13] = 0xff | (0x03 << 8);
    return v;
}

TEST(Diamant, GespeicherteFormWirdGelesen)
{
    const std::vector<int32_t> v = gespeichert();
    Zustand z;
    ASSERT_TRUE(ausInts(v.data(), int(v.size()), z));
    EXPECT_TRUE(z.an);
    EXPECT_EQ(z.limit, 5);
    EXPECT_EQ(z.zeile, 2); // 9 -> 5 -> m of limit 5
    EXPECT_EQ(z.spalte, 1);
    EXPECT_TRUE(z.utonal);
    EXPECT_EQ(z.spanne, 1);
    EXPECT_EQ(z.lage, 2);
    EXPECT_EQ(z.takte, 4);
    ASSERT_EQ(z.pfadAnzahl, 2);
    EXPECT_EQ(z.pfad[0].zeile, 1);
    EXPECT_EQ(z.pfad[0].spalte, 2);
    EXPECT_TRUE(z.pfad[0].utonal);
    EXPECT_EQ(z.pfad[1].zeile, 2); // 0xff read unsigned, capped at 5, then 2
    EXPECT_EQ(z.pfad[1].spalte, 2);

    // Filling with -1 shows any int that inInts leaves unwritten; 9 and the unused path slot 14
    // must come back as 0.
    std::vector<int32_t> aus(kAnzahlInts, -1);
    inInts(z, aus.data());
    Zustand r;
    ASSERT_TRUE(ausInts(aus.data(), kAnzahlInts, r));
    EXPECT_EQ(punktAlsInt(r.pfad[0]), punktAlsInt(z.pfad[0]));
    EXPECT_EQ(r.limit, z.limit);
    EXPECT_EQ(r.takte, z.takte);
    EXPECT_EQ(aus[9], 0);
    EXPECT_EQ(aus[14], 0);
}

TEST(Diamant, FalscheLaengeWirdAbgewiesen)
{
    const std::vector<int32_t> v = gespeichert();
    Zustand z;
    z.limit = 7;
    z.zeile = 3;
    // One int too few, or a null pointer with the right length, is refused before the state is
    // touched.
    EXPECT_FALSE(ausInts(v.data(), 43, z));
    EXPECT_FALSE(ausInts(nullptr, 44, z));
    EXPECT_EQ(z.limit, 7);
    EXPECT_EQ(z.zeile, 3);
}

TEST(Diamant, UngueltigeWerteImBlock)
{
    std::vector<int32_t> v(kAnzahlInts, 0);
    v[1] = 6;
    v[7] = 3;
    v[8] = 40;
    // The third byte is 2, which still reads as utonal although its lowest bit is 0. Column 4
    // survives because limit 6 has become 11.
    for (int i = 12; i < kAnzahlInts; ++i)
        v[size_t(i)] = 0x00020401;
    Zustand z;
    ASSERT_TRUE(ausInts(v.data(), kAnzahlInts, z));
    EXPECT_EQ(z.limit, 11);
    EXPECT_EQ(z.takte, 0);
    EXPECT_EQ(z.pfadAnzahl, 32);
    EXPECT_EQ(z.pfad[31].zeile, 1);
    EXPECT_EQ(z.pfad[31].spalte, 4);
    EXPECT_TRUE(z.pfad[31].utonal);
}

TEST(Diamant, VerhaeltnisseGekuerztUndOktaviert)
{
    EXPECT_TRUE(gleich(reduziere(9, 3), Verh{3, 2}));
    EXPECT_TRUE(gleich(reduziere(1, 11), Verh{16, 11}));
    EXPECT_TRUE(gleich(reduziere(8, 8), Verh{1, 1}));
    // Doubling never lifts 0 into the octave, so a zero numerator has to yield 1/1.
    EXPECT_TRUE(gleich(reduziere(0, 3), Verh{1, 1}));
    EXPECT_TRUE(kleiner(Verh{6, 5}, Verh{5, 4}));
    EXPECT_FALSE(kleiner(Verh{5, 4}, Verh{5, 4}));
    const uint64_t w = packe(Verh{11, 8});
    EXPECT_EQ(uint32_t(w), 11u);
    EXPECT_TRUE(gleich(entpacke(w), Verh{11, 8}));
}

} // namespace

namespace {

// Damaged saved forms always give a state inside its ranges, whose cells
// compute without trouble.
TEST(Diamant, BeschaedigteGespeicherteFormen)
{
    using namespace qivvst::diamant;
    // The seed is fixed so that a failure repeats, and not 0, because this generator would then
    // stay at 0.
    uint32_t x = 12345;
    auto zufall = [&]() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int runde = 0; runde < 3000; ++runde) {
        // About a quarter of the ints fall between -4 and 11, so valid limits and counts turn up
        // beside wild values.
        int32_t ints[kAnzahlInts];
        for (int32_t& v : ints)
            v = (zufall() & 3) ? int32_t(zufall()) : int32_t(zufall() % 16) - 4;
        Zustand z;
        ASSERT_TRUE(ausInts(ints, kAnzahlInts, z));
        ASSERT_TRUE(z.limit == 5 || z.limit == 7 || z.limit == 9 || z.limit == 11);
        const int m = idsFuer(z.limit).m;
        ASSERT_GE(z.pfadAnzahl, 0);
        ASSERT_LE(z.pfadAnzahl, kMaxPfad);
        ASSERT_GE(z.spanne, 0);
        ASSERT_LE(z.spanne, 2);
        for (int i = 0; i < kMaxPfad; ++i) {
            ASSERT_LE(z.pfad[i].zeile, m);
            ASSERT_GE(z.pfad[i].zeile, 0);
            ASSERT_LE(z.pfad[i].spalte, m);
        }
        // The cast to int precedes the subtraction, since unsigned values below 20 would wrap; the
        // shift runs from -20 to 19.
        const Ergebnis e = berechne(z, z.pfadAnzahl > 0 ? z.pfad[0] : z.zelle(), int(zufall() % 40) - 20);
        ASSERT_GE(e.anzahl, 1);
        ASSERT_LE(e.anzahl, kMaxToene);
        // A repaired state must survive writing and reading unchanged.
        int32_t wieder[kAnzahlInts];
        inInts(z, wieder);
        Zustand r;
        ASSERT_TRUE(ausInts(wieder, kAnzahlInts, r));
        ASSERT_EQ(r.pfadAnzahl, z.pfadAnzahl);
        ASSERT_EQ(punktAlsInt(r.zelle()), punktAlsInt(z.zelle()));
    }
}

} // namespace
