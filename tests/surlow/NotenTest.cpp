// Note input through the engine's MIDI entry: pitch, note ends, routing to
// the systems, voice stealing, mono legato, pedals, bend range, per-channel
// bends, one-shot samples and generated notes.
#include "../gemeinsam/Tonhoehe.h"
#include "EnginePruefung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using surlowtest::Lauf;

TEST(SurlowNoten, Note69PlaysA440)
{
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        Lauf l(rate, false);
        l.an(1, 69);
        l.frames(int(rate * 1.25), true);
        // The first quarter second is dropped so that the onset does not blur the peak. At 48000
        // Hz, 60000 frames lose 12000 and one second remains.
        std::vector<float> x(l.links.begin() + int(rate / 4), l.links.end());
        const double f = nkette::spitze(x, 440 * 0.85, 440 * 1.15, rate);
        EXPECT_LT(std::fabs(nkette::cent(f, 440.0)), 1.0) << f;
    }
}

TEST(SurlowNoten, NoteEndsAndReleaseVelocity)
{
    struct Fall {
        const char* name;
        // The length matters as much as the bytes: two of the cases stop after the key number.
        std::vector<int> ende; // the ending message
        float release;
    };
    const Fall faelle[] = {
        {"note-on with velocity 0", {0x90, 60, 0}, 0.5f},
        {"note-off with velocity 100", {0x80, 60, 100}, 100.0f / 127.0f},
        {"note-off without velocity byte", {0x80, 60}, 0.0f},
        {"short note-on", {0x90, 60}, 0.5f},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Lauf l;
        l.an(1, 60);
        l.frames(100);
        murv::Voice* v = l.spielt(0, 60);
        ASSERT_NE(v, nullptr);
        // For a two-byte message m[2] stays unset, so the engine has to go by the length it is
        // given.
        unsigned char m[3];
        for (size_t i = 0; i < f.ende.size(); ++i) m[i] = uint8_t(f.ende[i]);
        l.e->midi(m, int(f.ende.size()));
        EXPECT_TRUE(v->released);
        EXPECT_FLOAT_EQ(v->releaseVelocity, f.release);
        EXPECT_FALSE(l.e->keys[0][0].active);
    }
}

TEST(SurlowNoten, RepeatedKeyEndsItsVoiceFirst)
{
    Lauf l;
    l.an(1, 60);
    l.frames(100);
    l.an(1, 60);
    // The first voice is released but keeps slot 0, which is why the repeated key sounds in slot
    // 1.
    EXPECT_TRUE(l.stimme(0, 0).released);
    EXPECT_TRUE(l.stimme(0, 1).active);
    EXPECT_TRUE(l.stimme(0, 1).gateHeld);
    EXPECT_GT(l.stimme(0, 1).serial, l.stimme(0, 0).serial);
    int gedrueckt = 0;
    // The list of held keys must not gather duplicates: two note-ons for 60 leave one entry.
    for (const auto& k : l.e->keys[0]) gedrueckt += k.active ? 1 : 0;
    EXPECT_EQ(gedrueckt, 1);
}

TEST(SurlowNoten, KeyboardRouting)
{
    struct Fall {
        const char* name;
        int modus, fokus, note;
        bool a, b;
        int eingangA = 0; // motion.input of A
    };
    // The split note itself belongs to B: with the split at 60, note 59 goes to A and note 60 to
    // B. In the last case a motion input of 1 takes A off the keyboard although the mode is layer.
    const Fall faelle[] = {
        {"split 59", 2, 0, 59, true, false},
        {"split 60", 2, 0, 60, false, true},
        {"single A", 0, 0, 60, true, false},
        {"single B", 0, 1, 60, false, true},
        {"layer", 1, 0, 60, true, true},
        {"layer, A motion only", 1, 0, 60, false, true, 1},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Lauf l;
        l.w[murv::erow::kKeyboardMode] = float(f.modus);
        l.w[murv::erow::kKeyboardFocus] = float(f.fokus);
        l.w[murv::erow::kKeyboardSplit] = 60.0f;
        l.sys(0, murv::erow::kMotionInput) = float(f.eingangA);
        l.anwenden();
        l.an(1, f.note);
        EXPECT_EQ(l.aktive(0), f.a ? 1 : 0);
        EXPECT_EQ(l.aktive(1), f.b ? 1 : 0);
    }
}

TEST(SurlowNoten, SeventeenthNoteSteals)
{
    struct Fall {
        const char* name;
        int erzeugt;        // voices 16 − erzeugt .. 15 are generated
        bool freigeben;     // release voices 3 (early) and 7 (late)
        int gestohlen;
    };
    const Fall faelle[] = {
        {"the quietest released voice", 4, true, 3},
        {"else the oldest generated voice", 4, false, 12},
        {"else the oldest keyboard voice", 0, false, 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Lauf l;
        // A gate of 4 seconds outlasts the whole run of about 24000 frames, so no generated voice
        // ends by itself before the steal.
        l.sys(0, murv::erow::kEmitGate) = 4.0f;
        l.sys(0, murv::erow::kAmpRelease) = 0.5f;
        l.anwenden();
        for (int i = 0; i < 16; ++i) {
            // With erzeugt = 4, voices 0 to 11 come from keys and 12 to 15 are generated, which
            // makes 12 the oldest generated one.
            if (i < 16 - f.erzeugt) l.an(1, 40 + i);
            else l.e->start(0, 40 + i, 0, float(40 + i), 0.8f, true, -1, false);
            l.frames(200);
        }
        ASSERT_EQ(l.aktive(0), 16);
        if (f.freigeben) {
            // Notes start at 40, so 43 is voice 3 and 47 is voice 7. The 20000 frames between the
            // two releases let voice 3 fall well below voice 7.
            l.aus(1, 43);
            l.frames(20000);
            l.aus(1, 47);
            l.frames(200);
            // This is the precondition of the case: without the level gap, the steal below would
            // not show that the quietest is chosen.
            ASSERT_LT(l.stimme(0, 3).amp.level, l.stimme(0, 7).amp.level);
        }
        l.an(1, 90);
        EXPECT_EQ(l.stimme(0, f.gestohlen).note, 90);
        EXPECT_EQ(l.aktive(0), 16);
    }
}

TEST(SurlowNoten, MonoLegatoReturnsWithoutNewAttack)
{
    Lauf l;
    l.sys(0, murv::erow::kTuneMono) = 1.0f;
    l.anwenden();
    l.an(1, 60);
    l.frames(4800);
    l.an(1, 62);
    EXPECT_EQ(l.aktive(0), 1);
    murv::Voice& v = l.stimme(0, 0);
    EXPECT_EQ(v.note, 62);
    l.frames(4800);
    // Serial, stage and time are copied because v is a reference and keeps changing. A restarted
    // envelope would show in these three.
    const uint64_t serial = v.serial;
    const int stufe = v.amp.stage;
    const double zeit = v.amp.time;
    // Key 60 is still down, so letting go of 62 hands the same voice back to it instead of
    // releasing it.
    l.aus(1, 62);
    EXPECT_EQ(v.note, 60);
    EXPECT_FLOAT_EQ(v.pitch, 60.0f);
    EXPECT_EQ(v.serial, serial);
    EXPECT_TRUE(v.gateHeld);
    EXPECT_FALSE(v.released);
    // One frame has to run, or the envelope time could not have advanced past the copy.
    l.frames(1);
    EXPECT_EQ(v.amp.stage, stufe);
    EXPECT_GT(v.amp.time, zeit);
    l.aus(1, 60);
    EXPECT_TRUE(v.released);
}

TEST(SurlowNoten, SustainPedals)
{
    for (const bool kanalEins : {false, true}) {
        SCOPED_TRACE(kanalEins);
        Lauf l;
        l.cc(5, 64, 127);
        // The pedal on channel 1 also holds notes of other channels. With both down, the voice on
        // channel 5 is released only when the second one comes up.
        if (kanalEins) l.cc(1, 64, 100);
        l.an(5, 60);
        l.frames(100);
        murv::Voice& v = *l.spielt(0, 60);
        l.aus(5, 60, 90);
        EXPECT_FALSE(v.released);
        // Key and release are separate states: the gate drops at once, while released waits for
        // the pedal. The velocity of 90 must survive that wait.
        EXPECT_FALSE(v.gateHeld);
        l.cc(5, 64, 0);
        EXPECT_EQ(v.released, !kanalEins);
        l.cc(1, 64, 0);
        EXPECT_TRUE(v.released);
        EXPECT_FLOAT_EQ(v.releaseVelocity, 90.0f / 127.0f);
    }
}

TEST(SurlowNoten, BendRangeByDataEntry)
{
    Lauf l;
    // Controllers 101 and 100, both zero, select the bend range, and controller 6 then sets it in
    // semitones.
    l.cc(2, 101, 0);
    l.cc(2, 100, 0);
    l.cc(2, 6, 12);
    EXPECT_EQ(l.e->bendRange[2], 12);
    // A range of zero is ignored and the 12 stays.
    l.cc(2, 6, 0);
    EXPECT_EQ(l.e->bendRange[2], 12);
    l.cc(2, 101, 0);
    l.cc(2, 100, 1); // another parameter
    l.cc(2, 6, 5);
    EXPECT_EQ(l.e->bendRange[2], 12);
    // Channel 3 still has the default of 48, so the setting applies per channel.
    EXPECT_EQ(l.e->bendRange[3], 48);
}

TEST(SurlowNoten, MpeBendMovesOnlyItsChannel)
{
    Lauf l;
    l.e->mpe = true;
    // The high byte 80 gives (80 × 128 - 8192) / 8192 = 0.25. Status 0xE2 is channel 3 counted
    // from one, as an() counts.
    l.midi(0xE2, 0, 80); // channel 3 bent by +0.25 before its note
    l.an(3, 60);
    l.an(4, 64);
    murv::Voice& drei = *l.spielt(0, 60);
    murv::Voice& vier = *l.spielt(0, 64);
    // A bend already present at the start becomes part of the pitch: 60 + 12 = 72.
    EXPECT_FLOAT_EQ(drei.pitch, 60.0f + 48.0f * 0.25f);
    l.midi(0xE2, 0, 96); // +0.5
    // The offset holds only the movement since the start: (0.5 - 0.25) × 48 = 12 semitones.
    EXPECT_FLOAT_EQ(drei.notePitchOffset, 48.0f * 0.25f);
    EXPECT_FLOAT_EQ(vier.notePitchOffset, 0.0f);
    EXPECT_FLOAT_EQ(drei.bend, 0.0f);

    // Without the flag channel 1 bends by ±2 against the system's range.
    Lauf m;
    m.an(4, 64);
    m.midi(0xE0, 0, 96);
    EXPECT_FLOAT_EQ(m.spielt(0, 64)->bend, 2.0f * 0.5f / 48.0f);
    // Status 0xE3 is the note's own channel 4. Its 0.5 adds in full to the share from channel 1,
    // which is 1 semitone of 48.
    m.midi(0xE3, 0, 96);
    EXPECT_FLOAT_EQ(m.spielt(0, 64)->bend, 2.0f * 0.5f / 48.0f + 0.5f);
}

TEST(SurlowNoten, OneShotSampleIgnoresNoteOffButNotAllNotesOff)
{
    std::vector<float> probe(96000);
    for (size_t i = 0; i < probe.size(); ++i) probe[i] = 0.5f * std::sin(0.05f * float(i));
    Lauf l;
    l.sys(0, murv::erow::kSourceType) = 4;
    l.sys(0, murv::erow::kSampleMode) = 0;
    l.anwenden();
    // The view points into probe, which is declared before l and so outlives it.
    l.e->samples[0] = murv::SampleView{probe.data(), nullptr, int64_t(probe.size()), 48000.0};
    l.an(1, 60);
    l.frames(100);
    murv::Voice& v = *l.spielt(0, 60);
    EXPECT_EQ(v.endSample, -2);
    l.aus(1, 60);
    EXPECT_FALSE(v.released);
    // The second note shows that controller 123 reaches every voice of the channel, the one-shot
    // included.
    l.an(1, 62);
    l.cc(1, 123, 0);
    EXPECT_TRUE(v.released);
    EXPECT_TRUE(l.spielt(0, 62)->released);
}

TEST(SurlowNoten, AllNotesOffByChannel)
{
    Lauf l;
    l.an(2, 60);
    l.an(3, 62);
    l.cc(2, 64, 127);
    // All notes off wins over the pedal that is down: the voice is released at once and the
    // channel's sustain flag is cleared.
    l.cc(2, 123, 0);
    EXPECT_TRUE(l.spielt(0, 60)->released);
    EXPECT_FALSE(l.spielt(0, 62)->released);
    EXPECT_FALSE(l.e->channels[2].sustain);
}

TEST(SurlowNoten, GeneratedNotesIgnorePerformance)
{
    Lauf l;
    l.sys(0, murv::erow::kEmitGate) = 0.1f;
    l.anwenden();
    l.cc(1, 64, 127);
    l.e->start(0, 60, 0, 60.0f, 0.8f, true, -1, false);
    murv::Voice& v = *l.spielt(0, 60);
    for (const auto& k : l.e->keys[0]) EXPECT_FALSE(k.active);
    // The gate of 0.1 s is 4800 samples at 48000 Hz, counted from the clock at the start.
    EXPECT_EQ(v.endSample, l.e->runtime.clock + 4800);
    l.midi(0xE0, 0, 127);
    l.midi(0xD0, 100);
    l.cc(1, 1, 127);
    EXPECT_EQ(v.bend, 0.0f);
    EXPECT_EQ(v.pressure, 0.0f);
    EXPECT_EQ(v.modWheel, 0.0f);
    // After exactly 4800 frames the voice still holds. The release comes with the next frame, when
    // the end sample is reached.
    l.frames(4800);
    EXPECT_FALSE(v.released);
    l.frames(1);
    EXPECT_TRUE(v.released); // its gate ran out although the pedal is down
}

TEST(SurlowNoten, NoteMessagesForceAPicture)
{
    Lauf l;
    l.bloecke(2, 64);
    l.midi(0xB0, 1, 20); // a controller does not
    l.bloecke(1, 64);
    EXPECT_NE(l.e->lastPictureClock, l.e->runtime.clock);
    l.aus(1, 60); // a note message does, even without a voice
    l.bloecke(1, 64);
    EXPECT_EQ(l.e->lastPictureClock, l.e->runtime.clock);
}

TEST(SurlowNoten, TuningRetunesSoundingVoices)
{
    Lauf l;
    l.an(1, 69);
    murv::Voice& v = *l.spielt(0, 69);
    const float vorher = v.frequency;
    murv::Tuning t;
    t.count = 12;
    // Steps 0 to 11 are plain semitones, so only the new reference pitch can shift the notes.
    for (int i = 0; i < 12; ++i) t.steps[i] = float(i);
    l.e->setTuning(t, 466.16376f); // a semitone up
    EXPECT_EQ(l.e->runtime.busTuningActive, 1);
    EXPECT_NEAR(l.e->tuningOffset, 1.0f, 1e-4f);
    l.frames(4800);
    EXPECT_NEAR(v.frequency / vorher, 466.16376f / 440.0f, 2e-3f);
}

} // namespace
