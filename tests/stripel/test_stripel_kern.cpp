// The Stripel kernel and the wet limiter ticked directly.
#include "Hilfe.h"
#include "StripelKern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using qivtarn::WetTruePeakLimiter;
using qivtarn::spgen::Kern;

namespace {

// Filter bank on the oscillators: the wet output is linear in the carrier.
void bankAufOszillator(Kern& k)
{
    k.modus = 0;
    k.hiss = 0;
    k.vca = 0;
    k.rauschMix = 0;
    k.quelle = 0;
}

std::vector<double> links(Kern& k, const std::vector<float>& x)
{
    std::vector<double> y;
    double o[14];
    for (float s : x) {
        k.tick(s, 0, o);
        y.push_back(o[0]);
    }
    return y;
}

} // namespace

// ---- Limiter

TEST(StripelLimiter, HalbpunktTapsSummierenZuEins)
{
    // Ones everywhere but at the two samples around the interpolated points:
    // the half point is then 1 - 2 h7 exactly when its taps sum to 1.
    double ring[128];
    for (double& v : ring) v = 1;
    ring[(20 - 7) & 127] = ring[(20 - 8) & 127] = 0;
    EXPECT_NEAR(WetTruePeakLimiter::kanalTruePeak(ring, 20), 2 * 0.631843257691126 - 1, 1e-12);
    // A constant channel: every interpolated point is the constant itself.
    for (double& v : ring) v = -0.5;
    EXPECT_NEAR(WetTruePeakLimiter::kanalTruePeak(ring, 77), 0.5, 1e-12);
}

TEST(StripelLimiter, UnterDerDeckeNurVerzoegert)
{
    auto lim = std::make_unique<WetTruePeakLimiter>();
    const int n = 20000;
    for (int j = 0; j < n; ++j) {
        const double l = 0.8 * std::sin(2 * sptest::kPi * 997.0 * j / 48000.0);
        const double r = 0.5 * std::sin(2 * sptest::kPi * 211.0 * j / 48000.0);
        double al, ar;
        lim->schritt(l, r, al, ar);
        const int q = j - 110;
        const double el = q >= 0 ? 0.8 * std::sin(2 * sptest::kPi * 997.0 * q / 48000.0) : 0.0;
        const double er = q >= 0 ? 0.5 * std::sin(2 * sptest::kPi * 211.0 * q / 48000.0) : 0.0;
        ASSERT_EQ(al, el) << j;
        ASSERT_EQ(ar, er) << j;
        ASSERT_EQ(lim->letzterGain(), 1.0) << j;
    }
}

TEST(StripelLimiter, EinzelneSpitzeKommtAufDerDeckeHeraus)
{
    auto lim = std::make_unique<WetTruePeakLimiter>();
    const int spitze = 1000;
    std::vector<double> gain, aus;
    for (int j = 0; j < 6000; ++j) {
        double al, ar;
        lim->schritt(j == spitze ? 1.7 : 0.0, 0.0, al, ar);
        gain.push_back(lim->letzterGain());
        aus.push_back(al);
    }
    EXPECT_GE(aus[spitze + 110], 0.85 - 1e-12);
    EXPECT_LE(aus[spitze + 110], 0.85 + 1.7e-4);
    for (int j = 0; j < 6000; ++j)
        if (j != spitze + 110) {
            ASSERT_EQ(aus[j], 0.0) << j;
        }
    // The spike leaves the true-peak window 16 samples after it came; the
    // gain holds until the 1070-sample minimum lets go, then releases.
    const int frei = spitze + 15 + 1070;
    for (int j = spitze + 110; j < frei; ++j) {
        ASSERT_GE(gain[j], 0.5 - 1e-12) << j;
        ASSERT_LE(gain[j], 0.5 + 1e-4) << j;
    }
    EXPECT_GT(gain[frei + 300], 0.52);
    EXPECT_LT(gain[frei + 300], 0.9);
    EXPECT_GT(gain[5999], gain[frei + 300]);
}

// Output true peak over a run of the limiter on a generated signal.
template <class Quelle>
double ausgangsSpitze(Quelle&& quelle, int n)
{
    auto lim = std::make_unique<WetTruePeakLimiter>();
    double ringL[128] = {}, ringR[128] = {};
    double hoechste = 0;
    for (int j = 0; j < n; ++j) {
        double l, r, al, ar;
        quelle(j, l, r);
        lim->schritt(l, r, al, ar);
        ringL[j & 127] = al;
        ringR[j & 127] = ar;
        hoechste = std::max({hoechste, WetTruePeakLimiter::kanalTruePeak(ringL, j & 127),
                             WetTruePeakLimiter::kanalTruePeak(ringR, j & 127)});
    }
    return hoechste;
}

TEST(StripelLimiter, ZufallsSignaleBleibenUnterDerDecke)
{
    uint32_t z = 99;
    auto zufall = [&z] {
        z = z * 1664525u + 1013904223u;
        return double(z) / 4294967296.0;
    };
    // Random peaks of random height and shape over a quiet noise floor: the
    // gain holds still while a peak passes, and the ceiling is kept.
    for (int fall = 0; fall < 8; ++fall) {
        int naechste = 500;
        double hoehe = 0, breite = 1;
        const double h = ausgangsSpitze(
            [&](int j, double& l, double& r) {
                if (j == naechste) {
                    hoehe = 4 * zufall() - 2;
                    breite = 1 + 6 * zufall();
                    naechste = j + 1200 + int(3000 * zufall());
                }
                const double d = double(j - (naechste - 1200)) / breite;
                l = 0.02 * (2 * zufall() - 1) + hoehe * std::exp(-d * d);
                r = 0.5 * l;
            },
            48000);
        EXPECT_LE(h, 0.8501) << fall;
    }
    // Dense noise through a random low-pass at random, jumping levels up to
    // five times the ceiling: the gain moves within every 16-sample window,
    // which the interpolation of the output sees as a slight excess.
    for (int fall = 0; fall < 12; ++fall) {
        const double pegel = 0.3 + 4.0 * zufall();
        const double glatt = 0.05 + 0.6 * zufall();
        double fl = 0, fr = 0, huell = pegel;
        const double h = ausgangsSpitze(
            [&](int j, double& l, double& r) {
                if (j % 3000 == 0) huell = pegel * (0.3 + zufall());
                fl += (2 * zufall() - 1 - fl) * glatt;
                fr += (2 * zufall() - 1 - fr) * glatt;
                l = huell * fl / std::sqrt(glatt);
                r = huell * fr / std::sqrt(glatt);
            },
            24000);
        EXPECT_LE(h, 0.85 * 1.001) << fall << " level " << pegel;
    }
}

// ---- Kernel

TEST(StripelKern, ErsterTickSpringtAufsZiel)
{
    Kern k;
    k.modus = 0.3;
    k.hiss = 0.2;
    k.programmPegel = 3;
    k.shift = -1.5;
    k.resonanz = 0.9;
    k.traeger = 440;
    k.ausPegel = 0.25;
    k.akkord = 1.5;
    k.breite = 0.8;
    k.band[4].pegel = 0.1;
    k.band[7].analyse = 3333;
    k.band[9].synthese = 7000;
    double o[14];
    k.tick(0.1, 0, o);
    EXPECT_EQ(k.g.modus, 0.3);
    EXPECT_EQ(k.g.hiss, 0.2);
    EXPECT_EQ(k.g.programmPegel, 3);
    EXPECT_EQ(k.g.shift, -1.5);
    EXPECT_EQ(k.g.resonanz, 0.9);
    EXPECT_EQ(k.g.traeger, 440);
    EXPECT_EQ(k.g.ausPegel, 0.25);
    EXPECT_EQ(k.g.dreiklang, 1.0);
    EXPECT_EQ(k.g.septAnteil, 0.5);
    EXPECT_EQ(k.g.breite, 0.8);
    EXPECT_EQ(k.g.pegel[4], 0.1);
    EXPECT_EQ(k.g.analyse[7], 3333);
    EXPECT_EQ(k.g.synthese[9], 7000);
    // From then on a change glides.
    k.traeger = 880;
    k.tick(0.1, 0, o);
    EXPECT_NEAR(k.g.traeger, 440 + 440 * 0.004157998154890041, 1e-9);
}

TEST(StripelKern, HaltenFriertHuellenEinFilterLaufenWeiter)
{
    auto k = std::make_unique<Kern>();
    const auto x = sptest::rauschen(4800, 0.5);
    double o[14], fest[14];
    for (float s : x) k->tick(s, 0, o);
    k->halten = 1;
    k->tick(x[0], 0, fest);
    const double s1 = k->ana[3].s1;
    for (int j = 0; j < 4800; ++j) {
        k->tick(j % 100 < 50 ? 0.9 : -0.9, 0, o);
        for (int b = 1; b <= 10; ++b) ASSERT_EQ(o[b], fest[b]) << b;
    }
    EXPECT_NE(k->ana[3].s1, s1);
    k->halten = 0;
    k->tick(0.9, 0, o);
    EXPECT_NE(o[4], fest[4]);
    EXPECT_NEAR(o[4], fest[4], 0.1); // resumes from the held value
}

TEST(StripelKern, AkkordTeiltDieStimmsumme)
{
    // All chord voices on the root's pitch sound in phase with it, so the
    // chord's level is the sum over its normalisation.
    struct Fall {
        double akkord, faktor;
    };
    const Fall faelle[] = {{1, std::sqrt(3.0)}, {2, 2.0}};
    const std::vector<float> still(3000, 0.0f);
    auto ref = std::make_unique<Kern>();
    bankAufOszillator(*ref);
    ref->terz = ref->quinte = ref->septime = 1;
    const auto y0 = links(*ref, still);
    for (const Fall& f : faelle) {
        auto k = std::make_unique<Kern>();
        bankAufOszillator(*k);
        k->terz = k->quinte = k->septime = 1;
        k->akkord = f.akkord;
        const auto y = links(*k, still);
        for (size_t j = 100; j < y.size(); ++j) ASSERT_NEAR(y[j], f.faktor * y0[j], 1e-9 * (1 + std::fabs(y0[j]))) << j;
    }
    // Chord 0 is the root voice alone: the other voices' ratios do not matter.
    auto k = std::make_unique<Kern>();
    bankAufOszillator(*k);
    k->terz = 1.7;
    k->quinte = 1.3;
    k->septime = 1.9;
    EXPECT_EQ(links(*k, still), y0);
}

TEST(StripelKern, ProgrammAusloeserWartetAufEineLuecke)
{
    auto k = std::make_unique<Kern>();
    k->programmTrig = 1;
    k->vca = 1;
    double o[14];
    // Loud from the start: not armed, so nothing fires.
    for (int j = 0; j < 4000; ++j) {
        k->tick(0.3, 0, o);
        ASSERT_EQ(o[12], 0.0) << j;
    }
    // The peak falls below 0.02 and arms the trigger, still silent.
    for (int j = 0; j < 6000; ++j) {
        k->tick(0, 0, o);
        ASSERT_EQ(o[12], 0.0) << j;
    }
    EXPECT_LT(o[11], 0.02);
    // The next onset fires.
    for (int j = 0; j < 200; ++j) k->tick(0.3, 0, o);
    EXPECT_GT(o[12], 0.9);
}

TEST(StripelKern, GeaenderterAusloeserFeuertEinmal)
{
    auto k = std::make_unique<Kern>();
    k->abklingen = 100;
    double o[14];
    for (int j = 0; j < 100; ++j) k->tick(0, 0, o);
    EXPECT_EQ(k->eg, 0.0);
    k->ausloeser = 1;
    k->tick(0, 0, o);
    const double nach = k->eg;
    EXPECT_NEAR(nach, std::exp(-6.907755 / (100 * 48.0)), 1e-12);
    double vorher = nach;
    for (int j = 0; j < 20000; ++j) {
        k->tick(0, 0, o);
        ASSERT_LE(k->eg, vorher) << j; // falls and never fires again
        vorher = k->eg;
    }
    EXPECT_LT(k->eg, 1e-6);
    k->ausloeser = 2;
    k->tick(0, 0, o);
    EXPECT_EQ(k->eg, nach);
}

TEST(StripelKern, SelbstTraegerWirdVerschoben)
{
    // Filter bank on the program itself, only band 3 open: noise comes out
    // around 560 Hz, an octave higher with a shift of one octave.
    for (double shift : {0.0, 1.0}) {
        auto k = std::make_unique<Kern>();
        k->modus = 0;
        k->hiss = 0;
        k->quelle = 1;
        k->resonanz = 1;
        k->shift = shift;
        for (int b = 0; b < 10; ++b) k->band[b].pegel = b == 2 ? 1 : 0;
        const auto y = links(*k, sptest::rauschen(16384, 0.5));
        const std::vector<double> rest(y.begin() + 4096, y.end());
        const double f = sptest::spitzenFrequenz(rest, 200, 3000);
        EXPECT_NEAR(std::log2(f / (560 * std::exp2(shift))), 0, 0.1) << shift;
    }
}
