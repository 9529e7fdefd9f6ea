// Gemmel inside tarn512 as a DAW sees it: the built bundle reports the
// device's latency at both rates, tunes note 69 to 440 Hz, plays every preset,
// and a saved project brings back the state text with its outlines.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"
#include "dev_gemmel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Runs the Gemmel device inside a loaded tarn512 instance and judges it by the audio that comes
// out. gemmelBytes() lets a callback adjust a device and returns its stored bytes, kette() wraps
// them in a block with that one device, setze() loads the block into the plugin and spieleNote()
// renders a note. Each test first writes an empty bus, since the device can take its scale from
// there.
KPRUEF_UMGEBUNG("gemmel");

using kpruef::setze;

pruef::Bytes kette(const pruef::Bytes& g) { return pruef::block({{"gemmel", g}}, 0, {0}, {0}); }

pruef::Bytes gemmelBytes(const std::function<void(qivvst::QivProcessor&)>& anpassen)
{
    return kpruef::geraetBytes("gemmel", anpassen);
}

// Correlates the first channel with a cosine and a sine under a Hann window; taking the length of
// the pair makes the result independent of the note's phase.
double betrag(const juce::AudioBuffer<float>& a, int von, double f, double rate)
{
    double re = 0, im = 0;
    const int n = a.getNumSamples() - von;
    for (int i = 0; i < n; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
        const double x = h * a.getSample(0, von + i);
        re += x * std::cos(2 * M_PI * f * i / rate);
        im -= x * std::sin(2 * M_PI * f * i / rate);
    }
    return std::hypot(re, im);
}

// Strongest frequency within ±10 cents of `ziel`, on a grid of 0.05 cent.
double tonhoehe(const juce::AudioBuffer<float>& a, double rate, double ziel)
{
    double best = ziel, wert = -1;
    for (double c = -10; c <= 10; c += 0.05) {
        const double f = ziel * std::pow(2.0, c / 1200);
        // Skips the first quarter second, 12000 samples at 48 kHz, to keep the onset out of the
        // measurement.
        const double m = betrag(a, int(rate / 4), f, rate);
        if (m > wert) {
            wert = m;
            best = f;
        }
    }
    return best;
}

TEST(GemmelKette, LatencyAndTuningAtBothRates)
{
    kpruef::busSchreiben({}, false);
    for (double rate : {48000.0, 44100.0}) {
        auto g = kpruef::neuesGeraet("gemmel");
        ASSERT_NE(g, nullptr);
        g->setPlayConfigDetails(0, 2, rate, 512);
        g->prepareToPlay(rate, 512);
        // The 32 samples count at 48 kHz: at 44.1 kHz they become 29.4, rounded up to 30, plus the
        // rate converter's own delay. At 48 kHz the total must stay 32, so the converter may add
        // nothing.
        const int soll = int(std::ceil(32 * rate / 48000.0)) + g->umsetzerLatenz();
        EXPECT_EQ(g->getLatencySamples(), soll) << rate;
        if (rate == 48000.0) {
            EXPECT_EQ(soll, 32);
        }

        auto p = kpruef::ladeTarn512(rate);
        ASSERT_NE(p, nullptr);
        setze(*p, kette(gemmelBytes([](qivvst::QivProcessor&) {})));
        EXPECT_EQ(p->getLatencySamples(), soll) << rate;
        const auto a = kpruef::spieleNote(*p, rate, 1.0, 69, 100);
        // Must precede the pitch check, because tonhoehe() returns a frequency near the target
        // even for silence.
        ASSERT_GT(a.getMagnitude(0, 0, a.getNumSamples()), 0.01f);
        EXPECT_LE(a.getMagnitude(0, 0, a.getNumSamples()), 1.0f);
        EXPECT_NEAR(1200 * std::log2(tonhoehe(a, rate, 440.0) / 440.0), 0, 1.0) << rate;
    }
}

TEST(GemmelKette, EveryPresetPlaysThroughTheBundle)
{
    kpruef::busSchreiben({}, false);
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 24; ++i) {
        // The same plugin instance takes the presets one after another, so each load replaces a
        // device that has already played.
        setze(*p, kette(gemmelBytes([i](qivvst::QivProcessor& g) { g.setCurrentProgram(i); })));
        const auto a = kpruef::spieleNote(*p, 48000.0, 0.4, 60, 100);
        EXPECT_TRUE(kpruef::endlich(a)) << i;
        EXPECT_GT(a.getRMSLevel(0, 0, a.getNumSamples()), 1e-3f) << i;
        EXPECT_LE(a.getMagnitude(0, 0, a.getNumSamples()), 1.0f) << i;
    }
}

TEST(GemmelKette, SaveAndRestoreKeepStateTextAndOutlines)
{
    kpruef::busSchreiben({}, false);
    std::string text;
    const auto bytes = gemmelBytes([&text](qivvst::QivProcessor& g) {
        g.setCurrentProgram(5);
        g.setzeRohWert(0, 35.0f, false);
        g.setzeRohWert(7, 3.0f, false);
        // Comes after the program change, because a preset brings its own outlines and would
        // overwrite this one.
        g.holeKern()->extra("kurve", "1:0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.25");
        text = g.holeKern()->zustand();
    });
    // 0.5 and 0.25 are exact in binary, so the state text shows them just as typed.
    ASSERT_NE(text.find("0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.25"), std::string::npos);
    // Built from iterators so that zero bytes in the block do not end the string before the
    // search.
    const std::string imBlock(bytes.begin(), bytes.end());
    EXPECT_NE(imBlock.find(text), std::string::npos);
    kpruef::pruefeSpeichernLaden(kette(bytes), 0,
        [](juce::AudioPluginInstance& p) { return kpruef::spieleNote(p, 48000.0, 0.5, 60, 100); });
}

TEST(GemmelKette, DamagedDeviceBytesAreSafe)
{
    kpruef::busSchreiben({}, false);
    // Bytes and wrapper go in separately, so a chain block can be built around changed device
    // bytes.
    kpruef::pruefeBeschaedigteBytes(gemmelBytes([](qivvst::QivProcessor&) {}), kette,
        [](juce::AudioPluginInstance& p) { return kpruef::spieleNote(p, 48000.0, 0.05); });
}

} // namespace
