// Marrel inside the built tarn512 bundle: the device from its row starts in
// program 0, and a chain Marrel -> Nimsel restored from its saved block sounds
// with the transport running, its notes on channels 2-4 with bends.
#include "GeneratorKette.h"

#include <gtest/gtest.h>

#include <set>

namespace {

KPRUEF_UMGEBUNG("marrel");

} // namespace

TEST(MarrelKette, BeginntMitProgrammNullUndSpieltInNimsel)
{
    kpruef::busSchreiben({}, false);
    auto g = kpruef::neuesGeraet("marrel");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCurrentProgram(), 0);
    EXPECT_EQ(g->getNumPrograms(), 85);
    EXPECT_TRUE(g->holeKern()->mpe());

    // program 0 has the low voice alone; the defaults play all three
    const auto bytes = kpruef::geraetBytes("marrel", [](qivvst::QivProcessor& d) {
        for (int i = 0; i < d.holeKern()->anzahlParam(); ++i)
            d.setzeRohWert(i, d.holeKern()->param(i)->start, false);
    });
    const qivhost::Ausgabe aus = kpruef::spieleVorNimsel("marrel", 375, bytes); // 4 s
    ASSERT_TRUE(kpruef::klingt(aus));
    const auto [kanaele, noten, bends] = kpruef::midiBild(aus);
    EXPECT_GT(noten, 10);
    EXPECT_GE(bends, noten);
    EXPECT_EQ(kanaele, (std::set<int> { 2, 3, 4 }));
}
