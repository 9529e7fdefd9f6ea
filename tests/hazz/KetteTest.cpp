// Hazz inside tarn512 as a DAW sees it: the built bundle restores a chain of
// Nimsel into Hazz, shows the device's rows, and saves and restores its
// values and sound.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

KPRUEF_UMGEBUNG("hazz");

using kpruef::eigene;
using kpruef::setze;

pruef::Bytes hazzBytes(const std::function<void(qivvst::QivProcessor&)>& anpassen)
{
    return kpruef::geraetBytes("hazz", anpassen);
}

// Nimsel (block 0) plays into Hazz (block 1).
pruef::Bytes kette(const pruef::Bytes& hazz)
{
    return pruef::block({ { "nimsel", {} }, { "hazz", hazz } }, 1, { 0, 1 }, { 0, 0 });
}

juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate, double sekunden)
{
    return kpruef::spieleNote(p, rate, sekunden, 60, 110, 0.4);
}

// Block 1's proxies carry the 14 rows, then Follow, Root and the channel;
// the note comes through resynthesised.
TEST(HazzKette, RestoredChainShowsTheRowsAndSounds)
{
    kpruef::busSchreiben({}, false);
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    setze(*p, kette(hazzBytes([](qivvst::QivProcessor& g) { g.setzeRohWert(1, 100.0f, false); })));
    juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 2u);
    EXPECT_EQ(inhalt.saetze[1].id, "hazz");

    auto par = eigene(*p);
    ASSERT_GT(par.size(), 384u);
    auto g = kpruef::neuesGeraet("hazz");
    for (int i = 0; i < 17; ++i) {
        const juce::String soll = i < 14 ? juce::String(g->holeKern()->param(i)->name)
                                         : juce::String(i == 14 ? "Follow" : i == 15 ? "Root" : "Maestrel Channel");
        EXPECT_TRUE(par[size_t(32 + i)]->getName(100).contains(soll)) << i << " " << par[size_t(32 + i)]->getName(100);
    }
    const auto a = spiele(*p, 48000.0, 1.0);
    EXPECT_GT(a.getMagnitude(0, 0, a.getNumSamples()), 1e-3f);
    EXPECT_LE(a.getMagnitude(0, 0, a.getNumSamples()), 0.86f);
    EXPECT_TRUE(kpruef::endlich(a));
}

TEST(HazzKette, SaveAndRestoreKeepValuesAndSound)
{
    kpruef::busSchreiben({}, false);
    kpruef::pruefeSpeichernLaden(kette(hazzBytes([](qivvst::QivProcessor& g) {
              g.setCurrentProgram(23);
              g.setzeRohWert(2, 750.0f, false);  // glide
              g.setzeRohWert(5, -3.5f, false);   // level
              g.setzeRohWert(13, -1.0f, false);  // octave
              g.setzeRohWert(15, 4.0f, false);   // root
          })), 1,
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.6); });
}

// Damaged Hazz bytes inside a chain never crash the host.
TEST(HazzKette, DamagedDeviceBytesAreSafe)
{
    kpruef::pruefeBeschaedigteBytes(hazzBytes([](qivvst::QivProcessor&) {}), kette,
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.05); });
}

} // namespace
