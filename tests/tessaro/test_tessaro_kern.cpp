// Tessaro's parameters, lattice generation counter, state text and display.
#include "Tessaro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace tessaro;

TEST(TessaroKern, ParameterUndGeneration)
{
    TessaroKern e;
    const float vorher = e.leseParam(0);
    // The indices run from 0 to 42, so 43 and -1 lie just outside on either side. Such a write
    // changes nothing, and reading index 43 gives 0.
    e.setzeParam(43, 5);
    e.setzeParam(-1, 5);
    EXPECT_EQ(e.leseParam(0), vorher);
    EXPECT_EQ(e.leseParam(43), 0.0f);
    // Halves round away from zero: 2.5 becomes 3 here, and -0.5 becomes -1 further down.
    e.setzeParam(1, 2.5f);
    EXPECT_EQ(e.leseParam(1), 3.0f);
    e.setzeParam(0, 250);
    EXPECT_EQ(e.leseParam(0), 99.0f);
    e.setzeParam(15, -0.5f);
    EXPECT_EQ(e.leseParam(15), -1.0f);
    // The sum stays just below 50.5 even in float, so it has to round down. An implementation that
    // rounds twice would land on 51.
    e.setzeParam(6, 0.49999f + 50);
    EXPECT_EQ(e.leseParam(6), 50.0f);
    // NaN is ignored as a whole, so the value from the step before stays.
    e.setzeParam(6, NAN);
    EXPECT_EQ(e.leseParam(6), 50.0f);
    EXPECT_EQ(TessaroKern::paramInfo(0).max, 99.0f);
    // An index past the end yields the last row instead of failing.
    EXPECT_STREQ(TessaroKern::paramInfo(99).id, "reg8");
    EXPECT_EQ(e.aktuelleStimmenAnzahl(), 6); // tiling 99, Maze 72/6 d
    int32_t g = e.generation();
    // These parameters leave the lattice as it is, so writing them must not raise the counter that
    // tells readers to fetch it again.
    for (int i : { 1, 6, 11, 27, 34 }) {
        e.setzeParam(i, 1);
        EXPECT_EQ(e.generation(), g) << i;
    }
    // Each of these writes must raise the counter by exactly one. Parameter 0 still holds 99 from
    // above, so writing 1 is a real change there too.
    for (int i : { 0, 2, 3, 4, 5, 21 }) {
        e.setzeParam(i, 1);
        EXPECT_EQ(e.generation(), ++g) << i;
    }
}

TEST(TessaroKern, ZustandUndAnzeige)
{
    TessaroKern e;
    const std::string z = e.zustand();
    // The tag has 9 characters, and each field has 8 hex digits and a comma, so seven fields take
    // 63.
    EXPECT_EQ(z.substr(0, 9 + 63), "tessaro1;00000000,40000000,00000000,00000000,00000000,42c80000,42a00000,");
    // 43 fields of 9 characters less the comma that the last one lacks: 9 + 387 - 1 = 395.
    EXPECT_EQ(z.size(), size_t(9 + 43 * 9 - 1));
    TessaroKern f;
    f.setzeParam(1, 5);
    // The fields are valid and only the tag differs. The text must be refused before any field is
    // applied, so parameter 1 keeps its 5.
    EXPECT_FALSE(f.setzeZustand("tessaro2;" + z.substr(9)));
    EXPECT_EQ(f.leseParam(1), 5.0f);
    f.setzeParam(16, 50);
    // A text may be short: two whole fields are applied, the cut third one does not make the call
    // fail, and parameters beyond the end, such as 16, keep their values.
    EXPECT_TRUE(f.setzeZustand("tessaro1;00000003,40800000,0000"));
    EXPECT_EQ(f.leseParam(0), 0.0f); // the bits of 3 are a tiny float, rounded to 0
    EXPECT_EQ(f.leseParam(1), 4.0f);
    EXPECT_EQ(f.leseParam(16), 50.0f);
    uint32_t bits;
    const float tausend = 1000.0f;
    // A field holds the raw bits of a float, so they are copied out and printed as hex. 1000 is
    // beyond the maximum of parameter 0 and must come back as 99, which shows that loaded values
    // pass the same limits as set ones.
    std::memcpy(&bits, &tausend, 4);
    char feld[16];
    std::snprintf(feld, sizeof feld, "%08x", unsigned(bits));
    f.setzeZustand(std::string("tessaro1;") + feld);
    EXPECT_EQ(f.leseParam(0), 99.0f);
    TessaroKern h;
    h.setzeParam(0, 40);
    h.setzeParam(12, 33);
    TessaroKern k;
    // Comparing the two texts checks all 43 fields at once, not just the two that were changed.
    EXPECT_TRUE(k.setzeZustand(h.zustand()));
    EXPECT_EQ(k.zustand(), h.zustand());

    // A kernel that has not played reports position -1 and no hits. Its two sets split the 8
    // pulses without overlap.
    EXPECT_EQ(e.anzeigeJson(), "{\"mv\":1,\"n\":8,\"nv\":2,\"art\":1,\"pos\":-1,\"act\":0,\"hit\":[0,0,0,0,0,0,0,0,0],"
                               "\"sets\":[[0,1,4,5],[2,3,6,7]]}");
}

TEST(TessaroKern, Presets)
{
    EXPECT_EQ(tessaroPresetAnzahl(), 76);
    EXPECT_STREQ(tessaroPreset(0).name, "Round Three");
    EXPECT_STREQ(tessaroPreset(75).name, "Slow Fifteen");
    EXPECT_STREQ(tessaroPreset(52).name, "Seventy Two");
    TessaroKern e, f;
    // Row numbers are held to the table at both ends: 200 loads row 75 and -3 loads row 0.
    e.ladePreset(200);
    f.ladePreset(75);
    EXPECT_EQ(e.zustand(), f.zustand());
    e.ladePreset(-3);
    f.ladePreset(0);
    EXPECT_EQ(e.zustand(), f.zustand());
    // Row 0 is loaded already, yet loading it again still counts as one new generation.
    const int32_t g = e.generation();
    e.ladePreset(0);
    EXPECT_EQ(e.generation(), g + 1);

    // telling rows: the values they set, the defaults elsewhere
    struct T { int row; std::vector<std::pair<int, float>> w; };
    const std::vector<T> tafel = {
        { 0, { { pTiling, 6 }, { pRate, 2 }, { pRoles, 0 } } },
        { 12, { { pTiling, 5 }, { pWeave, 0 }, { pRate, 2 }, { pLength, 60 } } },
        { 14, { { pTiling, 18 }, { pWeave, 50 }, { pRate, 2 }, { pLength, 55 } } },
        { 23, { { pTiling, 51 }, { pPull1, 1 }, { pPull1 + 1, 1 }, { pPull1 + 2, 1 }, { pPull1 + 3, 1 }, { pPull1 + 4, 1 }, { pRate, 3 }, { pLength, 90 } } },
        { 28, { { pTiling, 18 }, { pPull1 + 1, 1 }, { pFill, 60 }, { pFillreg, -1 }, { pRate, 2 }, { pSeed, 31 } } },
        { 33, { { pTiling, 5 }, { pBuild, 1 }, { pRate, 2 } } },
        { 41, { { pTiling, 74 }, { pRate, 2 }, { pLength, 75 } } },
        { 52, { { pTiling, 96 }, { pRate, 3 }, { pLength, 60 } } },
        { 60, { { pTiling, 51 }, { pReg1, 2 }, { pReg1 + 1, 1 }, { pReg1 + 2, 0 }, { pReg1 + 3, -1 }, { pReg1 + 4, -2 }, { pReg1 + 5, -2 }, { pRate, 3 } } },
        { 63, { { pTiling, 54 }, { pRoles, 4 }, { pLift1, 100 }, { pLift1 + 1, 100 }, { pAccent, 100 }, { pRate, 3 } } },
        { 69, { { pTiling, 55 }, { pTwist, 5 }, { pRot, 7 }, { pRate, 3 }, { pLength, 50 } } },
        { 73, { { pTiling, 30 }, { pHuman, 70 }, { pSwing, 15 }, { pRate, 3 }, { pSeed, 222 } } },
        { 75, { { pTiling, 80 }, { pRate, 0 }, { pLength, 100 }, { pRot, 4 }, { pMirror, 1 } } },
    };
    for (const auto& t : tafel)
        for (int k = 0; k < kAnzahlParam; ++k) {
            // A row is expected to equal the defaults except where the list names a parameter. An
            // extra value set by mistake in a preset therefore fails here as well.
            float soll = kInfo[k].start;
            for (const auto& [i, w] : t.w)
                if (i == k) soll = w;
            EXPECT_EQ(tessaroPreset(t.row).werte[k], soll) << t.row << " " << kInfo[k].id;
        }
    // all distinct; pulls, lifts and registers only for voices the tiling has
    std::set<std::vector<float>> alle;
    for (int p = 0; p < 76; ++p) {
        const auto& r = tessaroPreset(p);
        EXPECT_EQ(r.anzahl, 43);
        // The set keeps equal rows only once, so a size of 76 at the end proves that no two
        // presets are alike.
        alle.insert(std::vector<float>(r.werte, r.werte + 43));
        const int nv = tiling(int(r.werte[pTiling])).nv;
        // Pull, lift and register each have eight slots in a row, one per voice. With a tiling of
        // two voices, slots 2 to 7 belong to nobody and must stay 0.
        for (int v = nv; v < 8; ++v) {
            EXPECT_EQ(r.werte[pPull1 + v], 0.0f) << r.name;
            EXPECT_EQ(r.werte[pLift1 + v], 0.0f) << r.name;
            EXPECT_EQ(r.werte[pReg1 + v], 0.0f) << r.name;
        }
    }
    EXPECT_EQ(alle.size(), 76u);
    // named by what they do
    EXPECT_EQ(tessaroPreset(19).werte[pPull1 + tiling(int(tessaroPreset(19).werte[pTiling])).nv - 1], 1.0f);
    EXPECT_EQ(tiling(int(tessaroPreset(53).werte[pTiling])).art, 3);
    EXPECT_EQ(tiling(int(tessaroPreset(53).werte[pTiling])).n, 72);
    EXPECT_GT(tessaroPreset(70).werte[pSwing], 0.0f);
    EXPECT_EQ(tessaroPreset(71).werte[pWalk], 1.0f);
    EXPECT_EQ(tessaroPreset(72).werte[pWalk], -1.0f);
}
