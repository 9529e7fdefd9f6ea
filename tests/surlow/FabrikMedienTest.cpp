// The factory media as the processor hands them to the kernel: decoded by the
// media slots, acquired as the audio thread does, read through their views by
// a Video Scan world and by sampler voices.
#include "Media.h"
#include "QuellePruefung.h"
#include "WeltPruefung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using quellenpruefung::kaiser;
using quellenpruefung::Quelle;
namespace vr = murv::vrow;
namespace zeile = murv::zeile;

// Slot 0 is system A's sample, slot 1 its film.
TEST(SurlowFabrikMedien, FactoryFilmMakesAVideoScanWorldEmitWithinItsLength)
{
    murv::Media m;
    // The view points into what acquire() handed out, so release() has to wait until the world has
    // taken its last step.
    const murv::VideoView film = murv::videoView(m.acquire(1));
    ASSERT_NE(film.frames, nullptr);
    ASSERT_EQ(film.duration, 4.0);
    weltpruefung::Lauf l;
    l.ohneLinie();
    l.sys()[zeile::rate] = 1.0f;
    l.w->reset(11, 11, 3);
    l.video = film;
    // −1 means that the world has emitted nothing; the loop ends at the first step with a note of
    // its own.
    int erster = -1;
    for (int t = 0; t < 480 && erster < 0; ++t)  // 480 ticks of 1/120 s: the film's 4 s
        if (weltpruefung::eigene(l.schritt()) > 0) erster = t;
    m.release();
    EXPECT_GE(erster, 0);
    // 480 steps of 1/120 s add up to 4 s; the small margin takes the rounding of the sum.
    EXPECT_LT(l.w->clock, 4.0 + 1e-9);
}

// Runs each test once per factory sample. The fixture holds the media for as long as the test
// lasts, because probe is only a view into them.
class SurlowFabrikProben : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // The slot must report "Ready" before it is acquired. Only the first word of the status is
        // compared, as more text may follow it.
        m.set(0, GetParam(), {}, {});
        ASSERT_EQ(m.status(0).upToFirstOccurrenceOf(" ", false, false), "Ready");
        probe = murv::sampleView(m.acquire(0));
        ASSERT_NE(probe.left, nullptr);
        // A null right channel marks a mono sample.
        ASSERT_EQ(probe.right, nullptr);
    }
    void TearDown() override { m.release(); }
    // A source that plays the stretch from 0.1 to 0.6 of the sample. Mode 0 plays it once, mode 2
    // loops it.
    Quelle spieler(int modus, bool rueckwaerts, double rate = 48000.0)
    {
        Quelle q(4, rate);
        q.sample = probe;
        q.p[vr::kSampleStart] = 0.1f;
        q.p[vr::kSampleEnd] = 0.6f;
        q.p[vr::kSampleMode] = float(modus);
        q.p[vr::kSampleReverse] = rueckwaerts ? 1.0f : 0.0f;
        q.p[vr::kSampleCrossfade] = 0.005f;  // 240 frames
        // The tests that count frames start note 57, the root, so the source moves exactly one
        // sample frame per output sample at 48 kHz.
        q.p[vr::kSampleRoot] = 57;
        q.p[vr::kSampleRate] = 1;
        return q;
    }
    // Start and end are fractions of the last frame's index, not of the number of frames.
    double F() const { return double(probe.frames - 1); }
    murv::Media m;
    murv::SampleView probe;
};

// Mono: both sides read the one channel, one frame per output sample through
// the kernel stretched by 1/0.96.
TEST_P(SurlowFabrikProben, UnitSpeedReadsOneFramePerSample)
{
    Quelle q = spieler(0, false);
    q.start(57.0f);
    // The parameter is a float, so its rounding has to be repeated: over 100000 frames 0.1f and
    // 0.1 lie about 0.00015 frames apart, far more than the 1e-9 allowed in these tests.
    const double lo = F() * double(0.1f);
    const double k = 1 / 0.96;
    for (int i = 0; i < 400; ++i) {
        const double pos = i == 0 ? lo : q.v->playPosition;
        float rr;
        const float ll = q.eins(&rr);
        ASSERT_NEAR(q.v->playPosition - pos, 1.0, 1e-9);
        double sw = 0, sl = 0;
        // The kernel reaches 8 / 0.96, about 8.33 frames, to each side, so 16 or 17 frames take
        // part.
        for (int j = int(std::ceil(pos - 8 * k)); j <= int(std::floor(pos + 8 * k)); ++j) {
            const double wgt = kaiser(std::fabs(pos - j) / k);
            sw += wgt;
            sl += wgt * probe.left[j];
        }
        // Dividing by the sum of the weights keeps a constant signal at its level wherever pos
        // falls between two frames.
        ASSERT_NEAR(ll, sl / sw, 2e-4) << i;
        ASSERT_EQ(rr, ll) << i;
    }
}

TEST_P(SurlowFabrikProben, ReverseOneShotRunsFromTheEndAndReleasesBelowTheStart)
{
    Quelle q = spieler(0, true);
    q.start(57.0f);
    const double lo = F() * double(0.1f), hi = F() * double(0.6f);
    q.eins();
    EXPECT_NEAR(q.v->playPosition, hi - 1, 1e-9);
    int n = 1;
    // The bound on n ends the loop if the voice never releases.
    while (!q.v->released && n < probe.frames) {
        const double pos = q.v->playPosition;
        q.eins();
        ++n;
        if (q.v->released) {
            EXPECT_LT(pos, lo);
        } else {
            ASSERT_GE(pos, lo);
        }
    }
    EXPECT_TRUE(q.v->released);
    // With hi − lo = 10.4, eleven reads at hi, hi − 1 ... hi − 10 lie inside the region, and the
    // twelfth falls below lo and releases: floor(10.4) + 2.
    EXPECT_EQ(n, int(std::floor(hi - lo)) + 2);
}

TEST_P(SurlowFabrikProben, LoopWrapsToTheBlendsSecondRead)
{
    Quelle q = spieler(2, false);
    q.start(57.0f);
    const double lo = F() * double(0.1f), hi = F() * double(0.6f), X = double(0.005f) * 48000;
    int wicklungen = 0;
    // Three region lengths of samples. Laps after the first are shorter by the crossfade, so at
    // least two wraps fit.
    for (int i = 0; i < 3 * int(hi - lo); ++i) {
        const double pos = i == 0 ? lo : q.v->playPosition;
        q.eins();
        const double nach = q.v->playPosition;
        if (nach < pos) {
            // The blend before the end has already played the first X frames of the region, so the
            // loop goes on behind them and keeps the overshoot. Passing hi by 0.3 reads at lo +
            // 240.3 and leaves the position at lo + 241.3.
            ASSERT_NEAR(nach - 1, lo + X + (pos - hi), 1e-6);
            ++wicklungen;
        }
    }
    EXPECT_GE(wicklungen, 2);
    EXPECT_FALSE(q.v->released);
}

// Every mode, forwards and backwards, with the source controls at their
// extremes but a region that holds sound; a loop is still playing at the end.
TEST_P(SurlowFabrikProben, TenSecondsAtTheExtremesStayFinite)
{
    const auto& sp = murv::specs();
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int modus = 0; modus < 3; ++modus)
            for (int extrem = 0; extrem < 2; ++extrem) {
                Quelle q = spieler(modus, extrem == 1, rate);
                // Sets this whole range of rows to its lowest or highest values, taken from system
                // A's rows in the table.
                for (int i = 46; i <= 75; ++i) {
                    const auto& s = sp[size_t(murv::kSystemA + i)];
                    q.p[i] = extrem ? s.max : s.min;
                }
                // The loop above has overwritten these four rows as well, so they are set again:
                // an extreme start and end could leave no region to play.
                q.p[vr::kSampleStart] = 0.1f;
                q.p[vr::kSampleEnd] = 0.6f;
                q.p[vr::kSampleMode] = float(modus);
                q.p[vr::kSampleReverse] = float(extrem);
                q.start(extrem ? 127.0f : 0.0f, true);
                for (int i = 0; i < int(rate) * 10; ++i) {
                    float r;
                    const float l = q.eins(&r);
                    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << rate << " " << modus << " " << extrem;
                }
                if (modus == 2) {
                    EXPECT_FALSE(q.v->released) << rate << " " << extrem;
                }
            }
}

// substr(8) drops "factory:" because GoogleTest allows only letters, digits and underscores in the
// names of cases.
INSTANTIATE_TEST_SUITE_P(Fabrik, SurlowFabrikProben,
                         ::testing::Values("factory:wood", "factory:water", "factory:teeth"),
                         [](const auto& info) { return std::string(info.param).substr(8); });

} // namespace
