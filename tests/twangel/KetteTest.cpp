// Twangel inside the built tarn512 bundle: a chain Twangel -> Nimsel restored
// from its saved block plays with the transport running and notes played in;
// Nimsel sounds, the chain's MIDI is exactly what the kernel alone sends from
// its first program with the same notes, and a state saved and restored
// through the processor brings back the parameters and nothing else.
#include "GeneratorKette.h"
#include "dev_twangel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

KPRUEF_UMGEBUNG("twangel");

// Played into the chain: three notes in the first three seconds.
const std::vector<kpruef::Gespielt> kGespielt = { { 30000, 66 }, { 70000, 61 }, { 130000, 79 } };

} // namespace

TEST(TwangelKette, GeraetBeginntMitProgrammNullUndStelltParameterWieder)
{
    auto g = kpruef::neuesGeraet("twangel");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCurrentProgram(), 0);
    EXPECT_EQ(g->getNumPrograms(), 63);
    EXPECT_EQ(g->getProgramName(0), juce::String::fromUTF8("Twangel \xC2\xB7 Classic"));
    EXPECT_EQ(g->getProgramName(62), juce::String::fromUTF8("Play \xC2\xB7 Dark Bow"));
    ASSERT_GE(g->getParameters().size(), 27);
    EXPECT_FLOAT_EQ(kpruef::klarWert(*g, 5), 100.0f);
    EXPECT_EQ(g->holeKern()->zustand(), "");

    g->setCurrentProgram(26); // Pickup · Four Chord
    EXPECT_FLOAT_EQ(kpruef::klarWert(*g, 9), 4.0f);
    auto* tension = dynamic_cast<juce::RangedAudioParameter*>(g->getParameters()[5]);
    ASSERT_NE(tension, nullptr);
    tension->setValueNotifyingHost(tension->convertTo0to1(250.0f));
    g->holeKern()->extra("twangel", "50");
    juce::MemoryBlock gespeichert;
    g->getStateInformation(gespeichert);

    auto h = kpruef::neuesGeraet("twangel");
    ASSERT_NE(h, nullptr);
    h->setStateInformation(gespeichert.getData(), int(gespeichert.getSize()));
    EXPECT_NEAR(kpruef::klarWert(*h, 5), 250.0f, 0.01f);
    EXPECT_FLOAT_EQ(kpruef::klarWert(*h, 9), 4.0f);
    EXPECT_FLOAT_EQ(kpruef::klarWert(*h, 8), 5.0f);
    EXPECT_EQ(h->holeKern()->zustand(), "");
}

TEST(TwangelKette, SpieltInNimselAusDemGespeichertenBlock)
{
    kpruef::busSchreiben({}, false);
    const int bloecke = 750; // 8 s
    const qivhost::Ausgabe aus = kpruef::spieleVorNimsel("twangel", bloecke, {}, kpruef::alsEreignisse(kGespielt));
    ASSERT_TRUE(kpruef::klingt(aus));
    const std::vector<kpruef::Note> kette = kpruef::notenDerKette(aus);
    const std::vector<kpruef::Note> allein =
        kpruef::kernAllein(qivvst::macheKern_twangel(), bloecke, 2048, kpruef::spieleEin(kGespielt));
    ASSERT_GT(allein.size(), 20u);
    // The first played note twangs at the tick after it: sample 36000.
    bool gezupft = false;
    for (const kpruef::Note& n : allein) gezupft = gezupft || std::get<0>(n) == 36000;
    EXPECT_TRUE(gezupft);
    EXPECT_EQ(kette, allein);
}
