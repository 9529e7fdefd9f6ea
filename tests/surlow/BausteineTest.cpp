// The shared signal pieces on their own: filter limits, decimator delay and
// gain, envelope stages, delay-line bounds and the oscillator shapes.
#include "Bausteine.h"
#include "Dezimierung.h"
#include "Welle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Shows each limit by comparison: a filter set beyond it must get the same target coefficient as
// one set exactly on it. The upper limit is 21000 Hz at both rates used, while the lower one
// follows the rate at a ten-thousandth of it: 4.8 Hz at 48000, 9.6 Hz at 96000.
TEST(SurlowBausteine, FilterGrenzen)
{
    struct Fall { float f; float wie; double rate; };
    const Fall faelle[] = {{30000.0f, 21000.0f, 96000.0}, {21000.5f, 21000.0f, 192000.0},
                           {1.0f, 4.8f, 48000.0}, {0.5f, 9.6f, 96000.0}};
    for (const Fall& c : faelle) {
        murv::SVF a, b;
        a.setup(c.f, 0.3f, c.rate);
        b.setup(c.wie, 0.3f, c.rate);
        EXPECT_NEAR(a.ziel, b.ziel, 1e-6f * b.ziel) << c.f << " Hz at " << c.rate;
    }
    // A negative second argument must not push k above 2. The glide step is per sample and shrinks
    // as the rate rises: 1600 / 48000 is about 0.033.
    murv::SVF s;
    s.setup(1000.0f, -0.5f, 48000.0);
    EXPECT_EQ(s.k, 2.0f);
    EXPECT_FLOAT_EQ(s.gleiten, 1600.0f / 48000.0f);
}

// setup() only moves the target ziel, and sample() brings g towards it. With empty states there is
// nothing to click, so g may jump there in one sample; once signal is in the states it has to move
// gradually.
TEST(SurlowBausteine, FilterNachResetOhneGleiten)
{
    murv::SVF s;
    s.g = 0.3f; // a coefficient from before, states at rest
    s.setup(2000.0f, 0.0f, 48000.0);
    s.sample(0.0f, 0);
    EXPECT_EQ(s.g, s.ziel);
    // Puts signal into the states, so the next change of frequency takes the gliding path.
    s.sample(1.0f, 0);
    s.setup(8000.0f, 0.0f, 48000.0);
    // Read after setup() and before sample(), so the two checks below show that a single sample
    // moves g part of the way, neither standing still nor arriving.
    const float vorher = s.g;
    s.sample(0.5f, 0);
    EXPECT_GT(s.g, vorher);
    EXPECT_LT(s.g, s.ziel); // with signal in the states it glides
}

// Checks a two-to-one stage by its gain at rest, its impulse response and its counter. Each part
// takes a new object, since the rings still hold the signal of the part before.
template <class D> void pruefeDezimator(int verzoegerung)
{
    D dc;
    float y = 0.0f;
    // 200 calls are far more than the taps reach back, so the rings hold nothing but ones and y is
    // the sum of all taps.
    for (int i = 0; i < 200; ++i) y = dc.process(1.0f, 1.0f);
    EXPECT_NEAR(y, 1.0f, 2e-6f);
    D d;
    for (int i = 0; i < 60; ++i) {
        // The impulse goes in as the first of the pair, which meets only the middle tap of 0.5. It
        // therefore comes out once, exactly, after the stage's delay, and every other call gives
        // zero.
        const float out = d.process(i == 0 ? 1.0f : 0.0f, 0.0f);
        EXPECT_EQ(out, i == verzoegerung ? 0.5f : 0.0f) << "call " << i;
    }
    D z;
    // This start lies 16 below 2^31, so the 40 calls cross that border and still have to find the
    // right ring places.
    z.zaehler = 0x7ffffff0; // the counter wraps freely
    for (int i = 0; i < 40; ++i) y = z.process(1.0f, 1.0f);
    EXPECT_NEAR(y, 1.0f, 2e-6f);
}

TEST(SurlowBausteine, Dezimatoren)
{
    pruefeDezimator<murv::Halfband2>(13);
    pruefeDezimator<murv::HalfbandFast>(2);
}

// The decimators' sums written out on plain rings, tap by tap, against
// process() and the stages that take a feedback oscillator's steps down in
// one pass: the same bits, across the rings' wrap.
struct Ring2 {
    // The sizes are powers of two so that a mask can wrap the index. The first ring is read 13
    // calls back and the second 27, so 16 and 32 places are enough.
    float gerade[16] = {}, ungerade[32] = {};
    uint32_t c = 0;
    float process(float a, float b)
    {
        gerade[c & 15] = a;
        ungerade[c & 31] = b;
        // In the first calls c - 13 goes below zero; unsigned arithmetic wraps and the mask still
        // gives a valid place, which holds the initial zero.
        float y = 0.5f * gerade[(c - 13) & 15];
        // The taps lie in mirrored pairs around 13.5 calls back: j = 1 adds the values from 13 and
        // 14 calls ago, j = 14 the current one and the one from 27 calls ago. The order of the
        // additions is part of the result, because the comparison is bit for bit.
        for (uint32_t j = 1; j <= 14; ++j)
            y += murv::Halfband2::h[j - 1] * (ungerade[(c - (14 - j)) & 31] + ungerade[(c - (13 + j)) & 31]);
        ++c;
        return y;
    }
};
// The short counterpart: a middle tap two calls back and three mirrored pairs that reach five
// calls back, so rings of 4 and 8 suffice.
struct RingFast {
    float gerade[4] = {}, ungerade[8] = {};
    uint32_t c = 0;
    float process(float a, float b)
    {
        gerade[c & 3] = a;
        ungerade[c & 7] = b;
        const auto o = [&](uint32_t n) { return ungerade[(c - n) & 7]; };
        const float* h = murv::HalfbandFast::h;
        // The pairs are added from the middle outwards. Another order could round differently and
        // break the comparison of bits.
        const float y = 0.5f * gerade[(c - 2) & 3] + h[0] * (o(2) + o(3)) + h[1] * (o(1) + o(4)) + h[2] * (o(0) + o(5));
        ++c;
        return y;
    }
};

TEST(SurlowBausteine, DezimatorenGleichDenRingen)
{
    uint32_t x = 77;
    // A xorshift generator, repeatable from its seed, which must not be zero or it would stay
    // there. The top 24 bits fit a float exactly and are mapped to -1 up to just below 1.
    const auto zufall = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return float(x >> 8) * (1.0f / 8388608.0f) - 1.0f;
    };
    // Compares the stored pattern instead of the value, so even 0.0 and -0.0 count as different.
    const auto bits = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    for (int n : {2, 4, 8}) {
        murv::Halfband2 lang;
        murv::HalfbandFast h4, h8;
        Ring2 rLang;
        RingFast r4, r8;
        for (int i = 0; i < 300; ++i) {
            float s[8] = {}, t[8] = {};
            // s stays as drawn for the function under test, while t is reduced step by step for
            // the reference.
            for (int k = 0; k < n; ++k) s[k] = t[k] = zufall();
            int m = n;
            if (m == 8) {
                // Eight steps become four in place. Call k reads places 2k and 2k + 1 and writes
                // place k, so it never overwrites a value that is still to be read.
                for (int k = 0; k < 4; ++k) t[k] = r8.process(t[2 * k], t[2 * k + 1]);
                m = 4;
            }
            if (m == 4) {
                t[0] = r4.process(t[0], t[1]);
                t[1] = r4.process(t[2], t[3]);
            }
            // Whatever n is, the long filter runs last and once per output. For n = 8 the stages
            // before it have run four times and twice.
            const float soll = rLang.process(t[0], t[1]);
            ASSERT_EQ(bits(murv::dezimiereEinfach(lang, h4, h8, s, n)), bits(soll)) << "steps " << n << ", call " << i;
        }
    }
    // Halfband2's own process() is compared as well, apart from the chain.
    murv::Halfband2 einzeln;
    Ring2 ring;
    for (int i = 0; i < 100; ++i) {
        const float a = zufall(), b = zufall();
        ASSERT_EQ(bits(einzeln.process(a, b)), bits(ring.process(a, b))) << "call " << i;
    }
}

// A block of calls at once gives every call's bits and leaves the state the
// calls leave: blocks of every length the voices use and odd ones, from
// every place in the rings, for each stage and for the whole chain.
TEST(SurlowBausteine, BlockDezimatorenGleichDenEinzelnenAufrufen)
{
    uint32_t x = 5;
    const auto zufall = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return float(x >> 8) * (1.0f / 8388608.0f) - 1.0f;
    };
    const auto bits = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    const int laengen[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 24, 31, 32};
    // 40 rounds over 12 lengths use each length at least three times, with a different amount of
    // history behind it each time.
    for (int runde = 0; runde < 40; ++runde) {
        const int m = laengen[runde % 12];
        // Halfband2, up to 32 calls at once.
        {
            murv::Halfband2 einzeln, block;
            // Three calls more per round: as 3 and 32 share no factor, the rounds start from all
            // 32 places of a ring of that size.
            for (int i = 0; i < 3 * runde; ++i) einzeln.process(zufall(), zufall());
            // Copied only after the warm-up, so both objects start from the same history and the
            // same ring place.
            block = einzeln;
            float in[64], aus[32];
            for (int i = 0; i < 2 * m; ++i) in[i] = zufall();
            murv::halbbandZeile(block, in, m, aus);
            for (int i = 0; i < m; ++i)
                ASSERT_EQ(bits(aus[i]), bits(einzeln.process(in[2 * i], in[2 * i + 1]))) << "long, " << m << " calls, call " << i;
            // Comparing the whole object catches a block that returns the right samples but leaves
            // history or counter different, which would only be heard in the next block.
            ASSERT_EQ(std::memcmp(&einzeln, &block, sizeof block), 0) << "long, " << m << " calls";
        }
        // HalfbandFast, up to 128.
        for (int k = 1; k <= 4; k *= 2) {
            murv::HalfbandFast einzeln, block;
            for (int i = 0; i < runde; ++i) einzeln.process(zufall(), zufall());
            block = einzeln;
            float in[256], aus[128];
            // One output of the chain needs two calls of a stage at four steps and four calls at
            // eight, so up to 4 * 32 = 128 calls come at once.
            const int p = k * m;
            for (int i = 0; i < 2 * p; ++i) in[i] = zufall();
            murv::halbbandZeile(block, in, p, aus);
            for (int i = 0; i < p; ++i)
                ASSERT_EQ(bits(aus[i]), bits(einzeln.process(in[2 * i], in[2 * i + 1]))) << "fast, " << p << " calls, call " << i;
            ASSERT_EQ(std::memcmp(&einzeln, &block, sizeof block), 0) << "fast, " << p << " calls";
        }
        // The chain of a block ahead against the same samples one by one.
        for (int n : {2, 4, 8}) {
            murv::Halfband2 lang[2], langB[2];
            murv::HalfbandFast h4[2], h8[2], h4B[2], h8B[2];
            // Warms both channels, left at index 0 and right at 1, through the single-sample path
            // before the state is copied.
            for (int i = 0; i < runde; ++i) {
                float s[2][8];
                for (auto& z : s)
                    for (int j = 0; j < n; ++j) z[j] = zufall();
                float l, r;
                murv::dezimierePaar(lang, h4, h8, s[0], s[1], n, l, r);
            }
            std::copy(lang, lang + 2, langB);
            std::copy(h4, h4 + 2, h4B);
            std::copy(h8, h8 + 2, h8B);
            // Room for the largest case, 8 steps times 32 samples. The steps of one output lie
            // next to each other, so sample i starts at i * n.
            float xl[256], xr[256], l[32], r[32];
            for (int i = 0; i < n * m; ++i) {
                xl[i] = zufall();
                xr[i] = zufall();
            }
            murv::dezimiereBlock(langB, h4B, h8B, xl, xr, n, m, l, r);
            for (int i = 0; i < m; ++i) {
                float sl[8], sr[8], el, er;
                std::copy(xl + i * n, xl + i * n + n, sl);
                std::copy(xr + i * n, xr + i * n + n, sr);
                murv::dezimierePaar(lang, h4, h8, sl, sr, n, el, er);
                ASSERT_EQ(bits(l[i]), bits(el)) << n << " steps, " << m << " samples, sample " << i;
                ASSERT_EQ(bits(r[i]), bits(er)) << n << " steps, " << m << " samples, sample " << i;
            }
            // All three stages of both channels must end alike, since the next block carries on
            // from them.
            ASSERT_EQ(std::memcmp(lang, langB, sizeof lang), 0) << n << " steps, " << m << " samples";
            ASSERT_EQ(std::memcmp(h4, h4B, sizeof h4), 0) << n << " steps, " << m << " samples";
            ASSERT_EQ(std::memcmp(h8, h8B, sizeof h8), 0) << n << " steps, " << m << " samples";
        }
    }
}

// Number of attack phases entered until the time runs out, and whether the
// sustain was reached.
std::pair<int, bool> durchlaufe(int repeat, double dauer)
{
    murv::Envelope e;
    // Starting at -1 makes the first attack count as an entry.
    int angriffe = 0, vorher = -1;
    bool gehalten = false;
    for (double t = 0; t < dauer; t += 0.001) {
        e.advance(0.001f, 0.0f, 0.01f, 0.02f, 0.4f, 0.1f, repeat);
        // Counts changes into the attack, not calls spent in it. This relies on the 1 ms step
        // being shorter than the 20 ms decay; otherwise a repeat could pass between two calls
        // unseen.
        if (e.stage == murv::Envelope::kAttack && vorher != murv::Envelope::kAttack) ++angriffe;
        gehalten = gehalten || e.stage == murv::Envelope::kSustain;
        vorher = e.stage;
    }
    return {angriffe, gehalten};
}

// The repeat count adds to the first pass, so 2 gives three attacks before the sustain. With 17
// the sustain is not reached: a pass takes 10 + 20 ms, so 5 s hold roughly 166 attacks, well above
// the 100 asked for.
TEST(SurlowBausteine, HuellkurveWiederholung)
{
    EXPECT_EQ(durchlaufe(0, 1.0), std::make_pair(1, true));
    EXPECT_EQ(durchlaufe(2, 1.0), std::make_pair(3, true));
    const auto immer = durchlaufe(17, 5.0);
    EXPECT_FALSE(immer.second);
    EXPECT_GT(immer.first, 100);
}

TEST(SurlowBausteine, HuellkurveAus)
{
    murv::Envelope e;
    // 0.1 s into a delay of 1 s the envelope is still at zero, so the release has to start from 0
    // and must not let the attack come through later.
    e.advance(0.1f, 1.0f, 0.01f, 0.02f, 0.4f, 0.1f, 0);
    e.off();
    EXPECT_EQ(e.stage, murv::Envelope::kRelease);
    EXPECT_EQ(e.releaseStart, 0.0f);
    EXPECT_EQ(e.advance(0.01f, 1.0f, 0.01f, 0.02f, 0.4f, 0.1f, 0), 0.0f);

    // Twins with the same history: 100 ms reach the sustain of 0.4, then come 20 ms of a 100 ms
    // release. Only b is released again, so a restarted release would show as a different time or
    // level.
    murv::Envelope a, b;
    for (murv::Envelope* x : {&a, &b}) {
        for (int i = 0; i < 100; ++i) x->advance(0.001f, 0.0f, 0.01f, 0.02f, 0.4f, 0.1f, 0);
        x->off();
        for (int i = 0; i < 20; ++i) x->advance(0.001f, 0.0f, 0.01f, 0.02f, 0.4f, 0.1f, 0);
    }
    b.off(); // a second release changes nothing
    for (murv::Envelope* x : {&a, &b}) x->advance(0.001f, 0.0f, 0.01f, 0.02f, 0.4f, 0.1f, 0);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.time, b.time);
    EXPECT_FLOAT_EQ(a.releaseStart, 0.4f);
    // 200 ms more outlast the rest of the release, so the envelope must report its end with a
    // level of exactly zero.
    for (int i = 0; i < 200; ++i) a.advance(0.001f, 0.0f, 0.01f, 0.02f, 0.4f, 0.1f, 0);
    EXPECT_EQ(a.stage, murv::Envelope::kFinished);
    EXPECT_EQ(a.level, 0.0f);
}

// After putting 0 to 19, a delay of d reads 20 - d: 1 gives the newest value, 19, and 2.5 lies
// midway between 18 and 17. Shorter delays are held at 1 and longer ones at 14, two less than the
// 16 places, which gives 6.
TEST(SurlowBausteine, VerzoegerungGrenzen)
{
    murv::DelayLine d;
    d.buf.assign(16, 0.0f);
    for (int i = 0; i < 20; ++i) d.put(float(i));
    struct Fall { float delay; float wert; };
    const Fall faelle[] = {{1.0f, 19.0f}, {0.2f, 19.0f}, {-3.0f, 19.0f}, {2.5f, 17.5f},
                           {14.0f, 6.0f}, {14.9f, 6.0f}, {1000.0f, 6.0f}};
    for (const Fall& c : faelle) EXPECT_FLOAT_EQ(d.read(c.delay), c.wert) << c.delay;
    // Set away from zero first, so the check below proves that clear() resets these two along with
    // the buffer and the position.
    d.tief = d.hoch = 1.0f;
    d.clear();
    EXPECT_EQ(d.read(3.0f), 0.0f);
    EXPECT_EQ(d.pos, 0);
    EXPECT_EQ(d.tief + d.hoch, 0.0f);
}

TEST(SurlowBausteine, WellenFormen)
{
    constexpr float kPi = 3.14159265358979f;
    struct Fall { float morph; int form; };
    // The four shapes sit at thirds of the morph range: sine, triangle, saw, square. Values
    // outside 0 to 1 are held at the nearest end.
    const Fall faelle[] = {{0.0f, 0}, {1.0f / 3.0f, 1}, {2.0f / 3.0f, 2}, {1.0f, 3}, {1.7f, 3}, {-0.4f, 0}};
    for (const Fall& c : faelle) {
        // The phases keep at least 0.05 away from the jumps at 0 and 0.5. With a step of only
        // 0.0001, any rounding of the edges stays clear of them and the plain formulas apply.
        for (float ph : {0.05f, 0.2f, 0.45f, 0.55f, 0.8f, 0.95f}) {
            const float erwartet[4] = {std::sin(2 * kPi * ph), 1.0f - 4.0f * std::fabs(ph - 0.5f),
                                       2.0f * ph - 1.0f, ph < 0.5f ? 1.0f : -1.0f};
            EXPECT_NEAR(murv::wave(ph, c.morph, 0.5f, 0.0001f), erwartet[c.form], 2e-4f)
                << "morph " << c.morph << " phase " << ph;
        }
    }
}

} // namespace
