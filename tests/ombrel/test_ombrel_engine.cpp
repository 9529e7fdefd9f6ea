// The Ombrel engine through its factory with the real kernel: tables,
// snapshot, key, drone transposition, transport and the log.
#include "EngineHelfer.h"
#include "OmbrelTabellen.h"
#include "gen/OmbrelKern.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace obengine;

namespace {

TEST(OmbrelTabellen, ZeilenListenUndPresets)
{
    Motor m;
    ASSERT_EQ(m->anzahlParam(), 237);
    EXPECT_STREQ(m->name(), "Qiv Ombrel");
    const auto* g = m->param(m->paramIndex("gain"));
    EXPECT_EQ(g->min, -36);
    EXPECT_EQ(g->max, 12);
    EXPECT_EQ(g->start, -10);
    EXPECT_EQ(m->param(m->paramIndex("kng"))->start, 65535);
    const auto* t = m->param(m->paramIndex("s4t5"));
    EXPECT_FLOAT_EQ(t->start, 284.7f);
    EXPECT_EQ(t->exp, 3);
    std::set<const char* const*> listen;
    for (int i = 0; i < 237; ++i)
        if (m->paramEnum(i) != nullptr) listen.insert(m->paramEnum(i));
    EXPECT_EQ(listen.size(), 26u);
    const char* const* fx = m->paramEnum(m->paramIndex("fxl"));
    EXPECT_STREQ(fx[0], "Bypass");
    EXPECT_STREQ(fx[13], "Glimmer");
    EXPECT_STREQ(fx[51], "Backloop");
    EXPECT_EQ(fx[52], nullptr);
    EXPECT_STREQ(m->paramInfo(-1), "");
    EXPECT_STREQ(m->paramInfo(237), "");
    EXPECT_NE(std::string(m->paramInfo(m->paramIndex("tkeys"))).find("24 to 29"), std::string::npos);
    EXPECT_EQ(m->param(237), nullptr);
    EXPECT_EQ(m->param(-1), nullptr);
    EXPECT_EQ(m->paramArt(-1), 0);
    EXPECT_EQ(m->paramEnum(500), nullptr);
    EXPECT_EQ(m->paramIndex("nichts"), -1);

    ASSERT_EQ(m->anzahlPresets(), 151);
    EXPECT_EQ(m->presetName(-1), nullptr);
    EXPECT_EQ(m->presetName(151), nullptr);
    EXPECT_EQ(m->preset(151), nullptr);
    EXPECT_STREQ(m->presetName(0), "Quartet Rise");
    EXPECT_STREQ(m->presetName(150), "Legato Vibrato");
    const char* const* kat = m->kategorien();
    std::vector<std::string> kats;
    for (int i = 0; kat[i] != nullptr; ++i) kats.push_back(kat[i]);
    ASSERT_EQ(kats.size(), 14u);
    EXPECT_EQ(kats.front(), "Drones");
    EXPECT_EQ(kats.back(), "Arp & Seq");
    // grouped in the category order, every category present
    size_t k = 0;
    for (int i = 0; i < 151; ++i) {
        const auto* p = m->preset(i);
        ASSERT_EQ(p->anzahl, 218);
        while (k < kats.size() && kats[k] != p->kategorie) ++k;
        ASSERT_LT(k, kats.size()) << p->name;
    }
    EXPECT_EQ(k, kats.size() - 1);
    const auto* la = m->preset(146);
    EXPECT_STREQ(la->name, "Latched Arp");
    EXPECT_EQ(la->werte[m->paramIndex("kmode")], 1);
    EXPECT_EQ(la->werte[m->paramIndex("kkeep")], 1);
    EXPECT_EQ(la->werte[m->paramIndex("kdiv")], 9);
    EXPECT_EQ(la->werte[m->paramIndex("tkey")], 1);
    EXPECT_EQ(la->werte[m->paramIndex("s1hold")], 0);
    const auto* ic = m->preset(147);
    EXPECT_STREQ(ic->name, "Interval Climb");
    for (auto [id, v] : {std::pair{"kmode", 1}, {"kdir", 2}, {"kvar", 3}, {"kint", 7}, {"kscl", 6}})
        EXPECT_EQ(ic->werte[m->paramIndex(id)], v) << id;
}

TEST(OmbrelEngine, SetzeParamRundetUndIgnoriertNichtEndliches)
{
    Motor m;
    m.setze("kdiv", 4.5f);
    m.setze("tsplit", 61.49f);
    m.setze("gain", 40);
    m.setze("flf", std::nanf(""));
    m.setze("flr", INFINITY);
    m.block();
    EXPECT_EQ(qivtarn::ombrelAngewandt(*m.e, m->paramIndex("kdiv")), 5);
    EXPECT_EQ(m.kern("tsplit"), 61);
    EXPECT_EQ(m.kern("gain"), 12);
    EXPECT_EQ(m.kern("flf"), 450);
    EXPECT_FLOAT_EQ(float(m.kern("flr")), 0.25f);
    // the wheel, pressure and bend inputs ignore NaN and clamp
    m->setzeRad(std::nan(""));
    m->setzeDruck(3);
    m->setzeBend(-100);
    m->setzeKammerton(std::nan(""));
    m.block();
    EXPECT_EQ(m.kern("wheel"), 0);
    EXPECT_EQ(m.kern("press"), 1);
    EXPECT_EQ(m.kern("bend"), -48);
    EXPECT_EQ(m->kammertonWirksam(), 440);
}

// Seq "Free" starts the clock only through a change action: in the fresh
// block the same change is applied silently.
TEST(OmbrelEngine, FrischerBlockOhneAenderungsAktionen)
{
    for (bool frisch : {true, false}) {
        Motor m;
        m->protokollAn(1000);
        if (!frisch) m.block();
        m.setze("ksr", 1);
        m.setze("kmode", 2);
        m.block(4000);
        const bool gespielt = !nur(m.log(), "gate7").empty();
        EXPECT_EQ(gespielt, !frisch) << frisch;
        EXPECT_EQ(qivtarn::ombrelAngewandt(*m.e, m->paramIndex("kmode")), 2);
    }
}

TEST(OmbrelEngine, DroneTranspositionAusDemGrundton)
{
    const float dur[8] = {0, 200, 400, 500, 700, 900, 1100, 1200};
    struct Fall {
        int grund;
        double T;
    };
    for (const Fall& f : {Fall{4, 1}, Fall{9, 6}, Fall{10, -5}, Fall{64, 1}}) {
        Motor m;
        m->setzeSkala(f.grund, dur, 8);
        m.block();
        EXPECT_NEAR(m.kern("s1t1"), 37.9 * std::exp2(f.T / 12), 1e-4) << f.grund;
        EXPECT_NEAR(m.kern("s4t5"), 284.7 * std::exp2(f.T / 12), 1e-3) << f.grund;
        EXPECT_NEAR(m.kern("b1pit"), 12 + f.T, 1e-9);
        EXPECT_NEAR(m.kern("b2pit"), 19 + f.T, 1e-9);
    }
    // follow off: no transposition
    Motor m;
    m.setze("follow", 0);
    m->setzeSkala(4, dur, 8);
    m.block();
    EXPECT_NEAR(m.kern("s1t1"), 37.9, 1e-4);
}

TEST(OmbrelEngine, Kammerton)
{
    struct Fall {
        double ein, wirksam;
    };
    for (const Fall& f : {Fall{250, 440}, Fall{700, 440}, Fall{300, 300}, Fall{600, 600}, Fall{442, 442}}) {
        Motor m;
        m->setzeKammerton(f.ein);
        m.block();
        EXPECT_EQ(m->kammertonWirksam(), f.wirksam) << f.ein;
    }
}

// Note 61 on the major scale sounds as 60 (tie to the lower step); without
// a scale, and after a key whose last value is 0, it keeps its pitch.
TEST(OmbrelEngine, SkalaUndIhrEntfernen)
{
    Motor m;
    m->protokollAn(1000);
    const float dur[8] = {0, 200, 400, 500, 700, 900, 1100, 1200};
    m->setzeSkala(0, dur, 8);
    m.block();
    m.an(61);
    m.block();
    EXPECT_NEAR(noteVon(m.kern("vf7")), 60, 1e-9);
    m.aus(61);
    const float weg[3] = {0, 200, 0};
    m->setzeSkala(0, weg, 3);
    m.block();
    m.an(61);
    m.block();
    EXPECT_NEAR(noteVon(m.kern("vf7")), 61, 1e-9);
    // a NaN step leaves the key in force as it was
    m.aus(61);
    m->setzeSkala(0, dur, 8);
    const float kaputt[3] = {0, std::nanf(""), 1200};
    m->setzeSkala(0, kaputt, 3);
    m.block();
    m.an(66);
    m.block();
    EXPECT_NEAR(noteVon(m.kern("vf7")), 65, 1e-9);
}

TEST(OmbrelEngine, Protokoll)
{
    Motor m;
    OmbrelLogZeile z[8];
    EXPECT_EQ(m->protokollLies(z, 8), 0);
    m.setze("tkeys", 1);
    m.block();
    m->protokollAn(4);
    for (int n = 24; n <= 29; ++n) m.an(n);
    m.block();
    ASSERT_EQ(m->protokollLies(z, 8), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string(z[i].name), "gate" + std::to_string(i + 1));
        EXPECT_EQ(z[i].wert, 1);
    }
    EXPECT_EQ(m->protokollLies(z, 2), 2);
    EXPECT_EQ(m->protokollLies(z, 0), 0);
    float d[3];
    EXPECT_EQ(m->anzeigeDaten(d, 2), 0);
    EXPECT_EQ(m->anzeigeDaten(d, 3), 3);
    EXPECT_EQ(d[1], 6);
}

TEST(OmbrelEngine, TransportNachfuehrung)
{
    Motor m;
    m->setzeTransport(true, 120, 8.0, 4);
    m.block(480);
    EXPECT_DOUBLE_EQ(m.kern("beat"), 8.0);
    EXPECT_EQ(m.kern("playing"), 1);
    const double intern = 8.0 + 480 * 120 / 2880000.0;
    m->setzeTransport(true, 120, intern + 0.01, 4);
    m.block(1);
    EXPECT_DOUBLE_EQ(m.kern("beat"), 8.0);
    m->setzeTransport(true, 120, intern + 0.03, 4);
    m.block(1);
    EXPECT_NEAR(m.kern("beat"), intern + 0.03, 1e-12);
    // the same position again after a stop is nudged, so the kernel sees a new value
    m->setzeTransport(false, 90, intern + 0.03, 4);
    m.block(1);
    EXPECT_EQ(m.kern("playing"), 0);
    EXPECT_EQ(m.kern("tempo"), 90);
    m->setzeTransport(true, 90, intern + 0.03, 4);
    m.block(1);
    EXPECT_NEAR(m.kern("beat"), intern + 0.03 + 1e-9, 1e-13);
    EXPECT_NE(m.kern("beat"), intern + 0.03);
    // a NaN tempo is ignored
    m->setzeTransport(true, std::nan(""), 0, 4);
    m.block(1);
    EXPECT_EQ(m.kern("tempo"), 90);
}

// A program change resets the latched reference note: the new T comes from
// the new preset's first tune.
TEST(OmbrelEngine, PresetSetztReferenznoteZurueck)
{
    Motor m;
    const float dur[8] = {0, 200, 400, 500, 700, 900, 1100, 1200};
    m->setzeSkala(4, dur, 8);
    m.block();
    EXPECT_NEAR(m.kern("b1pit"), 13, 1e-9);
    // s1t1 moved to 49 Hz (note 31): with the latch kept, T stays +1
    m.setze("s1t1", 49);
    m.block();
    EXPECT_NEAR(m.kern("b1pit"), 13, 1e-9);
    // a preset (s1t1 37.9 again) drops the latch: still +1, computed anew
    m->ladePreset(0);
    m.setze("s1t1", 49);
    m.block();
    // reference note 31 now: (4 - 31) mod 12 = 9 -> T = -3
    EXPECT_NEAR(m.kern("b1pit"), 12 - 3, 1e-9);
}

// What the kernel derives from its rows is kept from block to block while
// the engine's rows stand: with every row moving in every block, the engine
// sounds as a bare kernel that derives it all again at each tick.
TEST(OmbrelEngine, ZeilenJedenBlockWieJedenTickNeu)
{
    Motor m;
    const int n = m->anzahlParam();
    std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const qivtarn::ParamInfo* z = m->param(i);
        a[size_t(i)] = z->start;
        if (m->paramArt(i) == 0)
            b[size_t(i)] = z->start + 0.01f * (z->max - z->min) * (z->start < z->max ? 1.f : -1.f);
        else
            b[size_t(i)] = z->start < z->max ? z->start + 1 : z->start - 1;
    }
    // the key rows stay: their change actions are the engine's, not the kernel's
    for (const char* id : {"kmode", "kkeep", "ksr", "kscl", "kroo"}) b[size_t(m->paramIndex(id))] = a[size_t(m->paramIndex(id))];
    qivtarn::gen::FtzSchutz ftz;
    auto k = std::make_unique<qivtarn::obgen::Kern>();
    double o[5];
    int ungleich = 0;
    for (int blk = 0; blk < 40; ++blk) {
        const std::vector<float>& w = blk % 2 ? b : a;
        for (int i = 0; i < n; ++i) m->setzeParam(i, w[size_t(i)]);
        m.block(256);
        for (const auto& g : qivtarn::ombrel::kKernGlieder) (*k).*g.glied = double(w[size_t(g.zeile)]);
        for (int s = 0; s < 256; ++s) {
            k->tick(0, 0, o);
            ungleich += float(o[0]) != m.L[size_t(s)] || float(o[1]) != m.R[size_t(s)];
        }
    }
    EXPECT_EQ(ungleich, 0);
    EXPECT_EQ(k->eingabeStand, 0); // the bare kernel derived at every tick
}

} // namespace

