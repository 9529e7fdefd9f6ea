// Raskel inside the built tarn512 bundle: the device from its table row and a
// chain Raskel -> Nimsel playing with the transport running.
#include "GeneratorKette.h"
#include "dev_raskel.h"

#include <gtest/gtest.h>

#include <set>

namespace {

KPRUEF_UMGEBUNG("raskel");

} // namespace

TEST(RaskelKette, GeraetAusDerTafel)
{
    auto g = kpruef::neuesGeraet("raskel");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getNumPrograms(), 24);
    EXPECT_EQ(g->getProgramName(0), juce::String("Quasten Acoustic Raskel"));
    EXPECT_EQ(g->getProgramName(23), juce::String("MIDI Keyboard Live Raskeler"));
    // 17 parameters, then Follow, Root and the Maestrel channel.
    EXPECT_EQ(g->getParameters().size(), 20);
    EXPECT_EQ(g->holeKern()->zustand().rfind("RSKL1;1:112:160,0:100:115,3:76:125,", 0), 0u);
}

TEST(RaskelKette, SpieltInNimsel)
{
    kpruef::busSchreiben({}, false);
    const qivhost::Ausgabe aus = kpruef::spieleVorNimsel("raskel", 375); // 4 s
    ASSERT_TRUE(kpruef::klingt(aus));
    const auto [kanaele, noten, bends] = kpruef::midiBild(aus);
    EXPECT_GT(noten, 50);
    EXPECT_EQ(kanaele, (std::set<int>{2, 3, 4, 5, 6, 7}));
}
