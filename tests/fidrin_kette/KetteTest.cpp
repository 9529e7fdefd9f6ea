// Fidrin inside tarn512 as a DAW sees it: the built bundle restores a chain
// with the device on a program and its own corners, plays it, and a saved
// project plays sample for sample the same again.
#include "Geraete.h"
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

KPRUEF_UMGEBUNG("fidrin");

using kpruef::setze;

// Channel A live in equal temperament at this A4 (0: stale); kept fresh while playing.
float gA4 = 0;
void busSchreiben(float a4)
{
    gA4 = a4;
    kpruef::busGleichstufig(a4);
}

std::unique_ptr<juce::AudioPluginInstance> lade(double rate) { return kpruef::ladeTarn512(rate); }

// The state block of a Fidrin device built by the table row, on `programm`
// (-1: fresh).
std::vector<uint8_t> geraeteZustand(int programm)
{
    auto roh = qivvst::modulDef("fidrin")->fabrik();
    auto& p = dynamic_cast<qivvst::QivProcessor&>(*roh);
    p.setPlayConfigDetails(0, 2, 48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    if (programm >= 0) {
        p.setCurrentProgram(programm);
        p.holeKern()->extra("uizustand", "{\"v\":1,\"ecke\":[[1,1,1,1,1],[0,0,0,0,0],[1,0,1,0,1],[0,1,0,1,0]],\"sperre\":0,\"reiter\":0}");
    }
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    p.processBlock(b, m);
    juce::MemoryBlock z;
    p.getStateInformation(z);
    return {(const uint8_t*)z.getData(), (const uint8_t*)z.getData() + z.getSize()};
}

juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate, double sekunden, int note)
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(std::ceil(sekunden * rate / 512));
    qivhost::Ereignis e;
    // at sample 0: the first block after a restore silenced the chain
    e.zeit = 0;
    e.midi = juce::MidiMessage::noteOn(1, note, juce::uint8(100));
    lauf.ereignisse.push_back(e);
    lauf.eingang = [](juce::AudioBuffer<float>&, int64_t) {
        if (gA4 > 0) busSchreiben(gA4);
    };
    return qivhost::spiele(p, lauf).audio;
}

TEST(FidrinKette, ProgrammSpieltUndKommtGesichertWieder)
{
    busSchreiben(0);
    auto a = lade(48000.0);
    ASSERT_NE(a, nullptr);
    setze(*a, pruef::block({{"fidrin", geraeteZustand(9)}}, 0, {0}, {0}));
    const auto erst = spiele(*a, 48000.0, 0.5, 48);
    ASSERT_GT(erst.getMagnitude(0, 0, erst.getNumSamples()), 0.01f);
    EXPECT_LE(erst.getMagnitude(0, 0, erst.getNumSamples()), 1.0f);
    const juce::MemoryBlock gespeichert = pruef::holeGastZustand(*a);

    auto b = lade(48000.0);
    ASSERT_NE(b, nullptr);
    setze(*b, gespeichert);
    // the same chain set afresh, and one with a fresh device
    auto d = lade(48000.0);
    setze(*d, pruef::block({{"fidrin", geraeteZustand(9)}}, 0, {0}, {0}));
    auto c = lade(48000.0);
    setze(*c, pruef::block({{"fidrin", geraeteZustand(-1)}}, 0, {0}, {0}));
    const auto tb = spiele(*b, 48000.0, 0.5, 60), td = spiele(*d, 48000.0, 0.5, 60), tc = spiele(*c, 48000.0, 0.5, 60);
    ASSERT_GT(tb.getMagnitude(0, 0, tb.getNumSamples()), 0.01f);
    int anders = 0, andersFrisch = 0;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < tb.getNumSamples(); ++i) {
            anders += tb.getSample(k, i) != td.getSample(k, i);
            andersFrisch += tb.getSample(k, i) != tc.getSample(k, i);
        }
    EXPECT_EQ(anders, 0);
    EXPECT_GT(andersFrisch, 1000); // a fresh device plays its defaults
}

} // namespace
