// Stripel inside tarn512 as a DAW sees it: the built bundle restores a chain
// of Nimsel into Stripel at 44100 and 48000 Hz, shows the device's rows, and
// saves and restores its values and sound.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

KPRUEF_UMGEBUNG("stripel");

using kpruef::eigene;
using kpruef::setze;

pruef::Bytes stripelBytes(const std::function<void(qivvst::QivProcessor&)>& anpassen)
{
    return kpruef::geraetBytes("stripel", anpassen);
}

// Nimsel (block 0) plays into Stripel (block 1).
pruef::Bytes kette(const pruef::Bytes& stripel)
{
    return pruef::block({ { "nimsel", {} }, { "stripel", stripel } }, 1, { 0, 1 }, { 0, 0 });
}

juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate, double sekunden)
{
    return kpruef::spieleNote(p, rate, sekunden, 60, 110, 0.4);
}

class StripelRate : public ::testing::TestWithParam<double> {};

// Block 1's proxies carry the device's rows: 38, then Follow, Root and the
// Maestrel channel; the vocoder speaks while the note plays and stays under
// its ceiling.
TEST_P(StripelRate, RestoredChainShowsTheRowsAndSounds)
{
    const double rate = GetParam();
    kpruef::busSchreiben({}, false);
    auto p = kpruef::ladeTarn512(rate);
    ASSERT_NE(p, nullptr);
    setze(*p, kette(stripelBytes([](qivvst::QivProcessor&) {})));
    juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 2u);
    EXPECT_EQ(inhalt.saetze[1].id, "stripel");

    auto par = eigene(*p);
    ASSERT_GT(par.size(), 384u);
    // Block 1: Slot rows 32..63 hold the first 32 rows, Extra rows 256 + 16 ..
    // the rest of the engine's rows, then Follow, Root and the channel.
    auto g = kpruef::neuesGeraet("stripel");
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(par[size_t(32 + i)]->getName(100).contains(juce::String(g->holeKern()->param(i)->name)))
            << i << " " << par[size_t(32 + i)]->getName(100);
    for (int i = 32; i < 38; ++i)
        EXPECT_TRUE(par[size_t(256 + 16 + i - 32)]->getName(100).contains(juce::String(g->holeKern()->param(i)->name)))
            << i << " " << par[size_t(256 + 16 + i - 32)]->getName(100);
    EXPECT_TRUE(par[256 + 22]->getName(100).contains("Follow")) << par[256 + 22]->getName(100);
    EXPECT_TRUE(par[256 + 23]->getName(100).contains("Root")) << par[256 + 23]->getName(100);
    EXPECT_TRUE(par[256 + 24]->getName(100).contains("Maestrel Channel")) << par[256 + 24]->getName(100);

    const auto a = spiele(*p, rate, 0.6);
    EXPECT_GT(a.getMagnitude(0, 0, int(0.4 * rate)), 1e-3f) << rate;
    EXPECT_LE(a.getMagnitude(0, a.getNumSamples()), 0.98f);
    EXPECT_TRUE(kpruef::endlich(a));
}

INSTANTIATE_TEST_SUITE_P(Raten, StripelRate, ::testing::Values(44100.0, 48000.0));

TEST(StripelKette, SaveAndRestoreKeepValuesAndSound)
{
    kpruef::busSchreiben({}, false);
    kpruef::pruefeSpeichernLaden(kette(stripelBytes([](qivvst::QivProcessor& g) {
              g.setCurrentProgram(4); // Telephone
              g.setzeRohWert(34, 0.7f, false);
              g.setzeRohWert(35, 3.0f, false);
          })), 1,
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.5); });
}

// Damaged Stripel bytes inside a chain never crash the host.
TEST(StripelKette, DamagedDeviceBytesAreSafe)
{
    kpruef::pruefeBeschaedigteBytes(stripelBytes([](qivvst::QivProcessor&) {}), kette,
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.05); });
}

} // namespace
