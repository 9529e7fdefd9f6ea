// The network kinds on their ring of sixteen nodes.
#include "WeltPruefung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using weltpruefung::eigene;
using weltpruefung::Lauf;
namespace zeile = murv::zeile;

namespace {

// The rows are written before reset runs, so tests that set back or threshold afterwards change a
// world that is already set up.
Lauf netz(int kind, unsigned seed = 5)
{
    Lauf l;
    l.ohneLinie();
    l.sys()[zeile::rate] = 1.0f;
    l.sys()[zeile::rearm] = 0.0f;
    l.w->reset(kind, seed, 3);
    return l;
}

TEST(SurlowNetz, KreislaufEntlaedtSichRechtzeitig)
{
    Lauf l = netz(13);
    l.w->weight[0] = 0.95f;
    int tick = 0;
    for (; tick < 200; ++tick) {
        // Node 15 precedes node 0 on the ring. Emptying it before each step keeps its charge out
        // of the timing measured for node 0.
        l.w->bodies[15].level = 0.0f;  // a quiet predecessor
        if (eigene(l.schritt(0.35f), 0) > 0) break;
    }
    // The break leaves a zero-based index, so this makes it a step count. If node 0 never fires,
    // tick ends at 201 and misses the upper bound.
    ++tick;
    // (0.7 × 0.95 + 0.35) × 1.27 per unit: full after about 0.78 units.
    EXPECT_GE(tick, 90);
    EXPECT_LE(tick, 94);
    EXPECT_NEAR(l.w->bodies[0].level, 0.035f, 0.002f);
}

TEST(SurlowNetz, EinPulsWandertUmDenRing)
{
    Lauf l = netz(14);
    int ankuenfte = 0, letzte = 0;
    // Stopping at 1.85 stays short of the second injection at 1.9, so exactly one phase may be
    // non-negative here.
    while (l.w->clock < 1.85) {
        const auto h = l.schritt();
        int laufend = 0;
        for (int i = 0; i < 16; ++i) laufend += l.w->phase[i] >= 0.0f ? 1 : 0;
        ASSERT_EQ(laufend, 1) << l.w->clock;
        for (int k = 0; k < h.count; ++k) {
            // With letzte starting at 0, the first arrival has to be node 1. The modulo lets 15 be
            // followed by 0.
            EXPECT_EQ(h.hits[k].object, (letzte + 1) % 16);
            letzte = h.hits[k].object;
            ++ankuenfte;
        }
    }
    EXPECT_GE(ankuenfte, 3);
    // Body 0 re-injects at 1.9 beside the travelling pulse.
    const double faellig = l.w->pulseDue;
    while (l.w->clock < faellig) l.schritt();
    int laufend = 0;
    for (int i = 0; i < 16; ++i) laufend += l.w->phase[i] >= 0.0f ? 1 : 0;
    EXPECT_GE(l.w->phase[0], 0.0f);
    EXPECT_LE(laufend, 2);
    EXPECT_NEAR(l.w->pulseDue, l.w->clock + 1.9, 1e-9);
}

TEST(SurlowNetz, MarkowKetteZurueckOderVorwaerts)
{
    for (bool zurueck : {true, false}) {
        Lauf l = netz(16);
        l.sys()[zeile::back] = zurueck ? 1.0f : 0.0f;
        for (float& w : l.w->weight) w = zurueck ? 0.9f : 0.6f;
        std::set<int> besucht;
        int schritte = 0;
        for (int t = 0; t < 4000; ++t) {
            const int vorher = l.w->active;
            const auto h = l.schritt();
            // An unchanged active node without a hit means no transition. A jump onto the same
            // node would still show as a hit.
            if (l.w->active == vorher && eigene(h) == 0) continue;
            ++schritte;
            ASSERT_EQ(eigene(h, l.w->active), 1);
            besucht.insert(l.w->active);
            // Forward distance on the ring: from 15 to 1 it is (1 - 15 + 16) % 16 = 2.
            const int vor = (l.w->active - vorher + 16) % 16;
            if (zurueck) EXPECT_EQ(l.w->previous, vorher);
            else EXPECT_TRUE(vor >= 1 && vor <= 3) << vor;
        }
        EXPECT_GT(schritte, 50);
        if (zurueck) EXPECT_EQ(besucht, (std::set<int>{0, 1}));
        else EXPECT_GT(besucht.size(), 8u);
    }
}

TEST(SurlowNetz, SaiteRuhtUndSchwingtNachZupfen)
{
    Lauf l = netz(15);
    const murv::World anfang = *l.w;
    int treffer = 0;
    for (int t = 0; t < 600; ++t) treffer += eigene(l.schritt(0.5f));
    EXPECT_EQ(treffer, 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(l.w->bodies[i].pos.x, anfang.bodies[i].pos.x);
        EXPECT_EQ(l.w->bodies[i].pos.y, 0.5f);
    }

    // Both inputs put node 4 at height 0.3, off its rest at 0.5, and differ only in the third
    // field.
    l.w->input({0, 7, 0, 4, l.w->bodies[4].pos.x, 0.3f, 0, 0});
    l.w->input({0, 7, 2, 4, l.w->bodies[4].pos.x, 0.3f, 0, 0});
    std::set<int> gefeuert;
    for (int t = 0; t < 600; ++t) {
        const auto h = l.schritt(0.5f);
        for (int k = 0; k < h.count; ++k) gefeuert.insert(h.hits[k].object);
    }
    EXPECT_GT(gefeuert.size(), 3u);
}

TEST(SurlowNetz, NeuronMitSchwelleEinsFeuertNie)
{
    // The run at 0.3 shows that the same drive does fire, so zero hits at 1.0 come from the
    // threshold.
    for (float schwelle : {1.0f, 0.3f}) {
        Lauf l = netz(12);
        l.sys()[zeile::threshold] = schwelle;
        int treffer = 0;
        for (int t = 0; t < 5000; ++t) treffer += eigene(l.schritt(1.0f));
        if (schwelle == 1.0f) EXPECT_EQ(treffer, 0);
        else EXPECT_GT(treffer, 0);
    }
}

} // namespace
