// The device that the table's Ombrel row builds: its row, host parameters and
// programs, the Maestrel's key and reference pitch, and program changes.
#include "Geraete.h"
#include "KernAdapter.h"
#include "OmbrelBus.h"
#include "OmbrelInstrument.h"
#include "OmbrelPruefung.h"
#include "QivProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace {

using namespace obkette;
using Basis = qivvst::KernInstrumentT<qivtarn::OmbrelInstrument, qivtarn::Instrument>;

// AddGlobalTestEnvironment runs while statics are initialised, before any test, and googletest
// takes ownership of the object, so the pointer is never deleted here. The process id in the name
// keeps two test processes running at once off each other's bus.
[[maybe_unused]] const auto* const kUmgebung =
    ::testing::AddGlobalTestEnvironment(new Umgebung("/qivtest_ombrel_g_" + std::to_string(::getpid())));

// Returns null when the row is missing or its product is not a QivProcessor. The cast comes before
// release(), so on failure p still owns the object and destroys it. 48000 Hz and 512 frames match
// the buffer that spiele feeds.
std::unique_ptr<qivvst::QivProcessor> neuesGeraet()
{
    const qivvst::ModulDef* d = qivvst::modulDef("ombrel");
    if (d == nullptr) return nullptr;
    auto p = d->fabrik();
    auto* q = dynamic_cast<qivvst::QivProcessor*>(p.get());
    if (q == nullptr) return nullptr;
    p.release();
    std::unique_ptr<qivvst::QivProcessor> g(q);
    g->setPlayConfigDetails(0, 2, 48000.0, 512);
    g->prepareToPlay(48000.0, 512);
    return g;
}

// Both casts are to references, so a different kernel type throws std::bad_cast and fails the test
// instead of yielding null.
qivtarn::OmbrelInstrument& engine(qivvst::QivProcessor& p) { return dynamic_cast<Basis&>(*p.holeKern()).eng(); }
int idx(qivvst::QivProcessor& p, const char* id) { return engine(p).paramIndex(id); }
double kern(qivvst::QivProcessor& p, const char* glied) { return qivtarn::ombrelKernWert(engine(p), glied); }

// The events sound in the first block only: m is a private copy and is emptied after it. The bus
// heartbeat is renewed ahead of each block, so a key written by the test stays live however many
// blocks run.
void spiele(qivvst::QivProcessor& p, juce::MidiBuffer m, int bloecke = 1)
{
    juce::AudioBuffer<float> b(2, 512);
    for (int i = 0; i < bloecke; ++i) {
        b.clear();
        busAuffrischen();
        p.processBlock(b, m);
        m.clear();
    }
}

juce::MidiBuffer an(int note)
{
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), 0);
    return m;
}
juce::MidiBuffer aus(int note)
{
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOff(1, note), 0);
    return m;
}

TEST(OmbrelGeraet, ZeileParameterUndProgramme)
{
    // Positions start at -1, so the ASSERT_GE stops the test when the list has no ombrel row.
    const auto& t = qivvst::modulListe();
    int nimsel = -1, ombrel = -1;
    for (int i = 0; i < int(t.size()); ++i) {
        if (t[size_t(i)].id == "nimsel") nimsel = i;
        if (t[size_t(i)].id == "ombrel") ombrel = i;
    }
    ASSERT_GE(ombrel, 0);
    EXPECT_EQ(ombrel, nimsel + 1);
    const qivvst::ModulDef* d = qivvst::modulDef("ombrel");
    EXPECT_EQ(d->name, "Ombrel");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    auto* k = p->holeKern();
    EXPECT_TRUE(k->hatFolge());
    EXPECT_FALSE(k->nimmtRad());
    EXPECT_FALSE(k->mpe());
    EXPECT_FALSE(k->brauchtEingang());
    EXPECT_EQ(k->zustand(), "");
    EXPECT_EQ(k->anzeige(), "");
    const auto& par = p->getParameters();
    // 237 engine rows come first, in the engine's own order, and the three Maestrel parameters
    // follow at 237 to 239.
    ASSERT_EQ(par.size(), 240);
    for (int i = 0; i < 237; ++i) EXPECT_EQ(par[i]->getName(100), juce::String(k->param(i)->name)) << i;
    EXPECT_EQ(par[237]->getName(100), "Follow");
    EXPECT_EQ(par[238]->getName(100), "Root");
    EXPECT_EQ(par[239]->getName(100), "Maestrel Channel");
    ASSERT_EQ(p->getNumPrograms(), 151);
    for (int i = 0; i < 151; ++i) EXPECT_EQ(p->getProgramName(i), juce::String(engine(*p).presetName(i))) << i;
    // A program carries 218 of the 237 rows; the other 19 are outside it.
    int n = 0;
    k->presetWerte(0, n);
    EXPECT_EQ(n, 218);
}

// A major section on D: note 61 is a step (1100 cents above the root), note
// 60 lies as near to 900 as to 1100 and sounds as 59.
TEST(OmbrelGeraet, MaestrelSkalaUndKammerton)
{
    struct Fall {
        const char* name;
        float a4;
        int note;
        double hz;
    };
    // Note 69 is 700 cents above D and so a step of the scale; in the last two rows just the
    // reference could move it, and 100 and 50 Hz both fall back to 440. For note 61, a reference
    // of 432 gives 272.14 Hz instead of 277.18.
    const Fall faelle[] = {{"step", 440, 61, hz(61)},
                           {"between two steps", 440, 60, hz(59)},
                           {"bus reference", 432, 61, hz(61, 432)},
                           {"reference of 100 Hz", 100, 69, 440},
                           {"reference of 50 Hz", 50, 69, 440}};
    for (const Fall& f : faelle) {
        busSchreiben({f.a4, 2, dur()});
        // A new device for each row, so no held note or earlier key carries over. Two blocks pass
        // without notes before the key goes down.
        auto p = neuesGeraet();
        spiele(*p, {}, 2);
        spiele(*p, an(f.note), 2);
        EXPECT_NEAR(kern(*p, "vf7"), f.hz, 1e-6 * f.hz) << f.name;
    }
    // The bus outlives the test, so the key is withdrawn: a4 = 0 writes a heartbeat of 0, which
    // means no writer.
    busSchreiben({});
}

// 0 steps remove the scale: equal temperament at the reference, while follow is on.
TEST(OmbrelGeraet, OhneStufenGleichstufig)
{
    // With no writer on the bus, the key comes from the direct setzeTonart calls. Note 60 is held
    // throughout, so each later value also shows that a sounding tone is retuned without a new
    // note-on: 242.45 Hz, then 256.87, then 261.63.
    busSchreiben({});
    auto p = neuesGeraet();
    auto* k = p->holeKern();
    const std::vector<float> d = dur();
    k->setzeTonart(62, d.data(), 7, 1200.f, 432.0);
    spiele(*p, {}, 1);
    spiele(*p, an(60), 1);
    EXPECT_NEAR(kern(*p, "vf7"), hz(59, 432), 1e-6);
    k->setzeTonart(62, d.data(), 0, 1200.f, 432.0);
    spiele(*p, {}, 1);
    EXPECT_NEAR(kern(*p, "vf7"), hz(60, 432), 1e-6);
    // a reference outside 300 .. 600 Hz becomes 440
    k->setzeTonart(62, d.data(), 0, 1200.f, 700.0);
    spiele(*p, {}, 1);
    EXPECT_NEAR(kern(*p, "vf7"), hz(60), 1e-6);
}

TEST(OmbrelGeraet, TonradAendertNichts)
{
    busSchreiben({});
    auto p = neuesGeraet();
    spiele(*p, an(64), 2);
    const double f = kern(*p, "vf7");
    juce::MidiBuffer m;
    // Wheel values run from 1000 to 15000 in steps of 2000 and never hit the centre, 8192, so each
    // one would bend the tone if it were used. All events, up to sample 401, fit in the first
    // block.
    for (int i = 0; i < 8; ++i) m.addEvent(juce::MidiMessage::pitchWheel(1, 1000 + 2000 * i), i * 50);
    m.addEvent(juce::MidiMessage::channelPressureChange(1, 100), 400);
    m.addEvent(juce::MidiMessage::controllerEvent(1, 1, 127), 401);
    spiele(*p, m, 2);
    // Compared exactly, not within a tolerance: the held tone must not move at all.
    EXPECT_EQ(kern(*p, "vf7"), f);
    EXPECT_EQ(kern(*p, "bend"), 0);
    EXPECT_EQ(kern(*p, "wheel"), 0);
    EXPECT_EQ(kern(*p, "press"), 0);
}

// A program sets its 218 rows; the drone keys, follow and the sequence stay.
// With follow on and a key present, the drones move to the root computed
// from the new program's first tune.
TEST(OmbrelGeraet, ProgrammwechselLaesstDieRestlichenZeilenUndFasstDenGrundtonNeu)
{
    busSchreiben({440, 4, dur()}); // E
    auto p = neuesGeraet();
    const int s1t1 = idx(*p, "s1t1");
    // 49 Hz is note 31 and the E nearest to it is 28, hence T = -3; b1pit goes from 12 to 9.
    p->setzeRohWert(s1t1, 49.0f, false); // note 31: T = -3
    struct Fest {
        const char* id;
        float wert;
    };
    const Fest fest[] = {{"tkeys", 1}, {"kn1", 50}, {"kn16", 70}, {"kng", 1234}};
    for (const Fest& f : fest) p->setzeRohWert(idx(*p, f.id), f.wert, false);
    spiele(*p, {}, 2);
    EXPECT_NEAR(kern(*p, "b1pit"), 12 - 3, 1e-9);
    // 37.9 Hz lies at about 26.55 and rounds to note 27, one below E at 28. The drone is shifted
    // by that whole semitone, to about 40.15 Hz, and keeps its offset from equal temperament.
    p->setCurrentProgram(0); // 37.9 Hz, note 27: T = +1
    spiele(*p, {}, 2);
    EXPECT_NEAR(kern(*p, "s1t1"), 37.9 * std::exp2(1 / 12.0), 1e-4);
    EXPECT_NEAR(kern(*p, "b1pit"), 12 + 1, 1e-9);
    // Checked twice: the value the host sees and the one the engine has applied.
    for (const Fest& f : fest) {
        EXPECT_EQ(p->rohWert(idx(*p, f.id)), f.wert) << f.id;
        EXPECT_EQ(qivtarn::ombrelAngewandt(engine(*p), idx(*p, f.id)), f.wert) << f.id;
    }
    EXPECT_EQ(p->rohWert(idx(*p, "follow")), 1);
    // follow off: the program change leaves it off
    p->setzeRohWert(idx(*p, "follow"), 0, false);
    p->setCurrentProgram(146);
    spiele(*p, {}, 1);
    EXPECT_EQ(p->rohWert(idx(*p, "follow")), 0);
    EXPECT_EQ(kern(*p, "b1pit"), 12);
    busSchreiben({});
}

// Keys through the processor: a note-on and note-off reach the tones.
TEST(OmbrelGeraet, NotenErreichenDieToene)
{
    busSchreiben({});
    auto p = neuesGeraet();
    // Note 57 is an octave below 69, so 220 Hz at the default reference. Each event sits at sample
    // 0, so one block is enough for the gate to change.
    spiele(*p, an(57), 1);
    EXPECT_EQ(kern(*p, "gate7"), 1);
    EXPECT_NEAR(kern(*p, "vf7"), 220, 1e-9);
    spiele(*p, aus(57), 1);
    EXPECT_EQ(kern(*p, "gate7"), 0);
}

} // namespace
