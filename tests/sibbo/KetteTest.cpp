// Sibbo inside the built tarn512 bundle: a chain Sibbo -> Nimsel restored
// from its saved block plays with the transport running; Nimsel sounds, the
// chain's MIDI is exactly what the kernel alone sends from its first program,
// and the device from its table row starts in program 0.
#include "GeneratorKette.h"
#include "dev_sibbo.h"

#include <gtest/gtest.h>

namespace {

KPRUEF_UMGEBUNG("sibbo");

} // namespace

TEST(SibboKette, GeraetBeginntMitProgrammNull)
{
    auto g = kpruef::neuesGeraet("sibbo");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCurrentProgram(), 0);
    EXPECT_EQ(g->getNumPrograms(), 70);
    EXPECT_EQ(g->getProgramName(0), juce::String::fromUTF8("Steady \xC2\xB7 Soft Nudge"));
    EXPECT_EQ(g->getProgramName(69), juce::String::fromUTF8("Kit \xC2\xB7 Late Night"));
    ASSERT_GE(g->getParameters().size(), 16);
    EXPECT_FLOAT_EQ(kpruef::klarWert(*g, 4), 20.0f);
    EXPECT_FLOAT_EQ(kpruef::klarWert(*g, 5), 2.0f);
    EXPECT_EQ(g->holeKern()->zustand(), "sibbo1;0,2,4,2,5,4,2,0,0,0,0,0,0,0,0,0");
}

TEST(SibboKette, SpieltInNimselAusDemGespeichertenBlock)
{
    kpruef::busSchreiben({}, false);
    const int bloecke = 750; // 8 s: eight cycles of eight steps
    const qivhost::Ausgabe aus = kpruef::spieleVorNimsel("sibbo", bloecke);
    ASSERT_TRUE(kpruef::klingt(aus));
    const std::vector<kpruef::Note> kette = kpruef::notenDerKette(aus);
    const std::vector<kpruef::Note> allein = kpruef::kernAllein(qivvst::macheKern_sibbo(), bloecke, 256);
    ASSERT_EQ(allein.size(), 64u);
    EXPECT_EQ(kette, allein);
}
