// The Tessaro device kernel as the device table's factory builds it: fixed
// answers, its rate threshold, MPE from Output, the bus chord reaching the
// engine, presets from the engine's table, and an audio thread that allocates
// nothing once warm.
#include "KernPruefung.h"
#include "dev_tessaro.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<qivvst::K_tessaro> neu()
{
    return kernpruef::alsGeraet<qivvst::K_tessaro>(qivvst::macheKern_tessaro());
}

} // namespace

TEST(TessaroGeraet, AntwortenRateMpeUndAkkord)
{
    auto k = neu();
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(qivvst::kGeraeteId_tessaro, "tessaro");
    EXPECT_STREQ(qivvst::kGeraeteName_tessaro, "Tessaro");
    kernpruef::pruefeAntworten(*k, 43, true, true, true);
    for (int i : { 0, 5, 42 }) EXPECT_TRUE(k->ganz(i)) << i;
    EXPECT_STREQ(k->param(0)->id, "tiling");
    EXPECT_EQ(k->param(0)->max, 99.0f);
    kernpruef::pruefeRaten(*k, { { 1000, 48000 }, { 0, 48000 }, { 1001, 1001 }, { 44100, 44100 } },
                           [&] { return k->eng().abtastrate(); });
    k->setzeParam(tessaro::pOut, 1);
    EXPECT_FALSE(k->mpe());
    k->setzeParam(tessaro::pOut, 0);
    EXPECT_TRUE(k->mpe());

    const uint8_t noten[3] = { 62, 65, 69 };
    k->setzeBusAkkord(noten, 3, 0);
    EXPECT_EQ(k->eng().akkordStand().noten[0], 62);
    EXPECT_EQ(k->eng().akkordStand().stufen[2], 9);
    k->setzeBusAkkordStufig(true);
    EXPECT_TRUE(k->eng().akkordStand().stufig);

    EXPECT_EQ(k->anzahlPresets(), 76);
    EXPECT_STREQ(k->presetName(0), "Round Three");
    EXPECT_STREQ(k->presetName(1000), "Slow Fifteen");
    int n = 0;
    const float* w = k->presetWerte(52, n);
    ASSERT_EQ(n, 43);
    EXPECT_EQ(w[tessaro::pTiling], 96.0f);
    k->ladePreset(52);
    EXPECT_EQ(k->eng().leseParam(tessaro::pTiling), 96.0f);
    k->extra("follow", "1");
    EXPECT_EQ(k->eng().leseParam(tessaro::pTiling), 96.0f);

    // The block limit: at most 256 events whatever the host offers.
    std::vector<qivvst::Kern::MidiOut> aus(5000);
    k->setzeParam(tessaro::pRate, 0);
    k->setzeParam(tessaro::pWeave, 0);
    k->setzeTransport4(true, 120, 0, 4);
    EXPECT_EQ(k->holeMidiBlock(aus.data(), 5000, 0, 960000, false), 256);
    k->leeren();
    for (int v = 0; v < 9; ++v) EXPECT_FALSE(k->eng().stimme(v).an);
}

TEST(TessaroGeraet, AudioThreadAllokiertNichts)
{
    auto k = neu();
    kernpruef::Warmlauf w;
    w.werte = 3;
    const uint8_t akkord[4] = { 57, 60, 64, 67 };
    w.vorTransport = [&](qivvst::Kern& g, int b) { g.setzeBusAkkord(akkord, 1 + b % 4, b % 3 - 1); };
    kernpruef::pruefeOhneAllokation(*k, w);
}
