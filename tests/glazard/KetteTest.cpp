// Glazard inside tarn512 as a DAW sees it: the built bundle restores a chain
// of Nimsel into Glazard, reports the device's latency, and saves and
// restores its values, drawn curves and sound.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

KPRUEF_UMGEBUNG("glazard");

using kpruef::setze;

pruef::Bytes glazardBytes(const std::function<void(qivvst::QivProcessor&)>& anpassen)
{
    return kpruef::geraetBytes("glazard", anpassen);
}

// Nimsel (block 0) plays into Glazard (block 1).
pruef::Bytes kette(const pruef::Bytes& g)
{
    return pruef::block({ { "nimsel", {} }, { "glazard", g } }, 1, { 0, 1 }, { 0, 0 });
}

juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate, double sekunden)
{
    return kpruef::spieleNote(p, rate, sekunden, 60, 110, 0.4);
}

TEST(GlazardKette, RestoredChainReportsTheLatencyAndSounds)
{
    kpruef::busSchreiben({}, false);
    for (double rate : {48000.0, 44100.0}) {
        auto p = kpruef::ladeTarn512(rate);
        ASSERT_NE(p, nullptr);
        setze(*p, kette(glazardBytes([](qivvst::QivProcessor&) {})));
        juce::MemoryBlock m = pruef::holeGastZustand(*p);
        qivvst::PnthInhalt inhalt;
        ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
        ASSERT_EQ(inhalt.saetze.size(), 2u);
        EXPECT_EQ(inhalt.saetze[1].id, "glazard");

        // The same chain with a device of no latency gives what the host adds itself.
        auto q = kpruef::ladeTarn512(rate);
        setze(*q, pruef::block({ { "nimsel", {} }, { "stripel", {} } }, 1, { 0, 1 }, { 0, 0 }));
        const int eigen = int(std::ceil(4160.0 * rate / 48000.0));
        EXPECT_EQ(p->getLatencySamples(), q->getLatencySamples() + eigen) << rate;
        if (rate == 48000.0) {
            EXPECT_EQ(p->getLatencySamples(), 4160);
        }

        const auto a = spiele(*p, rate, 1.0);
        EXPECT_GT(a.getMagnitude(0, 0, a.getNumSamples()), 1e-3f) << rate;
        EXPECT_TRUE(kpruef::endlich(a));
    }
}

// Rising Echo reads the drawn Time curve; a redrawn one must come back.
TEST(GlazardKette, SaveAndRestoreKeepValuesCurvesAndSound)
{
    kpruef::busSchreiben({}, false);
    kpruef::pruefeSpeichernLaden(kette(glazardBytes([](qivvst::QivProcessor& g) {
              g.setCurrentProgram(7);
              std::string w = "0:";
              for (int j = 0; j < 64; ++j) w += (j ? "," : "") + std::to_string(0.05 + 0.9 * ((j * 7) % 64) / 63.0);
              g.holeKern()->extra("kurve", w);
              g.setzeRohWert(21, 1.5f, false);  // tilt
          })), 1,
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.6); });
}

TEST(GlazardKette, DamagedDeviceBytesAreSafe)
{
    kpruef::pruefeBeschaedigteBytes(glazardBytes([](qivvst::QivProcessor&) {}), kette,
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.05); }, 12);
}

} // namespace
