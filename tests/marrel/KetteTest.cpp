// Marrel inside the built tarn512 bundle: the device from its row starts in
// program 0, and a chain Marrel -> Nimsel restored from its saved block sounds
// with the transport running, its notes on channels 2-4 with bends.
#include "KettenPruefstand.h"
#include "QivProcessor.h"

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
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    kpruef::setze(*p, pruef::block({ { "marrel", bytes }, { "nimsel", {} } }, 0, { 0, 1 }, {}));
    qivhost::Lauf lauf;
    lauf.rate = 48000.0;
    lauf.block = 512;
    lauf.bloecke = 375; // 4 s
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    const qivhost::Ausgabe aus = qivhost::spiele(*p, lauf);
    ASSERT_GT(aus.audio.getNumSamples(), 0);
    EXPECT_TRUE(kpruef::endlich(aus.audio));
    EXPECT_GT(aus.audio.getRMSLevel(0, 0, aus.audio.getNumSamples()), 1e-4f);
    std::set<int> kanaele;
    int bends = 0, noten = 0;
    for (const auto& m : aus.midi) {
        if (m.msg.isNoteOn()) {
            kanaele.insert(m.msg.getChannel());
            ++noten;
        }
        bends += m.msg.isPitchWheel() ? 1 : 0;
    }
    EXPECT_GT(noten, 10);
    EXPECT_GE(bends, noten);
    EXPECT_EQ(kanaele, (std::set<int> { 2, 3, 4 }));
}
