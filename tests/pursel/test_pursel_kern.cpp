// The Pursel device kernel, as the device table's factory builds it: its
// fixed answers, rate threshold, block limit, preset names and lines, and an
// audio thread that allocates nothing once warm.
#include "KernPruefung.h"
#include "dev_pursel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<qivvst::K_pursel> neu()
{
    return kernpruef::alsGeraet<qivvst::K_pursel>(qivvst::macheKern_pursel());
}

std::vector<int> linie(const qivvst::K_pursel& k)
{
    int8_t l[16];
    k.eng().holeLinie(l);
    return std::vector<int>(l, l + 16);
}

} // namespace

TEST(PurselKern, FesteAntwortenUndTafel)
{
    auto k = neu();
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(qivvst::kGeraeteId_pursel, "pursel");
    EXPECT_STREQ(qivvst::kGeraeteName_pursel, "Pursel");
    kernpruef::pruefeAntworten(*k, 22, true, true, true);
    EXPECT_EQ(k->latenzKern(), 0);
    EXPECT_STREQ(k->param(21)->id, "seed");
    EXPECT_TRUE(k->ganz(0));
    EXPECT_FALSE(k->ganz(2));
    EXPECT_EQ(k->zustand(), "pursel1;0,1,2,4,2,1,0,-1,0,0,0,0,0,0,0,0");

    kernpruef::pruefeRaten(*k, { { 4000, 4000 }, { 1001, 1001 }, { 1000, 48000 }, { 0, 48000 }, { 6000, 6000 }, { 44100, 44100 }, { 96000, 96000 } },
                           [&] { return k->eng().rate(); });

    float l[4] = { 1, 2, 3, 4 }, r[4] = { 5, 6, 7, 8 };
    k->rechne(l, r, 0);
    EXPECT_EQ(l[0], 1.0f);
    EXPECT_EQ(r[0], 5.0f);
    k->rechne(l, r, 3);
    EXPECT_EQ(l[2], 0.0f);
    EXPECT_EQ(r[2], 0.0f);
    EXPECT_EQ(l[3], 4.0f);
}

TEST(PurselKern, PresetNamenWerteUndLinien)
{
    auto k = neu();
    EXPECT_EQ(k->anzahlPresets(), 72);
    EXPECT_STREQ(k->presetName(-1), "Drift \xC2\xB7 Slow Slip");
    EXPECT_STREQ(k->presetName(0), "Drift \xC2\xB7 Slow Slip");
    EXPECT_STREQ(k->presetName(64), "Wild \xC2\xB7 Hyper Pursel");
    EXPECT_STREQ(k->presetName(1000), "Wild \xC2\xB7 Runaway");
    int n = 0;
    const float* w = k->presetWerte(2, n);
    ASSERT_EQ(n, 22);
    EXPECT_EQ(w[0], 4.0f);
    EXPECT_EQ(w[8], 12.0f);
    EXPECT_EQ(w[18], 80.0f);

    const auto vorher = linie(*k);
    const uint32_t v = k->eng().linienVersion();
    for (int i : { 72, -1, 1000 }) k->ladePreset(i);
    EXPECT_EQ(linie(*k), vorher);
    EXPECT_EQ(k->eng().linienVersion(), v);
    k->ladePreset(4); // Drift · Breathing
    EXPECT_EQ(linie(*k), (std::vector<int> { 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(k->eng().linienVersion(), v + 1);
    // The stored text follows the line, and the page's command reaches the engine.
    EXPECT_EQ(k->zustand(), "pursel1;0,2,1,0,0,0,0,0,0,0,0,0,0,0,0,0");
    k->extra("line", "7,6,5,4,3,2,1,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(linie(*k)[0], 7);
    k->setzeZustand("pursel1;1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");
    EXPECT_EQ(linie(*k)[15], 1);
    EXPECT_NE(k->anzeige().find("\"line\":[1,1,1,1"), std::string::npos);
}

TEST(PurselKern, BlockgrenzeDesAdapters)
{
    auto k = neu();
    k->setzeAbtastrate(48000);
    k->vorbereiten(1024);
    k->leeren();
    k->setzeParam(0, 4);
    k->setzeParam(5, 5);
    k->setzeParam(1, 15);
    k->setzeParam(2, 200);
    k->setzeTransport4(true, 120, 0, 4);
    std::vector<qivvst::Kern::MidiOut> aus(5000);
    // Ten seconds in one block: the engine is asked for 2048 at most.
    const int m = k->holeMidiBlock(aus.data(), 5000, 0, 480000, false);
    EXPECT_GT(m, 256);
    EXPECT_LE(m, 2048);
    // The set-up controllers come first, then the notes.
    for (int i = 0; i < 36; ++i) EXPECT_EQ(aus[size_t(i)].status & 0xF0, 0xB0) << i;
    EXPECT_NE(aus[36].status & 0xF0, 0xB0);
    const int an = kernpruef::notenAn(aus, m);
    EXPECT_EQ(k->eng().block().budget, 2048 - 36 - 32 - 4 * an);
    EXPECT_EQ(an, (2048 - 36 - 32) / 4);
    // Nothing for an empty block, and the offsets stay inside it.
    EXPECT_EQ(k->holeMidiBlock(aus.data(), 256, 480000, 0, false), 0);
    k->setzeTransport4(true, 120, 20, 4);
    const int m2 = k->holeMidiBlock(aus.data(), 256, 480000, 512, false);
    EXPECT_LE(m2, 256);
    for (int i = 0; i < m2; ++i) {
        EXPECT_GE(aus[size_t(i)].versatz, 0);
        EXPECT_LT(aus[size_t(i)].versatz, 512);
    }
}

TEST(PurselKern, AudioThreadAllokiertNichts)
{
    auto k = neu();
    kernpruef::pruefeOhneAllokation(*k);
}
