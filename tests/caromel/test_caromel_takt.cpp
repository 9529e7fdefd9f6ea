// Caromel's clock, cells and slice stage through the engine's factory, with a
// transport scripted by the test at 120 beats per minute.
#include "Allokzaehler.h"
#include "CaromelEffekt.h"
#include "CaromelLauf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <algorithm>
#include <thread>
#include <atomic>
#include <vector>
#include <algorithm>

namespace {

using caromel_pruef::Lauf;
using caromel_pruef::rauschen;


TEST(CaromelTakt, SwingDelaysOddSixteenthsByAQuarter)
{
    Lauf l;
    l.e->setzeParam(4, 50);
    std::set<double> grenzen;
    std::vector<std::pair<int64_t, int64_t>> wechsel;  // step index, sample
    int64_t schritt = INT64_MIN;
    l.spiele(48000 * 2, 16, [&] {
        grenzen.insert(l.e->naechsteGrenzeBeats());
        if (l.e->schrittIndex() != schritt) {
            schritt = l.e->schrittIndex();
            wechsel.emplace_back(schritt, l.t);
        }
    });
    for (double b = 0.25; b < 3.5; b += 0.25) {
        const int64_t n = int64_t(std::round(b / 0.25));
        const double soll = (n & 1) ? (n + 0.25) * 0.25 : n * 0.25;
        EXPECT_EQ(grenzen.count(soll), 1u) << soll;
    }
    // A cell of step n fires within one block after its boundary sample.
    for (auto [n, sample] : wechsel) {
        if (n <= 1)
            continue;
        const double beats = (n - 1) & 1 ? (n - 1 + 0.25) * 0.25 : (n - 1) * 0.25;
        EXPECT_NEAR(double(sample), beats * 24000.0, 16.0 + 1) << n;
    }
}

TEST(CaromelTakt, StartingMidBarPutsTheFirstBoundaryOnTheNextGridLine)
{
    for (double start : {1.3, 0.26, 2.9999, 3.0}) {
        Lauf l;
        l.ppq = start;
        l.spiele(1, 1);
        const double soll = std::floor(start / 0.25 + 1e-9) * 0.25 + 0.25;
        EXPECT_NEAR(l.e->naechsteGrenzeBeats(), start == 3.0 ? 3.25 : soll, 1e-9) << start;
    }
}

TEST(CaromelTakt, ChanceSkipsTheSameStepsEveryRunAndAllOrNone)
{
    auto laufe = [](float chance) {
        Lauf l(rauschen);
        l.lanes(0, 0.47f);
        l.e->setzeParam(7, chance);
        std::vector<int> uebersprungen, stutter;
        int64_t schritt = INT64_MIN;
        l.spiele(48000 * 4, 16, [&] {
            if (l.e->schrittIndex() != schritt) {
                schritt = l.e->schrittIndex();
                uebersprungen.push_back(l.e->chanceUebersprungen());
                stutter.push_back(l.e->stutterAktiv());
            }
        });
        return std::make_pair(uebersprungen, stutter);
    };
    const auto alle = laufe(100), keine = laufe(0), halb1 = laufe(50), halb2 = laufe(50);
    ASSERT_GT(alle.first.size(), 30u);
    for (size_t i = 1; i < alle.first.size(); ++i) {
        EXPECT_TRUE(alle.first[i]) << i;
        EXPECT_FALSE(alle.second[i]) << i;   // every step live
        EXPECT_FALSE(keine.first[i]) << i;
        EXPECT_TRUE(keine.second[i]) << i;
    }
    EXPECT_EQ(halb1, halb2);
    int zahl = 0;
    for (size_t i = 1; i < halb1.first.size(); ++i)
        zahl += halb1.first[i];
    EXPECT_GT(zahl, 5);
    EXPECT_LT(zahl, int(halb1.first.size()) - 5);
    // The hash itself: values in [0, 1), fixed per step.
    for (int64_t n : {0, 1, 2, 77, -5})
        EXPECT_EQ(caromel::CaromelEffekt::schrittHash(n), caromel::CaromelEffekt::schrittHash(n));
    EXPECT_NE(caromel::CaromelEffekt::schrittHash(1), caromel::CaromelEffekt::schrittHash(2));
}

TEST(CaromelTakt, SmallJumpsAreFollowedLargeOnesResynchronise)
{
    for (double sprung : {0.01, 0.03}) {
        Lauf l(rauschen);
        l.lanes(0, 0.47f);
        l.spiele(24000 + 3000);
        ASSERT_TRUE(l.e->stutterAktiv());
        l.ppq += sprung;
        l.spiele(16);
        EXPECT_EQ(l.e->stutterAktiv(), sprung < 0.02) << sprung;
        EXPECT_NEAR(l.e->internBeats(), l.ppq, 1e-3);
    }
    // Stopping ends the stutter and no boundary fires while stopped.
    Lauf l(rauschen);
    l.lanes(0, 0.47f);
    l.spiele(30000);
    l.spielt = false;
    l.spiele(16);
    EXPECT_FALSE(l.e->stutterAktiv());
    EXPECT_EQ(l.e->naechsteGrenzeBeats(), 1e18);
}

TEST(CaromelTakt, OutputSoftClipAndInputSanitising)
{
    Lauf l([](int64_t i) {
        if (i == 500)
            return std::nanf("");
        if (i == 600)
            return 20000.0f;
        return 1.0f;
    });
    l.spielt = false;
    l.spiele(1024);
    EXPECT_NEAR(l.aus[100], 0.8f + 0.189f * std::tanh(0.2f / 0.189f), 1e-5);
    EXPECT_NEAR(l.aus[100], 0.948f, 1e-3);
    EXPECT_EQ(l.aus[500], 0.0f);   // an undefined input counts as silence for its sample
    EXPECT_EQ(l.aus[600], 0.0f);
    EXPECT_NEAR(l.aus[501], 0.948f, 1e-3);
    EXPECT_NEAR(l.aus[601], 0.948f, 1e-3);
    for (float v : l.aus)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(CaromelSlice, RepeatEighthsPassOfLiveThenLoopsFrozenAfter4096)
{
    Lauf l(rauschen);
    l.lanes(0, 0.3f);
    std::vector<std::pair<int64_t, int>> passen;   // sample, pass count
    int64_t gefroren = -1;
    int zahl = -1;
    l.spiele(48000, 16, [&] {
        if (l.e->passZahl() != zahl) {
            zahl = l.e->passZahl();
            passen.emplace_back(l.t, zahl);
        }
        if (gefroren < 0 && l.e->captureEingefroren())
            gefroren = l.t;
    });
    ASSERT_GE(passen.size(), 4u);
    EXPECT_EQ(passen[0].second, 0);
    for (size_t k = 1; k < 4; ++k) {
        EXPECT_EQ(passen[k].second, int(k));
        EXPECT_NEAR(double(passen[k].first), 12000.0 * k, 16.0) << k;
    }
    EXPECT_EQ(l.e->passLaenge(), 12000);
    EXPECT_NEAR(double(gefroren), 12000 + 4096, 16.0);
    // First pass live; later passes replay the first 12000 samples.
    for (int i = 0; i < 12000; ++i)
        ASSERT_EQ(l.aus[i], l.ein[i]) << i;
    for (int i = 12000; i < 48000; ++i) {
        if (i % 12000 >= 400) {   // past the crossfade at each pass start
            ASSERT_NEAR(l.aus[i], l.ein[i % 12000], 1e-5) << i;
        }
    }
}

TEST(CaromelSlice, RollHalvesDownToA64thNote)
{
    Lauf l(rauschen);
    l.lanes(0, 0.9f);
    std::vector<int> laengen;
    int zahl = -1;
    l.spiele(48000, 16, [&] {
        if (l.e->passZahl() != zahl) {
            zahl = l.e->passZahl();
            laengen.push_back(l.e->passLaenge());
        }
    });
    ASSERT_GE(laengen.size(), 6u);
    const int soll[] = {12000, 6000, 3000, 1500, 1500, 1500};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(laengen[k], soll[k]) << k;
}

TEST(CaromelSlice, ReverseHalfFollowsTheGoldenRatioSequence)
{
    Lauf l(rauschen);
    l.lanes(0, 0.3f);
    l.lanes(1, 0.5f);
    std::vector<int> richtung;
    int zahl = -1;
    l.spiele(12000 * 8, 16, [&] {
        if (l.e->passZahl() != zahl) {
            zahl = l.e->passZahl();
            richtung.push_back(l.e->aktuelleRichtung());
        }
    });
    ASSERT_GE(richtung.size(), 7u);
    const int soll[] = {1, 1, -1, 1, -1, -1, 1};   // pass 0 live, then repeats 1..6
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(richtung[k], soll[k]) << k;
    // A reversed pass plays the loop backwards.
    Lauf r(rauschen);
    r.lanes(0, 0.3f);
    r.lanes(1, 1.0f);
    r.spiele(24000);
    for (int i = 12000 + 400; i < 24000; ++i)
        ASSERT_NEAR(r.aus[i], r.ein[12000 - 1 - (i - 12000)], 1e-5) << i;
}

TEST(CaromelSlice, ReverseAloneIsOneReversedStepThenLive)
{
    Lauf l(rauschen);
    std::vector<float> rev(64, 0.0f);
    for (int k = 32; k < 36; ++k)
        rev[k] = 1.0f;   // beat 2 to 2.25: one sixteenth
    l.e->setzeKurve(1, rev.data());
    l.spiele(48000 * 3 / 2);
    // The sixteenth at beat 2 (48000) plays the sixteenth before it backwards.
    for (int i = 48000 + 400; i < 54000; ++i)
        ASSERT_NEAR(l.aus[i], l.ein[48000 - 1 - (i - 48000)], 1e-5) << i;
    for (int i = 54000 + 400; i < 60000; ++i)
        ASSERT_EQ(l.aus[i], l.ein[i]) << i;
}

TEST(CaromelSlice, HoldLoopsTheLastStepWhateverTheLanesSay)
{
    Lauf l(rauschen);
    l.spiele(30000);
    l.e->setzeParam(9, 1);
    l.lanes(0, 0.9f);   // a roll on every step, ignored while holding
    l.lanes(1, 1.0f);
    const int64_t an = l.t;
    l.spiele(30000);
    EXPECT_TRUE(l.e->stutterAktiv());
    EXPECT_EQ(l.e->passLaenge(), 6000);
    for (int64_t i = an + 6000 + 400; i < an + 30000; ++i)
        ASSERT_NEAR(l.aus[i], l.aus[i - 6000], 1e-5) << i;
    l.e->setzeParam(9, 0);
    l.spiele(64);
    EXPECT_FALSE(l.e->stutterAktiv() && l.e->passLaenge() == 6000 && !l.e->aktuelleStimmeLive());
}

TEST(CaromelSlice, PitchLaneAtTheBottomIsATapeStop)
{
    Lauf l(rauschen);
    l.lanes(2, 0.0f);
    l.spiele(32);
    const float r0 = l.e->sliceRatio();
    l.spiele(32 * 50);
    // 0.01 of the way to 0.2 per control step.
    EXPECT_NEAR(l.e->sliceRatio() - 0.2f, (r0 - 0.2f) * std::pow(0.99f, 50), 0.01f);
    EXPECT_LT(l.e->sliceRatio(), 0.95f);
    l.spiele(48000);
    EXPECT_NEAR(l.e->sliceRatio(), 0.2f, 0.01f);
}

TEST(CaromelSlice, SnapMovesTheLoopStartToTheLatestTransient)
{
    for (float snap : {100.0f, 0.0f}) {
        Lauf l([](int64_t i) {
            if (i >= 45000 && i < 47000)
                return rauschen(i) * float(std::exp(-(i - 45000) / 400.0));
            return 0.0f;
        });
        std::vector<float> rep(64, 0.0f);
        for (int k = 32; k < 64; ++k)
            rep[k] = 0.3f;   // a stutter from beat 2 (sample 48000)
        l.e->setzeKurve(0, rep.data());
        l.e->setzeParam(21, snap);
        l.spiele(48000 + 64);
        ASSERT_TRUE(l.e->stutterAktiv());
        if (snap > 0) {
            EXPECT_LE(l.e->loopStart(), 45000 - 64);
            EXPECT_GE(l.e->loopStart(), 45000 - 64 - 48);
        } else {
            EXPECT_NEAR(double(l.e->loopStart()), 48000.0, 16.0);
        }
    }
}

TEST(CaromelSlice, PlayingWithStuttersAndPitchAllocatesNothing)
{
    Lauf l(rauschen);
    l.lanes(0, 0.62f);
    std::vector<float> p(64);
    for (int k = 0; k < 64; ++k)
        p[k] = (k / 8) % 2 ? 0.79f : 0.37f;
    l.e->setzeKurve(2, p.data());
    l.aus.reserve(48000 * 4);
    l.ein.reserve(48000 * 4);
    l.spiele(4800);
    qiv::allokzaehler::zuruecksetzen();
    l.zaehlen = true;
    l.spiele(48000 * 2, 256);
    EXPECT_EQ(qiv::allokzaehler::anzahl(), 0u) << qiv::allokzaehler::ersteGroesse();
    EXPECT_TRUE(qiv::allokzaehler::wirkt());
    for (float v : l.aus)
        ASSERT_TRUE(std::isfinite(v));
}

// A Pitch lane step moves the slice by one scale tone, or with Step Mode by
// one chord tone; with the input silent the base is the root or the chord's
// lowest note.
TEST(CaromelSlice, PitchStepsFollowTheKeyOrTheChord)
{
    struct Fall { float stufen; bool akkord; float soll; } faelle[] = {
        {1, false, std::pow(2.0f, 1.0f / 12.0f)},    // equal-tempered fallback
        {3, false, std::pow(2.0f, 3.0f / 12.0f)},
        {1, true, std::pow(2.0f, 4.0f / 12.0f)},     // C to E in C E G
        {2, true, std::pow(2.0f, 7.0f / 12.0f)},
        {-1, true, std::pow(2.0f, -5.0f / 12.0f)},   // down to the G below
    };
    for (const Fall& f : faelle) {
        Lauf l;
        l.lanes(2, 0.02f + 0.98f * (f.stufen + 7.0f) / 14.0f);
        if (f.akkord) {
            const uint8_t ak[] = {60, 64, 67};
            l.e->setzeAkkord(ak, 3, 0);
            l.e->setzeParam(20, 1);
        }
        l.spiele(24000);
        EXPECT_NEAR(l.e->sliceRatio(), f.soll, 1e-3) << f.stufen << " " << f.akkord;
    }
}

// Presets with Pitch-lane steps, on a steady 220 Hz sine in C major: each
// step lands on its scale tone on every route, though on route 0 the tracker
// hears the slice after its shift and a stutter's splices.
TEST(CaromelSlice, KeyStepsOfPresetsHoldTheirTonesOnEveryRoute)
{
    // Beats of the bar and the tone their step from A wants.
    struct Stufe { double von, bis, hz; };
    struct Fall { const char* name; std::vector<Stufe> stufen; };
    const Fall faelle[] = {
        {"Pitch Staircase", {{2.15, 2.43, 220.0}, {2.65, 2.93, 261.626}, {3.15, 3.43, 329.628}, {3.65, 3.93, 440.0}}},
        {"Half Time Fill", {{2.15, 3.93, 130.813}}},   // five steps down
    };
    for (const Fall& f : faelle) {
        const caromel::CaromelPreset* p = nullptr;
        for (int i = 0; i < caromel::CaromelEffekt::anzahlPresets(); ++i)
            if (std::string(caromel::CaromelEffekt::preset(i)->name) == f.name)
                p = caromel::CaromelEffekt::preset(i);
        ASSERT_NE(p, nullptr) << f.name;
        const size_t n = f.stufen.size();
        for (int route = 0; route < 3; ++route) {
            Lauf l([](int64_t i) { return 0.3f * std::sin(2.0f * 3.14159265f * 220.0f * float(i % 48000) / 48000.0f); });
            for (int k = 0; k < 25; ++k)
                l.e->setzeParam(k, p->werte[k]);
            for (int c = 0; c < caromel::kAnzahlKurven; ++c)
                l.e->setzeKurve(c, p->kurven + caromel::kurvenAnfang(c));
            l.e->setzeParam(0, float(route));
            const float dur[] = {200, 400, 500, 700, 900, 1100, 1200};
            l.e->setzeTonart(60, dur, 7, 0);
            l.e->leeren();
            std::vector<int> auf(n, 0), alle(n, 0);
            l.spiele(48000 * 8, 32, [&] {
                if (l.ppq < 4)
                    return;
                const double b = std::fmod(l.ppq, 4.0);
                for (size_t k = 0; k < n; ++k)
                    if (b >= f.stufen[k].von && b < f.stufen[k].bis) {
                        ++alle[k];
                        if (std::fabs(1200.0 * std::log2(220.0 * l.e->sliceRatio() / f.stufen[k].hz)) < 5.0)
                            ++auf[k];
                    }
            });
            // A splice the tracker mistakes may move the tone for a moment.
            for (size_t k = 0; k < n; ++k)
                EXPECT_GE(auf[k], alle[k] * 97 / 100) << f.name << ", route " << route << " step " << k << ": " << auf[k] << " of " << alle[k];
        }
    }
}

// Where a factory preset draws a roll (Repeat above 0.85), the roll gets past
// its first live eighth and halves down to a 64th before its span ends.
TEST(CaromelSlice, EveryRollAPresetDrawsHalvesWithinItsSpan)
{
    int rollen = 0;
    for (int i = 0; i < caromel::CaromelEffekt::anzahlPresets(); ++i) {
        const caromel::CaromelPreset* p = caromel::CaromelEffekt::preset(i);
        const float* rep = p->kurven + caromel::kurvenAnfang(0);
        const double beatsProPunkt = 4.0 * (1 << int(p->werte[5])) / 64.0;
        for (int a = 0; a < 64; ++a) {
            if (rep[a] <= 0.85f || (a > 0 && rep[a - 1] > 0.85f))
                continue;
            int b = a;
            while (b + 1 < 64 && rep[b + 1] > 0.85f)
                ++b;
            ++rollen;
            Lauf l(rauschen);
            for (int k = 0; k < 25; ++k)
                l.e->setzeParam(k, p->werte[k]);
            for (int c = 0; c < caromel::kAnzahlKurven; ++c)
                l.e->setzeKurve(c, p->kurven + caromel::kurvenAnfang(c));
            l.e->leeren();
            const double von = a * beatsProPunkt, bis = (b + 1) * beatsProPunkt, zyklus = 64 * beatsProPunkt;
            std::set<int32_t> laengen;
            l.spiele(int64_t(zyklus * 2 * 24000), 32, [&] {
                const double x = std::fmod(l.ppq, zyklus);
                if (x > von && x <= bis && l.e->stutterAktiv())
                    laengen.insert(l.e->passLaenge());
            });
            for (int32_t soll : {12000, 6000, 3000, 1500})
                EXPECT_TRUE(laengen.count(soll)) << p->name << ": beats " << von << " to " << bis << ", no pass of " << soll;
        }
    }
    EXPECT_GE(rollen, 2);
}

// The page thread writes lanes and state while the audio thread plays; the
// lanes it reads are whole values from one of the writes.
TEST(CaromelSlice, LanesCrossFromThePageThreadWhilePlaying)
{
    Lauf l(rauschen);
    std::atomic<bool> fertig{false};
    std::thread seite([&] {
        std::vector<float> w(64);
        int runde = 0;
        while (!fertig.load()) {
            const float v = (runde % 7) / 7.0f;
            std::fill(w.begin(), w.end(), v);
            l.e->setzeKurve(runde % 12, w.data());
            if (runde % 50 == 0)
                l.e->kurvenVorgabe();
            if (runde % 97 == 0)
                l.e->setzeZustand(l.e->zustand());
            ++runde;
        }
    });
    l.spiele(48000, 64);
    fertig = true;
    seite.join();
    for (float v : l.aus)
        ASSERT_TRUE(std::isfinite(v));
    l.spiele(64);
    for (int k = 0; k < caromel::kKurvenWerte; ++k) {
        const float v = l.e->audioKurven()[k];
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
    }
}

} // namespace

// Clearing on the audio thread (a panic, a non-finite input) costs next to
// nothing however much the rings hold, and what plays after it is what a
// fresh engine plays.
TEST(CaromelTakt, LeerenIstBilligUndWieNeu)
{
    const auto stellen = [](Lauf& l) {
        l.e->setzeParam(19, 60.0f);  // echoes heard
        l.lanes(0, 0.62f);           // stutters
        l.e->leeren();
    };
    Lauf a(rauschen), b(rauschen);
    stellen(a);
    stellen(b);
    double besteMs = 1e9;
    for (int runde = 0; runde < 4; ++runde) {
        a.spiele(48000, 256);
        const auto t0 = std::chrono::steady_clock::now();
        a.e->leeren();
        besteMs = std::min(besteMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // Zeroing every ring took about 4 ms, a third of a 512-sample block.
    EXPECT_LT(besteMs, 0.5);
    a.ppq = 0;
    a.t = 0;
    a.aus.clear();
    a.spiele(48000 * 2, 256);
    b.spiele(48000 * 2, 256);
    ASSERT_EQ(a.aus.size(), b.aus.size());
    for (size_t i = 0; i < a.aus.size(); ++i) ASSERT_EQ(a.aus[i], b.aus[i]) << i;
}
