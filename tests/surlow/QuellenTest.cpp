// The physical model, vocal tract and sampler sources of one voice, driven as
// the engine drives it; most checks read the source before the output stage,
// some its running state.
#include "QuellePruefung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using murv::Voice;
using quellenpruefung::kaiser;
using quellenpruefung::Quelle;
namespace vr = murv::vrow;

// Checks three source types of a single voice against formulas worked out here rather than against
// stored audio. Each test sets rows in a Quelle, calls start, then pulls samples through eins,
// which also runs the ramps and controls; rows, body and sample therefore have to be set before
// start. Modal and string checks measure frequency, gain and decay, tract checks look at stepping
// and noise, and sampler checks follow playPosition over a ramp. The last test drives the sources
// for ten seconds at both ends of their parameter ranges and asks just for finite output.
constexpr float kRatio[3][8] = {
    {1, 2.76f, 5.4f, 8.93f, 13.35f, 18.64f, 24.8f, 31.9f},
    {1, 2.01f, 2.4f, 3.05f, 4.19f, 5.43f, 6.79f, 8.21f},
    {1, 1.59f, 2.14f, 2.3f, 2.65f, 2.92f, 3.5f, 3.61f},
};

TEST(SurlowModell, ModalFrequenciesFollowTheRatioTables)
{
    for (int alg = 0; alg < 3; ++alg) {
        for (float material : {0.0f, 1.0f}) {
            Quelle q(1);
            q.p[vr::kModelAlgorithm] = float(alg);
            q.p[vr::kModelExciter] = 0;
            q.p[vr::kModelMaterial] = material;
            q.p[vr::kModelDecay] = 8;
            q.p[vr::kModelDamp] = 0;
            q.p[vr::kModelStrike] = 0.37f;
            q.start(45.0f); // 110 Hz
            const auto x = q.spiele(24000);
            for (int i = 0; i < 8; ++i) {
                // Material blends between the harmonic series and the table, with weight 0.45 at 0
                // and 1 at 1. For the second bar mode that gives 2 + 0.76 * 0.45 = 2.342, or 257.6
                // Hz, at material 0 and 2.76, or 303.6 Hz, at material 1.
                const double f = (i + 1 + (kRatio[alg][i] - (i + 1)) * (0.55 * material + 0.45)) * 110.0;
                // The peak is searched within 1.5 % of the expected frequency, three times the
                // tolerance below, so a mode that is off still shows up as a miss.
                const double m = nkette::spitze(x, f * 0.985, f * 1.015, 48000.0);
                EXPECT_NEAR(m / f, 1.0, 0.005) << alg << " " << material << " " << i;
            }
        }
    }
}

TEST(SurlowModell, ModesFadeBelowTheHighFrequencyLimit)
{
    // The bar's eighth mode (31.9 × the fundamental at material 1) placed
    // around the limit min(0.44 r, 20500), which has a fade band of
    // max(limit − 18500, 1) Hz below it: (rate, mode frequency, fade).
    struct Fall { double rate, f, fade; };
    // At 48 kHz the limit is 20500 and the band 2000 Hz, so 19500 gives 0.5 and 18000 is clamped
    // to 1. At 44.1 kHz the limit is 19404 and the band 904, so 18952 gives 0.5. At 40 kHz the
    // limit of 17600 lies below 18500 and the band falls back to 1 Hz, so 17599.5 gives 0.5.
    const Fall faelle[] = {
        {48000, 20501, 0}, {48000, 21000, 0}, {48000, 19500, 0.5}, {48000, 18000, 1},
        {96000, 19000, 0.75}, {46591, 19500, 0.5}, {44100, 19404.5, 0}, {44100, 18952, 0.5},
        {40000, 17600.2, 0}, {40000, 17599.5, 0.5},
    };
    for (const Fall& c : faelle) {
        Quelle q(1, c.rate);
        q.p[vr::kModelAlgorithm] = 0;
        q.p[vr::kModelMaterial] = 1;
        q.p[vr::kModelStrike] = 0.37f;
        q.p[vr::kModelDamp] = 0.2f;
        // Solves the note for its eighth mode: the fundamental has to be f / 31.9, expressed in
        // semitones from 440 Hz at note 69.
        q.start(69.0f + 12.0f * float(std::log2(c.f / 31.9 / 440.0)));
        // One ramp step is enough to have the mode gains computed; no audio has to run.
        q.v->subblock(q.p, 16);
        // Recomputed from the voice's own frequency with the float ratio. In the 1 Hz band a shift
        // of 0.05 Hz already moves the fade by 0.05, which is why the table value gets that much
        // room below.
        const double fi = double(31.9f) * double(q.v->frequency);
        ASSERT_NEAR(fi, c.f, 0.05) << c.rate << " " << c.f;
        const double limit = std::min(0.44 * c.rate, 20500.0), band = std::max(limit - 18500, 1.0);
        const double fade = std::clamp((limit - fi) / band, 0.0, 1.0);
        EXPECT_NEAR(fade, c.fade, c.fade == 0 ? 0 : 0.05);
        const double w = 2 * nkette::kPi * fi / c.rate;
        // The gain without any fade, so that dividing by it leaves the fade alone. Strike 0.37
        // gives a position of 0.4145, and sin(8 * 0.4145 * pi) is about -0.84, well away from a
        // zero that would spoil the division.
        const double roh = std::sin(w) * std::sin(8 * (0.85 * 0.37 + 0.1) * 3.14159) / (0.6 * 7 + 1);
        // At or above the limit the gain has to be exactly zero, not just small.
        if (fade == 0) EXPECT_EQ(q.v->modeGain[7], 0.0f) << c.rate << " " << c.f;
        else EXPECT_NEAR(q.v->modeGain[7] / roh, fade, 1e-3) << c.rate << " " << c.f;
    }
}

// The excitation fed into the first mode, recovered from its recursion.
std::vector<double> erregung(int exciter, int samples)
{
    Quelle q(1);
    q.p[vr::kModelAlgorithm] = 0;
    q.p[vr::kModelExciter] = float(exciter);
    q.p[vr::kModelDecay] = 2;
    q.start();
    std::vector<double> e;
    for (int i = 0; i < samples; ++i) {
        // Repeats the bookkeeping of eins by hand, because the coefficients must be read after the
        // ramp step that may change them and before source moves the mode's state on. The 120 Hz
        // controls call is left out here.
        if (q.n % 16 == 0) q.v->subblock(q.p, 16);
        const Voice& v = *q.v;
        // The mode runs y = a1 * y1 + a2 * y2 + g * e. This is the part that comes from the past;
        // what the new y holds beyond it, divided by g, is the excitation.
        const double vor = double(v.modeA1[0]) * v.modeY1[0] + double(v.modeA2[0]) * v.modeY2[0];
        const float g = v.modeGain[0];
        float l, r;
        q.v->source(q.p, q.sample, l, r);
        ++q.v->rendered;
        q.v->age += 1.0 / q.rate;
        ++q.n;
        // After source, modeY1 holds the output just computed, while vor was taken from the state
        // before it.
        e.push_back((double(v.modeY1[0]) - vor) / double(g));
    }
    return e;
}

TEST(SurlowModell, ExcitersLastOnceTenAndThirtySevenMilliseconds)
{
    struct Fall { int exciter; int bis; };
    // Lengths in samples at 48 kHz: 480 is 10 ms and 1776 is 37 ms.
    for (const Fall c : {Fall{0, 1}, Fall{1, 480}, Fall{2, 1776}}) {
        const auto e = erregung(c.exciter, 4000);
        double vorher = 0;
        // The peak before the end proves that the exciter sounded at all. The lower bound of 1
        // keeps sample 0 in the search for the impulse, whose bis - 1 would be 0.
        for (int i = 0; i < std::max(c.bis - 1, 1); ++i) vorher = std::max(vorher, std::fabs(e[size_t(i)]));
        EXPECT_GT(vorher, 1e-3) << c.exciter;
        // The recovered excitation carries the rounding of the float state, so silence is tested
        // against 1e-4 rather than zero.
        for (int i = c.bis + 1; i < 4000; ++i) ASSERT_LT(std::fabs(e[size_t(i)]), 1e-4) << c.exciter << " " << i;
    }
    // The impulse is exactly one, on the first sample.
    EXPECT_NEAR(erregung(0, 1)[0], 1.0, 1e-4);
}

// Measuring plays the voice on by the given number of samples, so successive calls see successive
// stretches of the same note.
double amplitude(Quelle& q, int samples, double f)
{
    std::vector<float> x;
    for (int i = 0; i < samples; ++i) x.push_back(q.eins());
    return nkette::dtft(x, f, q.rate);
}

// Decay of the fundamental per period between two windows, as a time constant.
double periodenGain(Quelle& q, double f, double abstand)
{
    const int fenster = int(q.rate * 0.2);
    const double a = amplitude(q, fenster, f);
    // The first window is taken off the gap, so the two windows start exactly abstand seconds
    // apart. abstand has to exceed the 0.2 s window.
    for (int i = 0; i < int(abstand * q.rate) - fenster; ++i) q.eins();
    const double b = amplitude(q, fenster, f);
    // abstand * f periods lie between the windows, 220 for 2 s at 110 Hz, so this root of the
    // amplitude ratio is the gain of one period.
    return std::pow(b / a, 1.0 / (abstand * f));
}

TEST(SurlowModell, PluckedStringRingsWithThePerPeriodGain)
{
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        Quelle q(1, rate);
        q.p[vr::kModelAlgorithm] = 3;
        q.p[vr::kModelDamp] = 0;
        q.p[vr::kModelDecay] = 12;
        // Low enough that the loop filter's own loss at f stays far below 2 %
        // of the decay.
        q.start(45.0f);
        const double f = 110.0;
        // Lets the attack pass before the first window, so that it does not count as decay.
        for (int i = 0; i < int(0.3 * rate); ++i) q.eins();
        const double g = periodenGain(q, f, 2.0);
        // For 110 Hz and 12 s this is exp(-0.00523), about 0.9948 per period; over the whole 12 s
        // it multiplies up to about 0.001.
        const double soll = std::exp(-6.91 / (f * 12.0));
        // Compared as decay rates: 2 % of ln g, far stricter than 2 % of g.
        EXPECT_NEAR(std::log(g) / std::log(soll), 1.0, 0.02) << rate;
    }
}

TEST(SurlowModell, BowedStringAfterOffDecaysLikeAPluckedOne)
{
    const double f = 220.0;
    double gain[2];
    for (int alg : {3, 4}) {
        Quelle q(1);
        q.p[vr::kModelAlgorithm] = float(alg);
        q.p[vr::kModelDamp] = 0.1f;
        q.p[vr::kModelDecay] = 4;
        q.p[vr::kModelStrike] = 0.6f;
        q.start(57.0f);
        // Both strings go through the same half second held, the release and 0.1 s of settling, so
        // their gains are taken at the same age of the note. eins reads the source alone, so the
        // ringing is measured without the amplitude envelope.
        for (int i = 0; i < 24000; ++i) q.eins();
        q.v->off(0.5f, false);
        EXPECT_FALSE(q.v->gateHeld);
        for (int i = 0; i < 4800; ++i) q.eins();
        gain[alg - 3] = periodenGain(q, f, 1.0);
    }
    EXPECT_LT(gain[1], 1.0);
    // The ratio of the logarithms compares decay rates. The gains themselves lie so close to 1
    // that comparing them directly would hardly tell two decays apart.
    EXPECT_NEAR(std::log(gain[1]) / std::log(gain[0]), 1.0, 0.05);
}

TEST(SurlowModell, StringWritesStayInsideTheGuard)
{
    for (int alg : {3, 4, 5}) {
        for (int extrem = 0; extrem < 2; ++extrem) {
            Quelle q(1);
            q.p[vr::kModelAlgorithm] = float(alg);
            q.p[vr::kModelDamp] = extrem ? 1.0f : 0.0f;
            q.p[vr::kModelDecay] = extrem ? 8.0f : 0.05f;
            q.p[vr::kModelStrike] = extrem ? 1.0f : 0.0f;
            q.p[vr::kModelPick] = extrem ? 0.0f : 1.0f;
            q.route(0, 23, murv::kZielModelDecay, 1.0f); // decay pushed to its 12 s top
            q.start(extrem ? 20.0f : 120.0f);
            for (int i = 0; i < 96000; ++i) {
                q.eins();
                // modelWrite points at the next slot of the 32768-entry ring, so the latest write
                // is one behind it. The mask turns -1 into 32767 when the index has just wrapped.
                ASSERT_LE(std::fabs(q.v->modelBuffer[(q.v->modelWrite - 1) & 0x7fff]), 2.5f);
            }
        }
    }
}

TEST(SurlowModell, StringOversamplingAndAlignment)
{
    // (rate, steps per sample, 2:1 stages in the fast and the long decimator)
    struct Fall { double rate; int steps, fast, lang; };
    // Steps times rate gives 96000 for 24 and 48 kHz and 88200 for 44.1 kHz. At 24 kHz four steps
    // shrink to two in half4 and to one in half2, hence counters of 20 and 10 after ten samples;
    // with one step per sample neither decimator runs.
    for (const Fall c : {Fall{24000, 4, 2, 1}, Fall{44100, 2, 0, 1}, Fall{48000, 2, 0, 1}, Fall{96000, 1, 0, 0},
                         Fall{192000, 1, 0, 0}}) {
        Quelle q(1, c.rate);
        q.p[vr::kModelAlgorithm] = 3;
        q.start();
        for (int i = 0; i < 10; ++i) q.eins();
        EXPECT_EQ(q.v->modelCount, 10 * c.steps) << c.rate;
        EXPECT_EQ(q.v->half4[0].zaehler, 10 * c.fast) << c.rate;
        EXPECT_EQ(q.v->half2[0].zaehler, 10 * c.lang) << c.rate;
    }
    // At 96 kHz the output is the loop's own output 27 samples later.
    for (double rate : {96000.0, 120000.0, 80000.0, 192000.0}) {
        Quelle q(1, rate);
        q.p[vr::kModelAlgorithm] = 3;
        q.start();
        std::vector<float> roh, aus;
        for (int i = 0; i < 400; ++i) {
            aus.push_back(q.eins());
            // Taken right after eins, the slot behind alignIndex holds what the loop put out for
            // this same sample.
            roh.push_back(q.v->align[0][(q.v->alignIndex - 1) & 31]);
        }
        // The 27-sample shift is expected at 80, 96 and 120 kHz. At 192 kHz sound has to be there
        // from the first sample.
        const bool versetzt = rate != 192000.0;
        for (int i = 0; i < 400; ++i) {
            if (!versetzt) break;
            // A pure delay changes no bits, so equality is exact.
            ASSERT_EQ(aus[size_t(i)], i < 27 ? 0.0f : roh[size_t(i - 27)]) << rate << " " << i;
        }
        if (versetzt) EXPECT_NE(roh[0], 0.0f);
        else EXPECT_NE(aus[0], 0.0f);
    }
}

TEST(SurlowTrakt, StepsAtFortyFourKilohertz)
{
    for (double rate : {44000.0, 88000.0}) {
        Quelle q(3, rate);
        q.start();
        // At 44 kHz the tract moves one step per sample, at 88 kHz one every second sample. Its
        // index wraps at 32, so sample 33 expects 1 at the lower rate and 16 at the higher.
        const int je = rate == 44000.0 ? 1 : 2;
        for (int i = 1; i <= 64; ++i) {
            q.eins();
            ASSERT_EQ(q.v->tractIndex, (i / je) & 31) << rate << " " << i;
        }
    }
}

TEST(SurlowTrakt, SilentWithoutVoicingAndBreath)
{
    for (int art : {0, 1, 2}) {
        Quelle q(3);
        q.p[vr::kMouthExciter] = float(art);
        q.p[vr::kVoiced] = 0;
        q.p[vr::kBreath] = 0;
        q.start();
        for (int i = 0; i < 4800; ++i) ASSERT_EQ(q.eins(), 0.0f) << art;
    }
}

TEST(SurlowTrakt, NoiseIsShapedByTheTract)
{
    Quelle q(3);
    q.p[vr::kMouthExciter] = 1;
    q.p[vr::kVoiced] = 1;
    q.p[vr::kBreath] = 0;
    q.start();
    const auto x = q.spiele(48000);
    double rms = 0;
    for (float a : x) rms += double(a) * a;
    // Despite the name, rms is the sum of squares here, and dividing it by the length gives the
    // mean square. 1e-5 corresponds to an RMS of about 0.003.
    EXPECT_GT(rms / double(x.size()), 1e-5);
    // Resonances: the spectrum is far from flat across the voice band.
    double hoch = 0, tief = 1e30;
    for (double f = 200; f < 4000; f += 100) {
        double m = 0;
        // A single transform of noise scatters widely from one frequency to the next. Adding the
        // magnitudes of eight blocks of 6000 samples evens this out, so the spread that remains
        // comes from the tract.
        for (int k = 0; k < 8; ++k) m += nkette::dtft(std::vector<float>(x.begin() + 6000 * k, x.begin() + 6000 * (k + 1)), f, 48000);
        hoch = std::max(hoch, m);
        tief = std::min(tief, m);
    }
    EXPECT_GT(hoch / tief, 4.0);
}

// A sample of a rising ramp, so that a read returns roughly its position.
struct Rampe {
    std::vector<float> l, r;
    explicit Rampe(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            l.push_back(float(i) / float(frames));
            r.push_back(-float(i) / float(frames));
        }
    }
    // The view points into the two vectors, so the Rampe has to outlive its use by a voice. The
    // right channel is the left one negated.
    murv::SampleView view(double rate = 48000) const { return {l.data(), r.data(), int64_t(l.size()), rate}; }
};

TEST(SurlowSampler, EmptyOrTooShortSampleReleasesAtOnce)
{
    std::vector<float> eins(1, 0.5f);
    const murv::SampleView leer[] = {{}, {eins.data(), nullptr, 1, 48000}};
    std::vector<float> zwei(2, 0.5f);
    const murv::SampleView ohneRate[] = {{zwei.data(), nullptr, 2, 0.0}, {zwei.data(), nullptr, 2, std::nan("")}};
    for (const auto& s : ohneRate) {
        Quelle q(4);
        q.sample = s;
        q.start();
        EXPECT_EQ(q.eins(), 0.0f);
        EXPECT_TRUE(q.v->released);
    }
    for (const auto& s : leer) {
        Quelle q(4);
        q.sample = s;
        q.start();
        // Starts away from zero, so the check below proves that source wrote the right channel as
        // well.
        float r = 1;
        EXPECT_EQ(q.eins(&r), 0.0f);
        EXPECT_EQ(r, 0.0f);
        EXPECT_TRUE(q.v->released);
        EXPECT_FALSE(q.v->gateHeld);
        EXPECT_EQ(q.v->releaseVelocity, 0.5f);
    }
    // A region shorter than one frame, likewise.
    Rampe rampe(1000);
    Quelle q(4);
    q.sample = rampe.view();
    q.p[vr::kSampleStart] = 0.5f;
    // 0.0005 of 999 frames is about half a frame.
    q.p[vr::kSampleEnd] = 0.5005f;
    q.start();
    q.eins();
    EXPECT_TRUE(q.v->released);
}

TEST(SurlowSampler, LoopBlendsIntoTheWrappedRead)
{
    Rampe rampe(2000);
    Quelle q(4);
    q.sample = rampe.view();
    q.p[vr::kSampleStart] = 0.1f;
    q.p[vr::kSampleEnd] = 0.6f;
    q.p[vr::kSampleMode] = 2;
    q.p[vr::kSampleCrossfade] = 0.005f; // 240 frames
    // Root equal to the pitch, rate 1 and matching sample rates make the read move one frame per
    // sample, which the position checks rely on.
    q.p[vr::kSampleRoot] = 57;
    q.p[vr::kSampleRate] = 1;
    q.start(57.0f);
    // The region spans frames - 1, and the float parameters are widened as they are: 1999 * 0.6 in
    // plain double would be off by about 5e-5, more than the 1e-6 allowed below. Here lo is about
    // 199.9, hi 1199.4 and X 240, so the first wrap comes after some 1000 of the 1200 samples and
    // a second does not fit.
    const double lo = 1999 * double(0.1f), hi = 1999 * double(0.6f), X = double(0.005f) * 48000;
    float letzte = 0;
    bool gewickelt = false;
    for (int i = 0; i < 1200; ++i) {
        // The first read is at lo, and playPosition is relied on just from the second sample on.
        const double pos = i == 0 ? lo : q.v->playPosition;
        const float a = q.eins();
        const double nach = q.v->playPosition;
        if (nach < pos) {
            // Wrapped: the new position continues from lo + X, where the blend's second read was.
            EXPECT_NEAR(nach - 1, lo + X + (pos - hi), 1e-6);
            EXPECT_NEAR(a, letzte, 2.0 / 2000);
            EXPECT_NEAR(a, (lo + X) / 2000, 3.0 / 2000);
            gewickelt = true;
        } else if (pos >= hi - 1) {
            // At the end the blend is (nearly) all second read.
            EXPECT_NEAR(a, (lo + X - (hi - pos)) / 2000, 4.0 / 2000);
        }
        letzte = a;
    }
    EXPECT_TRUE(gewickelt);
    EXPECT_FALSE(q.v->released);
}

TEST(SurlowSampler, ReverseOneShotRunsFromTheEndAndReleasesBelowTheStart)
{
    Rampe rampe(1000);
    Quelle q(4);
    q.sample = rampe.view();
    q.p[vr::kSampleStart] = 0.2f;
    q.p[vr::kSampleEnd] = 0.4f;
    q.p[vr::kSampleMode] = 0;
    q.p[vr::kSampleReverse] = 1;
    q.p[vr::kSampleRoot] = 57;
    q.p[vr::kSampleRate] = 1;
    q.start(57.0f);
    const double lo = 999 * double(0.2f), hi = 999 * double(0.4f);
    q.eins();
    EXPECT_NEAR(q.v->playPosition, hi - 1, 1e-9);
    int n = 1;
    while (!q.v->released && n < 1000) {
        const double pos = q.v->playPosition;
        q.eins();
        ++n;
        if (q.v->released) EXPECT_LT(pos, lo);
        else EXPECT_GE(pos, lo);
    }
    EXPECT_TRUE(q.v->released);
    // hi - lo is 199.8, so 200 reads from hi downwards stay at or above lo, and one more sample
    // finds the position below it and releases: 201 in all.
    EXPECT_EQ(n, int(std::floor(hi - lo)) + 2);
}

TEST(SurlowSampler, GrainStartFollowsTheBodyAndSpray)
{
    Rampe rampe(10000);
    // (generated, grain, body x, spray s, note random 1 of the seed) → start
    struct Fall { bool generated; float grain, x, spray; };
    for (const Fall c : {Fall{true, 1, 0.5f, 0}, Fall{true, 1, 0.25f, 0.01f}, Fall{false, 1, 0.5f, 0.01f},
                         Fall{true, 0, 0.5f, 0.01f}, Fall{true, 1, 1.0f, 0.1f}}) {
        Quelle q(4);
        q.sample = rampe.view();
        // The region is about 1999.8 to 7999.2, so x = 0.5 starts at 4999.5. A spray of 0.01 s
        // shifts the start by up to 480 frames either way. In the last case x = 1 puts the centre
        // on hi, and an upward shift is clamped there.
        q.p[vr::kSampleStart] = 0.2f;
        q.p[vr::kSampleEnd] = 0.8f;
        q.p[vr::kSampleGrain] = c.grain;
        q.p[vr::kSampleSpray] = c.spray;
        q.p[vr::kSampleRate] = 1;
        q.p[vr::kSampleRoot] = 57;
        q.body.pos.x = c.x;
        q.start(57.0f, c.generated);
        const double lo = 9999 * double(0.2f), hi = 9999 * double(0.8f);
        double soll = lo;
        if (c.generated && c.grain > 0.5f)
            soll = std::clamp(lo + double(c.x) * (hi - lo) + (2.0 * q.v->noteRandom[0] - 1) * double(c.spray) * 48000,
                              lo, hi);
        q.eins();
        // The first sample has already moved on by one frame, so the start is one behind
        // playPosition.
        EXPECT_NEAR(q.v->playPosition - 1, soll, 1e-6) << c.generated << " " << c.x << " " << c.spray;
    }
}

TEST(SurlowSampler, UnitSpeedStepsOneFrameWithTheStretchedKernel)
{
    std::vector<float> l, r;
    uint32_t z = 5;
    for (int i = 0; i < 4000; ++i) {
        // Noise has energy right up to the top of the band, where the stretched and the plain
        // kernel differ most; the slow sine on the right would hardly separate them.
        z ^= z << 13; z ^= z >> 17; z ^= z << 5;
        l.push_back(float(z >> 8) / 16777216.0f - 0.5f);
        r.push_back(std::sin(0.05f * float(i)));
    }
    Quelle q(4, 44100);
    q.sample = {l.data(), r.data(), 4000, 44100};
    q.p[vr::kSampleStart] = 0.25f;
    q.p[vr::kSampleEnd] = 1.0f;
    q.p[vr::kSampleRate] = 1;
    q.p[vr::kSampleRoot] = 64;
    q.start(64.0f);
    // About 999.75, so the reads fall between frames and really interpolate. The region is far
    // enough from both ends that the indices below stay inside the 4000 frames.
    const double lo = 3999 * double(0.25f);
    for (int i = 0; i < 200; ++i) {
        const double pos = i == 0 ? lo : q.v->playPosition;
        float rr;
        const float ll = q.eins(&rr);
        ASSERT_NEAR(q.v->playPosition - pos, 1.0, 1e-9);
        // The kernel is widened by 1 / 0.96, so it reaches 8.33 frames to each side instead of 8.
        // Dividing by the sum of the weights keeps a constant signal at its level.
        const double k = 1 / 0.96;
        double sw = 0, sl = 0, sr = 0, s1 = 0, w1 = 0;
        for (int j = int(std::ceil(pos - 8 * k)); j <= int(std::floor(pos + 8 * k)); ++j) {
            const double wgt = kaiser(std::fabs(pos - j) / k), u = kaiser(std::fabs(pos - j));
            sw += wgt;
            sl += wgt * l[size_t(j)];
            sr += wgt * r[size_t(j)];
            w1 += u;
            s1 += u * l[size_t(j)];
        }
        EXPECT_NEAR(ll, sl / sw, 2e-4) << i;
        EXPECT_NEAR(rr, sr / sw, 2e-4) << i;
        if (i == 0) {
            EXPECT_GT(std::fabs(s1 / w1 - sl / sw), 1e-3); // not the unstretched kernel
        }
    }
}

TEST(SurlowQuellen, TenSecondsAtTheExtremesStayFinite)
{
    Rampe rampe(3000);
    struct Art { int typ, algorithmus, erreger; };
    std::vector<Art> arten;
    for (int a = 0; a < 6; ++a)
        for (int e = 0; e < 3; ++e)
            if (a < 3 || e == 0) arten.push_back({1, a, e});
    // With the models above this makes 18 kinds: three algorithms with three exciters, three more
    // with one, three mouth exciters and three sample modes.
    for (int e = 0; e < 3; ++e) arten.push_back({3, 0, e});
    for (int m = 0; m < 3; ++m) arten.push_back({4, 0, m});
    const auto& sp = murv::specs();
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        for (const Art& a : arten) {
            for (int extrem = 0; extrem < 2; ++extrem) {
                Quelle q(a.typ, rate);
                q.sample = rampe.view(22050);
                for (int i = 46; i <= 75; ++i) {
                    const auto& s = sp[size_t(murv::kSystemA + i)];
                    q.p[i] = extrem ? s.max : s.min;
                }
                // The selectors are set after the sweep, which may have put a range end into them;
                // set earlier, several kinds could end up running the same source.
                q.p[vr::kModelAlgorithm] = float(a.algorithmus);
                q.p[vr::kModelExciter] = q.p[vr::kMouthExciter] = float(a.erreger);
                q.p[vr::kSampleMode] = float(a.erreger);
                q.start(extrem ? 127.0f : 0.0f, true);
                for (int i = 0; i < int(rate) * 10; ++i) {
                    float r;
                    const float l = q.eins(&r);
                    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r))
                        << rate << " " << a.typ << " " << a.algorithmus << " " << a.erreger << " " << extrem;
                }
            }
        }
    }
}

} // namespace
