// Hallorn inside tarn512 as a DAW sees it: the built bundle restores a chain
// of Nimsel into Hallorn at 44100 and 48000 Hz, shows the device's rows, and
// saves and restores its values and sound.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

KPRUEF_UMGEBUNG("hallorn");

using kpruef::eigene;
using kpruef::setze;

std::unique_ptr<juce::AudioPluginInstance> lade(double rate) { return kpruef::ladeTarn512(rate); }

// Hallorn's device bytes after `anpassen`.
pruef::Bytes hallornBytes(const std::function<void(qivvst::QivProcessor&)>& anpassen)
{
    return kpruef::geraetBytes("hallorn", anpassen);
}

// Nimsel (block 0) plays into Hallorn (block 1).
pruef::Bytes kette(const pruef::Bytes& hallorn)
{
    return pruef::block({ { "nimsel", {} }, { "hallorn", hallorn } }, 1, { 0, 1 }, { 0, 0 });
}

// A short note, then the tail.
juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate, double sekunden)
{
    return kpruef::spieleNote(p, rate, sekunden, 60, 110, 0.05);
}

class HallornRate : public ::testing::TestWithParam<double> {};

// Block 1's proxies carry the device's rows: the first 31 of its 43 in the
// slot rows, Root and the Maestrel channel among the extras; the bodies ring
// on after the note.
TEST_P(HallornRate, RestoredChainShowsTheRowsAndRingsOn)
{
    const double rate = GetParam();
    kpruef::busSchreiben({}, false, 440.0f, 0);
    auto p = lade(rate);
    ASSERT_NE(p, nullptr);
    setze(*p, kette(hallornBytes([](qivvst::QivProcessor& g) { g.setzeRohWert(41, 100.0f, false);
              g.setzeRohWert(20, 3000.0f, false); })));
    juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 2u);
    EXPECT_EQ(inhalt.saetze[1].id, "hallorn");

    auto par = eigene(*p);
    ASSERT_GT(par.size(), 384u);
    // Block 1: Slot rows 32..63, Extra rows 256 + 16 .. 256 + 31.
    auto g = kpruef::neuesGeraet("hallorn");
    for (int i = 0; i < 32; ++i) {
        const juce::String soll = juce::String(g->holeKern()->param(i)->name);
        EXPECT_TRUE(par[size_t(32 + i)]->getName(100).contains(soll)) << i << " " << par[size_t(32 + i)]->getName(100);
    }
    // Extra rows 256 + 16 on: the other 11 rows, then Follow, Root and the channel.
    for (int i = 0; i < 14; ++i) {
        const juce::String soll = i < 11 ? juce::String(g->holeKern()->param(32 + i)->name)
                                         : juce::String(i == 11 ? "Follow" : i == 12 ? "Root" : "Maestrel Channel");
        EXPECT_TRUE(par[size_t(256 + 16 + i)]->getName(100).contains(soll)) << i << " " << par[size_t(256 + 16 + i)]->getName(100);
    }

    const auto a = spiele(*p, rate, 1.5);
    // After the note and Nimsel's release: the bodies at mix 100 still ring.
    const int spaet = int(1.0 * rate);
    EXPECT_GT(a.getMagnitude(0, spaet, a.getNumSamples() - spaet), 1e-4f) << rate;
    EXPECT_TRUE(kpruef::endlich(a));
}

INSTANTIATE_TEST_SUITE_P(Raten, HallornRate, ::testing::Values(44100.0, 48000.0));

TEST(HallornKette, SaveAndRestoreKeepValuesAndSound)
{
    kpruef::busSchreiben({}, false, 440.0f, 0);
    kpruef::pruefeSpeichernLaden(kette(hallornBytes([](qivvst::QivProcessor& g) {
              g.setCurrentProgram(5);
              g.setzeRohWert(35, 2.0f, false); // grid trigger
              g.setzeRohWert(29, 2.0f, false);
          })), 1,
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.6); });
}

// Damaged Hallorn bytes inside a chain never crash the host.
TEST(HallornKette, DamagedDeviceBytesAreSafe)
{
    kpruef::pruefeBeschaedigteBytes(hallornBytes([](qivvst::QivProcessor&) {}), kette,
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.05); });
}

} // namespace
