// Ruckvel inside tarn512 as a DAW sees it: the built bundle restores a chain
// of Nimsel into Ruckvel at 44100 and 48000 Hz, shows the device's rows, and
// saves and restores its values and sound.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

KPRUEF_UMGEBUNG("ruckvel");

using kpruef::eigene;
using kpruef::setze;

std::unique_ptr<juce::AudioPluginInstance> lade(double rate) { return kpruef::ladeTarn512(rate); }

// Ruckvel's device bytes after `anpassen`.
pruef::Bytes ruckvelBytes(const std::function<void(qivvst::QivProcessor&)>& anpassen)
{
    return kpruef::geraetBytes("ruckvel", anpassen);
}

// Nimsel (block 0) plays into Ruckvel (block 1).
pruef::Bytes kette(const pruef::Bytes& ruckvel)
{
    return pruef::block({ { "nimsel", {} }, { "ruckvel", ruckvel } }, 1, { 0, 1 }, { 0, 0 });
}

// A short note, then the tail.
juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate, double sekunden)
{
    return kpruef::spieleNote(p, rate, sekunden, 60, 110, 0.05);
}

class RuckvelRate : public ::testing::TestWithParam<double> {};

// Block 1's proxies carry the device's rows: 31, then Follow, Root and the
// Maestrel channel; the chain rings on after the note.
TEST_P(RuckvelRate, RestoredChainShowsTheRowsAndRingsOn)
{
    const double rate = GetParam();
    kpruef::busSchreiben({}, false);
    auto p = lade(rate);
    ASSERT_NE(p, nullptr);
    setze(*p, kette(ruckvelBytes([](qivvst::QivProcessor& g) { g.setzeRohWert(9, 100.0f, false); })));
    juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 2u);
    EXPECT_EQ(inhalt.saetze[1].id, "ruckvel");

    auto par = eigene(*p);
    ASSERT_GT(par.size(), 384u);
    // Block 1: Slot rows 32..63, Extra rows 256 + 16 .. 256 + 31.
    auto g = kpruef::neuesGeraet("ruckvel");
    for (int i = 0; i < 32; ++i) {
        const juce::String soll = i < 31 ? juce::String(g->holeKern()->param(i)->name) : juce::String("Follow");
        EXPECT_TRUE(par[size_t(32 + i)]->getName(100).contains(soll)) << i << " " << par[size_t(32 + i)]->getName(100);
    }
    EXPECT_TRUE(par[256 + 16]->getName(100).contains("Root")) << par[256 + 16]->getName(100);
    EXPECT_TRUE(par[256 + 17]->getName(100).contains("Maestrel Channel")) << par[256 + 17]->getName(100);

    const auto a = spiele(*p, rate, 1.5);
    // After the note and Nimsel's release: Ruckvel at wet 100 still rings.
    const int spaet = int(1.0 * rate);
    EXPECT_GT(a.getMagnitude(0, spaet, a.getNumSamples() - spaet), 1e-4f) << rate;
    EXPECT_TRUE(kpruef::endlich(a));
}

INSTANTIATE_TEST_SUITE_P(Raten, RuckvelRate, ::testing::Values(44100.0, 48000.0));

TEST(RuckvelKette, SaveAndRestoreKeepValuesAndSound)
{
    kpruef::busSchreiben({}, false);
    kpruef::pruefeSpeichernLaden(kette(ruckvelBytes([](qivvst::QivProcessor& g) {
              g.setCurrentProgram(41); // Bell Tank
              g.setzeRohWert(18, 1.0f, false);
          })), 1,
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.6); });
}

// Damaged Ruckvel bytes inside a chain never crash the host.
TEST(RuckvelKette, DamagedDeviceBytesAreSafe)
{
    kpruef::pruefeBeschaedigteBytes(ruckvelBytes([](qivvst::QivProcessor&) {}), kette,
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.05); });
}

} // namespace
