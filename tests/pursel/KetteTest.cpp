// Pursel inside the built tarn512 bundle: a chain Pursel -> Nimsel restored
// from its saved block plays with the transport running; Nimsel sounds, the
// chain's MIDI is exactly what the kernel alone sends from its first program;
// the device from its table row starts in program 0.
#include "GeneratorKette.h"
#include "dev_pursel.h"

#include <gtest/gtest.h>

namespace {

KPRUEF_UMGEBUNG("pursel");

} // namespace

TEST(PurselKette, GeraetBeginntMitProgrammNull)
{
    auto g = kpruef::neuesGeraet("pursel");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCurrentProgram(), 0);
    EXPECT_EQ(g->getNumPrograms(), 72);
    EXPECT_EQ(g->getProgramName(0), juce::String::fromUTF8("Drift \xC2\xB7 Slow Slip"));
    EXPECT_EQ(g->getProgramName(71), juce::String::fromUTF8("Wild \xC2\xB7 Runaway"));
    // Slow Slip: two voices, set 14, length 8.
    ASSERT_GE(g->getParameters().size(), 22);
    const auto plain = [&](int i) { return kpruef::klarWert(*g, i); };
    EXPECT_FLOAT_EQ(plain(0), 2.0f);
    EXPECT_FLOAT_EQ(plain(1), 14.0f);
    EXPECT_FLOAT_EQ(plain(4), 8.0f);
    EXPECT_EQ(g->holeKern()->zustand(), "pursel1;0,1,2,3,4,3,2,1,0,0,0,0,0,0,0,0");
}

TEST(PurselKette, SpieltInNimselAusDemGespeichertenBlock)
{
    kpruef::busSchreiben({}, false);
    const int bloecke = 750; // 8 s
    const qivhost::Ausgabe aus = kpruef::spieleVorNimsel("pursel", bloecke);
    ASSERT_TRUE(kpruef::klingt(aus));
    const std::vector<kpruef::Note> kette = kpruef::notenDerKette(aus);
    const std::vector<kpruef::Note> allein = kpruef::kernAllein(qivvst::macheKern_pursel(), bloecke);
    ASSERT_GT(allein.size(), 20u);
    EXPECT_EQ(kette, allein);
}
