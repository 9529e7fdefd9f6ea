// The whole Mammet render on short synthetic sources: its failures, the
// untouched render, the display data and the follow stages.
#include "MammetRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace qivtarn::mammet;

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;

struct Quelle {
    std::vector<std::vector<float>> k;
    // The pointers lead into the channel vectors and hold only as long as those are neither
    // resized nor destroyed.
    std::vector<const float*> zeiger() const
    {
        std::vector<const float*> z;
        for (const auto& c : k) z.push_back(c.data());
        return z;
    }
    // Reads the length from the first channel, so at least one must exist, and the others have to
    // be as long.
    long frames() const { return long(k[0].size()); }
};

// Cosines (loud at both ends), one list of (Hz, level) per channel.
Quelle kosinus(long n, std::vector<std::vector<std::pair<double, double>>> kanaele)
{
    Quelle q;
    for (const auto& teile : kanaele) {
        std::vector<float> x(static_cast<size_t>(n), 0.0f);
        for (long i = 0; i < n; ++i) {
            double v = 0;
            for (auto [hz, a] : teile) v += a * std::cos(2 * kPi * hz * double(i) / kRate);
            x[size_t(i)] = float(v);
        }
        q.k.push_back(x);
    }
    return q;
}

bool rendere(const Quelle& q, const Job& job, Result& r, const std::atomic<bool>* cancel = nullptr)
{
    const auto z = q.zeiger();
    return mammetRender(z.data(), int(z.size()), q.frames(), kRate, job, r, cancel);
}

// Turns level matching off, so output samples can be compared with the source directly.
Job ruhig()
{
    Job job;
    job.levelMatch = false;
    return job;
}

// Checks that a failed render leaves no audio or display data. Message and rate are left out,
// since a failure sets them too.
void erwarteLeer(const Result& r)
{
    EXPECT_TRUE(r.audio.empty());
    EXPECT_TRUE(r.overview.empty());
    EXPECT_TRUE(r.spectrum.empty());
    EXPECT_TRUE(r.segments.empty());
    EXPECT_TRUE(r.onsets.empty());
    EXPECT_EQ(r.fftSize, 0);
    EXPECT_EQ(r.groupCount, 0);
    EXPECT_EQ(r.sourceSeconds, 0.0);
}

TEST(MammetRender, EarlyFailures)
{
    const std::string format = "Use a mono or stereo sound of at most 30 seconds", still = "Source is silent or invalid";
    struct Fall {
        int kanaele;
        long frames;
        double pegel;
        float einzel; // written at frame 10 when not 0
        std::string text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 63 frames is one below the shortest source and 1444801 one above the longest, which is 30.1
    // s at 48 kHz. A peak just under 1e-7 counts as silence, and a single sample that is not
    // finite spoils the whole source.
    const Fall faelle[] = {
        {1, 63, 0.5, 0, format},      {3, 1000, 0.5, 0, format},   {0, 1000, 0.5, 0, format},
        {2, 1444801, 0.5, 0, format}, {1, 1000, 0.99e-7, 0, still},   {2, 1000, 0.5, nan, still},
        {1, 1000, 0.5, -inf, still},  {1, 1000, 0.0, 0, still},
    };
    for (const Fall& f : faelle) {
        Quelle q;
        // The case with 0 channels still gets one buffer, so the render receives a valid pointer
        // and has to refuse by the count.
        for (int c = 0; c < std::max(f.kanaele, 1); ++c) {
            std::vector<float> x(static_cast<size_t>(f.frames));
            for (long i = 0; i < f.frames; ++i) x[size_t(i)] = float(i % 2 ? f.pegel : -f.pegel);
            // NaN compares unequal to everything, so it passes this test and is written like the
            // infinity.
            if (f.einzel != 0) x[10] = f.einzel;
            q.k.push_back(x);
        }
        const auto z = q.zeiger();
        Result r;
        // Leftovers of an earlier render, which the failed call has to clear.
        r.message = "alt";
        r.audio = {{1.0f}};
        // The sum is 48000, the rate expected in the result.
        EXPECT_FALSE(mammetRender(z.data(), f.kanaele, f.frames, 44100 + 3900, Job{}, r, nullptr));
        EXPECT_EQ(r.message, f.text) << f.kanaele << " " << f.frames;
        EXPECT_EQ(r.rate, 48000);
        erwarteLeer(r);
    }
    Result r;
    EXPECT_FALSE(mammetRender(nullptr, 1, 1000, kRate, Job{}, r, nullptr));
    EXPECT_EQ(r.message, format);

    // The flag is set before the call, so the render has to stop without leaving partial results.
    std::atomic<bool> abbruch{true};
    const Quelle q = kosinus(4800, {{{440, 0.5}}, {{440, 0.5}}});
    EXPECT_FALSE(rendere(q, Job{}, r, &abbruch));
    EXPECT_EQ(r.message, "cancelled");
    erwarteLeer(r);
}

TEST(MammetRender, LengthLimits)
{
    // The shortest and the longest length allowed, next to the two the test above sees refused.
    for (long n : {64L, 1444800L}) {
        const Quelle q = kosinus(n, {{{440, 0.5}}});
        Result r;
        ASSERT_TRUE(rendere(q, ruhig(), r)) << n << r.message;
        EXPECT_EQ(r.message, "");
        EXPECT_EQ(r.audio.size(), 1u);
        // The output gains 480 samples in front and 2399 behind: 64 samples become 2943.
        EXPECT_EQ(long(r.audio[0].size()), n + 480 + 2399) << n;
    }
}

TEST(MammetRender, UntouchedRenderIsTheSource)
{
    const long N = 48000;
    const Quelle q = kosinus(N, {{{440, 0.5}, {3000, 0.1}}, {{660, 0.3}, {5000, 0.05}}});
    Result r;
    ASSERT_TRUE(rendere(q, ruhig(), r)) << r.message;
    // The transform is far longer than the 48000 samples of the source. The size is 2^13 * 3^5, so
    // it has no prime factor above 3.
    EXPECT_EQ(r.fftSize, 1990656);
    EXPECT_EQ(r.rate, kRate);
    EXPECT_DOUBLE_EQ(r.sourceSeconds, 1.0);
    ASSERT_EQ(r.audio.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(long(r.audio[size_t(c)].size()), N + 480 + 2399);
        double fehler = 0, spitze = 0;
        for (long i = 0; i < N; ++i) {
            // The source begins at sample 480 of the output, 10 ms in. Without that offset the
            // comparison would measure the delay.
            fehler = std::max(fehler, std::fabs(double(r.audio[size_t(c)][size_t(480 + i)]) - q.k[size_t(c)][size_t(i)]));
            spitze = std::max(spitze, std::fabs(double(q.k[size_t(c)][size_t(i)])));
        }
        // the result is float: equal to the source to float rounding
        EXPECT_LT(fehler, 1e-7 * spitze) << c;
        for (long i = 0; i < 480; ++i) EXPECT_LT(std::fabs(r.audio[size_t(c)][size_t(i)]), 1e-9);
    }
    EXPECT_DOUBLE_EQ(r.outputSeconds, double(N + 480 + 2399) / kRate);
    EXPECT_EQ(r.overview.size(), 64u);
    EXPECT_EQ(r.spectrum.size(), 1000u);
    // The overview is scaled to a peak of 1 and the spectrum to a maximum of 0, so neither shows
    // the absolute level.
    EXPECT_EQ(*std::max_element(r.overview.begin(), r.overview.end()), 1.0f);
    EXPECT_EQ(*std::max_element(r.spectrum.begin(), r.spectrum.end()), 0.0f);
    EXPECT_FALSE(r.follow);
    EXPECT_EQ(r.shiftSemitones, 0.0);
    EXPECT_EQ(r.sourceNote, 0.0);
    EXPECT_GE(r.groupCount, 1);
    EXPECT_FALSE(r.segments.empty());
    EXPECT_GT(r.renderSeconds, 0.0);
}

TEST(MammetRender, CancellingStereoAnalysedOnChannelZero)
{
    Quelle q = kosinus(24000, {{{440, 0.5}}});
    q.k.push_back(q.k[0]);
    // The second channel is the first inverted, so their sum is zero throughout. Analysis of a mix
    // would find nothing; the 440 Hz below can only come from a single channel.
    for (float& v : q.k[1]) v = -v;
    Result r;
    ASSERT_TRUE(rendere(q, ruhig(), r)) << r.message;
    ASSERT_FALSE(r.segments.empty());
    EXPECT_NEAR(r.segments[0].freqHz, 440, 1);
    EXPECT_GE(r.groupCount, 1);

    // a constant has no peak above 20 Hz: no segments, no groups
    Quelle dc;
    dc.k = {std::vector<float>(24000, 0.5f)};
    // The result object still holds the segments of the render above, so this also shows that a
    // successful render replaces them.
    ASSERT_TRUE(rendere(dc, ruhig(), r)) << r.message;
    EXPECT_TRUE(r.segments.empty());
    EXPECT_EQ(r.groupCount, 0);
    EXPECT_EQ(r.overview.size(), 64u);
    EXPECT_EQ(r.spectrum.size(), 1000u);
}

TEST(MammetRender, SegmentsOfTwoBursts)
{
    const long N = 72000;
    Quelle q;
    q.k.assign(1, std::vector<float>(static_cast<size_t>(N)));
    for (long i = 0; i < N; ++i) {
        const double t = double(i) / kRate;
        // Two bell-shaped bursts of 5 ms standard deviation, 500 Hz at 0.2 s and 3000 Hz at 1.2 s,
        // far enough apart in time and pitch to form two groups.
        q.k[0][size_t(i)] = float(std::exp(-0.5 * std::pow((t - 0.2) / 0.005, 2)) * std::sin(2 * kPi * 500 * t) +
                                  std::exp(-0.5 * std::pow((t - 1.2) / 0.005, 2)) * std::sin(2 * kPi * 3000 * t));
    }
    Job job = ruhig();
    // Moves the second group 0.5 s later and leaves the first alone, so their distance grows from
    // 1.0 to 1.5 s.
    job.edits[1] = Edit{0.5};
    Result r;
    ASSERT_TRUE(rendere(q, job, r)) << r.message;
    EXPECT_EQ(r.groupCount, 2);
    ASSERT_FALSE(r.segments.empty());
    double besterPegel = -1e9;
    for (const SegInfo& s : r.segments) {
        const int g = s.freqHz < 1500 ? 0 : 1;
        EXPECT_EQ(s.group, g);
        EXPECT_LE(s.loHz, s.freqHz);
        EXPECT_GE(s.hiHz, s.freqHz);
        // The tolerance of 0.2 ms leaves room for times rounded to 0.1 ms.
        EXPECT_NEAR(s.newTime - s.time, g == 1 ? 0.5 : 0.0, 2e-4);
        // Segment times lie on a grid of 0.1 ms.
        EXPECT_EQ(std::nearbyint(s.time * 10000), s.time * 10000);
        besterPegel = std::max(besterPegel, s.levelDb);
    }
    // Levels are relative to the loudest segment, which therefore stands at exactly 0 dB.
    EXPECT_EQ(besterPegel, 0.0);
    // the moved burst lies 1.5 s after the first in the output
    const auto& a = r.audio[0];
    long erster = -1, letzter = -1;
    for (long i = 0; i < long(a.size()); ++i)
        if (std::fabs(a[size_t(i)]) > 0.3f) {
            if (erster < 0) erster = i;
            letzter = i;
        }
    // A burst passes 0.3 up to about 7.8 ms from its centre, so the outermost samples can lie some
    // 15 ms further apart than the centres. The 20 ms allowed cover that.
    EXPECT_NEAR(double(letzter - erster) / kRate, 1.5, 0.02);
    EXPECT_FALSE(r.onsets.empty());
}

TEST(MammetRender, FollowStages)
{
    const Quelle q = kosinus(24000, {{{261.63, 0.4}, {523.25, 0.2}}});
    Result basis;
    ASSERT_TRUE(rendere(q, ruhig(), basis));
    struct Fall {
        int pitchMode;
        double root, dauer;
        bool ok;
        long laenge; // expected length, 0: as without follow
        std::string text;
    };
    const std::string zuWeit = "Pitch shift exceeds 3 octaves: adjust Source note or Maestrel octave";
    const std::string dauer = "Target duration must be between 0 and 180 seconds";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // From source note 60, root 96 is a shift of 36 semitones and just allowed, while 96.01 and
    // 23.99 go beyond it. A duration of 180 s gives 8640000 samples; 0.0001 s would give under 5
    // and is raised to 64.
    const Fall faelle[] = {
        {1, 60.0005, 0, true, 0, ""}, {1, 96, 0, true, 0, ""},         {1, 96.01, 0, false, 0, zuWeit},
        {1, 23.99, 0, false, 0, zuWeit}, {0, 60, 180, true, 8640000, ""}, {0, 60, 180.001, false, 0, dauer},
        {0, 60, nan, false, 0, dauer},   {0, 60, -1, false, 0, dauer},     {0, 60, 0.0001, true, 64, ""},
        {0, 60, 2.0, true, 96000, ""},   {0, 60, 0.01, true, 480, ""},
    };
    for (const Fall& f : faelle) {
        Job job = ruhig();
        job.follow = true;
        job.pitchMode = f.pitchMode;
        job.autoPitch = false;
        job.sourceNote = 60;
        job.scaleRoot = f.root;
        job.targetDuration = f.dauer;
        Result r;
        EXPECT_EQ(rendere(q, job, r), f.ok) << f.root << " " << f.dauer;
        EXPECT_EQ(r.message, f.text);
        // The result is marked as followed only when the render succeeded.
        EXPECT_TRUE(r.follow == f.ok);
        if (!f.ok) {
            EXPECT_TRUE(r.audio.empty());
            // failures after the resynthesis keep the display data
            EXPECT_EQ(r.overview.size(), 64u);
            EXPECT_EQ(r.fftSize, basis.fftSize);
            continue;
        }
        ASSERT_EQ(r.audio.size(), 1u);
        // A pitch shift without a target duration keeps the length of the plain render.
        EXPECT_EQ(long(r.audio[0].size()), f.laenge ? f.laenge : long(basis.audio[0].size()));
        EXPECT_DOUBLE_EQ(r.shiftSemitones, f.pitchMode ? f.root - 60 : 0.0);
        EXPECT_EQ(r.sourceNote, f.pitchMode ? 60.0 : 0.0);
        // A shift of 0.0005 semitones leaves the samples identical to the plain render, although
        // the shift is still reported.
        if (f.root == 60.0005) {
            EXPECT_EQ(r.audio, basis.audio);
        }
        float spitze = 0;
        for (float v : r.audio[0]) spitze = std::max(spitze, std::fabs(v));
        EXPECT_LE(spitze, 0.98f);
        if (f.dauer > 0) {
            // A render fitted to a duration starts from exactly zero, so it sets in without a
            // step.
            EXPECT_EQ(r.audio[0].front(), 0.0f);
        }
    }
}

TEST(MammetRender, RetuneAndPhaseScale)
{
    // Both partials lie 0.4 semitones above notes 60 and 72, so the detected note is 60.4. The
    // nearest step of the scale below is the root, which makes the shift -0.4.
    const Quelle q = kosinus(48000, {{{261.63 * std::exp2(0.4 / 12), 0.4}, {523.25 * std::exp2(0.4 / 12), 0.2}}});
    Job job = ruhig();
    job.follow = true;
    job.pitchMode = 2;
    job.scaleRoot = 60;
    job.scaleCents = {0, 200, 400, 500, 700, 900, 1100};
    Result r;
    ASSERT_TRUE(rendere(q, job, r)) << r.message;
    EXPECT_NEAR(r.sourceNote, 60.4, 0.05);
    EXPECT_NEAR(r.shiftSemitones, -0.4, 0.05);
    EXPECT_EQ(r.audio[0].size(), size_t(48000 + 480 + 2399));

    // the phase-scale pass at 1 changes nothing audible
    Result a, b;
    Job p = ruhig();
    ASSERT_TRUE(rendere(q, p, a));
    // The engine is the only setting changed between the two renders, so a difference above 1e-6
    // in a sample comes from its extra pass.
    p.renderEngine = 1;
    ASSERT_TRUE(rendere(q, p, b));
    ASSERT_EQ(a.audio[0].size(), b.audio[0].size());
    for (size_t i = 0; i < a.audio[0].size(); ++i) ASSERT_NEAR(a.audio[0][i], b.audio[0][i], 1e-6) << i;
}

} // namespace
