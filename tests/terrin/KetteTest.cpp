// Terrin inside the built tarn512 bundle: a chain Terrin -> Nimsel restored
// from its saved block plays with the transport running and notes played in;
// Nimsel sounds, the chain's MIDI is exactly what the kernel alone sends from
// its first program with the same notes, and the device starts in program 0.
#include "GeneratorKette.h"
#include "dev_terrin.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

KPRUEF_UMGEBUNG("terrin");

// Played into the chain: three notes in the first two seconds.
const std::vector<kpruef::Gespielt> kGespielt = { { 24000, 64 }, { 48000, 67 }, { 72000, 71 } };

} // namespace

TEST(TerrinKette, GeraetBeginntMitProgrammNull)
{
    auto g = kpruef::neuesGeraet("terrin");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCurrentProgram(), 0);
    EXPECT_EQ(g->getNumPrograms(), 64);
    EXPECT_EQ(g->getProgramName(0), juce::String::fromUTF8("Classic \xC2\xB7 Home Run"));
    EXPECT_EQ(g->getProgramName(63), juce::String::fromUTF8("Fixed \xC2\xB7 One Bar Three"));
    ASSERT_GE(g->getParameters().size(), 18);
    const auto plain = [&](int i) { return kpruef::klarWert(*g, i); };
    EXPECT_FLOAT_EQ(plain(3), 15.0f);
    EXPECT_FLOAT_EQ(plain(6), 88.0f);
    EXPECT_FLOAT_EQ(plain(15), 55.0f);
    EXPECT_EQ(g->holeKern()->zustand(), "terrin1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0");
}

TEST(TerrinKette, SpieltInNimselAusDemGespeichertenBlock)
{
    kpruef::busSchreiben({}, false);
    const int bloecke = 1520; // just over 16 s: the first figure lands on beat 32
    const qivhost::Ausgabe aus = kpruef::spieleVorNimsel("terrin", bloecke, {}, kpruef::alsEreignisse(kGespielt));
    ASSERT_TRUE(kpruef::klingt(aus));
    const std::vector<kpruef::Note> kette = kpruef::notenDerKette(aus);
    const std::vector<kpruef::Note> allein =
        kpruef::kernAllein(qivvst::macheKern_terrin(), bloecke, 256, kpruef::spieleEin(kGespielt));
    ASSERT_GT(allein.size(), 20u);
    // The arrival note of the first figure on channel 10 at beat 32.
    bool ankunft = false;
    for (const kpruef::Note& n : allein) ankunft = ankunft || (std::get<0>(n) == 32 * 24000 && std::get<1>(n) == 10);
    EXPECT_TRUE(ankunft);
    EXPECT_EQ(kette, allein);
}
