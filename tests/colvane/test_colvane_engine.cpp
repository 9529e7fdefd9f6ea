// The Colvane engine's record, tables, lattice, fit fields and reset, through
// its public operations.
#include "ColvaneKern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace qivcolvane;

namespace {

// Passes false to the constructor; the first test finds mtsClient null in such an engine.
std::unique_ptr<ColvaneKern> neu() { return std::make_unique<ColvaneKern>(false); }

qivtarn::Note an(int note, int vel, float wert = 0.0f)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = static_cast<uint8_t>(note);
    n.staerke = static_cast<uint8_t>(vel);
    n.wert = wert;
    return n;
}

// A controller event reuses the note's fields: hoehe carries the controller number and staerke its
// value.
qivtarn::Note regler(int nr, int wert)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::Regler;
    n.hoehe = static_cast<uint8_t>(nr);
    n.staerke = static_cast<uint8_t>(wert);
    return n;
}

// Checks that the engine holds one preset row. Parameters must match exactly, as they are stored
// unchanged; the trim is given in dB and kept as a linear factor, so it is compared with a
// tolerance. Row 0 has 0.870963573, which is 10^(-1.2/20).
void erwarteZeile(const ColvaneKern& k, int zeile)
{
    const PresetZeile& z = kPresets[zeile];
    for (int i = 0; i < kAnzahlParam; ++i) EXPECT_EQ(k.param(i), z.werte[i]) << "row " << zeile << " param " << i;
    EXPECT_NEAR(k.presetTrimLin.load(), std::pow(10.0, z.trimDb / 20.0), 1e-6) << "row " << zeile;
}

} // namespace

TEST(ColvaneKern, NewEngineIsRowZeroOverCMajor)
{
    auto k = neu();
    EXPECT_EQ(k->mtsClient, nullptr);
    erwarteZeile(*k, 0);
    EXPECT_NEAR(static_cast<double>(k->presetTrimLin.load()), 0.870963573, 1e-9);
    for (int b = 0; b < kPartials; ++b) {
        EXPECT_EQ(k->gitterDb[b], 0.0f);
        EXPECT_EQ(k->gitterPin[b], 0);
    }
    EXPECT_EQ(k->scRoot, 0);
    EXPECT_EQ(k->a4Hz, 440.0f);
    EXPECT_EQ(k->scPeriod.load(), 1200.0f);
    ASSERT_EQ(k->scCount.load(), 7);
    // The major scale in cents above the root. Entries beyond the count of seven must be 0.
    const float dur[7] = { 0, 200, 400, 500, 700, 900, 1100 };
    for (int i = 0; i < 7; ++i) EXPECT_EQ(k->scCents[i].load(), dur[i]);
    for (int i = 7; i < kMaxStufen; ++i) EXPECT_EQ(k->scCents[i].load(), 0.0f);
    EXPECT_EQ(k->tempoBpm, 120.0);
    EXPECT_TRUE(k->folgt);
    EXPECT_FALSE(k->hatBusSkala);
    EXPECT_FALSE(k->pendingPresetReset.load());
    EXPECT_EQ(k->fitState, 0);
    EXPECT_TRUE(k->fitLabel.empty());
    EXPECT_NE(k->rngState, 0x13579BDFu);   // the reset draws moved it on
    EXPECT_EQ(k->lfoRand, 0x2545F491u);
    EXPECT_EQ(k->anzeige.note, -1);
    EXPECT_FLOAT_EQ(k->anzeige.trip, 0.56f);
    EXPECT_FLOAT_EQ(k->anzeige.ret, 0.18f);
    EXPECT_FLOAT_EQ(k->anzeige.f0, 65.41f);
    // 63 fields of four bytes without padding. A field added to the snapshot or changed in size
    // shows up here.
    EXPECT_EQ(sizeof(DisplaySnapshot), 63 * 4u);
    EXPECT_EQ(k->uiRing[5].kind, 0);
    EXPECT_EQ(k->uiRing[5].note, 36);
    EXPECT_FLOAT_EQ(k->uiRing[5].velocity, 0.8f);
    auto start = colvaneStartParams();
    for (int i = 0; i < kAnzahlParam; ++i) EXPECT_EQ(start[i], kParamInfos[i].start);
}

TEST(ColvaneKern, IndexesAreClampedOrIgnored)
{
    auto k = neu();
    // Preset indexes are clamped: -5 gives row 0 and 500 gives row 91, the last of 92.
    k->ladePreset(-5);
    erwarteZeile(*k, 0);
    k->ladePreset(500);
    erwarteZeile(*k, 91);
    EXPECT_EQ(&colvanePreset(92), &kPresets[91]);
    EXPECT_EQ(&colvanePreset(-1), &kPresets[0]);
    EXPECT_EQ(colvanePresetCount(), 92);

    float vorher[kAnzahlParam];
    for (int i = 0; i < kAnzahlParam; ++i) vorher[i] = k->param(i);
    // Unlike preset indexes, a parameter index out of range is ignored when setting. 45 is one
    // past the last parameter; clamping it would overwrite parameter 44.
    k->setzeParam(45, 3.0f);
    k->setzeParam(-1, 3.0f);
    // A non-finite value is dropped: the clamp would keep a NaN.
    k->setzeParam(7, std::nanf(""));
    k->setzeParam(8, INFINITY);
    for (int i = 0; i < kAnzahlParam; ++i) EXPECT_EQ(k->param(i), vorher[i]) << i;
    // A finite value is clamped to the parameter's range: 5 is raised to the lower limit of 10
    // here, and -300 to -100 for parameter 16.
    k->setzeParam(11, 5.0f);
    EXPECT_EQ(k->param(11), 10.0f);
    k->setzeParam(16, -300.0f);
    EXPECT_EQ(k->param(16), -100.0f);

    // Looking up a row clamps its index, so the first or last row is returned and the reference
    // stays valid.
    EXPECT_STREQ(k->paramInfo(-3).id, "routing");
    EXPECT_STREQ(k->paramInfo(99).id, "rev_decay");
    const bool ganz[kAnzahlParam] = { true,  false, false, false, false, false, false, false, false, false, false, false,
                                      false, false, true,  false, false, true,  false, true,  false, false, false, false,
                                      true,  false, false, true,  false, false, false, true,  true,  false, false, false,
                                      false, false, false, false, false, false, false, false, false };
    for (int i = 0; i < kAnzahlParam; ++i) EXPECT_EQ(k->istGanz(i), ganz[i]) << i;
    EXPECT_TRUE(k->istGanz(32));
    EXPECT_FALSE(k->istGanz(33));
    // istGanz does not clamp. Entry 0 is true, so a clamped -1 would give true; indexes outside
    // the table give false.
    EXPECT_FALSE(k->istGanz(64));
    EXPECT_FALSE(k->istGanz(-1));

    k->setzePresetTrimLin(std::nanf(""));   // kept: a NaN trim would silence the output for good
    EXPECT_NEAR(static_cast<double>(k->presetTrimLin.load()), std::pow(10.0, kPresets[91].trimDb / 20.0), 1e-6);
    // The linear trim is held between 0.25 and 4.
    k->setzePresetTrimLin(9.0f);
    EXPECT_EQ(k->presetTrimLin.load(), 4.0f);
    k->setzePresetTrimLin(0.01f);
    EXPECT_EQ(k->presetTrimLin.load(), 0.25f);
}

TEST(ColvaneKern, LatticePresetsAndFit)
{
    auto k = neu();
    struct Fall { int typ; float db[kPartials]; uint8_t pin[kPartials]; };
    std::array<float, kPartials> typ1 {}, typ2 {}, typ3 {}, typ4 {};
    std::array<uint8_t, kPartials> pin4 {};
    // Type 1 raises the even bands from 2 to 22 by 4.5 dB and lowers the odd ones from 3 to 23 by
    // 11 dB. Bands 0 and 1 stay flat in each of the types.
    for (int b = 2; b <= 22; b += 2) typ1[b] = 4.5f;
    for (int b = 3; b <= 23; b += 2) typ1[b] = -11.0f;
    for (int b = 2; b <= 7; ++b) typ2[b] = -6.5f;
    for (int b = 8; b <= 17; ++b) typ2[b] = 3.5f;
    const float t3[20] = { 2.7176242f, 4.3916793f, 3.8493137f, 3.3997517f, 4.7253914f, 2.1820722f, 5.287686f,
                           0.8194905f, 5.4988613f, 0.59750336f, 5.34489f, 1.974821f, 4.836f, 3.221012f,
                           4.005983f, 4.2533007f, 2.909955f, 5.0031686f, 1.6206857f, 5.420804f };
    for (int b = 4; b < kPartials; ++b) typ3[b] = t3[b - 4];
    // Type 4 is the one type that sets pins, on the same bands it raises.
    for (int b : { 2, 3, 5, 7, 11 }) {
        typ4[b] = 3.5f;
        pin4[b] = 1;
    }
    const std::array<float, kPartials> leer {};
    // Type 0 and the unknown types 7 and -2 give a flat lattice without pins.
    const std::pair<int, const std::array<float, kPartials>*> faelle[] = {
        { 1, &typ1 }, { 2, &typ2 }, { 3, &typ3 }, { 4, &typ4 }, { 0, &leer }, { 7, &leer }, { -2, &leer },
    };
    for (auto [typ, db] : faelle) {
        k->applyLatticePreset(4);   // pins set before, so clearing shows
        k->applyLatticePreset(typ);
        for (int b = 0; b < kPartials; ++b) {
            EXPECT_EQ(k->gitterDb[b], (*db)[b]) << "type " << typ << " band " << b;
            EXPECT_EQ(k->gitterPin[b], typ == 4 ? pin4[b] : 0) << "type " << typ << " band " << b;
        }
    }

    k->applyLatticePreset(4);
    // Setting gains leaves the pins from type 4 in place; the two arrays are independent here.
    k->setzeGitterDb(leer);
    for (int b = 0; b < kPartials; ++b) {
        EXPECT_EQ(k->gitterDb[b], 0.0f);
        EXPECT_EQ(k->gitterPin[b], pin4[b]);
    }

    std::array<float, kPartials> laut {};
    // 20 and -30 lie outside the limits that setzeGitterDb applies. A fit stores them as they are,
    // while the same array through setzeGitterDb further down comes out as 12 and -18.
    laut.fill(20.0f);
    laut[1] = -30.0f;
    std::array<uint8_t, kPartials> pins {};
    pins[4] = 1;
    k->uebernehmeFitGitter(laut, pins, 0.25f, "SAMPLE");
    EXPECT_EQ(k->gitterDb[0], 20.0f);
    EXPECT_EQ(k->gitterDb[1], -30.0f);
    EXPECT_EQ(k->gitterPin[4], 1);
    EXPECT_EQ(k->gitterPin[2], 0);
    // Taking over a fit also sets the trim to 1, so that the trim of the preset loaded before does
    // not colour it, and marks a reset as pending.
    EXPECT_EQ(k->presetTrimLin.load(), 1.0f);
    EXPECT_EQ(k->fitFine.load(), 0.25f);
    EXPECT_EQ(k->fitLabel, "SAMPLE");
    EXPECT_EQ(k->fitState, 2);
    EXPECT_TRUE(k->pendingPresetReset.load());

    // Status 3 keeps the label. Status 0 ends the fit and clears the label and fine tuning, but
    // not the lattice.
    k->setzeFitStatus(3);
    EXPECT_EQ(k->fitLabel, "SAMPLE");
    k->setzeFitStatus(0);
    EXPECT_EQ(k->fitState, 0);
    EXPECT_TRUE(k->fitLabel.empty());
    EXPECT_EQ(k->fitFine.load(), 0.0f);
    EXPECT_EQ(k->gitterDb[0], 20.0f);   // the fitted lattice stays
    EXPECT_EQ(k->gitterPin[4], 1);

    k->setzeGitterDb(laut);
    EXPECT_EQ(k->gitterDb[0], 12.0f);
    EXPECT_EQ(k->gitterDb[1], -18.0f);
    std::array<float, kPartials> loch = laut;
    loch.fill(-3.0f);
    // One NaN among valid gains must not block the rest: band 5 takes -3, while band 6 keeps the
    // 12 from the call before.
    loch[6] = std::nanf("");
    k->setzeGitterDb(loch);
    EXPECT_EQ(k->gitterDb[5], -3.0f);
    EXPECT_EQ(k->gitterDb[6], 12.0f);   // a NaN gain keeps the old one

    // A preset brings its own lattice and ends the fit.
    k->uebernehmeFitGitter(laut, pins, 0.5f, "X");
    k->ladePreset(59);   // lattice preset 4
    EXPECT_EQ(k->fitState, 0);
    EXPECT_TRUE(k->fitLabel.empty());
    EXPECT_EQ(k->fitFine.load(), 0.0f);
    EXPECT_EQ(k->gitterPin[11], 1);
    EXPECT_EQ(k->gitterPin[4], 0);
}

TEST(ColvaneKern, ResetDrawsTheSamePhasesEveryTime)
{
    auto a = neu();
    auto b = neu();
    a->leeren();
    // The block sizes differ on purpose, 512 here and 64 for b: the phases must not depend on
    // them.
    a->vorbereiten(512);
    b->leeren();
    b->vorbereiten(64);
    for (int s = 0; s < kStimmen; ++s) {
        // Compares the raw bytes, so even a difference in the last bit fails.
        EXPECT_EQ(std::memcmp(a->voices[s].phaseA, b->voices[s].phaseA, sizeof a->voices[s].phaseA), 0) << s;
        EXPECT_EQ(std::memcmp(a->voices[s].phaseB, b->voices[s].phaseB, sizeof a->voices[s].phaseB), 0) << s;
        EXPECT_EQ(std::memcmp(a->voices[s].partialJitter, b->voices[s].partialJitter, sizeof a->voices[s].partialJitter), 0);
    }
    EXPECT_EQ(a->rngState, b->rngState);

    // The draw order: the first draws of slot 0 are phaseA[0], phaseB[0],
    // phaseA[1], phaseB[1], then phaseA[2], phaseB[2], jitter[2].
    uint32_t x = 0x13579BDFu;
    // Rebuilds the generator as a 32-bit xorshift. The result is read as signed and divided by
    // 2^31, which gives -1 up to just below 1.
    auto zieh = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return static_cast<int32_t>(x) * (1.0 / 2147483648.0);
    };
    const VoiceState& v = a->voices[0];
    const double zweiPi = 6.28318530717958647692;
    // Maps a draw from -1..1 to a phase from 0 to two pi; a draw of 0 gives pi. Each of these
    // lines takes one draw from x, so their order is the order under test and must not be changed.
    EXPECT_NEAR(v.phaseA[0], (zieh() * 0.5 + 0.5) * zweiPi, 1e-5);
    EXPECT_NEAR(v.phaseB[0], (zieh() * 0.5 + 0.5) * zweiPi, 1e-5);
    EXPECT_NEAR(v.phaseA[1], (zieh() * 0.5 + 0.5) * zweiPi, 1e-5);
    EXPECT_NEAR(v.phaseB[1], (zieh() * 0.5 + 0.5) * zweiPi, 1e-5);
    EXPECT_NEAR(v.phaseA[2], (zieh() * 0.5 + 0.5) * zweiPi, 1e-5);
    EXPECT_NEAR(v.phaseB[2], (zieh() * 0.5 + 0.5) * zweiPi, 1e-5);
    // The seventh draw. Jitter begins at partial 2; partials 0 and 1 take no draw for it and stay
    // at 0, as checked below. The draw is scaled to at most 1.35 either way.
    EXPECT_NEAR(v.partialJitter[2], 1.35 * zieh(), 1e-6);
    for (int s = 0; s < kStimmen; ++s) {
        EXPECT_EQ(a->voices[s].partialJitter[0], 0.0f);
        EXPECT_EQ(a->voices[s].partialJitter[1], 0.0f);
        for (int k = 0; k < kPartials; ++k) {
            EXPECT_LE(std::fabs(a->voices[s].partialJitter[k]), 1.35f);
            EXPECT_GE(a->voices[s].phaseA[k], 0.0);
            EXPECT_LE(a->voices[s].phaseA[k], zweiPi);
        }
    }
    // Slots differ: the generator runs on from slot to slot.
    EXPECT_NE(a->voices[0].phaseA[5], a->voices[1].phaseA[5]);

    // A reset silences the slots and leaves parameters and lattice alone.
    a->ladePreset(3);
    // Starts a voice and sets the previous note, so the reset below has something to clear.
    a->note(an(60, 100));
    a->leeren();
    EXPECT_FALSE(a->voices[0].active);
    EXPECT_FALSE(a->hasPrevNote);
    EXPECT_FALSE(a->pendingPresetReset.load());
    erwarteZeile(*a, 3);
    // Band 2 is pinned by preset 3, so a pin still set shows that the reset kept the lattice.
    EXPECT_EQ(a->gitterPin[2], 1);
}

TEST(ColvaneKern, LatchedLoopSettlesAtTheNextEvent)
{
    auto k = neu();
    // A note at full velocity on the start preset is enough to latch the loop, both in the engine
    // and in its voice.
    k->note(an(48, 127));
    ASSERT_TRUE(k->loopLatched);
    ASSERT_TRUE(k->voices[0].loopLatched);
    EXPECT_GT(k->loopFury, 0.0f);
    // Remembered because settling the loop clears the latch and the level but must leave fury at
    // this value.
    const float fury = k->loopFury;
    k->ladePreset(5);
    EXPECT_TRUE(k->loopLatched);   // still latched until the next event
    EXPECT_TRUE(k->voices[0].loopLatched);
    EXPECT_TRUE(k->voices[0].active);
    // Any event will do: a controller message, not a note, triggers the pending reset before the
    // state is read.
    k->note(regler(7, 10));
    EXPECT_FALSE(k->loopLatched);
    EXPECT_EQ(k->loopLevel, 0.0f);
    EXPECT_FALSE(k->voices[0].loopLatched);
    EXPECT_EQ(k->voices[0].loopLevel, 0.0f);
    EXPECT_EQ(k->loopFury, fury);   // fury stays
    // The event has already consumed the flag, so there is nothing left to apply.
    EXPECT_FALSE(k->applyPendingPresetReset());

    // The render block's way: the flag is consumed once.
    k->note(an(50, 127));
    ASSERT_TRUE(k->loopLatched);
    k->ladePreset(6);
    // Without an event in between, the direct call does the work and returns true; the second call
    // finds the flag down and returns false.
    EXPECT_TRUE(k->applyPendingPresetReset());
    EXPECT_FALSE(k->loopLatched);
    EXPECT_FALSE(k->applyPendingPresetReset());
}

TEST(ColvaneKern, VoiceColourFollowsTheEnvelope)
{
    auto k = neu();
    VoiceState v;
    // With an amount of 0 the base colour comes back exactly, whatever the voice's age.
    EXPECT_EQ(k->voiceColor(v, 0.4f), 0.4f);   // env amount 0
    k->setzeParam(P_ENV_AMOUNT, 100.0f);
    k->setzeParam(P_ENV_ATTACK, 100.0f);
    k->setzeParam(P_ENV_DECAY, 500.0f);
    v.age = 0.05f;   // half way up
    // Times are set in milliseconds and age counts in seconds. At 0.05 s of a 100 ms attack the
    // envelope is at half, so 0.2 + 100 * 0.5 * 0.006 = 0.5.
    EXPECT_NEAR(k->voiceColor(v, 0.2f), 0.2f + 100 * 0.5f * 0.006f, 1e-6);
    v.age = 0.6f;    // one decay after the peak
    // The peak is at 0.1 s, so at 0.6 s one decay time of 500 ms has passed and the full 0.6 has
    // dropped by a factor of e, giving about 0.42.
    EXPECT_NEAR(k->voiceColor(v, 0.2f), 0.2f + 0.6f * std::exp(-1.0f), 1e-6);
    k->lfoColor = 0.9f;
    // The LFO's share is added to the envelope's: about 0.42 + 0.9 exceeds the range and is cut to
    // 1.
    EXPECT_EQ(k->voiceColor(v, 0.2f), 1.0f);
    k->setzeParam(P_ENV_AMOUNT, -100.0f);
    k->lfoColor = 0.0f;
    v.age = 0.1f;
    // At the peak with a negative amount, 0.3 - 0.6 falls below the range and is cut to 0.
    EXPECT_EQ(k->voiceColor(v, 0.3f), 0.0f);
}
