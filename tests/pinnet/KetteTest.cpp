// Pinnet inside the built tarn512 bundle: a chain Pinnet -> Nimsel restored
// from its saved block sounds with the transport running, in MPE on channels
// 2-16 or, with its output set to single, on channel 1 without bends.
#include "KettenPruefstand.h"
#include "QivProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

KPRUEF_UMGEBUNG("pinnet");

qivhost::Ausgabe spiele(const pruef::Bytes& geraet)
{
    auto p = kpruef::ladeTarn512(48000.0);
    if (p == nullptr) return {};
    kpruef::setze(*p, pruef::block({ { "pinnet", geraet }, { "nimsel", {} } }, 0, { 0, 1 }, {}));
    qivhost::Lauf lauf;
    lauf.rate = 48000.0;
    lauf.block = 512;
    lauf.bloecke = 375; // 4 s
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    return qivhost::spiele(*p, lauf);
}

} // namespace

TEST(PinnetKette, BeginntMitProgrammNullUndSpieltInNimsel)
{
    kpruef::busSchreiben({}, false);
    auto g = kpruef::neuesGeraet("pinnet");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCurrentProgram(), 0);
    EXPECT_EQ(g->getNumPrograms(), 72);
    EXPECT_TRUE(g->holeKern()->mpe());

    for (int out : { 0, 1 }) {
        const auto bytes = kpruef::geraetBytes("pinnet", [out](qivvst::QivProcessor& d) {
            for (int i = 0; i < d.holeKern()->anzahlParam(); ++i)
                if (std::strcmp(d.holeKern()->param(i)->id, "out") == 0) d.setzeRohWert(i, float(out), false);
        });
        const qivhost::Ausgabe aus = spiele(bytes);
        ASSERT_GT(aus.audio.getNumSamples(), 0);
        EXPECT_TRUE(kpruef::endlich(aus.audio));
        EXPECT_GT(aus.audio.getRMSLevel(0, 0, aus.audio.getNumSamples()), 1e-4f) << out;
        std::set<int> kanaele;
        int bends = 0, noten = 0;
        for (const auto& m : aus.midi) {
            if (m.msg.isNoteOn()) {
                kanaele.insert(m.msg.getChannel());
                ++noten;
            }
            bends += m.msg.isPitchWheel() ? 1 : 0;
        }
        EXPECT_GT(noten, 10) << out;
        if (out == 0) {
            EXPECT_GT(bends, 0);
            EXPECT_EQ(kanaele.count(1), 0u);
        } else {
            EXPECT_EQ(bends, 0);
            EXPECT_EQ(kanaele, std::set<int> { 1 });
        }
    }
}
