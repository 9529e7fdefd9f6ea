// The Colvane control tick, driven directly as the render drives it: 32
// samples of 48 kHz per tick.
#include "ColvaneKern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace qivcolvane;

namespace {

constexpr float kDt = 32.0f / 48000.0f;

std::unique_ptr<ColvaneKern> neu()
{
    auto k = std::make_unique<ColvaneKern>(false);
    k->setzeParam(P_MONO, 0);
    k->setzeParam(P_MAGNET, 0);
    k->setzeParam(P_CASCADE, 0);
    k->setzeParam(P_CAS_SYNC, 0);
    k->setzeParam(P_LFO_COLOR, 0);
    k->setzeParam(P_LFO_VOWEL, 0);
    k->setzeParam(P_LFO_DAMP, 0);
    k->setzeParam(P_ENV_AMOUNT, 0);
    k->setzeParam(P_KEY_SNAP, 0);
    return k;
}

void an(ColvaneKern& k, int note, int vel = 100)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = static_cast<uint8_t>(note);
    n.staerke = static_cast<uint8_t>(vel);
    k.note(n);
}

void ticks(ColvaneKern& k, int n)
{
    for (int i = 0; i < n; ++i) k.updateControlTick(kDt);
}

// Time until x falls to 1/e of x0, interpolated between ticks on a log scale.
float zeitkonstante(ColvaneKern& k, const std::function<float()>& x)
{
    const float x0 = x();
    float vorher = x0;
    for (int t = 1; t < 1000; ++t) {
        k.updateControlTick(kDt);
        const float jetzt = x();
        if (jetzt <= x0 / std::exp(1.0f)) {
            const float a = std::log(vorher / x0), b = std::log(jetzt / x0);
            return kDt * ((t - 1) + (-1.0f - a) / (b - a));
        }
        vorher = jetzt;
    }
    return 1e9f;
}

} // namespace

// Magnet exactly 0 lets every unpinned partial return to true with a 6.5 ms
// time constant; a pinned partial halves every tick whatever magnet and
// cascade do, and a writer holding the lattice leaves the last copied pins.
TEST(ColvaneTick, DetuneDecaysAndPinnedPartialsHalve)
{
    auto k = neu();
    an(*k, 48);
    VoiceState& v = k->voices[0];
    ASSERT_TRUE(v.active);
    for (int p = 2; p < kPartials; ++p) {
        for (int q = 0; q < kPartials; ++q) v.partialCents[q] = 100.0f;
        const float tau = zeitkonstante(*k, [&] { return v.partialCents[p]; });
        EXPECT_NEAR(tau, 0.0065f, 0.00065f) << "partial " << p;
    }

    // Pins 2, 3, 5, 7 and 11 from lattice preset 4, with magnet and a cascade.
    k->applyLatticePreset(4);
    k->setzeParam(P_MAGNET, 80);
    k->setzeParam(P_CASCADE, 100);
    for (int q = 0; q < kPartials; ++q) v.partialCents[q] = 200.0f;
    for (int g = 0; g < 6; ++g) {
        v.cascadeArmed[g] = true;
        v.cascadeTime[g] = 1.0f;
        v.partialStartHz[g + 2] = 1000.0f;
    }
    for (int t = 1; t <= 4; ++t) {
        k->updateControlTick(kDt);
        for (int p : { 2, 3, 5, 7, 11 }) EXPECT_EQ(v.partialCents[p], 200.0f / float(1 << t)) << "partial " << p;
        EXPECT_NE(v.partialCents[4], 200.0f / float(1 << t));
    }

    // A writer holds the lattice and clears the pins: the tick does not wait
    // and keeps the pins it had; once the lock is free the change arrives.
    std::mutex m;
    std::condition_variable cv;
    int stufe = 0;
    std::thread schreiber([&] {
        std::lock_guard<std::mutex> g(k->gitterMutex);
        std::fill(std::begin(k->gitterPin), std::end(k->gitterPin), uint8_t(0));
        std::unique_lock<std::mutex> l(m);
        stufe = 1;
        cv.notify_all();
        cv.wait(l, [&] { return stufe == 2; });
    });
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return stufe == 1; });
    }
    k->setzeParam(P_MAGNET, 0);
    std::fill(std::begin(v.cascadeArmed), std::end(v.cascadeArmed), false);
    v.partialCents[2] = 64.0f;
    k->updateControlTick(kDt);
    EXPECT_EQ(v.partialCents[2], 32.0f);
    {
        std::lock_guard<std::mutex> l(m);
        stufe = 2;
    }
    cv.notify_all();
    schreiber.join();
    k->updateControlTick(kDt);
    EXPECT_NEAR(v.partialCents[2], 32.0f * (1.0f - kDt / 0.0065f), 1e-4f);
}

// A scale without degrees adds no pull to the partials, with either sign of
// magnet, yet a negative magnet still sets the formants ±36|m| Hz apart.
TEST(ColvaneTick, EmptyScaleAddsNoPullButOffsetsFormants)
{
    for (float magnet : { 60.0f, -60.0f }) {
        SCOPED_TRACE(magnet);
        auto k = neu();
        k->setzeParam(P_MAGNET, magnet);
        k->setzeParam(P_COLOR, 40);
        k->setzeParam(P_FURY, 0);   // no loop term in the formants
        an(*k, 45);
        k->scCount.store(0);
        ticks(*k, 400);
        const VoiceState& v = k->voices[0];
        for (int p = 2; p < kPartials; ++p) EXPECT_NEAR(v.partialCents[p], 0.0f, 1e-3f) << "partial " << p;
        const float c = 0.4f, hz = v.hz, s = magnet < 0 ? 36.0f * std::fabs(magnet) / 100.0f : 0.0f;
        EXPECT_NEAR(v.formantHz[0], std::max(2 * hz, 360 * c + 220) + s, 0.05f);
        EXPECT_NEAR(v.formantHz[1], std::max(4 * hz, 900 * c + 580) - s, 0.05f);
        EXPECT_NEAR(v.formantHz[2], std::max(6 * hz, 1700 * c + 1280) + s, 0.05f);

        // With degrees the same magnet does pull.
        k->scCount.store(7);
        ticks(*k, 50);
        float summe = 0;
        for (int p = 2; p < kPartials; ++p) summe += std::fabs(v.partialCents[p]);
        EXPECT_GT(summe, 10.0f);
    }
}

// A scale change re-arms the cascade of sounding voices only above 2 %.
TEST(ColvaneTick, ScaleChangeCascadeNeedsMoreThanTwoPercent)
{
    for (float cascade : { 0.0f, 2.0f, 3.0f, 60.0f }) {
        SCOPED_TRACE(cascade);
        auto k = neu();
        k->setzeParam(P_CASCADE, cascade);
        an(*k, 50);
        k->updateControlTick(kDt);
        k->setzeFolge(false, 2, 3);
        ASSERT_TRUE(k->skalaNeu.load());
        k->updateControlTick(kDt);
        EXPECT_FALSE(k->skalaNeu.load());
        const VoiceState& v = k->voices[0];
        const bool kaskade = cascade > 2.0f;
        for (int g = 0; g < 6; ++g) {
            EXPECT_EQ(v.cascadeArmed[g], kaskade) << "group " << g;
            if (kaskade) {   // one tick has already run off the group's time
                EXPECT_NEAR(v.cascadeTime[g], (g + 1) * 0.085f * cascade / 100.0f - kDt, 1e-5f);
            }
        }
        if (kaskade) {
            // The groups end one after another with a ping of 0.58 + 0.42 × cascade.
            ticks(*k, static_cast<int>(0.085f * cascade / 100.0f / kDt) + 1);
            EXPECT_FALSE(v.cascadeArmed[0]);
            EXPECT_TRUE(v.cascadeArmed[1]);
            EXPECT_GT(v.ping[0], 0.5f);
            EXPECT_LE(v.ping[0], 0.58f + 0.42f * cascade / 100.0f);
        }
    }
}

// The sample-and-hold LFO draws a new target only when its phase wraps and
// glides there with a 4 ms law.
TEST(ColvaneTick, SampleAndHoldDrawsOnWrapAndGlides)
{
    auto k = neu();
    k->setzeParam(P_LFO_SHAPE, 4);
    k->setzeParam(P_LFO_SYNC, 0);
    k->setzeParam(P_LFO_RATE, 2.0f);
    k->setzeParam(P_LFO_COLOR, 100);
    uint32_t x = 0x2545F491u;
    int ziehungen = 0;
    for (int t = 0; t < 1800;) {   // 1.2 s: wraps at 0.5 s and 1 s
        const double vorher = k->lfoPhase;
        const float alt = k->lfoHold;
        k->updateControlTick(kDt);
        ++t;
        if (k->lfoPhase >= vorher) {
            EXPECT_EQ(k->lfoHold, alt) << "tick " << t;
            continue;
        }
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const float ziel = static_cast<float>(static_cast<int32_t>(x) * (1.0 / 2147483648.0));
        ++ziehungen;
        EXPECT_EQ(k->lfoHold, ziel);
        // The gap before this tick; about 4 ms on a third of it is left, 20 ms on nothing.
        const float luecke = std::fabs(ziel - k->lfoValue) / (1.0f - kDt / 0.004f);
        ASSERT_GT(luecke, 0.01f);
        ticks(*k, 5);
        EXPECT_LT(std::fabs(ziel - k->lfoValue), 0.40f * luecke);
        EXPECT_GT(std::fabs(ziel - k->lfoValue), 0.25f * luecke);
        ticks(*k, 24);
        EXPECT_LT(std::fabs(ziel - k->lfoValue), 0.01f * luecke);
        EXPECT_NEAR(k->lfoColor, ziel * 0.5f, 0.01f);
        t += 29;
    }
    EXPECT_EQ(ziehungen, 2);
}

// With no voice sounding the display shows no note and its meters fade by
// 0.84 a tick; a sounding voice puts its own note and pings there.
TEST(ColvaneTick, DisplaySnapshotFadesWithoutAVoice)
{
    auto k = neu();
    for (int i = 0; i < kPartials; ++i) k->anzeige.amp[i] = 1.0f;
    for (float& p : k->anzeige.ping) p = 0.5f;
    k->anzeige.note = 60;
    an(*k, 60);   // active, but its level is still 0
    for (int t = 1; t <= 3; ++t) {
        k->updateControlTick(kDt);
        EXPECT_EQ(k->anzeige.note, -1);
        for (float a : k->anzeige.amp) EXPECT_FLOAT_EQ(a, std::pow(0.84f, float(t)));
        for (float p : k->anzeige.ping) EXPECT_FLOAT_EQ(p, 0.5f * std::pow(0.84f, float(t)));
    }
    an(*k, 67);
    k->voices[0].level = 0.3f;
    k->voices[1].level = 0.3f;   // equal level: the later voice wins
    k->voices[1].partialCents[5] = 12.0f;
    k->updateControlTick(kDt);
    EXPECT_EQ(k->anzeige.note, 67);
    EXPECT_EQ(k->anzeige.f0, k->voices[1].hz);
    EXPECT_EQ(k->anzeige.dc[5], k->voices[1].partialCents[5]);
    EXPECT_FLOAT_EQ(k->anzeige.amp[0], std::pow(0.84f, 3.0f));

    // A page holding the display lock only costs the snapshot of this tick.
    k->voices[0].level = 0.0f;
    k->voices[1].level = 0.0f;
    std::atomic<int> stufe { 0 };
    std::thread seite([&] {
        std::lock_guard<std::mutex> g(k->displayMutex);
        stufe = 1;
        while (stufe.load() != 2) std::this_thread::yield();
    });
    while (stufe.load() != 1) std::this_thread::yield();
    k->updateControlTick(kDt);
    EXPECT_EQ(k->anzeige.note, 67);
    stufe = 2;
    seite.join();
    k->updateControlTick(kDt);
    EXPECT_EQ(k->anzeige.note, -1);
}

// 31 queued commands leave the ring in one tick; unknown kinds and keys
// outside 0..127 are skipped; velocity × 127 is clamped and truncated.
TEST(ColvaneTick, QueuedCommandsDrainInOneTick)
{
    auto k = neu();
    const auto schiebe = [&](uint8_t kind, int note, float vel) {
        k->uiRing[k->uiHead & 31] = ColvaneKern::UiCmd { kind, note, vel };
        ++k->uiHead;
    };
    k->uiHead = k->uiTail = 30;   // the counters run on across the ring's end
    schiebe(1, 60, 0.5f);         // 63
    schiebe(1, 62, 2.0f);         // 127
    schiebe(1, 64, 0.0f);         // 1, then the engine's 0.04 floor
    schiebe(0, 66, 1.0f);
    schiebe(9, 67, 1.0f);
    schiebe(1, 300, 1.0f);
    schiebe(1, -5, 1.0f);
    schiebe(1, 65, std::nanf(""));
    schiebe(2, 62, 0.0f);
    for (int i = 0; i < 22; ++i) schiebe(3, 0, 0.0f);
    ASSERT_EQ(k->uiHead - k->uiTail, 31);
    k->voices[5].loopLatched = true;
    k->updateControlTick(kDt);
    EXPECT_EQ(k->uiTail, k->uiHead);
    EXPECT_FALSE(k->voices[5].loopLatched);
    int an = 0;
    for (const VoiceState& v : k->voices) an += v.active;
    EXPECT_EQ(an, 4);
    EXPECT_EQ(k->voices[0].note, 60);
    EXPECT_FLOAT_EQ(k->voices[0].velocity, 63.0f / 127.0f);
    EXPECT_EQ(k->voices[1].note, 62);
    EXPECT_FLOAT_EQ(k->voices[1].velocity, 1.0f);
    EXPECT_FALSE(k->voices[1].gate);
    EXPECT_FLOAT_EQ(k->voices[2].velocity, 0.04f);
    EXPECT_EQ(k->voices[3].note, 65);
    EXPECT_TRUE(k->voices[0].gate);

    // Release all: every voice, sounding or not, starts its release.
    k->voices[0].level = 0.7f;
    schiebe(4, 0, 0.0f);
    k->updateControlTick(kDt);
    for (const VoiceState& v : k->voices) EXPECT_FALSE(v.gate);
    EXPECT_EQ(k->voices[0].releaseLevel, 0.7f);
}

// Without a master the scale snap of a note-on holds only until the first
// tick; mono glides to the new pitch with 20 ms.
TEST(ColvaneTick, PitchFollowsTheTick)
{
    auto k = neu();
    k->setzeParam(P_KEY_SNAP, 1);
    k->setzeFolge(false, 0, 7);   // PELOG
    an(*k, 63);
    const float gleich = 440.0f * std::exp2((63 - 69) / 12.0f);
    EXPECT_GT(std::fabs(1200.0f * std::log2(k->voices[0].hz / gleich)), 5.0f);
    k->updateControlTick(kDt);
    EXPECT_FLOAT_EQ(k->voices[0].hz, gleich);

    auto m = neu();
    m->setzeParam(P_MONO, 1);
    an(*m, 48);
    an(*m, 60);   // legato: the voice glides
    const float von = m->voices[0].hz, nach = 440.0f * std::exp2((60 - 69) / 12.0f);
    const float tau = zeitkonstante(*m, [&] { return nach - m->voices[0].hz; });
    EXPECT_LT(von, nach);
    EXPECT_NEAR(tau, 0.02f, 0.002f);
}
