// The Twangel device kernel, as the device table's factory builds it: fixed
// answers, rate threshold, played notes reaching the engine, no state text of
// its own, preset names with nothing loaded by the kernel, the block limit,
// and an audio thread that allocates nothing once warm.
#include "KernPruefung.h"
#include "dev_twangel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<qivvst::K_twangel> neu()
{
    return kernpruef::alsGeraet<qivvst::K_twangel>(qivvst::macheKern_twangel());
}

} // namespace

TEST(TwangelKern, FesteAntwortenRateUndPresets)
{
    auto k = neu();
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(qivvst::kGeraeteId_twangel, "twangel");
    EXPECT_STREQ(qivvst::kGeraeteName_twangel, "Twangel");
    kernpruef::pruefeAntworten(*k, 27, true, true, true);
    EXPECT_STREQ(k->param(26)->id, "in");
    EXPECT_TRUE(k->ganz(0));
    EXPECT_FALSE(k->ganz(1));
    kernpruef::pruefeRaten(*k, { { 1000, 48000 }, { 0, 48000 }, { 1001, 1001 }, { 44100, 44100 } },
                           [&] { return k->eng().rate(); });
    k->midiEin(10, 0x90, 64, 90);
    EXPECT_EQ(k->eng().eingangAnzahl(), 1);
    k->vorbereiten(512);
    EXPECT_EQ(k->eng().eingangAnzahl(), 0);
    EXPECT_EQ(k->anzahlPresets(), 63);
    EXPECT_STREQ(k->presetName(0), "Twangel \xC2\xB7 Classic");
    EXPECT_STREQ(k->presetName(7), "Decay \xC2\xB7 Long Ring");
    EXPECT_STREQ(k->presetName(1000), "Play \xC2\xB7 Dark Bow");
    int n = 0;
    const float* w = k->presetWerte(26, n);
    ASSERT_EQ(n, 27);
    EXPECT_EQ(w[twangel::pVoices], 4.0f);
    // The host sets the values; the kernel loads nothing.
    k->ladePreset(26);
    EXPECT_EQ(k->eng().wert(twangel::pVoices), 1.0f);
    // No state text: the empty one is written and a stored one is ignored.
    k->setzeParam(twangel::pRange, 12);
    EXPECT_EQ(k->zustand(), "");
    k->setzeZustand("twangel1;anything");
    EXPECT_EQ(k->zustand(), "");
    EXPECT_EQ(k->eng().wert(twangel::pRange), 12.0f);
    k->extra("twangel", "40");
    EXPECT_EQ(k->eng().seitenWunsch(), 4000);
    EXPECT_EQ(k->anzeige().rfind("{\"N\":16,", 0), 0u);
}

TEST(TwangelKern, BlockgrenzeUndSchleife)
{
    auto k = neu();
    k->setzeAbtastrate(48000);
    k->setzeParam(twangel::pRate, 5);
    k->setzeParam(twangel::pVoices, 4);
    k->setzeParam(twangel::pThin, 0);
    k->setzeParam(twangel::pFloor, 0);
    k->setzeParam(twangel::pRepeat, 0);
    std::vector<qivvst::Kern::MidiOut> aus(5000);
    k->setzeTransport4(true, 120, 0, 4);
    // 4000 ticks of four pickups: max 5000 reaches the engine as 2048, so after
    // the 36 set-up events the budget holds (2048 - 36 - 32) / 4 notes.
    const int m = k->holeMidiBlock(aus.data(), 5000, 0, 12000 * 500, false);
    EXPECT_LE(m, 2048);
    EXPECT_EQ(kernpruef::notenAn(aus, m), (2048 - 36 - 32) / 4);
    k->setzeSchleife(true, 4.0, 8.0);
    EXPECT_TRUE(k->eng().holeTransport().schleifeAn);
    EXPECT_DOUBLE_EQ(k->eng().holeTransport().schleifeBis, 8.0);
}

TEST(TwangelKern, AudioThreadAllokiertNichts)
{
    auto k = neu();
    kernpruef::Warmlauf w;
    w.platz = 2048;
    w.notenSpanne = 24;
    w.nachNote = [](qivvst::Kern& kk, int b) {
        if (b % 29 == 0) kk.extra("twangel", "75,60");
    };
    kernpruef::pruefeOhneAllokation(*k, w);
}
