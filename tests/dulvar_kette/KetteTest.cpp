// Dulvar inside tarn512 as a DAW sees it: the built bundle restores a chain
// with the device and plays the plate in tune at 44100 and 48000 Hz.
#include "HostZustand.h"
#include "Host.h"
#include "Lader.h"
#include "Messung.h"
#include "PanthalZustand.h"
#include "PnthBau.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <memory>

namespace {

const std::string kBusName = "/qivtest_dulvar_" + std::to_string(::getpid());

class Umgebung : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Keep the devices off the machine's real bus.
        ::shm_unlink(kBusName.c_str());
        ::setenv("QIVVST_BUS_NAME", kBusName.c_str(), 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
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
        pruef::setzeGastZustand(*p, gespeichert.getData(), gespeichert.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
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
    const auto gut = dkette::geraeteZustand([](qivvst::QivProcessor& g) { g.setCurrentProgram(13); });
    auto p = lade(48000.0);
    ASSERT_NE(p, nullptr);
    juce::Random r(61);
    for (int runde = 0; runde < 40; ++runde) {
        auto b = gut;
        if (runde % 3 == 0) b.resize(size_t(r.nextInt(int(b.size()))));
        else
            for (int k = 0; k < 1 + runde % 7; ++k) b[size_t(r.nextInt(int(b.size())))] = uint8_t(r.nextInt(256));
        setze(*p, kette(b));
        const auto a = spiele(*p, 48000.0, 0.05, 60, 100);
        for (int k = 0; k < a.getNumChannels(); ++k)
            for (int i = 0; i < a.getNumSamples(); ++i) ASSERT_TRUE(std::isfinite(a.getSample(k, i)));
    }
}

} // namespace
