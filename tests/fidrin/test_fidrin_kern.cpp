// The Fidrin kernel ticked directly, against the formulas of its walk,
// clocks, voices and output chain.
#include "gen/FidrinKern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace qivtarn::fdgen;

namespace {

// Ticks the kernel sample by sample and compares its state and output with values worked out from
// formulas at 48000 samples per second. Tests write the inputs p, freq, gate and onset directly;
// ruhig() gives a kernel whose shape stands still, anschlagen starts a note on a voice and ticke
// runs and collects samples. Early tests look into the layers and voices, later ones compare whole
// outputs, often bit for bit, and check the peak as well, so that two silent runs cannot pass as
// equal.
constexpr double kPi = 3.14159265358979323846;

// A kernel with a plain, still sound: no walk, no drift, Eco, one layer.
std::unique_ptr<Kern> ruhig()
{
    auto k = std::make_unique<Kern>();
    k->p[ASTEP] = 0;
    k->p[DSTEP] = 0;
    k->p[LOCK] = 100;
    k->p[DRIFT] = 0;
    k->p[LAYERS] = 1;
    k->p[QUALITY] = 0;
    return k;
}

void anschlagen(Kern& k, int v, double f, double gate = 1.0)
{
    k.freq[v] = f;
    k.gate[v] = gate;
    // The onset is counted up and not set to a fixed value, so that a second call counts as a new
    // note even when frequency and gate stay the same.
    k.onset[v] += 1;
}

// Appends the first two outputs of each tick, so several calls can build one long recording. The
// phase is the same for all n ticks; a test that needs a moving transport calls tick itself.
void ticke(Kern& k, int n, std::vector<double>* L = nullptr, std::vector<double>* R = nullptr, double phase = 0)
{
    double o[3];
    for (int i = 0; i < n; ++i) {
        k.tick(phase, o);
        if (L) L->push_back(o[0]);
        if (R) R->push_back(o[1]);
    }
}

// Sum of the first n segment widths, which is the length of one cycle in samples: at 220 Hz about
// 218.18.
double summeW(const Schicht& s, int n)
{
    double S = 0;
    for (int k = 0; k < n; ++k) S += s.W[k];
    return S;
}

} // namespace

TEST(FidrinKern, OhneSchritteWiederholtSichDieWelleMitDerStimmfrequenz)
{
    auto k = ruhig();
    anschlagen(*k, 0, 220);
    ticke(*k, 10);
    const Schicht& s = k->schicht[0];
    double A[24];
    for (int j = 0; j < 24; ++j) A[j] = s.A[j];
    const double traeger = s.traeger;
    // cycle starts over one second, timed to the sub-sample by the carried position
    int zyklen = 0;
    double erster = -1, letzter = -1;
    double o[3];
    for (int n = 0; n < 48000; ++n) {
        // s refers to the live layer, so the segment index has to be kept before the tick. It
        // drops only when the wave wraps round to a new cycle.
        const double segVor = s.seg;
        k->tick(0, o);
        if (s.seg < segVor) {
            const double t = n + 1 - s.pos; // the cycle began this far into the tick
            if (erster < 0) erster = t;
            letzter = t;
            ++zyklen;
            EXPECT_NEAR(summeW(s, 12), 48000.0 / 220, 1e-9);
        }
    }
    // Makes sure that enough cycles were seen before the division by zyklen - 1 below.
    ASSERT_GT(zyklen, 200);
    // The mean period may be off by 0.01 sample over the whole span, shared among the cycles,
    // which is much finer than timing a single cycle would allow.
    EXPECT_NEAR((letzter - erster) / (zyklen - 1), 48000.0 / 220, 0.01 / (zyklen - 1) + 1e-9);
    for (int j = 0; j < 12; ++j) EXPECT_EQ(s.A[j], A[j]) << j;
    EXPECT_EQ(s.traeger, traeger);
}

// The layer-0 amplitudes at the start of each cycle, for a few cycles per reseed division.
TEST(FidrinKern, TaktNeusaatWiederholtDieFormenInJederViertelUndJederStimme)
{
    auto k = std::make_unique<Kern>();
    k->p[RSMODE] = 3; // 1/4
    k->p[DRIFT] = 0;
    k->p[QUALITY] = 0;
    k->spielt = 1;
    k->tempo = 120;
    anschlagen(*k, 0, 300);
    anschlagen(*k, 1, 300);
    double o[3];
    // 24000 samples per quarter at 120 bpm; the shape 5000 samples into each quarter
    std::vector<std::vector<double>> formen[2];
    // The position in quarters is split in two: the whole beats go to ganzerSchlag and the
    // fraction to tick. Sample 36000 is position 1.5, that is beat 1 and phase 0.5.
    for (int n = 0; n < 24000 * 4; ++n) {
        const double pos = n / 24000.0;
        k->ganzerSchlag = std::floor(pos);
        k->tick(pos - std::floor(pos), o);
        if (n % 24000 == 5000)
            for (int v = 0; v < 2; ++v) {
                // Layers lie voice after voice, kSchichten each, so this is the first layer of
                // voice v.
                const Schicht& s = k->schicht[v * kSchichten];
                formen[v].push_back(std::vector<double>(s.A, s.A + 12));
            }
    }
    // Quarter 1 is the reference for the later ones; quarter 0, in which the notes were struck, is
    // not compared. Both voices run at 300 Hz, so their shapes must also agree with each other.
    for (int q = 1; q < 4; ++q) {
        EXPECT_EQ(formen[0][q], formen[0][1]) << q;
        EXPECT_EQ(formen[1][q], formen[0][q]) << q;
    }
    // "Off": every note another shape
    auto m = std::make_unique<Kern>();
    m->p[DRIFT] = 0;
    std::vector<double> erste, zweite;
    anschlagen(*m, 0, 300);
    ticke(*m, 5000);
    erste.assign(m->schicht[0].A, m->schicht[0].A + 12);
    anschlagen(*m, 0, 300);
    ticke(*m, 5000);
    zweite.assign(m->schicht[0].A, m->schicht[0].A + 12);
    EXPECT_NE(erste, zweite);
}

TEST(FidrinKern, SaatWechselSetztAmLetztenWertFort)
{
    auto k = std::make_unique<Kern>();
    k->p[QUALITY] = 0;
    anschlagen(*k, 0, 200);
    ticke(*k, 3000);
    k->p[SEED] = 9;
    Schicht& s = k->schicht[0];
    double o[3];
    // run to the next cycle start, noting the carried amplitude just before it
    double traeger = s.traeger;
    // One cycle at 200 Hz is 240 samples, so 1000 ticks are sure to reach the next start. The
    // carried amplitude is read before each tick, because the tick that begins the cycle replaces
    // it.
    for (int n = 0; n < 1000; ++n) {
        const double segVor = s.seg;
        traeger = s.traeger;
        k->tick(0, o);
        if (s.seg < segVor) break;
    }
    EXPECT_EQ(s.neuSaat, 0);
    // The new cycle begins on the amplitude the old one was heading for, so a new seed makes no
    // jump. Only the points after it come from the new seed.
    EXPECT_EQ(s.A[0], traeger);
    EXPECT_NEAR(s.A[1], std::sin(2.399963 + 0.5) * 0.9 * 0.8, 1e-12);
    // The new carried amplitude is the seed formula for point 0, about 0.345; the line above is
    // the same formula for point 1.
    EXPECT_NEAR(s.traeger, std::sin(0.5) * 0.9 * 0.8, 1e-12);
}

TEST(FidrinKern, InterpolationHaeltLinearUndKubisch)
{
    Schicht s;
    const double a[5] = {0.1, -0.4, 0.7, 0.2, -0.3};
    for (int j = 0; j < 5; ++j) s.A[j] = a[j];
    // The amplitude that follows the last of the five points, so segment 4 runs from -0.3 to 0.5
    // and not back to 0.1.
    s.traeger = 0.5;
    struct Fall {
        double ip;
        int seg;
        double t;
        double erwartet;
    };
    // Catmull-Rom cubic between a0 at t = 0 and a1 at t = 1, with am1 and a2 as the outer
    // neighbours that set the slopes.
    auto cr = [](double am1, double a0, double a1, double a2, double t) {
        return a0 + 0.5 * t * ((a1 - am1) + t * ((2 * am1 - 5 * a0 + 4 * a1 - a2) + t * (3 * (a0 - a1) + a2 - am1)));
    };
    // An ip of 0 holds the point, 1 is linear and 2 is cubic; 1.5 is the even mix of the last two.
    // The cubic rows also fix the neighbours at the ends: before point 0 comes the last point,
    // -0.3, and after the carried 0.5 comes point 1, -0.4.
    const Fall faelle[] = {
        {0, 1, 0.7, -0.4},
        {1, 1, 0.25, -0.4 + 1.1 * 0.25},
        {1, 4, 0.5, -0.3 + 0.8 * 0.5}, // the last segment ends on the carried amplitude
        {2, 1, 0.3, cr(0.1, -0.4, 0.7, 0.2, 0.3)},
        {2, 0, 0.6, cr(-0.3, 0.1, -0.4, 0.7, 0.6)},
        {2, 3, 0.4, cr(0.7, 0.2, -0.3, 0.5, 0.4)},
        {2, 4, 0.4, cr(0.2, -0.3, 0.5, -0.4, 0.4)},
        {1.5, 2, 0.5, 0.5 * cr(-0.4, 0.7, 0.2, -0.3, 0.5) + 0.5 * (0.7 - 0.5 * 0.5)},
    };
    for (const Fall& f : faelle) {
        double y, m;
        lese(s, f.seg, 5, f.t, f.ip, y, m);
        EXPECT_NEAR(y, f.erwartet, 1e-12) << f.ip << " " << f.seg;
        // the slope is the derivative of the value
        double y2, m2;
        // A forward difference over 1e-6 of a segment, so m is the slope per segment and not per
        // sample. The tolerance of 1e-4 leaves room for the error of the difference.
        lese(s, f.seg, 5, f.t + 1e-6, f.ip, y2, m2);
        EXPECT_NEAR(m, (y2 - y) / 1e-6, 1e-4);
    }
}

TEST(FidrinKern, PunkteWerdenAufDreiBisVierundzwanzigBegrenzt)
{
    // 30 points are cut to 24 and 1 is raised to 3. A cycle at 100 Hz is 480 samples, so the equal
    // segments are 20 and 160 samples wide, and the sum stays 480 either way.
    for (auto [punkte, n] : {std::pair{30.0, 24}, std::pair{1.0, 3}}) {
        auto k = ruhig();
        k->p[POINTS] = punkte;
        anschlagen(*k, 0, 100);
        ticke(*k, 5);
        EXPECT_NEAR(k->schicht[0].W[0], 480.0 / n, 1e-9) << punkte;
        EXPECT_NEAR(summeW(k->schicht[0], n), 480.0, 1e-9) << punkte;
    }
}

TEST(FidrinKern, SkalaFangSpielt450HzAls440)
{
    auto k = ruhig();
    k->p[SNAP] = 1;
    anschlagen(*k, 0, 450);
    ticke(*k, 5);
    // 450 Hz lies about 0.39 semitones above 440, so the nearest scale note is 440: the cycle is
    // 109.09 samples long instead of 106.67.
    EXPECT_NEAR(summeW(k->schicht[0], 12), 48000.0 / 440, 1e-9);
    k->p[SNAP] = 0;
    auto m = ruhig();
    anschlagen(*m, 0, 450);
    ticke(*m, 5);
    EXPECT_NEAR(summeW(m->schicht[0], 12), 48000.0 / 450, 1e-9);
}

TEST(FidrinKern, HubRampeSkaliertDieSchritteVonEinAchtelBisFastAcht)
{
    auto k = std::make_unique<Kern>();
    k->p[HUB] = 100;
    k->p[HUBSHAPE] = 2;
    k->p[HUBRATE] = 0; // one quarter
    k->spielt = 1;
    double o[3];
    k->tick(0.0, o);
    // The factor is 2 to the power 3 * (2x - 1), with x the position in the quarter. It is 1/8 at
    // x = 0 and about 7.97 at x = 0.999; x = 1 is already the next quarter, so 8 itself is not
    // reached.
    EXPECT_NEAR(k->hubMul, 0.125, 1e-12);
    k->tick(0.999, o);
    EXPECT_NEAR(k->hubMul, std::exp2(3 * (2 * 0.999 - 1)), 1e-9);
    EXPECT_GT(k->hubMul, 7.9);
}

TEST(FidrinKern, VollerZugLegtJedenPunktAufSeinenAnker)
{
    // Not the still kernel from ruhig(): the step sizes stay at their defaults, so the full pull
    // has to hold the points against the walk.
    auto k = std::make_unique<Kern>();
    k->p[PULL] = 100;
    k->p[QUALITY] = 0;
    k->p[ABAR] = 0.6;
    anschlagen(*k, 0, 300);
    ticke(*k, 2000);
    const Schicht& s = k->schicht[0];
    // Point 0 is checked through the carried amplitude, because A[0] is taken over from the cycle
    // before. That is why the loop starts at 1.
    EXPECT_NEAR(s.traeger, kStandard[GA0] * 0.6, 1e-12);
    for (int j = 1; j < 12; ++j) {
        EXPECT_NEAR(s.A[j], kStandard[GA0 + j] * 0.6, 1e-12) << j;
        EXPECT_NEAR(s.D[j], kStandard[GD0 + j], 1e-12) << j;
    }
}

TEST(FidrinKern, NoteAusDerStilleOhneGlideUebernahmeMitGlide)
{
    auto k = ruhig();
    k->p[GLIDE] = 100;
    anschlagen(*k, 0, 200);
    ticke(*k, 1);
    // The first note comes out of silence and has nothing to glide from, so it starts on its own
    // frequency although GLIDE is 100.
    EXPECT_EQ(k->stimme[0].fGlide, 200);
    anschlagen(*k, 0, 400);
    ticke(*k, 1);
    // The distance shrinks by exp(-3 / 4800) per sample for a glide of 100 ms. One tick moves
    // about 0.125 of the 200 Hz; after three more glide times roughly 0.025 Hz is left.
    const double cg = std::exp(-3.0 / (100 * 48));
    EXPECT_NEAR(k->stimme[0].fGlide, 200 + 200 * (1 - cg), 1e-9);
    ticke(*k, 4800 * 3);
    EXPECT_NEAR(k->stimme[0].fGlide, 400, 0.5);
}

TEST(FidrinKern, HuellkurveAngriffUndAusklang)
{
    auto k = ruhig();
    k->p[ATTACK] = 1;
    anschlagen(*k, 0, 200);
    // An attack of 1 ms is 48 samples, so the level is still below 1 after 47 ticks and reaches it
    // on the next one.
    ticke(*k, 47);
    EXPECT_LT(k->stimme[0].pegel, 1);
    EXPECT_EQ(k->stimme[0].stufe, 1);
    ticke(*k, 1);
    EXPECT_NEAR(k->stimme[0].pegel, 1, 1e-12);
    ticke(*k, 100);
    k->gate[0] = 0;
    // 300 ms: level × exp(-3/(300*48)) per sample from 1 until below 0.0001
    const int erwartet = int(std::ceil(std::log(0.0001) / (-3.0 / (300 * 48))));
    int n = 0;
    double o[3];
    while (k->stimme[0].stufe > 0.5 && n < 100000) {
        k->tick(0, o);
        ++n;
    }
    EXPECT_NEAR(n, erwartet, 2);
    // Under the threshold the level is set to exactly 0, so the next tick must give exact silence
    // and not a tiny rest.
    EXPECT_EQ(k->stimme[0].pegel, 0);
    k->tick(0, o);
    EXPECT_EQ(o[0], 0);
}

TEST(FidrinKern, BreiteNullMittetJedeSchicht)
{
    for (double breite : {0.0, 100.0}) {
        auto k = std::make_unique<Kern>();
        k->p[WIDTH] = breite;
        k->p[LAYERS] = 3;
        k->p[QUALITY] = 0;
        anschlagen(*k, 1, 220);
        std::vector<double> L, R;
        ticke(*k, 4000, &L, &R);
        double d = 0, e = 0;
        for (size_t i = 0; i < L.size(); ++i) {
            d = std::fmax(d, std::fabs(L[i] - R[i]));
            e = std::fmax(e, std::fabs(L[i]));
        }
        // A silent kernel would also have equal channels, so the signal has to be there before the
        // difference means anything.
        EXPECT_GT(e, 0.01);
        if (breite == 0)
            EXPECT_LT(d, 1e-12); // cos and sin of pi/4 differ only by rounding
        else
            EXPECT_GT(d, 0.001);
    }
}

TEST(FidrinKern, AnschlagChaos)
{
    struct Fall {
        int velocity;
        double term;
    };
    // Velocities 90, 95 and 102 lie in a middle range that adds nothing. Above it the term rises
    // to 1 at 127, and below it falls to -87/88 at velocity 1, which is (1 - 88) / 88.
    for (const Fall f : {Fall{95, 0.0}, Fall{90, 0.0}, Fall{102, 0.0}, Fall{127, 1.0}, Fall{1, -87.0 / 88}}) {
        auto k = ruhig();
        k->p[VELCHAOS] = 100;
        // The gate carries the velocity as (v / 127) to the power 1.5, while the expected term is
        // counted in plain velocity steps.
        anschlagen(*k, 0, 200, std::pow(f.velocity / 127.0, 1.5));
        ticke(*k, 1);
        EXPECT_NEAR(k->stimme[0].vTerm, f.term, 1e-9) << f.velocity;
        // the smoothed amount starts on its target: term x 100 % x 0.02
        EXPECT_NEAR(k->stimme[0].chaos, f.term * 2, 1e-9) << f.velocity;
    }
    // velocity 127 with "Vel > Chaos" 100 %: steps × 4
    auto k = ruhig();
    k->p[VELCHAOS] = 100;
    anschlagen(*k, 0, 200, 1.0);
    ticke(*k, 1);
    EXPECT_NEAR(std::exp2(k->stimme[0].chaos), 4, 1e-9);
}

TEST(FidrinKern, MeisterStufe)
{
    // Up to 0.8 the signal passes unchanged; above that a tanh bends the rest so that it stays
    // within 1. An input of 1.0 gives 0.8 + 0.2 * 0.7616, about 0.9523. The second argument is a
    // gain in dB applied first, so 6.02 dB turns 0.25 into 0.5.
    EXPECT_NEAR(meister(1.0, 0), 0.8 + 0.2 * std::tanh(1.0), 1e-15);
    EXPECT_NEAR(meister(1.0, 0), 0.9523, 1e-4);
    EXPECT_EQ(meister(0.5, 0), 0.5);
    EXPECT_NEAR(meister(-1.0, 0), -(0.8 + 0.2 * std::tanh(1.0)), 1e-15);
    EXPECT_NEAR(meister(0.25, 6.0205999132796239), 0.5, 1e-9);
    EXPECT_LE(meister(100.0, 12), 1.0);
}

TEST(FidrinKern, FilterAusBehaeltGlaettungUndSaettigung)
{
    auto rendern = [](double smooth, double sat) {
        auto k = std::make_unique<Kern>();
        k->p[FTYPE] = 0;
        k->p[SMOOTH] = smooth;
        k->p[SAT] = sat;
        k->p[QUALITY] = 0;
        anschlagen(*k, 0, 220);
        std::vector<double> L;
        ticke(*k, 2000, &L);
        return L;
    };
    const auto basis = rendern(0, 0);
    // With FTYPE at 0 only the filter is out of the path. Each run differs from the basis in one
    // input, so a changed output shows that smoothing or saturation still works.
    EXPECT_NE(rendern(100, 0), basis);
    EXPECT_NE(rendern(0, 18), basis);
    auto k = std::make_unique<Kern>();
    k->p[FTYPE] = 1;
    k->p[QUALITY] = 0;
    // Smoothing and saturation are zero as in the basis, which leaves the filter type as the only
    // difference.
    k->p[SMOOTH] = 0;
    k->p[SAT] = 0;
    anschlagen(*k, 0, 220);
    std::vector<double> L;
    ticke(*k, 2000, &L);
    EXPECT_NE(L, basis);
}

namespace {

// Energy left after a least-squares fit of DC and the harmonics of f below 24 kHz.
double aliasAnteil(const std::vector<double>& x, double f)
{
    // Columns are DC first, then a cosine and a sine for each harmonic, so any phase can be
    // fitted. For 3001.3 Hz seven harmonics lie below 24 kHz, which makes 15 columns.
    std::vector<std::vector<double>> basis;
    basis.push_back(std::vector<double>(x.size(), 1.0));
    for (int h = 1; h * f < 24000; ++h) {
        std::vector<double> c(x.size()), s(x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            c[i] = std::cos(2 * kPi * h * f * double(i) / 48000);
            s[i] = std::sin(2 * kPi * h * f * double(i) / 48000);
        }
        basis.push_back(c);
        basis.push_back(s);
    }
    const size_t m = basis.size();
    // Normal equations of the fit: the products of all column pairs, with the products against x
    // as an extra last column.
    std::vector<std::vector<double>> a(m, std::vector<double>(m + 1));
    for (size_t r = 0; r < m; ++r) {
        for (size_t c = 0; c < m; ++c)
            for (size_t i = 0; i < x.size(); ++i) a[r][c] += basis[r][i] * basis[c][i];
        for (size_t i = 0; i < x.size(); ++i) a[r][m] += basis[r][i] * x[i];
    }
    // Elimination without row exchange. The matrix is symmetric and positive definite as long as
    // the columns are independent, so the pivots stay above zero; the signal must be long enough
    // for that.
    for (size_t c = 0; c < m; ++c)
        for (size_t r = c + 1; r < m; ++r) {
            const double q = a[r][c] / a[c][c];
            for (size_t j = c; j <= m; ++j) a[r][j] -= q * a[c][j];
        }
    std::vector<double> w(m);
    // Back substitution from the last row up. The test before the decrement lets the unsigned
    // index reach 0 and stop there.
    for (size_t r = m; r-- > 0;) {
        double s = a[r][m];
        for (size_t j = r + 1; j < m; ++j) s -= a[r][j] * w[j];
        w[r] = s / a[r][r];
    }
    double rest = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        double y = x[i];
        for (size_t r = 0; r < m; ++r) y -= w[r] * basis[r][i];
        rest += y * y;
    }
    return rest;
}

} // namespace

TEST(FidrinKern, HoheQualitaetLaesstWenigerAliasing)
{
    // Not a divisor of the sample rate, so that folded partials miss the true harmonics: the 8th,
    // at 24010.4 Hz, folds to 23989.6. At 3000 Hz they would land on harmonics and the fit would
    // absorb them.
    const double f = 3001.3;
    double energie[2];
    for (int q = 0; q < 2; ++q) {
        auto k = ruhig();
        // Held points make a wave of hard steps, which has strong high partials and so shows the
        // difference between the qualities clearly.
        k->p[INTERP] = 0;
        k->p[POINTS] = 5;
        k->p[QUALITY] = q;
        k->p[FTYPE] = 0;
        k->p[SMOOTH] = 0;
        k->p[ATTACK] = 1;
        anschlagen(*k, 0, f);
        // Run without recording, so that the attack is over and the fit sees a steady tone.
        ticke(*k, 4000);
        std::vector<double> L;
        ticke(*k, 8192, &L);
        energie[q] = aliasAnteil(L, f);
    }
    // At -20 dB the High quality may keep at most a hundredth of the energy that Eco leaves beside
    // the harmonics.
    EXPECT_LT(10 * std::log10(energie[1] / energie[0]), -20) << energie[0] << " " << energie[1];
}

TEST(FidrinKern, ZweiLaeufeSindBitgleich)
{
    auto lauf = []() {
        auto k = std::make_unique<Kern>();
        k->p[HUB] = 40;
        anschlagen(*k, 0, 180);
        anschlagen(*k, 2, 270);
        std::vector<double> L, R;
        ticke(*k, 6000, &L, &R);
        L.insert(L.end(), R.begin(), R.end());
        return L;
    };
    const auto a = lauf();
    EXPECT_EQ(a, lauf());
    auto k = std::make_unique<Kern>();
    anschlagen(*k, 0, 180);
    ticke(*k, 3000);
    // A kernel that has already played and is then reset must match a fresh one to the last bit,
    // so any state that survives the reset would show here.
    k->zuruecksetzen();
    k->p[HUB] = 40;
    anschlagen(*k, 0, 180);
    anschlagen(*k, 2, 270);
    std::vector<double> L, R;
    ticke(*k, 6000, &L, &R);
    L.insert(L.end(), R.begin(), R.end());
    EXPECT_EQ(L, a);
}

// The baseline tick and the one for this CPU's vector instructions give the
// same bits (where a CPU has just the baseline, both are it): four voices on
// three walking layers in both qualities and three interpolations, held and
// then released.
TEST(FidrinKern, BasisUndVektorGebenDieselbenBits)
{
    // hold toward linear, linear, toward cubic readouts
    for (double interp : {20.0, 50.0, 80.0})
    for (double q : {0.0, 1.0}) {
        auto vektor = std::make_unique<Kern>(), basis = std::make_unique<Kern>();
        // The tick routine is chosen per kernel through this member, so only this one is switched
        // to the baseline and the other keeps its own choice.
        basis->ausfuehren = Kern::basis();
        std::vector<double> aL, aR, bL, bR;
        for (Kern* k : {vektor.get(), basis.get()}) {
            k->p[QUALITY] = q;
            k->p[INTERP] = interp;
            k->p[LAYERS] = 3;
            for (int v = 0; v < 4; ++v) anschlagen(*k, v, 82.5 * (v + 2));
        }
        ticke(*vektor, 9600, &aL, &aR, 0.25);
        ticke(*basis, 9600, &bL, &bR, 0.25);
        for (Kern* k : {vektor.get(), basis.get()})
            for (int v = 0; v < 4; ++v) k->gate[v] = 0;
        // Both channels go on into the same vectors, so the one comparison at the end covers the
        // held part and the release.
        ticke(*vektor, 4800, &aL, &aR, 0.5);
        ticke(*basis, 4800, &bL, &bR, 0.5);
        double spitze = 0;
        for (double x : bL) spitze = std::max(spitze, std::fabs(x));
        EXPECT_GT(spitze, 1e-3) << "quality " << q << " interpolation " << interp;
        EXPECT_TRUE(aL == bL && aR == bR) << "quality " << q << " interpolation " << interp;
    }
}

// In High quality the four voices are decimated side by side, one lane each:
// every voice still sounds bit for bit as it does alone in its slot, while
// another voice's lane falls silent, is cleared and starts again, and a
// voice starts while the others have rung for a while. At 0 dB gain and
// below the knee the output is the voices' sum in slot order.
TEST(FidrinKern, NebeneinanderDezimierteStimmenKlingenWieAllein)
{
    struct Einsatz {
        int tick, stimme;
        double freq, gate;
    };
    // voice 1 dies out (20 ms release) and comes back while the others ring
    const Einsatz einsaetze[] = {{0, 0, 110, 0.5},     {0, 1, 233, 0.35},  {700, 2, 321, 0.25}, {1200, 1, 0, 0},
                                 {4800, 1, 190, 0.45}, {5000, 3, 77, 0.3}, {7000, 0, 0, 0},     {7600, 2, 0, 0}};
    for (bool basis : {false, true}) {
        auto mache = [&] {
            auto k = std::make_unique<Kern>();
            if (basis) k->ausfuehren = Kern::basis();
            k->p[QUALITY] = 1;
            k->p[LAYERS] = 3;
            k->p[RELEASE] = 20;
            k->p[DRIFT] = 30;
            k->p[GAIN] = 0;
            return k;
        };
        auto alle = mache();
        // Each of these kernels gets the events of one voice only, at the same tick and in the
        // same slot as in the full kernel.
        std::unique_ptr<Kern> allein[4] = {mache(), mache(), mache(), mache()};
        double spitze = 0;
        bool gleich = true, stille = false;
        // Stops at the first tick that differs, so one failure is reported and not thousands that
        // follow from it.
        for (int i = 0; i < 9600 && gleich; ++i) {
            for (const Einsatz& e : einsaetze) {
                if (e.tick != i) continue;
                for (Kern* k : {alle.get(), allein[e.stimme].get()}) {
                    if (e.gate > 0) {
                        anschlagen(*k, e.stimme, e.freq, e.gate);
                    } else {
                        k->gate[e.stimme] = 0;
                    }
                }
            }
            double o[3], summe[2] = {0, 0};
            // The sum runs in slot order because floating-point addition depends on the order, and
            // the comparison is exact.
            for (auto& k : allein) {
                k->tick(0, o);
                summe[0] += o[0];
                summe[1] += o[1];
            }
            alle->tick(0, o);
            gleich = o[0] == summe[0] && o[1] == summe[1];
            EXPECT_TRUE(gleich) << "tick " << i << (basis ? " baseline" : "");
            spitze = std::max({spitze, std::fabs(o[0]), std::fabs(o[1])});
            // Voice 1 starts at tick 0 and again at 4800, so stage 0 can only be seen in between.
            // Its 20 ms release from tick 1200 takes at most about 2950 samples, which ends near
            // tick 4150.
            stille = stille || alle->stimme[1].stufe == 0;
        }
        EXPECT_GT(spitze, 1e-3);
        // Above 0.8 the output stage bends the signal, and the bent sum would no longer equal the
        // sum of the single voices.
        EXPECT_LT(spitze, 0.8);
        EXPECT_TRUE(stille) << "voice 1 died out in between";
    }
}

// A caller that announces its blocks (parameters written once, then a run of
// ticks) hears the same bits as one that lets every tick compare them: the
// parameters that feed the block coefficients change between the blocks,
// with four voices gliding on three layers in both qualities.
TEST(FidrinKern, AngesagteBloeckeGebenDieselbenBits)
{
    struct Wechsel {
        int eingang;
        double wert;
    };
    const Wechsel wechsel[] = {{GLIDE, 400}, {CUTOFF, 900}, {WIDTH, 100}, {GAIN, -6}, {POINTS, 7},
                               {DECAY, 60},  {SUSTAIN, 40}, {INTERP, 80}, {SMOOTH, 80}, {LAYERS, 1},
                               {SAT, 12},    {FTYPE, 3},    {DRATE, 4},   {ABAR, 0.5}, {RELEASE, 20}};
    constexpr int kWechsel = int(sizeof wechsel / sizeof wechsel[0]);
    for (double q : {0.0, 1.0}) {
        auto frei = std::make_unique<Kern>(), angesagt = std::make_unique<Kern>();
        std::vector<double> aL, aR, bL, bR;
        for (Kern* k : {frei.get(), angesagt.get()}) {
            k->p[QUALITY] = q;
            k->p[LAYERS] = 3;
            k->p[DRIFT] = 40;
            for (int v = 0; v < 4; ++v) anschlagen(*k, v, 110.0 * (v + 1));
        }
        for (int b = 0; b < 2 * kWechsel + 4; ++b) {
            for (Kern* k : {frei.get(), angesagt.get()}) {
                // One input changes at the start of each odd block: GLIDE in block 1, CUTOFF in
                // block 3, and the last of the fifteen in block 29. The even blocks run on
                // unchanged values.
                if (b % 2 == 1 && b / 2 < kWechsel) k->p[wechsel[b / 2].eingang] = wechsel[b / 2].wert;
                if (b % 5 == 2) anschlagen(*k, b % 4, 150.0 + 40 * b);
                // The gates close in block 30, after all changes, so the blocks left over also
                // cover releasing voices.
                if (b == 2 * kWechsel)
                    for (int v = 0; v < 4; ++v) k->gate[v] = 0;
            }
            ticke(*frei, 300, &aL, &aR);
            // Called only after the inputs of this block are written. They then stay as they are
            // until blockEnde, while the other kernel runs the same 300 ticks without any
            // announcement.
            angesagt->blockAnfang();
            ticke(*angesagt, 300, &bL, &bR);
            angesagt->blockEnde();
        }
        EXPECT_TRUE(aL == bL && aR == bR) << "quality " << q;
        double spitze = 0;
        for (double x : aL) spitze = std::max(spitze, std::fabs(x));
        EXPECT_GT(spitze, 1e-3) << "quality " << q;
    }
}
