// The host's rendering thread allocates nothing once it runs: plain blocks,
// blocks after skipped ones with carried MIDI, switching devices off with
// their note-offs, a panic and host automation. Only processBlock (and the
// host's parameter writes, which a VST3 host makes on the same thread) is
// counted; the devices are kernel-based device processors as in the real table.
#include "Allokzaehler.h"
#include "PanthalProcessor.h"
#include "PruefGeraete.h"
#include "QivProcessor.h"
#include "TestKerne.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using qivvst::ModulArt;
using qivvst::PanthalProcessor;
namespace az = qiv::allokzaehler;

namespace {

std::atomic<bool> kernSollAllokieren { false };

const qivtarn::ParamInfo kAllokZeile[] = { { "lvl", "Level", 0, 1, 0.5f, 1, "" } };

// Allocates inside its block while asked to, so the test can see the counter work.
class AllokKern : public qivvst::Kern {
public:
    bool istInstrument() const override { return true; }
    int anzahlParam() const override { return 1; }
    const qivtarn::ParamInfo* param(int i) const override { return i == 0 ? kAllokZeile : nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int, float) override {}
    void rechne(float* l, float* r, int n) override
    {
        if (kernSollAllokieren.load()) {
            std::vector<float> v((size_t)n, 0.25f);
            std::copy(v.begin(), v.end(), l);
        } else {
            std::fill(l, l + n, 0.0f);
        }
        std::copy(l, l + n, r);
    }
    void leeren() override {}
};

qivvst::ModulDef zeile(const char* id, ModulArt art, std::function<std::unique_ptr<qivvst::Kern>()> kern)
{
    const bool midi = art != ModulArt::effekt;
    return { id, id, art, [=]() -> std::unique_ptr<juce::AudioProcessor> {
                return std::make_unique<qivvst::QivProcessor>(qivvst::GeraetInfo { kern, id, id, midi });
            } };
}

const std::vector<qivvst::ModulDef>& allokTafel()
{
    static const std::vector<qivvst::ModulDef> t = {
        zeile("tmidi", ModulArt::midi, &qivtest::macheTestMidi),
        zeile("tinst", ModulArt::instrument, &qivtest::macheTestInstrument),
        zeile("tfx", ModulArt::effekt, &qivtest::macheTestEffekt),
        zeile("tallok", ModulArt::instrument, [] { return std::make_unique<AllokKern>(); }),
    };
    return t;
}

constexpr int kBlock = 512;

struct Lauf {
    PanthalProcessor h { true, &allokTafel };
    juce::AudioBuffer<float> a { 2, kBlock };
    juce::MidiBuffer m;
    std::size_t anzahl = 0, erste = 0;
    // Blocks after which the host's MIDI buffer held other storage than before:
    // a buffer the host had reserved was swapped away (or grew).
    int getauscht = 0;

    explicit Lauf(std::initializer_list<const char*> ids)
    {
        for (auto* id : ids) EXPECT_TRUE(h.fuegeEin(id, -1)) << id;
        h.prepareToPlay(48000.0, kBlock);
        // As JUCE's VST3 wrapper reserves its MIDI buffer; it keeps what it
        // grows to from block to block.
        m.ensureSize(2048);
    }
    // Fills the host MIDI (uncounted), then counts the block.
    void block(const std::vector<std::pair<int, juce::MidiMessage>>& ein = {})
    {
        m.clear();
        for (const auto& [t, e] : ein) m.addEvent(e, t);
        a.clear();
        const auto* speicher = m.data.begin();
        az::Zaehlung z;
        h.processBlock(a, m);
        zaehle(z);
        if (m.data.begin() != speicher) ++getauscht;
    }
    void zaehle(const az::Zaehlung& z)
    {
        if (z.anzahl() > 0 && erste == 0) erste = z.ersteGroesse();
        anzahl += z.anzahl();
    }
    void beginne()
    {
        anzahl = 0;
        erste = 0;
        getauscht = 0;
    }
};

std::vector<std::pair<int, juce::MidiMessage>> noten(int anzahl, bool an)
{
    std::vector<std::pair<int, juce::MidiMessage>> v;
    for (int k = 0; k < anzahl; ++k) {
        const int note = 36 + k % 48;
        v.emplace_back((k * 7) % kBlock, an ? juce::MidiMessage::noteOn(1 + k % 4, note, (juce::uint8)90)
                                            : juce::MidiMessage::noteOff(1 + k % 4, note, (juce::uint8)0));
    }
    return v;
}

// 3 × teile events for busy blocks: notes on and off and controllers.
std::vector<std::pair<int, juce::MidiMessage>> flut(int teile = 300)
{
    std::vector<std::pair<int, juce::MidiMessage>> v;
    for (int k = 0; k < teile; ++k) {
        const int t = (k * 13) % kBlock;
        v.emplace_back(t, juce::MidiMessage::noteOn(1, 40 + k % 40, (juce::uint8)80));
        v.emplace_back(t, juce::MidiMessage::controllerEvent(1, 1, k % 128));
        v.emplace_back(t + 1 < kBlock ? t + 1 : t, juce::MidiMessage::noteOff(1, 40 + k % 40, (juce::uint8)0));
    }
    return v;
}

} // namespace

TEST(Allokation, ZaehlerWirkt) { ASSERT_TRUE(az::wirkt()); }

TEST(Allokation, GewoehnlicheBloeckeUndUebertragNachUebersprungenenBloecken)
{
    Lauf t({ "tmidi", "tinst", "tfx" });
    const auto viele = flut(), teil = flut(100);
    // 900 carried events from one busy block, or from three: the host's own
    // buffer then stays smaller than what is carried.
    auto runde = [&](bool einzeln) {
        {
            pruef::FremdGehalten halter(t.h.kettenSperre());
            for (int k = 0; k < (einzeln ? 1 : 3); ++k) {
                t.block(einzeln ? viele : teil); // skipped: the events are carried
                EXPECT_TRUE(t.m.isEmpty());
            }
        }
        t.block(noten(4, true)); // carried events first, then this block's
        t.block(noten(4, false));
    };
    // Warm-up: one of everything below.
    for (int k = 0; k < 3; ++k) t.block(noten(8, true));
    runde(true);
    runde(false);

    t.beginne();
    for (int k = 0; k < 20; ++k) t.block(k % 2 == 0 ? noten(16, true) : noten(16, false));
    EXPECT_EQ(t.anzahl, 0u) << "plain blocks; first allocation " << t.erste << " bytes";

    for (bool einzeln : { true, false }) {
        t.beginne();
        for (int k = 0; k < 10; ++k) runde(einzeln);
        EXPECT_EQ(t.anzahl, 0u) << "ten rounds of 900 carried events from " << (einzeln ? "one" : "three")
                                << " busy blocks; first allocation " << t.erste << " bytes";
        EXPECT_EQ(t.getauscht, 0) << "the host's MIDI buffer must keep its own storage";
    }
}

TEST(Allokation, AusschaltenMitNotenAusUndPanik)
{
    Lauf t({ "tmidi", "tinst", "tfx" });
    auto runde = [&] {
        t.block(noten(8, true));
        t.h.setzeAus(1, true); // the instrument: ramp, then note-offs and its tail
        for (int k = 0; k < 4; ++k) t.block();
        t.h.setzeAus(1, false);
        for (int k = 0; k < 2; ++k) t.block();
        t.block(noten(8, true));
        t.h.setzeAus(0, true); // the MIDI device: the instrument gets a panic
        for (int k = 0; k < 2; ++k) t.block();
        t.h.setzeAus(0, false);
        for (int k = 0; k < 2; ++k) t.block(noten(8, false));
        t.h.setzeAus(2, true); // the effect fades out
        for (int k = 0; k < 3; ++k) t.block();
        t.h.setzeAus(2, false);
        t.block();
    };
    runde();
    t.beginne();
    for (int k = 0; k < 3; ++k) runde();
    EXPECT_EQ(t.anzahl, 0u) << "first allocation " << t.erste << " bytes";
    EXPECT_EQ(t.getauscht, 0) << "the host's MIDI buffer must keep its own storage";
}

TEST(Allokation, AutomationDesHosts)
{
    Lauf t({ "tmidi", "tinst", "tfx" });
    const auto& parameter = t.h.getParameters();
    // Every proxied parameter of every block, as the host's automation writes them.
    std::vector<juce::AudioProcessorParameter*> ziele;
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 32; ++s) ziele.push_back(parameter[b * 32 + s]);
    auto automation = [&](int schritt) {
        az::Zaehlung z;
        for (size_t i = 0; i < ziele.size(); ++i)
            ziele[i]->setValue((float)((schritt * 7 + (int)i) % 100) / 100.0f);
        t.zaehle(z);
    };
    for (int k = 0; k < 3; ++k) {
        automation(k);
        t.block(noten(4, k % 2 == 0));
    }
    t.beginne();
    for (int k = 0; k < 20; ++k) {
        automation(k);
        t.block(noten(4, k % 2 == 0));
    }
    EXPECT_EQ(t.anzahl, 0u) << "first allocation " << t.erste << " bytes";
}

TEST(Allokation, EinAllokierenderBlockWirdGezaehlt)
{
    Lauf t({ "tmidi", "tallok" });
    for (int k = 0; k < 3; ++k) t.block(noten(4, true));
    t.beginne();
    t.block();
    EXPECT_EQ(t.anzahl, 0u);
    kernSollAllokieren = true;
    t.block();
    kernSollAllokieren = false;
    EXPECT_GE(t.anzahl, 1u);
    EXPECT_GT(t.erste, 0u);
}
