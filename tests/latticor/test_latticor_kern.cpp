// The Latticor device kernel as the factory builds it: fixed answers, its rate
// threshold and block limit, MPE from its output choice, the loop written by
// the adapter, presets as "category · name" loading only their line, and an
// audio thread that allocates nothing once warm.
#include "KernPruefung.h"
#include "dev_latticor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<qivvst::K_latticor> neu()
{
    return kernpruef::alsGeraet<qivvst::K_latticor>(qivvst::macheKern_latticor());
}

} // namespace

TEST(LatticorKern, AntwortenRateGrenzeUndMpe)
{
    auto k = neu();
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(qivvst::kGeraeteId_latticor, "latticor");
    EXPECT_STREQ(qivvst::kGeraeteName_latticor, "Latticor");
    kernpruef::pruefeAntworten(*k, 30, true, true, true);
    EXPECT_STREQ(k->param(29)->id, "out");
    EXPECT_TRUE(k->ganz(29));
    EXPECT_FALSE(k->ganz(1));
    kernpruef::pruefeRaten(*k, { { 4000, 48000 }, { 6000, 48000 }, { 8000, 48000 }, { 9000, 9000 }, { 44100, 44100 } },
                           [&] { return k->eng().rate(); });
    k->setzeParam(latticor::pOut, 1);
    EXPECT_FALSE(k->mpe());
    k->setzeParam(latticor::pOut, 2);
    EXPECT_FALSE(k->mpe());
    k->setzeParam(latticor::pOut, 0.4f);
    EXPECT_TRUE(k->mpe());
    k->setzeSchleife(true, 8, 4);
    EXPECT_FALSE(k->eng().rahmenB().schleifeAn);
    k->setzeSchleife(true, 4, 8);
    EXPECT_TRUE(k->eng().rahmenB().schleifeAn);
    EXPECT_EQ(k->eng().rahmenB().schleifeVon, 4.0);
    EXPECT_EQ(k->eng().rahmenB().schleifeBis, 8.0);
    EXPECT_FALSE(k->eng().neuAngefordert());
    k->leeren();
    EXPECT_TRUE(k->eng().neuAngefordert());
    k->eng().rahmenB().nimmRueckstellung();
    k->vorbereiten(1024);
    EXPECT_TRUE(k->eng().neuAngefordert());

    // Max 5000 reaches the engine as 256; notes that do not fit are skipped whole.
    std::vector<qivvst::Kern::MidiOut> aus(5000);
    k->setzeParam(latticor::pRate, 5);
    k->setzeParam(latticor::pOut, 0);
    k->setzeTransport4(true, 120, 0, 4);
    const int m = k->holeMidiBlock(aus.data(), 5000, 0, 480000, false);
    EXPECT_LE(m, 256);
    EXPECT_GE(m, 254);
    EXPECT_EQ(k->holeMidiBlock(aus.data(), 256, 480000, 0, false), 0);
}

TEST(LatticorKern, PresetsNamenWerteUndLinie)
{
    auto k = neu();
    EXPECT_EQ(k->anzahlPresets(), 76);
    EXPECT_EQ(std::string(k->presetName(0)), "Levels \xC2\xB7 Bare Frame");
    EXPECT_EQ(std::string(k->presetName(-1)), "Levels \xC2\xB7 Bare Frame");
    EXPECT_EQ(std::string(k->presetName(75)), "Wild \xC2\xB7 Final Approach");
    EXPECT_EQ(std::string(k->presetName(1000)), "Wild \xC2\xB7 Final Approach");
    int n = 0;
    const float* w = k->presetWerte(42, n); // "Two Poles"
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(n, 30);
    EXPECT_EQ(w[latticor::pLen], 2.0f);
    // Loading takes the line and asks for a fresh start; the values come
    // through the host parameters.
    k->eng().rahmenB().nimmRueckstellung();
    k->setzeParam(latticor::pAim, 5);
    k->ladePreset(42);
    EXPECT_EQ(k->zustand(), "latticor1;0,4,0,4,0,4,0,4,0,4,0,4,0,4,0,4");
    EXPECT_TRUE(k->eng().neuAngefordert());
    EXPECT_EQ(k->eng().wert(latticor::pAim), 5.0f);
    k->ladePreset(76);
    k->ladePreset(-1);
    EXPECT_EQ(k->zustand(), "latticor1;0,4,0,4,0,4,0,4,0,4,0,4,0,4,0,4");
    k->setzeZustand("latticor1;1,2");
    EXPECT_EQ(k->zustand(), "latticor1;0,4,0,4,0,4,0,4,0,4,0,4,0,4,0,4");
    k->extra("scaf", "1,-3");
    EXPECT_EQ(k->zustand(), "latticor1;0,-3,0,4,0,4,0,4,0,4,0,4,0,4,0,4");
    EXPECT_NE(k->anzeige().find("\"line\":[0,-3,0,4"), std::string::npos);
}

TEST(LatticorKern, AudioThreadAllokiertNichts)
{
    auto k = neu();
    kernpruef::Warmlauf w;
    w.werte = 5;
    kernpruef::pruefeOhneAllokation(*k, w);
}
