// Knottel inside the built tarn512 bundle: a chain Knottel -> Nimsel restored
// from its saved block plays with the transport running; Nimsel sounds, the
// chain's MIDI is exactly what the kernel alone sends from its first program;
// the device from its table row starts in program 0.
#include "GeneratorKette.h"
#include "dev_knottel.h"

#include <gtest/gtest.h>

namespace {

KPRUEF_UMGEBUNG("knottel");

} // namespace

TEST(KnottelKette, GeraetBeginntMitProgrammNull)
{
    auto g = kpruef::neuesGeraet("knottel");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCurrentProgram(), 0);
    EXPECT_EQ(g->getNumPrograms(), 69);
    EXPECT_EQ(g->getProgramName(0), juce::String::fromUTF8("Loop \xC2\xB7 Init"));
    EXPECT_EQ(g->getProgramName(68), juce::String::fromUTF8("Locked \xC2\xB7 Taped Drift"));
    EXPECT_EQ(g->holeKern()->zustand(), "knottel1;0;0;");
}

TEST(KnottelKette, SpieltInNimselAusDemGespeichertenBlock)
{
    kpruef::busSchreiben({}, false);
    const int bloecke = 750; // 8 s
    const qivhost::Ausgabe aus = kpruef::spieleVorNimsel("knottel", bloecke);
    ASSERT_TRUE(kpruef::klingt(aus));
    const std::vector<kpruef::Note> kette = kpruef::notenDerKette(aus);
    const std::vector<kpruef::Note> allein = kpruef::kernAllein(qivvst::macheKern_knottel(), bloecke, 2048);
    ASSERT_GT(allein.size(), 20u);
    EXPECT_EQ(kette, allein);
}
