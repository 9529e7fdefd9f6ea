// Pinnet inside the built tarn512 bundle: a chain Pinnet -> Nimsel restored
// from its saved block sounds with the transport running, in MPE on channels
// 2-16 or, with its output set to single, on channel 1 without bends.
#include "GeneratorKette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

KPRUEF_UMGEBUNG("pinnet");

} // namespace

TEST(PinnetKette, BeginntMitProgrammNullUndSpieltInNimsel)
{
    kpruef::busSchreiben({}, false);
    auto g = kpruef::neuesGeraet("pinnet");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCurrentProgram(), 0);
    EXPECT_EQ(g->getNumPrograms(), 72);
    EXPECT_TRUE(g->holeKern()->mpe());

    for (int out : { 0, 1 }) {
        const auto bytes = kpruef::geraetBytes("pinnet", [out](qivvst::QivProcessor& d) {
            for (int i = 0; i < d.holeKern()->anzahlParam(); ++i)
                if (std::strcmp(d.holeKern()->param(i)->id, "out") == 0) d.setzeRohWert(i, float(out), false);
        });
        const qivhost::Ausgabe aus = kpruef::spieleVorNimsel("pinnet", 375, bytes); // 4 s
        EXPECT_TRUE(kpruef::klingt(aus)) << out;
        const auto [kanaele, noten, bends] = kpruef::midiBild(aus);
        EXPECT_GT(noten, 10) << out;
        if (out == 0) {
            EXPECT_GT(bends, 0);
            EXPECT_EQ(kanaele.count(1), 0u);
        } else {
            EXPECT_EQ(bends, 0);
            EXPECT_EQ(kanaele, std::set<int> { 1 });
        }
    }
}
