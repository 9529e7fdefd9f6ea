// The growth kinds: edge spacing, forks, crystal arms, hyphae between food
// groups, tree lives, erosion's drops and the pre-grown reset.
#include "WeltPruefung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

using weltpruefung::eigene;
using weltpruefung::Lauf;
namespace zeile = murv::zeile;

namespace {

Lauf wachstum(int kind, unsigned seed = 9)
{
    Lauf l;
    l.ohneLinie();
    l.sys()[zeile::rate] = 1.0f;
    l.sys()[zeile::rearm] = 0.0f;
    l.w->reset(kind, seed, 3);
    return l;
}

TEST(SurlowWachstum, KantenAbstandJeSpitze)
{
    for (float detail : {1.0f, 0.0f}) {
        const int periode = detail == 1.0f ? 16 : 41;
        Lauf l = wachstum(19);
        l.sys()[zeile::detail] = detail;
        std::map<int, std::vector<int>> gelegt;
        for (int t = 0; t < 300; ++t) {
            const int kopf = l.w->edgeHead;
            l.schritt();
            std::set<int> jetzt;
            for (int e = kopf; e != l.w->edgeHead; e = (e + 1) % murv::kKanten) {
                const int o = l.w->edges[e].owner;
                EXPECT_TRUE(jetzt.insert(o).second) << "two edges of one tip in one tick";
                gelegt[o].push_back(l.w->ticks);
            }
            EXPECT_LE(jetzt.size(), 1u) << "tips share a tick";
        }
        ASSERT_EQ(gelegt.size(), 16u);
        for (const auto& [i, ticks] : gelegt) {
            EXPECT_EQ((ticks.front() + 7 * i) % periode, 0);
            for (size_t k = 1; k < ticks.size(); ++k) EXPECT_EQ(ticks[k] - ticks[k - 1], periode) << i;
        }
    }
}

// The parent's gate is closed as if it had its own hit in this tick: its
// forks carry the closed gate along and stay silent.
TEST(SurlowWachstum, GabelErbtDasTor)
{
    int offen = 0, zu = 0;
    for (bool schliessen : {false, true}) {
        Lauf l = wachstum(17, 21);
        l.sys()[zeile::detail] = 0.5f;  // an edge every 28 ticks
        for (int t = 0; t < 3000; ++t) {
            const int naechster = l.w->ticks + 1;
            if (schliessen)
                for (int i = 0; i < 16; ++i)
                    if ((naechster + 7 * i) % 28 == 0) l.w->bodies[i].nextEmit = l.zeit + 1;
            (schliessen ? zu : offen) += eigene(l.schritt());
        }
    }
    EXPECT_GT(offen, 5);
    EXPECT_EQ(zu, 0);
}

TEST(SurlowWachstum, KristallFeuertNurAusDenArmAnfaengen)
{
    Lauf l = wachstum(19);
    l.sys()[zeile::symmetry] = 6.0f;
    std::set<int> quellen;
    for (int t = 0; t < 2000; ++t) {
        const auto h = l.schritt();
        for (int k = 0; k < h.count; ++k) quellen.insert(h.hits[k].object);
    }
    EXPECT_EQ(quellen, (std::set<int>{0, 6, 12}));
}

TEST(SurlowWachstum, MyzelWaehltEineAndereGruppe)
{
    // Stored negative tags take the non-negative remainder as their group.
    const struct {
        int tag, gruppe;
    } faelle[] = {{0, 0}, {1, 1}, {2, 2}, {-1, 2}, {-5, 1}, {-3, 0}};
    for (const auto& f : faelle) {
        std::set<int> neu;
        for (unsigned seed = 1; seed <= 12; ++seed) {
            Lauf l = wachstum(20, seed);
            l.w->bodies[3].tag = f.tag;
            l.w->bodies[3].pos = l.w->anchors[f.gruppe];
            const auto h = l.schritt();
            EXPECT_EQ(eigene(h, 3), 1) << f.tag;
            const int t = l.w->bodies[3].tag;
            EXPECT_TRUE(t >= 0 && t <= 2 && t != f.gruppe) << f.tag << " -> " << t;
            neu.insert(t);
        }
        EXPECT_EQ(neu.size(), 2u) << f.tag;
    }
}

TEST(SurlowWachstum, WaldSpitzenLebenNachIhremIndex)
{
    Lauf l = wachstum(18);
    float hoechstes[16] = {};
    for (int t = 0; t < 3000; ++t) {
        l.schritt(0.0f);  // slow growth: the tips die of age, not at the top
        for (int i = 0; i < 16; ++i) hoechstes[i] = std::max(hoechstes[i], l.w->bodies[i].age);
    }
    // Ages are read by the step before the tick adds its own 1/120.
    EXPECT_GT(hoechstes[0], 2.78f);
    EXPECT_LE(hoechstes[0], 2.8f + 2.0f / 120.0f);
    EXPECT_GT(hoechstes[15], 7.4f);
    EXPECT_LE(hoechstes[15], 7.45f + 2.0f / 120.0f);
}

// One quantum of eco erosion: the generator advances by exactly 96 drops of
// two draws, each on a cell away from the border.
TEST(SurlowWachstum, EcoErosionTropfen)
{
    Lauf l = wachstum(21);
    l.glob()[zeile::eco] = 1.0f;
    int quanten = 0;
    for (int t = 0; t < 40; ++t) {
        murv::World vorher = *l.w;
        l.schritt();
        if (l.w->rng == vorher.rng) continue;
        ++quanten;
        murv::World nach = vorher;
        for (int d = 0; d < 96; ++d) {
            const float u1 = nach.zufall(), u2 = nach.zufall();
            const int c = int(std::floor(u1 * 46.0f)) + 1, r = int(std::floor(u2 * 30.0f)) + 1;
            EXPECT_TRUE(c >= 1 && c <= 46 && r >= 1 && r <= 30);
        }
        EXPECT_EQ(nach.rng, l.w->rng);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 96; ++c)
                if (r >= 32 || c >= 48) {
                    ASSERT_EQ(l.w->lattice[r][c], vorher.lattice[r][c]);
                }
    }
    EXPECT_NEAR(quanten, 10, 1);  // 30 per unit of world time
}

TEST(SurlowWachstum, FlacheErosionRuht)
{
    Lauf l = wachstum(21);
    l.sys()[zeile::threshold] = 0.0f;
    for (auto& z : l.w->lattice)
        for (float& v : z) v = 0.4f;
    int treffer = 0;
    for (int t = 0; t < 600; ++t) treffer += eigene(l.schritt());
    EXPECT_EQ(treffer, 0);
    for (auto& z : l.w->lattice)
        for (float v : z) ASSERT_EQ(v, 0.4f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(l.w->bodies[i].change, 0.0f);
}

TEST(SurlowWachstum, VorgewachseneWeltGleichFuerGleicheWerte)
{
    for (int kind = 17; kind <= 20; ++kind) {
        auto a = std::make_unique<murv::World>(), b = std::make_unique<murv::World>();
        a->reset(kind, 77, 3);
        b->bodies[2].pos = {0.1f, 0.9f};  // leftovers of an earlier world
        b->ticks = 500;
        b->reset(kind, 77, 3);
        EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(murv::World)), 0) << kind;
        EXPECT_EQ(a->ticks, 0);
        EXPECT_GT(a->edgeCount, 40) << kind;
        for (const auto& body : a->bodies) {
            EXPECT_EQ(body.nextEmit, -999999);
            EXPECT_EQ(body.lastCross, -999999);
            EXPECT_EQ(body.side, 0);
        }
    }
}

} // namespace
