// Dulvar inside tarn512 as a DAW sees it: the built bundle restores a chain
// with the device and plays the plate in tune at 44100 and 48000 Hz.
#include "KettenPruefstand.h"
#include "Messung.h"
#include "PanthalZustand.h"
#include "PnthBau.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

KPRUEF_UMGEBUNG("dulvar");

using kpruef::setze;

std::unique_ptr<juce::AudioPluginInstance> lade(double rate) { return kpruef::ladeTarn512(rate); }

pruef::Bytes kette(const std::vector<uint8_t>& geraet = {})
{
    return pruef::block({ { "dulvar", geraet } }, 0, { 0 }, { 0 });
}

juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate, double sekunden, int note, int staerke)
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(std::ceil(sekunden * rate / 512));
    qivhost::Ereignis e;
    e.zeit = 0;
    e.midi = juce::MidiMessage::noteOn(1, note, juce::uint8(staerke));
    lauf.ereignisse.push_back(e);
    return qivhost::spiele(p, lauf).audio;
}

class DulvarRate : public ::testing::TestWithParam<double> {};

// Every key strikes the same plate: with bloom off its lowest partial is
// "tune" (70 Hz) for a low and a middle key alike.
TEST_P(DulvarRate, RestoredChainStrikesOnePlateAtItsTune)
{
    const double rate = GetParam();
    auto p = lade(rate);
    ASSERT_NE(p, nullptr);
    setze(*p, kette(dkette::geraeteZustand([](qivvst::QivProcessor& g) { dkette::setze(g, "bloom", 0); })));
    juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 1u);
    EXPECT_EQ(inhalt.saetze[0].id, "dulvar");
    for (int note : {36, 60}) {
        setze(*p, kette(dkette::geraeteZustand([](qivvst::QivProcessor& g) { dkette::setze(g, "bloom", 0); })));
        const auto a = spiele(*p, rate, 3.0, note, 100);
        ASSERT_GT(a.getMagnitude(0, 0, a.getNumSamples()), 0.001f) << note;
        const double f = dkette::tiefsteSpitze(a, rate, 0.5, 3.0, 110);
        EXPECT_NEAR(plattentest::cent(f, 70.0), 0.0, 2.0) << "rate " << rate << " note " << note << " f " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Raten, DulvarRate, ::testing::Values(44100.0, 48000.0));

// The bloom stiffens the plate with the strike's amplitude: measured 2 to 4 s
// after a strike at velocity 40 the ring sits about 16 cents above 55 Hz
// (exactly 55 Hz with bloom off, see above).
TEST(DulvarKette, TempleGongRingsAt55Hz)
{
    auto p = lade(48000.0);
    ASSERT_NE(p, nullptr);
    setze(*p, kette(dkette::geraeteZustand([](qivvst::QivProcessor& g) { g.setCurrentProgram(0); })));
    const auto a = spiele(*p, 48000.0, 4.0, 48, 40);
    const double f = dkette::tiefsteSpitze(a, 48000.0, 2.0, 4.0, 90);
    EXPECT_GE(plattentest::cent(f, 55.0), 0.0) << f;
    EXPECT_LE(plattentest::cent(f, 55.0), 20.0) << f;
}

// Two fresh bundles restored from one saved chain render a note alike, down
// to the sample.
TEST(DulvarKette, TwoRestoredChainsRenderAlike)
{
    auto a = lade(48000.0);
    ASSERT_NE(a, nullptr);
    setze(*a, kette(dkette::geraeteZustand([](qivvst::QivProcessor& g) {
        g.setCurrentProgram(63); // "Human Hands": every strike varies
        dkette::setze(g, "eco", 1);
    })));
    juce::MemoryBlock gespeichert = pruef::holeGastZustand(*a);
    juce::AudioBuffer<float> aus[2];
    for (auto& x : aus) {
        auto p = lade(48000.0);
        ASSERT_NE(p, nullptr);
        setze(*p, gespeichert);
        x = spiele(*p, 48000.0, 1.0, 60, 100);
    }
    ASSERT_GT(aus[0].getMagnitude(0, 0, aus[0].getNumSamples()), 0.001f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < aus[0].getNumSamples(); ++i) ASSERT_EQ(aus[0].getSample(c, i), aus[1].getSample(c, i)) << i;
}

// Damaged device bytes inside a chain never crash the host; the chain keeps
// playing finite audio.
TEST(DulvarKette, DamagedDeviceBytesAreSafe)
{
    kpruef::pruefeBeschaedigteBytes(dkette::geraeteZustand([](qivvst::QivProcessor& g) { g.setCurrentProgram(13); }),
        [](const pruef::Bytes& b) { return kette(b); },
        [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.05, 60, 100); });
}

} // namespace
