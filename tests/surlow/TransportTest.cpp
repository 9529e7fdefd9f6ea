// Following a scripted host transport: the two clock modes, jump detection
// with and without host sample times, checkpoints at bar lines, the
// re-simulating and the cold jump, and what a stop does to the notes.
#include "MotorPruefung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using motorpruefung::Motor;
namespace er = murv::erow;

// Program 0 with both worlds making no notes: a re-simulation then retraces
// exactly what a straight run did.
struct Lauf : Motor {
    // Mode 1 follows the host and mode 0 runs free. The transport is set playing but no block is
    // run, so a test can still change the host's beat or tempo first.
    explicit Lauf(int modus = 1)
    {
        w[er::kClockMode] = float(modus);
        w[er::kCrossingLink] = 0;
        for (int s = 0; s < 2; ++s) sys(s)[er::kMotionInput] = 0;
        konfig();
        t.playing = true;
    }
    // One block's transport alone, to look at what it did before any frame.
    void nurTransport(int n = 512)
    {
        e->setConfig(w);
        t.sampleTime = hostZeit;
        e->setTransport(t, n);
    }
    // Stops at the first block edge at or after the beat, so it may overshoot by just under 512 /
    // 24000, about 0.021 quarters.
    void bisBeat(double beat)
    {
        while (t.beat < beat) block();
    }
};

TEST(SurlowTransport, FreiUebergehtSpruenge)
{
    Lauf m(0);
    m.t.beat = 8.0;
    m.spiele(0.5);
    const double vorher = m.r().beat;
    EXPECT_NEAR(vorher, double(m.r().clock) / 24000.0, 1e-9) << "the free clock counts from its own start";
    m.t.beat = 40.0;
    m.hostZeit += 1000000;
    m.block();
    EXPECT_NEAR(m.r().beat, vorher + 512.0 / 24000.0, 1e-9);
    EXPECT_FALSE(m.e->catchup.running);
    // A negative beat marks a checkpoint that has not been taken.
    for (const auto& c : m.e->checkpoints) EXPECT_LT(c.beat, 0.0) << "no checkpoints in free mode";
}

TEST(SurlowTransport, SprungNachHostZeit)
{
    const struct {
        int64_t daneben;
        bool sprung;
    } faelle[] = {{0, false}, {2, false}, {-2, false}, {3, true}, {-3, true}};
    // Up to two samples either way are forgiven and three are a jump. The extra 0.01 quarters on
    // the beat, 240 samples, must not count as one while the sample time runs on.
    for (const auto& f : faelle) {
        Lauf m;
        m.spiele(0.25);
        m.hostZeit += f.daneben;
        m.t.beat += 0.01;
        m.nurTransport();
        EXPECT_EQ(m.e->catchup.running, f.sprung) << f.daneben;
        // Short of a jump, the beat still follows the host when it drifts.
        EXPECT_DOUBLE_EQ(m.r().beat, m.t.beat) << f.daneben;
    }
}

TEST(SurlowTransport, SprungNachBeatOhneHostZeit)
{
    const struct {
        bool zeit;        // sample times given, but stuck at 0
        double daneben;
        bool sprung;
    } faelle[] = {{false, 0.08, false}, {false, 0.081, true}, {true, 0.08, false}, {true, 0.081, true},
                  {false, 0.0009, false}};
    for (const auto& f : faelle) {
        Lauf m;
        m.t.hasSampleTime = f.zeit;
        for (int i = 0; i < 24; ++i) {
            // Keeping the host's sample time at 0 makes it useless even where it is given, so the
            // jump has to be found from the beat.
            m.hostZeit = 0;
            m.block();
        }
        // Sets the engine's beat to a round value, so the distances below lie exactly where the
        // table says and not off by what the blocks added up to.
        m.r().beat = 0.5;
        m.t.beat = 0.5 + f.daneben;
        m.hostZeit = 0;
        m.nurTransport();
        EXPECT_EQ(m.e->catchup.running, f.sprung) << f.daneben;
        if (!f.sprung) {
            // Three ranges: up to 0.001 quarters the engine keeps its own beat, up to 0.08 it
            // takes over the host's without a jump, and beyond that it jumps.
            EXPECT_DOUBLE_EQ(m.r().beat, f.daneben > 0.001 ? m.t.beat : 0.5) << f.daneben;
        }
    }
}

TEST(SurlowTransport, PruefpunkteAnTaktanfaengen)
{
    Lauf m;
    m.bisBeat(12.5);
    // Bars of four quarters share three slots in turn: bar 3 at beat 12 goes to slot 0, while bars
    // 1 and 2 stay in slots 1 and 2.
    const struct {
        int slot;
        double nominal;
    } faelle[] = {{0, 12.0}, {1, 4.0}, {2, 8.0}};
    for (const auto& f : faelle) {
        const auto& c = m.e->checkpoints[f.slot];
        EXPECT_DOUBLE_EQ(c.nominalBeat, f.nominal);
        // The first tick at or after the bar line: within one tick of it.
        EXPECT_GE(c.beat, f.nominal - 1e-9);
        EXPECT_LT(c.beat, f.nominal + 1.0 / 60.0);
        // Checkpoints are taken on ticks only. A tick is 400 samples, or 1/60 of a quarter, which
        // is also the latest one may fall behind its bar line.
        EXPECT_EQ(c.clock % 400, 0);
    }
    EXPECT_EQ(m.e->lastBarStored, 3);
}

TEST(SurlowTransport, SprungMitNachrechnen)
{
    Lauf m;
    m.bisBeat(12.5);
    const auto& c = m.e->checkpoints[0];
    m.t.beat = 12.9;
    m.hostZeit += 777777;
    m.nurTransport();
    ASSERT_TRUE(m.e->catchup.running);
    EXPECT_EQ(m.e->catchup.clock, c.clock);
    // The worlds go back to the checkpoint and must run forward to the new beat. From a checkpoint
    // right at 12.0 that would be 0.9 quarters, or 21600 samples; one taken later shortens the way
    // by as much.
    EXPECT_EQ(m.e->catchup.target - c.clock, std::llround((12.9 - c.beat) * 24000.0));
    EXPECT_NEAR(double(m.e->catchup.target - c.clock), 0.9 * 24000.0, 400.0);
    EXPECT_DOUBLE_EQ(m.r().beat, 12.9);
    const int64_t sprungUhr = m.r().clock;
    float l, r;
    // The transport of this block has already been handed over, so its frames are run by hand;
    // block() would hand it over a second time.
    for (int i = 0; i < 512; ++i) m.e->frame(l, r);
    m.e->blockEnd();
    m.t.beat += 512.0 / 24000.0;
    m.hostZeit += 512;
    m.spiele(0.2);
    EXPECT_FALSE(m.e->catchup.running);

    // A straight run to the same place holds the same worlds, its times
    // shifted by where the jump happened.
    Lauf gerade;
    gerade.bisBeat(12.9);
    ASSERT_NEAR(gerade.r().beat, 12.9, 512.0 / 24000.0);
    // The straight run stops a little past 12.9. That overshoot is taken off its remaining frames,
    // so both runs end the same distance behind beat 12.9.
    const int64_t rest = std::llround((gerade.r().beat - 12.9) * 24000.0);
    gerade.frames(int(m.r().clock - sprungUhr - rest));
    EXPECT_NEAR(gerade.r().beat, m.r().beat, 1e-6);
    for (int s = 0; s < 2; ++s) {
        const auto& a = m.e->world(s);
        const auto& b = gerade.e->world(s);
        EXPECT_DOUBLE_EQ(a.clock, b.clock) << s;
        for (int k = 0; k < a.count; ++k) {
            // Compared exactly, not nearly: re-simulating has to go through the very same steps as
            // the straight run, and a single differing one would show here.
            EXPECT_EQ(a.bodies[k].pos.x, b.bodies[k].pos.x) << s << " " << k;
            EXPECT_EQ(a.bodies[k].pos.y, b.bodies[k].pos.y) << s << " " << k;
        }
    }
}

TEST(SurlowTransport, KalterSprungUndSprungVorDenPruefpunkt)
{
    {
        Lauf m;
        m.bisBeat(12.5);
        // The checkpoint at beat 12 is 2.5 quarters back. That is too far to re-simulate, unlike
        // the 0.9 quarters of the test above, so the worlds start afresh.
        m.t.beat = 14.5;
        m.hostZeit += 777777;
        m.nurTransport();
        EXPECT_FALSE(m.e->catchup.running);
        for (int s = 0; s < 2; ++s) {
            // Beat 14.5 at 120 bpm is 7.25 seconds, so a cold world still gets the time that
            // belongs to the new place.
            EXPECT_DOUBLE_EQ(m.e->world(s).clock, 7.25) << s;
            const uint32_t saat = uint32_t(m.r().worldSeeds[s]);
            // The lowest bit is cleared first, so two world seeds that differ only there lead to
            // the same second seed.
            EXPECT_EQ(uint32_t(m.r().secondSeeds[s]), (saat & ~1u) ^ 0xA31E259Bu);
        }
        EXPECT_EQ(m.r().nextTick, m.r().clock);
        EXPECT_DOUBLE_EQ(m.r().loopPhase, -1.0);
    }
    {
        // Within the tolerance of bar 3's line, before the moment it was taken.
        Lauf m;
        m.bisBeat(12.5);
        const double gespeichert = m.e->checkpoints[0].worldA.clock;
        m.t.beat = 11.999995;
        m.hostZeit += 777777;
        m.nurTransport();
        EXPECT_FALSE(m.e->catchup.running);
        // The new beat lies before the moment of the checkpoint, so there is nothing to run
        // forward: the stored world is used as it stands.
        EXPECT_DOUBLE_EQ(m.r().worldA.clock, gespeichert);
        EXPECT_DOUBLE_EQ(m.r().beat, 11.999995);
        EXPECT_GE(m.r().nextTick, m.r().clock);
    }
}

TEST(SurlowTransport, StoppEndetNurErzeugteNoten)
{
    Motor m(48000.0, 1);
    m.t.playing = true;
    int erzeugt = 0;
    // Waits up to about 21 seconds for a first generated note, since the test means nothing unless
    // one is sounding when the host stops.
    for (int i = 0; i < 2000 && erzeugt == 0; ++i) {
        m.block();
        erzeugt = m.aktiv(0, true) + m.aktiv(1, true);
    }
    ASSERT_GT(erzeugt, 0);
    m.noteAn(1, 60);
    const int tasten = m.aktiv(0, false) + m.aktiv(1, false);
    ASSERT_GT(tasten, 0);
    m.t.playing = false;
    m.block();
    EXPECT_TRUE(m.e->halted);
    EXPECT_EQ(m.aktiv(0, true) + m.aktiv(1, true), 0);
    // The key's voices survive the stop in full number; only the generated ones are ended.
    EXPECT_EQ(m.aktiv(0, false) + m.aktiv(1, false), tasten);

    // Halted, the worlds move on silently; a key pressed now lets them play.
    const int64_t serial = m.r().logSerial;
    m.spiele(3.0);
    for (const auto& l : m.r().noteLog) EXPECT_FALSE(l.serial > serial && l.note >= 0 && l.kind != 0);
    EXPECT_TRUE(m.e->halted);
    // The host is still stopped here, so it is the key alone that sets the worlds playing again.
    m.noteAn(1, 67);
    bool wieder = false;
    for (int i = 0; i < 2000 && !wieder; ++i) {
        m.block();
        for (const auto& l : m.r().noteLog) wieder |= l.serial > serial && l.note >= 0 && l.kind != 0;
    }
    EXPECT_TRUE(wieder);
}

TEST(SurlowTransport, GestopptImErstenBlock)
{
    // Only an engine that follows the host halts when the very first block is already stopped; the
    // free one runs on regardless.
    const struct {
        int modus;
        bool halt;
    } faelle[] = {{1, true}, {0, false}};
    for (const auto& f : faelle) {
        Lauf m(f.modus);
        m.t.playing = false;
        m.block();
        EXPECT_EQ(m.e->halted, f.halt) << f.modus;
        m.t.playing = true;
        m.block();
        EXPECT_FALSE(m.e->halted) << f.modus;
    }
}

TEST(SurlowTransport, UnbrauchbareAngabenDesHosts)
{
    const double nan = std::nan("");
    // A tempo outside the range falls back to 120: 998 is kept and 999 is not. A bar of 0.1 is
    // raised to 0.5 instead, while a bar that is no finite number becomes 4. For the beat it is
    // enough that the engine's own stays finite.
    const struct {
        double bpm, takt, beat;
        double bpmWirkt, taktWirkt;
    } faelle[] = {{4.9, 0.1, 1.0, 120.0, 0.5},     {999.0, 3.0, 1.0, 120.0, 3.0}, {998.0, 7.0, 1.0, 998.0, 7.0},
                  {nan, nan, nan, 120.0, 4.0},      {60.0, INFINITY, INFINITY, 60.0, 4.0}};
    for (const auto& f : faelle) {
        Lauf m;
        m.t.bpm = f.bpm;
        m.t.beatsPerBar = f.takt;
        m.t.beat = f.beat;
        m.spiele(0.1);
        EXPECT_DOUBLE_EQ(m.r().bpm, f.bpmWirkt) << f.bpm;
        EXPECT_DOUBLE_EQ(m.e->beatsPerBar, f.taktWirkt) << f.takt;
        EXPECT_TRUE(std::isfinite(m.r().beat)) << f.beat;
    }
}

} // namespace
