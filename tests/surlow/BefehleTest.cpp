// The engine's commands and state operations: undo, seeds, loop bars, the
// gesture loop, hold, play note, panic, program seeds, restore at another
// rate, adopt and media changes; and that none of the audio thread's work
// allocates.
#include "MotorPruefung.h"

#include "Asset.h"

#include "../gemeinsam/Allokzaehler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using motorpruefung::Motor;
using E = murv::Engine;
namespace er = murv::erow;

// Compares every byte, so any field counts, and even 0.0 against -0.0 is a difference.
bool gleich(const murv::World& a, const murv::World& b) { return std::memcmp(&a, &b, sizeof(murv::World)) == 0; }

// Equal but for the crossing sides, which undo and adopt clear on purpose.
bool gleichOhneSeiten(const murv::World& a, const murv::World& b)
{
    // Works on copies, because clearSides() changes a world and both arguments have to stay as
    // they are.
    auto x = std::make_unique<murv::World>(a), y = std::make_unique<murv::World>(b);
    x->clearSides();
    y->clearSides();
    return gleich(*x, *y);
}

// Lists the notes still held on one system, leaving out voices that are in their release. Sorted,
// because the order of the voice slots says nothing about pitch. A negative kanal takes all
// channels.
std::vector<int> klingend(const Motor& m, int s, int kanal = -1)
{
    std::vector<int> n;
    for (const auto& v : m.e->voices[s])
        if (v.active && !v.released && (kanal < 0 || v.channel == kanal)) n.push_back(v.note);
    std::sort(n.begin(), n.end());
    return n;
}

// Undo exchanges the current world with the kept one, so a second undo brings back what the first
// replaced.
TEST(SurlowBefehle, ZweiUndosStellenDieWeltWiederHer)
{
    Motor m;
    m.frames(48000);
    m.befehl(E::kNeueWelt);
    m.frames(4000);
    // Taken after 4000 frames of running, so the second undo has to return the world as it had
    // moved on, not as it was first seeded.
    auto vorher = std::make_unique<murv::World>(m.r().worldA);
    m.befehl(E::kUndo);
    EXPECT_FALSE(gleichOhneSeiten(*vorher, m.r().worldA));
    m.befehl(E::kUndo);
    EXPECT_TRUE(gleichOhneSeiten(*vorher, m.r().worldA));
    // Nothing to undo on B: nothing happens.
    auto b = std::make_unique<murv::World>(m.r().worldB);
    // Here even the crossing sides must match, since an undo with nothing kept must not touch the
    // world at all.
    m.befehl(E::kUndo, 1);
    EXPECT_TRUE(gleich(*b, m.r().worldB));
}

TEST(SurlowBefehle, SaatUndNeueWelt)
{
    const struct {
        int wert, saat;
    } faelle[] = {{0, 1}, {1, 1}, {-5, 1}, {4242, 4242}};
    // Values below 1 become seed 1. The second seed follows from the first by a fixed XOR: 4242 is
    // 0x1092 and gives 0x42E60.
    for (const auto& f : faelle) {
        Motor m;
        m.frames(4000);
        m.befehl(E::kSaat, 1, f.wert);
        EXPECT_EQ(m.r().worldSeeds[1], f.saat);
        EXPECT_EQ(uint32_t(m.r().secondSeeds[1]), uint32_t(f.saat) ^ 0x43EF2u);
        // A world reset by hand with the same seed and B's own motion settings must match byte for
        // byte, so the command may leave nothing of the old world behind.
        auto frisch = std::make_unique<murv::World>();
        frisch->reset(int(m.b()[er::kMotionMode]), unsigned(f.saat), int(m.b()[er::kMotionListeners]));
        EXPECT_TRUE(gleich(*frisch, m.r().worldB)) << f.wert;
        EXPECT_TRUE(m.e->undoAvailable[1]);
        EXPECT_EQ(m.r().worldSeeds[0], 65087) << "A keeps its seed";
    }
}

// The number of bars goes up to the next power of two and stays within 1 to 8: 3 becomes 4, 5
// becomes 8, and 0 and 9 end at the limits.
TEST(SurlowBefehle, Takte)
{
    const int faelle[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 8}};
    Motor m;
    for (const auto& f : faelle) {
        m.befehl(E::kTakte, 0, f[0]);
        EXPECT_EQ(m.r().loopBars, f[1]) << f[0];
    }
}

TEST(SurlowBefehle, GestenschleifeSpieltImTakt)
{
    Motor m;
    m.w[er::kClockMode] = 0;
    m.konfig();
    m.t.playing = true;
    m.block();
    m.befehl(E::kTakte, 0, 1);
    m.befehl(E::kAufnahme);
    EXPECT_TRUE(m.r().loopRecording);
    const double start = m.r().loopStart;
    // A trigger-line gesture at loop position 3.99.
    m.r().beat = start + 3.99;
    murv::Command c;
    c.kind = E::kGeste;
    c.gesture.tool = 2;
    c.gesture.object = 0;
    // 0.125 is exact in a float, so the loop below can recognise the replayed gesture with ==.
    c.gesture.x = 0.125f;
    c.gesture.y = 0.25f;
    m.e->command(c);
    ASSERT_EQ(m.r().loopCount, 1);
    EXPECT_NEAR(m.r().loop[0].beat, 3.99, 1e-9);
    m.befehl(E::kAufnahme);
    EXPECT_TRUE(m.r().loopPlaying);
    EXPECT_FALSE(m.r().loopRecording);

    // Sets the beat back near the loop's start, so the first pass still has the gesture ahead of
    // it.
    m.r().beat = start + 0.5;
    std::vector<double> gespielt;
    const auto laufe = [&](double bis) {
        while (m.r().beat < start + bis) {
            // Overwrites the line before each block. If x is 0.125 afterwards, the gesture was
            // played in this very block and is not left over from an earlier one.
            m.r().liveLine[0] = {0.9f, 0.9f};
            m.block(64);
            if (m.r().liveLine[0].x == 0.125f) gespielt.push_back(m.r().beat - start);
        }
    };
    // 8.5 beats cover two passes of the four-beat loop, so the gesture is due at 3.99 and again at
    // 7.99.
    laufe(8.5);
    ASSERT_EQ(gespielt.size(), 2u);
    // A block of 64 frames is 64 / 24000 beat, so the gesture may be noticed that much late, plus
    // a further 1/60. The check after it rules out playing early.
    EXPECT_NEAR(gespielt[0], 3.99, 64.0 / 24000.0 + 1.0 / 60.0);
    EXPECT_GE(gespielt[0], 3.99);
    EXPECT_NEAR(gespielt[1], 7.99, 64.0 / 24000.0 + 1.0 / 60.0);
    m.befehl(E::kSchleifeLeeren);
    EXPECT_EQ(m.r().loopCount, 0);
    EXPECT_EQ(m.r().loopBars, 2);
    gespielt.clear();
    // The beat already stands near 8.5, so running to 17 covers more than one pass of the loop,
    // now two bars long.
    laufe(17.0);
    EXPECT_TRUE(gespielt.empty());
}

// Hold either latches the keys that are down or, with none down, strikes a chord of its own. That
// chord follows the tuning: 62, 65, 69 by default, and 60, 64, 67 once the major scale has been
// set.
TEST(SurlowBefehle, HaltenRastetEinOderSchlaegtAn)
{
    murv::Tuning dur;
    dur.count = 7;
    const float stufen[7] = {0, 2, 4, 5, 7, 9, 11};
    std::copy(stufen, stufen + 7, dur.steps);
    const struct {
        bool akkordGehalten;
        bool bus;
        std::vector<int> erwartet;
    } faelle[] = {{true, false, {60, 63, 67}}, {false, false, {62, 65, 69}}, {false, true, {60, 64, 67}}};
    for (const auto& f : faelle) {
        Motor m;
        m.a()[er::kMotionInput] = 0;
        m.w[er::kKeyboardMode] = 0;
        m.w[er::kKeyboardFocus] = 0;
        m.konfig();
        if (f.bus) m.e->setTuning(dur, 440.0f);
        if (f.akkordGehalten)
            for (int n : {60, 63, 67}) m.noteAn(1, n);
        m.befehl(E::kHalten, 0, 1);
        EXPECT_EQ(klingend(m, 0), f.erwartet);
        if (!f.akkordGehalten) {
            // The struck chord puts each note on a channel of its own, 2 to 4, apart from channel
            // 1 where the keys play.
            for (int i = 0; i < 3; ++i) EXPECT_EQ(klingend(m, 0, 2 + i), std::vector<int>{f.erwartet[size_t(i)]});
        }
        // Keys let go stay latched.
        for (int n : {60, 63, 67}) {
            // 0x80 is a note-off on channel 1. It is sent in all three cases, so the struck chords
            // have to ignore it too.
            const unsigned char aus[3] = {0x80, (unsigned char)n, 0};
            m.e->midi(aus, 3);
        }
        m.frames(4800);
        EXPECT_EQ(klingend(m, 0), f.erwartet);

        // Hold off under channel 1's pedal keeps the latch; the pedal's release ends it.
        const unsigned char pedal[3] = {0xB0, 64, 127}, los[3] = {0xB0, 64, 0};
        m.e->midi(pedal, 3);
        m.befehl(E::kHalten, 0, 0);
        EXPECT_EQ(klingend(m, 0), f.erwartet);
        m.e->midi(los, 3);
        // A second hold-off follows the pedal's release, so the check below sees the effect of
        // both together.
        m.befehl(E::kHalten, 0, 0);
        EXPECT_TRUE(klingend(m, 0).empty());
    }
}

TEST(SurlowBefehle, HaltAusEndetAuchDenAngeschlagenenAkkord)
{
    Motor m;
    m.a()[er::kMotionInput] = 0;
    m.w[er::kKeyboardMode] = 0;
    m.w[er::kKeyboardFocus] = 0;
    m.konfig();
    m.befehl(E::kHalten, 0, 1);
    ASSERT_EQ(klingend(m, 0), (std::vector<int>{62, 65, 69}));
    // Hold must not set the flag that a panic sets.
    EXPECT_FALSE(m.e->halted);
    m.frames(4800);
    m.befehl(E::kHalten, 0, 0);
    EXPECT_TRUE(klingend(m, 0).empty());
}

TEST(SurlowBefehle, NoteSpielen)
{
    Motor m;
    m.a()[er::kTuneRegister] = 3;
    m.konfig();
    m.befehl(E::kNoteSpielen);
    // Register 3 gives note 48, which is 12 * (3 + 1). Both flags must be set on the voice, as no
    // key was pressed for it.
    ASSERT_EQ(klingend(m, 0), std::vector<int>{48});
    for (const auto& v : m.e->voices[0])
        if (v.active) {
            EXPECT_TRUE(v.generated);
            EXPECT_TRUE(v.crossLayer);
        }
    // Not while a panic fades.
    m.befehl(E::kPanik);
    // A note started now would be cut off by the running fade, so the command has to be dropped.
    m.befehl(E::kNoteSpielen);
    EXPECT_TRUE(klingend(m, 0).empty());
}

TEST(SurlowBefehle, PanikBlendetAus)
{
    // The fade takes 4 ms but at least 32 frames: 192 at 48000, 32 at 8000, and at 1000 the 4
    // frames are raised to 32.
    const struct {
        double rate;
        int dauer;
    } faelle[] = {{48000.0, 192}, {8000.0, 32}, {1000.0, 32}};
    for (const auto& f : faelle) {
        Motor m(f.rate);
        m.noteAn(1, 60);
        m.frames(100);
        m.befehl(E::kPanik);
        EXPECT_EQ(m.e->muteDeadline - m.r().clock, f.dauer) << f.rate;
        EXPECT_TRUE(m.e->halted);
        // Checks the border exactly: after the full length the deadline still stands, and one more
        // frame clears it, restores the gain and leaves no voice active.
        m.frames(f.dauer);
        EXPECT_GE(m.e->muteDeadline, 0);
        m.frames(1);
        EXPECT_EQ(m.e->muteDeadline, -1);
        EXPECT_FLOAT_EQ(m.e->panicGain, 1.0f);
        EXPECT_EQ(m.aktiv(0, false), 0);
    }
}

TEST(SurlowBefehle, ProgrammSaaten)
{
    const struct {
        int p;
        int32_t a, b;
        uint32_t va, vb;
    } faelle[] = {{0, 65087, 92377, 19871, 28411}, {1, 65074, 92616, 19924, 28478}, {7, 65896, 94050, 20242, 28880}};
    for (const auto& f : faelle) {
        Motor m(48000.0, f.p);
        m.t.playing = true;
        // Plays first, so that the clock, the checkpoints and the worlds hold something the reset
        // has to remove.
        m.spiele(0.5);
        m.e->resetProgram(f.p);
        EXPECT_EQ(m.r().worldSeeds[0], f.a);
        EXPECT_EQ(m.r().worldSeeds[1], f.b);
        EXPECT_EQ(uint32_t(m.r().secondSeeds[0]), f.va);
        EXPECT_EQ(uint32_t(m.r().secondSeeds[1]), f.vb);
        EXPECT_EQ(m.r().clock, 0);
        EXPECT_FALSE(m.e->transportSeen);
        // A negative beat marks an empty checkpoint. One left over would let a later jump return
        // to a state from before the reset.
        for (const auto& c : m.e->checkpoints) EXPECT_LT(c.beat, 0.0);
        auto frisch = std::make_unique<murv::World>();
        frisch->reset(int(m.a()[er::kMotionMode]), unsigned(f.a), int(m.a()[er::kMotionListeners]));
        EXPECT_TRUE(gleich(*frisch, m.r().worldA)) << f.p;
    }
}

// Times are kept in frames, so a state stored at another rate must have each of them scaled and
// rounded: 441001 at 44100 becomes 480001 at 48000. One that kept its old number would come due
// too early.
TEST(SurlowBefehle, WiederherstellenBeiAndererRate)
{
    Motor m;
    auto r = std::make_unique<murv::Runtime>();
    r->sampleRate = 44100.0;
    r->clock = 441001;
    r->nextTick = 441100;
    // The entry only counts as pending with this count set.
    r->pendingCount = 1;
    r->pending[0].time = 441234;
    r->worldA.bodies[3].lastCross = 12345;
    r->worldB.bodies[0].nextEmit = 441000;
    r->worldB.lastHit[63] = 99999;
    m.e->restore(*r, true);
    const double f = 48000.0 / 44100.0;
    EXPECT_EQ(m.r().clock, std::llround(441001 * f));
    EXPECT_EQ(m.r().nextTick, std::llround(441100 * f));
    EXPECT_EQ(m.r().pending[0].time, std::llround(441234 * f));
    EXPECT_EQ(m.r().worldA.bodies[3].lastCross, std::llround(12345 * f));
    // 441000 frames are exactly 10 s, so the result is a whole number and needs no rounding.
    EXPECT_EQ(m.r().worldB.bodies[0].nextEmit, 480000);
    EXPECT_EQ(m.r().worldB.lastHit[63], std::llround(99999 * f));
    EXPECT_DOUBLE_EQ(m.r().sampleRate, 48000.0);

    // A stored rate of 0 leaves the times alone.
    r->sampleRate = 0.0;
    m.e->restore(*r, true);
    EXPECT_EQ(m.r().clock, 441001);
}

TEST(SurlowBefehle, UebernahmeEinerWelt)
{
    Motor m;
    m.frames(20000);
    Motor quelle(48000.0, 3);
    quelle.frames(30000);
    // Leaves the source in the middle of a recording with one gesture, so the test can tell the
    // loop's content, which is taken over, from the recording state, which is not.
    quelle.befehl(E::kAufnahme);
    murv::Command c;
    c.kind = E::kGeste;
    c.gesture.tool = 2;
    quelle.e->command(c);
    auto a = std::make_unique<murv::World>(m.r().worldA);
    const double beat = m.r().beat;
    // 2 selects system B alone, so A must stay as it was apart from its crossing sides.
    m.e->adopt(quelle.r(), 2, true);
    EXPECT_TRUE(gleichOhneSeiten(*a, m.r().worldA));
    EXPECT_EQ(m.r().worldB.kind, quelle.r().worldB.kind);
    EXPECT_EQ(m.r().worldSeeds[1], quelle.r().worldSeeds[1]);
    for (const auto& b : m.r().worldB.bodies) {
        // The source's times belong to its own clock. Kept here, they could lie far ahead or
        // behind, so the bodies start without any.
        EXPECT_EQ(b.lastCross, E::kKeineZeit);
        EXPECT_EQ(b.nextEmit, E::kKeineZeit);
    }
    EXPECT_EQ(m.r().loopCount, 1);
    EXPECT_FALSE(m.r().loopRecording);
    // The loop is anchored at the receiver's current beat, and the next tick is due at once on its
    // own clock.
    EXPECT_DOUBLE_EQ(m.r().loopStart, beat);
    EXPECT_EQ(m.r().nextTick, m.r().clock);
}

TEST(SurlowBefehle, MedienWechsel)
{
    Motor m;
    m.a()[er::kSourceType] = 4;
    m.konfig();
    m.noteAn(1, 60);
    ASSERT_EQ(m.aktiv(0, false), 1);
    // Replacing the sample must end the voices that read it at once, without a release, since they
    // would go on reading the old data.
    m.e->assetChanged(0, false);
    EXPECT_EQ(m.aktiv(0, false), 0);
    // A new film clears only the world that reads it (Video Scan); the
    // automaton, the fluid and the terrain keep their lattice.
    for (const auto& [art, bleibt] : {std::pair{11, false}, {6, true}, {8, true}, {21, true}}) {
        m.r().worldB.kind = art;
        // One marked lattice cell is enough to tell a cleared world from one left alone.
        m.r().worldB.lattice[3][4] = 0.5f;
        m.e->assetChanged(1, true);
        EXPECT_EQ(m.r().worldB.lattice[3][4], bleibt ? 0.5f : 0.0f) << art;
    }
}

// One wild but finite value in a sample file: the decoded asset keeps it
// near full scale, so the voices, the sends and the limiter let go of it at
// once. Half a second on, the output is what it is with a tame value there.
TEST(SurlowBefehle, EinWilderSampleWertVerklingt)
{
    // Renders one note with the given value planted at sample 200 and returns the peak of the
    // second half second only. The asset is declared before the engine and so outlives it, as the
    // engine reads it through a view.
    const auto spaeter = [](float wert) {
        murv::Asset a;
        a.left.resize(24000);
        for (size_t i = 0; i < a.left.size(); ++i)
            a.left[i] = 0.25f * std::sin(0.05f * float(i)) * std::exp(-float(i) / 4000.0f);
        a.left[200] = wert;
        // Has to come after the value is planted, as this is the step that tames it.
        a.saeubereUndSpitzen();
        Motor m;
        m.a()[er::kSourceType] = 4;
        m.b()[er::kSourceType] = 4;
        m.konfig();
        m.e->samples[0] = m.e->samples[1] = murv::sampleView(&a);
        m.noteAn(1, 60);
        float spitze = 0.0f;
        for (int i = 0; i < 48000; ++i) {
            float l, r;
            m.e->frame(l, r);
            if (i >= 24000) spitze = std::max({spitze, std::fabs(l), std::fabs(r)});
        }
        return spitze;
    };
    const float zahm = spaeter(0.25f);
    // The limit is relative to the tame run, with 0.05 on top so that a near-silent result does
    // not make it too tight.
    for (const float wild : {1e10f, 3e38f, -3e38f}) EXPECT_LT(spaeter(wild), 2.0f * zahm + 0.05f) << wild;
}

TEST(SurlowBefehle, AudioThreadAlloziertNicht)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "no allocation counting in this build";
    Motor m(48000.0, 1);
    m.t.playing = true;
    // Created before the counter starts, because this allocation belongs to the test. The second
    // played below likewise gives the engine time to settle first.
    auto andere = std::make_unique<murv::Runtime>();
    *andere = m.r();
    m.spiele(1.0);
    qiv::allokzaehler::Zaehlung z;
    m.spiele(2.0); // ticks with hits and routing
    m.t.beat -= 0.3; // a jump back: re-simulated over the next blocks
    m.hostZeit += 4321;
    m.spiele(0.5);
    m.t.beat += 20.0; // far ahead: cold
    m.hostZeit += 4321;
    m.spiele(0.5);
    // Sends each command kind from 0 to 14 and runs a block after it, so work put off until the
    // next block is counted too. The tool cycles through 0, 1 and 2.
    for (int kind = 0; kind <= 14; ++kind) {
        murv::Command c;
        c.kind = kind;
        c.value = kind == 14 ? 1 : 3;
        c.gesture.tool = kind % 3;
        m.e->command(c);
        m.block();
    }
    m.befehl(E::kHalten, 0, 0);
    // 3 takes over both systems, the widest case of adopt().
    m.e->adopt(*andere, 3, true);
    m.e->assetChanged(0, true);
    m.e->assetChanged(1, false);
    m.e->restore(*andere, true);
    m.e->resetProgram(2);
    m.spiele(0.2);
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}

} // namespace
