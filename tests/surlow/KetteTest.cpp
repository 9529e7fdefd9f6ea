// Surlow inside tarn512 as a DAW sees it: the built bundle restores a chain
// with the device, plays in tune at 44100 and 48000 Hz, saves and restores
// its sound, and shows the device's macro slots under their own names.
#include "KettenPruefstand.h"
#include "Messung.h"
#include "PanthalZustand.h"
#include "Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

KPRUEF_UMGEBUNG("surlow");

using kpruef::eigene;
using kpruef::setze;

// A fresh device's host block, after `anpassen`.
pruef::Bytes geraet(const std::function<void(murv::Processor&)>& anpassen = {})
{
    murv::Processor p(nullptr);
    if (anpassen) anpassen(p);
    juce::MemoryBlock m;
    p.getStateInformation(m);
    return pruef::Bytes((const uint8_t*)m.getData(), (const uint8_t*)m.getData() + m.getSize());
}

pruef::Bytes kette(const pruef::Bytes& g) { return pruef::block({{"surlow", g}}, 0, {0}, {0}); }

juce::AudioBuffer<float> a4(juce::AudioPluginInstance& p, double rate)
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(std::ceil(1.0 * rate / 512));
    qivhost::Ereignis e;
    e.zeit = 0;
    e.midi = juce::MidiMessage::noteOn(1, 69, juce::uint8(100));
    lauf.ereignisse.push_back(e);
    lauf.eingang = [](juce::AudioBuffer<float>&, int64_t) { kpruef::busGleichstufig(440.0f); };
    return qivhost::spiele(p, lauf).audio;
}

class SurlowRate : public ::testing::TestWithParam<double> {};

TEST_P(SurlowRate, RestoredChainPlaysA4At440Hz)
{
    const double rate = GetParam();
    kpruef::busGleichstufig(440.0f);
    auto p = kpruef::ladeTarn512(rate);
    ASSERT_NE(p, nullptr);
    setze(*p, kette(geraet()));
    const juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 1u);
    EXPECT_EQ(inhalt.saetze[0].id, "surlow");
    const auto a = a4(*p, rate);
    ASSERT_TRUE(kpruef::endlich(a));
    ASSERT_GT(a.getMagnitude(0, 0, a.getNumSamples()), 0.01f);
    EXPECT_NEAR(nkette::cent(nkette::tonhoehe(a, rate, 440.0), 440.0), 0.0, 1.0) << rate;
}

INSTANTIATE_TEST_SUITE_P(Raten, SurlowRate, ::testing::Values(44100.0, 48000.0));

TEST(SurlowKette, SaveAndRestoreGiveTheSameValuesAndSound)
{
    kpruef::busGleichstufig(440.0f);
    const auto g = geraet([](murv::Processor& p) {
        p.setCurrentProgram(4);
        p.set(30 + murv::kSystemA, 0.02f);  // a.amp.attack
    });
    kpruef::pruefeSpeichernLaden(kette(g), 0, [](juce::AudioPluginInstance& p) {
        return kpruef::spieleNote(p, 48000.0, 0.6, 64, 110, 0.3);
    });
}

TEST(SurlowKette, MacroSlotsShowTheTableLabels)
{
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    setze(*p, kette(geraet()));
    const auto par = eigene(*p);
    ASSERT_GE(par.size(), 384u);
    for (int b = 0; b < 48; ++b) {
        const int h = b < 32 ? b : 256 + (b - 32);
        EXPECT_EQ(par[(size_t)h]->getName(200), juce::String("M1 Surlow ") + murv::kPanthalRegler[b].label) << b;
    }
    EXPECT_EQ(par[13]->getName(200), "M1 Surlow Master");
    EXPECT_EQ(par[256 + 15]->getName(200), "M1 Surlow B Reverb Send");

    // A host change moves the device's parameter: its saved state shows it.
    par[13]->setValueNotifyingHost(0.125f);
    const juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 1u);
    const auto baum = juce::ValueTree::readFromData(inhalt.saetze[0].daten, inhalt.saetze[0].groesse);
    murv::Processor q(nullptr);
    auto* gain = q.tree().getParameter("master.gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_NEAR((double)baum.getChildWithName("Parameters").getProperty("master.gain"),
                gain->convertFrom0to1(0.125f), 1e-4);
}

// Damaged device bytes inside a chain never give a crash or a non-finite sample.
TEST(SurlowKette, DamagedBytesStayHarmless)
{
    kpruef::pruefeBeschaedigteBytes(geraet(), kette, [](juce::AudioPluginInstance& p) {
        return kpruef::spieleNote(p, 48000.0, 0.2, 60);
    }, 24);
}

} // namespace
