// The Fidrin engine through its factory: tables, voice allocation, key and
// transport following, bends and the restart trigger.
#include "Fidrin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace fdtest;
using qivtarn::FidrinInstrument;

namespace {

// Drives the engine from outside: each test makes its own instance with neu(), sends notes and
// settings, renders, and reads inner values back by name through kernWert. The tests cover the
// tables, refused input, scales, voice allocation, the restart trigger, bends, the display and
// repeatability. Where a test follows an event step by step, spiele sends the note and renders one
// sample, so that the next kernWert comes from a kernel that has already ticked with it.
std::unique_ptr<FidrinInstrument> neu()
{
    auto e = qivtarn::macheFidrinInstrument();
    e->vorbereiten(512);
    return e;
}

void spiele(FidrinInstrument& e, const qivtarn::Note& n)
{
    e.note(n, 0);
    rendere(e, 1);
}

} // namespace

TEST(FidrinEngine, NameTabelleUndRandwerte)
{
    auto e = neu();
    EXPECT_STREQ(e->name(), "Qiv Fidrin");
    EXPECT_STREQ(qivtarn::macheFidrin()->name(), "Qiv Fidrin");
    EXPECT_EQ(e->anzahlParam(), 99);
    // Parameters run from 0 to 98 and presets from 0 to 73, so -1 and the count itself are the
    // nearest indices outside and must give null.
    EXPECT_EQ(e->param(-1), nullptr);
    EXPECT_EQ(e->param(99), nullptr);
    EXPECT_EQ(e->presetName(-1), nullptr);
    EXPECT_EQ(e->presetName(74), nullptr);
    EXPECT_EQ(e->preset(74), nullptr);
    EXPECT_EQ(e->anzahlPresets(), 74);
    EXPECT_STREQ(e->param(e->paramIndex("ga0"))->id, "ga0");
    EXPECT_EQ(e->paramIndex("gd23"), 98);
    EXPECT_EQ(e->param(51)->start, 0.38354f);
    EXPECT_EQ(e->param(98)->start, 0.5f);
    EXPECT_STREQ(e->paramEnum(12)[8], "Free");
    EXPECT_STREQ(e->param(41)->id, "quality");
}

TEST(FidrinEngine, NichtEndlicheWerteWerdenIgnoriert)
{
    auto e = neu();
    const int i = e->paramIndex("cutoff");
    e->setzeParam(i, NAN);
    e->setzeParam(i, INFINITY);
    float w = 0;
    ASSERT_TRUE(e->leseParam(i, w));
    // NAN and INFINITY were both refused, so the cutoff still has the value it had before any
    // call.
    EXPECT_EQ(w, 6000.0f);
    e->setzeRad(NAN);
    e->setzeDruck(NAN);
    e->setzeBend(INFINITY);
    e->setzeTransport(true, NAN, 0, 4);
    // A valid two-step scale goes in first. If the list with the NAN were to reset the scale
    // instead of being ignored, stufen at the end would no longer be 2.
    const float quinte[2] = {700, 1200};
    e->setzeSkala(0, quinte, 2);
    const float schritte[3] = {100, NAN, 1200};
    e->setzeSkala(0, schritte, 3);
    e->note(an(60), 0);
    std::vector<float> L;
    rendere(*e, 64);
    // The note is already sounding here, so the bad bend and pressure values are aimed at a live
    // voice. A NAN that got through would show in the samples or in freq.
    e->bendLaufend(60, NAN);
    e->druckLaufend(60, NAN);
    rendere(*e, 4800, &L);
    for (float x : L) ASSERT_TRUE(std::isfinite(x));
    EXPECT_NEAR(e->kernWert("freq", 0), hz(60), 1e-9);
    EXPECT_EQ(e->kernWert("druck", 0), 0);
    EXPECT_EQ(e->kernWert("stufen", 0), 2);
}

TEST(FidrinEngine, FolgenUndKammerton)
{
    const float skala[] = {0, 200, 500, 700, 1200};
    struct Fall {
        float folgen;
        double kammerton;
        double refErwartet;
        int stufen;
    };
    // With follow at 1 a reference of 432 is taken, while 250 and 700 fall back to 440. With
    // follow at 0 even 432 is ignored, and so are the scale and its root. The five entries make 4
    // steps, since the leading 0 is not counted. Key 69 must sound at the reference in all four
    // cases.
    for (const Fall f : {Fall{0, 432, 440, 12}, Fall{1, 432, 432, 4}, Fall{1, 250, 440, 4}, Fall{1, 700, 440, 4}}) {
        auto e = neu();
        setze(*e, "follow", f.folgen);
        e->setzeKammerton(f.kammerton);
        e->setzeSkala(3, skala, 5);
        spiele(*e, an(69));
        EXPECT_EQ(e->kernWert("kammerton", 0), f.refErwartet);
        EXPECT_NEAR(e->kernWert("freq", 0), f.refErwartet, 1e-9);
        EXPECT_EQ(e->kernWert("stufen", 0), f.stufen);
        EXPECT_EQ(e->kernWert("grundton", 0), f.folgen > 0.5 ? 3 : 0);
    }
}

TEST(FidrinEngine, SkalaListen)
{
    std::vector<float> mitNull, ohneNull, lang;
    for (int k = 0; k <= 12; ++k) mitNull.push_back(100.0f * k);
    for (int k = 1; k <= 12; ++k) ohneNull.push_back(100.0f * k);
    for (int k = 1; k <= 33; ++k) lang.push_back(1200.0f / 33 * k);
    const float quinte[] = {700, 1200};
    for (const auto* liste : {&mitNull, &ohneNull}) {
        auto e = neu();
        // The two-step scale is loaded first, so that the 12 steps read later must come from the
        // list and not from an earlier state.
        e->setzeSkala(0, quinte, 2);
        rendere(*e, 1);
        EXPECT_EQ(e->kernWert("stufen", 0), 2);
        e->setzeSkala(0, liste->data(), int(liste->size()));
        rendere(*e, 1);
        EXPECT_EQ(e->kernWert("stufen", 0), 12);
        EXPECT_EQ(e->kernWert("periode", 0), 1200);
        for (int k = 0; k < 12; ++k) EXPECT_EQ(e->kernWert("schritt", k), 100.0 * k);
    }
    auto e = neu();
    e->setzeSkala(0, quinte, 2);
    rendere(*e, 1);
    // A list of 33 entries is not taken, and the scale becomes twelve steps of 100 cents instead
    // of keeping the two-step one. Had it been taken, step 1 would be 1200 / 33, about 36.4 cents.
    e->setzeSkala(0, lang.data(), int(lang.size()));
    rendere(*e, 1);
    EXPECT_EQ(e->kernWert("stufen", 0), 12);
    EXPECT_EQ(e->kernWert("schritt", 1), 100);
}

TEST(FidrinEngine, StimmenZahlVerkleinernLaesstStimmenLos)
{
    auto e = neu();
    for (int p : {60, 64, 67, 71}) e->note(an(p), 0);
    rendere(*e, 10);
    EXPECT_EQ(e->gehalten(), 4);
    setze(*e, "voices", 2);
    rendere(*e, 10);
    EXPECT_EQ(e->gehalten(), 2);
    EXPECT_GT(e->kernWert("gate", 0), 0);
    EXPECT_GT(e->kernWert("gate", 1), 0);
    EXPECT_EQ(e->kernWert("gate", 2), 0);
    EXPECT_EQ(e->kernWert("gate", 3), 0);
    // The cut voice is in stage 3 with its gate at 0, not in stage 0, so it is let go and not
    // stopped at once.
    EXPECT_EQ(e->kernWert("stufe", 2), 3);
    // Keys 67 and 71 left the held list together with their voices, so releasing them later must
    // not change the count or touch voice 0.
    spiele(*e, aus(67));
    spiele(*e, aus(71));
    EXPECT_EQ(e->gehalten(), 2);
    EXPECT_GT(e->kernWert("gate", 0), 0);
}

TEST(FidrinEngine, MonoGleitetZurueckOhneNeuenAnschlag)
{
    auto e = neu();
    setze(*e, "voices", 1);
    rendere(*e, 1);
    spiele(*e, an(60));
    spiele(*e, an(64));
    // Kept for the comparison after key 64 is released: the pitch goes back to the held key 60,
    // but an unchanged onset shows that no new attack was started.
    const double onset = e->kernWert("onset", 0);
    EXPECT_NEAR(e->kernWert("freq", 0), hz(64), 1e-9);
    spiele(*e, aus(64));
    EXPECT_NEAR(e->kernWert("freq", 0), hz(60), 1e-9);
    EXPECT_EQ(e->kernWert("onset", 0), onset);
    EXPECT_GT(e->kernWert("gate", 0), 0);
    spiele(*e, aus(60));
    EXPECT_EQ(e->kernWert("gate", 0), 0);
}

TEST(FidrinEngine, PolyZuteilung)
{
    // the fifth note takes the voice of the oldest
    auto e = neu();
    for (int p : {60, 62, 64, 65}) {
        spiele(*e, an(p));
        rendere(*e, 10);
    }
    spiele(*e, an(67));
    EXPECT_NEAR(e->kernWert("freq", 0), hz(67), 1e-9);
    // The count stays at 4, because the key that lost its voice also leaves the held list.
    EXPECT_EQ(e->gehalten(), 4);
    // a voice released long ago before one released just now
    auto f = neu();
    for (int p : {60, 62, 64, 65}) spiele(*f, an(p));
    spiele(*f, aus(64)); // voice 2
    rendere(*f, 100);
    spiele(*f, aus(62)); // voice 1, later
    spiele(*f, an(70));
    EXPECT_NEAR(f->kernWert("freq", 2), hz(70), 1e-9);
    // the same key twice keeps one entry
    auto g = neu();
    spiele(*g, an(60));
    spiele(*g, an(60));
    EXPECT_EQ(g->gehalten(), 1);
}

TEST(FidrinEngine, AllesAusLoestDenNeustartAmNaechstenSampleAus)
{
    auto e = neu();
    spiele(*e, an(60));
    rendere(*e, 100);
    EXPECT_EQ(e->kernWert("neustart", 0), 0);
    // The held list is empty at once, without rendering. The restart trigger needs the next
    // sample, and it is 1 for that one sample only.
    e->allesAus();
    EXPECT_EQ(e->gehalten(), 0);
    rendere(*e, 1);
    EXPECT_EQ(e->kernWert("neustart", 0), 1);
    EXPECT_EQ(e->kernWert("stufe", 0), 0);
    rendere(*e, 1);
    EXPECT_EQ(e->kernWert("neustart", 0), 0);
}

TEST(FidrinEngine, NoteGleichNachAllesAusKlingt)
{
    // a note in the first sample after all notes off starts at its own pitch
    // and its velocity, whether a voice was sounding before or not
    for (const bool vorher : {false, true}) {
        auto e = neu();
        if (vorher) {
            spiele(*e, an(67));
            rendere(*e, 4800);
        }
        // Nothing is rendered between the two calls, so the restart and the new note meet in the
        // same sample. The restart must not swallow the note or leave the pitch of key 67 behind.
        e->allesAus();
        e->note(an(60, 127), 0);
        std::vector<float> L;
        rendere(*e, 1, &L);
        EXPECT_EQ(e->kernWert("neustart", 0), 1) << vorher;
        // The note may land on any voice, so the one with an open gate is looked up. The search
        // stops at 3, which keeps the index valid if there is none.
        int v = 0;
        while (v < 3 && !(e->kernWert("gate", v) > 0)) ++v;
        EXPECT_EQ(e->kernWert("stufe", v), 1) << vorher;
        EXPECT_NEAR(e->kernWert("glide", v), hz(60), 1e-9) << vorher;
        rendere(*e, 4800, &L);
        double summe = 0;
        for (float x : L) summe += double(x) * x;
        EXPECT_GT(std::sqrt(summe / double(L.size())), 0.01) << vorher;
    }
}

TEST(FidrinEngine, BendLaufendInSchrittenAlleSechzehnSamples)
{
    auto e = neu();
    spiele(*e, an(60));
    e->bendLaufend(60, 2);
    double offset = 0;
    for (int schritt = 0; schritt < 5; ++schritt) {
        rendere(*e, 16);
        // Each step of 16 samples covers 0.0645 of the distance left to the target: from 0 to
        // 0.129 semitones, then to about 0.2497. After some 400 steps less than 1e-11 is left,
        // which is why the later check can ask for hz(62).
        offset += (2 - offset) * 0.0645;
        EXPECT_NEAR(e->kernWert("freq", 0), hz(60 + offset), 1e-9) << schritt;
    }
    rendere(*e, 16 * 400);
    EXPECT_NEAR(e->kernWert("freq", 0), hz(62), 1e-9);
    e->druckLaufend(60, 0.7);
    EXPECT_EQ(e->kernWert("druck", 0), 0.7);
}

TEST(FidrinEngine, AnzeigeDaten)
{
    auto e = neu();
    spiele(*e, an(57));
    rendere(*e, 48000);
    float d[60];
    // 48 values are available: a larger buffer gets just those, a smaller one is filled only up to
    // its size.
    EXPECT_EQ(e->anzeigeDaten(d, 60), 48);
    EXPECT_EQ(e->anzeigeDaten(d, 10), 10);
    int slot = -1;
    float amp = 0, dauer = 0;
    e->anzeige(slot, amp, dauer);
    EXPECT_GE(slot, 0);
    EXPECT_LT(slot, 12);
    EXPECT_GE(amp, -1);
    EXPECT_LE(amp, 1);
    EXPECT_GT(dauer, 0);
    EXPECT_LE(dauer, 4);
    e->anzeigeDaten(d, 48);
    // The values lie in pairs of amplitude and duration, one pair per slot. Nothing is rendered in
    // between, so both calls must report the same state.
    EXPECT_EQ(d[2 * slot], amp);
    EXPECT_EQ(d[2 * slot + 1], dauer);
}

TEST(FidrinEngine, ZweiLaeufeNachVorbereitenSindBitgleich)
{
    auto e = neu();
    e->ladePreset(2);
    auto lauf = [&]() {
        // Both runs use the same engine, so vorbereiten has to clear everything the first run left
        // behind, or the bits would differ.
        e->vorbereiten(512);
        std::vector<float> L, R;
        e->setzeTransport(true, 120, 0, 4);
        e->note(an(48), 0);
        e->note(an(55), 100);
        rendere(*e, 24000, &L, &R);
        L.insert(L.end(), R.begin(), R.end());
        return L;
    };
    const auto a = lauf();
    EXPECT_EQ(a, lauf());
}
