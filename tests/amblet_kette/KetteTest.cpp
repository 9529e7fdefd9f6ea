// Amblet inside tarn512 as a DAW sees it: the device with its parameters and
// programs, a chain with Amblet before Nimsel restored from its saved block,
// and save and restore keeping every value, at 44100 and 48000 Hz.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

KPRUEF_UMGEBUNG("amblet");

int idx(qivvst::QivProcessor& g, const char* id)
{
    for (int i = 0; i < g.holeKern()->anzahlParam(); ++i)
        if (juce::String(g.holeKern()->param(i)->id) == id) return i;
    return -1;
}

pruef::Bytes ambletBytes()
{
    return kpruef::geraetBytes("amblet", [](qivvst::QivProcessor& g) {
        g.setzeRohWert(idx(g, "g_okt"), 5, false);
        g.setzeRohWert(idx(g, "s2_stufe"), 7, false);
        g.setzeRohWert(idx(g, "g_skala"), 12, false);
    });
}

pruef::Bytes kette()
{
    return pruef::block({{"amblet", ambletBytes()}, {"nimsel", {}}}, 0, {0, 0}, {0});
}

juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate)
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(std::ceil(0.5 * rate / 512));
    qivhost::Ereignis e;
    e.zeit = 0;
    e.midi = juce::MidiMessage::noteOn(1, 60, juce::uint8(100));
    lauf.ereignisse.push_back(e);
    return qivhost::spiele(p, lauf).audio;
}

} // namespace

TEST(AmbletKette, DeviceHasItsParametersAndPrograms)
{
    auto g = kpruef::neuesGeraet("amblet");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->holeKern()->anzahlParam(), 407);
    EXPECT_EQ(g->getNumPrograms(), 147);
    EXPECT_EQ(g->getProgramName(0), "Init");
}

class AmbletRate : public ::testing::TestWithParam<double> {};

TEST_P(AmbletRate, RestoredChainKeepsItsDevicesAndValues)
{
    const double rate = GetParam();
    auto p = kpruef::ladeTarn512(rate);
    ASSERT_NE(p, nullptr);
    kpruef::setze(*p, kette());
    juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 2u);
    EXPECT_EQ(inhalt.saetze[0].id, "amblet");
    EXPECT_EQ(inhalt.saetze[1].id, "nimsel");
    const auto a = spiele(*p, rate);
    EXPECT_TRUE(kpruef::endlich(a));
    // The script plays nothing yet through the chain, so the values are
    // compared: the saved block restores into a fresh host as it was.
    auto q = kpruef::ladeTarn512(rate);
    kpruef::setze(*q, m);
    const juce::MemoryBlock m2 = pruef::holeGastZustand(*q);
    EXPECT_TRUE(m == m2);
    qivvst::PnthInhalt inhalt2;
    ASSERT_TRUE(qivvst::liesPnth(m2.getData(), m2.getSize(), inhalt2));
    ASSERT_EQ(inhalt2.saetze.size(), 2u);
    const auto bytes = [](const qivvst::PnthSatz& x) { return pruef::Bytes(x.daten, x.daten + x.groesse); };
    EXPECT_EQ(bytes(inhalt2.saetze[0]), bytes(inhalt.saetze[0]));
    EXPECT_EQ(bytes(inhalt.saetze[0]), ambletBytes()); // the values set survive the restore
    const auto a1 = kpruef::eigene(*p), a2 = kpruef::eigene(*q);
    ASSERT_EQ(a1.size(), a2.size());
    for (size_t i = 0; i < a1.size(); ++i) EXPECT_EQ(a1[i]->getValue(), a2[i]->getValue()) << i;
}

INSTANTIATE_TEST_SUITE_P(Raten, AmbletRate, ::testing::Values(44100.0, 48000.0));
