// The Hazz kernel ticked directly with synthetic inputs: the spread FFT and
// its schedule, grid snapping and gliding, merging, density, start phases,
// spread, silence, freeze, the fade to the dry signal, the band limit,
// robustness and determinism.
#include "HazzKern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using qivtarn::hzgen::Kern;
namespace hz = qivtarn::hzgen;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The harness sets no rate on the kernel, so all expected times and frequencies below hold only
// while the kernel itself works at 48 kHz.
constexpr double kRate = 48000.0;

// Frequency in Hz and linear amplitude; the phase is zero at sample 0.
struct Sinus {
    double f, a;
};

// Works from the absolute sample index, so successive calls continue the phase, and a sine kept in
// a changed list runs on without a click.
double summe(const std::vector<Sinus>& s, int64_t n)
{
    double v = 0;
    for (const Sinus& t : s) v += t.a * std::sin(2 * kPi * t.f * double(n) / kRate);
    return v;
}

// Drives one kernel sample by sample. n is the index of the next sample to feed and o keeps the
// last output pair, so after a tick o belongs to sample n - 1.
struct Lauf {
    std::unique_ptr<Kern> k = std::make_unique<Kern>();
    int64_t n = 0;
    double o[2] = {0, 0};
    void tick(double l, double r)
    {
        k->tick(l, r, o);
        ++n;
    }
    void tick(double m) { tick(m, m); }
    // Continues at the current n instead of restarting at 0, so calls can be chained and
    // parameters changed between them without a phase jump in the input.
    void spiele(const std::vector<Sinus>& s, int64_t samples)
    {
        for (int64_t i = 0; i < samples; ++i) tick(summe(s, n));
    }
};

// Cents above middle C, the unit of the display pitches and of the scale: 440 Hz gives 900 and 450
// Hz gives 938.9.
double cents(double f) { return 1200.0 * std::log2(f / 261.6256); }

// The active track nearest to f (within tol Hz), or -1.
int spurBei(const Kern& k, double f, double tol)
{
    // The search uses the analysed input frequency, not the sounding pitch, so a track fed with
    // 450 Hz is found at 450 even when it is snapped to 440. Both comparisons are strict: a track
    // exactly tol away does not count, and on a tie the lower index stays.
    int j = -1;
    for (int t = 0; t < hz::kSpuren; ++t)
        if (k.aktiv[t] && std::fabs(k.freq[t] - f) < tol && (j < 0 || std::fabs(k.freq[t] - f) < std::fabs(k.freq[j] - f)))
            j = t;
    return j;
}

int aktive(const Kern& k)
{
    int n = 0;
    for (int t = 0; t < hz::kSpuren; ++t) n += k.aktiv[t];
    return n;
}

// Angle difference wrapped to [-pi, pi).
double winkelAbstand(double a, double b)
{
    double d = a - b;
    // Subtracts whole turns: d = 3 pi / 2 gives floor(1.25) = 1 turn, leaving -pi / 2.
    return d - 2 * kPi * std::floor((d + kPi) / (2 * kPi));
}

// Slot 0 takes the number of steps, slot 1 the last step as the period, and the steps follow from
// slot 2. The list must not be empty because of back(). The revision is raised after the slots are
// filled, so a new number stands for a complete scale.
void setzeSkala(Kern& k, const std::vector<float>& schritte)
{
    k.skala[0] = float(schritte.size());
    k.skala[1] = schritte.back();
    for (size_t i = 0; i < schritte.size(); ++i) k.skala[2 + i] = schritte[i];
    k.rasterRevision += 1;
}

// Cents above the root, rising. The root itself is not listed; the last entry, 1200, serves as the
// period.
const std::vector<float> kDur = {200, 400, 500, 700, 900, 1100, 1200};

// Frequency from the positive zero crossings of x (linear interpolation).
double frequenz(const std::vector<double>& x)
{
    double erst = -1, letzt = -1;
    int n = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            // The sample before is strictly negative and this one is not, so the divisor cannot be
            // zero. For -0.25 followed by 0.75 the crossing lies 0.25 of a sample after i - 1.
            const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (erst < 0) erst = t;
            letzt = t;
            ++n;
        }
    // n crossings enclose n - 1 periods. With fewer than two there is no period to measure, and
    // the result is 0.
    return n > 1 ? (n - 1) * kRate / (letzt - erst) : 0;
}

} // namespace

// Rebuilds the analysed frame outside the kernel, transforms it with a plain DFT and compares bins
// 0 to 2048; the input is real, so the upper half would only mirror them. It also pins the
// schedule: still idle after the tick at hop position 639, spectrum ready after the one at 640.
TEST(HazzKern, SpektrumGleichDirekterDft)
{
    struct Fall {
        const char* name;
        bool rauschen;
    };
    const Fall faelle[] = {{"noise", true}, {"three sines", false}};
    const std::vector<Sinus> drei = {{220.5, 0.3}, {1234.5, 0.2}, {5000.25, 0.1}};
    // Direct DFT kernel: e^(-2 pi i m / 4096) by m = (k n) mod 4096.
    std::vector<double> c(4096), s(4096);
    for (int m = 0; m < 4096; ++m) {
        c[m] = std::cos(2 * kPi * m / 4096);
        s[m] = std::sin(2 * kPi * m / 4096);
    }
    for (const Fall& f : faelle) {
        Lauf l;
        std::mt19937 zufall(7);
        std::uniform_real_distribution<double> gleich(-0.5, 0.5);
        std::vector<double> mono;
        const int fang = 4096; // hop position 0, the ring full of input
        while (l.n <= fang + 640) {
            const double a = f.rauschen ? gleich(zufall) : summe(drei, l.n);
            // The noise differs between the channels, so the comparison also covers the averaging
            // to mono; the sines are equal on both sides.
            const double b = f.rauschen ? gleich(zufall) : a;
            mono.push_back((a + b) * 0.5);
            l.tick(a, b);
            if (l.n == fang + 640) { EXPECT_EQ(l.k->analyseZustand, hz::Ruhe) << f.name; }
        }
        ASSERT_EQ(l.k->analyseZustand, hz::Betraege) << f.name << ": spectrum not ready at step 640";
        std::vector<double> rot(4096);
        for (int i = 0; i < 4096; ++i) {
            // The frame is samples 1 to 4096, the last one fed at hop position 0. It is rotated by
            // half its length, so slot 0 takes k = 2048, the middle sample, where the window is 1.
            // Without the rotation every odd bin would come out with the opposite sign.
            const int k = (i + 2048) % 4096;
            rot[i] = mono[size_t(fang - 4095 + k)] * (0.5 - 0.5 * std::cos(2 * kPi * k / 4096));
        }
        double groesst = 0, fehler = 0;
        for (int b = 0; b <= 2048; ++b) {
            double re = 0, im = 0;
            for (int i = 0; i < 4096; ++i) {
                // The mask is the remainder mod 4096: b = 2048 and i = 3 give 6144, which becomes
                // 2048, where the cosine table holds -1.
                const int m = int((int64_t(b) * i) & 4095);
                re += rot[i] * c[m];
                im -= rot[i] * s[m];
            }
            groesst = std::max(groesst, std::hypot(re, im));
            fehler = std::max(fehler, std::hypot(re - l.k->fftRe[b], im - l.k->fftIm[b]));
        }
        EXPECT_GT(groesst, 10.0) << f.name;
        // The bound is relative to the largest bin, so it allows rounding error of the FFT but no
        // wrong twiddle or misplaced bin of any size that matters.
        EXPECT_LT(fehler, 1e-9 * groesst) << f.name;
    }
}

// Measures when the tracking cycle starts after a hop and how long it lasts, for inputs from no
// peak at all to a full selection.
TEST(HazzKern, PeaksBereitNach765Bis952SamplesZyklus293)
{
    struct Fall {
        const char* name;
        std::vector<Sinus> sinus;
        bool rauschen;
    };
    const Fall faelle[] = {
        {"sine under the threshold", {{1000, 1e-5}}, false},
        {"one sine", {{1000, 0.5}}, false},
        {"chord", {{200, 0.2}, {300, 0.2}, {450, 0.1}, {1700, 0.1}}, false},
        {"noise", {}, true},
    };
    for (const Fall& f : faelle) {
        Lauf l;
        std::mt19937 zufall(3);
        std::uniform_real_distribution<double> gleich(-0.5, 0.5);
        auto probe = [&] { return f.rauschen ? gleich(zufall) : summe(f.sinus, l.n); };
        while (l.n < 4 * 1024) l.tick(probe());
        // The previous frame's cycle may still run into this hop.
        int64_t start = -1, ende = -1;
        while (ende < 0 && l.n < 6 * 1024) {
            const int vor = l.k->verfolgSchritt;
            // Read before the tick, so t is the index of the sample that tick consumes.
            const int64_t t = l.n;
            l.tick(probe());
            if (vor == 0 && l.k->verfolgSchritt != 0) start = t;
            // The end counts only after a start has been seen. A cycle starting at position 952
            // lasts until 1244, which is 220 samples into the following hop, so the first return
            // to 0 seen here may belong to the frame before.
            if (start >= 0 && vor != 0 && l.k->verfolgSchritt == 0) ende = t;
        }
        ASSERT_GE(start, 0) << f.name;
        const int bereit = int(start - 4 * 1024);
        const int kand = l.k->kandAnzahl, sel = l.k->auswahlAnzahl;
        // Candidates are counted eight to a sample, rounded up, and selected peaks one to a
        // sample, each phase taking at least one sample. With none of either this gives 764 + 1 +
        // 1 - 1 = 765; the upper bound 952 is reached with 64 peaks and 125 samples of candidates,
        // that is 993 to 1000 of them.
        const int erwartet = 764 + std::max(1, (kand + 7) / 8) + std::max(1, sel) - 1;
        EXPECT_EQ(bereit, erwartet) << f.name << " candidates " << kand << " selected " << sel;
        EXPECT_GE(bereit, 765) << f.name;
        EXPECT_LE(bereit, 952) << f.name;
        EXPECT_EQ(l.k->zyklusPeaks, sel) << f.name;
        // Both ends are inclusive. The length does not depend on the number of peaks.
        EXPECT_EQ(ende - start + 1, 293) << f.name;
        if (!f.rauschen && f.sinus[0].a < 1e-4) {
            EXPECT_EQ(kand, 0);
            // A frame without candidates still starts its cycle, at the earliest position.
            EXPECT_EQ(bereit, 765);
        }
        if (f.rauschen) { EXPECT_EQ(sel, 64); }
    }
}

TEST(HazzKern, LeisePeaksNebenLautenSindMaskiert)
{
    // Bin-centred sines: 85 (996.09 Hz) loud, a weak one 5 or 20 bins above.
    struct Fall {
        int bin;
        double verhaeltnis;
        // Whether the weak sine is expected to get a track of its own.
        bool spur;
    };
    // 0.005 is 46 dB below the loud sine and 0.02 is 34 dB below. Five bins away the first is
    // masked and the second is not; twenty bins away even the first gets through.
    const Fall faelle[] = {{90, 0.005, false}, {90, 0.02, true}, {105, 0.005, true}};
    for (const Fall& f : faelle) {
        Lauf l;
        // 11.71875 Hz is the bin width, 48000 / 4096. Sines on bin centres keep their window
        // leakage small, so it is the masking that decides.
        const double fw = f.bin * 11.71875;
        l.spiele({{85 * 11.71875, 0.5}, {fw, 0.5 * f.verhaeltnis}}, 8 * 1024);
        EXPECT_GE(spurBei(*l.k, 85 * 11.71875, 2), 0);
        EXPECT_EQ(spurBei(*l.k, fw, 2) >= 0, f.spur) << f.bin << " " << f.verhaeltnis;
    }
}

TEST(HazzKern, RasterZiehtSinusAufDieStufe)
{
    // 450 Hz is 938.9 cents above middle C; the nearer degree of C major is 900.
    struct Fall {
        double raster;
        double grund;    // root cents
        // The full grid target, which does not depend on the grid strength: it stays 900 at raster
        // 0 and 50, and only the output pitch moves part of the way.
        double ziel;     // snapped target
        double cent;     // expected output pitch
        double tolCent;
    };
    const Fall faelle[] = {
        {100, 0, 900, 900, cents(440.5) - 900},
        {50, 0, 900, 0.5 * (cents(450) + 900), 1.0},
        {0, 0, 900, cents(450), cents(450.5) - cents(450)},
        {100, 200, 900, 900, 0.05}, // D major: 738.9 above its root, nearest 700
    };
    for (const Fall& f : faelle) {
        Lauf l;
        setzeSkala(*l.k, kDur);
        l.k->raster = f.raster;
        l.k->grundCent = f.grund;
        // Three seconds leave the glide time to settle before the pitch is compared.
        l.spiele({{450, 0.5}}, 3 * 48000);
        const int j = spurBei(*l.k, 450, 2);
        ASSERT_GE(j, 0) << f.raster;
        // For track j the display holds the output pitch at 1 + 3j, the level at 2 + 3j and the
        // target at 3 + 3j; the input pitch is at 193 + j, directly after the 64 triples.
        EXPECT_EQ(l.k->anzeige[3 + 3 * j], float(f.ziel)) << f.raster;
        EXPECT_NEAR(l.k->anzeige[1 + 3 * j], f.cent, f.tolCent) << f.raster;
        EXPECT_NEAR(l.k->anzeige[193 + j], cents(450), 0.01) << f.raster;
        if (f.raster == 100 && f.grund == 0) {
            std::vector<double> aus;
            for (int i = 0; i < 24000; ++i) {
                l.tick(summe({{450, 0.5}}, l.n));
                aus.push_back(l.o[0] + l.o[1]);
            }
            // Checks the pitch in the sound itself and not only in the display; half a second
            // holds about 220 periods of 440 Hz.
            EXPECT_NEAR(frequenz(aus), 440.0, 0.5);
        }
    }
}

// When two tracks share a degree, the closer one takes over the energy of the other as the grid
// strength grows. The third case makes the closer track so weak that its gain hits the limit.
TEST(HazzKern, ZweiSpurenAufEinerStufe)
{
    // Grid of octaves only: 400 Hz and 500 Hz both snap to 1200 cents; 500 Hz is closer.
    struct Fall {
        double raster, a400, a500;
    };
    const Fall faelle[] = {{97, 0.3, 0.3}, {80, 0.3, 0.3}, {100, 0.5, 0.006}};
    for (const Fall& f : faelle) {
        Lauf l;
        setzeSkala(*l.k, {1200});
        l.k->raster = f.raster;
        l.spiele({{400, f.a400}, {500, f.a500}}, 4 * 48000);
        const Kern& k = *l.k;
        const int v = spurBei(k, 400, 3), g = spurBei(k, 500, 3);
        ASSERT_GE(v, 0);
        ASSERT_GE(g, 0);
        ASSERT_EQ(k.grad[v], k.grad[g]);
        EXPECT_LT(k.abstand[g], k.abstand[v]);
        // Merging fades in smoothly from grid strength 0.5 to 0.95. At 0.8, s is 0.667 and a is
        // 0.741; at 0.97 and 1.0, a is 1 and the farther track is gone.
        const double s = std::clamp((k.rasterGlatt - 0.5) / 0.45, 0.0, 1.0), a = s * s * (3 - 2 * s);
        double E = 0;
        for (int t = 0; t < hz::kSpuren; ++t)
            if (t != g && k.aktiv[t] && k.grad[t] == k.grad[g]) E += k.amp[t] * k.amp[t];
        // The closer track's gain adds the share a of the others' energy to its own. Two equal
        // tracks at a = 1 give the square root of 2; amplitudes 0.5 against 0.006 would ask for
        // about 83, and the limit makes it 8.
        const double gewinn = std::min(8.0, std::sqrt(1 + a * E / (k.amp[g] * k.amp[g])));
        EXPECT_NEAR(k.mergeGain[g], gewinn, 1e-9) << f.raster;
        EXPECT_LE(k.mergeGain[g], 8.0);
        EXPECT_NEAR(k.mergeGain[v], std::sqrt(1 - a), 1e-9) << f.raster;
        if (f.a500 < 0.01) { EXPECT_EQ(k.mergeGain[g], 8.0); }
        if (a == 1.0) {
            EXPECT_GT(k.anzeige[2 + 3 * g], 0.001f);
            EXPECT_LT(k.anzeige[2 + 3 * v], 1e-6f * k.anzeige[2 + 3 * g]);
        }
    }
}

TEST(HazzKern, DichteBehaeltDieStaerkstenSpuren)
{
    std::vector<Sinus> zehn;
    // The amplitudes differ by 0.001 from one sine to the next, so the ranking is unambiguous
    // while all ten remain of similar strength.
    for (int i = 0; i < 10; ++i) zehn.push_back({310.0 + 237.0 * i, 0.05 + 0.001 * i});
    struct Fall {
        double dichte, behalten;
    };
    // At density 5 two tracks stay, although five percent of ten would be half a track.
    const Fall faelle[] = {{5, 2}, {50, 5}, {100, 10}};
    for (const Fall& f : faelle) {
        Lauf l;
        l.k->dichte = f.dichte;
        l.spiele(zehn, 2 * 48000);
        const Kern& k = *l.k;
        ASSERT_EQ(aktive(k), 10) << f.dichte;
        EXPECT_EQ(k.behalten, f.behalten);
        int voll = 0;
        double K = 0, T = 0;
        for (int t = 0; t < hz::kSpuren; ++t) {
            if (!k.aktiv[t]) continue;
            int platz = 0;
            // Counts the active tracks that are stronger, so the strongest has place 0 and the
            // first places up to the kept number have full weight.
            for (int u = 0; u < hz::kSpuren; ++u) platz += k.aktiv[u] && k.effAmp[u] > k.effAmp[t];
            EXPECT_EQ(k.dichteGewicht[t], platz < f.behalten ? 1.0 : 0.0) << f.dichte << " place " << platz;
            voll += k.dichteGewicht[t] == 1.0;
            K += std::pow(k.effAmp[t] * k.dichteGewicht[t], 2);
            T += k.effAmp[t] * k.effAmp[t];
        }
        EXPECT_EQ(voll, int(f.behalten));
        // Makes up for the energy of the dropped tracks, up to a gain of 2. Keeping 5 of these 10
        // leaves about 0.55 of the energy and gives 1.35; keeping 2 leaves about 0.23, below the
        // floor of 0.25, and gives exactly 2.
        const double gain = std::min(2.0, 1 / std::sqrt(std::max(K / T, 0.25)));
        EXPECT_NEAR(k.ausgangGain, gain, 1e-9);
        EXPECT_LE(k.ausgangGain, 2.0);
        if (f.dichte == 5) { EXPECT_EQ(k.ausgangGain, 2.0); }
        if (f.dichte == 100) { EXPECT_NEAR(k.ausgangGain, 1.0, 1e-12); }
    }
}

TEST(HazzKern, VolleSpurenNeuerPeakNimmtDieLeisesteFreie)
{
    // 90 quiet sines keep every track busy; a loud new one takes the quietest track.
    std::vector<Sinus> akkord;
    // Geometric spacing, each sine about 5.4 percent above the last, so there are more separate
    // partials than the 64 tracks can hold.
    for (int s = 0; s < 90; ++s) akkord.push_back({110.0 * std::pow(12000.0 / 110.0, s / 89.0), 0.008});
    Lauf l;
    l.spiele(akkord, 48000);
    ASSERT_EQ(aktive(*l.k), 64);
    akkord.push_back({3333, 0.2});
    bool gesehen = false;
    for (int i = 0; i < 3 * 1024 && !gesehen; ++i) {
        const Kern& k = *l.k;
        // Step 4 is where the first peak is given a track, so the victim has to be worked out just
        // before that tick. The last condition skips cycles in which the new sine already has a
        // track.
        if (k.verfolgSchritt == 4 && k.zyklusPeaks > 0 && std::fabs(k.peakFreq[0] - 3333) < 5 && spurBei(k, 3333, 13) < 0) {
            int j = -1;
            for (int t = 0; t < hz::kSpuren; ++t)
                if (k.amp[t] < k.peakAmp[0] && (j < 0 || k.amp[t] < k.amp[j])) j = t;
            ASSERT_GE(j, 0);
            // Copied because k refers to the running kernel and shows the new count after the
            // tick.
            const int vor = k.geburten;
            l.tick(summe(akkord, l.n));
            EXPECT_EQ(k.geburten, vor + 1);
            EXPECT_EQ(k.freq[j], k.peakFreq[0]);
            EXPECT_EQ(k.amp[j], k.peakAmp[0]);
            EXPECT_EQ(k.alter[j], 0);
            // The new peak replaces a track in place, so the count does not grow.
            EXPECT_EQ(aktive(k), 64);
            gesehen = true;
        } else {
            l.tick(summe(akkord, l.n));
        }
    }
    // Fails the test if the loop ended without meeting the takeover, since none of the checks
    // above would have run.
    EXPECT_TRUE(gesehen);
}

TEST(HazzKern, StartphasenOhneLockUndMitLock)
{
    // Lock off: golden-ratio phases for consecutive births; spread 0 leaves
    // the side rotators where they were born.
    Lauf l;
    l.k->lock = 0;
    const std::vector<Sinus> zwei = {{600, 0.3}, {1500, 0.2}};
    std::vector<int> geboren;
    std::vector<double> obX, unY;
    while (l.n < 48000 && geboren.size() < 2) {
        const int vor = l.k->geburten;
        l.tick(summe(zwei, l.n));
        if (l.k->geburten == vor) continue;
        ASSERT_EQ(l.k->geburten, vor + 1);
        int j = -1;
        for (int t = 0; t < hz::kSpuren; ++t)
            if (l.k->aktiv[t] && std::find(geboren.begin(), geboren.end(), t) == geboren.end()) j = t;
        ASSERT_GE(j, 0);
        const double n = l.k->geburten;
        // The start phase is the fractional part of n times 0.3819660113, in turns: birth 1 starts
        // at 0.382 of a turn, birth 2 at 0.764.
        const double phi = 2 * kPi * (n * 0.3819660113 - std::floor(n * 0.3819660113));
        // A track that already sounds has its main rotator advanced by one step when the tick
        // returns, so that step's angle is added to the expected phase.
        const double gedreht = l.k->klingt[j] ? std::atan2(l.k->rotS[j], l.k->rotC[j]) : 0.0;
        EXPECT_NEAR(winkelAbstand(std::atan2(l.k->y[j], l.k->x[j]), phi + gedreht), 0, 1e-9);
        // The side rotators start 2.1 and 4.2 radians ahead of the main one, roughly a third of a
        // turn apart.
        EXPECT_NEAR(l.k->obX[j], std::cos(phi + 2.1), 1e-12);
        EXPECT_NEAR(l.k->unY[j], std::sin(phi + 4.2), 1e-12);
        geboren.push_back(j);
        obX.push_back(l.k->obX[j]);
        unY.push_back(l.k->unY[j]);
    }
    ASSERT_EQ(geboren.size(), 2u);
    l.spiele(zwei, 48000);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(l.k->obX[geboren[i]], obX[i]);
        EXPECT_EQ(l.k->unY[geboren[i]], unY[i]);
    }

    // Lock on: a resynthesised sine starts in phase with the input (the first
    // estimates drift a little, so over several sines); off, it does not.
    for (const double lock : {1.0, 0.0}) {
        double mittel = 0;
        const double frequenzen[] = {300, 523, 777, 1100, 1733, 2900};
        for (const double fq : frequenzen) {
            Lauf m;
            m.k->frost = 10; // activity 1, the grid left alone
            m.k->lock = lock;
            const std::vector<Sinus> eins = {{fq, 0.3}};
            m.spiele(eins, 3072);
            double xy = 0, xx = 0, yy = 0;
            for (int i = 0; i < 1200; ++i) {
                const double e = summe(eins, m.n);
                m.tick(e);
                xy += e * m.o[0];
                xx += e * e;
                yy += m.o[0] * m.o[0];
            }
            ASSERT_GT(yy, 0);
            // Normalised correlation with the input, averaged over the six sines: 1 is in phase, 0
            // unrelated, -1 inverted. The level of the output drops out.
            mittel += xy / std::sqrt(xx * yy) / 6;
        }
        if (lock > 0.5) {
            EXPECT_GT(mittel, 0.7);
        } else {
            EXPECT_LT(mittel, 0.3);
        }
    }
}

TEST(HazzKern, NebelSeitenrotatoren)
{
    Lauf l;
    l.k->nebel = 100;
    double hoechst = 0;
    l.spiele({{800, 0.3}}, 48000);
    for (int i = 0; i < 2 * 48000; ++i) {
        l.tick(summe({{800, 0.3}}, l.n));
        const int j = spurBei(*l.k, 800, 2);
        if (j < 0 || i % 32) continue;
        const double w = std::atan2(l.k->rotS[j], l.k->rotC[j]);
        // A rotator's angle is its phase advance per sample, so the ratio of two angles is a
        // frequency ratio and can be expressed in cents.
        const double oben = 1200 * std::log2(std::atan2(l.k->obS[j], l.k->obC[j]) / w);
        const double unten = 1200 * std::log2(w / std::atan2(l.k->unS[j], l.k->unC[j]));
        ASSERT_NEAR(oben, unten, 1e-6);
        // The detuning moves, but stays between a tenth of its depth and the full depth, here 3.8
        // to 38 cents.
        ASSERT_GE(oben, 0.1 * 38 - 1e-6);
        ASSERT_LE(oben, 38 + 1e-6);
        hoechst = std::max(hoechst, oben);
        ASSERT_NEAR(std::hypot(l.k->obX[j], l.k->obY[j]), 1.0, 1e-9);
    }
    // At full spread three equal rotators sound together; scaling by one over the root of 3 keeps
    // their summed power at that of one.
    EXPECT_NEAR(l.k->kompensation, 1 / std::sqrt(3.0), 1e-9);
    EXPECT_EQ(l.k->detune, 38.0);
    EXPECT_GT(hoechst, 20.0);

    // One sounding track, held: the upper side rotator sits at the opposite
    // stereo position to the main one, the lower at the same.
    l.k->frost = 100;
    l.spiele({{800, 0.3}}, 24000);
    int j = -1, klingen = 0;
    for (int t = 0; t < hz::kSpuren; ++t)
        if (l.k->klingt[t]) {
            j = t;
            ++klingen;
        }
    ASSERT_EQ(klingen, 1);
    while (l.k->updateZaehler == j / 2) l.tick(0.0);
    const Kern& k = *l.k;
    // The amplitude is ramped per sample, so the coming tick uses the present value plus one step.
    // Everything here has to be read before that tick, which moves the rotators on.
    const double a = (k.ampJetzt[j] + k.ampSchritt[j]) * k.kompensation, b = a * k.nebelGlatt;
    const double links = a * k.x[j] * k.stereoC[j] + b * (k.obX[j] * k.stereoS[j] + k.unX[j] * k.stereoC[j]);
    const double rechts = a * k.x[j] * k.stereoS[j] + b * (k.obX[j] * k.stereoC[j] + k.unX[j] * k.stereoS[j]);
    l.tick(0.0);
    // The input is zero, so the output is the wet part alone, scaled by mixSin.
    EXPECT_NEAR(l.o[0], links * k.mixSin, 1e-12);
    EXPECT_NEAR(l.o[1], rechts * k.mixSin, 1e-12);
    EXPECT_GT(std::fabs(b * k.obX[j] * (k.stereoS[j] - k.stereoC[j])), 1e-4); // the placement shows
}

TEST(HazzKern, StilleHaeltDieAnalyseAnUndLaesstSpurenAusklingen)
{
    struct Fall {
        double frost;
    };
    for (const Fall f : {Fall{0}, Fall{30}}) {
        Lauf l;
        l.k->frost = f.frost;
        l.spiele({{500, 0.3}, {1300, 0.2}}, 48000);
        const int j = spurBei(*l.k, 500, 2);
        ASSERT_GE(j, 0);
        // The countdown runs out 4100 samples into the silence; the next hop captures nothing.
        const int64_t still = l.n;
        while (l.n < still + 4100 || l.k->hopPos != 0) l.tick(0.0);
        l.tick(0.0);
        EXPECT_EQ(l.k->analyseLaeuft, 0) << f.frost;
        for (int d = 260; d <= 355; ++d) ASSERT_EQ(l.k->anzeige[d], -180.0f) << d;
        // A marker in the cleared range; it must survive the following hops, which shows that the
        // clearing is not repeated.
        l.k->anzeige[300] = 5; // cleared once, not every hop

        // Empty cycles at hop position 640 keep decaying the track.
        const double f0 = l.k->frostGlatt;
        // Decay per hop of 1024 samples with a time constant of 0.25 / (1 - f0)^2 seconds. Frost 0
        // means 12000 samples and a factor of 0.918; frost 30 stretches it to about 24490 samples
        // and 0.959.
        const double c = std::exp(-1024.0 / (0.25 / ((1 - f0) * (1 - f0)) * kRate));
        int zyklen = 0, leere = 0;
        bool leer = false;
        while (zyklen < 3) {
            const int vor = l.k->verfolgSchritt;
            const double a = l.k->amp[j];
            l.tick(0.0);
            if (vor == 0 && l.k->verfolgSchritt != 0) {
                // A cycle of the last frame that still held sound may come first.
                leer = l.k->hopPos == 641 && l.k->zyklusPeaks == 0;
                if (leere > 0) { EXPECT_TRUE(leer); }
                leere += leer;
            }
            // The tracks are handled two to a step from step 68 on, so track 5 is due at step 70.
            // Comparing the amplitude across just that tick isolates a single decay.
            if (leer && vor == 67 + j / 2 + 1 && l.k->aktiv[j]) {
                EXPECT_NEAR(l.k->zerfall, c, 1e-12) << f.frost;
                EXPECT_NEAR(l.k->amp[j] / a, c, 1e-12) << f.frost;
                ++zyklen;
            }
        }
        EXPECT_EQ(l.k->anzeige[300], 5.0f);

        // The track dies at the first decay step that takes it below 1e-5.
        double zuletzt = l.k->amp[j];
        while (l.k->aktiv[j] && l.n < 30 * 48000) {
            l.tick(0.0);
            if (l.k->aktiv[j]) zuletzt = l.k->amp[j];
        }
        ASSERT_FALSE(l.k->aktiv[j]);
        EXPECT_GE(zuletzt, 0.00001);
        // One more decay would have gone below the limit, so the track did not live a cycle too
        // long.
        EXPECT_LT(zuletzt * c, 0.00001);

        // Everything dies away to exact silence, and the kernel then idles.
        for (int i = 0; i < 12 * 48000; ++i) l.tick(0.0);
        EXPECT_EQ(aktive(*l.k), 0);
        EXPECT_EQ(l.k->aktivAnzahl, 0);
        for (int i = 0; i < 4800; ++i) {
            l.tick(0.0);
            ASSERT_EQ(l.o[0], 0.0);
            ASSERT_EQ(l.o[1], 0.0);
        }
        EXPECT_EQ(l.k->anzeige[2 + 3 * j], 0.0f);
    }
}

TEST(HazzKern, FreezeHaeltSpurenUndIgnoriertPeaks)
{
    struct Fall {
        double frost, hold;
    };
    // The freeze can be engaged by full frost or by hold alone, and both have to behave alike.
    for (const Fall f : {Fall{100, 0}, Fall{0, 1}}) {
        Lauf l;
        std::vector<Sinus> s = {{440, 0.3}, {2000, 0.03}};
        // Two seconds make the 2000 Hz track old before the freeze. It is as weak as the 1000 Hz
        // one added later, so only age separates the two at the cull.
        l.spiele(s, 2 * 48000);
        l.k->frost = f.frost;
        l.k->hold = f.hold;
        l.spiele(s, 3 * 1024);
        s.push_back({1000, 0.03}); // young and weak when the freeze engages
        while (l.k->anzeige[257] != 1.0f && l.n < 5 * 48000) l.tick(summe(s, l.n));
        ASSERT_EQ(l.k->gefrorenMerker, 1);
        l.spiele(s, 2048); // past the cull
        const int stark = spurBei(*l.k, 440, 2), alt = spurBei(*l.k, 2000, 3);
        ASSERT_GE(stark, 0);
        ASSERT_GE(alt, 0) << "an old weak track stays";
        EXPECT_LT(spurBei(*l.k, 1000, 3), 0) << "the young weak track is culled";
        const double a = l.k->amp[stark];
        const int anzahl = aktive(*l.k);
        // A new input brings no new tracks, and the held ones stay.
        l.spiele({{700, 0.3}}, 48000);
        EXPECT_LT(spurBei(*l.k, 700, 5), 0);
        EXPECT_EQ(aktive(*l.k), anzahl);
        EXPECT_EQ(l.k->analyseLaeuft, 0);
        EXPECT_NEAR(l.k->amp[stark] / a, 1.0, 1e-8);
        EXPECT_EQ(l.k->anzeige[257], 1.0f);
    }
}

TEST(HazzKern, OhneGridFreezeOctaveBleibtDasTrockeneSignal)
{
    // All three at 0 from the start: the dry input passes exactly.
    {
        Lauf l;
        for (int i = 0; i < 48000; ++i) {
            // Different levels left and right show that each channel passes through on its own.
            const double a = summe({{330, 0.4}}, l.n), b = 0.5 * a;
            l.tick(a, b);
            ASSERT_EQ(l.o[0], a);
            ASSERT_EQ(l.o[1], b);
        }
    }
    // Octave up for a second, then back: the activity falls with ~435 samples and the output becomes the input.
    Lauf l;
    l.k->octave = 1;
    l.spiele({{330, 0.4}}, 48000);
    EXPECT_NEAR(l.k->aktivitaet, 1.0, 1e-6);
    l.k->octave = 0;
    l.spiele({{330, 0.4}}, 3000);
    const double a0 = l.k->aktivitaet;
    l.spiele({{330, 0.4}}, 435);
    const double q = l.k->aktivitaet / a0;
    // After one time constant 1/e, about 0.368, should remain.
    EXPECT_GT(q, 0.34);
    EXPECT_LT(q, 0.40);
    l.spiele({{330, 0.4}}, 2 * 48000);
    double abw = 0;
    for (int i = 0; i < 4800; ++i) {
        const double e = summe({{330, 0.4}}, l.n);
        l.tick(e);
        abw = std::max(abw, std::fabs(l.o[0] - e));
    }
    EXPECT_LT(abw, 1e-9);
}

TEST(HazzKern, BandgrenzeNachDerOktave)
{
    struct Fall {
        double f;     // input; an octave up at the output
        double band;  // expected band gain
    };
    // The gain depends on the output frequency relative to the rate: 1 up to 0.4, then a cosine
    // slope to 0 at 0.45, that is from 19200 to 21600 Hz. 10200 Hz comes out at 20400, the middle
    // of the slope, hence 0.5; 10700 gives about 0.017; 12000 lands at 24000 and is silent.
    const Fall faelle[] = {{8000, 1.0}, {10200, 0.5}, {10700, 0.5 * (1 + std::cos((21400.0 / 48000 - 0.4) * kPi / 0.05))}, {12000, 0.0}};
    for (const Fall& f : faelle) {
        Lauf l;
        l.k->octave = 1;
        l.spiele({{f.f, 0.3}}, 48000);
        const int j = spurBei(*l.k, f.f, 3);
        ASSERT_GE(j, 0) << f.f;
        const double voll = l.k->mergeGlatt[j] * l.k->amp[j] * l.k->ausgangGain * l.k->ausgangGain;
        double hoechst = 0;
        for (int i = 0; i < 24000; ++i) {
            l.tick(summe({{f.f, 0.3}}, l.n));
            // The sum of both magnitudes is used, so a zero maximum means silence on both channels
            // wherever the track is placed.
            hoechst = std::max(hoechst, std::fabs(l.o[0]) + std::fabs(l.o[1]));
        }
        const double pegel = l.k->anzeige[2 + 3 * j];
        if (f.band == 0) {
            EXPECT_EQ(pegel, 0.0) << f.f;
            EXPECT_EQ(l.k->klingt[j], 0);
            EXPECT_LT(hoechst, 1e-12);
        } else {
            EXPECT_GT(pegel, 0.9 * f.band * voll) << f.f;
            EXPECT_LT(pegel, 1.1 * f.band * voll) << f.f;
        }
    }
}

TEST(HazzKern, ZufallsEingabenBleibenEndlich)
{
    Lauf l;
    std::mt19937 z(11);
    auto u = [&z](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(z); };
    double alle = 0;
    int art = 0;
    std::vector<Sinus> akkord;
    for (int block = 0; block < 60 * 48000 / 512; ++block) {
        Kern& k = *l.k;
        k.frost = u(0, 100);
        k.raster = u(0, 100);
        k.glide = u(0, 5000);
        k.mix = u(0, 100);
        k.nebel = u(0, 100);
        k.dichte = u(5, 100);
        k.lock = u(0, 1) < 0.5 ? 0 : 1;
        k.pegel = u(-60, 24);
        k.hold = u(0, 1) < 0.2 ? 1 : 0;
        k.octave = u(-3, 3);
        k.grundCent = u(-12000, 12000);
        if (block % 20 == 0) {
            // Every kind of scale input, usable or not.
            const int n = int(u(-2, 130));
            k.skala[0] = float(n);
            float c = 0;
            // The steps accumulate and may also fall, so unsorted and negative scales occur. The
            // count in slot 0 can lie outside 0 to 128, but no more than 128 steps are written.
            for (int i = 0; i < std::clamp(n, 0, 128); ++i) k.skala[2 + i] = c += float(u(-50, 300));
            k.skala[1] = n > 0 ? k.skala[1 + std::min(n, 128)] : float(u(-100, 1200));
            k.rasterRevision += 1;
            // 0 is independent noise, 1 a dense chord, 2 loud opposite channels; 3 matches no
            // branch below and leaves silence.
            art = int(u(0, 4));
            akkord.clear();
            // Seventy sines are more than the 64 tracks, so tracks have to be taken over.
            for (int i = 0; i < 70; ++i) akkord.push_back({u(20, 23000), u(0, 0.05)});
        }
        for (int i = 0; i < 512; ++i) {
            double a = 0, b = 0;
            if (art == 0) {
                a = u(-1, 1);
                b = u(-1, 1);
            } else if (art == 1) {
                a = b = summe(akkord, l.n);
            } else if (art == 2) {
                a = u(-4, 4);
                // Opposite channels cancel in the mono mean, so the analysis hears nothing while
                // the dry signal is at its loudest.
                b = -a;
            }
            l.tick(a, b);
            ASSERT_TRUE(std::isfinite(l.o[0]) && std::isfinite(l.o[1])) << l.n;
            // The wet part may add at most 1 to the dry signal, whatever the level parameter says.
            ASSERT_LE(std::fabs(l.o[0]), std::fabs(a) + 1.0 + 1e-12);
            alle += std::fabs(l.o[0]);
        }
        ASSERT_LE(k.kandAnzahl, hz::kKandidatenMax);
        ASSERT_LE(k.auswahlAnzahl, hz::kSpuren);
    }
    EXPECT_GT(alle, 0);
}

TEST(HazzKern, GleicheEingabeGleicherAusgangAuchNachReset)
{
    auto lauf = [](Kern& k, std::vector<double>& aus) {
        std::mt19937 z(5);
        std::uniform_real_distribution<double> g(-0.2, 0.2);
        k.raster = 70;
        k.nebel = 60;
        k.lock = 0;
        setzeSkala(k, kDur);
        double o[2];
        for (int i = 0; i < 3 * 48000; ++i) {
            // Noise joins after one second, so the runs cover steady tracks as well as constant
            // births and deaths. The generator is seeded anew in each run and gives the same
            // values.
            const double e = summe({{300, 0.2}, {701, 0.1}, {1900, 0.05}}, i) + (i > 48000 ? g(z) : 0.0);
            k.tick(e, e * 0.7, o);
            aus.push_back(o[0]);
            aus.push_back(o[1]);
        }
    };
    auto a = std::make_unique<Kern>(), b = std::make_unique<Kern>();
    std::vector<double> ea, eb, ec;
    lauf(*a, ea);
    lauf(*b, eb);
    // Exact equality, without tolerance: two kernels fed alike must agree in every sample.
    ASSERT_EQ(ea, eb);
    a->zuruecksetzen();
    // The reset also restores parameters to their defaults. The run sets only some of them, so the
    // rest must return to their starting values for the third output to match.
    EXPECT_EQ(a->glide, 300);
    EXPECT_EQ(a->tremoloBasis, 25);
    EXPECT_EQ(a->aktivAnzahl, 0);
    lauf(*a, ec);
    EXPECT_EQ(ea, ec);
}
