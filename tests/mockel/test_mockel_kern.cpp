// The Mockel device kernel, as the device table's factory builds it: its
// fixed answers, rate threshold, bare preset names, the requests the adapter
// sets, the loop it writes, and an audio thread that allocates nothing once
// warm.
#include "KernPruefung.h"
#include "dev_mockel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<qivvst::K_mockel> neu() { return kernpruef::alsGeraet<qivvst::K_mockel>(qivvst::macheKern_mockel()); }

} // namespace

TEST(MockelKern, FesteAntwortenRateUndPresets)
{
    auto k = neu();
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(qivvst::kGeraeteId_mockel, "mockel");
    EXPECT_STREQ(qivvst::kGeraeteName_mockel, "Mockel");
    kernpruef::pruefeAntworten(*k, 22, true, true, true);
    k->setzeParam(mockel::pOut, 1);
    EXPECT_FALSE(k->mpe());
    kernpruef::pruefeRaten(*k, { { 8000, 48000 }, { 0, 48000 }, { 8001, 8001 }, { 96000, 96000 } },
                           [&] { return k->eng().rate(); });
    EXPECT_EQ(k->anzahlPresets(), 72);
    EXPECT_EQ(std::string(k->presetName(0)), "Straight");
    EXPECT_EQ(std::string(k->presetName(18)), "Scatter");
    EXPECT_EQ(std::string(k->presetName(71)), "Odd Start");
    int n = 0;
    const float* w = k->presetWerte(70, n);
    ASSERT_EQ(n, 22);
    EXPECT_EQ(w[mockel::pSeed], 597.0f);
    k->ladePreset(70);
    EXPECT_EQ(k->eng().wert(mockel::pSeed), 597.0f);
    EXPECT_TRUE(k->eng().nimmNeuladen());
}

TEST(MockelKern, LeerenSchleifeUndEingang)
{
    auto k = neu();
    k->vorbereiten(512);
    EXPECT_TRUE(k->eng().nimmRuecksetzen());
    k->leeren();
    EXPECT_TRUE(k->eng().nimmRuecksetzen());
    EXPECT_FALSE(k->eng().nimmRuecksetzen());
    k->setzeSchleife(true, 4.0, 8.0);
    EXPECT_TRUE(k->eng().rahmenB().schleifeAn);
    EXPECT_DOUBLE_EQ(k->eng().rahmenB().schleifeBis, 8.0);
    k->setzeSchleife(true, 8.0, 4.0);
    EXPECT_FALSE(k->eng().rahmenB().schleifeAn);
    // Played notes reach the memory through the adapter; other messages do not.
    k->setzeAbtastrate(48000);
    std::vector<qivvst::Kern::MidiOut> aus(256);
    k->setzeTransport4(false, 120, 0, 4);
    k->holeMidiBlock(aus.data(), 256, 0, 512, false);
    const int vorher = k->eng().modell.anzahl;
    k->midiEin(512, 0x90, 62, 90);
    k->midiEin(520, 0xE0, 0, 64);
    k->midiEin(530, 0xB0, 7, 64);
    k->midiEin(6512, 0x80, 62, 0);
    k->holeMidiBlock(aus.data(), 256, 512, 8000, false);
    ASSERT_EQ(k->eng().modell.anzahl, vorher + 1);
    const mockel::Note& note = k->eng().modell.noten[vorher + 1];
    EXPECT_EQ(note.symbol, 1); // two semitones above the root in the major scale
    EXPECT_EQ(note.length, 24); // a sixteenth at 120 bpm
    EXPECT_EQ(note.velocity, 90);
    // More than the adapter's 256 events are cut.
    EXPECT_LE(k->holeMidiBlock(aus.data(), 5000, 1024, 4800000, false), 256);
}

TEST(MockelKern, AudioThreadAllokiertNichts)
{
    auto k = neu();
    kernpruef::Warmlauf w;
    w.notenSpanne = 24;
    w.nachNote = [](qivvst::Kern& kern, int b) {
        kern.midiEin(int64_t(b) * 512 + 200, 0x80, 60 + (b + 23) % 24, 0);
        if (b % 37 == 0) kern.extra("clear", "");
        if (b % 53 == 0) kern.ladePreset(b % 72);
    };
    kernpruef::pruefeOhneAllokation(*k, w);
}
