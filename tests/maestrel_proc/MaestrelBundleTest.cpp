// The Maestrel bundles in the headless host, driven by a scripted transport.
#include "Gastgeber.h"
#include "Skalen.h"

#include <gtest/gtest.h>

#include <cmath>

using mtest::Ereignis;
using mtest::Gast;
using mtest::Sektion;

namespace {

// Keeps JUCE's initialiser alive from before the first test until after the last. It is created in
// SetUp, not as a static object, so JUCE starts when the test run starts and is shut down again
// before main returns.
struct JuceUmgebung : ::testing::Environment {
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
    void SetUp() override { init = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { init.reset(); }
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. The initialiser of
// this constant does the registering, which puts it in place before the tests run.
const auto* umgebung = ::testing::AddGlobalTestEnvironment(new JuceUmgebung);

// Every expected note-on has velocity 90 and every note-off velocity 0. Channels count from 1
// here, while the "MIDI Channel" parameter counts from 0.
Ereignis an(int block, int off, int note, int kanal = 1) { return { block, off, true, kanal, note, 90 }; }
Ereignis aus(int block, int off, int note, int kanal = 1) { return { block, off, false, kanal, note, 0 }; }

// First scale after row 0 whose degree-0 triad has the given semitones.
int skalaMitTerzQuinte(int terz, int quinte)
{
    // Row 0 is left out because the tests use it as the song's own scale and need a different row
    // to switch to. The result is -1 if no row fits, so callers assert at least 1 before using it.
    for (int i = 1; i < kAnzahlSkalen; ++i) {
        const auto& s = kSkalen[i];
        // The step count is tested first because cents[2] and cents[4] are read right after it.
        // Rounding to semitones lets slightly detuned thirds and fifths count: 386 cents rounds to
        // 4.
        if (s.stufen >= 5 && std::lround(s.cents[2] / 100.0) == terz && std::lround(s.cents[4] / 100.0) == quinte
            && std::fabs(s.periode - 1200.0f) < 0.01f)
            return i;
    }
    return -1;
}

// The first number is the bar and the fourth the scale degree. Degree 0 sounds 60 64 67 from bar
// 1, and degree 4 sounds 67 71 74 from bar 2, which is beat 4 in 4/4. Key 67 is in both chords.
const std::vector<Sektion> kZweiTakte = { { 1, 0, 0, 0, 1 }, { 2, 0, 0, 4, 1 } };

// Value 0 means "Song", that is no override, so table row i is selected with i + 1. Callers have
// to add the 1 themselves.
void setzeOverride(Gast& g, int index) { g.setze("Scale Override", (float)index, 0.0f, 409.0f); }

// At 48000 Hz and 120 bpm a beat is 24000 samples, so beat 4 is sample 96000 = 187 * 512 + 256. At
// 44100 Hz it is sample 88200 = 172 * 512 + 136.
struct Rate {
    double rate;
    int wechselBlock, wechselOffset; // where beat 4.0 falls in 512-frame blocks
};

class ZweiTakte : public ::testing::TestWithParam<std::tuple<bool, Rate>> {};

TEST_P(ZweiTakte, ChordsAtBarOneAndBarTwoWithSampleOffsets)
{
    const auto [midi, r] = GetParam();
    Gast g(midi, r.rate, 512);
    g.song(kZweiTakte);
    g.transport.spielt = true;
    // Runs two blocks past the one with the change, so a repeated or late event would show up as
    // an extra entry.
    const auto ev = g.bloecke(r.wechselBlock + 3);
    // The order counts as well as the content. At the shared sample the note-offs must come before
    // the note-ons, because key 67 belongs to both chords and an off sent after its new on would
    // silence it.
    const std::vector<Ereignis> soll = {
        an(0, 0, 60), an(0, 0, 64), an(0, 0, 67),
        aus(r.wechselBlock, r.wechselOffset, 60), aus(r.wechselBlock, r.wechselOffset, 64),
        aus(r.wechselBlock, r.wechselOffset, 67), an(r.wechselBlock, r.wechselOffset, 67),
        an(r.wechselBlock, r.wechselOffset, 71), an(r.wechselBlock, r.wechselOffset, 74),
    };
    EXPECT_EQ(ev, soll);
}

// Four runs: the stereo bundle (false) and the MIDI bundle (true), each at both sample rates.
INSTANTIATE_TEST_SUITE_P(BeideBundles, ZweiTakte,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(Rate { 48000.0, 187, 256 }, Rate { 44100.0, 172, 136 })));

TEST(MaestrelBundle, SameSongAgainOrSameChordSendsNothing)
{
    Gast g(false, 48000.0, 512);
    g.song(kZweiTakte);
    g.transport.spielt = true;
    // Uses up blocks 0 to 4 with the opening chord, so the events checked below come from the song
    // edits alone.
    g.bloecke(5);
    g.song(kZweiTakte); // a new list revision with the same chord
    EXPECT_TRUE(g.bloecke(20).empty());
    // A changed chord in the current section: note-offs, then note-ons at offset 0.
    g.song({ { 1, 0, 0, 1, 1 }, { 2, 0, 0, 4, 1 } });
    // 5 + 20 blocks have passed, so this is block 25. The edit is heard in the next block and does
    // not wait for a bar line, unlike a scale override.
    EXPECT_EQ(g.block(), (std::vector<Ereignis> { aus(25, 0, 60), aus(25, 0, 64), aus(25, 0, 67), an(25, 0, 62),
                                                  an(25, 0, 65), an(25, 0, 69) }));
}

TEST(MaestrelBundle, StoppingReleasesAtTheFirstStoppedBlock)
{
    Gast g(false, 48000.0, 512);
    g.song(kZweiTakte);
    g.transport.spielt = true;
    g.bloecke(10);
    g.transport.spielt = false;
    // Blocks 0 to 9 played, so block 10 is the first one to see the stopped transport. The release
    // goes out at its first sample.
    EXPECT_EQ(g.block(), (std::vector<Ereignis> { aus(10, 0, 60), aus(10, 0, 64), aus(10, 0, 67) }));
    EXPECT_TRUE(g.bloecke(5).empty());
    // Playing again sounds the chord of the position at once.
    g.transport.spielt = true;
    EXPECT_EQ(g.block(), (std::vector<Ereignis> { an(16, 0, 60), an(16, 0, 64), an(16, 0, 67) }));
}

TEST(MaestrelBundle, ChordsToMidiOffReleasesAndOnSoundsAgain)
{
    Gast g(true, 48000.0, 512);
    g.song(kZweiTakte);
    g.transport.spielt = true;
    g.bloecke(5);
    g.setze("Chords to MIDI", 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(g.block(), (std::vector<Ereignis> { aus(5, 0, 60), aus(5, 0, 64), aus(5, 0, 67) }));
    // Off: the bar line passes in silence.
    EXPECT_TRUE(g.bloecke(190).empty());
    g.setze("Chords to MIDI", 1.0f, 0.0f, 1.0f);
    // Block 196 starts at sample 100352, past the bar line at 96000. The chord that sounds is
    // therefore the one of bar 2, which shows that the position was followed while the output was
    // off.
    EXPECT_EQ(g.block(), (std::vector<Ereignis> { an(196, 0, 67), an(196, 0, 71), an(196, 0, 74) }));
}

TEST(MaestrelBundle, ChannelChangeReleasesOnTheOldChannel)
{
    Gast g(false, 48000.0, 512);
    g.song(kZweiTakte);
    g.transport.spielt = true;
    g.bloecke(100);
    // Raw value 2 is channel 3. The held chord stays on channel 1 until the next chord change.
    g.setze("MIDI Channel", 2.0f, 0.0f, 15.0f);
    const auto ev = g.bloecke(88);
    // Blocks 100 to 187 are silent up to the bar line, so the channel change alone sends nothing.
    // The offs use the channel the notes were started on; sent on channel 3 they would leave the
    // old notes hanging.
    EXPECT_EQ(ev, (std::vector<Ereignis> { aus(187, 256, 60), aus(187, 256, 64), aus(187, 256, 67),
                                           an(187, 256, 67, 3), an(187, 256, 71, 3), an(187, 256, 74, 3) }));
    g.transport.spielt = false;
    EXPECT_EQ(g.block(), (std::vector<Ereignis> { aus(188, 0, 67, 3), aus(188, 0, 71, 3), aus(188, 0, 74, 3) }));
}

TEST(MaestrelBundle, LoopFoldsTheHostPositionAndWrapsAtTheLoopEnd)
{
    Gast g(false, 48000.0, 512);
    g.song({ { 1, 0, 0, 0, 1 }, { 3, 0, 0, 1, 1 }, { 4, 0, 0, 4, 1 } });
    g.setze("Loop", 1.0f, 0.0f, 1.0f);
    g.setze("Loop Start", 3.0f, 1.0f, 999.0f);
    g.setze("Loop End", 4.0f, 1.0f, 999.0f);
    g.block(); // the parameter changes arrive with a block
    // Bars 3 and 4 span song beats 8 to 16, both bars included. Host beat 20 folds to 8 + (20 - 8)
    // mod 8 = 12, the start of bar 4, so degree 4 sounds first.
    g.transport.ppq = 20.0; // song position 12: bar 4
    g.transport.spielt = true;
    // Block 0 went to the parameter changes, so playback starts in block 1 and the wrap after 187
    // full blocks falls in block 188. There bar 3 follows bar 4 and brings degree 1.
    const auto ev = g.bloecke(189);
    const int o = 256; // host beat 24 = song beat 16, the loop end: 96000 samples after beat 20
    const std::vector<Ereignis> soll = { an(1, 0, 67), an(1, 0, 71), an(1, 0, 74),
                                         aus(188, o, 67), aus(188, o, 71), aus(188, o, 74),
                                         an(188, o, 62), an(188, o, 65), an(188, o, 69) };
    EXPECT_EQ(ev, soll);
}

TEST(MaestrelBundle, LoopEndBeforeLoopStartLoopsOneBar)
{
    Gast g(false, 48000.0, 512);
    g.song({ { 1, 0, 0, 0, 1 }, { 5, 0, 0, 4, 1 }, { 6, 0, 0, 1, 1 } });
    g.setze("Loop", 1.0f, 0.0f, 1.0f);
    g.setze("Loop Start", 5.0f, 1.0f, 999.0f);
    g.setze("Loop End", 2.0f, 1.0f, 999.0f);
    g.block();
    // With the end before the start, the loop is bar 5 alone, beats 16 to 20. Host beat 26 folds
    // to 16 + (26 - 16) mod 4 = 18.
    g.transport.ppq = 26.0; // bar 7 folds into bar 5
    g.transport.spielt = true;
    // 400 blocks are about 8.5 beats, so the loop end is passed at host beats 28 and 32. Each wrap
    // lands on the same chord and sends nothing, and the section at bar 6 is never reached.
    EXPECT_EQ(g.bloecke(400), (std::vector<Ereignis> { an(1, 0, 67), an(1, 0, 71), an(1, 0, 74) }));
}

TEST(MaestrelBundle, BoundaryAThirdIntoABlockRoundsToTheNearestSample)
{
    Gast g(false, 48000.0, 512);
    g.song(kZweiTakte);
    // The bar line lies between samples 170 and 171, so truncating would give 170 where rounding
    // gives 171. Both chords fall in one block, the first at offset 0.
    g.transport.ppq = 4.0 - 512.0 / 3.0 / 24000.0; // 170.67 samples before beat 4
    g.transport.spielt = true;
    EXPECT_EQ(g.block(), (std::vector<Ereignis> { an(0, 0, 60), an(0, 0, 64), an(0, 0, 67), aus(0, 171, 60),
                                                  aus(0, 171, 64), aus(0, 171, 67), an(0, 171, 67), an(0, 171, 71),
                                                  an(0, 171, 74) }));
}

TEST(MaestrelBundle, SevenEightPutsBarTwoAtBeatThreeAndAHalf)
{
    Gast g(false, 48000.0, 512);
    g.song(kZweiTakte);
    // Positions count quarter notes, so a 7/8 bar is 7 * 4 / 8 = 3.5 beats long. That is 84000
    // samples, or 164 * 512 + 32.
    g.transport.zaehler = 7;
    g.transport.nenner = 8;
    g.transport.spielt = true;
    const auto ev = g.bloecke(166);
    // Three ons, three offs and three ons. The size has to be asserted because the loop below
    // indexes up to entry 8.
    ASSERT_EQ(ev.size(), 9u);
    for (size_t i = 3; i < 9; ++i) {
        EXPECT_EQ(ev[i].block, 164); // sample 84000
        EXPECT_EQ(ev[i].offset, 32);
    }
}

// Beat 8 is sample 192000 = 375 * 512 at 48000 Hz, exactly on a block edge, and sample 176400 =
// 344 * 512 + 272 at 44100 Hz, inside a block.
struct OverrideFall {
    double rate;
    int block, offset; // where beat 8.0 falls
};

class OverrideWartet : public ::testing::TestWithParam<OverrideFall> {};

TEST_P(OverrideWartet, ForTheNextBarLineWhilePlaying)
{
    const auto f = GetParam();
    const int moll = skalaMitTerzQuinte(3, 7);
    ASSERT_GE(moll, 1);
    Gast g(false, f.rate, 512);
    g.song({ { 1, 0, 0, 0, 1 } });
    g.transport.spielt = true;
    g.bloecke(1);
    while (g.transport.ppq < 5.0) EXPECT_TRUE(g.block().empty());
    setzeOverride(g, moll + 1);
    const int von = g.blockNummer();
    // Plays from the current block through one block after beat 8. An override taken too early
    // would put its events ahead of the expected ones.
    const auto ev = g.bloecke(f.block + 2 - von);
    const int b = f.block, o = f.offset;
    // Keys 60 and 67 are in both chords but are released and struck again; a change of chord is
    // not reduced to the notes that differ.
    EXPECT_EQ(ev, (std::vector<Ereignis> { aus(b, o, 60), aus(b, o, 64), aus(b, o, 67), an(b, o, 60), an(b, o, 63),
                                           an(b, o, 67) }));
}

INSTANTIATE_TEST_SUITE_P(Raten, OverrideWartet,
                         ::testing::Values(OverrideFall { 48000.0, 375, 0 }, OverrideFall { 44100.0, 344, 272 }));

TEST(MaestrelBundle, BackwardsJumpAppliesAPendingOverrideAtOnce)
{
    const int moll = skalaMitTerzQuinte(3, 7);
    ASSERT_GE(moll, 1);
    Gast g(false, 48000.0, 512);
    g.song({ { 1, 0, 0, 0, 1 } });
    g.transport.spielt = true;
    while (g.transport.ppq < 5.0) g.block();
    setzeOverride(g, moll + 1);
    EXPECT_TRUE(g.bloecke(3).empty()); // waiting for beat 8
    // Moves back from past beat 5 to beat 2 while the override still waits for beat 8. The jump
    // ends the wait, and the new chord starts at offset 0.
    g.transport.ppq = 2.0;
    const int b = g.blockNummer();
    EXPECT_EQ(g.block(), (std::vector<Ereignis> { aus(b, 0, 60), aus(b, 0, 64), aus(b, 0, 67), an(b, 0, 60),
                                                  an(b, 0, 63), an(b, 0, 67) }));
}

TEST(MaestrelBundle, OverrideWithTheSameChordSendsNothing)
{
    const int gleich = skalaMitTerzQuinte(4, 7);
    ASSERT_GE(gleich, 1);
    Gast g(false, 44100.0, 512);
    g.song({ { 1, 0, 0, 0, 1 } });
    g.transport.spielt = true;
    g.bloecke(1);
    while (g.transport.ppq < 5.0) g.block();
    // Another row of the table, but with the same third and fifth in semitones, so the keys stay
    // 60 64 67. The 200 blocks run from beat 5 to past beat 9 and so cross the bar line where the
    // override takes effect.
    setzeOverride(g, gleich + 1);
    EXPECT_TRUE(g.bloecke(200).empty());
}

TEST(MaestrelBundle, OverrideWhileStoppedAppliesAtOnce)
{
    const int moll = skalaMitTerzQuinte(3, 7);
    ASSERT_GE(moll, 1);
    Gast g(false, 48000.0, 512);
    g.song({ { 1, 0, 0, 0, 1 } });
    // Beat 5 is inside bar 2. If the override waited for a bar line here too, the first playing
    // block would still give 64 instead of 63.
    g.transport.ppq = 5.0;
    setzeOverride(g, moll + 1);
    EXPECT_TRUE(g.block().empty());
    g.transport.spielt = true;
    EXPECT_EQ(g.block(), (std::vector<Ereignis> { an(1, 0, 60), an(1, 0, 63), an(1, 0, 67) }));
}

TEST(MaestrelBundle, WithoutPlayHeadNothingPlaysAndTheOutputIsSilent)
{
    Gast g(false, 48000.0, 512);
    g.song(kZweiTakte);
    g.instanz().setPlayHead(nullptr);
    juce::AudioBuffer<float> audio(2, 512);
    juce::MidiBuffer midi;
    // Both buffers are filled again each round because processBlock works in place. The expected
    // result is silence and no events, so neither the incoming audio nor the incoming note may
    // pass through.
    for (int i = 0; i < 20; ++i) {
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 512; ++s) audio.setSample(c, s, 0.5f);
        midi.addEvent(juce::MidiMessage::noteOn(1, 40, (uint8_t)100), 3);
        g.instanz().processBlock(audio, midi);
        EXPECT_EQ(midi.getNumEvents(), 0);
        EXPECT_EQ(audio.getMagnitude(0, 512), 0.0f);
    }
}

// Limit 5, span "Chord", otonal cell (0, 1), voicing "Focus": the just
// scale 1/1 5/4 3/2 is off the semitone grid, so the chord goes out as one
// key per scale step above key 60: steps 2, 3 and 4.
TEST(MaestrelBundle, DiamondChordGoesOutAsScaleStepKeys)
{
    Gast g(false, 48000.0, 512);
    g.song({ { 1, 0, 0, 0, 1 } });
    g.setze("Diamond On", 1.0f, 0.0f, 1.0f);
    // Choice parameters take the index of the entry: 0 is limit 5, and span 1 is "Chord". Row and
    // voicing are not set and keep their defaults.
    g.setze("Diamond Limit", 0.0f, 0.0f, 3.0f);
    g.setze("Diamond Span", 1.0f, 0.0f, 2.0f);
    g.setze("Diamond Column", 1.0f, 0.0f, 5.0f);
    // One stopped block takes in the parameters, so the chord below starts in block 1 with the
    // diamond already on.
    g.block();
    g.transport.spielt = true;
    EXPECT_EQ(g.block(), (std::vector<Ereignis> { an(1, 0, 62), an(1, 0, 63), an(1, 0, 64) }));
    // Switching the diamond off plays the section's own chord at the next block.
    g.setze("Diamond On", 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(g.block(), (std::vector<Ereignis> { aus(2, 0, 62), aus(2, 0, 63), aus(2, 0, 64), an(2, 0, 60),
                                                  an(2, 0, 64), an(2, 0, 67) }));
}

// A 19-step MOS of the 19-EDO fifth: its triad on degree 0 takes keys 60, 62, 64.
TEST(MaestrelBundle, MosTriadTakesOneKeyPerStep)
{
    Gast g(true, 48000.0, 512);
    g.song({ { 1, 0, 0, 0, 1 } });
    g.setze("MOS On", 1.0f, 0.0f, 1.0f);
    // 11 of 19 equal steps, about 694.7 cents. Steps 0, 2 and 4 of the scale lie at 0, 126.3 and
    // 252.6 cents; rounded to semitones they would give keys 60, 61 and 63 instead of one key per
    // step.
    g.setze("MOS Generator", 1200.0f * 11.0f / 19.0f, 100.0f, 1100.0f);
    g.setze("MOS Size", 19.0f, 2.0f, 72.0f);
    g.block();
    g.transport.spielt = true;
    EXPECT_EQ(g.block(), (std::vector<Ereignis> { an(1, 0, 60), an(1, 0, 62), an(1, 0, 64) }));
}

// Names in the order in which the bundle must list its parameters. Adding, moving or renaming one
// means changing this table and the count of 35 used in the tests.
const char* const kNamen[35] = { "Channel", "Root", "Scale", "A4 Hz", "Chords to MIDI", "MIDI Channel", "Octave",
                                 "Loop", "Loop Start", "Loop End", "Scale Override", "MOS On", "MOS Generator",
                                 "MOS Bend", "MOS Size", "MOS Mode", "MOS Period", "MOS Glide", "Diamond On",
                                 "Diamond Limit", "Diamond Axis", "Diamond Row", "Diamond Column", "Diamond Span",
                                 "Diamond Voicing", "Diamond Bars", "Tonnetz On", "Stagger", "Stagger Order",
                                 "Stagger Bass", "Stagger Harmony", "Stagger Melody", "Stagger Rhythm",
                                 "Stagger Texture", "Stagger FX" };

class BeideBundles : public ::testing::TestWithParam<bool> {};

TEST_P(BeideBundles, HostStateRoundTripKeepsSongAndParameters)
{
    juce::MemoryBlock mb;
    {
        // The inner scope destroys this instance before the second one exists, so the saved block
        // is the only way for the song and the values to reach it.
        Gast a(GetParam(), 48000.0, 512);
        a.song(kZweiTakte);
        a.setze("MIDI Channel", 4.0f, 0.0f, 15.0f);
        a.setze("Root", 2.0f, 0.0f, 11.0f);
        // The new parameter values arrive with a block, so one has to run before the state is
        // taken.
        a.block();
        a.instanz().getStateInformation(mb);
    }
    Gast b(GetParam(), 48000.0, 512);
    b.instanz().setStateInformation(mb.getData(), (int)mb.getSize());
    EXPECT_EQ(b.parameter().size(), 35u);
    EXPECT_EQ(b.parameter("Root")->getText(b.parameter("Root")->getValue(), 100), "D");
    b.transport.spielt = true;
    const auto ev = b.bloecke(188);
    ASSERT_EQ(ev.size(), 9u);
    // Value 4 is channel 5. The chord still starts at key 60 although "Root" is now D, since each
    // section carries its own root.
    EXPECT_EQ(ev[0], an(0, 0, 60, 5));
    EXPECT_EQ(ev[8], an(187, 256, 74, 5));
}

TEST_P(BeideBundles, ListTheirParametersInTableOrder)
{
    Gast g(GetParam(), 48000.0, 512);
    const auto ps = g.parameter();
    ASSERT_EQ(ps.size(), 35u);
    for (int i = 0; i < 35; ++i) EXPECT_EQ(ps[(size_t)i]->getName(100), juce::String(kNamen[i])) << i;
    // Scale names without the "Ableton/" prefix; the override adds "Song" in front.
    auto* skala = g.parameter("Scale");
    auto* ovr = g.parameter("Scale Override");
    EXPECT_EQ(ovr->getText(0.0f, 100), "Song");
    for (int i = 0; i < kAnzahlSkalen; ++i) {
        // Normalised values are index / (entries - 1). The scale list ends at row 408, and the
        // override list has "Song" in front and ends at 409, so row i sits at (i + 1) / 409 there.
        const auto name = skala->getText((float)i / 408.0f, 100);
        EXPECT_EQ(name, juce::String::fromUTF8(qivvst::skalaAnzeigeName(i))) << i;
        EXPECT_FALSE(name.startsWith("Ableton/")) << i;
        EXPECT_EQ(ovr->getText((float)(i + 1) / 409.0f, 100), name) << i;
    }
    // Normalised 1.0 is the last entry of a list: root 11 is B, and raw channel 15 is displayed as
    // 16.
    EXPECT_EQ(g.parameter("Root")->getText(1.0f, 100), "B");
    EXPECT_EQ(g.parameter("MIDI Channel")->getText(1.0f, 100), "16");
    EXPECT_EQ(g.parameter("Stagger Order")->getText(1.0f, 100), "Free");
    EXPECT_EQ(g.parameter("Diamond Limit")->getDefaultValue(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Beide, BeideBundles, ::testing::Bool());

TEST(MaestrelBundle, StereoRefusesMonoAndMidiHasNoBuses)
{
    Gast stereo(false, 48000.0, 512);
    auto& s = stereo.instanz();
    EXPECT_EQ(s.getTotalNumOutputChannels(), 2);
    auto mono = s.getBusesLayout();
    mono.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
    // The refused layout must also leave the old one in place, hence the second look at the
    // channel count.
    EXPECT_FALSE(s.setBusesLayout(mono));
    EXPECT_EQ(s.getTotalNumOutputChannels(), 2);

    Gast midi(true, 48000.0, 512);
    auto& m = midi.instanz();
    EXPECT_EQ(m.getBusCount(true), 0);
    EXPECT_EQ(m.getBusCount(false), 0);
    EXPECT_EQ(m.getTotalNumOutputChannels(), 0);
}

} // namespace
