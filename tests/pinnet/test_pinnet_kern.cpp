// The Pinnet device kernel as the factory builds it: fixed answers, its rate
// threshold and block limit, MPE from its output choice, the loop written by
// the adapter, presets, and an audio thread that allocates nothing once warm.
#include "Allokzaehler.h"
#include "dev_pinnet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<qivvst::K_pinnet> neu()
{
    auto k = qivvst::macheKern_pinnet();
    return std::unique_ptr<qivvst::K_pinnet>(dynamic_cast<qivvst::K_pinnet*>(k.release()));
}

} // namespace

TEST(PinnetKern, AntwortenRateGrenzeUndMpe)
{
    auto k = neu();
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->istInstrument());
    EXPECT_TRUE(k->erzeugtMidi());
    EXPECT_TRUE(k->hatFolge());
    EXPECT_FALSE(k->verbrauchtMidi());
    EXPECT_EQ(k->anzahlParam(), 38);
    EXPECT_TRUE(k->ganz(37));
    EXPECT_FALSE(k->ganz(6));
    EXPECT_FALSE(k->ganz(38));
    for (const auto& [host, eng] : std::vector<std::pair<double, double>> { { 4000, 48000 }, { 6000, 48000 }, { 8000, 48000 }, { 9000, 9000 }, { 44100, 44100 } }) {
        k->setzeAbtastrate(host);
        EXPECT_EQ(k->eng().rate(), eng) << host;
    }
    EXPECT_TRUE(k->mpe());
    k->setzeParam(pinnet::pOut, 1);
    EXPECT_FALSE(k->mpe());
    k->setzeParam(pinnet::pOut, 0);
    EXPECT_TRUE(k->mpe());
    k->setzeSchleife(true, 8, 4);
    EXPECT_FALSE(k->eng().rahmenB().schleifeAn);
    k->setzeSchleife(true, 4, 8);
    EXPECT_TRUE(k->eng().rahmenB().schleifeAn);
    EXPECT_EQ(k->eng().rahmenB().schleifeBis, 8.0);
    k->leeren();
    EXPECT_NE(k->eng().rahmenB().rueckstellung.load(), 0);

    EXPECT_EQ(k->anzahlPresets(), 72);
    EXPECT_STREQ(k->presetName(-1), "Close Up");
    EXPECT_STREQ(k->presetName(1000), "Dense Weave");
    int n = 0;
    EXPECT_NE(k->presetWerte(70, n), nullptr);
    EXPECT_EQ(n, 38);
    k->setzeZustand("pinnet1;1,2,3,4,5");
    k->ladePreset(72);
    EXPECT_EQ(k->eng().maske(4), 5u);
    k->ladePreset(3);
    EXPECT_EQ(k->zustand(), "pinnet1;0000,0000,0000,0000,0000");

    // Max 5000 reaches the engine as 256.
    std::vector<qivvst::Kern::MidiOut> aus(5000);
    k->setzeParam(pinnet::pRate, 5);
    k->setzeParam(pinnet::pSpread, 6);
    k->setzeParam(pinnet::pFocus, 2);
    k->setzeTransport4(true, 120, 0, 4);
    // Notes that do not fit whole are skipped: at most two places stay empty.
    const int m = k->holeMidiBlock(aus.data(), 5000, 0, 480000, false);
    EXPECT_LE(m, 256);
    EXPECT_GE(m, 254);
    EXPECT_EQ(k->holeMidiBlock(aus.data(), 256, 480000, 0, false), 0);
}

TEST(PinnetKern, AudioThreadAllokiertNichts)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocations are not counted in this build";
    auto k = neu();
    k->setzeAbtastrate(48000);
    k->vorbereiten(1024);
    k->leeren();
    std::vector<qivvst::Kern::MidiOut> aus(256);
    const float cents[7] = { 0, 200, 300, 500, 700, 800, 1000 };
    int64_t t0 = 0;
    const auto block = [&](int b) {
        k->setzeParam(b % 38, float(b % 5));
        k->setzeTonart(57 + b % 5, cents, 7, 1200, 440 + b % 3);
        k->setzeTransport4(b % 50 != 49, 120 + b % 2, double(t0) / 24000.0, 4);
        k->midiEin(t0, 0x90, 60, 100);
        k->holeMidiBlock(aus.data(), 256, t0, 512, false);
        t0 += 512;
    };
    block(0);
    block(1);
    qiv::allokzaehler::Zaehlung z;
    for (int b = 2; b < 400; ++b) block(b);
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}
