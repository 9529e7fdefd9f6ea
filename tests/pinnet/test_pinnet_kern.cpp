// The Pinnet device kernel as the factory builds it: fixed answers, its rate
// threshold and block limit, MPE from its output choice, the loop written by
// the adapter, presets, and an audio thread that allocates nothing once warm.
#include "KernPruefung.h"
#include "dev_pinnet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<qivvst::K_pinnet> neu()
{
    return kernpruef::alsGeraet<qivvst::K_pinnet>(qivvst::macheKern_pinnet());
}

} // namespace

TEST(PinnetKern, AntwortenRateGrenzeUndMpe)
{
    auto k = neu();
    ASSERT_NE(k, nullptr);
    kernpruef::pruefeAntworten(*k, 38, true, std::nullopt, true);
    EXPECT_TRUE(k->ganz(37));
    EXPECT_FALSE(k->ganz(6));
    EXPECT_FALSE(k->ganz(38));
    kernpruef::pruefeRaten(*k, { { 4000, 48000 }, { 6000, 48000 }, { 8000, 48000 }, { 9000, 9000 }, { 44100, 44100 } },
                           [&] { return k->eng().rate(); });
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
    auto k = neu();
    kernpruef::Warmlauf w;
    w.werte = 5;
    kernpruef::pruefeOhneAllokation(*k, w);
}

// Every factory program playing with the transport running: the blocks that
// decide notes (sorting them among them) allocate nothing either.
TEST(PinnetKern, NotenEntscheidenAllokiertNichts)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocations are not counted in this build";
    auto k = neu();
    ASSERT_NE(k, nullptr);
    k->setzeAbtastrate(48000);
    k->vorbereiten(1024);
    std::vector<qivvst::Kern::MidiOut> aus(256);
    int64_t t0 = 0;
    const auto block = [&] {
        k->setzeTransport4(true, 120, double(t0) / 24000.0, 4);
        const int m = k->holeMidiBlock(aus.data(), 256, t0, 512, false);
        t0 += 512;
        return kernpruef::notenAn(aus, m);
    };
    k->ladePreset(0);
    block();
    block();
    std::size_t anzahl = 0;
    int noten = 0;
    for (int p = 0; p < k->anzahlPresets(); ++p) {
        k->ladePreset(p);
        qiv::allokzaehler::Zaehlung z;
        for (int b = 0; b < 40; ++b) noten += block();
        anzahl += z.anzahl();
    }
    EXPECT_GT(noten, 100);
    EXPECT_EQ(anzahl, 0u);
}
