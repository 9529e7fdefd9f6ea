// The Drubb engine through macheDrubb() and its own interface.
#include "Hilfe.h"

#include "GenKern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using drubbtest::an;
using drubbtest::aus;
using drubbtest::Engine;
using drubbtest::rendere;
using drubbtest::rms;
using drubbtest::Stereo;

// A short pluck: after 300 ms the level is low, so a retrigger shows.
void pluck(Engine& e)
{
    e.setze("y_decay", 60);
    e.setze("y_sustain", 0);
    // The long release keeps the level from falling quickly when a test lets the key go, so what
    // is heard just after it still reflects the decay.
    e.setze("y_release", 2000);
}

TEST(DrubbEngine, TablesAndLookups)
{
    Engine e;
    EXPECT_STREQ(e->name(), "QIV Drubb");
    EXPECT_EQ(e->anzahlParam(), 85);
    EXPECT_EQ(e->anzahlPresets(), 136);
    EXPECT_EQ(e->paramIndex("y_cut"), 24);
    EXPECT_EQ(e->paramIndex("y_width"), 84);
    EXPECT_EQ(e->paramIndex("gibtsnicht"), -1);
    EXPECT_EQ(e->paramIndex(nullptr), -1);
    EXPECT_EQ(e->param(85), nullptr);
    EXPECT_EQ(e->param(-1), nullptr);
    EXPECT_EQ(e->preset(136), nullptr);
    EXPECT_EQ(e->preset(-1), nullptr);
    EXPECT_EQ(e->paramEnum(85), nullptr);
    // Null is the answer both for an index outside the table and for a parameter without named
    // values, so a caller cannot tell the two apart by it.
    EXPECT_EQ(e->paramEnum(0), nullptr);
    EXPECT_EQ(e->paramArt(83), 2);
    EXPECT_EQ(e->paramArt(41), 3);
    // Division names: the four longest come last; each LFO its own list.
    const char* const* d = e->paramEnum(e->paramIndex("l3_div"));
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d[0], "8 bars");
    EXPECT_STREQ(d[9], "1/2T");
    EXPECT_STREQ(d[19], "128 bars");
    // The 20 names end with a null pointer, so a caller can walk the list without knowing its
    // length.
    EXPECT_EQ(d[20], nullptr);
    EXPECT_NE(d, e->paramEnum(e->paramIndex("l4_div")));
    const int ziele[6] = {1, 0, 3, 5, 6, 11};
    // The LFO blocks lie seven rows apart, so this reads the same field of all six: n = 0 gives
    // row 45, n = 5 gives row 80.
    for (int n = 0; n < 6; ++n) EXPECT_EQ(e->param(45 + 7 * n)->start, float(ziele[n])) << n;
    EXPECT_STREQ(e->param(39)->id, "yv_out");
    EXPECT_EQ(e->param(39)->start, 50);
}

// Plays one fixed note on a fresh engine. The callback runs before the note, so two recordings can
// differ only through what it did to the engine.
Stereo spiele(const std::function<void(Engine&)>& vorher)
{
    Engine e;
    vorher(e);
    e->note(an(36, 110), 10);
    Stereo s;
    rendere(e.e, s, 4096);
    // Offsets count from the start of the next rendered block, so this release falls on frame 4096
    // of the recording.
    e->note(aus(36), 0);
    rendere(e.e, s, 2048);
    return s;
}

TEST(DrubbEngine, IgnoredInputsChangeNothing)
{
    const Stereo ref = spiele([](Engine&) {});
    // Without this level check two silent recordings would also compare equal and the cases below
    // would prove nothing.
    EXPECT_GT(rms(ref.l, 0, 4096), 0.05);
    // The indices lie just outside the 85 parameters and the 136 presets. Row 24 is y_cut, where a
    // NaN or an infinity that got through would reach the filter.
    const std::function<void(Engine&)> faelle[] = {
        [](Engine& e) { e->setzeParam(85, 3000); },
        [](Engine& e) { e->setzeParam(-1, 3000); },
        [](Engine& e) { e->ladePreset(136); },
        [](Engine& e) { e->ladePreset(-1); },
        [](Engine& e) { e->setzeParam(24, std::nanf("")); },
        [](Engine& e) { e->setzeParam(24, INFINITY); },
        [](Engine& e) { e->setzeTempo(0); },
        [](Engine& e) { e->setzeTempo(-5); },
    };
    for (size_t f = 0; f < std::size(faelle); ++f) {
        const Stereo s = spiele(faelle[f]);
        EXPECT_EQ(s.l, ref.l) << f;
        EXPECT_EQ(s.r, ref.r) << f;
    }
}

TEST(DrubbEngine, NonFiniteBendIsIgnoredAndVelocityZeroIsOne)
{
    auto mit = [](qivtarn::Note n) {
        Engine e;
        // Full velocity weight on the output makes the level depend on velocity, so that
        // velocities 1 and 2 give different samples below.
        e.setze("yv_out", 100);
        e->note(n, 0);
        Stereo s;
        rendere(e.e, s, 3000);
        return s.l;
    };
    EXPECT_EQ(mit(an(40, 100, 0, std::nanf(""))), mit(an(40, 100, 0, 0)));
    EXPECT_EQ(mit(an(40, 0)), mit(an(40, 1)));
    EXPECT_NE(mit(an(40, 2)), mit(an(40, 1)));
    // A bend stamped on the note moves its pitch.
    EXPECT_NE(mit(an(40, 100, 0, 2)), mit(an(40, 100, 0, 0)));
}

TEST(DrubbEngine, OverfullQueueAppliesTheLastEventAtOnce)
{
    float L[512], R[512];
    Engine a;
    a->note(an(40), 100);
    // Key 99 is not held, so its releases only fill the queue: 1 + 126 + 1 makes 128 events before
    // the next note is added.
    for (int i = 0; i < 126; ++i) a->note(aus(99), 150);
    a->note(aus(40), 400);
    a->note(an(52), 10); // the 129th: before sample 0
    Stereo sa;
    a->rechne(L, R, 512);
    sa.anhaengen(L, R, 512);
    rendere(a.e, sa, 2000);

    Engine b;
    // The expected result, spelled out without the fillers: note 52 acts first at frame 0, then
    // note 40 and its release follow at their own offsets.
    b->note(an(52), 0);
    b->note(an(40), 100);
    b->note(aus(40), 400);
    Stereo sb;
    b->rechne(L, R, 512);
    sb.anhaengen(L, R, 512);
    rendere(b.e, sb, 2000);
    EXPECT_EQ(sa.l, sb.l);
    // Note 40 starts at frame 100, so sound before it can only come from note 52 having acted at
    // once.
    EXPECT_GT(rms(sa.l, 0, 100), 0.01);
}

TEST(DrubbEngine, OffsetsAtOrBeyondTheBlockActAfterIt)
{
    // Two note-ons of one key past the end: both act after the block, in
    // order (the second retriggers), as if queued at the next block's start.
    float L[512], R[512], L2[512], R2[512];
    Engine a;
    // Valid offsets in this block are 0 to 511, so 512 is the first one past it. Counted plainly,
    // 9000 would fall in the 18th block, yet it must act in the second.
    a->note(an(40), 512);
    a->note(an(40, 60), 9000);
    a->rechne(L, R, 512);
    for (float x : L) EXPECT_EQ(x, 0.0f);
    a->rechne(L, R, 512);
    Engine b;
    // The empty block brings this engine to the same frame count as the other, so that whatever
    // runs freely without a note matches as well.
    b->rechne(L2, R2, 512);
    b->note(an(40), 0);
    b->note(an(40, 60), 0);
    b->rechne(L2, R2, 512);
    EXPECT_EQ(0, std::memcmp(L, L2, sizeof L));
    EXPECT_GT(rms(std::vector<float>(L, L + 512), 0, 512), 0.01);
}

TEST(DrubbEngine, RepressedKeyRetriggersLegatoDoesNot)
{
    auto spaeter = [](int zweite) {
        Engine e;
        pluck(e);
        e->note(an(36), 0);
        Stereo s;
        rendere(e.e, s, 14400);
        e->note(an(zweite), 0);
        rendere(e.e, s, 4800);
        // The window runs from 1 ms to 20 ms after the second note at 48 kHz: a new attack is loud
        // there, while a decayed pluck carried on legato stays low.
        return rms(s.l, 14400 + 48, 14400 + 960);
    };
    const double neu = spaeter(36), legato = spaeter(43);
    EXPECT_GT(neu, 5 * legato);
    EXPECT_GT(neu, 0.1);
}

TEST(DrubbEngine, SeventeenthKeyDropsTheOldest)
{
    Engine e;
    e.setze("y_release", 5);
    // Keys 40 to 56 are 17 keys, one more than are remembered, so pressing 56 pushes out 40.
    for (int k = 40; k <= 56; ++k) e->note(an(k), 0);
    Stereo s;
    rendere(e.e, s, 4800);
    // Releasing the forgotten oldest key changes nothing.
    Engine f;
    f.setze("y_release", 5);
    for (int k = 40; k <= 56; ++k) f->note(an(k), 0);
    f->note(aus(40), 0);
    Stereo t;
    rendere(f.e, t, 4800);
    EXPECT_EQ(s.l, t.l);
    // Releasing every other key newest first: with 40 forgotten the voice ends.
    for (int k = 56; k >= 41; --k) e->note(aus(k), 0);
    rendere(e.e, s, 9600);
    EXPECT_LT(rms(s.l, s.l.size() - 2400, s.l.size()), 1e-4);
    EXPECT_GT(rms(s.l, 2400, 4800), 0.1);
}

TEST(DrubbEngine, ReleasingAnOlderKeyChangesNothingTheNewestGlidesBack)
{
    auto lauf = [](bool aelterLos, bool neuesteLos) {
        Engine e;
        pluck(e);
        // This replaces the zero sustain of the pluck, so that a steady tone remains whose period
        // can be measured.
        e.setze("y_sustain", 30);
        e->note(an(36), 0);
        e->note(an(48), 0);
        Stereo s;
        rendere(e.e, s, 9600);
        if (aelterLos) e->note(aus(36), 0);
        if (neuesteLos) e->note(aus(48), 0);
        rendere(e.e, s, 24000);
        return s.l;
    };
    const auto ref = lauf(false, false);
    EXPECT_EQ(lauf(true, false), ref);
    const auto zurueck = lauf(false, true);
    // Back at note 36 (65.4 Hz) without a new attack.
    const double p = drubbtest::periode(zurueck, 9600 + 12000, zurueck.size());
    // The window opens 250 ms after the release, when the glide has settled. Note 36 has a period
    // of about 733.9 frames; had the voice stayed on note 48 it would be half that.
    EXPECT_NEAR(p, 48000 / 65.406, 1.0);
    EXPECT_LT(rms(zurueck, 9600, 9600 + 960), 1.2 * rms(ref, 9600, 9600 + 960));
}

TEST(DrubbEngine, ChannelOneJoinsLegatoAfterANoteOffAtTheSameOffset)
{
    auto lauf = [](int kanal) {
        Engine e;
        pluck(e);
        e->note(an(36), 0);
        Stereo s;
        rendere(e.e, s, 14336);
        e->note(aus(36), 0);
        // The release comes first at the same offset, so no key is held when this note arrives.
        // Whether it joins or attacks anew then depends on its channel alone.
        e->note(an(43, 100, kanal), 0);
        rendere(e.e, s, 4800);
        return rms(s.l, 14336 + 48, 14336 + 960);
    };
    EXPECT_GT(lauf(0), 5 * lauf(1));
}

TEST(DrubbEngine, RenderingRestoresTheFloatingPointMode)
{
    Engine e;
    const uint64_t vorher = qivtarn::gen::FtzSchutz::zustand();
    float L[256], R[256];
    e->note(an(36), 0);
    e->rechne(L, R, 256);
    EXPECT_EQ(qivtarn::gen::FtzSchutz::zustand(), vorher);
}

TEST(DrubbEngine, SideOutputsWithDefaults)
{
    Engine e;
    float L[512], R[512], c[512], d[512], f[512];
    for (int b = 0; b < 300; ++b) { // silent at first, and later asleep
        e->rechneSeite(L, R, 512, c, d, f);
        for (int i = 0; i < 512; ++i) {
            // The side values must be filled in even while nothing sounds, so a sleeping engine
            // may not skip them.
            ASSERT_EQ(c[i], 12000.0f);
            ASSERT_EQ(d[i], 2.0f);
            ASSERT_EQ(f[i], 0.0f);
            ASSERT_EQ(L[i], 0.0f);
        }
    }
    e->note(an(36), 0);
    e->rechneSeite(L, R, 512, c, d, f);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(c[i], 12000.0f);
    EXPECT_GT(rms(std::vector<float>(L, L + 512), 0, 512), 0.01);
}

TEST(DrubbEngine, AnIdleEngineRendersExactSilenceAndWakesForANote)
{
    Engine e;
    Stereo s;
    e->note(an(36), 0);
    rendere(e.e, s, 4800);
    e->note(aus(36), 0);
    rendere(e.e, s, 48000 * 3);
    for (size_t i = s.l.size() - 48000; i < s.l.size(); ++i) ASSERT_EQ(s.l[i], 0.0f);
    e->note(an(36), 0);
    const size_t ab = s.l.size();
    rendere(e.e, s, 4800);
    EXPECT_GT(rms(s.l, ab, s.l.size()), 0.1);
    // After vorbereiten the engine starts over: the first note sounds as in a new engine.
    e->vorbereiten(512);
    Stereo a, b;
    e->note(an(38), 0);
    rendere(e.e, a, 4800);
    Engine f;
    f->note(an(38), 0);
    rendere(f.e, b, 4800);
    EXPECT_EQ(a.l, b.l);
}

} // namespace

namespace {

// Random settings anywhere inside the table's ranges, with notes, bends and
// tempo changes: the output stays finite and within full scale.
TEST(DrubbEngine, RandomSettingsStayFiniteAndBounded)
{
    // The fixed seed makes a failing run repeatable. The upper 24 bits of each draw are scaled to
    // a value from 0 up to but not including 1.
    uint32_t z = 7;
    auto zufall = [&z] {
        z = z * 1664525u + 1013904223u;
        return double(z >> 8) / double(1u << 24);
    };
    float L[256], R[256];
    for (int lauf = 0; lauf < 40; ++lauf) {
        Engine e;
        for (int i = 0; i < 85; ++i) {
            const auto* p = e->param(i);
            const double t = zufall();
            // Draws below 0.1 give exactly the minimum and those above 0.9 exactly the maximum, so
            // the ends of a range come up often. In a range of 0 to 100, a draw of 0.05 gives 0
            // and 0.5 gives 50.
            e->setzeParam(i, float(p->min + (p->max - p->min) * (t < 0.1 ? 0.0 : (t > 0.9 ? 1.0 : t))));
        }
        e->setzeTempo(1 + 300 * zufall());
        for (int b = 0; b < 48; ++b) {
            if (b % 6 == 0) e->note(an(int(24 + 60 * zufall()), int(1 + 126 * zufall()), b % 2, float(4 * zufall() - 2)), int(256 * zufall()));
            if (b % 6 == 3) e->note(aus(int(24 + 60 * zufall())), 0);
            // The preset arrives halfway through the run, so the switch happens in an engine that
            // has already been playing.
            if (b == 24) e->ladePreset(int(136 * zufall()));
            e->rechne(L, R, 256);
            for (int i = 0; i < 256; ++i) {
                ASSERT_TRUE(std::isfinite(L[i]) && std::isfinite(R[i])) << lauf;
                ASSERT_LE(std::fabs(L[i]), 1.0f);
                ASSERT_LE(std::fabs(R[i]), 1.0f);
            }
        }
    }
}

} // namespace
