// Caromel inside tarn512 as a DAW sees it: the built bundle restores a chain
// of Nimsel into Caromel at 44100 and 48000 Hz, reports no latency, and saves
// and restores its values and lanes.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"
#include "QivProcessor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

KPRUEF_UMGEBUNG("caromel");

using kpruef::setze;

// Nimsel (block 0) plays into Caromel (block 1).
pruef::Bytes kette(const pruef::Bytes& caromel)
{
    return pruef::block({ { "nimsel", {} }, { "caromel", caromel } }, 1, { 0, 1 }, { 0, 0 });
}

juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate, double sekunden)
{
    return kpruef::spieleNote(p, rate, sekunden, 60, 110, 0.4);
}

std::string lane(int c, int n, const char* wert)
{
    std::string s = std::to_string(c) + ":";
    for (int i = 0; i < n; ++i)
        s += (i ? "," : "") + std::string(wert);
    return s;
}

class CaromelRate : public ::testing::TestWithParam<double> {};

TEST_P(CaromelRate, RestoredChainHasNoLatencyAndSounds)
{
    const double rate = GetParam();
    kpruef::busSchreiben({}, false);
    auto p = kpruef::ladeTarn512(rate);
    ASSERT_NE(p, nullptr);
    const int ohne = p->getLatencySamples();
    setze(*p, kette(kpruef::geraetBytes("caromel", [](qivvst::QivProcessor&) {})));
    juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 2u);
    EXPECT_EQ(inhalt.saetze[1].id, "caromel");
    const auto a = spiele(*p, rate, 0.6);
    // Only the host-rate conversion adds latency; at the engine's rate there is none.
    if (rate == 48000.0) {
        EXPECT_EQ(p->getLatencySamples(), ohne);
    }
    EXPECT_GT(a.getMagnitude(0, 0, int(0.4 * rate)), 1e-3f) << rate;
    EXPECT_TRUE(kpruef::endlich(a));
}

INSTANTIATE_TEST_SUITE_P(Raten, CaromelRate, ::testing::Values(44100.0, 48000.0));

TEST(CaromelKette, SaveAndRestoreKeepValuesAndLanes)
{
    kpruef::busSchreiben({}, false);
    kpruef::pruefeSpeichernLaden(kette(kpruef::geraetBytes("caromel", [](qivvst::QivProcessor& g) {
              g.setCurrentProgram(1); // Stutter Roll
              g.setzeRohWert(2, -2.0f, false);
              g.holeKern()->extra("kurve", lane(3, 64, "0.625"));
              g.holeKern()->extra("kurve", lane(6, 8, "0.25"));
          })), 1,
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.5); });
}

TEST(CaromelKette, DamagedDeviceBytesAreSafe)
{
    kpruef::pruefeBeschaedigteBytes(kpruef::geraetBytes("caromel", [](qivvst::QivProcessor&) {}), kette,
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.05); });
}

} // namespace
