// Zephal inside tarn512 as a DAW sees it: its pole bends Nimsel's filter
// cutoff after it in the chain through the host's modulation path, and the
// release hands the parameter back to its own value. The logic thread runs
// on wall time, so every block is paced in real time.
#include "Geraete.h"
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

KPRUEF_UMGEBUNG("zephal");

struct Kopf final : juce::AudioPlayHead {
    double rate = 48000.0;
    int64_t probe = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying(true);
        p.setBpm(120.0);
        p.setTimeInSamples(probe);
        p.setPpqPosition(double(probe) / rate * 2.0);
        p.setTimeSignature(juce::AudioPlayHead::TimeSignature {});
        return p;
    }
};

juce::AudioBuffer<float> spieleEchtzeit(juce::AudioProcessor& p, double rate, double sekunden)
{
    Kopf kopf;
    kopf.rate = rate;
    p.setPlayHead(&kopf);
    const int block = 512;
    const int bloecke = int(std::ceil(sekunden * rate / block));
    const int kanaele = std::max({ 2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels() });
    juce::AudioBuffer<float> puffer(kanaele, block), aus(2, bloecke * block);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < bloecke; ++b) {
        puffer.clear();
        midi.clear();
        p.processBlock(puffer, midi);
        for (int c = 0; c < 2; ++c) aus.copyFrom(c, b * block, puffer, c, 0, block);
        kopf.probe += block;
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t((b + 1) * block * 1e6 / rate)));
    }
    p.setPlayHead(nullptr);
    return aus;
}

float pegel(const juce::AudioBuffer<float>& a, double von, double bis, double rate)
{
    const int s = int(von * rate), n = int((bis - von) * rate);
    return a.getRMSLevel(0, s, n);
}

TEST(ZephalKette, PoleBendsNimselsCutoffAndTheReleaseRestoresIt)
{
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    kpruef::setze(*p, pruef::block({ { "zephal", {} }, { "nimsel", {} } }, 0, { 0, 1 }, { 0, 0 }));
    const auto a = spieleEchtzeit(*p, 48000.0, 2.6);
    ASSERT_TRUE(kpruef::endlich(a));
    // The stand-in holds one note from its first cycle (about 0.4 s in) and
    // closes the filter with its pole for its first second.
    const float zu = pegel(a, 0.8, 1.2, 48000.0), offen = pegel(a, 2.0, 2.5, 48000.0);
    EXPECT_GT(offen, 1e-3f);
    EXPECT_GT(offen, 4.0f * zu) << zu << " " << offen;
}

TEST(ZephalKette, RowAtItsPlace)
{
    const auto* d = qivvst::modulDef("zephal");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Zephal");
    EXPECT_EQ(d->art, qivvst::ModulArt::midi);
    const auto& t = qivvst::modulListe();
    const auto platz = [&](const char* id) {
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i].id == id) return int(i);
        return -1;
    };
    EXPECT_GT(platz("zephal"), platz("hallorn"));
    EXPECT_LT(platz("zephal"), platz("mumbel"));
}

} // namespace
