// The Drubb per-sample kernel, ticked directly.
#include "Hilfe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace qivtarn::drubbgen;
using drubbtest::neuerKern;

void starte(Kern& k, double hoehe, double staerke)
{
    k.pitch = hoehe;
    k.velocity = staerke;
    k.gate = 1;
    k.trigger += 1;
}

std::vector<double> ticke(Kern& k, int n, int kanal = 0)
{
    std::vector<double> v(static_cast<size_t>(n));
    double o[11];
    for (int i = 0; i < n; ++i) {
        k.tick(o);
        v[size_t(i)] = o[kanal];
    }
    return v;
}

TEST(DrubbKern, DefaultsAtNote36RunAt65HzSettleAt07WithUnitLevel)
{
    qivtarn::gen::FtzSchutz ftz;
    auto k = neuerKern();
    starte(*k, 36, 127);
    const auto v = ticke(*k, 3 * 48000);
    const double p = drubbtest::periode(v, 4800, 4800 + 48000);
    EXPECT_NEAR(p, 48000 / 65.406, 48000 / 65.406 * 0.001);
    EXPECT_NEAR(k->amp, 0.7, 1e-6);
    EXPECT_EQ(k->ampStufe, 2);
    // Velocity term with yv_out 0.5 at full velocity, output gain 0 dB, no
    // LFO on Output: the level factor is 1 and the DC blocker's value passes.
    double o[11];
    k->tick(o);
    EXPECT_EQ(o[0], k->dcAus);
    EXPECT_EQ(o[0], o[1]); // width 0
    EXPECT_EQ(o[8], 12000.0);
    EXPECT_EQ(o[10], 0.0);
}

TEST(DrubbKern, Velocity64GivesItsBipolarValue)
{
    auto k = neuerKern();
    k->in[yv_cut] = 0.25; // cutoff = 12000 * 2^(4 * 0.25 * vb)
    starte(*k, 36, 64);
    double o[11];
    k->tick(o);
    const double vb = 2 * 64.0 / 127 - 1;
    EXPECT_GT(vb, 0);
    EXPECT_NEAR(o[8], 12000 * std::exp2(vb), 1e-9);
    EXPECT_EQ(k->latchVel, 64.0 / 127);
}

TEST(DrubbKern, GlideRequestMovesOverAtLeast15ms)
{
    auto k = neuerKern();
    starte(*k, 36, 100);
    ticke(*k, 100);
    EXPECT_EQ(k->curPitch, 36);
    k->pitch = 48;
    k->glide = 1;
    ticke(*k, 720);
    EXPECT_NEAR((48 - k->curPitch) / 12, std::exp(-3.0), std::exp(-3.0) * 0.001);
    // Without a glide request a new note jumps.
    k->glide = 0;
    starte(*k, 60, 100);
    ticke(*k, 1);
    EXPECT_EQ(k->curPitch, 60);
}

TEST(DrubbKern, HalfShapeIsHalfwayBetweenTriangleAndSaw)
{
    // Filter, DC blocker and widener are linear with drive and console at 0,
    // so the outputs mix as the oscillators do.
    std::vector<double> aus[3];
    const double formen[3] = {1.0 / 3, 2.0 / 3, 0.5};
    for (int f = 0; f < 3; ++f) {
        auto k = neuerKern();
        k->in[y_shape] = formen[f];
        starte(*k, 41, 100);
        aus[f] = ticke(*k, 4000);
    }
    double maxAbw = 0, maxWert = 0;
    for (size_t i = 0; i < aus[2].size(); ++i) {
        maxAbw = std::fmax(maxAbw, std::fabs(aus[2][i] - 0.5 * (aus[0][i] + aus[1][i])));
        maxWert = std::fmax(maxWert, std::fabs(aus[2][i]));
    }
    EXPECT_LT(maxAbw, 1e-9);
    EXPECT_GT(maxWert, 0.3);
    EXPECT_GT(std::fabs(aus[0][1000] - aus[1][1000]) + std::fabs(aus[0][2000] - aus[1][2000]), 1e-3);
}

// LFO 1 synced, saw, on the output record; returns its smoothed values.
std::vector<double> lfoSpur(double teilung, double tempo)
{
    auto k = neuerKern();
    k->in[l1_rate + L_SYNC] = 1;
    k->in[l1_rate + L_DIV] = teilung;
    k->in[l1_rate + L_FORM] = 2;
    k->in[l1_rate + L_DEPTH] = 0.5;
    k->tempo = tempo;
    return ticke(*k, 20000, 2);
}

TEST(DrubbKern, DivisionAndTempoLimits)
{
    EXPECT_EQ(lfoSpur(25, 120), lfoSpur(19, 120));
    EXPECT_NE(lfoSpur(18, 120), lfoSpur(19, 120));
    EXPECT_EQ(lfoSpur(7, 5), lfoSpur(7, 20));
    EXPECT_EQ(lfoSpur(7, 0), lfoSpur(7, 20));
    EXPECT_NE(lfoSpur(7, 30), lfoSpur(7, 20));
}

TEST(DrubbKern, WidthKeepsTheMonoSum)
{
    auto k = neuerKern();
    k->in[y_shape] = 0.67;
    k->in[y_width] = 1;
    k->in[y_out] = -6;
    starte(*k, 48, 100);
    double o[11], maxAbw = 0, seite = 0;
    for (int i = 0; i < 24000; ++i) {
        k->tick(o);
        ASSERT_LT(std::fabs(o[0]), 1.0);
        ASSERT_LT(std::fabs(o[1]), 1.0);
        maxAbw = std::fmax(maxAbw, std::fabs((o[0] + o[1]) / 2 - k->wEin));
        seite = std::fmax(seite, std::fabs(o[0] - o[1]));
    }
    EXPECT_LT(maxAbw, 1e-7);
    EXPECT_GT(seite, 0.01);
}

TEST(DrubbKern, GateClosedInTheAttackReleasesFromTheLevelReached)
{
    auto k = neuerKern();
    starte(*k, 36, 100);
    ticke(*k, 20);
    const double erreicht = k->amp;
    EXPECT_NEAR(erreicht, 20.0 / 48, 1e-12);
    k->gate = 0;
    ticke(*k, 1);
    EXPECT_EQ(k->ampStufe, 3);
    EXPECT_NEAR(k->amp, erreicht * std::exp(-4.605170186 / (80 * 48)), 1e-12);
}

TEST(DrubbKern, RewritingTheInitialValuesRepeatsTheRunBitForBit)
{
    auto k = neuerKern();
    auto lauf = [&] {
        k->in[l1_rate + L_FORM] = 4; // sample-and-hold: uses the draws
        k->in[l1_rate + L_DEPTH] = 0.5;
        k->in[l1_rate] = 30;
        k->in[y_nlvl] = 0.5;
        starte(*k, 36, 90);
        auto a = ticke(*k, 3000);
        auto b = ticke(*k, 3000, 1);
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto erste = lauf();
    double v[85];
    drubbtest::vorgaben(v);
    k->anfang(v);
    EXPECT_EQ(lauf(), erste);
}

TEST(DrubbKern, ASleepingVoiceKeepsWhatRunsFreeAndWakesAsBefore)
{
    qivtarn::gen::FtzSchutz ftz;
    auto wach = neuerKern();
    auto schlaf = neuerKern();
    for (Kern* k : {wach.get(), schlaf.get()}) {
        k->in[l1_rate + L_FORM] = 4;
        k->in[l1_rate] = 7;
        k->in[l1_rate + L_DEPTH] = 0.3;
        starte(*k, 40, 100);
        ticke(*k, 4800);
        k->gate = 0;
    }
    // Silence: the watched memories fall quiet and the voice may rest.
    int n = 0;
    while (!schlaf->kannRuhen() && n < 48000 * 5) {
        ticke(*schlaf, 256);
        ticke(*wach, 256);
        n += 256;
    }
    ASSERT_TRUE(schlaf->kannRuhen());
    // A short sleep and a long one (longer than an unheard LFO keeps its
    // phases for), then one waking sample.
    schlaf->ruhe(1000);
    schlaf->ruhe(47000);
    ticke(*wach, 48001);
    ticke(*schlaf, 1);
    EXPECT_EQ(schlaf->seed, wach->seed);
    EXPECT_EQ(schlaf->phase, wach->phase);
    EXPECT_EQ(schlaf->subPhase, wach->subPhase);
    EXPECT_EQ(schlaf->curPitch, wach->curPitch);
    for (int l = 0; l < 6; ++l) {
        EXPECT_EQ(schlaf->lfo[l].phase, wach->lfo[l].phase) << l;
        EXPECT_EQ(schlaf->lfo[l].shJetzt, wach->lfo[l].shJetzt) << l;
        EXPECT_EQ(0, std::memcmp(schlaf->lfo[l].hist, wach->lfo[l].hist, sizeof wach->lfo[l].hist)) << l;
        EXPECT_NEAR(schlaf->lfo[l].glatt, wach->lfo[l].glatt, 1e-15) << l;
    }
    // Shorter than the kept phases, the smoothed values agree bit for bit.
    auto kurzWach = neuerKern(), kurzSchlaf = neuerKern();
    for (Kern* k : {kurzWach.get(), kurzSchlaf.get()}) ticke(*k, 5000);
    ASSERT_TRUE(kurzSchlaf->kannRuhen());
    kurzSchlaf->ruhe(3000);
    ticke(*kurzSchlaf, 1);
    ticke(*kurzWach, 3001);
    EXPECT_EQ(0, std::memcmp(kurzSchlaf->lfo, kurzWach->lfo, sizeof kurzWach->lfo));
    // Woken by a note, it sounds as the voice that never slept, but for the
    // filter memories it started from rest.
    starte(*schlaf, 45, 100);
    starte(*wach, 45, 100);
    const auto a = ticke(*schlaf, 24000), b = ticke(*wach, 24000);
    double abw = 0;
    for (size_t i = 480; i < a.size(); ++i) abw = std::fmax(abw, std::fabs(a[i] - b[i]));
    EXPECT_LT(abw, 1e-5);
    EXPECT_GT(drubbtest::rms(std::vector<float>(a.begin(), a.end()), 480, a.size()), 0.1);
}

// The baseline tick and the one for this CPU's vector instructions give the
// same bits (where a CPU has just the baseline, both are it): notes with glide
// through every LFO form, the operator with feedback, the noise, drive,
// console, the steep slope and the widener.
TEST(DrubbKern, BasisUndVektorGebenDieselbenBits)
{
    qivtarn::gen::FtzSchutz ftz;
    auto vektor = neuerKern(), basis = neuerKern();
    basis->ausfuehren = Kern::basis();
    for (Kern* k : {vektor.get(), basis.get()}) {
        for (int l = 0; l < 6; ++l) {
            double* q = k->in + l1_rate + 7 * l;
            q[L_RATE] = 0.7 + 2.3 * l;
            q[L_FORM] = l == 5 ? 6 : l;
            q[L_DEPTH] = 0.4;
            q[L_TGT] = 2 * l;
            q[L_SYNC] = l == 3 ? 1 : 0;
        }
        k->in[y_fmamt] = 0.6;
        k->in[y_fmfb] = 0.5;
        k->in[y_nlvl] = 0.4;
        k->in[y_drive] = 0.7;
        k->in[y_console] = 0.5;
        k->in[y_slope] = 1;
        k->in[y_width] = 0.8;
        k->in[y_glide] = 40;
        k->glide = 1;
        k->tempo = 123;
    }
    bool gleich = true;
    double d = 0, e = 0;
    for (int n = 0; n < 8; ++n) {
        for (Kern* k : {vektor.get(), basis.get()}) starte(*k, 30 + 5 * n, 40 + 11 * n);
        for (int i = 0; i < 6000; ++i) {
            if (i == 4000) vektor->gate = basis->gate = 0;
            double a[11], b[11];
            vektor->tick(a);
            basis->tick(b);
            for (int c = 0; c < 11; ++c) gleich = gleich && a[c] == b[c];
            d += std::fabs(a[0] - b[0]);
            e += std::fabs(b[0]);
        }
    }
    EXPECT_GT(e, 1.0);
    EXPECT_TRUE(gleich) << "summed difference " << d;
}

// Runs of frames in one call, with the baseline's tick and the one chosen
// for this CPU, with and without the side values, against the baseline
// ticked frame by frame: the same bits.
TEST(DrubbKern, TicksInEinemZugWieEinzeln)
{
    qivtarn::gen::FtzSchutz ftz;
    for (const bool basis : {false, true}) {
        auto zug = neuerKern(), einzeln = neuerKern();
        einzeln->ausfuehren = Kern::basis();
        if (basis) zug->ausfuehren = Kern::basis();
        for (Kern* k : {zug.get(), einzeln.get()}) {
            double* q = k->in + l1_rate;
            q[L_RATE] = 3.1;
            q[L_DEPTH] = 0.6;
            q[L_TGT] = 1;
            k->in[y_fmamt] = 0.4;
            k->in[y_nlvl] = 0.3;
            k->in[y_drive] = 0.5;
            k->in[y_width] = 0.6;
            starte(*k, 43, 90);
        }
        const int laengen[] = {1, 2, 7, 512, 300, 64, 1, 1023, 5};
        std::vector<float> L(1024), R(1024), c(1024), d(1024), f(1024);
        long frame = 0;
        for (int runde = 0; runde < 8; ++runde)
            for (const int n : laengen) {
                const bool seite = (runde + n) % 2 == 0;
                if (seite)
                    zug->ticks(n, L.data(), R.data(), c.data(), d.data(), f.data());
                else
                    zug->ticks(n, L.data(), R.data());
                for (int s = 0; s < n; ++s, ++frame) {
                    double o[11];
                    einzeln->tick(o);
                    const float e[5] = {float(o[0]), float(o[1]), float(o[8]), float(o[9]), float(o[10])};
                    const float z[5] = {L[size_t(s)], R[size_t(s)], c[size_t(s)], d[size_t(s)], f[size_t(s)]};
                    ASSERT_EQ(std::memcmp(e, z, sizeof(float) * (seite ? 5 : 2)), 0)
                        << "frame " << frame << " basis " << basis;
                }
            }
        EXPECT_EQ(zug->seed, einzeln->seed);
    }
}

// The LFO plan is kept while its inputs stand: changed rates, forms,
// targets, sync and divisions and a changed tempo must sound at once, as in
// a kernel that forms the plan anew at every tick.
TEST(DrubbKern, LfoPlanFolgtJederEingabe)
{
    qivtarn::gen::FtzSchutz ftz;
    auto gehalten = neuerKern(), neu = neuerKern();
    struct Wechsel {
        int tick, lfo, feld;
        double wert;
    };
    const Wechsel wechsel[] = {
        {0, 0, L_DEPTH, 0.5},  {0, 0, L_TGT, 0},      {500, 0, L_RATE, 7.5},  {900, 0, L_FORM, 3},
        {900, 1, L_DEPTH, 1},  {900, 1, L_TGT, 1},    {1300, 1, L_SYNC, 1},   {1700, 1, L_DIV, 9},
        {2100, 0, L_TGT, 4},   {2500, 1, L_FORM, 6},  {2900, 0, L_FORM, 0.4}, {3300, 2, L_TGT, 12},
        {3300, 2, L_DEPTH, 1}, {3700, 2, L_TGT, 5.6}, {4100, 1, L_DIV, 2.5},  {4500, 0, L_TGT, -0.6}};
    for (Kern* k : {gehalten.get(), neu.get()}) starte(*k, 40, 100);
    bool gleich = true;
    for (int i = 0; i < 6000; ++i) {
        for (const Wechsel& w : wechsel)
            if (w.tick == i)
                for (Kern* k : {gehalten.get(), neu.get()}) k->in[l1_rate + 7 * w.lfo + w.feld] = w.wert;
        if (i == 1500 || i == 4300)
            for (Kern* k : {gehalten.get(), neu.get()}) k->tempo = i == 1500 ? 97 : 140;
        neu->lfoPlanGueltig = false;
        double a[11], b[11];
        gehalten->tick(a);
        neu->tick(b);
        gleich = gleich && std::memcmp(a, b, sizeof a) == 0;
    }
    EXPECT_TRUE(gleich);
}

// The six LFO sines of a tick are formed four side by side: every lane must
// give the one-at-a-time bits, at the folds and wraps and in between.
TEST(DrubbKern, LfoSinusVierfachGibtDieBitsDesEinzelnen)
{
    std::vector<double> phasen = {0, 0.25, 0.5, 0.75, 1, -0.25, 0.125, 0.375, 0.625, 0.875, 1e-300, -1e-300,
                                  std::nextafter(0.25, 0.0), std::nextafter(0.25, 1.0), std::nextafter(1.0, 0.0),
                                  std::nextafter(0.75, 1.0), 3.3, -7.9, 1e6 + 0.3, 0.4999999999999999};
    uint32_t z = 7;
    while (phasen.size() % 4 != 0 || phasen.size() < 4000) {
        z = z * 1664525u + 1013904223u;
        phasen.push_back(double(z) / 4294967296.0);
    }
    for (size_t i = 0; i < phasen.size(); i += 4) {
        double v[4];
        Kern::lfoSinusVier(phasen.data() + i, v);
        for (int j = 0; j < 4; ++j) {
            const double e = Kern::lfoSinus(phasen[i + size_t(j)]);
            EXPECT_EQ(std::memcmp(&v[j], &e, sizeof e), 0) << "phase " << phasen[i + size_t(j)];
        }
    }
}

} // namespace
