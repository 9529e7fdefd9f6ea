// Nimsel inside tarn512 as a DAW sees it: the built bundle restores a chain
// with the device, plays in tune at 44100 and 48000 Hz, follows the reference
// pitch of a bus channel and saves and restores its sound.
#include "KettenPruefstand.h"
#include "Messung.h"
#include "PanthalZustand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

KPRUEF_UMGEBUNG("nimsel");

using kpruef::eigene;
using kpruef::setze;

std::unique_ptr<juce::AudioPluginInstance> lade(double rate) { return kpruef::ladeTarn512(rate); }

pruef::Bytes kette(const std::vector<uint8_t>& geraet = {})
{
    return pruef::block({ { "nimsel", geraet } }, 0, { 0 }, { 0 });
}

// Note 69 at velocity 100 from the first sample, `sekunden` long.
juce::AudioBuffer<float> spieleA4(juce::AudioPluginInstance& p, double rate, double sekunden = 1.0, int note = 69)
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(std::ceil(sekunden * rate / 512));
    qivhost::Ereignis e;
    e.zeit = 0;
    e.midi = juce::MidiMessage::noteOn(1, note, juce::uint8(100));
    lauf.ereignisse.push_back(e);
    lauf.eingang = [](juce::AudioBuffer<float>&, int64_t) { nkette::busAuffrischen(); };
    return qivhost::spiele(p, lauf).audio;
}

class NimselRate : public ::testing::TestWithParam<double> {};

TEST_P(NimselRate, RestoredChainPlaysA4At440Hz)
{
    const double rate = GetParam();
    nkette::busSchreiben(0);
    auto p = lade(rate);
    ASSERT_NE(p, nullptr);
    setze(*p, kette());
    juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 1u);
    EXPECT_EQ(inhalt.saetze[0].id, "nimsel");

    const auto a = spieleA4(*p, rate);
    ASSERT_GT(a.getMagnitude(0, 0, a.getNumSamples()), 0.01f);
    EXPECT_NEAR(nkette::cent(nkette::tonhoehe(a, rate, 440.0), 440.0), 0.0, 1.0) << rate;
}

// Key following: a live channel with A4 432 Hz retunes the device; with its
// follow switch off, or with no Maestrel writing, it stays at 440 Hz.
TEST_P(NimselRate, FollowsTheReferencePitchOfTheBus)
{
    const double rate = GetParam();
    struct Fall {
        const char* name;
        float a4;
        bool folgen;
        double erwartet;
    };
    for (const Fall& f : { Fall { "following 432", 432.0f, true, 432.0 }, Fall { "follow off", 432.0f, false, 440.0 },
                           Fall { "no writer", 0.0f, true, 440.0 } }) {
        nkette::busSchreiben(f.a4);
        auto p = lade(rate);
        ASSERT_NE(p, nullptr);
        setze(*p, kette(nkette::geraeteZustand([&](qivvst::QivProcessor& g) { g.setzeFolgeWert(f.folgen); })));
        const auto a = spieleA4(*p, rate);
        EXPECT_NEAR(nkette::cent(nkette::tonhoehe(a, rate, f.erwartet), f.erwartet), 0.0, 1.0) << f.name << " " << rate;
    }
    nkette::busSchreiben(0);
}

INSTANTIATE_TEST_SUITE_P(Raten, NimselRate, ::testing::Values(44100.0, 48000.0));

TEST(NimselKette, SaveAndRestoreKeepValuesAndSound)
{
    nkette::busSchreiben(0);
    auto a = lade(48000.0);
    ASSERT_NE(a, nullptr);
    setze(*a, kette());
    // Move a few of the device's proxied parameters away from their defaults:
    // block 0 holds its first 32 in the Slot rows, the next 16 in the Extra rows.
    auto par = eigene(*a);
    ASSERT_GT(par.size(), 384u);
    const std::vector<std::pair<int, float>> neu = { { 0, 0.3f }, { 5, 0.8f }, { 17, 0.15f }, { 259, 0.66f } };
    for (auto [i, v] : neu) par[size_t(i)]->setValueNotifyingHost(v);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    juce::MemoryBlock gespeichert = pruef::holeGastZustand(*a);

    auto b = lade(48000.0);
    ASSERT_NE(b, nullptr);
    setze(*b, gespeichert);
    auto parB = eigene(*b);
    ASSERT_EQ(par.size(), parB.size());
    for (size_t i = 0; i < 384; ++i) {
        EXPECT_EQ(par[i]->getName(100), parB[i]->getName(100)) << i;
        EXPECT_FLOAT_EQ(par[i]->getValue(), parB[i]->getValue()) << i;
    }
    for (auto [i, v] : neu) EXPECT_NEAR(parB[size_t(i)]->getValue(), v, 1e-3f) << i;

    // The device records carry the same bytes.
    qivvst::PnthInhalt ia, ib;
    juce::MemoryBlock mb = pruef::holeGastZustand(*b);
    ASSERT_TRUE(qivvst::liesPnth(gespeichert.getData(), gespeichert.getSize(), ia));
    ASSERT_TRUE(qivvst::liesPnth(mb.getData(), mb.getSize(), ib));
    ASSERT_EQ(ia.saetze.size(), 1u);
    ASSERT_EQ(ib.saetze.size(), 1u);
    EXPECT_EQ(std::string((const char*)ia.saetze[0].daten, ia.saetze[0].groesse),
              std::string((const char*)ib.saetze[0].daten, ib.saetze[0].groesse));

    const auto ta = spieleA4(*a, 48000.0, 0.5, 60);
    const auto tb = spieleA4(*b, 48000.0, 0.5, 60);
    ASSERT_GT(ta.getMagnitude(0, 0, ta.getNumSamples()), 0.001f);
    int anders = 0;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < ta.getNumSamples(); ++i)
            if (ta.getSample(k, i) != tb.getSample(k, i)) ++anders;
    EXPECT_EQ(anders, 0);
}

// Damaged device bytes inside a chain never crash the host; the device either
// restores or is left out, and the chain keeps playing.
TEST(NimselKette, DamagedDeviceBytesAreSafe)
{
    kpruef::pruefeBeschaedigteBytes(nkette::geraeteZustand([](qivvst::QivProcessor&) {}),
        [](const pruef::Bytes& b) { return kette(b); },
        [](juce::AudioPluginInstance& p) { return spieleA4(p, 48000.0, 0.05); }, 60);
}

} // namespace

namespace nkette {

qivvst::BusRaum* bus() { return kpruef::bus(); }

namespace {
float gA4 = 0.0f;
}

void busAuffrischen()
{
    if (gA4 > 0) busSchreiben(gA4);
}

void busSchreiben(float a4)
{
    gA4 = a4;
    kpruef::busGleichstufig(a4);
}

} // namespace nkette
