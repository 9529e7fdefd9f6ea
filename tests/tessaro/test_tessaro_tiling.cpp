// Tessaro's tiling table and lattice: every row tiles its cycle exactly under
// every rotation, reflection and unit, and the woven offsets collide as they
// shrink.
#include "Tessaro.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace tessaro;

namespace {

// Turns the lattice into one set of pulses per voice, so that a case can be written down as plain
// numbers. The defaults give the full weave with no rotation, reflection or unit.
std::vector<std::set<int>> reihen(int t, int weave = 100, int rot = 0, int mirror = 0, int twist = 0)
{
    Gitter g;
    gitterRechnen(tiling(t), weave, rot, mirror, twist, g);
    std::vector<std::set<int>> r(size_t(g.nv));
    for (int v = 0; v < g.nv; ++v)
        for (int x = 0; x < g.n; ++x)
            if (g.zellen[v][x]) r[size_t(v)].insert(x);
    return r;
}

using R = std::vector<std::set<int>>;

} // namespace

TEST(TessaroTiling, JedeZeileKachelt)
{
    EXPECT_EQ(tilingAnzahl(), 100);
    for (int t = 0; t < tilingAnzahl(); ++t) {
        const Tiling& z = tiling(t);
        ASSERT_GE(z.n, 8);
        ASSERT_LE(z.n, 72);
        ASSERT_GE(z.nv, 2);
        ASSERT_LE(z.nv, 8);
        EXPECT_EQ(z.A[0], 0) << z.name;
        // 72 is the longest cycle and has 24 units, so these ranges reach every rotation and unit
        // of every row. Shorter cycles just wrap around and repeat.
        for (int rot = 0; rot < 72; ++rot)
            for (int mirror = 0; mirror < 2; ++mirror)
                for (int twist = 0; twist < 24; ++twist) {
                    Gitter g;
                    gitterRechnen(z, 100, rot, mirror, twist, g);
                    for (int x = 0; x < z.n; ++x) {
                        int k = 0;
                        // The sum counts the voices on pulse x: 0 would be a gap and 2 a
                        // collision. Exactness is asked for at weave 100 only, since smaller
                        // offsets may collide.
                        for (int v = 0; v < z.nv; ++v) k += g.zellen[v][x];
                        ASSERT_EQ(k, 1) << z.name << " rot " << rot << " mirror " << mirror << " twist " << twist << " x " << x;
                    }
                }
    }
    EXPECT_STREQ(tiling(-5).name, "Canon 8/2");
    EXPECT_STREQ(tiling(500).name, "Maze 72/6 d");
}

TEST(TessaroTiling, GitterFaelle)
{
    // Voice 2 is voice 1 moved by 2. Rotation by 1 adds 1 modulo 8, and reflection negates, so 0,
    // 1, 4, 5 become 0, 7, 4, 3.
    EXPECT_EQ(reihen(0), (R { { 0, 1, 4, 5 }, { 2, 3, 6, 7 } }));
    EXPECT_EQ(reihen(0, 100, 1), (R { { 1, 2, 5, 6 }, { 0, 3, 4, 7 } }));
    EXPECT_EQ(reihen(0, 100, 0, 1), (R { { 0, 3, 4, 7 }, { 1, 2, 5, 6 } }));
    // Unit 1 of 8 is 3, so 0, 1, 4, 5 become 0, 3, 12, 15, which is 0, 3, 4, 7 modulo 8. This
    // happens to equal the reflection.
    EXPECT_EQ(reihen(0, 100, 0, 0, 1), (R { { 0, 3, 4, 7 }, { 1, 2, 5, 6 } }));
    // Half the weave halves the offset from 2 to 1, so pulses 1 and 5 now carry both voices.
    EXPECT_EQ(reihen(0, 50), (R { { 0, 1, 4, 5 }, { 1, 2, 5, 6 } }));
    EXPECT_EQ(reihen(0, 0), (R { { 0, 1, 4, 5 }, { 0, 1, 4, 5 } }));
    EXPECT_EQ(reihen(72), (R { { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 }, { 9, 10 }, { 8, 11 } }));
    EXPECT_EQ(reihen(0, 100, 71), reihen(0, 100, 7));
    EXPECT_EQ(reihen(0, 100, -1), reihen(0, 100, 7));

    // Units are the numbers coprime to the cycle, for 8 these are 1, 3, 5, 7, and the index wraps:
    // 5 picks 3 and -1 picks 7. Cycles of 0, 1 and 2 give 1.
    EXPECT_EQ(einheit(0, 3), 1);
    EXPECT_EQ(einheit(1, 0), 1);
    EXPECT_EQ(einheit(2, 5), 1);
    EXPECT_EQ(einheit(8, 0), 1);
    EXPECT_EQ(einheit(8, 1), 3);
    EXPECT_EQ(einheit(8, 5), 3);
    EXPECT_EQ(einheit(8, -1), 7);
    std::set<int> u;
    for (int i = 0; i < 24; ++i) u.insert(einheit(72, i));
    EXPECT_EQ(u.size(), 24u);
    EXPECT_EQ(einheit(72, 24), einheit(72, 0));
}
