// Latticor inside the built tarn512 bundle: a chain Latticor -> Nimsel
// restored from its saved block plays with the transport running; Nimsel
// sounds, the chain's notes are exactly what the kernel alone sends from its
// first program; the device from its table row starts in program 0.
#include "GeneratorKette.h"
#include "dev_latticor.h"

#include <gtest/gtest.h>

namespace {

KPRUEF_UMGEBUNG("latticor");

} // namespace

TEST(LatticorKette, GeraetBeginntMitProgrammNull)
{
    auto g = kpruef::neuesGeraet("latticor");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCurrentProgram(), 0);
    EXPECT_EQ(g->getNumPrograms(), 76);
    EXPECT_EQ(g->getProgramName(0), juce::String::fromUTF8("Levels \xC2\xB7 Bare Frame"));
    EXPECT_EQ(g->getProgramName(75), juce::String::fromUTF8("Wild \xC2\xB7 Final Approach"));
    EXPECT_TRUE(g->holeKern()->mpe());
    EXPECT_EQ(g->holeKern()->zustand(), "latticor1;0,2,4,5,4,2,3,1,0,2,4,5,4,2,3,1");
}

TEST(LatticorKette, SpieltInNimselAusDemGespeichertenBlock)
{
    kpruef::busSchreiben({}, false);
    const int bloecke = 375; // 4 s
    const qivhost::Ausgabe aus = kpruef::spieleVorNimsel("latticor", bloecke);
    ASSERT_TRUE(kpruef::klingt(aus));
    const std::vector<kpruef::Note> kette = kpruef::notenDerKette(aus);
    const std::vector<kpruef::Note> allein = kpruef::kernAllein(qivvst::macheKern_latticor(), bloecke);
    ASSERT_GT(allein.size(), 10u);
    EXPECT_EQ(kette, allein);
}
