// Tinctor inside tarn512 as a DAW sees it: the built bundle restores a chain
// of Nimsel into Tinctor, reports no latency with Reso and the Snap frames'
// latency with Snap, and saves and restores its values, lanes and sound.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

KPRUEF_UMGEBUNG("tinctor");

using kpruef::setze;

pruef::Bytes tinctorBytes(const std::function<void(qivvst::QivProcessor&)>& anpassen)
{
    return kpruef::geraetBytes("tinctor", anpassen);
}

// Nimsel (block 0) plays into Tinctor (block 1).
pruef::Bytes kette(const pruef::Bytes& t)
{
    return pruef::block({ { "nimsel", {} }, { "tinctor", t } }, 1, { 0, 1 }, { 0, 0 });
}

juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate, double sekunden)
{
    return kpruef::spieleNote(p, rate, sekunden, 60, 110, 0.4);
}

TEST(TinctorKette, LatencyFollowsTheEngineAndTheChainSounds)
{
    kpruef::busSchreiben({}, false);
    for (double rate : {48000.0, 44100.0}) {
        // The same chain with a device of no latency gives what the host adds itself.
        auto q = kpruef::ladeTarn512(rate);
        ASSERT_NE(q, nullptr);
        setze(*q, pruef::block({ { "nimsel", {} }, { "stripel", {} } }, 1, { 0, 1 }, { 0, 0 }));

        auto p = kpruef::ladeTarn512(rate);
        ASSERT_NE(p, nullptr);
        setze(*p, kette(tinctorBytes([](qivvst::QivProcessor&) {})));
        juce::MemoryBlock m = pruef::holeGastZustand(*p);
        qivvst::PnthInhalt inhalt;
        ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
        ASSERT_EQ(inhalt.saetze.size(), 2u);
        EXPECT_EQ(inhalt.saetze[1].id, "tinctor");
        EXPECT_EQ(p->getLatencySamples(), q->getLatencySamples()) << rate;
        const auto a = spiele(*p, rate, 0.8);
        EXPECT_GT(a.getMagnitude(0, 0, a.getNumSamples()), 1e-3f) << rate;
        EXPECT_LE(a.getMagnitude(0, a.getNumSamples()), 0.9885532f) << rate;
        EXPECT_TRUE(kpruef::endlich(a));
        const int eigen = int(std::ceil(1919.0 * rate / 48000.0));

        // The engine switched to Snap through the host: block 1's slot row 6.
        auto par = kpruef::eigene(*p);
        ASSERT_GT(par.size(), 38u);
        EXPECT_TRUE(par[32 + 6]->getName(100).contains("Engine")) << par[32 + 6]->getName(100);
        par[32 + 6]->setValueNotifyingHost(1.0f);
        spiele(*p, rate, 0.2);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        spiele(*p, rate, 0.05);
        EXPECT_EQ(p->getLatencySamples(), q->getLatencySamples() + eigen) << rate;

        // Engine switched to Snap: the frames' 1919 samples at the host rate on top.
        auto s = kpruef::ladeTarn512(rate);
        setze(*s, kette(tinctorBytes([](qivvst::QivProcessor& g) { g.setzeRohWert(6, 3.0f, false); })));
        const auto b = spiele(*s, rate, 0.8);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        EXPECT_EQ(s->getLatencySamples(), q->getLatencySamples() + eigen) << rate;
        if (rate == 48000.0) {
            EXPECT_EQ(s->getLatencySamples(), 1919);
        }
        EXPECT_GT(b.getMagnitude(0, 0, b.getNumSamples()), 1e-3f) << rate;
        EXPECT_TRUE(kpruef::endlich(b));
    }
}

// Drawn lanes steering the chord and the bass come back with the project.
TEST(TinctorKette, SaveAndRestoreKeepValuesLanesAndSound)
{
    kpruef::busSchreiben({}, false);
    kpruef::pruefeSpeichernLaden(kette(tinctorBytes([](qivvst::QivProcessor& g) {
              g.setCurrentProgram(1);  // Neon Choir
              g.holeKern()->extra("vox", "0,2,4,-99,7,-2,3,1,0,0,0,0,0,0,0,5");
              g.holeKern()->extra("bass", "0 -7 -99 4 2 2 2 2 1 1 1 1 0 0 0 -3");
              g.setzeRohWert(33, 1.0f, false);  // vox lane on
              g.setzeRohWert(34, 1.0f, false);  // bass lane on
              g.setzeRohWert(35, 0.0f, false);  // sixteenth steps
          })), 1,
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.6); });

    // The lanes themselves survive in the device's bytes.
    const auto b = tinctorBytes([](qivvst::QivProcessor& g) {
        g.holeKern()->extra("vox", "0,2,4,-99,7,-2,3,1,0,0,0,0,0,0,0,5");
    });
    auto g = kpruef::neuesGeraet("tinctor");
    g->setStateInformation(b.data(), int(b.size()));
    EXPECT_EQ(g->holeKern()->zustand().substr(0, 30), "tinctor1;0,2,4,-99,7,-2,3,1,0,");
}

TEST(TinctorKette, DamagedDeviceBytesAreSafe)
{
    kpruef::pruefeBeschaedigteBytes(tinctorBytes([](qivvst::QivProcessor& g) {
            g.holeKern()->extra("vox", "0,2,4,-99,7,-2,3,1,0,0,0,0,0,0,0,5");
        }), kette,
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.05); }, 12);
}

} // namespace
