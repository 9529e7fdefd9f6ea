// The render's stages on short buffers: analysis, rearrangement, resynthesis
// and the phase-scale pass.
#include "MammetRenderIntern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace qivtarn;
using namespace qivtarn::mammet;
using namespace qivtarn::mammet::intern;

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;

// The phase is 0 at sample 0, so the signal starts at silence. Tests that need a loud first sample
// take kosinus instead.
std::vector<double> sinus(long n, double hz, double pegel)
{
    std::vector<double> x(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) x[size_t(i)] = pegel * std::sin(2 * kPi * hz * double(i) / kRate);
    return x;
}

// The first sample already has the full level, since cos(0) is 1. The span checks depend on this:
// a sine's silent start would move the place where the sound is found to begin.
std::vector<double> kosinus(long n, double hz, double pegel)
{
    std::vector<double> x(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) x[size_t(i)] = pegel * std::cos(2 * kPi * hz * double(i) / kRate);
    return x;
}

// Adds over the length of x, so y must be at least as long as x. A longer y is cut off without
// notice.
void addiere(std::vector<double>& x, const std::vector<double>& y)
{
    for (size_t i = 0; i < x.size(); ++i) x[i] += y[i];
}

// H is the head in samples ahead of the source and n the transform length, which the FFT built
// here must share. The null pointer means no cancel flag. EXPECT is used because a gtest ASSERT
// cannot stand in a function that returns a value.
Analyse analyse(const std::vector<double>& a, int64_t H, int64_t n, const Job& job)
{
    const mammetdsp::RFFT fft{uint64_t(n)};
    Analyse an;
    EXPECT_TRUE(analysieren(a, H, n, kRate, job, fft, nullptr, an));
    return an;
}

TEST(MammetStufen, TransformLength)
{
    // The expected lengths are even, larger than l and made of the factors 2 and 3 alone. The last
    // one is 8192 * 243 = 1990656.
    const std::pair<int64_t, int64_t> faelle[] = {{1, 2}, {7, 8}, {11, 12}, {15, 16}, {31, 32}, {1982400, 1990656}};
    for (auto [l, n] : faelle) EXPECT_EQ(transformLaenge(l), n) << l;
}

TEST(MammetAnalyse, NarrowWidthAndNeighbouringPeaks)
{
    // Exact-bin tones 3 bins apart filling the whole buffer: width 1 Hz maps
    // to 2 bins and is raised to 4, so the peaks stay apart and the ranges
    // meet at their midpoint.
    const int64_t n = 96000;
    // One bin is 48000 / 96000 = 0.5 Hz, so 1000 Hz is bin 2000 and 1001.5 Hz is bin 2003. Both
    // fall exactly on a bin and leak nothing into their neighbours.
    auto a = sinus(n, 1000.0, 0.5);
    addiere(a, sinus(n, 1001.5, 0.5));
    Job job;
    job.width = 1;
    const Analyse an = analyse(a, 0, n, job);
    EXPECT_EQ(an.w, 4);
    ASSERT_EQ(an.segs.size(), 2u);
    EXPECT_EQ(an.segs[0].peak, 2000);
    EXPECT_EQ(an.segs[1].peak, 2003);
    // Half the width of 4 on both sides gives 1998 and 2005 as outer ends. Between the peaks the
    // middle is 2001.5, so the first range ends at 2001 and the second starts at 2002, with no bin
    // shared or left out.
    EXPECT_EQ(an.segs[0].lo, 1998);
    EXPECT_EQ(an.segs[0].hi, 2001);
    EXPECT_EQ(an.segs[1].lo, 2002);
    EXPECT_EQ(an.segs[1].hi, 2005);
    EXPECT_FALSE(an.keineSegmente);

    // A lone tone at the top bin gets a band ending at n/2.
    const Analyse oben = analyse(sinus(n, 23999.5, 0.5), 0, n, job);
    ASSERT_EQ(oben.segs.size(), 1u);
    // The tone is at bin 47999, and two bins further would be 48001. The last bin of the half
    // spectrum is 48000, so the band has to be cut there.
    EXPECT_EQ(oben.segs[0].hi, n / 2);
}

TEST(MammetAnalyse, BelowTwentyHzAndSilence)
{
    const int64_t n = 192000, H = 9600;
    // The 10 Hz tone is four times as loud as the 1000 Hz one, so it would win a choice by level.
    // It must still give no segment.
    auto a = sinus(96000, 10.0, 0.8);
    addiere(a, sinus(96000, 1000.0, 0.2));
    const Analyse an = analyse(a, H, n, Job{});
    // Without this check the loop below would also pass on an empty list.
    ASSERT_FALSE(an.segs.empty());
    for (const Seg& s : an.segs) EXPECT_GE(s.freq, 20.0);

    const Analyse still = analyse(std::vector<double>(96000, 0.0), H, n, Job{});
    EXPECT_TRUE(still.segs.empty());
    EXPECT_TRUE(still.keineSegmente);
    EXPECT_EQ(still.G, 0);
    // The exact 0.0 also rules out a NaN from dividing by the zero peak of a silent spectrum.
    EXPECT_EQ(still.S, 0.0);
}

TEST(MammetAnalyse, TwoBurstsTwoGroups)
{
    const int64_t n = 192000, H = 24000;
    std::vector<double> a(72000, 0.0);
    for (long i = 0; i < 72000; ++i) {
        const double t = double(i) / kRate;
        // Two Gaussian bursts with a deviation of 5 ms: 500 Hz around 0.2 s and 3000 Hz around 1.2
        // s. Pitch therefore tells which burst a segment came from, and 1500 Hz parts the two.
        a[size_t(i)] = std::exp(-0.5 * std::pow((t - 0.2) / 0.005, 2)) * std::sin(2 * kPi * 500 * t) +
                       std::exp(-0.5 * std::pow((t - 1.2) / 0.005, 2)) * std::sin(2 * kPi * 3000 * t);
    }
    const Analyse an = analyse(a, H, n, Job{});
    EXPECT_EQ(an.G, 2);
    ASSERT_FALSE(an.segs.empty());
    for (const Seg& s : an.segs) {
        const double burst = s.group == 0 ? 0.2 : 1.2;
        // Segment times count from the start of the buffer, head included. The head is 24000 /
        // 48000 = 0.5 s, so the first burst is found near 0.7 s and becomes 0.2 s after the
        // subtraction.
        EXPECT_NEAR(s.time - double(H) / kRate, burst, 0.005) << s.freq;
        EXPECT_EQ(s.group, s.freq < 1500 ? 0 : 1);
    }
}

TEST(MammetAnalyse, Grouping)
{
    // The group starts at -1, so a segment that gruppieren passes over would show up in the
    // checks.
    auto seg = [](double t) { return Seg{0, 1, 0, 0, 0, t, -1}; };
    {
        // equal gaps stay together, chains join, a larger gap splits
        std::vector<Seg> s = {seg(0.75), seg(0.5), seg(1.0), seg(0.625)};
        // In time order the onsets are 0.5, 0.625, 0.75 and 1.0, with gaps of 0.125, 0.125 and
        // 0.25. These are exact in binary, so the first two gaps equal the limit and do not split.
        // The numbers go back to the segments in their given order.
        EXPECT_EQ(gruppieren(s, 0.125), 2);
        EXPECT_EQ(s[0].group, 0);
        EXPECT_EQ(s[1].group, 0);
        EXPECT_EQ(s[2].group, 1);
        EXPECT_EQ(s[3].group, 0);
    }
    {
        std::vector<Seg> s = {seg(2.0), seg(2.0)};
        EXPECT_EQ(gruppieren(s, 0.0), 1);
    }
    std::vector<Seg> leer;
    EXPECT_EQ(gruppieren(leer, 0.05), 0);
}

// Hand-made analysis: segments of 10 bins each on a buffer of n = 2000.
Analyse handAnalyse(std::initializer_list<std::pair<double, int32_t>> zeitGruppe, double freq0 = 1000)
{
    Analyse an;
    int64_t lo = 100;
    int32_t G = 0;
    for (auto [t, g] : zeitGruppe) {
        // Segment k covers bins 100 + 20k to 109 + 20k, which leaves ten unowned bins before the
        // next one. The frequency is made up and does not match the bin, so a test can tell which
        // of the two a rule goes by.
        an.segs.push_back(Seg{lo, lo + 9, lo + 5, freq0 + double(lo), 1.0, t, g});
        lo += 20;
        // G is the highest group number plus one, so numbers that no segment uses are counted too.
        G = std::max(G, g + 1);
    }
    an.G = G;
    an.keineSegmente = an.segs.empty();
    return an;
}

TEST(MammetUmordnung, OrderAndDraws)
{
    const int64_t n = 2000;
    {
        // one group: order 2 draws nothing, the scatter takes the first draws
        Job job;
        job.order = 2;
        job.scatter = 1;
        job.seed = 5;
        Umordnung u;
        umordnen(handAnalyse({{1.0, 0}, {1.01, 0}}), 0, kRate, n, job, {}, u);
        mammetdsp::PCG64 z(5);
        // z runs beside the generator inside umordnen, and each uniform() moves it on. The checks
        // must therefore stay in segment order. With scatter 1 the shift is the bare draw.
        EXPECT_EQ(u.shift[0], z.uniform());
        EXPECT_EQ(u.shift[1], z.uniform());
    }
    {
        Job job;
        job.order = 1;
        Umordnung u;
        umordnen(handAnalyse({{1.0, 0}, {3.0, 1}, {3.0, 1}}), 0, kRate, n, job, {}, u);
        // Order 1 reverses the groups in time: the group at 1 s goes to 3 s, a shift of +2, and
        // both segments of the group at 3 s go to 1 s, a shift of -2.
        EXPECT_DOUBLE_EQ(u.shift[0], 2.0);
        EXPECT_DOUBLE_EQ(u.shift[1], -2.0);
        EXPECT_DOUBLE_EQ(u.shift[2], -2.0);
    }
    {
        // shuffle then scatter, from one generator, repeatable
        Job job;
        job.order = 2;
        job.scatter = 0.5;
        job.seed = 77;
        const Analyse an = handAnalyse({{1.0, 0}, {2.0, 1}, {4.0, 2}, {8.0, 3}});
        Umordnung u, v;
        umordnen(an, 0, kRate, n, job, {}, u);
        umordnen(an, 0, kRate, n, job, {}, v);
        EXPECT_EQ(u.shift, v.shift);
        mammetdsp::PCG64 z(77);
        // The permutation has to be drawn before the scatter values, as umordnen does, or all
        // later draws differ. Group i takes the time of group perm[i]; with one segment per group
        // the index serves for both.
        const auto perm = z.permutation(4);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(u.shift[i], an.segs[size_t(perm[i])].time - an.segs[i].time + z.uniform() * 0.5);
    }
}

TEST(MammetUmordnung, StageB)
{
    const int64_t n = 2000;
    const auto kurve = verzoegerungsKurve(1.0, 2.0);
    // The curve rises by 1.5 s from 20 Hz to 20 kHz and stays level outside that range. A negative
    // amount turns it round, so the low end gets the delay. An amount of 0 or NaN gives an empty
    // curve.
    EXPECT_DOUBLE_EQ(kurvenWert(kurve, 20000) - kurvenWert(kurve, 20), 1.5);
    EXPECT_DOUBLE_EQ(kurvenWert(kurve, 5), 0.0);
    EXPECT_DOUBLE_EQ(kurvenWert(kurve, 30000), 1.5);
    EXPECT_TRUE(verzoegerungsKurve(0.0, 2.0).empty());
    EXPECT_TRUE(verzoegerungsKurve(NAN, 2.0).empty());
    EXPECT_DOUBLE_EQ(kurvenWert(verzoegerungsKurve(-1.0, 2.0), 20), 1.5);
    {
        // a segment below protectBelow keeps its place and gets no echo spacing
        Job job;
        // Scatter, edit, quantising and the delay curve are all on at once, so an exact shift of 0
        // shows that none of them touches the protected segment.
        job.scatter = 2;
        job.edits[0] = Edit{1.0};
        job.grid = 0.3;
        job.quantize = 1;
        // The bound goes by the segment's own frequency: 1100 is below it and 1120 above. Bin 100
        // itself would be 2400 Hz at this length and rate.
        job.protectBelow = 1105;
        job.solo = {1};
        Umordnung u;
        umordnen(handAnalyse({{1.0, 0}, {1.0, 0}, {2.0, 1}}), 0, kRate, n, job, kurve, u);
        EXPECT_EQ(u.shift[0], 0.0); // freq 1100
        EXPECT_NE(u.shift[1], 0.0); // freq 1120
        // Protection covers place and echo spacing but not the solo: group 0 is not in the solo
        // set, so its protected segment is silenced as well.
        EXPECT_EQ(u.gain[0], 0.0);
        EXPECT_EQ(u.gain[2], 1.0);
        EXPECT_EQ(u.binSpacing[100], 0.0);
        EXPECT_EQ(u.binSpacing[120], 0.25);
        EXPECT_EQ(u.binSpacing[99], 0.25);
        EXPECT_TRUE(u.owned[109]);
        EXPECT_FALSE(u.owned[110]);
        EXPECT_EQ(u.binGain[100], 0.0);
        EXPECT_EQ(u.binGain[140], 1.0);
    }
    struct Fall {
        double edit, timeAmount, grid, quantize, swing, onset, erwartet;
    };
    const Fall faelle[] = {
        {20, 1, 0, 0, 0, 1.0, 16},       {-20, 1, 0, 0, 0, 1.0, -16},      {2, 0.5, 0, 0, 0, 1.0, 1},
        {0, 0, 0, 0, 0, 1.0, 0},         {0, 1, 1, 1, 0.6, 1.0, 0.49},     {0, 1, 1, 1, 0.2, 2.2, -0.2},
        {0, 0.5, 1, 1, 0.49, 1.0, 0.245}, {0, 1, 1, 0.5, 0, 1.4, -0.2},
    };
    for (const Fall& f : faelle) {
        Job job;
        if (f.edit != 0) job.edits[0] = Edit{f.edit};
        job.timeAmount = f.timeAmount;
        job.grid = f.grid;
        job.quantize = f.quantize;
        job.swing = f.swing;
        Umordnung u;
        // head of 0.5 s: the onset is measured from the source start
        umordnen(handAnalyse({{f.onset + 0.5, 0}}), 24000, kRate, n, job, {}, u);
        EXPECT_NEAR(u.shift[0], f.erwartet, 1e-12) << f.edit << " " << f.grid << " " << f.onset;
    }
    {
        Job job;
        job.solo = {3};
        Umordnung u;
        umordnen(handAnalyse({{1, 0}, {2, 3}, {3, 4}}), 0, kRate, n, job, {}, u);
        EXPECT_EQ(u.gain, (std::vector<double>{0, 1, 0}));
        // Negative group numbers are dropped. That leaves an empty solo set, which means no solo,
        // so all groups sound. u is used again here, so the call has to replace its old content.
        job.solo = {-1};
        umordnen(handAnalyse({{1, 0}, {2, 3}}), 0, kRate, n, job, {}, u);
        EXPECT_TRUE(u.soloSet.empty());
        EXPECT_EQ(u.gain, (std::vector<double>{1, 1}));
    }
    {
        Job job;
        job.poly = 1;
        Umordnung u;
        umordnen(handAnalyse({{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}}), 0, kRate, n, job, {}, u);
        // The factors on the 0.25 s spacing are 1, 3/2, 4/3, 2 and 5/4 for groups 0 to 4. Group 5
        // starts over at 1.
        const double erwartet[] = {0.25, 0.375, 0.25 * 4 / 3, 0.5, 0.3125, 0.25};
        for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(u.binSpacing[size_t(100 + 20 * i)], erwartet[i]);
    }
    {
        // without segments every map keeps its default
        Umordnung u;
        Job job;
        job.solo = {2, 2, -3};
        umordnen(Analyse{}, 0, kRate, n, job, kurve, u);
        EXPECT_EQ(u.soloSet, (std::vector<int32_t>{2}));
        EXPECT_EQ(std::count(u.owned.begin(), u.owned.end(), 1), 0);
        EXPECT_EQ(u.binSpacing[7], 0.25);
        EXPECT_EQ(u.binGain[7], 1.0);
    }
}

Umordnung neutral(int64_t n)
{
    // With no segments the maps keep their defaults: nothing is owned or moved, and the gain is 1.
    // Resynthesis then has to give back its input.
    Umordnung u;
    umordnen(Analyse{}, 0, kRate, n, Job{}, {}, u);
    return u;
}

Resynthese resynth(const Kanaele& q, int64_t H, int64_t n, const Umordnung& u, const Job& job)
{
    const mammetdsp::RFFT fft{uint64_t(n)};
    Resynthese rs;
    EXPECT_TRUE(resynthese(q, H, n, kRate, u, job, fft, nullptr, rs));
    return rs;
}

TEST(MammetResynthese, RestShiftLimiterAndFades)
{
    const int64_t n = 240000, H = 24000, N = 24000;
    // loud at both ends, so the span is the source plus 10 ms and 50 ms
    std::vector<double> q = kosinus(N, 440, 0.5);
    addiere(q, kosinus(N, 3000, 0.1));
    const Resynthese basis = resynth({q}, H, n, neutral(n), Job{});
    // The span opens 480 samples ahead of the source, so index 480 of the result is source sample
    // 0. It holds 480 + 24000 + 2399 samples.
    ASSERT_EQ(basis.start, H - 480);
    ASSERT_EQ(int64_t(basis.kanaele[0].size()), N + 480 + 2399);
    EXPECT_NEAR(basis.M, 0.6, 0.01);
    for (int64_t i = 0; i < N; ++i) EXPECT_NEAR(basis.kanaele[0][size_t(480 + i)], q[size_t(i)], 1e-9);

    Job job;
    // rest takes level from bins that no segment owns. Here that is all of them, so 0.5 halves the
    // whole signal and 1 leaves silence. The length stays the same even then.
    job.rest = 0.5;
    const Resynthese halb = resynth({q}, H, n, neutral(n), job);
    ASSERT_EQ(halb.kanaele[0].size(), basis.kanaele[0].size());
    for (size_t i = 0; i < halb.kanaele[0].size(); ++i) EXPECT_NEAR(halb.kanaele[0][i], 0.5 * basis.kanaele[0][i], 1e-9);
    job.rest = 1;
    const Resynthese leer = resynth({q}, H, n, neutral(n), job);
    EXPECT_EQ(leer.M, 0.0);
    EXPECT_EQ(int64_t(leer.kanaele[0].size()), N + 480 + 2399);

    // every bin moved 3 s later: the span reaches the new place
    Umordnung spaet = neutral(n);
    std::fill(spaet.binShift.begin(), spaet.binShift.end(), 3.0);
    const Resynthese weit = resynth({q}, H, n, spaet, Job{});
    EXPECT_GE(int64_t(weit.kanaele[0].size()), 3 * kRate + N);
    double spitze = 0;
    for (size_t i = 0; i < weit.kanaele[0].size(); ++i)
        if (std::fabs(weit.kanaele[0][i]) > 0.3) spitze = double(i);
    // The span still starts at the old place, so the last loud sample lies the full 144000 samples
    // later, near index 168480.
    EXPECT_NEAR(spitze, 480 + 3 * kRate + N, 600);

    // peak 2 is scaled by 0.49, a stereo pair shares the scale
    std::vector<double> laut = q, leise = q;
    for (double& v : laut) v *= 2 / 0.6;
    const Resynthese lim = resynth({laut, leise}, H, n, neutral(n), Job{});
    EXPECT_GT(lim.M, 1.5);
    // M is the peak before limiting, taken over both channels. With a peak of 2 the scale is 0.98
    // / 2 = 0.49, and the quiet channel gets it too, which keeps the stereo balance.
    const double g = 0.98 / lim.M;
    for (int64_t i = 480; i < N; i += 97) {
        EXPECT_NEAR(lim.kanaele[0][size_t(480 + i)], g * laut[size_t(i)], 1e-9);
        EXPECT_NEAR(lim.kanaele[1][size_t(480 + i)], g * leise[size_t(i)], 1e-9);
    }
}

TEST(MammetResynthese, PeakHalfKeptAndShortSpans)
{
    {
        const int64_t n = 120000, H = 24000;
        const std::vector<double> q = sinus(24000, 1000, 0.5);
        const Resynthese rs = resynth({q}, H, n, neutral(n), Job{});
        EXPECT_NEAR(rs.M, 0.5, 1e-6);
        // 1000 Hz has a period of 48 samples, so sample 12 is the crest at 0.5. It comes back
        // unscaled, as a peak this low needs no limiting. Subtracting rs.start turns the buffer
        // position into an index of the span.
        EXPECT_NEAR(rs.kanaele[0][size_t(H + 12 - rs.start)], q[12], 1e-9);
    }
    // 8 samples: no fades; 10 samples: the outermost become 0
    for (int64_t L : {8, 10}) {
        std::vector<double> q(static_cast<size_t>(L));
        for (int64_t i = 0; i < L; ++i) q[size_t(i)] = 0.3 + 0.01 * double(i);
        // The source fills the buffer with no head or tail, so the span cannot reach beyond it and
        // stays at L samples.
        const Resynthese rs = resynth({q}, 0, L, neutral(L), Job{});
        ASSERT_EQ(int64_t(rs.kanaele[0].size()), L);
        if (L == 8) {
            for (int64_t i = 0; i < L; ++i) EXPECT_NEAR(rs.kanaele[0][size_t(i)], q[size_t(i)], 1e-12);
        } else {
            EXPECT_EQ(rs.kanaele[0][0], 0.0);
            EXPECT_EQ(rs.kanaele[0][9], 0.0);
            // The second sample is already whole, so the fade at 10 samples is one sample long.
            EXPECT_NEAR(rs.kanaele[0][1], q[1], 1e-12);
        }
    }
}

TEST(MammetResynthese, CancelAfterChannel)
{
    const int64_t n = 4800;
    const mammetdsp::RFFT fft{uint64_t(n)};
    // The flag is set before the calls, so both stages must see it and return false.
    std::atomic<bool> abbruch{true};
    Resynthese rs;
    EXPECT_FALSE(resynthese({sinus(1000, 500, 0.5), sinus(1000, 500, 0.5)}, 100, n, kRate, neutral(n), Job{}, fft,
                            &abbruch, rs));
    Analyse an;
    EXPECT_FALSE(analysieren(sinus(1000, 500, 0.5), 100, n, kRate, Job{}, fft, &abbruch, an));
}

TEST(MammetResynthese, PhaseScale)
{
    for (long L : {4001L, 4000L}) {
        std::vector<double> x = sinus(L, 700, 0.4);
        addiere(x, sinus(L, 2500, 0.2));
        // The decay makes the signal lopsided in time, so its phases are far from zero. The odd
        // and the even length end their half spectra differently, and both have 2001 bins.
        for (long i = 0; i < L; ++i) x[size_t(i)] *= std::exp(-double(i) / 1500);
        Kanaele k = {x};
        phasenSkala(k, 1.0);
        for (long i = 0; i < L; ++i) EXPECT_NEAR(k[0][size_t(i)], x[size_t(i)], 1e-9);
        // phasenSkala works in place, so the channel is filled again before the next pass.
        k = {x};
        phasenSkala(k, 0.0);
        const mammetdsp::RFFT fft{uint64_t(L)};
        std::vector<mammetdsp::Komplex> Z(size_t(L / 2 + 1)), Q(size_t(L / 2 + 1));
        fft.vor(k[0].data(), Z.data());
        fft.vor(x.data(), Q.data());
        for (size_t j = 0; j < Z.size(); ++j) {
            // Scale 0 turns all phases to zero and keeps the magnitudes. The spectrum is then real
            // and equals the magnitude of the input's, measured at the signal's own length.
            EXPECT_NEAR(Z[j].imag(), 0.0, 1e-9);
            EXPECT_NEAR(Z[j].real(), std::abs(Q[j]), 1e-9);
        }
    }
}

} // namespace
