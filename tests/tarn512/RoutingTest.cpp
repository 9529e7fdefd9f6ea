/*
 * Checks how PanthalProcessor passes audio and MIDI along a chain, using the small test devices of
 * pruef::tafel, whose output is simple enough to predict sample by sample. Aufbau builds and
 * prepares a chain, and each block() call sends one buffer through it. The tests then read the
 * audio, the MIDI left in the buffer and what each device recorded. Sounding notes and switch-off
 * ramps carry over from one block() to the next, so the order of calls matters.
 */
#include "PanthalProcessor.h"
#include "PruefGeraete.h"

#include <gtest/gtest.h>

#include <algorithm>

using qivvst::PanthalProcessor;

namespace {

constexpr int kBlock = 512;

struct Aufbau {
    std::unique_ptr<PanthalProcessor> h;
    juce::AudioBuffer<float> a { 2, kBlock };
    juce::MidiBuffer m;

    Aufbau(std::vector<std::pair<std::string, float>> kette, double rate = 48000.0, bool midi = true)
        : h(std::make_unique<PanthalProcessor>(midi, &pruef::tafel))
    {
        // Each device is appended at the end, so the last index is the one just added.
        for (auto& [id, wert] : kette) {
            h->fuegeEin(id, -1);
            if (auto* p = geraet(h->anzahl() - 1).param(0)) p->setValueNotifyingHost(wert);
        }
        h->prepareToPlay(rate, kBlock);
    }
    // Needs a valid index and a chain built from pruef::tafel; otherwise the cast gives null and
    // is dereferenced.
    pruef::Geraet& geraet(int i) { return *dynamic_cast<pruef::Geraet*>(h->proc(i)); }
    void block(std::initializer_list<juce::MidiMessage> ein = {}, int n = kBlock)
    {
        // m carries the input in and the processor's MIDI out, so noten() reads the result of the
        // latest block.
        m.clear();
        for (const auto& e : ein) m.addEvent(e, 0);
        a.setSize(2, n, false, false, true);
        a.clear();
        h->processBlock(a, m);
    }
    std::vector<int> noten() const
    {
        std::vector<int> v;
        for (const auto e : m)
            if (e.getMessage().isNoteOn()) v.push_back(e.getMessage().getNoteNumber());
        std::sort(v.begin(), v.end());
        return v;
    }
};

const auto an60 = juce::MidiMessage::noteOn(1, 60, (juce::uint8)100);

} // namespace

TEST(Routing, LeereKetteIstStillUndEchotKeinMidi)
{
    Aufbau t({});
    t.block({ an60 });
    EXPECT_EQ(t.a.getMagnitude(0, kBlock), 0.0f);
    EXPECT_TRUE(t.m.isEmpty());
}

TEST(Routing, InstrumenteSummierenSichMidiWirdNichtGeechot)
{
    Aufbau t({ { "pinst", 0.5f }, { "pinst", 0.25f } });
    t.block({ an60 });
    EXPECT_FLOAT_EQ(t.a.getSample(0, 100), 0.75f);
    EXPECT_FLOAT_EQ(t.a.getSample(1, 511), 0.75f);
    EXPECT_TRUE(t.m.isEmpty());
}

TEST(Routing, MidiGeraetGibtSeinenAusgangUndSeinenEingangWeiter)
{
    Aufbau t({ { "pmidi", 0.0f }, { "pinst", 0.5f }, { "pfx", 0.0f } });
    t.block({ an60 });
    // pmidi adds the octave, 60 + 12, and keeps the original. The audio is the instrument's 0.5
    // halved by pfx.
    EXPECT_EQ(t.noten(), (std::vector<int> { 60, 72 }));
    EXPECT_FLOAT_EQ(t.a.getSample(0, 10), 0.25f);
    EXPECT_EQ(t.geraet(1).letzteMidi.size(), 2u);
}

TEST(Routing, EffektAusBlendetVonNassZuTrockenUeber)
{
    struct Fall {
        double rate;
        int letzterNass; // last sample index with some wet signal left
    };
    // The ramp lasts 7 ms at either rate: 336 samples at 48 kHz, 7 at 1 kHz. The sample after the
    // last wet one must be exactly dry.
    for (const auto& f : { Fall { 48000.0, 335 }, Fall { 1000.0, 6 } }) {
        Aufbau t({ { "pinst", 0.5f }, { "pfx", 0.0f } }, f.rate);
        t.block({ an60 });
        EXPECT_FLOAT_EQ(t.a.getSample(0, 0), 0.25f);
        t.h->setzeAus(1, true);
        t.block();
        EXPECT_LT(t.a.getSample(0, 0), 0.5f);
        EXPECT_LT(t.a.getSample(0, f.letzterNass), 0.5f) << f.rate;
        EXPECT_EQ(t.a.getSample(0, f.letzterNass + 1), 0.5f) << f.rate;
        EXPECT_EQ(t.a.getSample(1, kBlock - 1), 0.5f);
    }
}

TEST(Routing, AusgeschaltetLaeuftSechsSekundenStillWeiter)
{
    Aufbau t({ { "pinst", 0.5f }, { "pfx", 0.0f } });
    t.block({ an60 });
    t.h->setzeAus(1, true);
    const int vorher = t.geraet(1).bloecke.load();
    // Runs well past the 564 blocks expected below, so the count also shows that processing stops.
    // 288000 samples are 6 s, or 562.5 blocks, rounded up.
    for (int k = 0; k < 700; ++k) t.block();
    // One block of ramp, then ceil(288000 / 512) blocks of silent tail.
    EXPECT_EQ(t.geraet(1).bloecke.load() - vorher, 1 + 563);
    EXPECT_EQ(t.a.getSample(0, 0), 0.5f);
    // Switched on again, it ramps back in.
    t.h->setzeAus(1, false);
    t.block();
    // The ramp starts from the dry 0.5, so switching on makes no jump.
    EXPECT_GT(t.a.getSample(0, 0), 0.49f);
    EXPECT_FLOAT_EQ(t.a.getSample(0, kBlock - 1), 0.25f);
}

TEST(Routing, InstrumentAusBekommtAlleNotenAus)
{
    Aufbau t({ { "pinst", 0.5f } });
    t.block({ an60 });
    t.h->setzeAus(0, true);
    t.block();
    const auto& ein = t.geraet(0).letzteMidi;
    // A note-off for all 128 notes on each of 16 channels.
    ASSERT_EQ(ein.size(), 2048u);
    EXPECT_TRUE(ein.front().second.isNoteOff());
    EXPECT_EQ(ein.back().second.getChannel(), 16);
    EXPECT_EQ(ein.back().second.getNoteNumber(), 127);
}

TEST(Routing, MidiGeraetAusBeendetGehalteneNoten)
{
    Aufbau t({ { "pmidi", 0.0f }, { "pinst", 0.5f } });
    t.block({ an60 });
    t.h->setzeAus(0, true);
    t.block({ juce::MidiMessage::noteOn(2, 64, (juce::uint8)90) });
    const auto& ein = t.geraet(1).letzteMidi;
    // The offs for the held 60 and 72 come ahead of the new note, which passes the switched-off
    // device without its octave. Which off comes first is left open, hence the sort.
    ASSERT_EQ(ein.size(), 3u);
    EXPECT_TRUE(ein[0].second.isNoteOff());
    EXPECT_TRUE(ein[1].second.isNoteOff());
    std::vector<int> aus { ein[0].second.getNoteNumber(), ein[1].second.getNoteNumber() };
    std::sort(aus.begin(), aus.end());
    EXPECT_EQ(aus, (std::vector<int> { 60, 72 }));
    EXPECT_TRUE(ein[2].second.isNoteOn());
    EXPECT_EQ(ein[2].second.getNoteNumber(), 64);
}

TEST(Routing, UngeeigneteBloeckeBleibenStill)
{
    Aufbau t({ { "pinst", 0.5f } });
    // Twice the prepared block size: the output is silent, but the note is held back and reaches
    // the instrument in the next block.
    t.block({ an60 }, 1024);
    EXPECT_EQ(t.a.getMagnitude(0, 1024), 0.0f);
    EXPECT_TRUE(t.m.isEmpty());          // kept for the next block, not echoed
    t.block();
    EXPECT_EQ(t.geraet(0).letzteMidi.size(), 1u);
    EXPECT_FLOAT_EQ(t.a.getSample(0, 0), 0.5f);

    PanthalProcessor fx(false, &pruef::tafel);
    fx.fuegeEin("pfx", -1);
    juce::AudioBuffer<float> a(2, 64);
    juce::MidiBuffer m;
    a.clear();
    a.setSample(0, 3, 0.8f);
    fx.processBlock(a, m);          // not prepared: the input passes unchanged
    EXPECT_EQ(a.getSample(0, 3), 0.8f);
    fx.prepareToPlay(48000.0, 64);
    // The buffer still holds the 0.8 that passed through before, now halved by pfx.
    fx.processBlock(a, m);
    EXPECT_EQ(a.getSample(0, 3), 0.4f);
}

TEST(Routing, BelegteKetteGibtEinenStillenBlock)
{
    Aufbau t({ { "pinst", 0.5f } });
    pruef::FremdGehalten halter(t.h->kettenSperre());
    // processBlock has to return while the lock is held, since freigeben() comes only afterwards.
    t.block({ an60 });
    halter.freigeben();
    EXPECT_EQ(t.a.getMagnitude(0, kBlock), 0.0f);
}
