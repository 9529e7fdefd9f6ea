// The Caromel pitch tracker, grain pitch shifter and key and chord lists, each
// driven directly with sines and silence.
#include "Allokzaehler.h"
#include "CaromelEffekt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Feeds n samples of a sine (0 Hz: silence) and runs a control step every 32.
void fuettere(caromel::Erkenner& e, double hz, int64_t& t, int64_t n, bool aktiv = true)
{
    for (int64_t i = 0; i < n; ++i, ++t) {
        if (t % 32 == 0)
            e.schritt(aktiv);
        e.schiebe(hz > 0 ? float(0.5 * std::sin(2 * kPi * hz * double(t) / 48000.0)) : 0.0f);
    }
}

// Frequency of the strongest partial between lo and hi Hz (Hann-windowed DTFT).
double spitze(const std::vector<float>& x, double lo, double hi)
{
    const int n = int(x.size());
    std::vector<double> xw(n);
    for (int i = 0; i < n; ++i)
        xw[i] = x[i] * (0.5 - 0.5 * std::cos(2 * kPi * i / (n - 1)));
    auto betrag = [&](double f) {
        const std::complex<double> dreh = std::polar(1.0, -2 * kPi * f / 48000.0);
        std::complex<double> z = 1.0, summe = 0.0;
        for (int i = 0; i < n; ++i) {
            summe += xw[i] * z;
            z *= dreh;
        }
        return std::norm(summe);
    };
    double best = lo, bw = -1;
    for (double f = lo; f <= hi; f += 1.0) {
        const double b = betrag(f);
        if (b > bw) {
            bw = b;
            best = f;
        }
    }
    double a = best - 1.0, b = best + 1.0;
    for (int k = 0; k < 40; ++k) {
        const double m1 = a + (b - a) * 0.382, m2 = a + (b - a) * 0.618;
        if (betrag(m1) > betrag(m2))
            b = m2;
        else
            a = m1;
    }
    return 0.5 * (a + b);
}

double cent(double a, double b) { return 1200.0 * std::log2(a / b); }

TEST(CaromelErkenner, A440IsReportedAndItsDipSitsNearLag54)
{
    caromel::Erkenner e;
    int64_t t = 0;
    fuettere(e, 440, t, 48000 / 2);
    EXPECT_NEAR(e.neueste(), 440.0f, 0.5f);
    EXPECT_NEAR(e.letzte(), 440.0f, 0.5f);
    const float* n = e.normiert();
    EXPECT_LT(std::min(n[54], n[55]), 0.15f);
    for (int tau = 12; tau < 50; ++tau)
        EXPECT_GE(n[tau], 0.15f) << tau;   // no earlier dip
}

TEST(CaromelErkenner, ReportsOnlyWithinItsRange)
{
    struct Fall { double hz; double soll; } faelle[] = {
        {2000, 0}, {50, 0}, {0, 0},           // lag 12, lag 480, silence
        {70, 70}, {110, 110}, {1000, 1000}, {1700, 1700},
    };
    for (const Fall& f : faelle) {
        caromel::Erkenner e;
        int64_t t = 0;
        fuettere(e, f.hz, t, 48000 / 2);
        if (f.soll == 0)
            EXPECT_EQ(e.neueste(), 0.0f) << f.hz;
        else
            EXPECT_NEAR(e.neueste(), f.soll, f.soll * 0.003) << f.hz;
    }
}

TEST(CaromelErkenner, FramesHistoryAndLookupByTime)
{
    caromel::Erkenner e;
    int64_t t = 0;
    fuettere(e, 440, t, 48000);
    e.leeren();
    t = 0;
    // Right after clearing every lookup gives 0 until the first frame is done.
    for (int64_t q : {int64_t(-5000), int64_t(0), int64_t(1000), int64_t(100000)})
        EXPECT_EQ(e.bei(q), 0.0f);
    int64_t erst = -1;
    while (e.neuesterFrame() < 0 && t < 48000) {
        EXPECT_EQ(e.bei(t), 0.0f);
        fuettere(e, 440, t, 32);
        erst = t;
    }
    ASSERT_EQ(e.neuesterFrame(), 0);
    // Frame 0 is ready after 512 samples and takes 13 steps of 32 samples.
    EXPECT_LE(erst, 512 + 14 * 32);
    // Lookup: frame (t + 1040) / 512 - 1, lowered to the newest frame.
    EXPECT_EQ(e.bei(-600), 0.0f);               // frame -1
    EXPECT_EQ(e.bei(t + 100000), e.neueste());  // the future reads the newest frame

    // Inactive steps still advance the frames and write no pitch.
    const int64_t vorher = e.neuesterFrame();
    fuettere(e, 440, t, 512 * 4, false);
    EXPECT_GE(e.neuesterFrame(), vorher + 3);
    EXPECT_EQ(e.neueste(), 0.0f);

    // 31 s of tone: 30 s back lies beyond the history; 10 s back does not.
    fuettere(e, 440, t, 31 * 48000);
    EXPECT_EQ(e.bei(t - 30 * 48000), 0.0f);
    EXPECT_NEAR(e.bei(t - 10 * 48000), 440.0f, 0.5f);
    const int64_t k = e.neuesterFrame();
    auto zeitVon = [](int64_t frame) { return (frame + 1) * 512 - 1040; };
    EXPECT_NEAR(e.bei(zeitVon(k - 2043)), 440.0f, 0.5f);
    EXPECT_EQ(e.bei(zeitVon(k - 2044)), 0.0f);
}

TEST(CaromelSchieber, GrainFollowsTheTrackedPeriod)
{
    struct Fall { float f0, G, X; } faelle[] = {
        {220, 4 * 48000.0f / 220, 0.12f * 4 * 48000.0f / 220},   // P 218.2, G 872.7, X 104.7
        {0, 960, 240},
        {-3, 960, 240},
        {1500, 960, 240},                  // P 32: too short
        {100, 960, 115.2f},                // two periods of 480
        {60, 800, 96},                     // one period, X at its floor
        {30, 1600, 192},
        {12, 4000, 300},                   // X at its ceiling
    };
    for (const Fall& f : faelle) {
        caromel::Schieber s;
        caromel::schieberKorn(s, f.f0);
        EXPECT_NEAR(s.G, f.G, 0.01f) << f.f0;
        EXPECT_NEAR(s.X, f.X, 0.01f) << f.f0;
    }
    caromel::Schieber s;
    caromel::schieberKorn(s, 220);
    EXPECT_NEAR(48000.0f / 220, 218.2f, 0.05f);
    EXPECT_NEAR(s.G, 872.7f, 0.05f);
    EXPECT_NEAR(s.X, 104.7f, 0.05f);
}

// Runs a shifter on a sine written into a slice-sized ring; returns the
// output of the last `halte` samples (left channel) and counts head switches.
std::vector<float> verschiebe(caromel::Schieber& s, double hz, int n, int halte, int* wechsel = nullptr,
                              std::vector<float>* rechts = nullptr)
{
    caromel::SchiebeRing ring(16384);
    std::vector<float> aus;
    bool b = s.aktivB;
    for (int i = 0; i < n; ++i) {
        const float x = float(0.5 * std::sin(2 * kPi * hz * i / 48000.0));
        const float y = float(0.25 * std::cos(2 * kPi * hz * i / 48000.0));
        ring.schreibe(x, y);
        float l, r;
        caromel::schieberSchritt(s, ring, 0.0, false, 192.0f, x, y, l, r);
        if (s.aktivB != b && wechsel)
            ++*wechsel;
        b = s.aktivB;
        if (i >= n - halte) {
            aus.push_back(l);
            if (rechts)
                rechts->push_back(r);
        }
    }
    return aus;
}

TEST(CaromelSchieber, RatioTwoDoublesA220HzToneWithJumpsEveryGrain)
{
    caromel::Schieber s;
    caromel::schieberKorn(s, 220);
    s.ratio = 2;
    int wechsel = 0;
    std::vector<float> r;
    const auto l = verschiebe(s, 220, 48000, 16384, &wechsel, &r);
    EXPECT_EQ(s.engage, 1.0f);
    EXPECT_LT(std::fabs(cent(spitze(l, 400, 480), 440)), 5.0);
    EXPECT_LT(std::fabs(cent(spitze(r, 400, 480), 440)), 5.0);
    // The heads move one sample per sample toward the write position and jump
    // back by one grain: a switch every G samples.
    EXPECT_NEAR(48000.0 / wechsel, s.G, s.G * 0.05);
}

TEST(CaromelSchieber, OtherRatiosLandOnTheirPitch)
{
    for (float ratio : {1.5f, 0.75f, 0.5f, 1.25f}) {
        caromel::Schieber s;
        caromel::schieberKorn(s, 220);
        s.ratio = ratio;
        const auto l = verschiebe(s, 220, 48000, 16384);
        EXPECT_LT(std::fabs(cent(spitze(l, 200.0 * ratio, 240.0 * ratio), 220.0 * ratio)), 5.0) << ratio;
    }
}

TEST(CaromelSchieber, NearUnityDisengagesAndThenPassesTheInput)
{
    for (float ratio : {1.0f, 1.00029f, 0.99971f}) {
        caromel::Schieber s;
        s.ratio = ratio;
        caromel::SchiebeRing ring(16384);
        for (int i = 0; i < 4000; ++i) {
            const float x = float(std::sin(i * 0.05)), y = -x;
            ring.schreibe(x, y);
            float l, r;
            caromel::schieberSchritt(s, ring, 0.0, false, 192.0f, x, y, l, r);
            ASSERT_EQ(l, x);
            ASSERT_EQ(r, y);
        }
        EXPECT_EQ(s.engage, 0.0f) << ratio;
    }
    // Engaged at 2, then back to 1: gone within the smoothing time.
    caromel::Schieber s;
    caromel::schieberKorn(s, 0);
    s.ratio = 2;
    caromel::SchiebeRing ring(16384);
    int i = 0;
    for (; i < 3000; ++i) {
        const float x = float(std::sin(i * 0.05));
        ring.schreibe(x, x);
        float l, r;
        caromel::schieberSchritt(s, ring, 0.0, false, 192.0f, x, x, l, r);
    }
    EXPECT_EQ(s.engage, 1.0f);
    s.ratio = 1.0f;
    for (int k = 0; k < 400; ++k, ++i) {
        const float x = float(std::sin(i * 0.05));
        ring.schreibe(x, x);
        float l, r;
        caromel::schieberSchritt(s, ring, 0.0, false, 192.0f, x, x, l, r);
        if (k >= 192) {
            ASSERT_EQ(s.engage, 0.0f) << k;
            ASSERT_EQ(l, x);
        }
    }
}

TEST(CaromelSchieber, EchoTapHeadsStayBehindTheWritePosition)
{
    // A tap reads at its delay D; the heads may reach D's front edge, never past
    // the write position.
    caromel::SchiebeRing ring(1 << 16);
    caromel::Schieber s;
    caromel::schieberKorn(s, 220);
    s.ratio = 2;
    const double D = 300;
    double kleinst = 1e9;
    std::vector<float> aus;
    for (int i = 0; i < 48000; ++i) {
        const float x = float(0.5 * std::sin(2 * kPi * 220 * i / 48000.0));
        ring.schreibe(x, x);
        float u, dummy;
        ring.lies(D, u, dummy);
        float l, r;
        caromel::schieberSchritt(s, ring, D, true, 192.0f, u, u, l, r);
        // The idle head keeps sliding but has no weight once the crossfade is done.
        const bool fadet = s.xfade > 0.0f && s.xfade < 1.0f;
        const float aktiv = s.aktivB ? s.offB : s.offA, still = s.aktivB ? s.offA : s.offB;
        kleinst = std::min(kleinst, D + (fadet ? std::min(aktiv, still) : aktiv));
        if (i >= 48000 - 16384)
            aus.push_back(l);
    }
    EXPECT_GE(kleinst, 2.0);
    EXPECT_LT(std::fabs(cent(spitze(aus, 400, 480), 440)), 5.0);
}

// --- key and chord -------------------------------------------------------

TEST(CaromelTonart, EqualTemperedFallbackOnMiddleC)
{
    auto e = caromel::macheCaromel();
    e->uebernimmPost();
    const auto& k = e->tonart();
    ASSERT_EQ(k.anzahl, 120);
    EXPECT_NEAR(k.ton[0], 20.60f, 0.01f);
    EXPECT_NEAR(k.ton[119], 19912.0f, 1.0f);
    EXPECT_NEAR(k.bezug, 261.63f, 0.01f);
    EXPECT_EQ(k.stufen, 12);
    EXPECT_EQ(k.gegeben, 0);
    for (int i = 1; i < 120; ++i)
        EXPECT_NEAR(cent(k.ton[i], k.ton[i - 1]), 100.0, 1e-3);
    EXPECT_EQ(e->akkord().anzahl, 0);   // no chord yet
}

TEST(CaromelTonart, GivenStepsOnD)
{
    auto e = caromel::macheCaromel();
    const float st[] = {200, 400, 1200};
    e->setzeTonart(62, st, 3, 0);
    e->uebernimmPost();
    const auto& k = e->tonart();
    EXPECT_EQ(k.stufen, 3);
    EXPECT_EQ(k.gegeben, 1);
    EXPECT_NEAR(k.bezug, 293.66f, 0.01f);
    const int r = e->idxVonHz(293.66f);
    EXPECT_NEAR(k.ton[r], 293.66f, 0.01f);
    const double schritte[] = {200, 200, 800, 200, 200, 800};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(cent(k.ton[r + i + 1], k.ton[r + i]), schritte[i], 1e-3) << i;
    // Unordered, repeated and out-of-period steps; the last entry is the period.
    const float wirr[] = {700, 0, 300, 1500, -100, 1200};
    e->setzeTonart(60, wirr, 6, 0);
    e->uebernimmPost();
    EXPECT_EQ(e->tonart().stufen, 3);   // 0, 700, 300
    // A period of 1 cent or less falls back to 1200.
    const float flach[] = {300, 0.5f};
    e->setzeTonart(60, flach, 2, 0);
    e->uebernimmPost();
    EXPECT_EQ(e->tonart().stufen, 2);
    const int c = e->idxVonHz(261.63f);
    EXPECT_NEAR(cent(e->tonart().ton[c + 2], e->tonart().ton[c]), 1200.0, 1e-3);
}

TEST(CaromelTonart, ChordsSnapToTheKeyInEveryPeriod)
{
    struct Fall { std::vector<uint8_t> noten; int oktave; int anzahl, proPeriode; float bezug; };
    const Fall faelle[] = {
        {{60, 64, 67}, 0, 30, 3, 261.63f},
        {{60, 64, 67, 72}, 0, 30, 3, 261.63f},
        {{67, 64, 60}, 0, 30, 3, 261.63f},
        {{60}, 0, 10, 1, 261.63f},
        {{48, 60}, 0, 10, 1, 130.81f},
        {{10}, -3, 0, 0, 0},                 // 1.7 Hz: ignored, the chord is empty
        {{10, 64}, -3, 10, 1, 41.20f},       // only the E remains
        {{60, 64}, 9, 20, 2, 2093.0f},       // octave clamped to +3
        {{}, 0, 0, 0, 0},
    };
    for (const Fall& f : faelle) {
        auto e = caromel::macheCaromel();
        e->setzeAkkord(f.noten.data(), int(f.noten.size()), f.oktave);
        e->uebernimmPost();
        const auto& a = e->akkord();
        EXPECT_EQ(a.anzahl, f.anzahl) << int(f.noten.size());
        EXPECT_EQ(a.proPeriode, f.proPeriode);
        EXPECT_NEAR(a.bezug, f.bezug, 0.02f);
        for (int i = 1; i < a.anzahl; ++i)
            EXPECT_GT(a.ton[i], a.ton[i - 1]);
        if (a.anzahl > 0) {
            EXPECT_GE(a.ton[0], 20.0f);
            EXPECT_LE(a.ton[a.anzahl - 1], 20000.0f);
        }
    }
    auto e = caromel::macheCaromel();
    const uint8_t dur[] = {60, 64, 67};
    e->setzeAkkord(dur, 3, 0);
    e->uebernimmPost();
    EXPECT_NEAR(e->akkord().ton[0], 20.60f, 0.01f);
    EXPECT_NEAR(e->akkord().ton[29], 16744.0f, 1.0f);
    // More than eight notes are cut to eight; the top bit of a byte is cleared.
    const uint8_t viele[] = {60 | 0x80, 61, 62, 63, 64, 65, 66, 67, 68, 69};
    e->setzeAkkord(viele, 10, 0);
    e->uebernimmPost();
    EXPECT_EQ(e->akkord().proPeriode, 8);
    EXPECT_NEAR(e->akkord().bezug, 261.63f, 0.02f);
}

TEST(CaromelTonart, AKeyChangeResnapsTheChord)
{
    auto e = caromel::macheCaromel();
    const uint8_t f[] = {65, 69, 72};   // F is not in C pentatonic
    e->setzeAkkord(f, 3, 0);
    const float penta[] = {200, 400, 700, 900, 1200};
    e->setzeTonart(60, penta, 5, 0);
    e->uebernimmPost();
    const auto& a = e->akkord();
    EXPECT_EQ(a.proPeriode, 3);   // F snapped down to E, then A and C
    EXPECT_NEAR(a.bezug, 329.63f, 0.02f);
    const int i = e->idxAk(261.63f);
    EXPECT_NEAR(cent(a.ton[i + 1], a.ton[i]), 400.0, 1e-2);
    EXPECT_NEAR(cent(a.ton[i + 2], a.ton[i]), 900.0, 1e-2);
    const float dur[] = {200, 400, 500, 700, 900, 1100, 1200};
    e->setzeTonart(60, dur, 7, 0);
    // Step-wise chord bytes count scale steps above the root.
    e->setzeAkkordStufig(true);
    const uint8_t stufen[] = {60, 62, 64};  // steps 0, 2, 4: C, E, G
    e->setzeAkkord(stufen, 3, 0);
    e->uebernimmPost();
    const int j = e->idxAk(261.63f);
    EXPECT_NEAR(cent(e->akkord().ton[j + 1], e->akkord().ton[j]), 400.0, 1e-2);
    EXPECT_NEAR(cent(e->akkord().ton[j + 2], e->akkord().ton[j]), 700.0, 1e-2);
}

TEST(CaromelTonart, TheMailboxIsTakenOverOnlyWhenAsked)
{
    auto e = caromel::macheCaromel();
    e->uebernimmPost();
    const float st[] = {200, 400, 1200};
    e->setzeTonart(62, st, 3, 0);
    EXPECT_EQ(e->tonart().stufen, 12);
    e->uebernimmPost();
    EXPECT_EQ(e->tonart().stufen, 3);
    // A non-finite tuning offset leaves no key to apply.
    e->setzeTonart(60, nullptr, 0, std::nan(""));
    const uint8_t dur[] = {60, 64, 67};
    e->setzeAkkord(dur, 3, 0);
    e->uebernimmPost();
    EXPECT_LT(e->tonart().anzahl, 2);
    EXPECT_EQ(e->akkord().anzahl, 0);
    EXPECT_EQ(e->verhaeltnis(0, 3), 1.0f);
    EXPECT_EQ(e->verhAk(0, 3, false, 0), 1.0f);
    EXPECT_EQ(e->idxVonHz(440), 0);
}

TEST(CaromelTonart, RatiosByScaleAndChordSteps)
{
    auto e = caromel::macheCaromel();
    const uint8_t dur[] = {60, 64, 67};
    e->setzeAkkord(dur, 3, 0);
    e->uebernimmPost();
    const float* T = e->tonart().ton;
    const int i = e->idxVonHz(261.63f);
    EXPECT_NEAR(T[i], 261.63f, 0.01f);
    EXPECT_EQ(e->idxVonHz(268.0f), i);     // nearer C than C sharp
    EXPECT_EQ(e->idxVonHz(271.0f), i + 1);
    EXPECT_EQ(e->idxVonHz(1.0f), 0);
    EXPECT_EQ(e->idxVonHz(1e6f), e->tonart().anzahl - 1);
    EXPECT_NEAR(e->verhaeltnis(i, 7), 1.4983f, 1e-3);
    EXPECT_NEAR(e->verhaeltnis(i, 1.5f), std::sqrt(T[i + 1] * T[i + 2]) / T[i], 1e-5);
    EXPECT_NEAR(e->verhaeltnis(i, -12), 0.5f, 1e-5);
    EXPECT_EQ(e->verhaeltnis(i, 40), 4.0f);
    EXPECT_EQ(e->verhaeltnis(i, -40), 0.25f);

    const int a = e->idxAk(261.63f);
    EXPECT_NEAR(e->akkord().ton[a], 261.63f, 0.01f);
    EXPECT_NEAR(e->verhAk(a, 1, false, 0), 1.2599f, 1e-3);   // E above
    EXPECT_NEAR(e->verhAk(a, 7, false, 0), 2.5198f, 1e-3);   // folded down one period
    EXPECT_NEAR(e->verhAk(a, -9, false, 0), 0.25f, 1e-5);    // three octaves down: 0.125 folded up once
    EXPECT_NEAR(e->verhAk(a, -10, false, 0), 0.3746f, 1e-3); // a G below that, folded up twice
    EXPECT_NEAR(e->verhAk(a, 1, true, 200.0f), e->akkord().ton[a + 1] / 200.0f, 1e-5);
    const float halb = e->verhAk(a, 0.5f, false, 0);
    EXPECT_NEAR(halb, std::sqrt(1.2599f), 1e-3);
}

TEST(CaromelTonart, SongTimeTakesOnlySaneValues)
{
    auto e = caromel::macheCaromel();
    EXPECT_EQ(e->tempo(), 120.0);
    EXPECT_EQ(e->taktBeats(), 4.0);
    e->setzeSongzeit(true, 90, 7.5, 3);
    EXPECT_EQ(e->tempo(), 90.0);
    EXPECT_EQ(e->taktBeats(), 3.0);
    EXPECT_EQ(e->hostPpq(), 7.5);
    EXPECT_TRUE(e->spielt());
    e->setzeSongzeit(false, std::nan(""), std::nan(""), 0);
    EXPECT_EQ(e->tempo(), 90.0);
    EXPECT_EQ(e->taktBeats(), 3.0);
    EXPECT_EQ(e->hostPpq(), 7.5);
    EXPECT_FALSE(e->spielt());
    e->setzeSongzeit(true, 5000, 1, -2);
    EXPECT_EQ(e->tempo(), 999.0);
    EXPECT_EQ(e->taktBeats(), 3.0);
    e->setzeSongzeit(true, 1.5, 1, 1e-320);   // denormal bar length is refused
    EXPECT_EQ(e->tempo(), 20.0);
    EXPECT_EQ(e->taktBeats(), 3.0);
    e->setzeSongzeit(true, 0.5, 1, 4);
    EXPECT_EQ(e->tempo(), 20.0);
}

TEST(CaromelTonart, PitchAtTimeReadsTheTrackersHistory)
{
    auto e = caromel::macheCaromel();
    EXPECT_EQ(e->f0Bei(0), 0.0f);
    int64_t t = 0;
    fuettere(e->erkenner(), 440, t, 2100 * 512);
    const int64_t k = e->erkenner().neuesterFrame();
    ASSERT_GT(k, 2044);
    auto zeitVon = [](int64_t frame) { return (frame + 1) * 512 - 1040; };
    EXPECT_NEAR(e->f0Bei(zeitVon(k - 2043)), 440.0f, 0.5f);
    EXPECT_EQ(e->f0Bei(zeitVon(k - 2044)), 0.0f);
    EXPECT_EQ(e->f0Bei(zeitVon(k - 3000)), 0.0f);
    e->leeren();
    EXPECT_EQ(e->f0Bei(zeitVon(k)), 0.0f);
}

TEST(CaromelTeile, StereoStreamWithKeyAndChordArrivingAllocatesNothing)
{
    auto e = caromel::macheCaromel();
    caromel::SchiebeRing ring(16384);
    caromel::Schieber s;
    s.ratio = 1.5f;
    const float st[] = {200, 300, 500, 700, 900, 1000, 1200};
    const uint8_t ak[] = {62, 65, 69};
    float summe = 0;
    qiv::allokzaehler::Zaehlung z;
    for (int i = 0; i < 96000; ++i) {
        if (i % 32 == 0) {
            e->erkenner().schritt(true);
            caromel::schieberKorn(s, e->erkenner().neueste());
            e->uebernimmPost();
            s.ratio = e->verhaeltnis(e->idxVonHz(261.63f), 2.0f);
        }
        if (i % 4800 == 0) {
            e->setzeTonart(60 + (i / 4800) % 12, st, 7, 3.0);
            e->setzeAkkord(ak, 3, (i / 4800) % 3 - 1);
        }
        const float l = float(0.4 * std::sin(i * 0.031)), r = float(0.4 * std::sin(i * 0.047));
        ring.schreibe(l, r);
        float yl, yr;
        caromel::schieberSchritt(s, ring, 0.0, false, 192.0f, l, r, yl, yr);
        e->erkenner().schiebe(0.5f * (l + r));
        summe += yl + yr;
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    EXPECT_TRUE(std::isfinite(summe));
    EXPECT_GT(s.engage, 0.0f);
}

} // namespace
