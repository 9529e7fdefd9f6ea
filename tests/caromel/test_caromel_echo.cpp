// Caromel's echo network through the engine's factory: tap times, reversed
// taps, freeze, duck, drive, feedback and a pitched tap, on clicks, sines and
// noise.
#include "Allokzaehler.h"
#include "CaromelEffekt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Single precision on purpose, since the test signals are computed in float like the audio buffers
// they fill.
constexpr float kPi = 3.14159265358979f;

// An engine with its echo heard alone on top of the dry signal: Mix 100 %,
// Output 0 dB, Spread 0, Feedback 0 unless a case says otherwise.
struct Echo {
    std::unique_ptr<caromel::CaromelEffekt> e = caromel::macheCaromel();
    double tempo = 120;
    std::vector<float> aus;

    // The fixed values are set first and the caller's pairs after them, so a case can override any
    // of them; {11, 40} wins over the 0 set here. leeren() comes last, once every parameter has
    // its value.
    explicit Echo(std::initializer_list<std::pair<int, float>> werte)
    {
        e->setzeParam(2, 0.0f);
        e->setzeParam(11, 0.0f);
        e->setzeParam(12, 0.0f);
        e->setzeParam(19, 100.0f);
        for (auto [i, v] : werte)
            e->setzeParam(i, v);
        e->leeren();
    }
    // Only a bare pointer is passed on, without a length, so the vector must hold as many points
    // as the lane has: eight for the echo lanes 5 and 6 used here.
    void lane(int c, std::vector<float> v) { e->setzeKurve(c, v.data()); }
    // Renders whole blocks of 64 and appends the left channel to aus, so n is rounded up: 198000
    // samples become 3094 blocks or 198016. The source is asked for absolute sample numbers
    // counted from aus.size(), which lets several calls in a row continue one timeline.
    void spiele(int64_t n, const std::function<float(int64_t)>& quelle, bool zaehlen = false)
    {
        const int block = 64;
        float l[block], r[block];
        for (int64_t f = 0; f < n; f += block) {
            const int64_t t0 = int64_t(aus.size());
            for (int i = 0; i < block; ++i)
                l[i] = r[i] = quelle(t0 + i);
            e->setzeSongzeit(false, tempo, 0, 4);
            // The counter is armed around rechne() alone. The growth of aus and the call of the
            // source may allocate, and would spoil the count if they fell inside.
            if (zaehlen)
                qiv::allokzaehler::scharf();
            e->rechne(l, r, block);
            if (zaehlen)
                qiv::allokzaehler::ab();
            aus.insert(aus.end(), l, l + block);
        }
    }
};

// Hashes the sample number instead of keeping a generator state, so the same index gives the same
// value in every run. The low 16 bits map 0 to -0.3 and 65535 to +0.3.
float rauschen(int64_t i)
{
    uint32_t h = uint32_t(i) * 2654435761u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (float(h & 0xffff) / 65535.0f - 0.5f) * 0.6f;
}

TEST(CaromelEcho, DelayTimeFollowsTempoAndIsLimited)
{
    struct Fall { float zeit; double tempo; float samples; };
    // At 48000 Hz a beat at 120 BPM is 24000 samples, so 8 means one beat and 5 half a beat; 0 at
    // 300 BPM is an eighth of 9600. Setting 11 is two beats, which at 20 BPM would be 288000, so
    // that row expects the upper limit instead.
    for (const Fall& f : {Fall{8, 120, 24000.0f}, Fall{0, 300, 1200.0f}, Fall{11, 20, 160689.234f}, Fall{5, 120, 12000.0f}}) {
        Echo x({{10, f.zeit}});
        x.tempo = f.tempo;
        x.spiele(64, [](int64_t) { return 0.0f; });
        EXPECT_FLOAT_EQ(x.e->echoZeit(), f.samples) << f.zeit << " at " << f.tempo;
    }
}

// After a change of Time or tempo the echo time glides onto its new target
// and lands on it, at long times as at short ones.
TEST(CaromelEcho, DelayTimeLandsOnItsTargetAfterAChange)
{
    struct Fall { float zeit; double tempo, tempoNeu; float soll; int64_t samples; };
    for (const Fall& f : {Fall{11, 40, 39, float(2.0 * 60.0 / 39.0 * 48000.0), 160000},
                          Fall{8, 120, 115, float(60.0 / 115.0 * 48000.0), 60000},
                          Fall{10, 40, 41, float(1.5 * 60.0 / 41.0 * 48000.0), 120000}}) {
        Echo x({{10, f.zeit}});
        x.tempo = f.tempo;
        // This block settles the echo on the old tempo. Without it the new tempo would be the
        // first one the engine sees and there would be no change to glide through.
        x.spiele(64, [](int64_t) { return 0.0f; });
        x.tempo = f.tempoNeu;
        x.spiele(f.samples, [](int64_t) { return 0.0f; });
        // Float equality allows only a few rounding steps, so a glide that creeps towards the
        // target but stops short of it fails. The first row moves from 144000 to about 147692.3
        // samples.
        EXPECT_FLOAT_EQ(x.e->echoZeit(), f.soll) << f.zeit << " at " << f.tempo << " to " << f.tempoNeu;
    }
}

TEST(CaromelEcho, EightTapsLandOnWholeBeatsSampleExact)
{
    Echo x({{10, 8}, {18, 8}});
    x.lane(6, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    // 4000 is 62 blocks and 32 samples, so the click falls in the middle of a block and an echo
    // rounded to block borders would show.
    const int64_t klick = 4000;
    x.spiele(klick + 8 * 24000 + 2000, [&](int64_t i) { return i == klick ? 1.0f : 0.0f; });
    // The saturation's curve bends even a half-scale echo a little.
    const float soll = 0.5f * (0.25f + 27.0f) / (9.0f * 0.25f + 27.0f);
    // Starts one sample after the click, because the dry click itself passes at full level and its
    // distance of 0 would count as a tap.
    for (int64_t i = klick + 1; i < int64_t(x.aus.size()); ++i) {
        const bool tap = (i - klick) % 24000 == 0;
        if (tap)
            EXPECT_NEAR(x.aus[i], soll, 1e-4f) << "echo " << (i - klick) / 24000;
        else
            ASSERT_NEAR(x.aus[i], 0.0f, 1e-6f) << i;
    }
}

TEST(CaromelEcho, RevReversesTheTapsInTheirOrder)
{
    struct Fall { float taps, rev; std::vector<int> rueck; };
    // Half of 4 taps is two, taken from the odd indices first: 1 and 3. Half of 3 is 1.5, which
    // counts as two: 1, then 0 once the odd ones are used up. The lookup below compares membership
    // only, not the order in the list.
    for (const Fall& f : {Fall{4, 50, {1, 3}}, Fall{4, 100, {0, 1, 2, 3}}, Fall{3, 50, {1, 0}}, Fall{8, 25, {1, 3}}, Fall{8, 0, {}}}) {
        Echo x({{18, f.taps}, {15, f.rev}});
        x.spiele(64, [](int64_t) { return 0.0f; });
        // Runs over all eight taps even when fewer are in use, so the unused ones must report 0.
        for (int k = 0; k < 8; ++k) {
            const bool soll = std::find(f.rueck.begin(), f.rueck.end(), k) != f.rueck.end();
            EXPECT_EQ(x.e->tapRevZiel(k), soll ? 1.0f : 0.0f) << "taps " << f.taps << " rev " << f.rev << " tap " << k;
        }
    }
    // A reversed second echo plays a rising ramp falling.
    Echo x({{10, 8}, {18, 2}, {15, 50}});
    x.lane(6, {0, 1, 0, 0, 0, 0, 0, 0});
    // The ramp climbs from 0.2 to 0.8 over one beat. With the first tap muted, its only echo comes
    // two beats later, from 96000 to 120000; the count below leaves out 2000 samples at the start
    // and 4000 at the end.
    x.spiele(3 * 48000, [](int64_t i) { return (i >= 48000 && i < 72000) ? 0.2f + float(i - 48000) / 40000.0f : 0.0f; });
    int fallend = 0, steigend = 0;
    for (int64_t i = 48000 + 48000 + 2000; i < 48000 + 48000 + 20000; ++i)
        (x.aus[i] < x.aus[i - 1] ? fallend : steigend)++;
    // The floor of 1 keeps a silent output, with nothing falling and nothing rising, from passing.
    EXPECT_GT(fallend, 10 * std::max(steigend, 1));
}

TEST(CaromelEcho, FreezeLoopsOneDelayTimeAndDecaysWhenReleased)
{
    Echo x({{10, 8}, {18, 1}, {11, 40}});
    x.lane(6, {1, 0, 0, 0, 0, 0, 0, 0});
    x.spiele(48000, rauschen);
    x.e->setzeParam(17, 1);
    // Eight loop lengths of silent input, so the last two loops compared below come from the
    // frozen content and not from fresh noise.
    x.spiele(4 * 48000, [](int64_t) { return 0.0f; });
    EXPECT_EQ(x.e->freezeLaenge(), 24000);
    const int64_t a = int64_t(x.aus.size()) - 24000;
    double energie = 0;
    for (int64_t i = a; i < a + 24000; ++i) {
        ASSERT_NEAR(x.aus[i], x.aus[i - 24000], 1e-4f) << i;
        energie += double(x.aus[i]) * x.aus[i];
    }
    // Silence would also repeat perfectly; this demands that the loop really sounds.
    EXPECT_GT(energie, 100.0);
    x.e->setzeParam(17, 0);
    // Ten delay times at 40 % feedback leave roughly 0.4 to the tenth, about 0.0001 of the
    // amplitude, far below the bound on the energy.
    x.spiele(10 * 24000, [](int64_t) { return 0.0f; });
    double spaet = 0;
    for (int64_t i = int64_t(x.aus.size()) - 24000; i < int64_t(x.aus.size()); ++i)
        spaet += double(x.aus[i]) * x.aus[i];
    EXPECT_LT(spaet, energie * 1e-3);
    EXPECT_EQ(x.e->freezeLaenge(), 0);
}

TEST(CaromelEcho, DuckSilencesTheEchoUnderLoudInput)
{
    Echo x({{10, 2}, {16, 100}});
    x.spiele(48000, [](int64_t i) { return 0.4f * std::sin(2 * kPi * 300 * float(i) / 48000); });
    // Mix 100 % and a live slice stage: what is heard beyond the dry input is the echo.
    for (int64_t i = 24000; i < 48000; ++i)
        ASSERT_NEAR(x.aus[i], 0.4f * std::sin(2 * kPi * 300 * float(i) / 48000), 1e-5f) << i;
    // The same run without ducking must differ clearly from the dry sine, otherwise the match
    // above would prove only that no echo was there.
    Echo ohne({{10, 2}});
    ohne.spiele(48000, [](int64_t i) { return 0.4f * std::sin(2 * kPi * 300 * float(i) / 48000); });
    float abw = 0;
    for (int64_t i = 24000; i < 48000; ++i)
        abw = std::max(abw, std::fabs(ohne.aus[i] - 0.4f * std::sin(2 * kPi * 300 * float(i) / 48000)));
    EXPECT_GT(abw, 0.1f);
}

TEST(CaromelEcho, FullDriveOnATapSumOfOneGivesAFifthOfTheEchoMix)
{
    // A held step of 1.0 at tap level 1 keeps the drive's input constant, so its curve is read at
    // one point: 0.2 from the drive, halved by Mix 50 % to 0.1.
    Echo x({{10, 8}, {18, 1}, {13, 100}, {19, 50}});
    x.lane(6, {1, 0, 0, 0, 0, 0, 0, 0});
    x.spiele(60000, [](int64_t i) { return i < 30000 ? 1.0f : 0.0f; });
    // The input is silent from 30000; the line still holds the step 24000 back.
    for (int64_t i = 40000; i < 54000; ++i)
        ASSERT_NEAR(x.aus[i], 0.2f * 0.5f, 1e-5f) << i;
}

TEST(CaromelEcho, FullFeedbackOnEightTapsStaysBoundedForAMinute)
{
    Echo x({{10, 3}, {18, 8}, {11, 95}, {19, 100}, {14, 100}});
    x.lane(6, {1, 1, 1, 1, 1, 1, 1, 1});
    x.spiele(60 * 48000, [](int64_t i) { return i < 48000 ? rauschen(i) * 1.5f : 0.0f; });
    float spitze = 0;
    double spaet = 0;
    // The noise ends at 48000, so everything measured from here on is the network feeding itself.
    for (int64_t i = 48000; i < int64_t(x.aus.size()); ++i) {
        ASSERT_TRUE(std::isfinite(x.aus[i]));
        spitze = std::max(spitze, std::fabs(x.aus[i]));
        if (i >= int64_t(x.aus.size()) - 48000)
            spaet += double(x.aus[i]) * x.aus[i];
    }
    EXPECT_LT(spitze, 1.0f);
    EXPECT_LT(spaet / 48000, 0.25); // no build-up towards the clip
}

// Frequency of a stretch by interpolated upward zero crossings.
double frequenz(const std::vector<float>& v, int64_t a, int64_t b)
{
    double erst = -1, letzt = -1;
    int n = 0;
    for (int64_t i = a + 1; i < b; ++i)
        if (v[i - 1] < 0 && v[i] >= 0) {
            // Places the crossing between the two samples by a straight line: -0.1 followed by 0.3
            // crosses a quarter of the way. The divisor can't be zero, as the left value is below
            // zero and the right one isn't.
            const double t = double(i - 1) + v[i - 1] / (v[i - 1] - v[i]);
            if (erst < 0)
                erst = t;
            else
                ++n;
            letzt = t;
        }
    // The first crossing only sets the start, so n counts whole periods. With fewer than two
    // crossings the result is 0, which the caller's logarithm turns into a failed comparison.
    return n > 0 ? 48000.0 * n / (letzt - erst) : 0.0;
}

TEST(CaromelEcho, PitchedTapSoundsAtTheKeysFifth)
{
    Echo x({{10, 8}, {18, 1}});
    const float dur[] = {200, 400, 500, 700, 900, 1100, 1200};
    x.e->setzeTonart(60, dur, 7, 0);
    // 0.5 is no shift and each fourteenth is one scale step, so four steps up reach the fourth
    // entry of dur, 700 cents. From 220 Hz that gives 329.628 Hz.
    x.lane(5, {0.5f + 4.0f / 14.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    x.lane(6, {1, 0, 0, 0, 0, 0, 0, 0});
    x.spiele(72000, [](int64_t i) { return i < 48000 ? 0.3f * std::sin(2 * kPi * 220 * float(i) / 48000) : 0.0f; });
    // The dry sine stops at 48000 and its echo lasts until 72000, so this window holds the shifted
    // tap alone.
    const double f = frequenz(x.aus, 50000, 70000);
    EXPECT_NEAR(1200.0 * std::log2(f / 329.628), 0.0, 10.0) << f;
}

TEST(CaromelEcho, PitchedTapsWithFeedbackAndFreezeAllocateNothing)
{
    Echo x({{10, 4}, {18, 8}, {11, 80}, {14, 60}, {15, 50}});
    x.lane(5, {0.6f, 0.3f, 0.8f, 0.2f, 0.9f, 0.1f, 0.7f, 0.4f});
    x.lane(6, {1, 1, 1, 1, 1, 1, 1, 1});
    const float dur[] = {200, 400, 500, 700, 900, 1100, 1200};
    x.e->setzeTonart(60, dur, 7, 0);
    // Plays uncounted first, so the count covers running audio and not the first blocks after
    // setup.
    x.spiele(4800, rauschen);
    qiv::allokzaehler::zuruecksetzen();
    x.spiele(48000, [](int64_t i) { return 0.3f * std::sin(2 * kPi * 196 * float(i) / 48000); }, true);
    x.e->setzeParam(17, 1);
    x.spiele(48000, rauschen, true);
    EXPECT_EQ(qiv::allokzaehler::anzahl(), 0u) << qiv::allokzaehler::ersteGroesse();
    // A count of zero means something only if the counter is in effect.
    EXPECT_TRUE(qiv::allokzaehler::wirkt());
}

} // namespace
