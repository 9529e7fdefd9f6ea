// Nimsel inside tarn512 as a DAW sees it: the built bundle restores a chain
// with the device, plays in tune at 44100 and 48000 Hz, follows the reference
// pitch of a bus channel and saves and restores its sound.
#include "HostZustand.h"
#include "Host.h"
#include "Lader.h"
#include "Messung.h"
#include "PanthalZustand.h"
#include "PnthBau.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

const std::string kBusName = "/qivtest_nimsel_" + std::to_string(::getpid());
qivvst::BusRaum* gBus = nullptr;

class Umgebung : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Before any device maps the bus: each image maps it once.
        ::shm_unlink(kBusName.c_str());
        ::setenv("QIVVST_BUS_NAME", kBusName.c_str(), 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        gBus = qivvst::busAbbilden(kBusName.c_str());
    }
    void TearDown() override
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        if (gBus != nullptr) qivvst::busFreigeben(gBus);
        juce.reset();
        ::shm_unlink(kBusName.c_str());
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
[[maybe_unused]] const auto* const umgebung = ::testing::AddGlobalTestEnvironment(new Umgebung);

std::unique_ptr<juce::AudioPluginInstance> lade(double rate, int block = 512)
{
    const auto pfad = qivhost::bundlePfad(TARN512_ARTEFAKTE, "tarn512");
    juce::String fehler;
    auto p = qivhost::ladeBundle(pfad.getFullPathName(), rate, block, fehler);
    EXPECT_NE(p, nullptr) << fehler;
    if (p != nullptr) {
        p->setPlayConfigDetails(0, 2, rate, block);
        p->prepareToPlay(rate, block);
    }
    return p;
}

void setze(juce::AudioPluginInstance& p, const pruef::Bytes& b)
{
    pruef::setzeGastZustand(p, b.data(), b.size());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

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

std::vector<juce::AudioProcessorParameter*> eigene(juce::AudioPluginInstance& p)
{
    std::vector<juce::AudioProcessorParameter*> v;
    for (auto* x : p.getParameters())
        if (!x->getName(100).startsWith("MIDI CC")) v.push_back(x);
    return v;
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
    pruef::setzeGastZustand(*b, gespeichert.getData(), gespeichert.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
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
    auto gut = nkette::geraeteZustand([](qivvst::QivProcessor&) {});
    auto p = lade(48000.0);
    ASSERT_NE(p, nullptr);
    juce::Random r(15);
    for (int runde = 0; runde < 60; ++runde) {
        auto b = gut;
        if (runde % 3 == 0) b.resize(size_t(r.nextInt(int(b.size()))));
        else
            for (int k = 0; k < 1 + runde % 7; ++k) b[size_t(r.nextInt(int(b.size())))] = uint8_t(r.nextInt(256));
        setze(*p, kette(b));
        const auto a = spieleA4(*p, 48000.0, 0.05);
        for (int k = 0; k < a.getNumChannels(); ++k)
            for (int i = 0; i < a.getNumSamples(); ++i) ASSERT_TRUE(std::isfinite(a.getSample(k, i)));
    }
}

} // namespace

namespace nkette {

qivvst::BusRaum* bus() { return gBus; }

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
    if (gBus == nullptr) return;
    qivvst::BusKanal k;
    std::memset(&k, 0, sizeof k);
    k.a4 = a4 > 0 ? a4 : 440.0f;
    k.basis.stufen = 12;
    k.basis.periode = 1200.0f;
    for (int i = 0; i < 12; ++i) k.basis.cents[i] = float(100 * i);
    k.herzschlag = a4 > 0 ? qivvst::busJetztMs() : 0;
    qivvst::busSchreiben(gBus->kanal[0], k);
}

} // namespace nkette
