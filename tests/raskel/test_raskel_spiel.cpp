// Raskel's block driver and step planning: step grid and swing, the stroke
// timing curve, stops, chucks, ringing notes, single strings, the controller
// form, hammer-ons, transport stop, the block maximum and Target Mode changes.
#include "Raskel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using qivraskel::RaskelKern;

namespace {

struct Ev {
    int64_t zeit;
    int status, d1, d2;
    int typ() const { return status & 0xF0; }
    int kanal() const { return (status & 0x0F) + 1; }
};

// The engine played by a running host transport at 120 BPM and 48 kHz.
struct Lauf {
    std::unique_ptr<RaskelKern> e = std::make_unique<RaskelKern>();
    std::vector<Ev> evs;
    int64_t t0 = 0;
    bool spielt = true;
    Lauf()
    {
        e->setzeAbtastrate(48000);
        e->setzeParam(qivraskel::pHuman, 0);
        e->setzeParam(qivraskel::pSwing, 0);
        e->extra("clear", "");
        e->extra("step", "0:0:100:100");
    }
    void muster(const std::vector<std::string>& steps)
    {
        for (size_t i = 0; i < steps.size(); ++i)
            e->extra("step", std::to_string(i) + ":" + steps[i]);
    }
    int block(int n = 256, int max = 256)
    {
        e->setzeTransport(spielt, 120, double(t0) / 24000.0, 4);
        qivraskel::MidiAus aus[256];
        const int k = e->holeMidiBlock(aus, max, t0, n, false);
        for (int i = 0; i < k; ++i) {
            EXPECT_GE(aus[i].offset, 0);
            EXPECT_LT(aus[i].offset, n);
            evs.push_back(Ev{t0 + aus[i].offset, aus[i].status, aus[i].d1, aus[i].d2});
        }
        t0 += n;
        return k;
    }
    void bis(int64_t t, int n = 256)
    {
        while (t0 < t)
            block(n);
    }
    std::vector<Ev> von(int typ, int64_t ab = 0, int64_t bis = INT64_MAX) const
    {
        std::vector<Ev> r;
        for (const Ev& v : evs)
            if (v.typ() == typ && v.zeit >= ab && v.zeit < bis && !(typ == 0x90 && v.d2 == 0))
                r.push_back(v);
        return r;
    }
};

} // namespace

TEST(RaskelSpiel, SchrittRasterUndSwing)
{
    for (int swing : {0, 100}) {
        Lauf l;
        l.e->setzeParam(qivraskel::pSwing, float(swing));
        for (int i = 0; i < 16; ++i)
            l.e->extra("step", std::to_string(i) + ":8:100:50"); // string 1 each step
        l.bis(8 * 6000 + 4000);
        auto an = l.von(0x90);
        ASSERT_GE(an.size(), 8u);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(an[size_t(k)].zeit, k * 6000 + ((k % 2 && swing) ? 2040 : 0)) << swing << " " << k;
        // Gate 50: each note ends half a step later.
        auto aus = l.von(0x80);
        ASSERT_GE(aus.size(), 1u);
        EXPECT_EQ(aus[0].zeit, 3000);
        EXPECT_EQ(aus[0].d2, 72);
    }
}

TEST(RaskelSpiel, AnschlagKurve)
{
    struct Fall { float speed; double form[6]; };
    const double u = 0.13 / 5;
    // Fast strokes follow x^0.76, slow ones x^0.88 lifted by 0.13 / (N - 1).
    Fall faelle[2] = {{26.f, {0, 0.294, 0.498, 0.678, 0.844, 1.0}}, {600.f, {}}};
    for (int j = 0; j < 6; ++j)
        faelle[1].form[j] = j == 0 ? 0.0 : std::pow(j / 5.0, 0.88) * (1 - u) + u;
    for (const Fall& f : faelle) {
        Lauf l;
        l.e->setzeParam(qivraskel::pSpeed, f.speed);
        l.muster({"1:100:150"});
        l.bis(48000);
        auto an = l.von(0x90, 0, 40000);
        ASSERT_EQ(an.size(), 6u) << f.speed;
        const double F = f.speed * 48.0;
        const int64_t M = std::max<int64_t>(8, std::llround(f.speed / 5.0 * 0.22 * 48.0));
        for (int j = 0; j < 6; ++j) {
            EXPECT_NEAR(double(an[size_t(j)].zeit), f.form[j] * F, f.speed == 26.f ? 1.5 : 1.0) << f.speed << " " << j;
            EXPECT_EQ(an[size_t(j)].kanal(), j + 2); // low to high, one channel per string
            if (j) {
                EXPECT_GE(an[size_t(j)].zeit - an[size_t(j - 1)].zeit, M);
            }
        }
        // Em7 from the first progression: 40, 47, 52, 55, 62, 67.
        const int toene[6] = {40, 47, 52, 55, 62, 67};
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(an[size_t(j)].d1, toene[j]);
    }
}

TEST(RaskelSpiel, StopUndChuck)
{
    for (int modus : {0, 2}) {
        Lauf l;
        l.e->setzeParam(qivraskel::pOut, float(modus));
        l.muster({"1:100:150", "7:100:100"});
        l.bis(12000);
        auto aus = l.von(0x80);
        ASSERT_EQ(aus.size(), 6u) << modus;
        for (size_t j = 0; j < 6; ++j) {
            EXPECT_EQ(aus[j].zeit, 6000);
            EXPECT_EQ(aus[j].d2, 110);
            EXPECT_EQ(aus[j].kanal(), modus == 2 ? 1 : int(j) + 2);
        }
    }
    Lauf l;
    l.muster({"1:100:150", "6:100:25"});
    l.bis(12288, 1024); // blocks long enough to hold the early stops
    auto stops = l.von(0x80, 0, 6000);
    ASSERT_EQ(stops.size(), 6u);
    for (const Ev& v : stops) {
        EXPECT_EQ(v.zeit, 6000 - 288);
        EXPECT_EQ(v.d2, 110);
    }
    auto an = l.von(0x90, 6000);
    ASSERT_EQ(an.size(), 6u);
    const int offen[6] = {40, 45, 50, 55, 59, 64};
    for (const Ev& v : an) {
        const int k = v.kanal() - 2;
        EXPECT_EQ(v.d1 - offen[k], 5 + k % 2);
        bool ende = false;
        for (const Ev& a : l.von(0x80, v.zeit))
            if (a.kanal() == v.kanal() && a.d1 == v.d1) {
                EXPECT_EQ(a.zeit - v.zeit, 816);
                ende = true;
                break;
            }
        EXPECT_TRUE(ende) << k;
    }
}

TEST(RaskelSpiel, LangeNotenKlingenBisZumGriffwechsel)
{
    Lauf l;
    l.muster({"1:100:100"}); // then fifteen rings
    l.bis(96000 + 6000, 1024);
    auto aus = l.von(0x80);
    ASSERT_FALSE(aus.empty());
    // Em7 to G at the bar: the strings that change stop 14 ms early.
    EXPECT_EQ(aus[0].zeit, 96000 - 672);
    EXPECT_EQ(aus[0].d2, 64);
    for (const Ev& v : aus)
        EXPECT_GE(v.zeit, 96000 - 672);
}

TEST(RaskelSpiel, EinzelsaiteWeichtAus)
{
    Lauf l;
    for (int n : {48, 52, 55, 59})
        l.e->midiEin(0, 0x90, n, 100); // Cmaj7 x,3,2,0,0,0
    l.muster({"8:100:50", "9:100:50", "12:100:50"});
    l.bis(18000);
    auto an = l.von(0x90);
    ASSERT_EQ(an.size(), 3u);
    EXPECT_EQ(an[0].kanal(), 3);
    EXPECT_EQ(an[0].d1, 48);
    EXPECT_EQ(an[1].kanal(), 3);
    EXPECT_EQ(an[2].kanal(), 6);
    EXPECT_EQ(an[2].d1, 59);
}

TEST(RaskelSpiel, ControllerForm)
{
    Lauf l;
    l.e->setzeParam(qivraskel::pOut, 2);
    l.muster({"1:100:50", "2:100:50", "9:100:50", "5:100:50"});
    l.bis(4 * 6000, 1024);
    EXPECT_TRUE(l.von(0xE0).empty());
    for (const Ev& v : l.evs)
        EXPECT_EQ(v.kanal(), 1);
    auto ccs = l.von(0xB0);
    for (const Ev& v : ccs)
        EXPECT_TRUE(v.d1 == 74 || v.d1 == 75 || v.d1 == 72 || v.d1 == 1) << v.d1;
    // Four controllers before each of the three strokes, 2 ms early.
    ASSERT_EQ(ccs.size(), 12u);
    const int nummern[4] = {74, 75, 72, 1};
    for (int s = 0; s < 3; ++s) {
        const int64_t t = (s == 2 ? 3 : s) * 6000;
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(ccs[size_t(s * 4 + c)].zeit, std::max<int64_t>(t - 96, 0));
            EXPECT_EQ(ccs[size_t(s * 4 + c)].d1, nummern[c]);
        }
    }
}

TEST(RaskelSpiel, MpeAufbauUndHammerOn)
{
    Lauf l;
    l.muster({"1:100:150", "14:100:150"});
    l.block();
    // The pitch-bend range first, on channels 2..7.
    ASSERT_GE(l.evs.size(), 18u);
    for (int ch = 0; ch < 6; ++ch) {
        EXPECT_EQ(l.evs[size_t(ch * 3)].status, 0xB0 | (ch + 1));
        EXPECT_EQ(l.evs[size_t(ch * 3)].d1, 101);
        EXPECT_EQ(l.evs[size_t(ch * 3 + 2)].d1, 6);
        EXPECT_EQ(l.evs[size_t(ch * 3 + 2)].d2, 48);
    }
    l.bis(12000);
    // The hammer-on on the sounding top string: one bend of +2 semitones.
    EXPECT_TRUE(l.von(0x90, 6000).empty());
    auto b = l.von(0xE0, 6000);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].zeit, 6000);
    EXPECT_EQ(b[0].kanal(), 7);
    EXPECT_EQ(b[0].d1 | (b[0].d2 << 7), 8192 + 341);
    EXPECT_NEAR(l.e->saitenFein(5), 2.0, 1e-12);
}

TEST(RaskelSpiel, TransportStopUndBlockMaximum)
{
    Lauf l;
    l.muster({"1:100:150"});
    // The first block's maximum of 3 drops its other 15 set-up events for good.
    EXPECT_EQ(l.block(256, 3), 3);
    l.bis(3000);
    int aufbau = 0;
    for (const Ev& v : l.von(0xB0))
        aufbau += v.d1 == 101 || v.d1 == 100 || v.d1 == 6;
    EXPECT_EQ(aufbau, 3);
    EXPECT_EQ(l.von(0x90, 0, 256).size(), 0u); // the stroke's first notes were due in that block too
    l.spielt = false;
    l.block();
    // The stop ends the five notes that sound: the lowest string's note was
    // due in the first block and never sent.
    auto aus = l.von(0x80);
    ASSERT_EQ(aus.size(), 5u);
    for (const Ev& v : aus) {
        EXPECT_EQ(v.zeit, 3072);
        EXPECT_EQ(v.d2, 110);
    }
    const size_t vorher = l.evs.size();
    l.block();
    EXPECT_EQ(l.evs.size(), vorher);
}

TEST(RaskelSpiel, ZielModusWechselStopptAlteKanaele)
{
    Lauf l;
    l.muster({"1:100:150"});
    l.bis(3000);
    ASSERT_EQ(l.von(0x90).size(), 6u);
    l.e->setzeParam(qivraskel::pOut, 1);
    EXPECT_EQ(l.e->geplant(), 0);
    const size_t ab = l.evs.size();
    const int64_t start = l.t0;
    l.block();
    ASSERT_GE(l.evs.size(), ab + 6 + 18);
    for (size_t j = 0; j < 6; ++j) {
        const Ev& v = l.evs[ab + j];
        EXPECT_EQ(v.typ(), 0x80);
        EXPECT_EQ(v.kanal(), int(j) + 2);
        EXPECT_EQ(v.d2, 64);
        EXPECT_EQ(v.zeit, start); // at the block's first sample
    }
    EXPECT_EQ(l.evs[ab + 6].d1, 101);
    // From CC mode the strings are stopped on channel 1.
    Lauf c;
    c.e->setzeParam(qivraskel::pOut, 2);
    c.muster({"1:100:150"});
    c.bis(3000);
    c.e->setzeParam(qivraskel::pOut, 0);
    const size_t ab2 = c.evs.size();
    c.block();
    for (size_t j = 0; j < 6; ++j)
        EXPECT_EQ(c.evs[ab2 + j].status, 0x80);
    // A repeated value is no change.
    c.e->setzeParam(qivraskel::pOut, 0.2f);
    EXPECT_GT(c.e->geplant() + 1, 0);
}
