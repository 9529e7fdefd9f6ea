// The weight and post stages on buffers the Drubb engine rendered.
#include "DrubbStufen.h"
#include "Hilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

using qivtarn::drubbgewicht::Stufe;
using drubbtest::an;
using drubbtest::Engine;
using drubbtest::Stereo;

// 1 s of a bright held note with some width.
const Stereo& quelle()
{
    // Rendered once, on the first call, and then shared by the tests. The reference is const, so a
    // test that processes the audio has to work on a copy.
    static const Stereo s = [] {
        Engine e;
        e.setze("y_shape", 67);
        e.setze("y_width", 40);
        e.setze("y_sub", 30);
        e->note(an(36), 0);
        Stereo t;
        drubbtest::rendere(e.e, t, 48000);
        return t;
    }();
    return s;
}

// Runs a copy of the source through the stage in blocks of 512 and moves the beat along with it:
// at 120 BPM one block is 512 * 120 / 60 / 48000, about 0.0213 beats. The last block has only 384
// frames. Pass st to inspect the stage afterwards; with null a fresh local one is used, so calls
// do not influence each other.
Stereo gewichte(const float w[6], double tempo = 120, bool spielt = true, Stufe* st = nullptr)
{
    Stufe eigen;
    Stufe& s = st ? *st : eigen;
    Stereo b = quelle();
    double beat = 0;
    for (size_t i = 0; i < b.l.size(); i += 512) {
        const int n = int(std::min<size_t>(512, b.l.size() - i));
        s.verarbeite(b.l.data() + i, b.r.data() + i, n, w, beat, tempo, spielt);
        beat += n * tempo / 60 / 48000;
    }
    return b;
}

TEST(DrubbGewicht, InfoRows)
{
    // The order of this list is also the order of the six values in the weight arrays of the other
    // tests: split first, pump last.
    const char* ids[6] = {"wt_split", "wt_reese", "wt_grit", "wt_comp", "wt_punch", "wt_pump"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(qivtarn::drubbgewicht::kInfo[i].id, ids[i]);
    EXPECT_STREQ(qivtarn::drubbgewicht::kInfo[4].label, "Weight Punch");
}

TEST(DrubbGewicht, DefaultsPunchOrSplitAloneLeaveTheAudioBitExact)
{
    // Here the four weights other than split and punch are 0. The comparison is exact, not within
    // a tolerance, because a sleeping stage must not touch the samples.
    const float faelle[][6] = {{120, 0, 0, 0, 30, 0}, {120, 0, 0, 0, 100, 0}, {250, 0, 0, 0, 30, 0}};
    for (const auto& w : faelle) {
        Stufe s;
        const Stereo b = gewichte(w, 120, true, &s);
        EXPECT_EQ(b.l, quelle().l);
        EXPECT_EQ(b.r, quelle().r);
        EXPECT_TRUE(s.schlaeft());
    }
    // Switched off again, it is bit-exact once its fade-out is over.
    Stufe s;
    const float an[6] = {120, 50, 50, 50, 30, 0}, aus[6] = {120, 0, 0, 0, 30, 0};
    Stereo b = quelle();
    s.verarbeite(b.l.data(), b.r.data(), 4800, an, 0, 120, false);
    // This block of 480 frames gives the fade-out room to finish, so the exact comparison can
    // start at frame 5280.
    s.verarbeite(b.l.data() + 4800, b.r.data() + 4800, 480, aus, 0, 120, false);
    s.verarbeite(b.l.data() + 5280, b.r.data() + 5280, 4800, aus, 0, 120, false);
    EXPECT_TRUE(s.schlaeft());
    EXPECT_TRUE(std::equal(b.l.begin() + 5280, b.l.begin() + 10080, quelle().l.begin() + 5280));
    // Shows that the stage really was at work in the first 4800 frames; otherwise the equality
    // above would prove nothing.
    EXPECT_FALSE(std::equal(b.l.begin(), b.l.begin() + 4800, quelle().l.begin()));
}

TEST(DrubbGewicht, Taps)
{
    Stufe s;
    const double* h = s.taps();
    // A sum of 1 leaves a constant signal at its level, and the mirror symmetry delays all
    // frequencies equally. The centre tap is number 11, so each pass delays by 11 samples at the
    // doubled rate; up and down together make 22 there, or 11 at the normal rate.
    EXPECT_NEAR(std::accumulate(h, h + 23, 0.0), 1.0, 1e-12);
    for (int i = 0; i < 23; ++i) EXPECT_NEAR(h[i], h[22 - i], 1e-15) << i;
    EXPECT_NEAR(h[0], 0.0, 1e-15);
    EXPECT_NEAR(h[22], 0.0, 1e-15);
    EXPECT_GT(h[11], 0.4);
}

TEST(DrubbGewicht, GritDriveAndAmount)
{
    double d, m;
    Stufe::gritWerte(0.25, d, m);
    // The values fit a drive of 1 + 19 * a * a: 0.25 gives 1 + 19 * 0.0625 = 2.1875 and 1.0 gives
    // 20. The second result fits 4 * a capped at 1, so 0.1 gives 0.4.
    EXPECT_DOUBLE_EQ(d, 2.1875);
    EXPECT_EQ(m, 1.0);
    Stufe::gritWerte(1.0, d, m);
    EXPECT_EQ(d, 20.0);
    Stufe::gritWerte(0.1, d, m);
    EXPECT_DOUBLE_EQ(m, 0.4);
    // Amount 0 passes a band-limited signal through the 2x filters unchanged
    // apart from their delay of 11 samples.
    Stufe s;
    Stufe::Os os{};
    std::vector<double> aus;
    for (int i = 0; i < 400; ++i) aus.push_back(s.grit(os, std::sin(0.05 * i), 5, 0));
    // The first 100 outputs are left out so that the filter histories are full before anything is
    // compared.
    for (int i = 100; i < 400; ++i) EXPECT_NEAR(aus[size_t(i)], std::sin(0.05 * (i - 11)), 2e-3) << i;
}

TEST(DrubbGewicht, SplitIsLimitedTo60To250)
{
    // Reese and grit are turned up because split alone does not change the audio. Array e, with a
    // split inside the range, shows that the value matters at all; without it the two equalities
    // would also hold for a stage that ignored split.
    const float a[6] = {30, 40, 30, 0, 30, 0}, b[6] = {60, 40, 30, 0, 30, 0}, c[6] = {400, 40, 30, 0, 30, 0},
                d[6] = {250, 40, 30, 0, 30, 0}, e[6] = {100, 40, 30, 0, 30, 0};
    EXPECT_EQ(gewichte(a).l, gewichte(b).l);
    EXPECT_EQ(gewichte(c).l, gewichte(d).l);
    EXPECT_NE(gewichte(e).l, gewichte(b).l);
}

TEST(DrubbGewicht, PumpDipsOnTheBeatOnlyWhilePlaying)
{
    // The first argument is the time since the beat in seconds. At full depth and 120 BPM the gain
    // falls in a straight line from 1 to 0.1 within 4 ms and needs another 225 ms to return: half
    // way, after 112.5 ms, it is 0.55 again.
    EXPECT_EQ(Stufe::pumpZiel(0, 1, 120), 1.0);
    EXPECT_NEAR(Stufe::pumpZiel(0.002, 1, 120), 0.55, 1e-12);
    EXPECT_NEAR(Stufe::pumpZiel(0.004, 1, 120), 0.1, 1e-12);
    EXPECT_NEAR(Stufe::pumpZiel(0.004 + 0.1125, 1, 120), 0.55, 1e-12);
    EXPECT_EQ(Stufe::pumpZiel(0.004 + 0.225, 1, 120), 1.0);
    EXPECT_EQ(Stufe::pumpZiel(0.4, 1, 120), 1.0);
    const float w[6] = {120, 0, 0, 0, 30, 100};
    Stereo b = quelle();
    Stufe s;
    // Block starting on a beat: 4 ms in, the smoothed gain has followed the dip.
    s.verarbeite(b.l.data(), b.r.data(), 192, w, 3.0, 120, true);
    EXPECT_LT(s.pumpe(), 0.5);
    // Continues exactly where the first block ended; one beat is 24000 frames here. The dip ends
    // 229 ms after the beat, at frame 10992, and these 11000 frames run to 11192.
    s.verarbeite(b.l.data() + 192, b.r.data() + 192, 11000, w, 3.0 + 192 / 24000.0, 120, true);
    EXPECT_NEAR(s.pumpe(), 1.0, 1e-3);
    // A fresh stage with the transport stopped. The 20 blocks start on a beat, so a dip would show
    // if the position alone triggered it.
    Stufe t;
    for (int k = 0; k < 20; ++k) {
        t.verarbeite(b.l.data() + 512 * k, b.r.data() + 512 * k, 512, w, 0.0 + k * 512 / 24000.0, 120, false);
        EXPECT_EQ(t.pumpe(), 1.0);
    }
}

TEST(DrubbGewicht, LimiterHoldsFullScaleAt082)
{
    std::vector<float> l(9600), r(9600);
    for (size_t i = 0; i < l.size(); ++i) {
        l[i] = float(std::sin(0.13 * double(i)));
        // A single full-scale sample in the right channel checks that the limiter also catches a
        // sudden peak and not only a steady tone.
        r[i] = i == 7000 ? 1.0f : float(std::sin(0.11 * double(i)));
    }
    // A little reese wakes the stage; with that weight at 0 as well it would sleep and the limiter
    // would not run.
    const float w[6] = {120, 10, 0, 0, 30, 0};
    Stufe s;
    s.verarbeite(l.data(), r.data(), 9600, w, 0, 120, false);
    // The first 480 frames are skipped because the stage is still fading in. The bound lies
    // slightly above 0.82 to allow for float rounding.
    for (size_t i = 480; i < l.size(); ++i) {
        ASSERT_LE(std::fabs(l[i]), 0.8200001f) << i;
        ASSERT_LE(std::fabs(r[i]), 0.8200001f) << i;
    }
}

TEST(DrubbGewicht, EverythingOnStaysFiniteAndBounded)
{
    const float w[6] = {180, 100, 100, 100, 100, 100};
    const Stereo b = gewichte(w);
    for (size_t i = 0; i < b.l.size(); ++i) {
        ASSERT_TRUE(std::isfinite(b.l[i]));
        ASSERT_LE(std::fabs(b.l[i]), 1.0f);
    }
}

using Post = qivtarn::drubbpost::Stufe;

TEST(DrubbPost, FadesInOver480Samples)
{
    // A Nyquist-rate square through a 20 Hz low-pass: what comes out is the
    // dry part of the fade.
    std::vector<float> l(960), r(960), c(960, 20), d(960, 2), f(960, 0);
    for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = i % 2 ? -0.5f : 0.5f;
    Post s;
    s.verarbeite(l.data(), r.data(), 960, true, c.data(), d.data(), f.data());
    // The first sample is already one step into the fade, so 479/480 of the dry signal is left.
    // Sample 239 has made 240 of 480 steps, which halves 0.5 to 0.25, and by sample 600 the dry
    // part is gone.
    EXPECT_NEAR(std::fabs(l[0]), 0.5 * (1 - 1.0 / 480), 2e-3);
    EXPECT_NEAR(std::fabs(l[239]), 0.25, 2e-3);
    EXPECT_LT(std::fabs(l[600]), 2e-3);
    EXPECT_FALSE(s.schlaeft());
    // Off: it fades out and sleeps, and then passes the audio untouched.
    std::vector<float> x(960, 0.3f), y(960, 0.3f);
    // The first 480 samples may change while the stage fades out. Only the second half, processed
    // asleep, has to keep its exact value.
    s.verarbeite(x.data(), y.data(), 480, false, c.data(), d.data(), f.data());
    s.verarbeite(x.data() + 480, y.data() + 480, 480, false, c.data(), d.data(), f.data());
    EXPECT_TRUE(s.schlaeft());
    for (size_t i = 480; i < 960; ++i) ASSERT_EQ(x[i], 0.3f);
}

TEST(DrubbPost, CutoffBelow20ActsAs20AndSlope0LeavesStageTwo)
{
    const Stereo& q = quelle();
    // Filters the first 4800 samples of the source with constant settings. The stage is passed in
    // by the caller, so its filter state can be read, or carried into another run, afterwards.
    auto lauf = [&](float cut, float flanke, Post& s) {
        std::vector<float> l(q.l.begin(), q.l.begin() + 4800), r(q.r.begin(), q.r.begin() + 4800);
        std::vector<float> c(4800, cut), d(4800, 0.5f), f(4800, flanke);
        s.verarbeite(l.data(), r.data(), 4800, true, c.data(), d.data(), f.data());
        return l;
    };
    Post a, b, c;
    EXPECT_EQ(lauf(5, 0, a), lauf(20, 0, b));
    EXPECT_EQ(a.zweite(0)[0], 0.0);
    EXPECT_EQ(a.zweite(1)[1], 0.0);
    lauf(800, 1, c);
    const double s1 = c.zweite(0)[0], s2 = c.zweite(0)[1];
    // Guards the comparison below: if the second stage had stayed at 0, finding it unchanged would
    // say nothing.
    EXPECT_NE(s1, 0.0);
    lauf(800, 0, c);
    // With slope 0 the second stage is skipped, not cleared, so the state left by the slope 1 run
    // is still there to the last bit.
    EXPECT_EQ(c.zweite(0)[0], s1);
    EXPECT_EQ(c.zweite(0)[1], s2);
}

} // namespace
