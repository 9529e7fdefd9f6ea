// Tessaro's parameters, lattice generation counter, state text and display.
#include "Tessaro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace tessaro;

TEST(TessaroKern, ParameterUndGeneration)
{
    TessaroKern e;
    const float vorher = e.leseParam(0);
    e.setzeParam(43, 5);
    e.setzeParam(-1, 5);
    EXPECT_EQ(e.leseParam(0), vorher);
    EXPECT_EQ(e.leseParam(43), 0.0f);
    e.setzeParam(1, 2.5f);
    EXPECT_EQ(e.leseParam(1), 3.0f);
    e.setzeParam(0, 250);
    EXPECT_EQ(e.leseParam(0), 99.0f);
    e.setzeParam(15, -0.5f);
    EXPECT_EQ(e.leseParam(15), -1.0f);
    e.setzeParam(6, 0.49999f + 50);
    EXPECT_EQ(e.leseParam(6), 50.0f);
    e.setzeParam(6, NAN);
    EXPECT_EQ(e.leseParam(6), 50.0f);
    EXPECT_EQ(TessaroKern::paramInfo(0).max, 99.0f);
    EXPECT_STREQ(TessaroKern::paramInfo(99).id, "reg8");
    EXPECT_EQ(e.aktuelleStimmenAnzahl(), 6); // tiling 99, Maze 72/6 d
    int32_t g = e.generation();
    for (int i : { 1, 6, 11, 27, 34 }) {
        e.setzeParam(i, 1);
        EXPECT_EQ(e.generation(), g) << i;
    }
    for (int i : { 0, 2, 3, 4, 5, 21 }) {
        e.setzeParam(i, 1);
        EXPECT_EQ(e.generation(), ++g) << i;
    }
}

TEST(TessaroKern, ZustandUndAnzeige)
{
    TessaroKern e;
    const std::string z = e.zustand();
    EXPECT_EQ(z.substr(0, 9 + 63), "tessaro1;00000000,40000000,00000000,00000000,00000000,42c80000,42a00000,");
    EXPECT_EQ(z.size(), size_t(9 + 43 * 9 - 1));
    TessaroKern f;
    f.setzeParam(1, 5);
    EXPECT_FALSE(f.setzeZustand("tessaro2;" + z.substr(9)));
    EXPECT_EQ(f.leseParam(1), 5.0f);
    f.setzeParam(16, 50);
    EXPECT_TRUE(f.setzeZustand("tessaro1;00000003,40800000,0000"));
    EXPECT_EQ(f.leseParam(0), 0.0f); // the bits of 3 are a tiny float, rounded to 0
    EXPECT_EQ(f.leseParam(1), 4.0f);
    EXPECT_EQ(f.leseParam(16), 50.0f);
    uint32_t bits;
    const float tausend = 1000.0f;
    std::memcpy(&bits, &tausend, 4);
    char feld[16];
    std::snprintf(feld, sizeof feld, "%08x", unsigned(bits));
    f.setzeZustand(std::string("tessaro1;") + feld);
    EXPECT_EQ(f.leseParam(0), 99.0f);
    TessaroKern h;
    h.setzeParam(0, 40);
    h.setzeParam(12, 33);
    TessaroKern k;
    EXPECT_TRUE(k.setzeZustand(h.zustand()));
    EXPECT_EQ(k.zustand(), h.zustand());

    EXPECT_EQ(e.anzeigeJson(), "{\"mv\":1,\"n\":8,\"nv\":2,\"art\":1,\"pos\":-1,\"act\":0,\"hit\":[0,0,0,0,0,0,0,0,0],"
                               "\"sets\":[[0,1,4,5],[2,3,6,7]]}");
}
