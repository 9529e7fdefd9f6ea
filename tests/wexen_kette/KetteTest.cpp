// Wexen inside tarn512 as a DAW sees it: the built bundle restores a chain
// with the device, drones at its defaults, plays keyed, takes Nimsel's audio
// as its input at several host rates, and saves and restores its values.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"
#include "PnthBau.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

KPRUEF_UMGEBUNG("wexen");

using kpruef::setze;

std::unique_ptr<juce::AudioPluginInstance> lade(double rate) { return kpruef::ladeTarn512(rate); }

using kpruef::eigene;

juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate, double sekunden,
                                std::vector<qivhost::Ereignis> ereignisse = {})
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(std::ceil(sekunden * rate / 512));
    lauf.ereignisse = std::move(ereignisse);
    return qivhost::spiele(p, lauf).audio;
}

// zeit counts samples from the start of the render. The uint8 picks JUCE's overload with
// velocities from 0 to 127; the float one expects 0 to 1.
qivhost::Ereignis taste(int64_t zeit, int note, bool an)
{
    qivhost::Ereignis e;
    e.zeit = zeit;
    e.midi = an ? juce::MidiMessage::noteOn(1, note, juce::uint8(100)) : juce::MidiMessage::noteOff(1, note);
    return e;
}

// Highest absolute sample of all channels in [von, bis), clipped to the buffer. An empty range
// gives 0, so a check for silence proves something only if its range lies inside the audio.
float spitze(const juce::AudioBuffer<float>& a, int von, int bis)
{
    float m = 0;
    for (int k = 0; k < a.getNumChannels(); ++k)
        for (int i = std::max(0, von); i < std::min(bis, a.getNumSamples()); ++i) m = std::max(m, std::fabs(a.getSample(k, i)));
    return m;
}

TEST(WexenKette, RestoredChainDronesAtItsDefaults)
{
    auto p = lade(48000.0);
    ASSERT_NE(p, nullptr);
    setze(*p, pruef::block({{"wexen", {}}}, 0, {0}, {0}));
    // Reading the state back first shows that the chain really holds the device before its sound
    // is judged.
    juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 1u);
    EXPECT_EQ(inhalt.saetze[0].id, "wexen");
    // No key is sent: the sound has to come from the defaults alone.
    const auto a = spiele(*p, 48000.0, 2.0);
    EXPECT_GT(spitze(a, 0, 9600), 0.001f); // above -60 dBFS within 0.2 s
    EXPECT_LE(spitze(a, 0, a.getNumSamples()), 1.0f);
}

TEST(WexenKette, KeyedModeSoundsOnlyWhileAKeyIsDown)
{
    auto p = lade(48000.0);
    ASSERT_NE(p, nullptr);
    setze(*p, pruef::block({{"wexen", {}}}, 0, {0}, {0}));
    auto par = eigene(*p);
    ASSERT_GT(par.size(), 30u);
    // The row is addressed by index, so its name is checked first; only the ending is compared, as
    // the host's name may carry a prefix.
    ASSERT_TRUE(par[29]->getName(100).endsWith("Play Mode")) << par[29]->getName(100);
    par[29]->setValueNotifyingHost(1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    // Down at 0.5 s and up at 1.5 s, in a render of 235 blocks (120320 samples), so the silence
    // check from sample 73600 covers real audio.
    const int an = 24000, aus = 72000;
    const auto a = spiele(*p, 48000.0, 2.5, {taste(an, 60, true), taste(aus, 60, false)});
    EXPECT_EQ(spitze(a, 0, an), 0.0f);
    EXPECT_GT(spitze(a, an, aus), 0.001f);
    // Silent again about 20 ms after the release (a chunk and a host block later at most).
    EXPECT_EQ(spitze(a, aus + 960 + 128 + 512, a.getNumSamples()), 0.0f);
    // Some signal must remain just after the release, so the key does not cut the sound off at
    // once.
    EXPECT_GT(spitze(a, aus, aus + 256), 0.0f);
}

class WexenRate : public ::testing::TestWithParam<double> {};

// Nimsel plays into Wexen, whose input is switched on by default.
TEST_P(WexenRate, TakesTheChainAudioAsInput)
{
    const double rate = GetParam();
    auto p = lade(rate);
    ASSERT_NE(p, nullptr);
    setze(*p, pruef::block({{"nimsel", {}}, {"wexen", {}}}, 1, {0, 1}, {0, 0}));
    const auto a = spiele(*p, rate, 1.5, {taste(0, 57, true)});
    // This has to come before the level checks: std::max(m, NaN) keeps m, so spitze would pass
    // over a NaN unnoticed.
    for (int k = 0; k < a.getNumChannels(); ++k)
        for (int i = 0; i < a.getNumSamples(); ++i) ASSERT_TRUE(std::isfinite(a.getSample(k, i)));
    EXPECT_GT(spitze(a, 0, a.getNumSamples()), 0.001f) << rate;
    EXPECT_LE(spitze(a, 0, a.getNumSamples()), 1.0f) << rate;
    // Without the chain audio the drone takes another course.
    auto q = lade(rate);
    ASSERT_NE(q, nullptr);
    setze(*q, pruef::block({{"wexen", {}}}, 0, {0}, {0}));
    // Same rate, length and key as before, so both buffers have equal size and can be compared
    // index by index.
    const auto b = spiele(*q, rate, 1.5, {taste(0, 57, true)});
    int anders = 0;
    for (int i = 0; i < a.getNumSamples(); ++i) anders += a.getSample(0, i) != b.getSample(0, i);
    // More than half of the samples must differ; a few stray differences do not count as an effect
    // of the input.
    EXPECT_GT(anders, a.getNumSamples() / 2) << rate;
}

INSTANTIATE_TEST_SUITE_P(Raten, WexenRate, ::testing::Values(44100.0, 48000.0, 96000.0));

TEST(WexenKette, SaveAndRestoreKeepTheValues)
{
    auto a = lade(48000.0);
    ASSERT_NE(a, nullptr);
    setze(*a, pruef::block({{"wexen", {}}}, 0, {0}, {0}));
    auto par = eigene(*a);
    // Pairs of row index and normalised host value (0 to 1).
    const std::vector<std::pair<int, float>> neu = {{2, 0.3f}, {4, 0.8f}, {22, 1.0f}, {29, 1.0f}};
    for (auto [i, v] : neu) par[size_t(i)]->setValueNotifyingHost(v);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    juce::MemoryBlock gespeichert = pruef::holeGastZustand(*a);

    auto b = lade(48000.0);
    ASSERT_NE(b, nullptr);
    setze(*b, gespeichert);
    auto parB = eigene(*b);
    // The loop indexes parB by the size of par, so unequal sizes must stop the test here.
    ASSERT_EQ(par.size(), parB.size());
    for (size_t i = 0; i < par.size(); ++i) {
        EXPECT_EQ(par[i]->getName(100), parB[i]->getName(100)) << i;
        EXPECT_FLOAT_EQ(par[i]->getValue(), parB[i]->getValue()) << i;
    }
    // Equality of the two instances would also hold if both had stayed at their defaults; this
    // ties the restored values to the ones that were set.
    for (auto [i, v] : neu) EXPECT_NEAR(parB[size_t(i)]->getValue(), v, 1e-3f) << i;
}

// A store command reaches the saved device state as the snapshot text, and
// a restored chain saves it again.
TEST(WexenKette, SavedStateCarriesTheSnapshotText)
{
    auto a = lade(48000.0);
    ASSERT_NE(a, nullptr);
    setze(*a, pruef::block({{"wexen", {}}}, 0, {0}, {0}));
    auto par = eigene(*a);
    ASSERT_TRUE(par[30]->getName(100).endsWith("Command")) << par[30]->getName(100);
    // Host values are normalised, so command 69 is divided by the row's top value, 16777215, to
    // arrive as 69 again.
    par[30]->setValueNotifyingHost(69.0f / 16777215.0f);
    // The command needs rendered audio before it shows in the state; 0.05 s become 5 blocks.
    spiele(*a, 48000.0, 0.05);
    juce::MemoryBlock m = pruef::holeGastZustand(*a);
    qivvst::PnthInhalt ia;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), ia));
    ASSERT_EQ(ia.saetze.size(), 1u);
    // Built with an explicit length, since nothing here promises a terminating zero in the
    // record's bytes.
    const std::string da((const char*)ia.saetze[0].daten, ia.saetze[0].groesse);
    EXPECT_NE(da.find("4:0.460000008,0.949999988,314,17"), std::string::npos);

    auto b = lade(48000.0);
    ASSERT_NE(b, nullptr);
    pruef::setzeGastZustand(*b, m.getData(), m.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    // Nothing was rendered on this instance, so the text must come straight from the restored
    // state.
    juce::MemoryBlock mb = pruef::holeGastZustand(*b);
    qivvst::PnthInhalt ib;
    ASSERT_TRUE(qivvst::liesPnth(mb.getData(), mb.getSize(), ib));
    ASSERT_EQ(ib.saetze.size(), 1u);
    const std::string db((const char*)ib.saetze[0].daten, ib.saetze[0].groesse);
    EXPECT_NE(db.find("4:0.460000008,0.949999988,314,17"), std::string::npos);
}

} // namespace
