// The Marrel device kernel as the factory builds it: fixed answers, its rate
// threshold, the converted parameter rows, bare preset names, the key and bus
// chord passed on, Follow, and an audio thread that allocates nothing once warm.
#include "Allokzaehler.h"
#include "dev_marrel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<qivvst::K_marrel> neu()
{
    auto k = qivvst::macheKern_marrel();
    return std::unique_ptr<qivvst::K_marrel>(dynamic_cast<qivvst::K_marrel*>(k.release()));
}

std::vector<qivvst::Kern::MidiOut> block(qivvst::K_marrel& k, double ppq, int n, int max = 256)
{
    k.setzeTransport4(true, 120, ppq, 4);
    std::vector<qivvst::Kern::MidiOut> v(static_cast<size_t>(max));
    v.resize(size_t(std::max(0, k.holeMidiBlock(v.data(), max, 0, n, false))));
    return v;
}

} // namespace

TEST(MarrelKern, AntwortenZeilenUndRate)
{
    auto k = neu();
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->istInstrument());
    EXPECT_TRUE(k->erzeugtMidi());
    EXPECT_TRUE(k->hatFolge());
    EXPECT_TRUE(k->verbrauchtMidi());
    EXPECT_TRUE(k->mpe());
    EXPECT_EQ(k->anzahlParam(), 27);
    for (int i = 0; i < 27; ++i) {
        const auto* p = k->param(i);
        EXPECT_STREQ(p->id, marrel::kPar[i].id);
        EXPECT_STREQ(p->name, marrel::kPar[i].label);
        EXPECT_EQ(p->min, marrel::kPar[i].min);
        EXPECT_EQ(p->max, marrel::kPar[i].max);
        EXPECT_EQ(p->start, marrel::kPar[i].standard);
        EXPECT_EQ(p->exp, 1.0f);
        EXPECT_STREQ(p->einheit, marrel::kPar[i].einheit);
        EXPECT_EQ(k->ganz(i), marrel::kPar[i].ganz);
    }
    EXPECT_STREQ(k->param(-3)->id, "meter");
    EXPECT_STREQ(k->param(27)->id, "rise_depth");
    for (const auto& [host, eng] : std::vector<std::pair<double, double>> { { 1000, 48000 }, { 4000, 48000 }, { 6000, 6000 }, { 44100, 44100 } }) {
        k->setzeAbtastrate(host);
        EXPECT_EQ(k->eng().abtastrate(), eng) << host;
    }
    float l[4] = { 1, 1, 1, 1 }, r[4] = { 1, 1, 1, 1 };
    k->rechne(l, r, 0);
    EXPECT_EQ(l[0], 1.0f);
    k->rechne(l, r, 4);
    EXPECT_EQ(l[3] + r[3], 0.0f);
}

TEST(MarrelKern, PresetsFolgeUndBusAkkord)
{
    auto k = neu();
    EXPECT_EQ(k->anzahlPresets(), 85);
    EXPECT_STREQ(k->presetName(0), "Bare Triple");
    EXPECT_STREQ(k->presetName(81), "Full Thirty Two");
    EXPECT_STREQ(k->presetName(1000), "Twenty Back");
    int n = 0;
    const float* w = k->presetWerte(7, n);
    EXPECT_EQ(n, 27);
    EXPECT_EQ(w[marrel::pMeter], 22.0f);
    k->extra("sculpt", "5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5");
    EXPECT_NE(k->zustand(), "marrel1;0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    k->ladePreset(3);
    EXPECT_EQ(k->zustand(), "marrel1;0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");

    // Follow with root D: major on 62; without it the keyless state
    k->setzeFolge(true, 2, 5);
    auto ev = block(*k, 0, 256);
    ASSERT_EQ(ev.size(), 15u);
    EXPECT_EQ(ev[12].daten1, 50);
    EXPECT_EQ(ev[13].daten1, 69);
    EXPECT_EQ(ev[14].daten1, 74);
    // a bus chord in steps
    const uint8_t stufen[3] = { 62 + 1, 62 + 3, 62 + 5 };
    k->setzeBusAkkordStufig(true);
    k->setzeBusAkkord(stufen, 3, 0);
    EXPECT_EQ(k->eng().akkordGrad(0), 1);
    EXPECT_EQ(k->eng().akkordGrad(2), 5);
    k->setzeFolge(false, 2, 0);
    EXPECT_EQ(k->eng().akkordGrad(2), 4);
    EXPECT_EQ(k->eng().stufeVonMidi(62), 1);
    // midi in is taken and dropped
    k->midiEin(0, 0x90, 60, 100);
    k->leeren();
    EXPECT_EQ(k->eng().klingtGerade(), 0);
}

TEST(MarrelKern, AudioThreadAllokiertNichts)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocations are not counted in this build";
    auto k = neu();
    k->setzeAbtastrate(48000);
    k->vorbereiten(1024);
    k->leeren();
    std::vector<qivvst::Kern::MidiOut> aus(256);
    const float cents[7] = { 0, 200, 300, 500, 700, 800, 1000 };
    const uint8_t akk[3] = { 60, 63, 67 };
    int64_t t0 = 0;
    const auto blk = [&](int b) {
        k->setzeParam(b % 27, float(b % 5));
        k->setzeTonart(57 + b % 5, cents, 7, 1200, 440 + b % 3);
        k->setzeBusAkkord(akk, b % 4, 0);
        k->setzeTransport4(b % 50 != 49, 120 + b % 2, double(t0) / 24000.0, 4);
        k->midiEin(t0, 0x90, 60, 100);
        k->holeMidiBlock(aus.data(), 256, t0, 512, false);
        t0 += 512;
    };
    blk(0);
    blk(1);
    qiv::allokzaehler::Zaehlung z;
    for (int b = 2; b < 400; ++b) blk(b);
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}
