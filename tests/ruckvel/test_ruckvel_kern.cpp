// The Ruckvel kernel ticked directly: mixing, line delays, limiter, filter
// bypass, control edges, freeze, decay time and ducking.
#include "Hilfe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace rvtest;
using qivtarn::rkgen::Kern;

namespace {

std::unique_ptr<KernLauf> neu() { return std::make_unique<KernLauf>(); }

} // namespace

TEST(RuckvelKern, OhneWetIstDerAusgangDerEingang)
{
    // Every stage on, so the wet path is busy; with wet 0 none of it is heard.
    auto k = neu();
    k->setze(WET, 0);
    k->setze(MODE, 4);
    k->setze(MODE2, 3);
    k->setze(SHIMMER, 80);
    k->setze(DIFFUSION, 70);
    k->setze(DUCK, 50);
    k->setze(LOWCUT, 300);
    k->setze(HIGHCUT, 5000);
    k->setze(GAIN, 24);
    Rauschen r;
    for (int i = 0; i < 20000; ++i) {
        const double l = r(), rr = 0.5 * r();
        double ol, orr;
        k->tick(l, rr, ol, orr);
        ASSERT_EQ(ol, l) << i;
        ASSERT_EQ(orr, rr) << i;
    }
}

TEST(RuckvelKern, ImpulsErscheintNachDerKuerzestenLinie)
{
    struct Fall {
        double lines;
        int erster;     // first non-zero frame
        double faktor;  // level against 8 lines (the wet tap is sqrt(2/n))
    };
    const Fall faelle[] = {{0.4, 3196, 0}, {0.5, 2044, 1.0}, {1.0, 2044, 1.0}, {1.5, 2044, std::sqrt(0.5)}};
    double acht = 0;
    for (const Fall& f : faelle) {
        auto k = neu();
        k->setze(WET, 100);
        k->setze(SIZE, 60);
        k->setze(LINES, f.lines);
        k->setze(PREDELAY, 0);
        k->setze(DIFFUSION, 0);
        k->setze(MODDEPTH, 0);
        int erster = -1;
        double wert = 0;
        for (int i = 0; i < 4000 && erster < 0; ++i) {
            const double o = k->tick(i == 0 ? 1.0 : 0.0);
            if (o != 0.0) {
                erster = i;
                wert = o;
            }
        }
        EXPECT_EQ(erster, f.erster) << "lines " << f.lines;
        if (f.lines == 0.5) acht = wert;
        if (f.faktor > 0 && acht != 0) {
            EXPECT_NEAR(wert / acht, f.faktor, 1e-9) << "lines " << f.lines;
        }
    }
}

TEST(RuckvelKern, BegrenzerWeichAbAchtZehntel)
{
    auto k = neu();
    k->setze(WET, 0);
    k->setze(LIMIT, 1);
    EXPECT_NEAR(k->tick(0.9), 0.8924234, 1e-6);
    EXPECT_NEAR(k->tick(-0.9), -0.8924234, 1e-6);
    EXPECT_EQ(k->tick(0.75), 0.75);

    // Loud input and full gain: nothing limited exceeds 1.
    auto laut = neu();
    laut->setze(WET, 70);
    laut->setze(GAIN, 24);
    laut->setze(LIMIT, 1);
    laut->setze(DECAY, 90);
    Rauschen r;
    double spitze = 0;
    for (int i = 0; i < 48000; ++i) {
        double ol, orr;
        laut->tick(4 * r(), 4 * r(), ol, orr);
        spitze = std::max({spitze, std::fabs(ol), std::fabs(orr)});
    }
    EXPECT_LE(spitze, 1.0);
    EXPECT_GT(spitze, 0.99);
}

TEST(RuckvelKern, AusgangsfilterNurAbIhrenSchwellen)
{
    // Settings on the bypass side of each threshold must give the same bits
    // whatever their coefficients; a step past a threshold must not.
    struct Fall {
        double lowcut, highcut;
        bool gleich;
    };
    const Fall faelle[] = {{20.4, 20000, true}, {20, 19999.5, true}, {21, 20000, false}, {20, 19990, false}};
    auto lauf = [](double lo, double hi) {
        auto k = neu();
        k->setze(WET, 100);
        k->setze(LOWCUT, lo);
        k->setze(HIGHCUT, hi);
        Rauschen r;
        std::vector<double> o;
        for (int i = 0; i < 12000; ++i) o.push_back(k->tick(i < 600 ? r() : 0.0));
        return o;
    };
    const auto basis = lauf(20, 20000);
    for (const Fall& f : faelle) {
        const auto o = lauf(f.lowcut, f.highcut);
        EXPECT_EQ(o == basis, f.gleich) << f.lowcut << " / " << f.highcut;
    }
}

TEST(RuckvelKern, LfoJenseitsDerGrenzen)
{
    // Tone: the LFO pushes T below 0 (400 Hz) and above 100 (16 kHz).
    {
        auto k = neu();
        k->setze(TONE, 0);
        k->setze(LFODEPTH, 100);
        k->setze(LFOTARGET, 1);
        k->setze(LFORATE, 100); // 5 Hz
        bool unten = false;
        for (int i = 0; i < 9600 && !unten; ++i) {
            k->tick(0.0);
            if (k->k.merk.fuerTone < 0) {
                EXPECT_EQ(k->k.merk.aD, 0.948987286154113);
                unten = true;
            }
        }
        EXPECT_TRUE(unten);
    }
    {
        auto k = neu();
        k->setze(TONE, 100);
        k->setze(LFODEPTH, 100);
        k->setze(LFOTARGET, 1);
        k->setze(LFORATE, 100);
        bool oben = false;
        for (int i = 0; i < 9600 && !oben; ++i) {
            k->tick(0.0);
            if (k->k.merk.fuerTone > 100) {
                EXPECT_NEAR(k->k.merk.aD, std::exp(-2 * kPi * 16000.0 / 48000.0), 1e-15);
                oben = true;
            }
        }
        EXPECT_TRUE(oben);
    }
    // Shift: beyond -24 semitones the increment is that of a quarter ratio.
    {
        auto k = neu();
        k->setze(SHIFT, -20);
        k->setze(LFODEPTH, 100);
        k->setze(LFOTARGET, 2);
        k->setze(LFORATE, 100);
        bool unten = false;
        for (int i = 0; i < 9600 && !unten; ++i) {
            k->tick(0.0);
            if (k->k.merk.fuerShift < -24) {
                EXPECT_EQ(k->k.merk.shiftInc, 3.0 / 8192.0);
                unten = true;
            }
        }
        EXPECT_TRUE(unten);
    }
}

TEST(RuckvelKern, FreezeHaeltDieLinienUndSperrtDenEingang)
{
    auto k = neu();
    k->setze(WET, 100);
    k->setze(FREEZE, 1);
    k->setze(LINES, 2);
    Rauschen r;
    for (int i = 0; i < 30000; ++i) ASSERT_EQ(k->tick(r()), 0.0) << i;
    for (int j = 0; j < 16; ++j) EXPECT_EQ(k->k.merk.g[j], 1.0) << "line " << j;
}

namespace {

// Level of each 100 ms window of the left output.
std::vector<double> fensterPegel(const std::vector<double>& x)
{
    std::vector<double> p;
    for (size_t i = 0; i + 4800 <= x.size(); i += 4800) p.push_back(db(rms(x, i, i + 4800) + 1e-30));
    return p;
}

} // namespace

TEST(RuckvelKern, GefrorenerBurstKlingtWeiter)
{
    auto k = neu();
    k->setze(WET, 100);
    k->setze(TONE, 100);
    k->setze(SIZE, 100);
    k->setze(MODDEPTH, 0);
    k->setze(DECAY, 100);
    std::vector<double> o;
    for (int i = 0; i < 24000; ++i) k->tick(0.5 * std::sin(2 * kPi * 200.0 * i / 48000.0));
    k->setze(FREEZE, 1);
    for (int i = 0; i < 48000; ++i) k->tick(0.0); // the gate closes, the tank fills
    for (int i = 0; i < 480000; ++i) o.push_back(k->tick(0.0));
    const auto p = fensterPegel(o);
    const double anfang = p.front(), ende = p.back();
    // Unfrozen, this decay would lose 50 dB in the 10 s. Frozen, only the DC
    // blocker in each line still takes about 0.15 dB off 200 Hz per pass.
    std::printf("frozen tail %.2f dB -> %.2f dB\n", anfang, ende);
    EXPECT_GT(ende, anfang - 8.0) << anfang << " -> " << ende;
    EXPECT_LT(ende, anfang + 1.0);
    EXPECT_GT(anfang, -40.0);
}

TEST(RuckvelKern, NachhallzeitFolgtDemDecay)
{
    auto k = neu();
    k->setze(WET, 100);
    k->setze(DECAY, 50); // RT 1.897 s
    k->setze(TONE, 100);
    k->setze(MODDEPTH, 0);
    k->setze(PREDELAY, 0);
    Rauschen r;
    for (int i = 0; i < 48000; ++i) k->tick(0.3 * r());
    std::vector<double> o;
    for (int i = 0; i < 4 * 48000; ++i) o.push_back(k->tick(0.0));
    // Time from -5 dB to -35 dB of the energy envelope, doubled.
    std::vector<double> edc(o.size());
    double s = 0;
    for (size_t i = o.size(); i-- > 0;) edc[i] = s += o[i] * o[i];
    const double e0 = edc[0];
    double t5 = -1, t35 = -1;
    for (size_t i = 0; i < edc.size(); ++i) {
        const double d = 10 * std::log10(edc[i] / e0);
        if (t5 < 0 && d <= -5) t5 = double(i) / 48000.0;
        if (t35 < 0 && d <= -35) t35 = double(i) / 48000.0;
    }
    ASSERT_GT(t35, 0);
    const double t60 = 2.0 * (t35 - t5);
    std::printf("T60 %.3f s\n", t60);
    EXPECT_NEAR(t60, 1.897, 0.15 * 1.897) << t60;
}

TEST(RuckvelKern, DuckingSchweigtAbMinusZwoelf)
{
    auto k = neu();
    k->setze(WET, 100);
    k->setze(DUCK, 100);
    k->setze(DUCKREL, 20);
    k->setze(DECAY, 90);
    k->setze(PREDELAY, 0);
    Rauschen r;
    for (int i = 0; i < 9600; ++i) k->tick(0.05 * r()); // -26 dBFS: a tail, mostly unducked
    for (int i = 0; i < 24000; ++i) k->tick(0.0);       // the envelope falls away
    std::vector<double> o;
    for (int i = 0; i < 2000; ++i) o.push_back(k->tick(0.5));
    for (int i = 0; i < 150; ++i) EXPECT_NE(o[i], 0.0) << i; // the tail, not yet fully ducked
    for (int i = 167; i < 2000; ++i) ASSERT_EQ(o[i], 0.0) << i;
    EXPECT_NE(o[166], 0.0);
}

TEST(RuckvelKern, ZuruecksetzenWieNeu)
{
    auto a = neu();
    auto b = neu();
    for (auto* k : {a.get(), b.get()}) {
        k->setze(WET, 100);
        k->setze(MODE, 4);
        k->setze(MODE2, 2);
        k->setze(SHIMMER, 50);
        k->setze(DIFFUSION, 60);
        k->setze(LINES, 2);
    }
    Rauschen r;
    for (int i = 0; i < 30000; ++i) a->tick(r());
    a->k.zuruecksetzen();
    Rauschen r2(7);
    for (int i = 0; i < 30000; ++i) {
        const double x = r2();
        ASSERT_EQ(a->tick(x), b->tick(x)) << i;
    }
    EXPECT_EQ(a->k.zeiger(31), nullptr);
    EXPECT_EQ(a->k.zeiger(-1), nullptr);
}

namespace {

// Frequency of the strongest partial within ±30 Hz of `um`, from a
// Hann-windowed spectrum scanned in 0.2 Hz steps.
double staerksteLinie(const std::vector<double>& x, double um)
{
    const size_t n = x.size();
    std::vector<double> h(n);
    for (size_t i = 0; i < n; ++i) h[i] = (0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n - 1))) * x[i];
    double best = -1, f = 0;
    for (double g = um - 30; g <= um + 30; g += 0.2) {
        const double cw = std::cos(2 * kPi * g / 48000), sw = std::sin(2 * kPi * g / 48000);
        double re = 0, im = 0, c = 1, s = 0;
        for (size_t i = 0; i < n; ++i) {
            re += h[i] * c;
            im -= h[i] * s;
            const double c2 = c * cw - s * sw;
            s = s * cw + c * sw;
            c = c2;
        }
        if (re * re + im * im > best) {
            best = re * re + im * im;
            f = g;
        }
    }
    return f;
}

// One pass through two heads sliding over a 4096-sample ring, as the shift
// stage is defined: increment (1 - r) / 2048, delays phase * 2048 + 1.
std::vector<double> zweiKoepfeEinmal(const std::vector<double>& ein, double halbtoene)
{
    const double c = (1 - std::exp2(halbtoene / 12)) / 2048;
    std::vector<double> ring(4096, 0.0), aus;
    double ph = 0;
    int w = 0;
    auto lies = [&](double d) {
        double p = w - d;
        if (p < 0) p += 4096;
        const int i = int(std::floor(p));
        const double t = p - i;
        return (1 - t) * ring[size_t(i)] + t * ring[size_t((i + 1) % 4096)];
    };
    for (double v : ein) {
        ring[size_t(w)] = v;
        ph -= std::floor(ph + c) - c;
        const double ph2 = ph + 0.5 - std::floor(ph + 0.5);
        aus.push_back(std::sin(kPi * ph) * lies(ph * 2048 + 1) + std::sin(kPi * ph2) * lies(ph2 * 2048 + 1));
        w = (w + 1) % 4096;
    }
    return aus;
}

} // namespace

// The shift stage in the loop, wet only: for a tone whose period divides the
// 2048-sample head sweep the two heads join without a phase step, and the
// strongest partial lies at the interval's ratio. For other tones each head
// sweep restarts with a phase step, which moves the strongest partial to a line
// of the sweep's rate beside the ratio (440 Hz up 5 semitones: 581.3 Hz, not
// 587.3); the kernel puts it exactly where one pass of the two heads does.
TEST(RuckvelKern, ShiftTrifftDasIntervall)
{
    struct Fall {
        double ton, halbtoene;
    };
    const Fall faelle[] = {{468.75, 5}, {468.75, 6}, {468.75, -7}, {375.0, 12}, {440.0, 5}, {440.0, 6}};
    for (const Fall& f : faelle) {
        auto k = neu();
        k->setze(MODE, 4);
        k->setze(AMOUNT, 100);
        k->setze(WET, 100);
        k->setze(DECAY, 0);
        k->setze(SIZE, 20);
        k->setze(MODDEPTH, 0);
        k->setze(DIFFUSION, 0);
        k->setze(PREDELAY, 0);
        k->setze(SHIFT, f.halbtoene);
        std::vector<double> ein, aus;
        for (int i = 0; i < 40000; ++i) {
            const double x = 0.3 * std::sin(2 * kPi * f.ton * i / 48000);
            ein.push_back(x);
            const double y = k->tick(x);
            if (i >= 40000 - 16384) aus.push_back(y);
        }
        const std::vector<double> m = zweiKoepfeEinmal(ein, f.halbtoene);
        const double ideal = f.ton * std::exp2(f.halbtoene / 12);
        const double kern = staerksteLinie(aus, ideal);
        const double modell = staerksteLinie(std::vector<double>(m.end() - 16384, m.end()), ideal);
        EXPECT_NEAR(1200 * std::log2(kern / modell), 0, 5) << f.ton << " Hz, " << f.halbtoene << " st";
        if (std::fmod(2048 * f.ton / 48000, 1.0) == 0) {
            EXPECT_NEAR(1200 * std::log2(kern / ideal), 0, 5) << f.ton << " Hz, " << f.halbtoene << " st";
        }
    }
}

// The baseline tick and the one for this CPU's vector instructions give the
// same bits (where a CPU has just the baseline, both are it): noise through
// both modes, shimmer, diffusion, ducking and the filters.
TEST(RuckvelKern, BasisUndVektorGebenDieselbenBits)
{
    auto vektor = neu(), basis = neu();
    basis->k.ausfuehren = Kern::basis();
    for (KernLauf* k : {vektor.get(), basis.get()}) {
        k->setze(MODE, 4);
        k->setze(MODE2, 3);
        k->setze(SHIMMER, 60);
        k->setze(DIFFUSION, 70);
        k->setze(DUCK, 30);
        k->setze(LOWCUT, 200);
        k->setze(HIGHCUT, 6000);
    }
    Rauschen r;
    bool gleich = true;
    double e = 0;
    for (int i = 0; i < 24000; ++i) {
        const double l = i < 9600 ? r() : 0.0, rr = 0.5 * l;
        double al, ar, bl, br;
        vektor->tick(l, rr, al, ar);
        basis->tick(l, rr, bl, br);
        gleich = gleich && al == bl && ar == br;
        e += std::fabs(bl);
    }
    EXPECT_GT(e, 1.0);
    EXPECT_TRUE(gleich);
}

// Lines left unused are cleared as the write position passes and then left
// alone: 16 lines, then 4 for longer than a line's ring, then 16 again, and
// once more after a short spell of 8, sound as a kernel that clears them in
// every frame.
TEST(RuckvelKern, UngenutzteLinienBleibenStillWieImmerGeleert)
{
    auto sparsam = neu(), immer = neu();
    for (KernLauf* k : {sparsam.get(), immer.get()}) {
        k->setze(DECAY, 100);
        k->setze(SIZE, 100);
    }
    Rauschen r;
    bool gleich = true;
    double e = 0;
    const int64_t ring = qivtarn::rkgen::kLinienLaenge;
    const int64_t wechsel[] = {0, 30000, 30000 + ring + 5000, 30000 + ring + 45000, 30000 + ring + 50000};
    const double linien[] = {2, 0, 2, 1, 2};
    int stufe = 0;
    int64_t stillVorDerRueckkehr = -1;
    for (int64_t i = 0; i < 30000 + ring + 80000; ++i) {
        if (i == wechsel[2]) stillVorDerRueckkehr = sparsam->k.stillLinie[15];
        if (stufe < 5 && i == wechsel[stufe]) {
            sparsam->setze(LINES, linien[stufe]);
            immer->setze(LINES, linien[stufe]);
            ++stufe;
        }
        const double l = i % 20000 < 3000 ? r() : 0.0, rr = -0.7 * l;
        for (int64_t& z : immer->k.stillLinie) z = 0;
        double al, ar, bl, br;
        sparsam->tick(l, rr, al, ar);
        immer->tick(l, rr, bl, br);
        gleich = gleich && al == bl && ar == br;
        e += std::fabs(bl);
    }
    EXPECT_GT(e, 1.0);
    EXPECT_TRUE(gleich);
    EXPECT_EQ(stillVorDerRueckkehr, ring); // it was left alone
}

// With both stages off the lines run four at a time; a ring stage of amount 0
// leaves every value as it is but takes the line-by-line path: both sound the
// same through 4, 8 and 16 lines, a size swept by the LFO, a decay change and
// freeze on and off.
TEST(RuckvelKern, VierLinienAufEinmalWieEinzeln)
{
    auto vier = neu(), einzeln = neu();
    for (KernLauf* k : {vier.get(), einzeln.get()}) {
        k->setze(MODDEPTH, 60);
        k->setze(LFODEPTH, 40);
        k->setze(LFOTARGET, 0);
        k->setze(LFORATE, 70);
    }
    einzeln->setze(MODE, 2);
    einzeln->setze(AMOUNT, 0);
    Rauschen r;
    bool gleich = true;
    double e = 0;
    for (int i = 0; i < 40000; ++i) {
        if (i % 10000 == 0)
            for (KernLauf* k : {vier.get(), einzeln.get()}) {
                k->setze(LINES, double((i / 10000) % 3));
                k->setze(DECAY, i == 20000 ? 90 : 50);
                k->setze(FREEZE, i == 30000 ? 100 : 0);
            }
        const double l = i % 10000 < 2500 ? r() : 0.0, rr = 0.3 * l;
        double al, ar, bl, br;
        vier->tick(l, rr, al, ar);
        einzeln->tick(l, rr, bl, br);
        gleich = gleich && al == bl && ar == br;
        e += std::fabs(bl);
    }
    EXPECT_GT(e, 1.0);
    EXPECT_TRUE(gleich);
}
