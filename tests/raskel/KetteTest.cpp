// Raskel inside the built tarn512 bundle: the device from its table row and a
// chain Raskel -> Nimsel playing with the transport running.
#include "KettenPruefstand.h"
#include "QivProcessor.h"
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
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    kpruef::setze(*p, pruef::block({ { "raskel", {} }, { "nimsel", {} } }, 0, { 0, 1 }, {}));
    qivhost::Lauf lauf;
    lauf.rate = 48000.0;
    lauf.block = 512;
    lauf.bloecke = 375; // 4 s
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    const qivhost::Ausgabe aus = qivhost::spiele(*p, lauf);
    ASSERT_TRUE(kpruef::endlich(aus.audio));
    EXPECT_GT(aus.audio.getRMSLevel(0, 0, aus.audio.getNumSamples()), 1e-4f);
    std::set<int> kanaele;
    int noten = 0;
    for (const qivhost::MidiAus& m : aus.midi)
        if (m.msg.isNoteOn()) {
            kanaele.insert(m.msg.getChannel());
            ++noten;
        }
    EXPECT_GT(noten, 50);
    EXPECT_EQ(kanaele, (std::set<int>{2, 3, 4, 5, 6, 7}));
}
