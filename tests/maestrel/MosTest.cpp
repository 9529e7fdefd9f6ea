/*
 * Tests scales made by stacking a generator inside a period, and Folger, which moves such a scale
 * towards a Wunsch over time. bauen and gueltigBei are checked on plain numbers first, then
 * Folger, where sofort sets the starting state and repeated calls of schritt glide the generator
 * or hold back a change of size. akkord takes its notes from a finished scale.
 */
#include "Mos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using namespace qivvst::mos;

std::set<int> gueltigeGroessen(double g, double p)
{
    std::set<int> s;
    for (int n = 2; n <= kMaxStufen; ++n)
        if (gueltigeGroesse(g, p, n))
            s.insert(n);
    return s;
}

TEST(Mos, GueltigeGroessenJeGenerator)
{
    // Twelve generators of 700 make 8400, exactly seven periods, so larger stacks repeat a pitch
    // and the list ends at 12. With 701.96 the circle does not close and larger sizes remain.
    EXPECT_EQ(gueltigeGroessen(701.96, 1200), (std::set<int>{2, 3, 5, 7, 12, 17, 29, 41, 53}));
    EXPECT_EQ(gueltigeGroessen(700.0, 1200), (std::set<int>{2, 3, 5, 7, 12}));
}

TEST(Mos, BauenFuenfTonAusQuinten)
{
    const Skala s = bauen(700, 1200, 5, 0);
    ASSERT_EQ(s.n, 5);
    // The stack 0, 700, 1400, 2100, 2800 folds to 0, 700, 200, 900, 400. Sorted, its steps are
    // 200, 200, 300, 200 and, up to the period, 300: ssLsL.
    const float cents[5] = {0, 200, 400, 700, 900};
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(s.cents[k], cents[k], 1e-3);
    EXPECT_STREQ(s.muster, "ssLsL");
    EXPECT_EQ(s.anzahlL, 2);
    EXPECT_EQ(s.anzahlS, 3);
    EXPECT_EQ(s.groessen, 2);
    EXPECT_NEAR(s.groessterSchritt, 300, 1e-3);
    EXPECT_NEAR(s.kleinsterSchritt, 200, 1e-3);
    EXPECT_TRUE(s.gueltig);

    // A mode changes the order of the steps but not their counts, and the scale starts at 0 again.
    const Skala r = bauen(700, 1200, 5, 2);
    EXPECT_EQ(r.anzahlL, 2);
    EXPECT_EQ(r.anzahlS, 3);
    EXPECT_EQ(r.cents[0], 0.0f);
    EXPECT_NE(std::string(r.muster), std::string(s.muster));
    EXPECT_TRUE(r.gueltig);
    // Negative modes wrap like positive ones.
    EXPECT_STREQ(bauen(700, 1200, 5, -3).muster, r.muster);
}

TEST(Mos, ZwoelfGleicheSchritte)
{
    const Skala s = bauen(700, 1200, 12, 0);
    EXPECT_EQ(s.groessen, 1);
    // With a single step size, all steps count as L.
    EXPECT_EQ(s.anzahlL, 12);
    EXPECT_EQ(std::string(s.muster), std::string(12, 'L'));
    EXPECT_TRUE(s.gueltig);
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR(s.cents[k], 100.0 * k, 1e-3);
}

TEST(Mos, ZusammenfallendeStapelSindUngueltig)
{
    // 0, 600 and 1200 fold to 0, 600, 0: two tones coincide.
    EXPECT_FALSE(gueltigBei(600, 1200, 3));
    EXPECT_FALSE(bauen(600, 1200, 3, 0).gueltig);
    EXPECT_FALSE(gueltigBei(700, 1200, 1));
    EXPECT_FALSE(gueltigBei(700, 0, 5));
    EXPECT_FALSE(gueltigBei(700, 1200, 73));
    // bauen clamps the size to 1..72 where gueltigBei refuses it.
    const Skala eins = bauen(700, 1200, 0, 4);
    EXPECT_EQ(eins.n, 1);
    EXPECT_STREQ(eins.muster, "L");
    const Skala gross = bauen(700, 1200, 500, 0);
    EXPECT_EQ(gross.n, 72);
}

Wunsch wunsch(double g, int groesse, int modus = 0)
{
    Wunsch w;
    w.generator = g;
    w.groesse = groesse;
    w.modus = modus;
    return w;
}

TEST(Mos, SofortWaehltNaechsteGueltigeGroesse)
{
    struct Fall { double g; int verlangt, erwartet; };
    // 9 lies nearer to 7 than to 12; 6 is equally far from 5 and 7 and goes down.
    const Fall faelle[] = {{701.96, 9, 7}, {701.96, 6, 5}, {700, 17, 12}, {701.96, 7, 7}, {701.96, 100, 53}, {701.96, 1, 2}};
    for (const Fall& f : faelle) {
        Folger fo;
        fo.sofort(wunsch(f.g, f.verlangt));
        EXPECT_EQ(fo.groesse, f.erwartet) << f.g << " " << f.verlangt;
        EXPECT_EQ(fo.skala.n, f.erwartet);
        EXPECT_TRUE(fo.skala.gueltig);
        EXPECT_FALSE(fo.baut);
    }
    Folger m;
    m.sofort(wunsch(701.96, 7, -1));
    EXPECT_EQ(m.modus, 6);
    Wunsch b = wunsch(700, 5);
    b.bend = 1.004;
    m.sofort(b);
    // The bend is added in cents, and the sum 701.004 is rounded.
    EXPECT_DOUBLE_EQ(m.aktuell, 701.0);
}

TEST(Mos, GleitenFolgtDerZeitkonstante)
{
    Folger f;
    f.sofort(wunsch(700, 7));
    const Wunsch ziel = wunsch(710, 7);
    ASSERT_TRUE(f.schritt(ziel, 0.010, false, false));
    // A 10 ms block covers 1 - exp(-10/150) of the remaining way, about 6.4 percent, so the time
    // constant is 150 ms.
    EXPECT_NEAR(f.aktuell - 700.0, 10.0 * (1.0 - std::exp(-1.0 / 15.0)), 1e-9);
    EXPECT_NEAR(f.aktuell - 700.0, 0.64, 0.01);
    int bloecke = 1;
    // A pure exponential only approaches its target, so schritt must set the last bit exactly; the
    // cap stops an endless loop.
    while (f.aktuell != 710.0 && bloecke < 10000) {
        ASSERT_TRUE(f.schritt(ziel, 0.010, false, false));
        ++bloecke;
    }
    EXPECT_EQ(f.aktuell, 710.0);
    // The return value reports a change, so at the target it is false.
    EXPECT_FALSE(f.schritt(ziel, 0.010, false, false));

    Wunsch sprung = wunsch(690, 7);
    sprung.glide = 0;
    ASSERT_TRUE(f.schritt(sprung, 0.010, false, false));
    EXPECT_EQ(f.aktuell, 690.0);
}

TEST(Mos, FormwechselWartetAufTaktstrich)
{
    Folger f;
    f.sofort(wunsch(701.96, 7));
    const Wunsch fuenf = wunsch(701.96, 5);
    double t = 0;
    // With the transport running, waiting longer than 0.3 s only marks the change as pending; the
    // bar line applies it.
    while (t < 0.35) {
        EXPECT_FALSE(f.schritt(fuenf, 0.01, false, false));
        t += 0.01;
    }
    EXPECT_EQ(f.groesse, 7);
    EXPECT_TRUE(f.wechselWartet);
    EXPECT_TRUE(f.schritt(fuenf, 0.01, true, false));
    EXPECT_EQ(f.groesse, 5);
    EXPECT_EQ(f.skala.n, 5);
    EXPECT_FALSE(f.wechselWartet);

    // Stopped transport: applied once stable for 0.3 s, without a bar line.
    Folger g;
    g.sofort(wunsch(701.96, 7));
    // This call only registers the new wish, and its own 0.2 s does not count.
    EXPECT_FALSE(g.schritt(fuenf, 0.2, false, true));
    EXPECT_FALSE(g.schritt(fuenf, 0.2, false, true)); // stable 0.2 s
    EXPECT_TRUE(g.schritt(fuenf, 0.2, false, true));  // stable 0.4 s
    EXPECT_EQ(g.groesse, 5);

    // Going back before the bar line changes nothing.
    Folger h;
    h.sofort(wunsch(701.96, 7));
    for (int i = 0; i < 40; ++i)
        h.schritt(fuenf, 0.01, false, false);
    EXPECT_TRUE(h.wechselWartet);
    EXPECT_FALSE(h.schritt(wunsch(701.96, 7), 0.01, true, false));
    EXPECT_EQ(h.groesse, 7);
    EXPECT_FALSE(h.wechselWartet);
}

TEST(Mos, AkkordAufDerSkala)
{
    const Skala s = bauen(700, 1200, 5, 0);
    uint8_t aus[4] = {};
    ASSERT_EQ(akkord(s, 0, 7, 2, aus), 4);
    // Keys count scale steps from 60, not semitones. 7 wraps to 2 in a scale of five, so the chord
    // starts at 62 and takes every second step.
    EXPECT_EQ(aus[0], 62);
    EXPECT_EQ(aus[1], 64);
    EXPECT_EQ(aus[2], 66);
    EXPECT_EQ(aus[3], 68);
    ASSERT_EQ(akkord(s, 2, 1, 1, aus), 3);
    EXPECT_EQ(aus[0], 63);
    EXPECT_EQ(aus[2], 67);
    // Values above 127 are left out.
    EXPECT_EQ(akkord(s, 60, 4, 2, aus), 2);
}

} // namespace

namespace {

TEST(Mos, NichtEndlicheEingabenBleibenHarmlos)
{
    const double nan = std::nan("");
    EXPECT_FALSE(qivvst::mos::gueltigBei(nan, 1200, 7));
    EXPECT_FALSE(qivvst::mos::gueltigBei(700, nan, 7));
    const qivvst::mos::Skala s = qivvst::mos::bauen(nan, 1200, 7, 0);
    EXPECT_EQ(s.n, 7);
    EXPECT_FALSE(s.gueltig);
    qivvst::mos::Folger f;
    qivvst::mos::Wunsch w;
    w.generator = nan;
    f.sofort(w);
    // A NaN stored in aktuell would stay, because each glide step starts from the old value.
    EXPECT_TRUE(std::isfinite(f.aktuell));
    f.schritt(w, nan, true, true);
    EXPECT_TRUE(std::isfinite(f.aktuell));
}

} // namespace
