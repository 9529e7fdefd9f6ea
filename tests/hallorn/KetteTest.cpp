// Hallorn inside tarn512 as a DAW sees it: the built bundle restores a chain
// of Nimsel into Hallorn at 44100 and 48000 Hz, shows the device's rows, and
// saves and restores its values and sound.
#include "Geraete.h"
#include "Host.h"
#include "HostZustand.h"
#include "Lader.h"
#include "PanthalZustand.h"
#include "PnthBau.h"
#include "QivProcessor.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

const std::string kBusName = "/qivtest_hallorn_" + std::to_string(::getpid());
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

} // namespace

namespace hnkette {

void busSchreiben(const std::vector<float>& cents, bool lebendig, float a4, int grundton)
{
    if (gBus == nullptr) return;
    qivvst::BusKanal k;
    std::memset(&k, 0, sizeof k);
    k.a4 = a4;
    k.basis.grundton = grundton;
    k.basis.stufen = int32_t(cents.size());
    k.basis.periode = 1200.0f;
    for (size_t i = 0; i < cents.size(); ++i) k.basis.cents[i] = cents[i];
    k.herzschlag = lebendig ? qivvst::busJetztMs() : 0;
    qivvst::busSchreiben(gBus->kanal[0], k);
}

std::unique_ptr<qivvst::QivProcessor> neuesGeraet()
{
    const qivvst::ModulDef* d = qivvst::modulDef("hallorn");
    if (d == nullptr) return nullptr;
    auto p = d->fabrik();
    auto* q = dynamic_cast<qivvst::QivProcessor*>(p.get());
    if (q == nullptr) return nullptr;
    p.release();
    return std::unique_ptr<qivvst::QivProcessor>(q);
}

} // namespace hnkette

namespace {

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

// Hallorn's device bytes after `anpassen`.
pruef::Bytes hallornBytes(const std::function<void(qivvst::QivProcessor&)>& anpassen)
{
    auto p = hnkette::neuesGeraet();
    if (p == nullptr) return {};
    anpassen(*p);
    juce::MemoryBlock m;
    p->getStateInformation(m);
    return { (const uint8_t*)m.getData(), (const uint8_t*)m.getData() + m.getSize() };
}

// Nimsel (block 0) plays into Hallorn (block 1).
pruef::Bytes kette(const pruef::Bytes& hallorn)
{
    return pruef::block({ { "nimsel", {} }, { "hallorn", hallorn } }, 1, { 0, 1 }, { 0, 0 });
}

// A short note, then the tail.
juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate, double sekunden)
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(std::ceil(sekunden * rate / 512));
    qivhost::Ereignis an;
    an.zeit = 0;
    an.midi = juce::MidiMessage::noteOn(1, 60, juce::uint8(110));
    qivhost::Ereignis aus;
    aus.zeit = int64_t(0.05 * rate);
    aus.midi = juce::MidiMessage::noteOff(1, 60);
    lauf.ereignisse = { an, aus };
    return qivhost::spiele(p, lauf).audio;
}

std::vector<juce::AudioProcessorParameter*> eigene(juce::AudioPluginInstance& p)
{
    std::vector<juce::AudioProcessorParameter*> v;
    for (auto* x : p.getParameters())
        if (!x->getName(100).startsWith("MIDI CC")) v.push_back(x);
    return v;
}

class HallornRate : public ::testing::TestWithParam<double> {};

// Block 1's proxies carry the device's rows: the first 31 of its 43 in the
// slot rows, Root and the Maestrel channel among the extras; the bodies ring
// on after the note.
TEST_P(HallornRate, RestoredChainShowsTheRowsAndRingsOn)
{
    const double rate = GetParam();
    hnkette::busSchreiben({}, false, 440.0f, 0);
    auto p = lade(rate);
    ASSERT_NE(p, nullptr);
    setze(*p, kette(hallornBytes([](qivvst::QivProcessor& g) { g.setzeRohWert(41, 100.0f, false);
              g.setzeRohWert(20, 3000.0f, false); })));
    juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 2u);
    EXPECT_EQ(inhalt.saetze[1].id, "hallorn");

    auto par = eigene(*p);
    ASSERT_GT(par.size(), 384u);
    // Block 1: Slot rows 32..63, Extra rows 256 + 16 .. 256 + 31.
    auto g = hnkette::neuesGeraet();
    for (int i = 0; i < 32; ++i) {
        const juce::String soll = juce::String(g->holeKern()->param(i)->name);
        EXPECT_TRUE(par[size_t(32 + i)]->getName(100).contains(soll)) << i << " " << par[size_t(32 + i)]->getName(100);
    }
    // Extra rows 256 + 16 on: the other 11 rows, then Follow, Root and the channel.
    for (int i = 0; i < 14; ++i) {
        const juce::String soll = i < 11 ? juce::String(g->holeKern()->param(32 + i)->name)
                                         : juce::String(i == 11 ? "Follow" : i == 12 ? "Root" : "Maestrel Channel");
        EXPECT_TRUE(par[size_t(256 + 16 + i)]->getName(100).contains(soll)) << i << " " << par[size_t(256 + 16 + i)]->getName(100);
    }

    const auto a = spiele(*p, rate, 1.5);
    // After the note and Nimsel's release: the bodies at mix 100 still ring.
    const int spaet = int(1.0 * rate);
    EXPECT_GT(a.getMagnitude(0, spaet, a.getNumSamples() - spaet), 1e-4f) << rate;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < a.getNumSamples(); ++i) ASSERT_TRUE(std::isfinite(a.getSample(k, i)));
}

INSTANTIATE_TEST_SUITE_P(Raten, HallornRate, ::testing::Values(44100.0, 48000.0));

TEST(HallornKette, SaveAndRestoreKeepValuesAndSound)
{
    hnkette::busSchreiben({}, false, 440.0f, 0);
    auto a = lade(48000.0);
    ASSERT_NE(a, nullptr);
    setze(*a, kette(hallornBytes([](qivvst::QivProcessor& g) {
              g.setCurrentProgram(5);
              g.setzeRohWert(35, 2.0f, false); // grid trigger
              g.setzeRohWert(29, 2.0f, false);
          })));
    juce::MemoryBlock gespeichert = pruef::holeGastZustand(*a);

    auto b = lade(48000.0);
    ASSERT_NE(b, nullptr);
    pruef::setzeGastZustand(*b, gespeichert.getData(), gespeichert.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    auto pa = eigene(*a), pb = eigene(*b);
    ASSERT_EQ(pa.size(), pb.size());
    for (size_t i = 0; i < 384; ++i) EXPECT_FLOAT_EQ(pa[i]->getValue(), pb[i]->getValue()) << i;

    qivvst::PnthInhalt ia, ib;
    juce::MemoryBlock mb = pruef::holeGastZustand(*b);
    ASSERT_TRUE(qivvst::liesPnth(gespeichert.getData(), gespeichert.getSize(), ia));
    ASSERT_TRUE(qivvst::liesPnth(mb.getData(), mb.getSize(), ib));
    ASSERT_EQ(ib.saetze.size(), 2u);
    EXPECT_EQ(std::string((const char*)ia.saetze[1].daten, ia.saetze[1].groesse),
              std::string((const char*)ib.saetze[1].daten, ib.saetze[1].groesse));

    // Both fresh from their restore: the same note renders the same samples.
    auto c = lade(48000.0);
    ASSERT_NE(c, nullptr);
    pruef::setzeGastZustand(*c, gespeichert.getData(), gespeichert.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    const auto tb = spiele(*b, 48000.0, 0.6);
    const auto tc = spiele(*c, 48000.0, 0.6);
    ASSERT_GT(tb.getMagnitude(0, 0, tb.getNumSamples()), 0.001f);
    int anders = 0;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < tb.getNumSamples(); ++i)
            if (tb.getSample(k, i) != tc.getSample(k, i)) ++anders;
    EXPECT_EQ(anders, 0);
}

// Damaged Hallorn bytes inside a chain never crash the host.
TEST(HallornKette, DamagedDeviceBytesAreSafe)
{
    const auto gut = hallornBytes([](qivvst::QivProcessor&) {});
    ASSERT_FALSE(gut.empty());
    auto p = lade(48000.0);
    ASSERT_NE(p, nullptr);
    juce::Random r(81);
    for (int runde = 0; runde < 40; ++runde) {
        auto b = gut;
        if (runde % 3 == 0) b.resize(size_t(r.nextInt(int(b.size()))));
        else
            for (int k = 0; k < 1 + runde % 7; ++k) b[size_t(r.nextInt(int(b.size())))] = uint8_t(r.nextInt(256));
        setze(*p, kette(b));
        const auto a = spiele(*p, 48000.0, 0.05);
        for (int k = 0; k < a.getNumChannels(); ++k)
            for (int i = 0; i < a.getNumSamples(); ++i) ASSERT_TRUE(std::isfinite(a.getSample(k, i)));
    }
}

} // namespace
