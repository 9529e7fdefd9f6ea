// Tessaro inside the built tarn512 bundle: a chain Tessaro -> Nimsel restored
// from its saved block plays with the transport running; Nimsel sounds, and
// the chain's notes are exactly what the kernel alone sends from its first
// program, in MPE on the voices' channels.
#include "GeneratorKette.h"
#include "dev_tessaro.h"

#include <gtest/gtest.h>

namespace {

KPRUEF_UMGEBUNG("tessaro");

} // namespace

TEST(TessaroKette, GeraetBeginntMitProgrammNull)
{
    auto g = kpruef::neuesGeraet("tessaro");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCurrentProgram(), 0);
    EXPECT_EQ(g->getNumPrograms(), 76);
    EXPECT_EQ(g->getProgramName(0), juce::String("Round Three"));
    EXPECT_FLOAT_EQ(kpruef::klarWert(*g, 0), 6.0f); // Round Three: tiling 6
    EXPECT_TRUE(g->holeKern()->mpe());
}

TEST(TessaroKette, SpieltInNimselAusDemGespeichertenBlock)
{
    kpruef::busSchreiben({}, false);
    const int bloecke = 375; // 4 s
    const qivhost::Ausgabe aus = kpruef::spieleVorNimsel("tessaro", bloecke);
    ASSERT_TRUE(kpruef::klingt(aus));
    const std::vector<kpruef::Note> kette = kpruef::notenDerKette(aus);
    const std::vector<kpruef::Note> allein = kpruef::kernAllein(qivvst::macheKern_tessaro(), bloecke);
    ASSERT_GT(allein.size(), 20u);
    EXPECT_EQ(kette, allein);
    const auto bild = kpruef::midiBild(aus);
    EXPECT_EQ(bild.kanaele, (std::set<int> { 2, 3, 4 })); // three voices, channels 2..4
    EXPECT_GE(bild.bends, bild.noten);
}
