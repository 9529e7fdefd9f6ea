// Chain walk details: context and upstream flags, consumed MIDI, side audio,
// accompaniment MIDI, a switched-off instrument in small blocks, and MIDI of
// blocks skipped while the chain was busy.
#include "NotenBuch.h"
#include "PanthalProcessor.h"
#include "PruefGeraete.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using qivvst::PanthalProcessor;

namespace {

struct Lauf {
    std::unique_ptr<PanthalProcessor> h;
    juce::AudioBuffer<float> a;
    juce::MidiBuffer m;
    int block;

    Lauf(std::vector<std::pair<std::string, float>> kette, int b = 512, double rate = 48000.0)
        : h(std::make_unique<PanthalProcessor>(true, &pruef::tafel)), a(2, b), block(b)
    {
        for (auto& [id, wert] : kette) {
            h->fuegeEin(id, -1);
            if (auto* p = geraet(h->anzahl() - 1).param(0)) p->setValueNotifyingHost(wert);
        }
        h->prepareToPlay(rate, b);
    }
    pruef::Geraet& geraet(int i) { return *dynamic_cast<pruef::Geraet*>(h->proc(i)); }
    void lauf(std::vector<std::pair<int, juce::MidiMessage>> ein = {})
    {
        m.clear();
        for (const auto& [t, e] : ein) m.addEvent(e, t);
        a.clear();
        h->processBlock(a, m);
    }
    std::vector<std::pair<int, juce::MidiMessage>> ausgang() const
    {
        std::vector<std::pair<int, juce::MidiMessage>> v;
        for (const auto e : m) v.emplace_back(e.samplePosition, e.getMessage());
        return v;
    }
};

const auto an60 = juce::MidiMessage::noteOn(1, 60, (juce::uint8)100);
const auto aus60 = juce::MidiMessage::noteOff(1, 60, (juce::uint8)0);

} // namespace

TEST(KettenLauf, KontextFuerJedenEintragAuchAusgeschaltete)
{
    Lauf t({ { "pmidi", 0 }, { "pinst", 0.5f }, { "pfx", 0 } });
    t.h->setzeAus(0, true);
    t.h->setzeAus(2, true);
    for (int k = 0; k < 3; ++k) t.lauf();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.geraet(i).kontextIndex.load(), i);
        EXPECT_EQ(t.geraet(i).kontextLaenge.load(), 3);
        EXPECT_EQ(t.geraet(i).kontextEbene.load(), -1);
    }
}

TEST(KettenLauf, VorlaufUndVerbrauchNachArtDesMidiGeraets)
{
    struct Fall {
        const char* midiGeraet;
        bool mpe, sequenzer;
        std::vector<int> ausgangsNoten; // host MIDI output
    };
    const Fall faelle[] = {
        { "pmidi", false, false, { 60, 72 } }, // passes its input on
        { "pverb", true, false, { 72 } },      // consumes its input, reports MPE
        { "pseq", false, true, { 60, 72 } },
    };
    for (const auto& f : faelle) {
        Lauf t({ { f.midiGeraet, 0 }, { "pinst", 0.5f } });
        t.lauf({ { 3, an60 } });
        std::vector<int> noten;
        for (const auto& [pos, e] : t.ausgang())
            if (e.isNoteOn()) noten.push_back(e.getNoteNumber());
        std::sort(noten.begin(), noten.end());
        EXPECT_EQ(noten, f.ausgangsNoten) << f.midiGeraet;
        EXPECT_EQ(t.geraet(1).letzteMidi.size(), f.ausgangsNoten.size()) << f.midiGeraet;
        EXPECT_EQ(t.geraet(1).vorMpe.load(), f.mpe) << f.midiGeraet;
        EXPECT_EQ(t.geraet(1).vorSequenzer.load(), f.sequenzer) << f.midiGeraet;
    }
    // MPE before a sequencer wins: the sequencer flag is only set without MPE.
    Lauf t({ { "pverb", 0 }, { "pseq", 0 }, { "pinst", 0.5f } });
    t.lauf({ { 0, an60 } });
    EXPECT_TRUE(t.geraet(2).vorMpe.load());
    EXPECT_FALSE(t.geraet(2).vorSequenzer.load());
}

// A MIDI device that passes its input on shares keys with what it sends
// (pmidi adds each key an octave up): a note-on of the one on a key the other
// holds ends the held note first, and the other's release of it later is not
// passed, also when the key was played again in between.
TEST(KettenLauf, GeteilteTasteEndetEinmal)
{
    Lauf t({ { "pmidi", 0 }, { "pinst", 0.5f } });
    kpruef::NotenBuch buch;
    const auto an = [](int k) { return juce::MidiMessage::noteOn(1, k, (juce::uint8)100); };
    const auto aus = [](int k) { return juce::MidiMessage::noteOff(1, k, (juce::uint8)0); };
    const std::vector<juce::MidiMessage> folge { an(60), an(48), aus(48), an(48), aus(48), aus(60) };
    int64_t zeit = 0;
    for (const auto& e : folge) {
        t.lauf({ { 10, e } });
        buch.lies(zeit, t.m);
        zeit += t.block;
    }
    t.lauf();
    buch.ende(zeit + t.block);
    EXPECT_EQ(buch.fehler, std::vector<std::string> {});
}

TEST(KettenLauf, InstrumentBekommtDieKettenAudioDavor)
{
    Lauf t({ { "pinst", 0.5f }, { "pein", 0 } });
    t.lauf({ { 0, an60 } });
    // pein adds the first sample of what came before to its own output.
    EXPECT_FLOAT_EQ(t.a.getSample(0, 10), 1.0f);
}

TEST(KettenLauf, BegleitMidiWirdAusgangNurOhneMidiGeraet)
{
    Lauf t({ { "pbegl", 0 } }, 256);
    t.lauf({ { 0, an60 } });
    const auto aus = t.ausgang();
    ASSERT_EQ(aus.size(), 2u);
    EXPECT_EQ(aus[0].first, 0);   // offset -5
    EXPECT_TRUE(aus[0].second.isNoteOn());
    EXPECT_EQ(aus[0].second.getChannel(), 2);
    EXPECT_EQ(aus[1].first, 255); // offset 900 in a block of 256
    EXPECT_TRUE(aus[1].second.isNoteOff());

    Lauf mitMidi({ { "pmidi", 0 }, { "pbegl", 0 } }, 256);
    mitMidi.lauf({ { 0, an60 } });
    for (const auto& [pos, e] : mitMidi.ausgang()) EXPECT_NE(e.getChannel(), 2);
    EXPECT_EQ(mitMidi.geraet(1).begleitAbrufe.load(), 1); // drained anyway
}

// An instrument switched off in the chain sends no accompaniment note from
// that block on, also while its sound still fades out.
TEST(KettenLauf, AusgeschaltetesInstrumentBegleitetNichtWeiter)
{
    Lauf t({ { "pbegl", 0 } }, 1024);
    t.lauf({ { 0, an60 } });
    int an = 0;
    for (const auto& [pos, e] : t.ausgang()) an += e.isNoteOn();
    EXPECT_EQ(an, 1);
    t.h->setzeAus(0, true);
    for (int b = 0; b < 3; ++b) {
        t.lauf();
        for (const auto& [pos, e] : t.ausgang()) EXPECT_FALSE(e.isNoteOn()) << "block " << b << " after the switch";
    }
}

TEST(KettenLauf, InstrumentAusBei48kIn64erBloecken)
{
    Lauf t({ { "pton", 0.5f } }, 64);
    t.lauf({ { 0, an60 } });
    EXPECT_EQ(t.a.getSample(0, 63), 0.5f);
    t.h->setzeAus(0, true);
    auto& g = t.geraet(0);
    std::vector<float> spur;
    int bloeckeMitNotenAus = 0;
    for (int b = 0; b < 8; ++b) {
        t.lauf();
        for (int k = 0; k < 64; ++k) spur.push_back(t.a.getSample(0, k));
        if (g.letzteMidi.size() == 2048u) ++bloeckeMitNotenAus;
        else EXPECT_TRUE(g.letzteMidi.empty());
    }
    // Step 1/336 in single precision: a tiny remainder after the 336th step,
    // zero on the 337th sample.
    EXPECT_GT(spur[335], 0.0f);
    EXPECT_LT(spur[335], 0.5f / 300.0f);
    EXPECT_EQ(spur[336], 0.0f);
    EXPECT_FLOAT_EQ(spur[0], 0.5f * (1.0f - 1.0f / 336.0f));
    EXPECT_EQ(bloeckeMitNotenAus, 6); // every block of the ramp: samples 0..383

    // The tail: 288000 samples in whole blocks of 64, then skipped.
    const int vorher = g.bloecke.load();
    for (int b = 0; b < 4600; ++b) t.lauf();
    EXPECT_EQ(g.bloecke.load() - vorher, 288000 / 64 - 2); // two tail blocks ran above
    EXPECT_EQ(t.a.getMagnitude(0, 64), 0.0f);
}

TEST(KettenLauf, BelegterBlockVerliertKeinMidi)
{
    Lauf t({ { "pinst", 0.5f } });
    t.lauf({ { 0, an60 } });
    EXPECT_FLOAT_EQ(t.a.getSample(0, 0), 0.5f);

    pruef::FremdGehalten halter(t.h->kettenSperre());
    t.lauf({ { 100, aus60 }, { 200, juce::MidiMessage::noteOn(1, 64, (juce::uint8)80) } });
    EXPECT_EQ(t.a.getMagnitude(0, 512), 0.0f);
    EXPECT_TRUE(t.m.isEmpty()); // nothing echoed
    halter.freigeben();

    t.lauf({ { 50, juce::MidiMessage::noteOff(1, 64, (juce::uint8)0) } });
    const auto& ein = t.geraet(0).letzteMidi;
    ASSERT_EQ(ein.size(), 3u);
    EXPECT_EQ(ein[0].first, 0);
    EXPECT_TRUE(ein[0].second.isNoteOff());
    EXPECT_EQ(ein[0].second.getNoteNumber(), 60);
    EXPECT_EQ(ein[1].first, 0);
    EXPECT_TRUE(ein[1].second.isNoteOn());
    EXPECT_EQ(ein[2].first, 50);
    EXPECT_TRUE(t.m.isEmpty());
    t.lauf();
    EXPECT_EQ(t.geraet(0).letzteMidi.size(), 0u); // delivered once only
    EXPECT_EQ(t.a.getMagnitude(0, 512), 0.0f);    // no hanging note
}

TEST(KettenLauf, UebertragIstBegrenztBehaeltAberNotenAus)
{
    Lauf t({ { "pinst", 0.5f } });
    pruef::FremdGehalten halter(t.h->kettenSperre());
    // Several busy blocks full of controller data, then a note-off.
    for (int b = 0; b < 4; ++b) {
        std::vector<std::pair<int, juce::MidiMessage>> flut;
        for (int k = 0; k < 2000; ++k) flut.emplace_back(k % 512, juce::MidiMessage::controllerEvent(1, 7, k % 128));
        t.lauf(flut);
    }
    t.lauf({ { 10, aus60 } });
    halter.freigeben();
    t.lauf();
    const auto& ein = t.geraet(0).letzteMidi;
    EXPECT_LE(ein.size(), 1100u);
    ASSERT_FALSE(ein.empty());
    EXPECT_TRUE(ein.back().second.isNoteOff());
}

TEST(KettenLauf, ZufallsBytesBeiBelegterKette)
{
    Lauf t({ { "pmidi", 0 }, { "pinst", 0.5f } }, 128);
    pruef::FremdGehalten halter(t.h->kettenSperre());
    std::minstd_rand zufall(5);
    for (int b = 0; b < 60; ++b) {
        t.m.clear();
        for (int k = 0; k < 200; ++k) {
            uint8_t roh[6];
            const int laenge = 1 + (int)(zufall() % 6);
            for (auto& r : roh) r = (uint8_t)zufall();
            t.m.addEvent(roh, laenge, (int)(zufall() % 200) - 20);
        }
        t.h->processBlock(t.a, t.m);
        EXPECT_TRUE(t.m.isEmpty());
    }
    halter.freigeben();
    for (int b = 0; b < 3; ++b) {
        t.lauf();
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 128; ++k) ASSERT_TRUE(std::isfinite(t.a.getSample(c, k)));
    }
}
