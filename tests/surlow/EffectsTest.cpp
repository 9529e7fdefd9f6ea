// The send effects driven as the engine drives them: prepared at a rate,
// controlled from a value vector and processed sample by sample.
#include "Effects.h"
#include "Programme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kTime = 17, kSync = 18, kFeedback = 19, kHp = 20, kLp = 21, kPingPong = 22,
              kDelayReturn = 23, kToReverb = 24, kRoom = 26, kReverbReturn = 29, kMaster = 30;

struct Fx {
    murv::Werte w = murv::factory(0);
    std::unique_ptr<murv::Effects> e = std::make_unique<murv::Effects>();
    explicit Fx(double rate = 48000.0) { e->prepare(rate); }
};

TEST(SurlowEffekte, SyncedQuarterAt120BpmIsHalfASecond)
{
    Fx f;
    f.w[kSync] = 2; // "1/4"
    f.e->control(f.w, 120.0, 0, 0);
    EXPECT_FLOAT_EQ(f.e->delayTime(), 24000.0f);
    // Free times are limited to one sample .. three seconds.
    f.w[kSync] = 0;
    f.w[kTime] = 0.0f;
    f.e->control(f.w, 120.0, 0, 0);
    EXPECT_FLOAT_EQ(f.e->delayTime(), 1.0f);
    f.w[kSync] = 3; // "1/2" at 20 bpm would be 6 s
    f.e->control(f.w, 20.0, 0, 0);
    EXPECT_FLOAT_EQ(f.e->delayTime(), 144000.0f);
}

TEST(SurlowEffekte, FirstTimeWithoutFadeLaterChangesFadeOver25ms)
{
    Fx f;
    f.w[kSync] = 0;
    f.w[kTime] = 0.1f;
    f.e->control(f.w, 120, 0, 0);
    EXPECT_FLOAT_EQ(f.e->fade(), 1.0f);
    EXPECT_FLOAT_EQ(f.e->delayTime(), 4800.0f);
    // Half a sample or less changes nothing.
    f.w[kTime] = 0.1f + 0.5f / 48000.0f;
    f.e->control(f.w, 120, 0, 0);
    EXPECT_FLOAT_EQ(f.e->delayTime(), 4800.0f);
    EXPECT_FLOAT_EQ(f.e->fade(), 1.0f);
    f.w[kTime] = 0.2f;
    f.e->control(f.w, 120, 0, 0);
    EXPECT_FLOAT_EQ(f.e->fade(), 0.0f);
    EXPECT_FLOAT_EQ(f.e->previousDelayTime(), 4800.0f);
    EXPECT_FLOAT_EQ(f.e->delayTime(), 9600.0f);
    float l = 0, r = 0;
    for (int i = 0; i < 1199; ++i) f.e->process(0, 0, 0, 0, l, r);
    EXPECT_LT(f.e->fade(), 1.0f);
    f.e->process(0, 0, 0, 0, l, r);
    f.e->process(0, 0, 0, 0, l, r);
    EXPECT_FLOAT_EQ(f.e->fade(), 1.0f);
}

TEST(SurlowEffekte, FeedbackAndRoomLimits)
{
    struct Fall { float fb, fbOff, room, roomOff, wantFb, wantScale; };
    const Fall faelle[] = {
        {0.9f, 0.5f, 0.5f, -0.8f, 0.96f, 0.55f},
        {0.5f, -1.0f, 0.5f, 0.9f, 0.0f, 2.1f},
        {0.3f, 0.1f, 0.0f, 0.0f, 0.4f, 0.55f},
        {0.3f, 0.0f, 0.5f, 0.0f, 0.3f, 1.325f},
    };
    for (const Fall& c : faelle) {
        Fx f;
        f.w[kFeedback] = c.fb;
        f.w[kRoom] = c.room;
        f.e->control(f.w, 120, c.fbOff, c.roomOff);
        EXPECT_NEAR(f.e->feedback(), c.wantFb, 1e-6f);
        EXPECT_NEAR(f.e->lineLength(0), 0.0311f * c.wantScale * 48000.0f, 1e-2f);
        EXPECT_NEAR(f.e->lineLength(7), 0.0739f * c.wantScale * 48000.0f, 1e-2f);
    }
}

TEST(SurlowEffekte, BottomOfTheDbRangeIsExactlyOff)
{
    Fx f;
    f.w[kDelayReturn] = -72;
    f.w[kReverbReturn] = -72;
    f.w[kMaster] = -6;
    f.e->control(f.w, 120, 0, 0);
    EXPECT_EQ(f.e->delayReturn(), 0.0f);
    EXPECT_EQ(f.e->reverbReturn(), 0.0f);
    // Both returns off: the output is the dry mix times the master, always.
    const float m = std::pow(10.0f, -6.0f / 20.0f);
    for (int i = 0; i < 20000; ++i) {
        const float dry = std::sin(0.01f * float(i));
        float l = dry, r = -dry;
        f.e->process(0.7f, -0.3f, 0.4f, 0.9f, l, r);
        ASSERT_FLOAT_EQ(l, dry * m);
        ASSERT_FLOAT_EQ(r, -dry * m);
    }
    // A master at the bottom silences everything, the dry mix included.
    f.w[kDelayReturn] = 0;
    f.w[kReverbReturn] = 0;
    f.w[kMaster] = -72;
    f.e->control(f.w, 120, 0, 0);
    for (int i = 0; i < 5000; ++i) {
        float l = 1, r = 1;
        f.e->process(1, 1, 1, 1, l, r);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
}

TEST(SurlowEffekte, PingPongReturnsLeftRightLeft)
{
    Fx f;
    f.w[kSync] = 0;
    f.w[kTime] = 0.01f; // 480 samples
    f.w[kFeedback] = 0.9f;
    f.w[kPingPong] = 1;
    f.w[kHp] = 20;
    f.w[kLp] = 20000;
    f.w[kDelayReturn] = 0;
    f.w[kReverbReturn] = -72;
    f.w[kMaster] = 0;
    f.w[kToReverb] = 0;
    f.e->control(f.w, 120, 0, 0);
    std::vector<float> L, R;
    for (int i = 0; i < 1600; ++i) {
        float l = 0, r = 0;
        f.e->process(i == 0 ? 1.0f : 0.0f, 0, 0, 0, l, r);
        L.push_back(l);
        R.push_back(r);
    }
    auto energie = [](const std::vector<float>& x, int von) {
        double s = 0;
        for (int i = von - 2; i < von + 20; ++i) s += double(x[size_t(i)]) * x[size_t(i)];
        return s;
    };
    for (int k = 1; k <= 3; ++k) {
        const bool links = k % 2 == 1;
        const double el = energie(L, 480 * k), er = energie(R, 480 * k);
        // The other channel holds only the high pass's slow tail of the last echo.
        EXPECT_GT(links ? el : er, 0.05) << k;
        EXPECT_LT(links ? er : el, 1e-3 * (links ? el : er)) << k;
    }
    for (int i = 0; i < 470; ++i) EXPECT_EQ(L[size_t(i)], 0.0f);
}

TEST(SurlowEffekte, ExtremesStayFinite)
{
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        for (int extrem = 0; extrem < 2; ++extrem) {
            Fx f(rate);
            const auto& sp = murv::specs();
            for (int i = 17; i <= 30; ++i)
                f.w[size_t(i)] = extrem ? sp[size_t(i)].max : sp[size_t(i)].min;
            f.e->control(f.w, 300, 1.0f, 2.0f);
            uint32_t x = 1;
            for (int i = 0; i < int(rate) * 10; ++i) {
                x ^= x << 13; x ^= x >> 17; x ^= x << 5;
                const float n = float(x >> 8) * 5.9604645e-8f - 0.5f;
                float l = n, r = -n;
                f.e->process(n, n, n, -n, l, r);
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << rate << " " << i;
            }
        }
    }
}

// A block through processBlock is what process() gives sample by sample:
// lines longer and shorter than a run, a fade between two delay times, a
// burst whose tails come to rest and wake again, with and without passing
// silence over.
TEST(SurlowEffekte, BlockGleichDenEinzelnenProben)
{
    constexpr int kPreDelay = 25, kDecay = 28;
    struct Fall {
        const char* name;
        float zeit, vorher, rueck, abfall, pingPong;
        bool uebergehen;
        float zeitDanach; // from the middle on, where ≥ 0
    };
    const Fall faelle[] = {
        {"defaults", -1, -1, -1, -1, -1, true, -1},
        {"one-sample delay and pre-delay", 0.0f, 0.0f, 0.9f, 2.0f, 1.0f, true, -1},
        {"delay shorter than a run", 30.0f / 48000.0f, 0.01f, 0.7f, 1.0f, 0.0f, true, -1},
        {"a fade to another delay time", 0.05f, 0.02f, 0.6f, 1.0f, 1.0f, true, 0.11f},
        {"tails to rest, passing silence over", 0.02f, 0.0f, 0.0f, 0.1f, 0.0f, true, -1},
        {"tails to rest, every sample in full", 0.02f, 0.0f, 0.0f, 0.1f, 0.0f, false, -1},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Fx einzeln, block;
        for (Fx* x : {&einzeln, &block}) {
            x->e->allowPassOver(f.uebergehen);
            if (f.zeit >= 0) {
                x->w[kSync] = 0;
                x->w[kTime] = f.zeit;
                x->w[kPreDelay] = f.vorher;
                x->w[kFeedback] = f.rueck;
                x->w[kDecay] = f.abfall;
                x->w[kPingPong] = f.pingPong;
            }
            x->e->control(x->w, 120.0, 0, 0);
        }
        // Bursts of noise with 4 s of silence after each, longer than the delay's line.
        const int stoss = 4800, pause = 192000, n = 3 * (stoss + pause);
        std::vector<float> ein[4];
        uint32_t z = 3;
        for (int i = 0; i < n; ++i) {
            const bool klingt = i % (stoss + pause) < stoss;
            for (auto& k : ein) {
                z = z * 1664525u + 1013904223u;
                k.push_back(klingt ? float(int32_t(z)) / 4294967296.0f : 0.0f);
            }
        }
        std::vector<float> aL(ein[0]), aR(ein[1]), bL(ein[0]), bR(ein[1]);
        int64_t ruhig = 0;
        for (int i = 0; i < n;) {
            if (i == n / 2 && f.zeitDanach >= 0)
                for (Fx* x : {&einzeln, &block}) {
                    x->w[kTime] = f.zeitDanach;
                    x->e->control(x->w, 120.0, 0, 0);
                }
            z = z * 1664525u + 1013904223u;
            const int m = std::min({1 + int(z >> 24), n - i, f.zeitDanach >= 0 && i < n / 2 ? n / 2 - i : n});
            for (int k = i; k < i + m; ++k)
                einzeln.e->process(ein[0][size_t(k)], ein[1][size_t(k)], ein[2][size_t(k)], ein[3][size_t(k)],
                                   aL[size_t(k)], aR[size_t(k)]);
            block.e->processBlock(ein[0].data() + i, ein[1].data() + i, ein[2].data() + i, ein[3].data() + i,
                                  bL.data() + i, bR.data() + i, m);
            i += m;
            ruhig += block.e->passesOver() ? 1 : 0;
        }
        ASSERT_EQ(std::memcmp(aL.data(), bL.data(), aL.size() * sizeof(float)), 0);
        ASSERT_EQ(std::memcmp(aR.data(), bR.data(), aR.size() * sizeof(float)), 0);
        EXPECT_EQ(einzeln.e->passedOver(), block.e->passedOver());
        if (f.abfall == 0.1f && f.uebergehen) {
            EXPECT_GT(ruhig, 0) << "the tails never came to rest";
        }
    }
}

} // namespace

// While nothing is sent in and every tail has died away the effects pass over
// their lines: the same bits as the full run up to there, which is only after
// the full run's output has fallen under a 24-bit step, and what follows the
// next sound differs from the full run by less than that step.
TEST(SurlowEffekte, StilleWirdUebergangenOhneEinenNachhallZuKappen)
{
    struct Fall {
        const char* name;
        float zeit, rueck, abfall;
    };
    const Fall faelle[] = {{"short delay, long reverb", 0.05f, 0.3f, 4.0f},
                           {"long delay, much feedback", 0.3f, 0.45f, 1.0f},
                           {"defaults", -1, -1, -1}};
    const float stufe = 1.0f / 16777216.0f;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Fx mit, ohne;
        ohne.e->allowPassOver(false);
        std::vector<float> aus[2][2];
        for (Fx* x : {&mit, &ohne}) {
            if (f.zeit >= 0) {
                x->w[kSync] = 0;
                x->w[kTime] = f.zeit;
                x->w[kFeedback] = f.rueck;
                x->w[28] = f.abfall;
            }
            x->w[kDelayReturn] = 0.0f;
            x->w[kReverbReturn] = 0.0f;
            x->w[kMaster] = 0.0f;
            x->e->control(x->w, 120.0, 0, 0);
        }
        const int stoss = 4800, pause = 48000 * 14, n = stoss + pause + stoss + 48000;
        size_t ab = SIZE_MAX;
        uint32_t z = 1;
        for (int i = 0; i < n; ++i) {
            z = z * 1664525u + 1013904223u;
            const bool klingt = i < stoss || (i >= stoss + pause && i < 2 * stoss + pause);
            const float s = klingt ? float(int32_t(z)) / 4294967296.0f : 0.0f;
            for (int k = 0; k < 2; ++k) {
                Fx& x = k == 0 ? mit : ohne;
                float l = s, r = -s;
                x.e->process(s, -s, s, s, l, r);
                aus[k][0].push_back(l);
                aus[k][1].push_back(r);
            }
            if (ab == SIZE_MAX && mit.e->passedOver() > 0) ab = size_t(i);
        }
        ASSERT_LT(ab, size_t(stoss + pause)) << "the silence was never passed over";
        EXPECT_EQ(ohne.e->passedOver(), 0);
        for (int c = 0; c < 2; ++c) {
            for (size_t i = 0; i < ab; ++i) ASSERT_EQ(aus[0][c][i], aus[1][c][i]) << "at " << i;
            for (size_t i = ab; i < size_t(stoss + pause); ++i) {
                ASSERT_LT(std::fabs(aus[1][c][i]), stufe) << "cut a tail at " << i;
                ASSERT_EQ(aus[0][c][i], 0.0f);
            }
            float abw = 0.0f;
            for (size_t i = size_t(stoss + pause); i < size_t(n); ++i)
                abw = std::max(abw, std::fabs(aus[0][c][i] - aus[1][c][i]));
            EXPECT_LT(abw, stufe);
        }
        // The tail rang well past the burst.
        size_t letzter = 0;
        for (size_t i = 0; i < size_t(stoss + pause); ++i)
            if (std::fabs(aus[1][0][i]) > 1e-4f) letzter = i;
        EXPECT_GT(letzter, size_t(stoss + 4800));
    }
}
