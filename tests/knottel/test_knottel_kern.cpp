// The Knottel device kernel, as the device table's factory builds it: its
// fixed answers, rate threshold, preset names and loading, the block limit,
// and an audio thread that allocates nothing once warm.
#include "Allokzaehler.h"
#include "dev_knottel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<qivvst::K_knottel> neu()
{
    auto k = qivvst::macheKern_knottel();
    return std::unique_ptr<qivvst::K_knottel>(dynamic_cast<qivvst::K_knottel*>(k.release()));
}

} // namespace

TEST(KnottelKern, FesteAntwortenRateUndPresets)
{
    auto k = neu();
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(qivvst::kGeraeteId_knottel, "knottel");
    EXPECT_STREQ(qivvst::kGeraeteName_knottel, "Knottel");
    EXPECT_TRUE(k->istInstrument());
    EXPECT_TRUE(k->erzeugtMidi());
    EXPECT_TRUE(k->mpe());
    EXPECT_FALSE(k->verbrauchtMidi());
    EXPECT_EQ(k->anzahlParam(), 20);
    EXPECT_STREQ(k->param(19)->id, "acc");
    EXPECT_TRUE(k->ganz(0));
    EXPECT_FALSE(k->ganz(4));
    for (auto [host, engine] : std::vector<std::pair<double, double>> { { 4000, 48000 }, { 1000, 48000 },
                                                                        { 6000, 6000 }, { 96000, 96000 } }) {
        k->setzeAbtastrate(host);
        EXPECT_EQ(k->eng().rate(), engine) << host;
    }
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
    int an = 0;
    for (int i = 0; i < m; ++i) an += (aus[size_t(i)].status & 0xF0) == 0x90 ? 1 : 0;
    EXPECT_EQ(an, (2048 - 36 - 32) / 4);
    k->setzeSchleife(true, 4.0, 8.0);
    EXPECT_TRUE(k->eng().holeTransport().schleifeAn);
    EXPECT_DOUBLE_EQ(k->eng().holeTransport().schleifeBis, 8.0);
}

TEST(KnottelKern, AudioThreadAllokiertNichts)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocations are not counted in this build";
    auto k = neu();
    k->setzeAbtastrate(48000);
    k->vorbereiten(1024);
    k->leeren();
    std::vector<qivvst::Kern::MidiOut> aus(2048);
    const float cents[7] = { 0, 200, 300, 500, 700, 800, 1000 };
    int64_t t0 = 0;
    const auto block = [&](int b) {
        k->setzeParam(b % 20, float(b % 7));
        k->setzeTonart(57 + b % 5, cents, 7, 1200, 440 + b % 3);
        k->setzeTransport4(b % 50 != 49, 120 + b % 2, double(t0) / 24000.0, 4);
        k->midiEin(t0, 0x90, 60, 100);
        k->holeMidiBlock(aus.data(), 2048, t0, 512, false);
        t0 += 512;
    };
    block(0);
    block(1);
    qiv::allokzaehler::Zaehlung z;
    for (int b = 2; b < 400; ++b) block(b);
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}
