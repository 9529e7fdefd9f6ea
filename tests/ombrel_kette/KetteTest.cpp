// Ombrel inside tarn512 as a DAW sees it: the built bundle restores a chain
// with the device at 44100 and 48000 Hz, plays its drones and tones within
// the limiter's ceiling, and follows the Maestrel's scale on the bus.
#include "Geraete.h"
#include "Host.h"
#include "HostZustand.h"
#include "Lader.h"
#include "OmbrelBus.h"
#include "PnthBau.h"
#include "PanthalZustand.h"
#include "QivProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace obkette;

[[maybe_unused]] const auto* const kUmgebung =
    ::testing::AddGlobalTestEnvironment(new Umgebung("/qivtest_ombrel_b_" + std::to_string(::getpid())));

std::unique_ptr<juce::AudioPluginInstance> lade(double rate)
{
    const auto pfad = qivhost::bundlePfad(TARN512_ARTEFAKTE, "tarn512");
    juce::String fehler;
    auto p = qivhost::ladeBundle(pfad.getFullPathName(), rate, 512, fehler);
    EXPECT_NE(p, nullptr) << fehler;
    if (p != nullptr) {
        p->setPlayConfigDetails(0, 2, rate, 512);
        p->prepareToPlay(rate, 512);
    }
    return p;
}

// The state block of an Ombrel device built by the table row, after `anpassen`.
std::vector<uint8_t> geraeteZustand(const std::function<void(qivvst::QivProcessor&)>& anpassen)
{
    auto roh = qivvst::modulDef("ombrel")->fabrik();
    auto& p = dynamic_cast<qivvst::QivProcessor&>(*roh);
    anpassen(p);
    juce::MemoryBlock z;
    p.getStateInformation(z);
    return {(const uint8_t*)z.getData(), (const uint8_t*)z.getData() + z.getSize()};
}

int idx(qivvst::QivProcessor& p, const char* id)
{
    auto* k = p.holeKern();
    for (int i = 0; i < k->anzahlParam(); ++i)
        if (std::string(k->param(i)->id) == id) return i;
    return -1;
}

void setze(juce::AudioPluginInstance& p, const pruef::Bytes& b)
{
    pruef::setzeGastZustand(p, b.data(), b.size());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate, double sekunden, int note)
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(std::ceil(sekunden * rate / 512));
    qivhost::Ereignis e;
    e.zeit = 2048;
    e.midi = juce::MidiMessage::noteOn(1, note, juce::uint8(100));
    lauf.ereignisse.push_back(e);
    lauf.eingang = [](juce::AudioBuffer<float>&, int64_t) { busAuffrischen(); };
    return qivhost::spiele(p, lauf).audio;
}

class OmbrelRate : public ::testing::TestWithParam<double> {};

TEST_P(OmbrelRate, WiederhergestellteKetteSpielt)
{
    const double rate = GetParam();
    busSchreiben({});
    auto p = lade(rate);
    ASSERT_NE(p, nullptr);
    setze(*p, pruef::block({{"ombrel", geraeteZustand([](qivvst::QivProcessor&) {})}}, 0, {0}, {0}));
    juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 1u);
    EXPECT_EQ(inhalt.saetze[0].id, "ombrel");
    const auto a = spiele(*p, rate, 1.5, 60);
    float spitze = 0;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < a.getNumSamples(); ++i) {
            ASSERT_TRUE(std::isfinite(a.getSample(k, i)));
            spitze = std::max(spitze, std::fabs(a.getSample(k, i)));
        }
    EXPECT_GT(spitze, 0.01f) << rate;
    EXPECT_LT(spitze, 0.95f) << rate;
}

// Drones closed, tone 1 a sine, tone 2 silent: the measured pitch is the tone's.
TEST_P(OmbrelRate, FolgtDerMaestrelSkala)
{
    const double rate = GetParam();
    const auto zustand = geraeteZustand([](qivvst::QivProcessor& g) {
        g.setzeRohWert(idx(g, "s1hold"), 0, false);
        g.setzeRohWert(idx(g, "t1wave"), 5, false);
        g.setzeRohWert(idx(g, "t2lev"), 0, false);
        g.setzeRohWert(idx(g, "flf"), 20000, false);
        g.setzeRohWert(idx(g, "frf"), 20000, false);
    });
    struct Fall {
        int note;
        double soll;
    };
    for (const Fall& f : {Fall{61, hz(61)}, Fall{60, hz(59)}}) {
        busSchreiben({440, 2, dur()});
        auto p = lade(rate);
        ASSERT_NE(p, nullptr);
        setze(*p, pruef::block({{"ombrel", zustand}}, 0, {0}, {0}));
        const auto a = spiele(*p, rate, 1.0, f.note);
        const int von = int(rate * 0.3);
        std::vector<float> x(a.getReadPointer(0) + von, a.getReadPointer(0) + a.getNumSamples());
        EXPECT_NEAR(cent(spitze(x, f.soll * 0.9, f.soll * 1.1, rate), f.soll), 0, 2.0) << f.note << " " << rate;
    }
    busSchreiben({});
}

INSTANTIATE_TEST_SUITE_P(Raten, OmbrelRate, ::testing::Values(44100.0, 48000.0));

} // namespace
