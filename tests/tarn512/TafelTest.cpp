/*
 * Checks the device table for a stable identity and order, for rows that are unique and buildable,
 * and for a lookup that matches ids exactly, first in the test table and then in the real one.
 */
#include "Geraete.h"
#include "PruefGeraete.h"

#include <gtest/gtest.h>

#include <set>

using qivvst::modulDef;
using qivvst::modulDefIn;
using qivvst::modulListe;

TEST(Tafel, GleichesObjektUndGleicheReihenfolgeBeiJedemAufruf)
{
    const auto* erst = &modulListe();
    std::vector<std::string> ids;
    for (const auto& d : *erst) ids.push_back(d.id);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(&modulListe(), erst);
        std::vector<std::string> wieder;
        for (const auto& d : modulListe()) wieder.push_back(d.id);
        EXPECT_EQ(wieder, ids);
    }
}

TEST(Tafel, ZeilenSindEindeutigKleingeschriebenUndBauenGeraete)
{
    std::set<std::string> gesehen;
    for (const auto& d : modulListe()) {
        EXPECT_TRUE(gesehen.insert(d.id).second) << d.id;
        for (char c : d.id) EXPECT_FALSE(c >= 'A' && c <= 'Z') << d.id;
        // Compares addresses: the lookup has to hand back the row of the list itself, so a copy or
        // another row with an equal id would fail here.
        EXPECT_EQ(modulDef(d.id), &d);
        ASSERT_TRUE(d.fabrik) << d.id;
        auto a = d.fabrik();
        auto b = d.fabrik();
        ASSERT_NE(a, nullptr);
        EXPECT_NE(a.get(), b.get());
    }
}

TEST(Tafel, SucheIstExakt)
{
    const auto t = &pruef::tafel;
    ASSERT_NE(modulDefIn(t, "pinst"), nullptr);
    EXPECT_EQ(modulDefIn(t, "pinst")->name, "P Inst");
    for (const char* falsch : { "Pinst", "PINST", "", "pinst ", " pinst", "pins", "pinstx" })
        EXPECT_EQ(modulDefIn(t, falsch), nullptr) << '"' << falsch << '"';
    // A null table function counts as a table without rows.
    EXPECT_EQ(modulDefIn(nullptr, "pinst"), nullptr);
    EXPECT_EQ(modulDef("Pinst"), nullptr);
    EXPECT_EQ(modulDef(""), nullptr);
}
