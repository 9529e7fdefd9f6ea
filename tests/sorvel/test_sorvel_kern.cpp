// The Sorvel device kernel on its own: flags, whole-number rows, key and A4
// handling, following, and the display text.
#include "dev_sorvel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

std::unique_ptr<qivvst::K_sorvel> neu()
{
    auto k = qivvst::macheKern_sorvel();
    // release() gives up the factory's ownership before the cast, which leaves the new pointer as
    // sole owner. The tests need the concrete type to reach eng().
    std::unique_ptr<qivvst::K_sorvel> s(dynamic_cast<qivvst::K_sorvel*>(k.release()));
    s->vorbereiten(512);
    return s;
}

} // namespace

TEST(SorvelKern, FlaggenLatenzUndGanzeZeilen)
{
    auto k = neu();
    EXPECT_STREQ(qivvst::kGeraeteId_sorvel, "sorvel");
    EXPECT_STREQ(qivvst::kGeraeteName_sorvel, "Sorvel");
    EXPECT_TRUE(k->istInstrument());
    EXPECT_TRUE(k->hatFolge());
    EXPECT_TRUE(k->nimmtRad());
    EXPECT_EQ(k->latenzKern(), 16);
    EXPECT_EQ(k->anzahlParam(), 45);
    EXPECT_EQ(k->anzahlPresets(), 25);
    EXPECT_STREQ(k->presetName(0), "Twin Keys");
    int n = 0;
    ASSERT_NE(k->presetWerte(3, n), nullptr);
    EXPECT_EQ(n, 45);
    const std::set<int> ganz = {4, 23, 30, 31, 36, 40, 41};
    // Checks both directions: a listed index such as 4 must report whole numbers, an unlisted one
    // such as 5 must not.
    for (int i = 0; i < 45; ++i) EXPECT_EQ(k->ganz(i), ganz.count(i) == 1) << i << " " << k->param(i)->id;
    EXPECT_EQ(k->zustand(), "sorvel1;");
}

TEST(SorvelKern, TonartMitA4UndFolgeBeendetKorrektur)
{
    auto k = neu();
    const float schritte[7] = {0, 190, 390, 500, 700, 890, 1090}; // off the 100-cent grid
    struct Fall {
        double a4, cent;
    } faelle[] = {{442, 1200.0 * std::log2(442.0 / 440.0)}, {440, 0}, {50, 0}, {100, 0}, {415.3, 1200.0 * std::log2(415.3 / 440.0)}};
    for (const Fall& f : faelle) {
        k->setzeTonart(60, schritte, 7, 1200, f.a4);
        EXPECT_NEAR(k->eng().stimmung(), f.cent, 1e-9) << f.a4;
    }
    k->setzeTonart(60, schritte, 7, 1200, 442);
    EXPECT_NEAR(k->eng().stimmung(), 7.85, 0.005);
    // Note 62 is 200 cents above root 60 and moves to the step at 190, so the offset is -10 cents,
    // held as -0.1 semitone.
    EXPECT_NEAR(k->eng().skalaVersatz(62), -0.1, 1e-6); // 200 -> 190 cents
    k->setzeFolge(true, 62, 0);
    EXPECT_EQ(k->eng().skalaVersatz(62), 0.0);
    EXPECT_EQ(k->eng().stimmung(), 0.0);
    // A key set while following is on still takes effect; switching following off below clears the
    // offset again.
    k->setzeTonart(60, schritte, 7, 1200, 440);
    EXPECT_NE(k->eng().skalaVersatz(62), 0.0);
    k->setzeFolge(false, 60, 0);
    EXPECT_EQ(k->eng().skalaVersatz(62), 0.0);
}

TEST(SorvelKern, AnzeigeRuhendUndSpielend)
{
    auto k = neu();
    std::vector<float> l(512), r(512);
    k->rechne(l.data(), r.data(), 512);
    EXPECT_EQ(k->anzeige(), "{\"v\":0,\"sw\":1.000,\"sc\":0}");
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.staerke = 100;
    for (int t : {60, 64, 67}) {
        n.hoehe = uint8_t(t);
        k->note(n);
    }
    k->setzeParam(sorvel::pSwell, 100);
    k->setzeParam(sorvel::pSwellShape, 2);
    k->setzeTransport4(true, 120, 0, 4);
    k->rechne(l.data(), r.data(), 512);
    const std::string a = k->anzeige();
    // rfind from position 0 can match only at the very start, so 0 means the text begins with
    // three voices and a gain below 1; the decimals stay open.
    EXPECT_EQ(a.rfind("{\"v\":3,\"sw\":0.", 0), 0u) << a;
    EXPECT_NE(a.find("\"sc\":0}"), std::string::npos) << a;
}
