// Voices and pitch through the engine's note, bend and key entries.
#include "HettleKern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace qivhettle;

namespace {

// The engine adds offset to the key as a fraction of a semitone, so key 69 with 0.5 becomes a
// voice pitch of 69.5.
qivtarn::Note an(int key, int vel = 100, float offset = 0.0f)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = (uint8_t)key;
    n.staerke = (uint8_t)vel;
    n.wert = offset;
    return n;
}

qivtarn::Note aus(int key)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::Aus;
    n.hoehe = (uint8_t)key;
    return n;
}

// Splits a 14-bit wheel position into its low seven bits (hoehe) and high seven bits (staerke):
// 8192 gives 0 and 64, 16383 gives 127 and 127. Callers pass 0 to 16383.
qivtarn::Note rad(int wert)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::Rad;
    n.hoehe = (uint8_t)(wert & 127);
    n.staerke = (uint8_t)(wert >> 7);
    return n;
}

// Signed distance from b up to a: a ratio of 2 gives 1200, and a lower a gives a negative value.
double cents(double a, double b) { return 1200.0 * std::log2(a / b); }

// Parameter 55 at 0 lets notes spread over several voices. An engine built without this step plays
// mono, with its notes on voice 0.
std::unique_ptr<HettleKern> poly()
{
    auto k = std::make_unique<HettleKern>();
    k->setzeParam(55, 0.0f);
    return k;
}

} // namespace

TEST(HettleStimmen, TwelveToneFrequencies)
{
    auto k = std::make_unique<HettleKern>();
    EXPECT_NEAR(k->computeTargetHz(69.0f, 0.0f), 440.0f, 1e-3f);
    // Half a semitone is a factor of 2^(0.5/12), about 1.0293, so 440 becomes 452.9 Hz.
    EXPECT_NEAR(k->computeTargetHz(69.5f, 0.0f), 452.9f, 0.05f);
    k->note(an(69, 127, 0.5f));
    EXPECT_NEAR(k->voices[0].targetHz, 452.9f, 0.05f);
    EXPECT_EQ(k->voices[0].pitch, 69.5f);
    // The bend is addressed by the whole key, 69, while its two semitones add to the fractional
    // pitch: 69.5 + 2 = 71.5.
    k->bendLaufend(69, 2.0f);
    EXPECT_NEAR(k->voices[0].targetHz, k->computeTargetHz(71.5f, 0.0f), 0.01f);
    k->note(an(69));
    // Writing globalBend directly does not retune a voice, so the update call has to follow. The
    // expected 493.9 Hz is pitch 71, which also shows that the new note dropped the old 0.5 offset
    // and the old key bend; with a kept bend of 2 the pitch would be 73, about 554 Hz.
    k->globalBend = 2.0f;
    k->updateActiveVoicePitch();
    EXPECT_NEAR(k->voices[0].targetHz, 493.9f, 0.05f);
    // Clamped to 18 .. 12000 Hz.
    k->globalBend = 0.0f;
    // Key 0 lowered by 48 semitones would be about 0.5 Hz, and key 127 is already about 12544 Hz
    // without its bend, so both results are the limits themselves and can be compared exactly.
    EXPECT_EQ(k->computeTargetHz(0.0f, -48.0f), 18.0f);
    EXPECT_EQ(k->computeTargetHz(127.0f, 48.0f), 12000.0f);
    // An A4 outside 300 .. 600 Hz counts as 440.
    k->a4Hz = 200.0f;
    // The fallback replaces the reference as a whole; 200 is not pulled up to the nearer limit of
    // 300.
    EXPECT_NEAR(k->computeTargetHz(69.0f, 0.0f), 440.0f, 1e-3f);
}

TEST(HettleStimmen, KeyMappingForOtherPeriods)
{
    auto k = std::make_unique<HettleKern>();
    k->scaleIndex = 9; // BOHLEN-P
    // scaleIndex is only a choice; setzeFolge copies that scale's steps and period into the
    // engine, so the index must be set first.
    k->setzeFolge(true, 0, 0);
    EXPECT_EQ(k->stepCount, 13);
    EXPECT_EQ(k->periodCents, 1902.0f);
    // With root 0 the mapping is anchored at key 60, which keeps its twelve-tone frequency. The
    // distances below are measured from there.
    const double f60 = k->computeTargetHz(60.0f, 0.0f);
    EXPECT_NEAR(f60, 261.63, 0.01);
    EXPECT_NEAR(cents(k->computeTargetHz(61.0f, 0.0f), f60), 146.3, 0.01);
    // Thirteen steps make a period, so key 73, thirteen keys above the anchor, lands one full
    // period of 1902 cents up.
    EXPECT_NEAR(cents(k->computeTargetHz(73.0f, 0.0f), f60), 1902.0, 0.01);
    // Key 59 takes the last step of the period below. That gap is 146.4 cents, not the 146.3 of
    // the first step, so a mapping that mirrored the upward steps would fail here.
    EXPECT_NEAR(cents(f60, k->computeTargetHz(59.0f, 0.0f)), 146.4, 0.01);
    // Fractional pitches are not mapped.
    EXPECT_NEAR(cents(k->computeTargetHz(60.3f, 0.0f), f60), 30.0, 0.05);
    // A root moves the mapping's anchor.
    k->setzeFolge(true, 14, 0);
    // Roots fold into one octave: 14 - 12 = 2.
    EXPECT_EQ(k->root, 2);
    EXPECT_NEAR(cents(k->computeTargetHz(63.0f, 0.0f), k->computeTargetHz(62.0f, 0.0f)), 146.3, 0.01);
    // A 1200-cent scale with seven steps keeps twelve-tone pitches.
    k->scaleIndex = 8; // 7-EDO
    // Key 61 tells the two cases apart: twelve-tone tuning puts it 100 cents above key 60, whereas
    // the first of seven equal steps would be about 171 cents.
    k->setzeFolge(true, 0, 0);
    for (int key : {48, 60, 61, 67, 73})
        EXPECT_NEAR(k->computeTargetHz((float)key, 0.0f), 440.0 * std::exp2((key - 69) / 12.0), 1e-3) << key;
    // Held voices follow the new key at once.
    k->note(an(61));
    // Key 61 was started at about 277.2 Hz. After the switch its target is 146.3 cents above key
    // 60, about 284.7 Hz, without a new note.
    k->scaleIndex = 9;
    k->setzeFolge(true, 0, 0);
    EXPECT_NEAR(cents(k->voices[0].targetHz, f60), 146.3, 0.01);
}

TEST(HettleStimmen, HostKeyTempoAndWheel)
{
    auto k = std::make_unique<HettleKern>();
    const float steps[3] = {0, 400, 700};
    // Out-of-range arguments are replaced, not refused: root 13 folds to 1, a count of 0 becomes
    // one step, a period of 50 becomes 1200 and an A4 of 1000 becomes 440.
    k->setzeTonart(13, steps, 0, 50.0f, 1000.0);
    EXPECT_TRUE(k->hostKey);
    EXPECT_EQ(k->root, 1);
    EXPECT_EQ(k->stepCount, 1);
    EXPECT_EQ(k->periodCents, 1200.0f);
    EXPECT_EQ(k->a4Hz, 440.0f);
    EXPECT_EQ(k->stepCents[0], 0.0f);
    // The 100 expected in stepCents[1] is the second step of the default Phrygian scale. The 400
    // of the call above was not taken over, because its count of 0 left just the first step to
    // copy.
    k->setzeTonart(0, nullptr, 3, 1300.0f, 432.0);
    EXPECT_EQ(k->stepCount, 3);
    EXPECT_EQ(k->stepCents[1], 100.0f); // null keeps the old steps
    EXPECT_EQ(k->a4Hz, 432.0f);
    // Setting the engine's own key ends the host key and brings back the seven steps of the scale
    // chosen by scaleIndex.
    k->setzeFolge(true, 0, 0);
    EXPECT_FALSE(k->hostKey);
    EXPECT_EQ(k->stepCount, 7);

    struct Fall { double bpm; double erwartet; };
    // The rows run on one engine and depend on their order. 400 and 20 are refused and leave the
    // initial 172, 399.9 is accepted, NaN leaves that 399.9, and 90 replaces it.
    for (const Fall f : {Fall{400.0, 172.0}, Fall{20.0, 172.0}, Fall{399.9, 399.9}, Fall{std::nan(""), 399.9},
                         Fall{90.0, 90.0}}) {
        k->setzeTransport(true, f.bpm, 0.0, 4.0);
        EXPECT_EQ(k->tempoBpm, f.erwartet) << f.bpm;
    }
    EXPECT_TRUE(k->playing);
    k->leeren();
    EXPECT_EQ(k->tempoBpm, 90.0); // clearing keeps the tempo

    // The wheel spans 12 semitones each way around 8192. The top position is one unit short of the
    // full range: 8191 / 8192 * 12 = 11.9985, while 0 reaches exactly -12.
    k->note(rad(16383));
    EXPECT_NEAR(k->globalBend, 11.9985f, 1e-4f);
    k->note(rad(0));
    EXPECT_EQ(k->globalBend, -12.0f);
    k->note(rad(8192));
    EXPECT_EQ(k->globalBend, 0.0f);

    qivtarn::Note cc;
    cc.art = qivtarn::Note::Regler;
    cc.hoehe = 74;
    cc.staerke = 127;
    k->note(cc);
    EXPECT_EQ(k->expression, 1.0f);
    // Controller 7 at 0 must leave the 1.0 set by controller 74 alone; if it were taken as
    // expression too, the value would drop to 0.
    cc.hoehe = 7;
    cc.staerke = 0;
    k->note(cc);
    EXPECT_EQ(k->expression, 1.0f);
    // Pressure for a key that no voice holds falls back to the shared expression value.
    k->druckLaufend(99, 0.25f); // no voice on that key
    EXPECT_EQ(k->expression, 0.25f);
}

TEST(HettleStimmen, PolyPansCycleAndMonoIsCentred)
{
    auto k = poly();
    // Notes take these in turn, so notes 8 and 9 start again at -0.5 and 0.5. Ten notes fit
    // without stealing, which is why note i sits on voice i.
    const float pans[8] = {-0.5f, 0.5f, -0.25f, 0.25f, -0.66f, 0.66f, -0.12f, 0.12f};
    for (int i = 0; i < 10; ++i) {
        k->note(an(40 + i));
        EXPECT_EQ(k->voices[i].pan, pans[i % 8]) << i;
        EXPECT_TRUE(k->voices[i].active);
        EXPECT_EQ(k->voices[i].key, 40 + i);
    }
    EXPECT_EQ(k->noteCounter, 10u);
    // Clearing restarts the cycle. Without that, the eleventh note would take index 10 % 8 = 2 and
    // get -0.25.
    k->leeren();
    k->note(an(50));
    EXPECT_EQ(k->voices[0].pan, -0.5f);
    auto m = std::make_unique<HettleKern>();
    m->note(an(50));
    m->note(an(52));
    EXPECT_EQ(m->voices[0].pan, 0.0f);
    EXPECT_FALSE(m->voices[1].active);
}

TEST(HettleStimmen, StealingPrefersReleasingAndQuietVoices)
{
    // pegel is indexed by voice number, which equals key - 40 here because the ten notes fill the
    // voices in order. losgelassen names the voice whose key is released before the steal.
    struct Fall {
        const char* name;
        float pegel[10];
        int losgelassen; // -1: all held
        int erwartet;
    };
    const Fall faelle[] = {
        {"lowest held level", {0.9f, 0.8f, 0.7f, 0.3f, 0.6f, 0.5f, 0.55f, 0.65f, 0.75f, 0.85f}, -1, 3},
        {"releasing before held", {0.9f, 0.8f, 0.7f, 0.3f, 0.6f, 0.5f, 0.55f, 0.65f, 0.75f, 0.85f}, 8, 8},
        {"held much quieter", {0.9f, 0.8f, 0.7f, 0.1f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f}, 8, 3},
        {"ties to the lower number", {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f}, -1, 0},
    };
    for (const auto& f : faelle) {
        auto k = poly();
        for (int i = 0; i < 10; ++i)
            k->note(an(40 + i));
        // No block is rendered after this, so the envelopes cannot move away from the levels
        // written here.
        for (int i = 0; i < 10; ++i) {
            k->voices[i].envLevel = f.pegel[i];
            k->voices[i].subPhase = 0.25; // sine peak: the tail takes the full level
        }
        // In the second row voice 8 is taken at 0.75 although held voice 3 is at 0.3. In the
        // third, voice 3 at 0.1 is so far below the releasing voice at 0.75 that it goes first in
        // spite of being held.
        if (f.losgelassen >= 0)
            k->note(aus(40 + f.losgelassen));
        // Parameter 11 scales the tail, so 1 leaves just the factor 0.35: stealing voice 3 at
        // level 0.3 starts a tail at 0.105.
        k->setzeParam(11, 1.0f);
        k->note(an(90));
        EXPECT_EQ(k->voices[f.erwartet].key, 90) << f.name;
        EXPECT_EQ(k->voices[f.erwartet].envLevel, 0.0f) << f.name;
        EXPECT_TRUE(k->declick[0].active) << f.name;
        EXPECT_NEAR(k->declick[0].value, f.pegel[f.erwartet] * 0.35f, 1e-6f) << f.name;
        EXPECT_EQ(k->declick[0].rate, 1.0f / 192.0f);
        EXPECT_FALSE(k->declick[1].active) << f.name;
    }
    // With all six tails busy the steal still happens, without a tail.
    auto k = poly();
    for (int i = 0; i < 10; ++i)
        k->note(an(40 + i));
    // Rising levels fix the order of the steals: voice 0 at 0.10 goes first, then voice 1 at 0.11,
    // up to voice 6 at 0.16.
    for (int i = 0; i < 10; ++i)
        k->voices[i].envLevel = 0.1f + 0.01f * i;
    // One steal more than there are tails. The first six occupy a tail each, and the seventh finds
    // none free.
    for (int i = 0; i < 7; ++i) {
        k->note(an(60 + i));
        for (auto& v : k->voices)
            if (v.key == 60 + i)
                v.envLevel = 1.0f; // loud, so the next steal takes another voice
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(k->declick[i].active);
    // Counting the new keys proves that the seventh note got a voice too.
    int neu = 0;
    for (const auto& v : k->voices)
        neu += v.key >= 60;
    EXPECT_EQ(neu, 7);
}

TEST(HettleStimmen, MonoLegatoRetriggerAndTails)
{
    auto k = std::make_unique<HettleKern>();
    k->note(an(48));
    // Mono reuses voice 0 for the notes that follow, so this reference watches the same voice
    // through the whole test.
    Voice& v = k->voices[0];
    // A first note has no pitch to glide from and therefore starts on its target.
    EXPECT_EQ(v.curHz, v.targetHz);
    EXPECT_EQ(v.transient, 1.0f);
    EXPECT_EQ(v.uniPhaseL[1], 0.37);
    // The expected value is pi in float precision widened to double; a double pi would not compare
    // equal.
    EXPECT_EQ(v.partialPhase[1], (double)3.1415927f); // harmonic 3 of a saw
    EXPECT_EQ(v.partialPhase[0], 0.0);
    // Still loud: the second note glides and keeps the envelope.
    v.envLevel = 0.5f;
    v.transient = 0.2f;
    v.age = 0.3f;
    const float altHz = v.curHz;
    // At 0.5 the voice counts as still sounding: curHz stays where it was and only the target
    // moves, age runs on, and the transient is lifted from 0.2 to 0.72, not to the 1.0 of a fresh
    // start.
    k->note(an(55));
    EXPECT_EQ(v.curHz, altHz);
    EXPECT_NEAR(v.targetHz, k->computeTargetHz(55.0f, 0.0f), 1e-3f);
    EXPECT_EQ(v.transient, 0.72f);
    EXPECT_EQ(v.age, 0.3f);
    EXPECT_FALSE(k->declick[0].active);
    // Decayed below 0.08 but above 0.005: restart with a tail.
    v.envLevel = 0.05f;
    // A quarter turn puts the sine at its peak, so the tail starts at the full level times
    // parameter 11 times 0.45.
    v.subPhase = 0.25;
    k->note(an(60));
    EXPECT_EQ(v.envLevel, 0.0f);
    EXPECT_EQ(v.age, 0.0f);
    EXPECT_EQ(v.curHz, v.targetHz);
    EXPECT_TRUE(k->declick[0].active);
    EXPECT_NEAR(k->declick[0].value, 0.05f * k->leseParam(11) * 0.45f, 1e-6f);
    // Nearly silent: restart without a tail.
    k->declick[0].active = false;
    v.envLevel = 0.004f;
    k->note(an(62));
    EXPECT_FALSE(k->declick[0].active);
    // Note-off releases only the matching held key.
    v.envLevel = 0.6f;
    k->note(aus(61));
    EXPECT_TRUE(v.gate);
    k->note(aus(62));
    EXPECT_FALSE(v.gate);
    // The release starts from the level reached at note-off, and the voice stays active so that
    // the fade can sound.
    EXPECT_EQ(v.releaseLevel, 0.6f);
    EXPECT_TRUE(v.active);
}

TEST(HettleStimmen, AllNotesOffAndScaleGravity)
{
    auto k = poly();
    for (int i = 0; i < 4; ++i)
        k->note(an(60 + i));
    // This closes the gates and leaves the voices to fade out.
    k->triggerAllNotesOff();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(k->voices[i].gate);
        EXPECT_TRUE(k->voices[i].active);
    }
    // On a step of the Phrygian default, between steps, and with follow off.
    EXPECT_NEAR(k->scaleGravityBoost(440.0f * std::exp2(7 / 12.0f), 440.0f), 1.22f, 1e-4f);
    // Five semitones down folds into the octave as 1200 - 500 = 700 cents, the same step as the
    // line above. The distance counts from the second argument, not from the root.
    EXPECT_NEAR(k->scaleGravityBoost(440.0f * std::exp2(-5 / 12.0f), 440.0f), 1.22f, 1e-4f);
    // 200 cents lies midway between the Phrygian steps at 100 and 300, so the pitch is damped.
    EXPECT_LT(k->scaleGravityBoost(440.0f * std::exp2(2 / 12.0f), 440.0f), 0.8f);
    // Without follow the factor is exactly 1, even for the pitch that was damped before.
    k->setzeFolge(false, 0, 0);
    EXPECT_EQ(k->scaleGravityBoost(440.0f * std::exp2(2 / 12.0f), 440.0f), 1.0f);
}
