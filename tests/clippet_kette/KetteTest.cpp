// Clippet inside tarn512 as a DAW sees it: a saved chain whose Clippet state
// names the start set in slot 0 restores playing it on a running transport,
// and save, restore, save keeps the device's state text.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"
#include "QivZustand.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

KPRUEF_UMGEBUNG("clippet");

pruef::Bytes clippetBytes()
{
    return kpruef::geraetBytes("clippet", [](qivvst::QivProcessor& g) {
        g.holeKern()->setzeZustand("clippetA\nsel 0 0 0 0\npfad 0 @start\nart loop\n");
    });
}

std::string kernText(const qivvst::PnthSatz& s)
{
    qivvst::zustand::Block b;
    if (qivvst::zustand::lies(s.daten, s.groesse, b) != qivvst::zustand::Ergebnis::Gelesen || !b.kernZustand)
        return "(unreadable)";
    return *b.kernZustand;
}

qivvst::PnthSatz ersterSatz(const juce::MemoryBlock& m, qivvst::PnthInhalt& inhalt)
{
    EXPECT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    EXPECT_EQ(inhalt.saetze.size(), 1u);
    return inhalt.saetze.empty() ? qivvst::PnthSatz {} : inhalt.saetze[0];
}

} // namespace

TEST(ClippetKette, RestoredStartSetPlaysAndTheStateTextSurvives)
{
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    p->setNonRealtime(true);
    kpruef::setze(*p, pruef::block({ { "clippet", clippetBytes() } }, 0, { 0 }, { 0 }));
    // The start set is built and published on the loader thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(3000);
    qivhost::Lauf lauf;
    lauf.rate = 48000.0;
    lauf.block = 512;
    lauf.bloecke = int(std::ceil(4.0 * 48000.0 / 512));
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    const auto a = qivhost::spiele(*p, lauf).audio;
    ASSERT_TRUE(kpruef::endlich(a));
    const int halb = a.getNumSamples() / 2;
    EXPECT_GT(a.getMagnitude(0, halb, a.getNumSamples() - halb), 0.01f);

    const juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt i1;
    const std::string text = kernText(ersterSatz(m, i1));
    EXPECT_EQ(text.rfind("clippetA\nsel 0 0 0 0\npfad 0 @start\nhid ", 0), 0u) << text;
    EXPECT_NE(text.find("\nart loop\n"), std::string::npos) << text;

    auto q = kpruef::ladeTarn512(48000.0);
    kpruef::setze(*q, m);
    qivvst::PnthInhalt i2;
    EXPECT_EQ(kernText(ersterSatz(pruef::holeGastZustand(*q), i2)), text);
}
