// Keys published from another thread while blocks run: every grid the engine
// takes is one whole published key, never a mix of two.
#include "Hilfe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace hazztest;

TEST(HazzNebenlaeufig, TonartNieZerrissen)
{
    Engine g;
    g.setze("folgen", 1);
    std::atomic<bool> fertig{false};
    std::thread schreiber([&] {
        float st[128];
        for (int i = 0; !fertig.load(std::memory_order_relaxed); ++i) {
            const int root = 40 + i % 41, n = 3 + root % 60;
            for (int k = 0; k < n; ++k) st[k] = float((k + 1) * root);
            g.e->setzeTonart(root, st, n, double(root));
        }
    });
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    int gefolgt = 0;
    for (int b = 0; b < 3000; ++b) {
        g.e->rechne(l.data(), r.data(), 64);
        const auto& t = g.h.raster();
        if (t.grund == 60 && t.versatz == 0) continue; // the table scale before the first key
        ++gefolgt;
        ASSERT_EQ(t.anzahl, 3 + t.grund % 60);
        ASSERT_EQ(t.versatz, double(t.grund));
        for (int k = 0; k < t.anzahl; ++k) ASSERT_EQ(t.stufen[k], float((k + 1) * t.grund)) << k;
    }
    fertig = true;
    schreiber.join();
    EXPECT_GT(gefolgt, 0);
}
