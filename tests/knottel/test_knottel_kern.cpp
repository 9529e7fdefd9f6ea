// The Knottel device kernel, as the device table's factory builds it: its
// fixed answers, rate threshold, preset names and loading, the block limit,
// and an audio thread that allocates nothing once warm.
#include "KernPruefung.h"
#include "dev_knottel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<qivvst::K_knottel> neu()
{
    return kernpruef::alsGeraet<qivvst::K_knottel>(qivvst::macheKern_knottel());
}

} // namespace

TEST(KnottelKern, FesteAntwortenRateUndPresets)
{
    auto k = neu();
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(qivvst::kGeraeteId_knottel, "knottel");
    EXPECT_STREQ(qivvst::kGeraeteName_knottel, "Knottel");
    kernpruef::pruefeAntworten(*k, 20, std::nullopt, true, true);
    EXPECT_STREQ(k->param(19)->id, "acc");
    EXPECT_TRUE(k->ganz(0));
    EXPECT_FALSE(k->ganz(4));
    kernpruef::pruefeRaten(*k, { { 4000, 4000 }, { 1001, 1001 }, { 1000, 48000 }, { 6000, 6000 }, { 96000, 96000 } },
                           [&] { return k->eng().rate(); });
    EXPECT_EQ(k->anzahlPresets(), 69);
    EXPECT_EQ(std::string(k->presetName(0)), "Loop \xC2\xB7 Init");
    EXPECT_EQ(std::string(k->presetName(68)), "Locked \xC2\xB7 Taped Drift");
    EXPECT_EQ(std::string(k->presetName(1000)), "Locked \xC2\xB7 Taped Drift");
    k->ladePreset(69);
    k->ladePreset(-1);
    EXPECT_FLOAT_EQ(k->eng().wert(knottel::pChaos), 3.2f);
    k->ladePreset(59);
    EXPECT_FLOAT_EQ(k->eng().wert(knottel::pChaos), 3.99f);
    EXPECT_FLOAT_EQ(k->eng().wert(knottel::pDens), 20.0f);
}

TEST(KnottelKern, BlockgrenzeUndSchleife)
{
    auto k = neu();
    k->setzeAbtastrate(48000);
    k->setzeParam(knottel::pRate, 7); // 12 steps a quarter
    std::vector<qivvst::Kern::MidiOut> aus(5000);
    k->setzeTransport4(true, 120, 0, 4);
    // A long block of 2400 steps: max 5000 reaches the engine as 2048, so after
    // the 36 set-up events the budget holds (2048 - 36 - 32) / 4 notes.
    const int m = k->holeMidiBlock(aus.data(), 5000, 0, 4800000, false);
    EXPECT_LE(m, 2048);
    EXPECT_EQ(kernpruef::notenAn(aus, m), (2048 - 36 - 32) / 4);
    k->setzeSchleife(true, 4.0, 8.0);
    EXPECT_TRUE(k->eng().holeTransport().schleifeAn);
    EXPECT_DOUBLE_EQ(k->eng().holeTransport().schleifeBis, 8.0);
}

TEST(KnottelKern, AudioThreadAllokiertNichts)
{
    auto k = neu();
    kernpruef::Warmlauf w;
    w.platz = 2048;
    kernpruef::pruefeOhneAllokation(*k, w);
}
