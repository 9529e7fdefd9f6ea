// Gemmel voices: the stack on scale steps, slot handling, smoothing, the
// scale, bend and pressure, and the output guards, through the factory.
#include "GemmelInstrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using gemmel::GemmelInstrument;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int P_MORPH = 0, P_EDGE = 5, P_STEREO = 6, P_VOICES = 7, P_STEP1 = 8, P_CUTOFF = 14, P_DRIVE = 13,
              P_REL = 21, P_LEVEL = 24, P_SUS = 20;

qivtarn::Note an(int taste, int staerke = 100) {
    qivtarn::Note n{};
    n.art = qivtarn::Note::An;
    n.hoehe = static_cast<uint8_t>(taste);
    n.staerke = static_cast<uint8_t>(staerke);
    return n;
}

qivtarn::Note aus(int taste) {
    qivtarn::Note n{};
    n.art = qivtarn::Note::Aus;
    n.hoehe = static_cast<uint8_t>(taste);
    n.staerke = 64;
    return n;
}

void render(GemmelInstrument& g, int frames, std::vector<float>* l = nullptr, std::vector<float>* r = nullptr) {
    std::vector<float> a(1024), b(1024);
    while (frames > 0) {
        const int n = std::min(frames, 1024);
        g.rechne(a.data(), b.data(), n);
        if (l) l->insert(l->end(), a.begin(), a.begin() + n);
        if (r) r->insert(r->end(), b.begin(), b.begin() + n);
        frames -= n;
    }
}

// A sine-shaped waveform (the default outline B is a cosine of the angle), read
// dull, so that every sub-voice shows as one clean spectral line.
std::unique_ptr<GemmelInstrument> sinusMaschine() {
    auto g = gemmel::macheGemmel();
    g->setzeParam(P_MORPH, 100);
    g->setzeParam(P_STEREO, 0);
    g->setzeParam(P_SUS, 100);
    g->vorbereiten(1024);
    return g;
}

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w(std::cos(-2 * kPi / len), std::sin(-2 * kPi / len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> z(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * z;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                z *= w;
            }
        }
    }
}

// Magnitude spectrum of 65536 samples under a Hann window.
std::vector<double> spektrum(const std::vector<float>& x, size_t ab) {
    const size_t n = 65536;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) a[i] = x[ab + i] * (0.5 - 0.5 * std::cos(2 * kPi * i / n));
    fft(a);
    std::vector<double> m(n / 2);
    for (size_t i = 0; i < n / 2; ++i) m[i] = std::abs(a[i]);
    return m;
}

// The frequency of the strongest line within ±3 % of hz, refined on the log
// magnitudes of its neighbours.
double spitze(const std::vector<double>& m, double hz) {
    const double bin = 48000.0 / 65536;
    const int lo = static_cast<int>(hz * 0.97 / bin), hi = static_cast<int>(hz * 1.03 / bin);
    int best = lo;
    for (int i = lo; i <= hi; ++i)
        if (m[i] > m[best]) best = i;
    const double a = std::log(m[best - 1]), b = std::log(m[best]), c = std::log(m[best + 1]);
    return (best + 0.5 * (a - c) / (a - 2 * b + c)) * bin;
}

double cent(double f, double ref) { return 1200 * std::log2(f / ref); }

} // namespace

TEST(GemmelStimmen, StackSoundsOnScaleSteps) {
    struct Fall {
        int voices;
        int steps[4];
        std::vector<double> halbtoene;
    };
    const Fall faelle[] = {
        {4, {0, 2, 4, 7}, {0, 2, 4, 7}},
        {1, {-5, 2, 4, 7}, {-5}},
    };
    for (const Fall& f : faelle) {
        auto g = sinusMaschine();
        g->setzeParam(P_VOICES, static_cast<float>(f.voices));
        for (int j = 0; j < 4; ++j) g->setzeParam(P_STEP1 + j, static_cast<float>(f.steps[j]));
        g->vorbereiten(1024);
        g->note(an(60), 0);
        std::vector<float> l;
        render(*g, 8192 + 65536, &l);
        const auto m = spektrum(l, 8192);
        const double c4 = 440 * std::pow(2.0, -9 / 12.0);
        double staerkste = 0;
        for (double ht : f.halbtoene) {
            const double soll = c4 * std::pow(2.0, ht / 12);
            const double ist = spitze(m, soll);
            EXPECT_NEAR(cent(ist, soll), 0, 2) << "voices " << f.voices << ", semitone " << ht;
            staerkste = std::max(staerkste, m[static_cast<size_t>(ist / (48000.0 / 65536) + 0.5)]);
        }
        // Nothing else of note sounds below the highest expected line.
        if (f.voices == 1) {
            const double grund = c4 * std::pow(2.0, -5 / 12.0);
            const double unten = spitze(m, c4);
            EXPECT_LT(m[static_cast<size_t>(unten / (48000.0 / 65536) + 0.5)], staerkste * 0.01)
                << "the key itself sounds while stepped " << grund;
        }
    }
}

TEST(GemmelStimmen, NoSubVoiceAboveSixteenKilohertzAndRatiosHeld) {
    auto g = sinusMaschine();
    g->setzeParam(P_VOICES, 4);
    g->setzeParam(P_STEP1, -12);
    g->setzeParam(P_STEP1 + 1, 12);
    g->setzeParam(P_STEP1 + 2, 7);
    g->setzeParam(P_STEP1 + 3, 12);
    g->vorbereiten(1024);
    g->note(an(127), 0); // 12544 Hz
    g->note(an(0), 0);   // 8.18 Hz: twelve steps down lies below the scale's end
    render(*g, 64);
    for (int s = 0; s < 2; ++s) {
        const auto v = g->stimme(s);
        ASSERT_TRUE(v.aktiv);
        for (double hz : v.subHz) EXPECT_LE(hz, 16000.0 + 1e-9);
    }
    const auto hoch = g->stimme(0);
    EXPECT_NEAR(hoch.subHz[1], 16000, 1e-6);
    EXPECT_NEAR(hoch.subHz[0], hoch.hz / 2, hoch.hz * 1e-6);
    // The lowest entry of the default scale lies just above 8 Hz: a step below
    // it repeats the entry, so the stack stays on the key.
    const auto tief = g->stimme(1);
    EXPECT_NEAR(tief.subHz[0], tief.hz, tief.hz * 0.03);
    EXPECT_GE(tief.subHz[0], g->skalaEintrag(0) * 0.97);
    // Ratios never leave [1/8, 8] however far a step points.
    for (int pos = 0; pos < g->skalaAnzahl(); pos += 37)
        for (int st : {-300, -40, 40, 300}) {
            const double q = g->verhaeltnis(pos, st);
            EXPECT_GE(q, 0.125);
            EXPECT_LE(q, 8.0);
        }
}

TEST(GemmelStimmen, NinthHeldKeyQuickReleasesTheFirst) {
    auto g = sinusMaschine();
    g->note(an(48), 0);
    render(*g, 480); // past its attack
    for (int k = 1; k < 9; ++k) g->note(an(48 + k), 0);
    EXPECT_EQ(g->stimme(0).stufe, 5);
    EXPECT_FALSE(g->stimme(0).gehalten);
    for (int s = 1; s < 9; ++s) EXPECT_EQ(g->stimme(s).stufe, 1) << s;
    render(*g, 300); // 6.25 ms
    EXPECT_GT(g->stimme(0).huelle, 0.01f);
    render(*g, 40); // 7.1 ms
    const auto v = g->stimme(0);
    EXPECT_TRUE(!v.aktiv || v.huelle < 0.01f);
    g->note(aus(48), 0); // its later release does nothing to the others
    for (int s = 1; s < 9; ++s) EXPECT_TRUE(g->stimme(s).gehalten) << s;
}

TEST(GemmelStimmen, ThirteenthKeyStealsTheQuietestReleasedSlot) {
    auto g = sinusMaschine();
    g->setzeParam(P_REL, 6000);
    g->vorbereiten(1024);
    for (int k = 0; k < 4; ++k) {
        g->note(an(40 + k), 0);
        render(*g, 480);
    }
    for (int k = 0; k < 4; ++k) {
        g->note(aus(40 + k), 0);
        render(*g, 4800); // the first released has fallen furthest
    }
    for (int k = 0; k < 8; ++k) g->note(an(60 + k), 0);
    render(*g, 480);
    ASSERT_EQ(g->aktiveStimmen(), 12);
    float vorher[12];
    for (int s = 0; s < 12; ++s) vorher[s] = g->stimme(s).huelle;
    EXPECT_LT(vorher[0], vorher[1]);
    g->note(an(80), 0);
    const auto neu = g->stimme(0);
    EXPECT_EQ(neu.taste, 80);
    EXPECT_EQ(neu.stufe, 1);
    EXPECT_EQ(neu.huelle, 0.0f); // cut at once, no fade
    EXPECT_EQ(g->stimme(4).stufe, 5); // the oldest held went into quick release
    for (int s = 1; s < 4; ++s) EXPECT_EQ(g->stimme(s).taste, 40 + s);
    EXPECT_EQ(g->aktiveStimmen(), 12);
}

TEST(GemmelStimmen, SameKeyTwiceTakesTwoSlotsAndOneReleaseEndsBoth) {
    auto g = sinusMaschine();
    g->note(an(60), 0);
    g->note(an(60), 0);
    EXPECT_EQ(g->aktiveStimmen(), 2);
    g->note(aus(60), 0);
    EXPECT_EQ(g->stimme(0).stufe, 4);
    EXPECT_EQ(g->stimme(1).stufe, 4);
    render(*g, 48000);
    EXPECT_EQ(g->aktiveStimmen(), 0);
    // A note-on of velocity 0 is nothing.
    g->note(an(60, 0), 0);
    EXPECT_EQ(g->aktiveStimmen(), 0);
}

TEST(GemmelStimmen, StereoZeroGivesIdenticalChannels) {
    for (float stereo : {0.0f, 100.0f}) {
        auto g = gemmel::macheGemmel();
        g->setzeParam(P_STEREO, stereo);
        g->setzeParam(P_VOICES, 1);
        g->vorbereiten(1024);
        g->note(an(57), 0);
        std::vector<float> l, r;
        render(*g, 4800, &l, &r);
        double unterschied = 0, energie = 0;
        for (size_t i = 0; i < l.size(); ++i) {
            unterschied += std::fabs(l[i] - r[i]);
            energie += std::fabs(l[i]);
        }
        ASSERT_GT(energie, 1.0);
        if (stereo == 0) EXPECT_EQ(unterschied, 0.0);
        else EXPECT_GT(unterschied, 0.1 * energie);
    }
}

TEST(GemmelStimmen, PrepareSettlesAndChangesCloseATenthPerStep) {
    auto g = gemmel::macheGemmel();
    const struct {
        int i;
        float v;
    } ziele[] = {{0, 70}, {1, -40}, {2, 9}, {3, 50}, {4, 80}, {5, 20}, {6, 90}, {12, 10}, {13, 60},
                 {14, 800}, {15, 70}, {24, -12}};
    for (auto z : ziele) g->setzeParam(z.i, z.v);
    g->note(an(60), 0);
    render(*g, 100);
    g->vorbereiten(1024);
    EXPECT_EQ(g->aktiveStimmen(), 0);
    std::vector<float> l, r;
    render(*g, 2048, &l, &r);
    for (size_t i = 0; i < l.size(); ++i) ASSERT_TRUE(l[i] == 0 && r[i] == 0) << i;
    for (auto z : ziele) {
        double w = 0;
        ASSERT_TRUE(g->leseGlatt(z.i, w));
        EXPECT_NEAR(w, z.v, std::fabs(z.v) * 1e-6) << z.i;
    }
    // 0.9^43 > 1 % > 0.9^44: 1 % is left after 44 control steps, 1377 frames
    // (28.7 ms), the first step at the first frame.
    g->setzeParam(0, 0);
    render(*g, 43 * 32);
    double w = 0;
    g->leseGlatt(0, w);
    EXPECT_GT(w, 0.7);
    render(*g, 1);
    g->leseGlatt(0, w);
    EXPECT_LT(w, 0.7);
    EXPECT_NEAR(w, 70 * std::pow(0.9, 44), 1e-9);
    // The cut-off moves on the logarithm of its frequency.
    g->setzeParam(P_CUTOFF, 8000);
    render(*g, 32);
    g->leseGlatt(P_CUTOFF, w);
    EXPECT_NEAR(w, 800 * std::pow(10.0, 0.1), 1e-6);
}

TEST(GemmelStimmen, BendAndPressureAreClampedAndGuarded) {
    auto g = sinusMaschine();
    g->note(an(60), 0);
    g->note(an(64), 0);
    g->bendLaufend(60, 200);
    g->druckLaufend(60, 3);
    g->bendLaufend(64, std::numeric_limits<double>::quiet_NaN());
    g->druckLaufend(64, std::numeric_limits<double>::infinity());
    render(*g, 32 * 200);
    const auto a = g->stimme(0), b = g->stimme(1);
    EXPECT_NEAR(a.bend, 96, 1e-6);
    EXPECT_EQ(a.druck, 1.0f);
    EXPECT_EQ(b.bend, 0);
    EXPECT_EQ(b.druck, 0.0f);
    // A bend of 96 semitones from C4 runs into the 16 kHz ceiling.
    EXPECT_NEAR(a.subHz[0], 16000, 1e-6);
    // Released keys no longer follow.
    g->note(aus(60), 0);
    g->bendLaufend(60, -2);
    render(*g, 32 * 40);
    EXPECT_NEAR(g->stimme(0).bend, 96, 1e-6);
}

TEST(GemmelStimmen, ScaleFollowsKeysAndKeyChangesMoveSoundingStacks) {
    auto g = sinusMaschine();
    const float dur[] = {200, 400, 500, 700, 900, 1100, 1200};
    g->setzeTonart(62, dur, 7, 0.0); // D major
    g->setzeParam(P_VOICES, 2);
    g->setzeParam(P_STEP1 + 1, 2);
    g->vorbereiten(1024);
    ASSERT_GT(g->skalaAnzahl(), 75); // seven steps over eleven and a half octaves
    EXPECT_GE(g->skalaEintrag(0), 8.0f);
    EXPECT_LE(g->skalaEintrag(g->skalaAnzahl() - 1), 24000.0f);
    EXPECT_LT(g->skalaEintrag(0), 8.0 * std::pow(2.0, 200 / 1200.0)); // no gap wider than a whole tone
    auto hz = [](double t) { return 440 * std::pow(2.0, (t - 69) / 12); };
    g->note(an(62), 0);
    render(*g, 32);
    EXPECT_NEAR(cent(g->stimme(0).subHz[1], hz(66)), 0, 0.01); // D to F sharp
    const float cdur[] = {200, 400, 500, 700, 900, 1100, 1200};
    g->setzeTonart(60, cdur, 7, 0.0); // C major, while the note sounds
    render(*g, 32);
    EXPECT_NEAR(cent(g->stimme(0).subHz[1], hz(65)), 0, 0.01); // D to F
    // The A4 offset tunes new notes and the scale alike.
    g->setzeTonart(60, nullptr, 0, 1200 * std::log2(432.0 / 440));
    g->note(an(69), 0);
    EXPECT_NEAR(g->stimme(1).hz, 432, 1e-6);
    // Steps beyond 256 are dropped, and never more than 1024 entries.
    std::vector<float> fein(400);
    for (int k = 0; k < 399; ++k) fein[k] = 3.0f * (k + 1);
    fein[399] = 1200;
    g->setzeTonart(60, fein.data(), 400, 0.0);
    render(*g, 32);
    EXPECT_LE(g->skalaAnzahl(), 1024);
    EXPECT_NEAR(g->skalaEintrag(1) / g->skalaEintrag(0), std::pow(2.0, 3 / 1200.0), 1e-5);
    for (int i = 1; i < g->skalaAnzahl(); ++i) ASSERT_GT(g->skalaEintrag(i), g->skalaEintrag(i - 1));
}

TEST(GemmelStimmen, OutputStaysWithinTheSoftLimit) {
    auto g = gemmel::macheGemmel();
    g->setzeParam(P_LEVEL, 6);
    g->setzeParam(P_DRIVE, 100);
    g->setzeParam(P_VOICES, 4);
    g->setzeParam(P_EDGE, 100);
    g->vorbereiten(1024);
    for (int k = 0; k < 12; ++k) g->note(an(36 + 5 * k, 127), 0);
    std::vector<float> l, r;
    render(*g, 24000, &l, &r);
    float spitzeL = 0;
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
        ASSERT_LE(std::fabs(l[i]), 1.0f);
        ASSERT_LE(std::fabs(r[i]), 1.0f);
        spitzeL = std::max(spitzeL, std::fabs(l[i]));
    }
    EXPECT_GT(spitzeL, 0.9f);
}

TEST(GemmelStimmen, DownsamplingTableHasUnitGainAndItsDelay) {
    auto g = gemmel::macheGemmel();
    const float* h = g->taps();
    double summe = 0;
    for (int k = 0; k < GemmelInstrument::kTaps; ++k) {
        summe += h[k];
        EXPECT_FLOAT_EQ(h[k], h[GemmelInstrument::kTaps - 1 - k]);
        if (k != 64) {
            EXPECT_LT(h[k], h[64]);
        }
    }
    EXPECT_NEAR(summe, 1, 1e-6);
    EXPECT_NEAR(h[64], 11.0 / 24.0, 0.001);
}

// The AVX2 build of the table reads (where the processor has it) renders
// exactly what the plain build renders, with every read path in use.
TEST(GemmelStimmen, VectorBuildsRenderTheSameSamples) {
    struct Fall {
        float stereo, twist, pull, drive, stimmen;
    };
    // one sub-voice (the default) is read by its own path
    for (const Fall& f : {Fall{30, 0, 0, 0, 4}, Fall{0, 0, 0, 0, 4}, Fall{80, 60, 70, 40, 4}, Fall{0, -50, 100, 0, 4},
                          Fall{30, 0, 0, 0, 1}, Fall{50, 40, 60, 20, 1}}) {
        std::vector<float> l[2], r[2];
        for (int art = 0; art < 2; ++art) {
            auto g = gemmel::macheGemmel();
            if (art == 1) g->ohneAvx2();
            g->setzeParam(P_STEREO, f.stereo);
            g->setzeParam(1, f.twist);
            g->setzeParam(3, f.pull);
            g->setzeParam(P_DRIVE, f.drive);
            g->setzeParam(23, 1.5f); // spin
            g->setzeParam(P_VOICES, f.stimmen);
            g->vorbereiten(1024);
            for (int k = 0; k < 6; ++k) g->note(an(40 + 7 * k), 0);
            render(*g, 6000, &l[art], &r[art]);
        }
        ASSERT_EQ(l[0], l[1]) << f.stereo << " " << f.twist << " " << f.stimmen;
        ASSERT_EQ(r[0], r[1]) << f.stereo << " " << f.twist << " " << f.stimmen;
    }
}
