// Colvane pitch, scales, transport, sidechain and note handling, and that the
// audio-thread calls allocate nothing.
#include "Allokzaehler.h"
#include "ColvaneKern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace qivcolvane;

namespace {

std::unique_ptr<ColvaneKern> neu() { return std::make_unique<ColvaneKern>(false); }

qivtarn::Note ereignis(uint8_t art, int a, int b, float wert = 0.0f)
{
    qivtarn::Note n;
    n.art = art;
    n.hoehe = static_cast<uint8_t>(a);
    n.staerke = static_cast<uint8_t>(b);
    n.wert = wert;
    return n;
}
qivtarn::Note an(int note, int vel, float wert = 0.0f) { return ereignis(qivtarn::Note::An, note, vel, wert); }
qivtarn::Note aus(int note) { return ereignis(qivtarn::Note::Aus, note, 64); }

// Cents of hz above the equal-tempered pitch of e at A4 440.
double centsUeber(double hz, double e) { return 1200.0 * std::log2(hz / (440.0 * std::pow(2.0, (e - 69.0) / 12.0))); }

} // namespace

TEST(ColvaneSkalen, BuiltInRows)
{
    const auto& s = fallbackScales();
    struct Zeile { const char* name; float period; std::vector<float> steps; };
    const Zeile erwartet[10] = {
        { "MAJOR", 1200, { 0, 200, 400, 500, 700, 900, 1100 } },
        { "MINOR", 1200, { 0, 200, 300, 500, 700, 800, 1000 } },
        { "DORIAN", 1200, { 0, 200, 300, 500, 700, 900, 1000 } },
        { "PHRYGIAN", 1200, { 0, 100, 300, 500, 700, 800, 1000 } },
        { "HIJAZ", 1200, { 0, 100, 400, 500, 700, 800, 1000 } },
        { "LYDIAN", 1200, { 0, 200, 400, 600, 700, 900, 1100 } },
        { "HARM MIN", 1200, { 0, 200, 300, 500, 700, 800, 1100 } },
        { "PELOG", 1200, { 0, 120, 270, 670, 790 } },
        { "7-EDO", 1200, { 0, 171.4f, 342.9f, 514.3f, 685.7f, 857.1f, 1028.6f } },
        { "BOHLEN-P", 1902, { 0, 146.3f, 292.6f, 438.9f, 585.2f, 731.5f, 877.8f, 1024.1f, 1170.4f, 1316.7f, 1463,
                              1609.3f, 1755.6f } },
    };
    ASSERT_EQ(s.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(s[i].name, erwartet[i].name);
        EXPECT_EQ(s[i].period, erwartet[i].period);
        ASSERT_EQ(s[i].count, static_cast<int>(erwartet[i].steps.size())) << i;
        for (int k = 0; k < s[i].count; ++k) EXPECT_EQ(s[i].steps[k], erwartet[i].steps[k]) << i << " " << k;
    }
    EXPECT_EQ(&fallbackScales(), &s);   // built once
}

TEST(ColvaneTonhoehe, NoteOnPitchTable)
{
    const float pelogD[5] = { 0, 120, 270, 670, 790 };
    struct Fall {
        const char* was;
        int skala;        // built-in scale over C, -1 the start state, -2 PELOG over D from the bus
        int note;
        float versatz;
        float snap;       // key_snap
        double cents;     // expected distance from the equal-tempered note + offset
    };
    const Fall faelle[] = {
        { "major C#", -1, 61, 0, 1, 0 },
        { "major C", -1, 60, 0, 1, 0 },
        { "pelog 300 snaps to 270", 7, 63, 0, 1, -30 },
        { "pelog 400 is 130 away", 7, 64, 0, 1, 0 },
        { "pelog 200 snaps up to 270", 7, 62, 0, 1, 70 },
        { "pelog an octave down", 7, 51, 0, 1, -30 },
        { "pelog 1100 stays, the next root is 100 away", 7, 71, 0, 1, 0 },
        { "pelog with a channel bend", 7, 63, 0.5f, 1, 0 },
        { "pelog with key snap off", 7, 63, 0, 0, 0 },
        { "7-EDO left alone", 8, 62, 0, 1, 0 },
        { "hijaz left alone", 4, 61, 0, 1, 0 },
        { "bohlen-pierce 1900 up by 2", 9, 79, 0, 1, 2 },
        { "bohlen-pierce 100 up to 146.3", 9, 61, 0, 1, 46.3 },
        { "pelog over D from the bus", -2, 65, 0, 1, -30 },
    };
    for (const Fall& f : faelle) {
        auto k = neu();
        if (f.skala >= 0) k->setzeFolge(false, 0, f.skala);
        if (f.skala == -2) k->setzeTonart(2, pelogD, 5, 1200, 440);
        k->setzeParam(P_KEY_SNAP, f.snap);
        const double hz = k->computeNoteHz(f.note, 3, f.versatz);
        EXPECT_NEAR(centsUeber(hz, f.note + f.versatz), f.cents, 0.02) << f.was;
        // The note-on starts at that pitch.
        k->note(an(f.note, 100, f.versatz));
        EXPECT_NEAR(centsUeber(k->voices[0].hz, f.note + f.versatz), f.cents, 0.02) << f.was;
        EXPECT_FLOAT_EQ(k->voices[0].pitch, f.note + f.versatz) << f.was;
    }
}

TEST(ColvaneTonhoehe, FineTuneWheelAndNearestStep)
{
    auto k = neu();
    k->fitFine.store(0.5f);
    EXPECT_NEAR(centsUeber(k->computeNoteHz(60, 0, 0), 60), 50, 0.02);
    k->fitFine.store(0.0f);
    k->note(ereignis(qivtarn::Note::Rad, 127, 127));
    EXPECT_NEAR(k->wheelSemis, 1.99976f, 1e-5);
    EXPECT_NEAR(centsUeber(k->computeNoteHz(60, 0, 0), 60), 199.976, 0.02);
    k->note(ereignis(qivtarn::Note::Rad, 0, 64));
    EXPECT_EQ(k->wheelSemis, 0.0f);
    k->note(ereignis(qivtarn::Note::Rad, 0, 0));
    EXPECT_EQ(k->wheelSemis, -2.0f);
    k->note(ereignis(qivtarn::Note::Rad, 0, 64));
    // A NaN pitch offset plays the plain note instead of a NaN voice.
    k->note(an(62, 100, std::nanf("")));
    EXPECT_NEAR(centsUeber(k->voices[0].hz, 62), 0, 0.02);
    EXPECT_EQ(k->voices[0].pitch, 62.0f);

    k->setzeFolge(false, 0, 7);   // PELOG: no 85-cent limit here
    const float rootHz = 440.0f * std::exp2(-9 / 12.0f);
    EXPECT_NEAR(k->nearestScaleDeltaCents(rootHz * std::exp2(400 / 1200.0f), rootHz), -130.0f, 0.02f);
    EXPECT_NEAR(k->nearestScaleDeltaCents(rootHz * std::exp2(1150 / 1200.0f), rootHz), 50.0f, 0.02f);
}

// A kept answer serves only the same question on the same scale: after a
// change of scale (built in or from the bus) the distance is worked out anew.
TEST(ColvaneTonhoehe, KeptScaleDistanceFollowsAScaleChange)
{
    auto k = neu();
    const float rootHz = 440.0f * std::exp2(-9 / 12.0f);
    const float hz = rootHz * std::exp2(400 / 1200.0f);
    SkalaMerk merk;
    // the bus scales alike in count and period, unlike in their steps
    const float bus[2][5] = { { 0.0f, 150.0f, 480.0f, 700.0f, 950.0f }, { 0.0f, 250.0f, 430.0f, 700.0f, 950.0f } };
    struct Schritt {
        int art; // 0 built-in scale, 1 bus scale, 2 nothing changed
        int wahl;
    };
    for (const Schritt& s : { Schritt { 0, 7 }, Schritt { 2, 0 }, Schritt { 0, 0 }, Schritt { 1, 0 }, Schritt { 2, 0 },
                              Schritt { 1, 1 }, Schritt { 1, 0 }, Schritt { 0, 3 } }) {
        if (s.art == 0) k->setzeFolge(false, 0, s.wahl);
        if (s.art == 1) k->setzeTonart(0, bus[s.wahl], 5, 1200.0f, 440.0);
        const float frisch = k->nearestScaleDeltaCents(hz, rootHz);
        EXPECT_EQ(k->nearestScaleDeltaCents(hz, rootHz, &merk), frisch) << s.art << " " << s.wahl;
        EXPECT_EQ(k->nearestScaleDeltaCents(hz, rootHz, &merk), frisch) << s.art << " " << s.wahl;
    }
    EXPECT_NE(k->nearestScaleDeltaCents(hz, rootHz, &merk), k->nearestScaleDeltaCents(hz * 1.01f, rootHz, &merk));
}

TEST(ColvaneTonhoehe, KeyAndScaleSources)
{
    auto k = neu();
    const float dur[7] = { 0, 200, 400, 500, 700, 900, 1100 };
    k->setzeTonart(0, dur, 7, 1200, 440);   // first bus scale counts as new
    EXPECT_TRUE(k->hatBusSkala);
    EXPECT_TRUE(k->skalaNeu.exchange(false));
    k->setzeTonart(12, dur, 7, 1200.4f, 440);
    EXPECT_FALSE(k->skalaNeu.load()) << "a resent scale must not re-arm the cascade";
    float fast[7] = { 0, 200, 400.4f, 500, 700, 900, 1100 };
    k->setzeTonart(0, fast, 7, 1200, 440);
    EXPECT_FALSE(k->skalaNeu.load());
    float anders[7] = { 0, 200, 400, 500, 700.6f, 900, 1100 };
    k->setzeTonart(0, anders, 7, 1200, 440);
    EXPECT_TRUE(k->skalaNeu.exchange(false));
    k->setzeTonart(-1, nullptr, 7, 1200, 440);   // root change; steps kept
    EXPECT_EQ(k->scRoot, 11);
    EXPECT_TRUE(k->skalaNeu.exchange(false));
    EXPECT_FLOAT_EQ(k->scCents[4].load(), 700.6f);

    k->setzeTonart(0, dur, 7, 50, 200);
    EXPECT_EQ(k->a4Hz, 440.0f);
    EXPECT_EQ(k->scPeriod.load(), 1200.0f);
    k->setzeTonart(0, dur, 7, 1200, 442);
    EXPECT_EQ(k->a4Hz, 442.0f);
    k->setzeTonart(0, dur, 7, 1200, 650);
    EXPECT_EQ(k->a4Hz, 440.0f);
    k->setzeTonart(0, dur, 0, 1200, 440);
    EXPECT_EQ(k->scCount.load(), 1);
    std::vector<float> viele(100, 5.0f);
    k->setzeTonart(0, viele.data(), 100, 1200, 440);
    EXPECT_EQ(k->scCount.load(), 72);

    k->setzeFolge(false, 3, 7);
    EXPECT_FALSE(k->folgt);
    EXPECT_FALSE(k->hatBusSkala);
    EXPECT_EQ(k->scRoot, 3);
    EXPECT_EQ(k->fbScale, 7);
    EXPECT_EQ(k->scCount.load(), 5);
    EXPECT_EQ(k->scCents[2].load(), 270.0f);
    EXPECT_TRUE(k->skalaNeu.exchange(false));
    k->setzeFolge(false, 15, 10);   // out-of-range scale keeps the choice
    EXPECT_EQ(k->scRoot, 11);
    EXPECT_EQ(k->fbScale, 7);
    EXPECT_TRUE(k->skalaNeu.exchange(false));
    k->setzeFolge(true, 0, 9);
    EXPECT_TRUE(k->folgt);
    EXPECT_EQ(k->fbScale, 9);
    EXPECT_EQ(k->scCount.load(), 5);   // following: the scale waits for the bus
    EXPECT_FALSE(k->skalaNeu.load());

    k->setzeTransport(true, 500, 16, 0);
    EXPECT_EQ(k->tempoBpm, 120.0);
    EXPECT_EQ(k->beatPos, 16.0);
    EXPECT_TRUE(k->laeuft);
    k->setzeTransport(false, 90, 2, 7);
    EXPECT_EQ(k->tempoBpm, 90.0);
    EXPECT_FALSE(k->laeuft);
    k->setzeTransport(false, 20, 2, 0);
    EXPECT_EQ(k->tempoBpm, 90.0);
}

// Followers at rest pass over silence; a block with one sound in it, in the
// first or last frame or only on the right, or a NaN, is followed in full.
TEST(ColvaneTonhoehe, SidechainAtRestSkipsOnlySilence)
{
    struct Fall {
        int stelle;    // frame of the one non-zero sample, -1 for none
        bool rechts;   // on the right channel only
        float wert;
    };
    for (const Fall& f : { Fall { -1, false, 0.0f }, Fall { 0, false, 0.25f }, Fall { 63, false, -0.5f },
                           Fall { 17, true, 0.75f }, Fall { 5, false, std::nanf("") }, Fall { 9, false, -0.0f } }) {
        auto k = neu();
        std::vector<float> l(64, 0.0f), r(64, 0.0f);
        if (f.stelle >= 0) (f.rechts ? r : l)[size_t(f.stelle)] = f.wert;
        k->eingang(l.data(), r.data(), 64);
        // the followers' own steps over the same frames
        float prev = 0, diff = 0, level = 0, slow = 0;
        for (int i = 0; i < 64; ++i) {
            const float x = (l[size_t(i)] + r[size_t(i)]) * 0.5f;
            const float d = std::fabs(x - prev);
            if (d > diff) diff += (d - diff) * 0.06f;
            else diff *= 0.998f;
            const float a = std::fabs(x);
            if (a > level) level += (a - level) * 0.08f;
            else level *= 0.9982f;
            slow += (a - slow) * 0.0006f;
            prev = x;
        }
        const auto gleich = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        EXPECT_TRUE(gleich(k->scLevel, level)) << f.stelle << " " << k->scLevel << " " << level;
        EXPECT_TRUE(gleich(k->scDiff, diff)) << f.stelle;
        EXPECT_TRUE(gleich(k->scSlow, slow)) << f.stelle;
        EXPECT_TRUE(gleich(k->scPrev, prev)) << f.stelle;
    }
}

TEST(ColvaneTonhoehe, SidechainFollower)
{
    auto k = neu();
    k->eingang(nullptr, nullptr, 64);
    std::vector<float> l(4800, 0.0f), r(4800, 0.0f);
    k->eingang(l.data(), r.data(), 0);
    EXPECT_EQ(k->scAmount, 0.0f);
    // A full-scale square: the follower's limits hold.
    for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = (i & 1) ? 1.0f : -1.0f;
    k->eingang(l.data(), r.data(), static_cast<int>(l.size()));
    EXPECT_EQ(k->scAmount, 1.2f);
    EXPECT_EQ(k->scTransient, 1.5f);
    // Mono: the left channel alone equals a stereo pair of it.
    auto m = neu();
    m->eingang(l.data(), nullptr, static_cast<int>(l.size()));
    EXPECT_EQ(m->scLevel, k->scLevel);
    EXPECT_EQ(m->scDiff, k->scDiff);
    // Opposite channels cancel.
    auto g = neu();
    for (auto& x : r) x = -x;
    g->eingang(l.data(), r.data(), static_cast<int>(l.size()));
    EXPECT_EQ(g->scAmount, 0.0f);
    EXPECT_EQ(g->scTransient, 0.0f);
    // A quiet steady tone: level and amount in between.
    auto q = neu();
    std::vector<float> ton(48000);
    for (size_t i = 0; i < ton.size(); ++i) ton[i] = 0.1f * std::sin(i * 0.05f);
    q->eingang(ton.data(), nullptr, static_cast<int>(ton.size()));
    EXPECT_GT(q->scLevel, 0.05f);
    EXPECT_LT(q->scLevel, 0.11f);
    EXPECT_GT(q->scAmount, 0.05f);
    EXPECT_LT(q->scAmount, 1.2f);

    // The sidechain weighs into the loop drive at note-on.
    q->setzeParam(P_SC_DRIVE, 100);
    q->note(an(60, 20));
    EXPECT_NEAR(q->lastDrive, 0.01f * 100 * q->scAmount + 0.92f * 20 / 127.0f, 1e-5);
}

TEST(ColvaneNoten, PolyStealsTheQuietestSlot)
{
    auto k = neu();
    k->setzeParam(P_MONO, 0);
    for (int i = 0; i < 8; ++i) k->note(an(60 + i, 100));
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(k->voices[i].active);
        EXPECT_EQ(k->voices[i].note, 60 + i);
        EXPECT_EQ(k->voices[i].accent, 100 / 127.0f);
    }
    const float pegel[8] = { 0.5f, 0.3f, 0.2f, 0.4f, 0.2f, 0.6f, 0.9f, 0.25f };
    for (int i = 0; i < 8; ++i) k->voices[i].level = pegel[i];
    k->note(an(80, 90));
    EXPECT_EQ(k->voices[2].note, 80);   // lowest level, the lower of the two 0.2 slots
    EXPECT_EQ(k->voices[4].note, 64);
    k->voices[2].level = 0.9f;
    k->note(an(81, 90));
    EXPECT_EQ(k->voices[4].note, 81);
    // A released slot is still busy until its envelope ends; a free slot is taken first.
    k->voices[6].active = false;
    k->note(an(82, 90));
    EXPECT_EQ(k->voices[6].note, 82);

    // Note off releases from the current level and remembers the partials.
    k->voices[0].level = 0.45f;
    k->note(aus(60));
    EXPECT_FALSE(k->voices[0].gate);
    EXPECT_TRUE(k->voices[0].active);
    EXPECT_EQ(k->voices[0].releaseLevel, 0.45f);
    EXPECT_EQ(k->prevHz, k->voices[0].hz);
    EXPECT_FLOAT_EQ(k->prevPartialHz[4], 5 * k->voices[0].hz);
    k->note(aus(99));   // nothing plays it: nothing happens
}

TEST(ColvaneNoten, MonoLegato)
{
    auto k = neu();
    ASSERT_GE(k->param(P_MONO), 0.5f);
    k->note(an(48, 100));
    const float hz1 = k->voices[0].hz;
    k->voices[0].age = 0.3f;
    k->note(an(55, 110));
    const VoiceState& v = k->voices[0];
    EXPECT_FLOAT_EQ(v.accent, 0.35f * 110 / 127.0f);
    EXPECT_EQ(v.hz, hz1);
    EXPECT_EQ(v.age, 0.3f);
    EXPECT_NEAR(centsUeber(v.targetHz, 55), 0, 0.02);
    EXPECT_EQ(v.note, 55);
    for (int i = 1; i < 8; ++i) EXPECT_FALSE(k->voices[i].active);
    k->note(aus(55));
    k->note(an(60, 64));
    EXPECT_FLOAT_EQ(v.accent, 64 / 127.0f);
    EXPECT_EQ(v.hz, v.targetHz);
    EXPECT_EQ(v.age, 0.0f);
}

TEST(ColvaneNoten, CascadeHandOver)
{
    auto k = neu();
    k->setzeParam(P_MONO, 0);
    k->note(an(60, 100));
    k->note(an(62, 100));   // 200 cents up: the old partials are 200 cents low
    const VoiceState& v = k->voices[1];
    EXPECT_EQ(v.partialCents[0], 0.0f);
    EXPECT_EQ(v.partialCents[1], 0.0f);
    for (int p = 2; p < kPartials; ++p) {
        EXPECT_NEAR(v.partialCents[p], -200.0f, 0.01f) << p;
        EXPECT_NEAR(v.partialStartHz[p], (p + 1) * k->voices[0].hz, 0.01f * (p + 1)) << p;
    }
    // Row 0: cascade 45, sync 2 (1/32) at 120 bpm.
    const float d = (0.75f * 0.45f + 0.25f) * 0.5f * 0.125f;
    for (int g = 0; g < 6; ++g) {
        EXPECT_NEAR(v.cascadeTime[g], (g + 1) * d, 1e-6) << g;
        EXPECT_TRUE(v.cascadeArmed[g]);
    }
    // Two octaves down: the hand-over is limited to 650 cents.
    k->note(an(38, 100));
    for (int p = 2; p < kPartials; ++p) EXPECT_EQ(k->voices[2].partialCents[p], 650.0f);
    // Unsynced, and the same pitch again: no hand-over, offsets cleared.
    k->setzeParam(P_CAS_SYNC, 0);
    k->note(an(40, 100));
    EXPECT_NEAR(k->voices[3].cascadeTime[0], 0.088f * 0.45f, 1e-6);
    k->note(an(40, 100));
    for (int g = 0; g < 6; ++g) EXPECT_FALSE(k->voices[4].cascadeArmed[g]);
    for (int p = 0; p < kPartials; ++p) EXPECT_EQ(k->voices[4].partialCents[p], 0.0f);
    // Triplet sixteenths at a tempo outside 30..300 counted as 300.
    k->setzeParam(P_CAS_SYNC, 3);
    k->setzeTransport(false, 350, 0, 0);
    k->note(an(52, 100));
    EXPECT_NEAR(k->voices[5].cascadeTime[0], (0.75f * 0.45f + 0.25f) * 0.2f * 0.1666667f, 1e-6);
}

TEST(ColvaneNoten, ControllersPressureAndLoops)
{
    auto k = neu();
    k->note(ereignis(qivtarn::Note::Regler, 74, 127));
    EXPECT_EQ(k->pressure, 1.0f);
    k->note(ereignis(qivtarn::Note::Regler, 7, 10));
    EXPECT_EQ(k->pressure, 1.0f);
    k->note(ereignis(qivtarn::Note::Regler, 1, 0));
    EXPECT_EQ(k->pressure, 0.0f);

    // A soft note stays below the trip point.
    k->note(an(50, 20));
    const float drive = 0.92f * 20 / 127.0f;
    EXPECT_NEAR(k->lastDrive, drive, 1e-6);
    EXPECT_FALSE(k->loopLatched);
    EXPECT_FALSE(k->voices[0].loopLatched);
    EXPECT_NEAR(k->loopLevel, drive, 1e-6);
    EXPECT_EQ(k->loopFury, 0.0f);
    // A hard one latches and captures fury.
    k->note(an(52, 127));
    EXPECT_TRUE(k->loopLatched);
    EXPECT_TRUE(k->voices[0].loopLatched);
    EXPECT_NEAR(k->loopFury, 0.78f * 0.95f, 1e-6);
    EXPECT_NEAR(k->loopLevel, 0.92f, 1e-6);
    // Latched with hold: a soft note keeps the loop at the return level.
    k->loopLevel = 0.0f;
    k->note(an(53, 10));
    const float d2 = 0.92f * 10 / 127.0f;
    EXPECT_NEAR(k->loopLevel, 0.18f * d2 + 0.14f * 0.74f + (1 - 0.86f * 0.74f) * 0.56f, 1e-6);

    // Pressure latches the slots of its note and the global loop.
    auto p = neu();
    p->setzeParam(P_MONO, 0);
    p->note(an(60, 20));
    p->note(an(64, 20));
    ASSERT_FALSE(p->loopLatched);
    EXPECT_EQ(p->druckLaufend(64, 1.5f), 1.0f);
    EXPECT_EQ(p->pressure, 1.0f);
    EXPECT_EQ(p->voices[1].pressure, 1.0f);
    EXPECT_TRUE(p->voices[1].loopLatched);
    EXPECT_EQ(p->voices[1].loopLevel, 1.0f);
    EXPECT_FALSE(p->voices[0].loopLatched);
    EXPECT_TRUE(p->loopLatched);
    EXPECT_EQ(p->loopFury, 0.0f);   // pressure alone never captures fury
    EXPECT_EQ(p->druckLaufend(60, -2.0f), 0.0f);
    EXPECT_EQ(p->druckLaufend(60, std::nanf("")), 0.0f);
    EXPECT_EQ(p->voices[0].pressure, 0.0f);

    EXPECT_EQ(p->bendLaufend(60, 0.75f), 0.75f);
    EXPECT_EQ(p->voices[0].bend, 0.75f);
    EXPECT_EQ(p->voices[1].bend, 0.0f);
    p->note(an(60, 50));   // a note-on starts unbent
    EXPECT_EQ(p->voices[2].bend, 0.0f);
}

TEST(ColvaneNoten, AudioThreadCallsAllocateNothing)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting unavailable";
    auto k = neu();
    k->setzeFolge(false, 0, 7);
    const float cents[12] = { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100 };
    std::vector<float> sc(256, 0.25f);
    float summe = 0;
    const auto n = qiv::allokzaehler::zaehle([&] {
        for (int r = 0; r < 20; ++r) {
            k->setzeParam(r % 45, 50.0f);
            k->setzeParam(P_MONO, r & 1);
            k->setzeTonart(r % 12, cents, 12, 1200, 440);
            k->eingang(sc.data(), sc.data(), 256);
            k->note(an(40 + r, 100));
            k->note(ereignis(qivtarn::Note::Regler, 74, r));
            k->note(ereignis(qivtarn::Note::Rad, r, 64));
            k->note(aus(40 + r - 1));
            k->bendLaufend(40 + r, 0.1f);
            k->druckLaufend(40 + r, 0.9f);
            summe += k->computeNoteHz(50 + r, 0, 0) + k->nearestScaleDeltaCents(300, 261);
            k->applyPendingPresetReset();
        }
    });
    EXPECT_EQ(n, 0u);
    EXPECT_GT(summe, 0);
}
