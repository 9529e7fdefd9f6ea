// MIDI on its way into a real processor's engine: notes moved by the bus's
// octave shift (a note-off meets its note-on's shift), controller learning,
// controller gestures starting and ending, and a block path that allocates
// nothing.
#include "ProzessorFixtur.h"

#include "Allokzaehler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace surlowpruefung;

namespace {

struct MidiGeraet {
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<qivvst::BusRaum> bus = std::make_unique<qivvst::BusRaum>();
    std::unique_ptr<murv::Processor> p;
    juce::AudioBuffer<float> audio{2, 480};
    juce::MidiBuffer midi;

    MidiGeraet()
    {
        std::memset(static_cast<void*>(bus.get()), 0, sizeof(qivvst::BusRaum));
        p = std::make_unique<murv::Processor>(bus.get());
        p->set(14, 0.0f);
        p->prepareToPlay(48000.0, 480);
        midi.ensureSize(4096);
    }
    void oktave(int o)
    {
        bus->oktave[0] = (int8_t)o;
        bus->kanal[0].herzschlag = qivvst::busJetztMs();
    }
    void block(std::initializer_list<std::array<uint8_t, 3>> ereignisse = {}, int frame = 0)
    {
        bus->kanal[0].herzschlag = qivvst::busJetztMs();
        midi.clear();
        for (const auto& e : ereignisse) midi.addEvent(e.data(), 3, frame);
        p->processBlock(audio, midi);
    }
    bool haelt(int taste) const
    {
        for (int s = 0; s < 2; ++s)
            for (const auto& k : p->engine().keys[s])
                if (k.active && k.note == taste) return true;
        return false;
    }
    // One frame, so that no world tick falls between a controller and the
    // look at what it did.
    void frame(std::initializer_list<std::array<uint8_t, 3>> ereignisse = {})
    {
        juce::AudioBuffer<float> eins(2, 1);
        midi.clear();
        for (const auto& e : ereignisse) midi.addEvent(e.data(), 3, 0);
        p->processBlock(eins, midi);
    }
    void bisFrei(int64_t abstand)
    {
        const int64_t ziel = p->engine().runtime.clock + abstand;
        while (p->engine().runtime.clock < ziel) frame();
        // A tick due in the next frame would move the bodies after the
        // controller: wait it out.
        while (p->engine().runtime.nextTick <= p->engine().runtime.clock + 1) frame();
    }
    int ccy(int s) const
    {
        for (const auto& c : p->snapshot(false, true).getChildWithName("Editor"))
            if ((int)c.getProperty("s", -1) == s) return (int)c.getProperty("ccy");
        return -1;
    }
    int gehalten() const
    {
        int n = 0;
        for (int s = 0; s < 2; ++s)
            for (const auto& k : p->engine().keys[s]) n += k.active;
        return n;
    }
};

} // namespace

TEST(SurlowMidi, NotenMitOktavverschiebung)
{
    MidiGeraet g;
    struct Schritt {
        int oktave;
        std::array<uint8_t, 3> ereignis;
        int taste;    // the key the engine must hold afterwards, -1 none
        int gehalten; // keys held in all
    };
    const std::vector<Schritt> weg = {
        {1, {0x90, 60, 100}, 72, 1},  // +1: 60 plays 72
        {0, {0x80, 60, 0}, -1, 0},    // the shift went back: the off still ends 72
        {3, {0x90, 120, 90}, -1, 0},  // +3 takes 120 out of range: dropped
        {0, {0x80, 120, 0}, -1, 0},   // and so is its off (it would end a held 120)
        {-1, {0x91, 50, 80}, 38, 1},
        {-1, {0x91, 50, 0}, -1, 0},   // velocity 0 ends it like an off
        {0, {0x80, 64, 0}, -1, 0},    // an off without its on moves by the current shift
    };
    for (const auto& s : weg) {
        g.oktave(s.oktave);
        g.block({s.ereignis});
        if (s.taste >= 0) {
            EXPECT_TRUE(g.haelt(s.taste)) << (int)s.ereignis[1];
        }
        EXPECT_EQ(g.gehalten(), s.gehalten) << (int)s.ereignis[0] << " " << (int)s.ereignis[1];
    }
    // A 120 held at shift 0 is not ended by the off of the dropped +3 note.
    g.oktave(0);
    g.block({{0x90, 120, 90}});
    g.oktave(3);
    g.block({{0x90, 120, 90}});
    g.oktave(0);
    g.block({{0x80, 120, 0}});
    EXPECT_TRUE(g.haelt(120));

    // What the engine receives, byte for byte.
    struct Fall {
        int oktave;
        std::array<uint8_t, 3> ein, aus; // aus[0] 0: dropped
    };
    const std::vector<Fall> faelle = {
        {1, {0x92, 10, 5}, {0x92, 22, 5}},  {0, {0x92, 10, 0}, {0x92, 22, 0}},
        {2, {0xA3, 10, 7}, {0xA3, 34, 7}},  {-2, {0x93, 10, 9}, {0, 0, 0}},
        {0, {0xA3, 10, 7}, {0, 0, 0}},      {0, {0x83, 10, 0}, {0, 0, 0}},
        {0, {0x83, 10, 0}, {0x83, 10, 0}},
    };
    for (const auto& f : faelle) {
        g.oktave(f.oktave);
        g.block();
        uint8_t m[3] = {f.ein[0], f.ein[1], f.ein[2]};
        g.p->shiftNote(m);
        EXPECT_EQ(m[0], f.aus[0]) << std::hex << (int)f.ein[0] << " " << std::dec << (int)f.ein[1];
        if (f.aus[0] != 0) {
            EXPECT_EQ(m[1], f.aus[1]);
        }
    }
}

TEST(SurlowMidi, LernenUndGeste)
{
    MidiGeraet g;
    g.p->action("learn", 1, 1);
    g.block({{0xB0, 64, 127}, {0xB0, 0, 3}, {0xB0, 121, 0}});
    EXPECT_EQ((int)g.p->action("learned", 0, {}), -1);
    g.block({{0xB0, 74, 20}});
    EXPECT_EQ((int)g.p->action("learned", 0, {}), 842);
    EXPECT_EQ((int)g.p->action("learned", 0, {}), -1);
    EXPECT_EQ(g.ccy(1), 74);
    g.block({{0xB0, 75, 20}});
    EXPECT_EQ(g.ccy(1), 74) << "one learn takes one controller";

    // Controller 16 of system A grabs its world; 65 ms of silence let go.
    const auto& w = g.p->engine().world(0);
    EXPECT_EQ(w.heldObject, -1);
    // A tool of the world's own that moves objects (the crossing line is
    // not part of the world).
    const int* reihe = murv::fieldTools[std::clamp(w.kind, 0, murv::kWeltArten - 1)];
    const int werkzeug = reihe[0] != 2 ? reihe[0] : reihe[1];
    g.p->action("tool", 0, werkzeug);
    g.p->action("selectObject", 0, 3);
    g.block();
    g.block({{0xB0, 16, 127}});
    EXPECT_GE(w.heldObject, 0);
    EXPECT_EQ(w.heldTool, werkzeug);
    for (int n = 0; n < 5; ++n) g.block({{0xB0, 17, (uint8_t)(20 * n)}}, 100);
    EXPECT_GE(w.heldObject, 0);
    for (int n = 0; n < 8; ++n) g.block();
    EXPECT_EQ(w.heldObject, -1);
    EXPECT_EQ(g.p->engine().world(1).heldObject, -1);
}

TEST(SurlowMidi, GestenSchritte)
{
    MidiGeraet g;
    for (int n = 0; n < 4; ++n) g.block();
    const auto& w = g.p->engine().world(0);
    ASSERT_EQ(murv::fieldTools[w.kind][1], 1) << "a world whose bodies the hand tool throws";
    g.p->action("tool", 0, 1);
    g.p->action("selectObject", 0, 3);
    g.block();
    const int64_t r = 48000;
    struct Schritt {
        int64_t abstand; // frames since the last controller
        int cc, wert;
        float vx;        // the body's velocity afterwards (field units per second)
    };
    // 20 ms and 5 ms apart give dt 0.02 and 0.008 s; the velocity stops at 2.4.
    const std::vector<Schritt> weg = {{0, 16, 0, 0.0f},
                                      {r / 50, 16, 1, (1.0f / 127) / 0.02f},
                                      {r / 200, 16, 3, (2.0f / 127) / 0.008f},
                                      {r / 100, 16, 127, 2.4f},
                                      {r / 100, 16, 0, -2.4f}};
    // The world goes on moving until the press: the other axis keeps where
    // the object was when the gesture began.
    float y = std::numeric_limits<float>::quiet_NaN();
    for (const auto& s : weg) {
        g.bisFrei(s.abstand);
        const int64_t vorher = g.p->engine().runtime.clock;
        g.frame({{0xB0, (uint8_t)s.cc, (uint8_t)s.wert}});
        ASSERT_EQ(g.p->engine().runtime.clock, vorher + 1);
        EXPECT_EQ(w.heldObject, 3);
        if (std::isnan(y))
            y = w.bodies[3].pos.y;
        EXPECT_FLOAT_EQ(w.bodies[3].pos.x, s.wert / 127.0f) << s.wert;
        EXPECT_FLOAT_EQ(w.bodies[3].pos.y, y) << "the other axis stays where the object was";
        EXPECT_NEAR(w.bodies[3].vel.x, s.vx, 0.02f * std::fabs(s.vx) + 1e-4f) << s.wert;
    }
    // 65 ms after the last controller the gesture ends.
    g.bisFrei(r * 60 / 1000);
    EXPECT_EQ(w.heldObject, 3);
    g.bisFrei(r * 6 / 1000);
    EXPECT_EQ(w.heldObject, -1);

    // One controller on both axes: x moves first (the gesture starts there,
    // dt 0.025), then y 0 frames later (dt 0.008).
    auto baum = g.p->snapshot(false, true);
    for (auto c : baum.getChildWithName("Editor"))
        if ((int)c.getProperty("s", -1) == 0) c.setProperty("ccy", 16, nullptr);
    ASSERT_TRUE(g.p->load(baum, true));
    g.p->action("tool", 0, 1);
    g.p->action("selectObject", 0, 3);
    g.block();
    g.bisFrei(0);
    const murv::Point start = w.bodies[3].pos;
    g.frame({{0xB0, 16, 127}});
    EXPECT_FLOAT_EQ(w.bodies[3].pos.x, 1.0f);
    EXPECT_FLOAT_EQ(w.bodies[3].pos.y, 1.0f);
    EXPECT_NEAR(w.bodies[3].vel.x, std::clamp((1.0f - start.x) / 0.025f, -2.4f, 2.4f), 1e-3f);
    EXPECT_NEAR(w.bodies[3].vel.y, std::clamp((1.0f - start.y) / 0.008f, -2.4f, 2.4f), 1e-3f);
}

TEST(SurlowMidi, BlockOhneAllokation)
{
    MidiGeraet g;
    for (int n = 0; n < 4; ++n) g.block({{0x90, 60, 100}, {0xB0, 16, 40}, {0x80, 60, 0}});
    auto bloecke = [&g](int von, int bis) {
        for (int n = von; n < bis; ++n) {
            g.oktave(n % 3 - 1);
            g.block({{0x90, (uint8_t)(40 + n), 100}, {0xB0, (uint8_t)(16 + n % 4), (uint8_t)(3 * n)},
                     {0xA0, (uint8_t)(40 + n), 50}, {0x80, (uint8_t)(39 + n), 0}, {0xB0, 70, 1}},
                    n % 7);
        }
    };
    for (int runde = 0; runde < 2; ++runde) {
        // Learning is armed from the message thread, between blocks.
        if (runde == 1) g.p->action("learn", 0, 0);
        qiv::allokzaehler::Zaehlung z;
        bloecke(20 * runde, 20 * runde + 20);
        EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    }
    EXPECT_EQ((int)g.p->action("learned", 0, {}), 16) << "the first controller of the next block";
}
