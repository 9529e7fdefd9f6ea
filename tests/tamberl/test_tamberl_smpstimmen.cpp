// The Tamberl sample layer through the kernel: records injected as the loader
// would publish them, hits through notes, the hit path and the pattern
// callback, and the blocks that come out of rechne.
#include "TamberlProben.h"

#include "Allokzaehler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace tamberlprobe;
using qivvst::K_tamberl;
using qivvst::Smp;

// Tests hand the kernel only the raw pointer from get(), and a voice keeps that pointer as its
// smp, so the returned shared_ptr has to stay alive for as long as a voice may still read the
// sample.
std::shared_ptr<Smp> smp(const std::vector<float>& werte)
{
    auto s = K_tamberl::macheSmp(werte.data(), int64_t(werte.size()));
    EXPECT_TRUE(s);
    return s;
}

// A constant sample: its voice's output is its gain, frame by frame.
std::shared_ptr<Smp> gleich(int n) { return smp(std::vector<float>(size_t(n), 1.0f)); }

// Builds the kernel most tests start from. With blend 1 on all five tracks the engine adds
// nothing, so the output is the sample voices alone and can be compared with exact gains. One
// block is rendered before the kernel is handed over. Blocks in these tests stay within the 1024
// frames given to vorbereiten.
std::unique_ptr<K_tamberl> kern()
{
    auto k = neuerKern();
    k->vorbereiten(1024);
    for (int t = 0; t < 5; ++t) k->blend[t].store(1.0f); // the samples alone
    std::vector<float> l(256), r(256);
    k->rechne(l.data(), r.data(), 256);
    return k;
}

struct Block {
    std::vector<float> l, r;
};

Block rechne(K_tamberl& k, int n)
{
    Block b { std::vector<float>(size_t(n)), std::vector<float>(size_t(n)) };
    k.rechne(b.l.data(), b.r.data(), n);
    return b;
}

// Renders until the output has been silent for a block; the frames rendered.
std::vector<float> bisStill(K_tamberl& k, int maxFrames)
{
    // Collects the left channel only, which is enough for tests that leave the pan alone.
    std::vector<float> alle;
    // The cap ends the loop even if a voice never stops. It is checked between blocks, so the
    // result can run past it: 96000 gives up to 188 blocks, or 96256 frames.
    while (int(alle.size()) < maxFrames) {
        Block b = rechne(k, 512);
        alle.insert(alle.end(), b.l.begin(), b.l.end());
        // Checked after the block is appended, so the block in which the last voice ends is part
        // of the result, zeros behind the end included.
        if (k.aktiveStimmen() == 0) break;
    }
    return alle;
}

TEST(TamberlSmpStimmen, RateGainPanAndLength)
{
    const auto s = gleich(48000);
    {
        // Tuning: stune, and a pitch offset at half weight.
        struct Fall {
            float stune, sp;
            double rate;
        };
        // The rates fit 2^(4p − 2) with p = stune + sp / 2 held to 0..1. For example stune 0.5
        // with sp 0.5 gives p 0.75 and rate 2, while stune 1.7 stops at p 1 and rate 4, and sp −1
        // on stune 0 stops at p 0 and rate 0.25.
        const Fall faelle[] = { { 0.0f, 0.0f, 0.25 }, { 0.5f, 0.0f, 1.0 }, { 1.0f, 0.0f, 4.0 }, { 1.7f, 0.0f, 4.0 },
                                { 0.75f, 0.0f, 2.0 }, { 0.5f, 0.5f, 2.0 }, { 0.0f, -1.0f, 0.25 } };
        for (const Fall& f : faelle) {
            auto k = kern();
            k->setzeSamples(0, s.get(), {});
            k->stune[0].store(f.stune);
            tamberlseq::HitCtl c;
            c.sp = f.sp;
            k->hit(0, 0, 1.0f, 0.5f, 1, &c);
            // The voice is set up inside hit itself, so its fields can be read without rendering.
            // The first hit on a new kernel takes voice 0.
            ASSERT_TRUE(k->stimme(0).active);
            EXPECT_NEAR(k->stimme(0).rate, f.rate, 1e-12) << f.stune << " " << f.sp;
        }
    }
    {
        // Level curve and pan on the gains.
        struct Fall {
            float level, pan, velocity;
            float gain, links, rechts;
        };
        const float w = std::sqrt(2.0f);
        // Velocity scales the gain linearly, level does not: 0.5 gives 0.7071 and 1 gives twice
        // that, but 0.25 gives a quarter of it and not half. Pan is kept apart in gainL and gainR
        // as √2·cos and √2·sin of pan·π/2, so the middle gives 1 and 1, the ends √2 and 0, and the
        // squares add up to 2 throughout.
        const Fall faelle[] = {
            { 0.5f, 0.5f, 1.0f, 0.70710677f, 1.0f, 1.0f },  { 1.0f, 0.5f, 1.0f, 1.4142135f, 1.0f, 1.0f },
            { 0.25f, 0.5f, 0.8f, 0.8f * 0.25f * 0.70710677f, 1.0f, 1.0f },
            { 0.0f, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f },         { 0.5f, 1.0f, 1.0f, 0.70710677f, 0.0f, w },
            { 0.5f, 0.0f, 1.0f, 0.70710677f, w, 0.0f },     { 0.5f, 0.75f, 1.0f, 0.70710677f, float(std::cos(0.375 * M_PI) * std::sqrt(2.0)), float(std::sin(0.375 * M_PI) * std::sqrt(2.0)) },
        };
        for (const Fall& f : faelle) {
            auto k = kern();
            k->setzeSamples(1, s.get(), {});
            k->level[1].store(f.level);
            k->pan[1].store(f.pan);
            k->hit(1, 0, f.velocity, 0.5f, 1, nullptr);
            const auto& v = k->stimme(0);
            EXPECT_NEAR(v.gain, f.gain, 1e-6) << f.level << " " << f.pan;
            EXPECT_NEAR(v.gainL, f.links, 1e-6) << f.pan;
            EXPECT_NEAR(v.gainR, f.rechts, 1e-6) << f.pan;
            // The sample is 1.0 in every frame, so any frame past the start shows the product of
            // gain and channel gain; frame 10 is as good as another.
            const Block b = rechne(*k, 64);
            EXPECT_NEAR(b.l[10], f.gain * f.links, 1e-6);
            EXPECT_NEAR(b.r[10], f.gain * f.rechts, 1e-6);
        }
    }
    {
        // sdecay 0.5 on one second: 24000 frames, fading from 14400 on.
        auto k = kern();
        k->setzeSamples(0, s.get(), {});
        k->sdecay[0].store(0.5f);
        k->hit(0, 0, 1.0f, 0.5f, 1, nullptr);
        const auto aus = bisStill(*k, 96000);
        // Has to be fatal, because index 24000 is read below.
        ASSERT_GE(aus.size(), 24001u);
        const float g = 0.70710677f;
        // The fade takes the last 40 percent of the limit, here 9600 of 24000 frames. Frame 14400
        // is still at full gain, frame 19200 is at 4800 / 9600 = 0.5.
        for (int i : { 0, 1000, 14000, 14400 }) EXPECT_FLOAT_EQ(aus[size_t(i)], g) << i;
        for (int i : { 14401, 19200, 23999 }) EXPECT_NEAR(aus[size_t(i)], g * (24000.0f - i) / 9600.0f, 1e-6) << i;
        EXPECT_EQ(aus[24000], 0.0f);
        // A decay offset; 1 or more plays to the end, less than 0.01 counts as 0.01.
        struct Fall {
            float sdecay, dc;
            int frames;
        };
        // The limit is the sum of sdecay and dc times the length: 0.75 · 48000 = 36000, and 0.3 −
        // 0.5 is raised to 0.01, which gives 480. An uncut sample yields 47999 frames, not 48000,
        // because interpolation needs a following frame and the last one has none.
        for (const Fall& f : { Fall { 0.5f, 0.25f, 36000 }, Fall { 1.0f, 0.0f, 47999 }, Fall { 0.4f, 0.6f, 47999 },
                               Fall { 0.0f, 0.0f, 480 }, Fall { 0.3f, -0.5f, 480 } }) {
            auto k2 = kern();
            k2->setzeSamples(0, s.get(), {});
            k2->sdecay[0].store(f.sdecay);
            tamberlseq::HitCtl c;
            c.dc = f.dc;
            k2->hit(0, 0, 1.0f, 0.5f, 1, &c);
            const auto a = bisStill(*k2, 96000);
            // The rendered length is a multiple of 512, so the true length is found from the last
            // frame that is not zero; adding one turns its index into a count.
            int letzte = -1;
            for (int i = 0; i < int(a.size()); ++i)
                if (a[size_t(i)] != 0.0f) letzte = i;
            EXPECT_EQ(letzte + 1, f.frames) << f.sdecay << " " << f.dc;
        }
        // At rate 4 the limit is in output frames: a quarter.
        auto k3 = kern();
        k3->setzeSamples(0, s.get(), {});
        k3->sdecay[0].store(0.5f);
        k3->stune[0].store(1.0f);
        k3->hit(0, 0, 1.0f, 0.5f, 1, nullptr);
        // 0.5 · 48000 source frames, read four at a time, last 6000 output frames.
        EXPECT_DOUBLE_EQ(k3->stimme(0).limit, 6000.0);
    }
    {
        // Linear interpolation between frames, and the start offset.
        auto k = kern();
        const auto rampe = smp({ 1.0f, 0.5f, 0.0f, -0.5f, -1.0f });
        k->setzeSamples(0, rampe.get(), {});
        k->stune[0].store(0.25f); // rate 0.5
        k->hit(0, 100, 1.0f, 0.5f, 1, nullptr);
        const Block b = rechne(*k, 128);
        const float g = 0.70710677f;
        for (int i = 0; i < 100; ++i) ASSERT_EQ(b.l[size_t(i)], 0.0f) << i;
        // At rate 0.5 the read position goes 0, 0.5, 1 and so on up to 3.5, where the value lies
        // halfway between −0.5 and −1. At position 4 there is no next frame, so the voice ends
        // there and the final −1 is never heard.
        const float erwartet[] = { 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, -0.25f, -0.5f, -0.75f, 0.0f };
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(b.l[size_t(100 + i)], g * erwartet[i], 1e-6) << i;
        EXPECT_FALSE(k->stimme(0).active);
        // One frame ends at once.
        const float eins = 1.0f;
        // Position 0 is already the last frame, so the voice ends before it puts out anything.
        const auto kurz = K_tamberl::macheSmp(&eins, 1);
        k->setzeSamples(0, kurz.get(), {});
        k->hit(0, 0, 1.0f, 0.5f, 1, nullptr);
        const Block c = rechne(*k, 16);
        EXPECT_EQ(c.l[0], 0.0f);
        EXPECT_EQ(k->aktiveStimmen(), 0);
    }
}

// Blend splits a hit between the engine and the sample: the engine's share
// is what the same kernel gives at velocity × sqrt(1 − blend).
TEST(TamberlSmpStimmen, BlendSplitsEngineAndSample)
{
    const auto s = gleich(48000);
    // Every call builds its own kernel and uses the same warm-up block, offset and seed 77, so two
    // runs differ only by the arguments and their engine output can be subtracted frame by frame.
    auto mitBlend = [&](float blend, float velocity, bool sample) {
        auto k = neuerKern();
        k->vorbereiten(1024);
        k->blend[3].store(blend);
        k->level[3].store(0.25f);
        if (sample) k->setzeSamples(3, s.get(), {});
        rechne(*k, 64);
        k->hit(3, 0, velocity, 0.5f, 77, nullptr);
        return rechne(*k, 1024);
    };
    // At blend 0.75 the engine's velocity is 0.8 · sqrt(0.25) = 0.4. The second run gives the
    // engine exactly that at blend 0, where the loaded sample stays silent.
    const Block misch = mitBlend(0.75f, 0.8f, true), halb = mitBlend(0.0f, 0.4f, true);
    // The sample's share is velocity · sqrt(blend) times the level gain for 0.25, about 0.1225.
    // Taking this constant off the mix must leave the engine alone.
    const float g = 0.8f * std::sqrt(0.75f) * 0.70710677f * 0.25f;
    double energie = 0.0;
    for (int i = 0; i < 1024; ++i) {
        ASSERT_NEAR(misch.l[size_t(i)] - g, halb.l[size_t(i)], 1e-5) << i;
        ASSERT_NEAR(misch.r[size_t(i)] - g, halb.r[size_t(i)], 1e-5) << i;
        energie += halb.l[size_t(i)] * halb.l[size_t(i)];
    }
    // Without this the comparison above would also pass if the engine were silent in both runs.
    EXPECT_GT(energie, 1e-6) << "the engine sounds at half velocity";
    // Blend 1: no engine at all. Blend 0: no sample. No sample: the engine whole.
    const Block eins = mitBlend(1.0f, 0.8f, true);
    for (int i = 0; i < 1024; ++i) ASSERT_FLOAT_EQ(eins.l[size_t(i)], 0.8f * 0.70710677f * 0.25f) << i;
    // The run without a sample has blend 0.6 on purpose: the engine must then ignore the blend and
    // get the full velocity, so both outputs match exactly.
    const Block null = mitBlend(0.0f, 0.8f, true), ohne = mitBlend(0.6f, 0.8f, false);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(null.l[size_t(i)], ohne.l[size_t(i)]) << i;
}

TEST(TamberlSmpStimmen, SampleChoice)
{
    // Fixed values pin the hash itself. The shuffle and per-hit cases below take their expected
    // entry from mix, so they would follow a change in it without failing.
    EXPECT_EQ(K_tamberl::mix(0x9E3779B9u), 0u);
    EXPECT_EQ(K_tamberl::mix(0x9E3779B9u ^ 1u), 0x514E28B7u);
    std::vector<std::shared_ptr<Smp>> teile;
    for (int i = 0; i < 4; ++i) teile.push_back(gleich(4800 + i));
    const Smp *haupt = teile[3].get(), *k0 = teile[0].get(), *k1 = teile[1].get(), *k2 = teile[2].get();
    struct Fall {
        const char* was;
        std::vector<const Smp*> kit;
        const Smp* haupt;
        int sk;
        bool sw, perHit;
        uint32_t ctlSeed, seed;
        float blend;
        const Smp* erwartet;
        float gain;
    };
    const uint32_t seed = 1234567;
    // sk picks a kit place modulo the kit's size, so 4 of 3 is place 1; a negative sk picks none.
    // Shuffle hashes the seed in the HitCtl, per hit the seed passed to hit. A kit entry chosen
    // this way plays at full gain even on blend 0, whereas the main sample, also as the fallback
    // for an empty place, stays silent there and leaves the hit to the engine.
    const Fall faelle[] = {
        { "sk 4 of 3", { k0, k1, k2 }, haupt, 4, false, false, 0, seed, 0.5f, k1, std::sqrt(0.5f) },
        { "sk on blend 0", { k0, k1, k2 }, haupt, 2, false, false, 0, seed, 0.0f, k2, 1.0f },
        { "sk below 0", { k0, k1, k2 }, haupt, -7, false, false, 0, seed, 1.0f, haupt, 1.0f },
        { "shuffle", { k0, k1, k2 }, haupt, -1, true, false, 99, seed, 1.0f, teile[K_tamberl::mix(99) % 3].get(), 1.0f },
        { "shuffle on blend 0", { k0, k1, k2 }, haupt, -1, true, false, 5, seed, 0.0f, teile[K_tamberl::mix(5) % 3].get(), 1.0f },
        { "per hit", { k0, k1, k2 }, haupt, -1, false, true, 0, seed, 1.0f, teile[K_tamberl::mix(seed) % 3].get(), 1.0f },
        { "no choice: main", { k0, k1, k2 }, haupt, -1, false, false, 0, seed, 1.0f, haupt, 1.0f },
        { "empty place: main", { k0, nullptr, k2 }, haupt, 1, false, false, 0, seed, 1.0f, haupt, 1.0f },
        { "empty kit", {}, haupt, 3, true, true, 0, seed, 1.0f, haupt, 1.0f },
        { "empty places, blend 0: engine", { nullptr, nullptr }, haupt, 0, false, false, 0, seed, 0.0f, nullptr, 0.0f },
        { "nothing", {}, nullptr, 0, false, false, 0, seed, 1.0f, nullptr, 0.0f },
    };
    for (const Fall& f : faelle) {
        auto k = kern();
        k->blend[2].store(f.blend);
        k->perHit[2].store(f.perHit);
        k->setzeSamples(2, f.haupt, f.kit);
        tamberlseq::HitCtl c;
        c.sk = f.sk;
        c.sw = f.sw;
        c.seed = f.ctlSeed;
        k->hit(2, 0, 1.0f, 0.5f, f.seed, &c);
        const Smp* erwartet = f.erwartet;
        if (erwartet == nullptr) {
            EXPECT_EQ(k->aktiveStimmen(), 0) << f.was;
            continue;
        }
        ASSERT_EQ(k->aktiveStimmen(), 1) << f.was;
        EXPECT_EQ(k->stimme(0).smp, erwartet) << f.was;
        // The level is not set here; 0.7071 is the gain at the kernel's initial level, the same as
        // for level 0.5.
        EXPECT_NEAR(k->stimme(0).gain, f.gain * 0.70710677f, 1e-6) << f.was;
    }
    // MIDI notes and simple previews hit with the main sample, or per hit from the kit.
    auto k = kern();
    k->setzeSamples(4, haupt, { k0, k1 });
    qivtarn::Note n {};
    n.art = qivtarn::Note::An;
    // Notes count up from 36 for track 0, so 40 hits track 4.
    n.hoehe = 40;
    n.staerke = 127;
    k->note(n);
    rechne(*k, 64);
    EXPECT_EQ(k->stimme(0).smp, haupt);
    k->perHit[4].store(true);
    for (int i = 0; i < 6; ++i) {
        k->note(n);
        rechne(*k, 64);
    }
    bool beide[2] = { false, false };
    // Seven blocks of 64 frames are far shorter than the samples, so no voice has ended and voices
    // 1 to 6 belong to the six per-hit notes in order. The comparison serves as the index: place 1
    // is set by k1, place 0 by another sample.
    for (int i = 1; i < 7; ++i) beide[k->stimme(i).smp == k1] = true;
    EXPECT_TRUE(beide[0] && beide[1]) << "the hits' seeds pick both kit entries";
}

TEST(TamberlSmpStimmen, StealingTheLongestPlaying)
{
    const auto lang = gleich(200000), kurz = gleich(600);
    auto k = kern();
    k->setzeSamples(0, lang.get(), {});
    k->setzeSamples(1, kurz.get(), {});
    k->hit(1, 0, 1.0f, 0.5f, 1, nullptr); // voice 0: ends soon
    rechne(*k, 16);
    // A block after each hit staggers the voices by 16 frames, so their played counts all differ.
    // Voice 0 has had 512 of its 600 frames when the loop ends, which is why all 32 are still
    // active.
    for (int i = 1; i < 32; ++i) {
        k->hit(0, 0, 1.0f, 0.5f, 1, nullptr);
        rechne(*k, 16);
    }
    ASSERT_EQ(k->aktiveStimmen(), 32);
    // 240 more frames take voice 0 past its end at 600 and free it, while the long samples play
    // on.
    for (int i = 0; i < 15; ++i) rechne(*k, 16); // voice 0 ends at 600 frames
    ASSERT_EQ(k->aktiveStimmen(), 31);
    ASSERT_FALSE(k->stimme(0).active);
    k->hit(0, 0, 1.0f, 0.5f, 2, nullptr);
    EXPECT_TRUE(k->stimme(0).active) << "a free voice first";
    EXPECT_EQ(k->stimme(0).played, 0.0);
    // Voice 0 has just been restarted, so voice 1 leads with 46 blocks of 16 frames, 736, ahead of
    // voice 2 with 720.
    const double aeltest = k->stimme(1).played;
    for (int i = 2; i < 32; ++i) ASSERT_LT(k->stimme(i).played, aeltest);
    k->hit(1, 0, 1.0f, 0.5f, 3, nullptr);
    EXPECT_EQ(k->stimme(1).smp, kurz.get()) << "voice 1 had played longest";
    EXPECT_EQ(k->stimme(1).played, 0.0);
    EXPECT_EQ(k->stimme(2).smp, lang.get());
    EXPECT_EQ(k->aktiveStimmen(), 32);
    // Equal counts: the lowest number goes.
    auto g = kern();
    g->setzeSamples(0, lang.get(), {});
    for (int i = 0; i < 32; ++i) g->hit(0, 0, 1.0f, 0.5f, 1, nullptr);
    rechne(*g, 16);
    // Half the velocity marks the new hit, so the gain of voice 0 shows that it was really
    // replaced.
    g->hit(0, 0, 0.5f, 0.5f, 1, nullptr);
    EXPECT_EQ(g->stimme(0).played, 0.0);
    EXPECT_NEAR(g->stimme(0).gain, 0.5f * 0.70710677f, 1e-7);
    // leeren stops them all at once.
    g->leeren();
    EXPECT_EQ(g->aktiveStimmen(), 0);
    EXPECT_EQ(rechne(*g, 16).l[0], 0.0f);
}

// Choking tracks: a hit on one lets the other's samples play up to the hit,
// then fades them over 384 frames; muting fades a track's own at once.
TEST(TamberlSmpStimmen, ChokeAndCutFades)
{
    const auto s = gleich(48000);
    const float g = 0.70710677f;
    // Choking needs the flag on both tracks. In the second round only the hitting track has it,
    // and the other's sample must play through unchanged.
    for (const bool zweiterChoke : { true, false }) {
        auto k = kern();
        k->setzeSamples(3, s.get(), {});
        k->choke[2].store(true);
        k->choke[3].store(zweiterChoke);
        k->blend[2].store(0.0f);
        k->setzeParam(28 + 4 * 2 + 2, 0.0f); // the choking hit itself is silent
        rechne(*k, 64);
        k->hit(3, 0, 1.0f, 0.5f, 1, nullptr);
        rechne(*k, 64);
        K_tamberl::Rueckruf cb { k.get(), 1024 };
        k->setzeTransport4(true, 120.0, 0.0, 4.0);
        // The hit lies 100 frames into the coming block, so the fade has to begin in the middle of
        // a block and not at its edge.
        cb(2, 100, 1.0f, 0.5f, 9, nullptr);
        const Block b = rechne(*k, 1024);
        if (!zweiterChoke) {
            for (int i = 0; i < 1024; ++i) ASSERT_FLOAT_EQ(b.l[size_t(i)], g) << i;
            continue;
        }
        for (int i = 0; i <= 100; ++i) ASSERT_FLOAT_EQ(b.l[size_t(i)], g) << i;
        // Frame 100 is still at 384/384, frame 101 at 383/384 and frame 482 at 2/384. The last
        // step of 1/384 is not played: the voice has ended by frame 483.
        for (int i = 101; i < 483; ++i) ASSERT_NEAR(b.l[size_t(i)], g * float(484 - i) / 384.0f, 1e-6) << i;
        for (int i = 483; i < 1024; ++i) ASSERT_EQ(b.l[size_t(i)], 0.0f) << i;
        EXPECT_EQ(k->aktiveStimmen(), 0);
    }
    // The hitting track's own voices are not choked by its hit.
    {
        auto k = kern();
        k->setzeSamples(3, s.get(), {});
        k->choke[3].store(true);
        k->hit(3, 0, 1.0f, 0.5f, 1, nullptr);
        k->hit(3, 10, 1.0f, 0.5f, 2, nullptr);
        // 512 frames is longer than a fade begun at frame 10 would take, so a choked first voice
        // would be gone by now and the count would be 1.
        rechne(*k, 512);
        EXPECT_EQ(k->aktiveStimmen(), 2);
    }
    // Muting through the state document: the cut mask fades over 384 frames.
    {
        auto k = kern();
        k->setzeSamples(1, s.get(), {});
        k->hit(1, 0, 1.0f, 0.5f, 1, nullptr);
        rechne(*k, 64);
        // One bit per track; fetch_or leaves bits already set for other tracks in place. The next
        // block takes the mask up at its first frame, with the same ramp as a choke.
        k->cutMask.fetch_or(1 << 1);
        const Block b = rechne(*k, 512);
        for (int i = 0; i < 383; ++i) ASSERT_NEAR(b.l[size_t(i)], g * float(384 - i) / 384.0f, 1e-6) << i;
        for (int i = 383; i < 512; ++i) ASSERT_EQ(b.l[size_t(i)], 0.0f) << i;
    }
}

TEST(TamberlSmpStimmen, MixingAllocatesNothing)
{
    // Without the counter in place the count of 0 would prove nothing, so the test is skipped and
    // does not pass.
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not in place";
    const auto s = gleich(9000), t = smp(ton(30000));
    auto k = kern();
    for (int i = 0; i < 5; ++i) k->setzeSamples(i, s.get(), { t.get(), s.get(), t.get() });
    k->perHit[2].store(true);
    k->choke[0].store(true);
    k->choke[1].store(true);
    k->setzeTransport4(true, 120.0, 0.0, 4.0);
    // Samples, kernel and buffers are made before the counting starts; inside it the MIDI array
    // lives on the stack, so an allocation counted there comes from the calls being tested.
    std::vector<float> l(512), r(512);
    const std::size_t n = qiv::allokzaehler::zaehle([&] {
        K_tamberl::Rueckruf cb { k.get(), 512 };
        for (int b = 0; b < 400; ++b) {
            // Three hits a block on samples of at least 9000 frames, more than 17 blocks each, ask
            // for more than 32 voices, so stealing runs inside the count as well as choking and
            // cutting.
            for (int h = 0; h < 3; ++h) cb((b + h) % 5, 17 * h, 0.9f, 0.5f, uint32_t(b * 3 + h), nullptr);
            if (b % 50 == 7) k->cutMask.fetch_or(1 << (b % 5));
            k->rechne(l.data(), r.data(), 512);
            qivvst::Kern::MidiOut aus[256];
            k->holeBegleitMidi(aus, 256, 512);
        }
    });
    EXPECT_EQ(n, 0u);
    // Shows that the voices were really busy, since a kernel that played nothing would also
    // allocate nothing.
    EXPECT_GT(k->aktiveStimmen(), 24);
}

} // namespace
