// Tinctor's voices through the engine's factory: coefficient updates and the
// Reso, Comb and Vocode engines in the real renderer.
#include "Allokzaehler.h"
#include "TinctorEffekt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace tinctor;

namespace {

// Builds real effects through the factory, sets parameters, calls vorbereiten and renders noise or
// sines in place. A test then either reads the voice state the engine computed, such as pitch,
// lanes, delays and pan, or measures the power left in the buffer at chosen frequencies. At least
// one block has to be rendered before voice fields are read, which is why coefficient tests render
// just 32 or 64 samples. The input is deterministic, so every run sees the same signal.
constexpr double kPi = 3.14159265358979;

struct Puffer {
    std::vector<float> l, r;
    explicit Puffer(int n) : l(size_t(n)), r(size_t(n)) {}
};

// Linear congruential noise, repeatable for a given seed. The shift drops the low bits, which have
// short periods, and leaves 23 bits that a float holds exactly; dividing by 4194304 and
// subtracting 1 maps them to -1 up to just under 1. Left and right take alternate draws, so the
// channels differ.
Puffer rauschen(int n, float pegel, uint32_t saat = 7)
{
    Puffer p(n);
    for (int i = 0; i < n; ++i) {
        saat = saat * 1664525u + 1013904223u;
        p.l[size_t(i)] = pegel * (float(saat >> 9) / 4194304.0f - 1.0f);
        saat = saat * 1664525u + 1013904223u;
        p.r[size_t(i)] = pegel * (float(saat >> 9) / 4194304.0f - 1.0f);
    }
    return p;
}

Puffer sinus(int n, float hz, float pegel)
{
    Puffer p(n);
    for (int i = 0; i < n; ++i) p.l[size_t(i)] = p.r[size_t(i)] = pegel * float(std::sin(2 * kPi * hz * i / 48000.0));
    return p;
}

// The output overwrites the input, so afterwards the buffer holds what the engine produced.
// Nothing checks the range: von + n must not exceed the buffer length.
void rechne(TinctorEffekt& t, Puffer& p, int von, int n) { t.rechne(p.l.data() + von, p.r.data() + von, n); }

void rechneAlles(TinctorEffekt& t, Puffer& p, int block = 512)
{
    const int n = int(p.l.size());
    // The last block is shortened when the length is no multiple of the block size.
    for (int o = 0; o < n; o += block) rechne(t, p, o, std::min(block, n - o));
}

// Power of x at hz (Goertzel), over the given range.
double leistung(const std::vector<float>& x, double hz, size_t von, size_t bis)
{
    // A steady sine of amplitude A gives about A * A * N / 4 over N samples, so compare only
    // powers taken over ranges of equal length. Over 24000 samples every even frequency completes
    // whole cycles and leaks nothing into another one.
    const double w = 2 * kPi * hz / 48000.0, k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = von; i < bis; ++i) {
        const double s0 = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(bis - von);
}

// One voice at exactly `hz`: a one-degree key whose root is tuned onto it,
// planned with octave +2 (centre MIDI 72) or -2 (centre MIDI 24).
void eineStimme(TinctorEffekt& t, double hz, int oktave)
{
    const int grund = oktave > 0 ? 72 : 24;
    // Cents from the root note to hz. For 2500 Hz and root 72 (523.25 Hz) this is about 2707.6.
    const double c = 1200.0 * std::log2(hz / (440.0 * std::pow(2.0, (grund - 69) / 12.0)));
    // The octave is the only degree, so each planned note is the root in some octave and no other
    // scale tone can be picked.
    const float liste[1] = {1200.0f};
    t.setzeTonart(grund, liste, 1, c);
    t.setzeParam(pOctave, float(oktave));
    t.setzeParam(pNotes, 1);
    // Drift and width would both move the channel pitches away from hz, and the tests compare
    // against exact frequencies.
    t.setzeParam(pDrift, 0);
    t.setzeParam(pWidth, 0);
}

} // namespace

TEST(TinctorReso, LanesJeKanalUndAbklingen)
{
    auto t = macheTinctor();
    eineStimme(*t, 2500.0, 2);
    t->setzeParam(pPartials, 8);
    t->vorbereiten(512);
    Puffer p = rauschen(32, 0.1f);
    rechne(*t, p, 0, 32);
    ASSERT_TRUE(t->aktiv(0));
    EXPECT_NEAR(t->stimme(0).hz[0], 2500.0f, 0.01f);
    // 6 x 2500 = 15000 is the last harmonic at or below 16000 Hz.
    EXPECT_EQ(t->stimme(0).resoKanal[0], 6);
    EXPECT_EQ(t->stimme(0).resoKanal[1], 6);
    for (int j = 6; j < 16; ++j) EXPECT_EQ(t->stimme(0).g[j], 0.0f) << j;

    // Detune adds the detuned pass into the following lanes.
    auto d = macheTinctor();
    eineStimme(*d, 2500.0, 2);
    d->setzeParam(pPartials, 8);
    d->setzeParam(pDetune, 100);
    d->vorbereiten(512);
    rechne(*d, p, 0, 32);
    // Two passes of six harmonics each.
    EXPECT_EQ(d->stimme(0).resoKanal[0], 12);
    EXPECT_EQ(d->stimme(0).resoKanal[1], 12);
    EXPECT_EQ(d->stimme(0).resoAnzahl, 12);

    // Low voices are capped at 16 lanes per channel.
    auto u = macheTinctor();
    eineStimme(*u, 100.0, 2);
    u->setzeParam(pPartials, 8);
    u->setzeParam(pDetune, 100);
    u->vorbereiten(512);
    rechne(*u, p, 0, 32);
    // At 100 Hz all eight partials fit below 16 kHz, and two passes of eight fill the 16 lanes
    // exactly.
    EXPECT_EQ(u->stimme(0).resoKanal[0], 16);
    EXPECT_EQ(u->stimme(0).resoAnzahl, 16);

    // decay 20 ms: harmonic 1 rings 20 ms, harmonic 8 only the 10 ms floor
    // (0.02 / sqrt 8 = 7 ms would be shorter).
    auto k = macheTinctor();
    eineStimme(*k, 500.0, 2);
    k->setzeParam(pPartials, 8);
    k->setzeParam(pDecay, 20);
    k->vorbereiten(512);
    rechne(*k, p, 0, 32);
    const auto& s = k->stimme(0);
    ASSERT_EQ(s.resoKanal[0], 8);
    // c and s are the cosine and sine of the lane's rotation scaled by its decay, so their
    // hypotenuse is the gain per sample.
    auto radius = [&](int j) { return std::hypot(double(s.c[j]), double(s.s[j])); };
    // exp(-6.9077554) is 0.001, so the ring time is the time to fall by 60 dB: 20 ms are 960
    // samples, a radius of about 0.99283.
    EXPECT_NEAR(radius(0), std::exp(-6.9077554 / (0.02 * 48000)), 1e-6);
    EXPECT_NEAR(radius(7), std::exp(-6.9077554 / (0.01 * 48000)), 1e-6);
    EXPECT_NEAR(radius(3), std::exp(-6.9077554 / (0.01 * 48000)), 1e-6) << "0.02 / 2 = 10 ms";
    // Harmonic 2 gets 14.1 ms, between the floor and the full decay, so this line tests the square
    // root law itself.
    EXPECT_NEAR(radius(1), std::exp(-6.9077554 / (0.02 / std::sqrt(2.0) * 48000)), 1e-6);
    // Lane 1 rotates at harmonic 2.
    EXPECT_NEAR(std::atan2(s.s[1], s.c[1]), 2 * kPi * 1000.0 / 48000.0, 1e-5);
}

TEST(TinctorReso, OddNimmtGeradeHarmonischeWeg)
{
    auto t = macheTinctor();
    eineStimme(*t, 300.0, 2);
    t->setzeParam(pPartials, 8);
    t->setzeParam(pOdd, 100);
    t->setzeParam(pOtt, 0);
    t->vorbereiten(512);
    Puffer p = rauschen(48000, 0.2f);
    rechneAlles(*t, p);
    const auto& s = t->stimme(0);
    for (int h = 1; h <= 8; ++h) {
        if (h % 2 == 0) EXPECT_EQ(s.g[h - 1], 0.0f) << h;
        else EXPECT_GT(s.g[h - 1], 0.0f) << h;
    }
    // Heard: harmonics 1 and 3 ring, 2 and 4 do not.
    const double h1 = leistung(p.l, 300, 24000, 48000), h3 = leistung(p.l, 900, 24000, 48000);
    const double h2 = leistung(p.l, 600, 24000, 48000), h4 = leistung(p.l, 1200, 24000, 48000);
    // The weaker odd harmonic must beat the stronger even one by a factor of 30 in power, about 15
    // dB.
    EXPECT_GT(std::min(h1, h3), 30 * std::max(h2, h4));
}

TEST(TinctorKamm, VerzoegerungenUndKompensation)
{
    struct Fall {
        double hz;
        int oktave;
        float tone;
    };
    // Both ends of the pitch range, each with a middle and the lowest tone, since pitch and tone
    // together set the low-pass delay that the line has to make up for.
    for (const Fall& f : {Fall{24.0, -2, 0.0f}, Fall{24.0, -2, -100.0f}, Fall{5000.0, 2, 0.0f}, Fall{5000.0, 2, -100.0f}}) {
        auto t = macheTinctor();
        eineStimme(*t, f.hz, f.oktave);
        t->setzeParam(pEngine, 1);
        t->setzeParam(pTone, f.tone);
        t->setzeParam(pDecay, 4000);
        t->vorbereiten(512);
        Puffer p = rauschen(64, 0.1f);
        rechne(*t, p, 0, 64);
        const auto& s = t->stimme(0);
        ASSERT_NEAR(s.hz[0], f.hz, f.hz * 1e-6);
        // Corner of the loop low-pass as a multiple of the voice pitch: 10.25 at tone 0, 3 at tone
        // -100.
        const double K = 29.0 * std::pow((f.tone / 100.0 + 1.0) / 2.0, 2.0) + 3.0;
        const double d = 1.0 - std::exp(-2 * kPi * K * f.hz / 48000.0);
        // Delay of the one-pole low-pass at low frequencies, in samples. It is taken off the line
        // length, otherwise the loop would be too long and the comb would sound flat.
        const double comp = (1.0 - d) / d;
        EXPECT_NEAR(s.kamm[0].daempf, d, 1e-5);
        EXPECT_NEAR(s.kamm[0].ziel[0], 48000.0 / f.hz - comp, 2e-3) << f.hz;
        // The second line is half a period long and never shorter than 4 samples. At 5000 Hz and
        // tone -100 it is 4.8 - 0.16 = 4.64, still above that floor.
        EXPECT_NEAR(s.kamm[0].ziel[1], std::max(24000.0 / f.hz - comp, 4.0), 2e-3) << f.hz;
        EXPECT_GE(s.kamm[0].ziel[1], 4.0f);
        // Both feedbacks stay below 1 in magnitude even at the longest decay, so the loops die
        // away. The half-period comb has the negative sign.
        EXPECT_LE(s.kamm[0].fbHaupt, 0.9995f);
        EXPECT_GE(s.kamm[0].fbOdd, -0.9995f);
    }
    // 24 Hz at tone 0: 2000 samples less the 30.6 samples of the loop low-pass.
    auto t = macheTinctor();
    eineStimme(*t, 24.0, -2);
    t->setzeParam(pEngine, 1);
    t->vorbereiten(512);
    Puffer p = rauschen(32, 0.1f);
    rechne(*t, p, 0, 32);
    EXPECT_NEAR(t->stimme(0).kamm[0].ziel[0], 1969.44f, 0.01f);
}

TEST(TinctorKamm, OddKlingtNurUngerade)
{
    for (float odd : {0.0f, 100.0f}) {
        auto t = macheTinctor();
        eineStimme(*t, 200.0, 2);
        t->setzeParam(pEngine, 1);
        t->setzeParam(pOdd, odd);
        t->setzeParam(pDecay, 1000);
        t->setzeParam(pOtt, 0);
        t->vorbereiten(512);
        Puffer p = rauschen(48000, 0.2f);
        rechneAlles(*t, p);
        const double h1 = leistung(p.l, 200, 24000, 48000), h2 = leistung(p.l, 400, 24000, 48000);
        // 300 Hz lies midway between harmonics 1 and 2 and serves as the reference for what is not
        // resonating.
        const double zw = leistung(p.l, 300, 24000, 48000);
        // Only one of the two combs runs: the other's line stays empty.
        const auto& st = t->stimme(0);
        // At odd 0 the half-period comb is idle, at 100 the full-period one. Exact zeros show that
        // no signal entered its line, which a merely low output level would not.
        const float* leer = odd == 0 ? st.linie[2] : st.linie[0];
        EXPECT_EQ(std::count(leer, leer + 4096, 0.0f), 4096) << odd;
        EXPECT_GT(h1, 30 * zw) << odd;
        if (odd == 0) {
            EXPECT_GT(h2, 30 * zw);
        } else {
            // At 200 Hz the half period is 120 samples. The inverted feedback repeats after 240,
            // which supports 200 and 600 Hz and cancels 400 Hz.
            EXPECT_LT(h2, 3 * zw) << "the half-period comb with negative feedback skips even harmonics";
        }
    }
}

// At the largest feedback and the least loop damping no voice from 24 to
// 5000 Hz grows: 10 s of noise never reaches the output limiter's knee.
TEST(TinctorKamm, BleibtBeschraenktBeiHoechsterRueckkopplung)
{
    for (int oktave : {-2, 2}) {
        auto t = macheTinctor();
        t->setzeParam(pEngine, 1);
        t->setzeParam(pNotes, 8);
        t->setzeParam(pSpread, 2);
        t->setzeParam(pOctave, float(oktave));
        t->setzeParam(pDecay, 4000);
        t->setzeParam(pTone, 100);
        t->setzeParam(pOdd, 50);
        t->setzeParam(pDetune, 100);
        t->setzeParam(pOtt, 0);
        t->setzeParam(pGlide, 0);
        t->setzeParam(pDrift, 0);
        t->setzeParam(pWidth, 0);
        // Tuned so that the outer voices sit on the planner's limits.
        const float liste[1] = {1200.0f};
        // The low root lands at 21.8 Hz, the high one at 1480 Hz with octaves at 2960 and 5920.
        // Neither 24 nor 5000 Hz is an octave of its root, so the pitches expected below can only
        // come from the limits.
        t->setzeTonart(oktave < 0 ? 24 : 72, liste, 1, oktave < 0 ? -700.0 : 1800.0);
        t->vorbereiten(1024);
        // A silent block lets the planned pitches be read before any noise enters the combs.
        Puffer eins(32);
        rechne(*t, eins, 0, 32);
        float tief = 1e9f, hoch = 0;
        for (int k = 0; k < 8; ++k) {
            tief = std::min(tief, t->stimme(k).hz[0]);
            hoch = std::max(hoch, t->stimme(k).hz[0]);
        }
        if (oktave < 0) EXPECT_NEAR(tief, 24.0f, 0.01f);
        else EXPECT_NEAR(hoch, 5000.0f, 0.5f);
        Puffer p = rauschen(480000, 0.25f);
        float spitze = 0;
        for (int o = 0; o < 480000; o += 1024) {
            const int n = std::min(1024, 480000 - o);
            rechne(*t, p, o, n);
            for (int i = o; i < o + n; ++i)
                spitze = std::max({spitze, std::fabs(p.l[size_t(i)]), std::fabs(p.r[size_t(i)])});
        }
        EXPECT_LT(spitze, 0.7943282f) << "octave " << oktave;
        // The automatic level gain could hide a growing comb by turning it down, so a low peak
        // alone would prove little.
        EXPECT_GT(t->pegelGain(), 0.07f) << "the level match did not have to pull a growing comb down";
    }
}

TEST(TinctorStimmen, BreiteVerteiltDieStimmen)
{
    auto breit = [](float width) {
        auto t = macheTinctor();
        t->setzeParam(pNotes, 8);
        t->setzeParam(pWidth, width);
        t->setzeParam(pDrift, 0);
        t->vorbereiten(512);
        Puffer p = rauschen(32, 0.1f);
        rechne(*t, p, 0, 32);
        return t;
    };
    auto null = breit(0);
    for (int k = 0; k < 8; ++k) {
        // Centre position: sqrt(2) * cos(pi / 4) = 1 on both sides.
        EXPECT_NEAR(null->stimme(k).pan[0], 1.0f, 1e-6f) << k;
        EXPECT_NEAR(null->stimme(k).pan[1], 1.0f, 1e-6f) << k;
        EXPECT_EQ(null->stimme(k).hz[0], null->stimme(k).hz[1]) << k;
    }
    auto voll = breit(100);
    EXPECT_NEAR(voll->stimme(7).pan[0], 0.0f, 1e-6f);
    EXPECT_NEAR(voll->stimme(7).pan[1], std::sqrt(2.0f), 1e-6f);
    // Voice 6 sits at -0.907, left of centre, which gives gains of about 1.410 and 0.103. The same
    // formula with 7 / 7 puts voice 7 fully right.
    const double a = -(0.35 + 0.65 * 6.0 / 7.0);
    const double th = (a + 1) * kPi / 4;
    EXPECT_NEAR(voll->stimme(6).pan[0], std::sqrt(2.0) * std::cos(th), 1e-5);
    EXPECT_NEAR(voll->stimme(6).pan[1], std::sqrt(2.0) * std::sin(th), 1e-5);
    EXPECT_NEAR(voll->stimme(0).pan[0], 1.0f, 1e-6f) << "voice 0 stays in the centre";
    // Width also spreads the channels by +-4 cents.
    EXPECT_NEAR(1200 * std::log2(voll->stimme(3).hz[0] / voll->stimme(3).hz[1]), 8.0, 1e-3);
}

TEST(TinctorStimmen, GlideFaktorJeAktualisierung)
{
    // 0.5 ms is 24 samples, shorter than one update of 32, and must jump at once; the exponential
    // would give only 0.74. 8000 ms are 384000 samples, a step of about 0.0000833.
    for (float glide : {0.5f, 8000.0f}) {
        auto t = macheTinctor();
        t->setzeParam(pGlide, glide);
        const uint8_t a[3] = {60, 64, 67}, b[3] = {62, 65, 69};
        t->setzeAkkord(a, 3, 0);
        t->vorbereiten(512);
        Puffer p = rauschen(64, 0.1f);
        rechne(*t, p, 0, 32);
        const double vorher = t->tonhoehe(0);
        EXPECT_EQ(vorher, t->zielTonhoehe(0)) << "a fresh voice starts on its target";
        t->setzeAkkord(b, 3, 0);
        rechne(*t, p, 32, 32);
        const double ziel = t->zielTonhoehe(0);
        // Pitches are in octaves (log2 of Hz). The guard keeps the division below away from a tiny
        // denominator.
        ASSERT_GT(std::fabs(ziel - vorher), 0.1);
        const double G = (t->tonhoehe(0) - vorher) / (ziel - vorher);
        if (glide < 1) EXPECT_EQ(G, 1.0);
        else EXPECT_NEAR(G, 1.0 - std::exp(-32.0 / 384000.0), 1e-9);
    }
}

TEST(TinctorStimmen, TrackBandsFolgenDerEingangsenergie)
{
    auto t = macheTinctor();
    t->setzeParam(pNotes, 8);
    t->setzeParam(pSpread, 2);
    t->setzeParam(pOctave, -1);
    t->setzeParam(pTrackbands, 100);
    t->setzeParam(pGlide, 0);
    t->vorbereiten(1024);
    Puffer p = sinus(48000, 440.0f, 0.3f);
    rechneAlles(*t, p, 1024);
    int nah = -1, fern = -1;
    double dNah = 1e9, dFern = 0;
    for (int k = 0; k < 8; ++k) {
        const double d = std::fabs(t->tonhoehe(k) - std::log2(440.0));
        if (d < dNah) dNah = d, nah = k;
        if (d > dFern) dFern = d, fern = k;
    }
    // These two check the setup: without a voice near 440 Hz and one over two octaves away, the
    // gain limits below would test nothing.
    ASSERT_LT(dNah, 0.5);
    ASSERT_GT(dFern, 2.0);
    EXPECT_GT(t->stimme(nah).bandGain, 0.75f);
    EXPECT_LT(t->stimme(fern).bandGain, 0.45f);
    for (int k = 0; k < 8; ++k) {
        const double d = std::fabs(t->tonhoehe(k) - std::log2(440.0));
        // Voices between 0.5 and 1.5 octaves away may partly follow the input band, so they are
        // left unchecked.
        if (d > 1.5) {
            EXPECT_LT(t->stimme(k).bandGain, 0.8f * t->stimme(nah).bandGain) << k;
        }
    }
    // Track Bands off keeps every voice at full level.
    auto u = macheTinctor();
    u->setzeParam(pNotes, 8);
    u->vorbereiten(1024);
    Puffer q = sinus(9600, 440.0f, 0.3f);
    rechneAlles(*u, q, 1024);
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(u->stimme(k).bandGain, 1.0f, 1e-6f);
}

TEST(TinctorVocode, QuadratTraegerBeiOdd)
{
    auto traeger = [](float odd) {
        auto t = macheTinctor();
        eineStimme(*t, 250.0, 2);
        t->setzeParam(pEngine, 2);
        t->setzeParam(pOdd, odd);
        t->setzeParam(pOtt, 0);
        t->vorbereiten(512);
        Puffer p = rauschen(48000, 0.3f);
        rechneAlles(*t, p);
        // First the even harmonics 2 and 4 of 250 Hz, then the odd ones 3 and 5. The fundamental
        // is left out because both carriers have it.
        return std::make_pair(leistung(p.l, 500, 12000, 48000) + leistung(p.l, 1000, 12000, 48000),
                              leistung(p.l, 750, 12000, 48000) + leistung(p.l, 1250, 12000, 48000));
    };
    const auto saege = traeger(0), quadrat = traeger(100);
    // With amplitudes of 1 / n the ratio would be about 2; the low limit leaves room for the
    // uneven band levels of the noise.
    EXPECT_GT(saege.first, 0.2 * saege.second) << "a saw carries even harmonics";
    EXPECT_LT(quadrat.first, 0.01 * quadrat.second) << "a square carries odd harmonics only";
}

TEST(TinctorVocode, FolgtDerHuelleDerAnregung)
{
    auto t = macheTinctor();
    t->setzeParam(pEngine, 2);
    t->setzeParam(pOtt, 0);
    t->vorbereiten(512);
    Puffer p = rauschen(24000, 0.3f);
    rechneAlles(*t, p);
    double laut = 0;
    for (int i = 12000; i < 24000; ++i) laut += double(p.l[size_t(i)]) * p.l[size_t(i)];
    EXPECT_GT(laut / 12000, 1e-4);
    Puffer still(96000);
    rechneAlles(*t, still);
    float m = 0;
    // Looks at the last quarter of two silent seconds, giving the envelopes 1.75 s to fall.
    for (int i = 84000; i < 96000; ++i) m = std::max(m, std::fabs(still.l[size_t(i)]));
    EXPECT_LT(m, 1e-5f) << "the carriers fall silent with the band envelopes";
}

TEST(TinctorStimmen, AllesZusammenAllokiertNichts)
{
    for (int e = 0; e < 3; ++e) {
        auto t = macheTinctor();
        t->setzeParam(pEngine, float(e));
        t->setzeParam(pNotes, 8);
        t->setzeParam(pPartials, 8);
        t->setzeParam(pSource, 1);
        t->setzeParam(pArp, 3);
        t->setzeParam(pArpoffset, 1);
        t->setzeParam(pOtt, 80);
        t->setzeParam(pShift, 12);
        t->setzeParam(pVowel, 60);
        t->setzeParam(pWobble, 70);
        t->setzeParam(pCrush, 40);
        t->setzeParam(pDetune, 60);
        t->setzeParam(pOdd, 40);
        t->setzeParam(pTrackbands, 80);
        t->setzeParam(pExcite, 30);
        t->setzeParam(pBassLane, 1);
        int v[16];
        for (int i = 0; i < 16; ++i) v[i] = i % 3 == 0 ? -99 : i - 5;
        t->setzeLauf(1, v);
        t->vorbereiten(1024);
        Puffer p = sinus(48000, 220.0f, 0.3f);
        Puffer r = rauschen(48000, 0.05f);
        for (size_t i = 0; i < p.l.size(); ++i) p.l[i] += r.l[i];
        // The first block runs before counting starts, so the check covers the running state only.
        rechne(*t, p, 0, 1024);
        {
            qiv::allokzaehler::Zaehlung z;
            // 1000 is no multiple of the 32-sample update, so updates straddle block borders.
            for (int o = 1024; o + 1000 <= 48000; o += 1000) {
                // At 120 BPM a quarter note is 24000 samples, which keeps the song position in
                // step with the audio.
                t->setzeSongzeit(true, 120, o / 24000.0, 4);
                rechne(*t, p, o, 1000);
            }
            EXPECT_EQ(z.anzahl(), 0u) << "engine " << e << ": " << z.bericht();
        }
        EXPECT_TRUE(t->tonErkennung().gueltig) << e;
        for (float x : p.l) ASSERT_TRUE(std::isfinite(x));
    }
}

// The shifter sits on the wet path: a resonator ringing at 1000 Hz comes out
// 50 Hz lower with `shift` +50.
TEST(TinctorStimmen, ShiftVerschiebtDenNassenKlang)
{
    for (float shift : {0.0f, 50.0f}) {
        auto t = macheTinctor();
        eineStimme(*t, 1000.0, 2);
        // A single partial leaves one spectral line, so power at 950 Hz can only come from the
        // shift.
        t->setzeParam(pPartials, 1);
        t->setzeParam(pDecay, 2000);
        t->setzeParam(pOtt, 0);
        t->setzeParam(pShift, shift);
        t->vorbereiten(512);
        Puffer p = rauschen(48000, 0.2f);
        rechneAlles(*t, p);
        const double bei1000 = leistung(p.l, 1000, 24000, 48000), bei950 = leistung(p.l, 950, 24000, 48000);
        if (shift == 0) {
            EXPECT_GT(bei1000, 30 * bei950);
        } else {
            EXPECT_GT(bei950, 30 * bei1000);
        }
    }
}
