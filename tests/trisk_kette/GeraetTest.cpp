// The device that the table's Trisk row builds: its key with the period, the
// notes it hears, the gesture as its saved state, its programs.
#include "Geraete.h"
#include "KernAdapter.h"
#include "QivProcessor.h"
#include "TriskInstrument.h"
#include "dev_trisk.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Basis = qivvst::KernInstrumentT<qivtarn::TriskInstrument, qivtarn::Instrument>;

// Created in SetUp and released in TearDown, so JUCE's message thread objects exist while the
// tests run and are gone before static destruction.
struct JuceUmgebung : ::testing::Environment {
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
// googletest takes ownership of the environment, so nothing here deletes it; the constant only
// makes the registration happen during static initialisation.
const auto* const kUmgebung = ::testing::AddGlobalTestEnvironment(new JuceUmgebung);

std::unique_ptr<qivvst::QivProcessor> neuesGeraet()
{
    const qivvst::ModulDef* d = qivvst::modulDef("trisk");
    if (d == nullptr) return nullptr;
    auto p = d->fabrik();
    auto* q = dynamic_cast<qivvst::QivProcessor*>(p.get());
    if (q == nullptr) return nullptr;
    // Ownership moves only after the cast has succeeded; on the early return above, p still
    // deletes the processor.
    p.release();
    std::unique_ptr<qivvst::QivProcessor> g(q);
    g->setPlayConfigDetails(0, 2, 48000.0, 512);
    g->prepareToPlay(48000.0, 512);
    return g;
}

// The cast to a reference throws std::bad_cast if the kernel is of another type, which fails the
// test instead of going on with a wrong engine.
qivtarn::TriskInstrument& engine(qivvst::QivProcessor& p) { return dynamic_cast<Basis&>(*p.holeKern()).eng(); }
int idx(qivvst::QivProcessor& p, const char* id) { return engine(p).paramIndex(id); }

float zeile(qivvst::QivProcessor& p, int i)
{
    // NaN equals nothing, so a row the engine does not write fails the caller's comparison.
    float v = NAN;
    engine(p).leseParam(i, v);
    return v;
}

// Renders bloecke blocks of 512, the size given to prepareToPlay, and joins them into one buffer;
// offsets in m count from the start of the first block.
juce::AudioBuffer<float> spiele(qivvst::QivProcessor& p, juce::MidiBuffer m, int bloecke)
{
    juce::AudioBuffer<float> aus(2, 512 * bloecke), b(2, 512);
    for (int i = 0; i < bloecke; ++i) {
        b.clear();
        p.processBlock(b, m);
        // Cleared after the first block, or the same note-ons would be played again in every later
        // one.
        m.clear();
        for (int c = 0; c < 2; ++c) aus.copyFrom(c, 512 * i, b, c, 0, 512);
    }
    return aus;
}

juce::MidiBuffer an(int note)
{
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), 0);
    return m;
}

std::vector<uint8_t> sichere(qivvst::QivProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation(m);
    return {(const uint8_t*)m.getData(), (const uint8_t*)m.getData() + m.getSize()};
}

// Compares for exact equality over the length of a, so b must be at least as long; the tests give
// both sides the same number of blocks.
bool gleich(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(c, i) != b.getSample(c, i)) return false;
    return true;
}

TEST(TriskGeraet, ZeileParameterUndProgramme)
{
    const qivvst::ModulDef* d = qivvst::modulDef("trisk");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Trisk");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
    EXPECT_STREQ(qivvst::kGeraeteId_trisk, "trisk");
    // the last of its piece's instruments: after Quillon, before the first effect
    const auto& t = qivvst::modulListe();
    // A missing trisk stays at -1 and fails the first comparison below, whatever quillon holds.
    int quillon = -1, trisk = -1, effekt = -1;
    for (int i = 0; i < int(t.size()); ++i) {
        if (t[size_t(i)].id == "quillon") quillon = i;
        if (t[size_t(i)].id == "trisk") trisk = i;
        if (effekt < 0 && t[size_t(i)].art == qivvst::ModulArt::effekt) effekt = i;
    }
    EXPECT_GT(trisk, quillon);
    if (effekt >= 0) {
        EXPECT_LT(trisk, effekt);
    }
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->holeKern()->hatFolge());
    EXPECT_EQ(p->getParameters().size(), 34);
    EXPECT_EQ(p->getNumPrograms(), 72);
    EXPECT_EQ(p->getProgramName(3), "Bowed String");
    EXPECT_EQ(p->holeKern()->zustand(), "");
}

TEST(TriskGeraet, TonartMitPeriodeUndSnap)
{
    auto p = neuesGeraet();
    const float schritte[7] = {0, 200, 400, 500, 700, 900, 1100};
    p->holeKern()->setzeTonart(0, schritte, 7, 1200.f, 440.0);
    p->setzeRohWert(idx(*p, "snap"), 1, false);
    // An empty block lets key and snap reach the engine ahead of the notes.
    spiele(*p, {}, 1);
    juce::MidiBuffer m;
    int k = 0;
    // Offsets 0 to 4 fix the order of the notes, so the note at list place v is read back as
    // kernWert index v.
    for (int n : {61, 66, 71, 73, 84}) m.addEvent(juce::MidiMessage::noteOn(1, n, juce::uint8(100)), k++);
    spiele(*p, m, 1);
    auto& e = engine(*p);
    // With C major from note 0, 61 lies midway between 60 and 62 and goes down to 60, 66 likewise
    // to 65, 73 to 72; 71 and 84 are in the scale and stay.
    const double erwartet[5] = {60, 65, 71, 72, 84};
    for (int v = 0; v < 5; ++v) EXPECT_EQ(e.kernWert("pitch", v), erwartet[v]) << v;
    // an empty key goes on as it came: no scale, no snap
    p->holeKern()->setzeTonart(0, schritte, 0, 1200.f, 440.0);
    spiele(*p, {}, 1);
    spiele(*p, an(63), 1);
    EXPECT_EQ(e.kernWert("note", 5), 63.0);
    EXPECT_EQ(e.kernWert("pitch", 5), 63.0);
}

TEST(TriskGeraet, BendUndDruckJeKanalAendernNichts)
{
    auto a = neuesGeraet(), b = neuesGeraet();
    const auto la = spiele(*a, an(60), 4), lb = spiele(*b, an(60), 4);
    // Two fresh devices must agree first, or the later comparison would prove nothing about bend
    // and pressure.
    ASSERT_TRUE(gleich(la, lb));
    // Sent to b alone while note 60 is still held, since no note-off was played.
    b->holeKern()->bendLaufend(60, 2.0f);
    b->holeKern()->druckLaufend(60, 1.0f);
    EXPECT_TRUE(gleich(spiele(*a, {}, 8), spiele(*b, {}, 8)));
}

TEST(TriskGeraet, GesteReistMitDemZustand)
{
    auto a = neuesGeraet();
    a->setzeRohWert(idx(*a, "grec"), 1, false);
    a->setzeRohWert(idx(*a, "pullon"), 2, false);
    a->setzeRohWert(idx(*a, "pullpos"), 0.3f, false);
    a->setzeRohWert(idx(*a, "pullamt"), 1.2f, false);
    // 100 blocks are 51200 samples, a little over a second of recording.
    spiele(*a, an(60), 100);
    a->setzeRohWert(idx(*a, "grec"), 0, false);
    a->setzeRohWert(idx(*a, "pullon"), 0, false);
    spiele(*a, {}, 1);
    const std::string text = a->holeKern()->zustand();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, engine(*a).gesteText());
    const auto block = sichere(*a);
    // b and c get the same state and must match; leer stays as built and shows what the note
    // sounds like without the gesture.
    auto b = neuesGeraet(), c = neuesGeraet(), leer = neuesGeraet();
    b->setStateInformation(block.data(), int(block.size()));
    c->setStateInformation(block.data(), int(block.size()));
    EXPECT_EQ(b->holeKern()->zustand(), text);
    const auto lb = spiele(*b, an(64), 40), lc = spiele(*c, an(64), 40), ll = spiele(*leer, an(64), 40);
    EXPECT_TRUE(gleich(lb, lc));
    EXPECT_FALSE(gleich(lb, ll)); // the restored gesture pulls the chain
    EXPECT_EQ(b->holeKern()->zustand(), text);
    // an empty text clears the gesture, a broken one keeps what came before the break
    b->holeKern()->setzeZustand("");
    EXPECT_EQ(b->holeKern()->zustand(), "");
    b->holeKern()->setzeZustand("3:1;4:0.5;x5:1;");
    spiele(*b, {}, 1);
    EXPECT_EQ(b->holeKern()->zustand(), "3:1;4:0.5;");
}

TEST(TriskGeraet, ProgrammSetztNurDieKlangzeilen)
{
    auto p = neuesGeraet();
    auto& e = engine(*p);
    p->setzeRohWert(idx(*p, "vol"), 0.25f, false);
    p->setzeRohWert(idx(*p, "pullpos"), 0.9f, false);
    // Volume, pull position and gesture get values of their own first, so that the program change
    // has something it could wrongly overwrite.
    p->holeKern()->setzeZustand("9:1;");
    spiele(*p, {}, 1);
    p->setCurrentProgram(3);
    spiele(*p, {}, 1);
    const qivtarn::PresetInfo* w = e.preset(3);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(zeile(*p, i), w->werte[i]) << i;
    EXPECT_EQ(zeile(*p, idx(*p, "vol")), 0.25f);
    EXPECT_EQ(zeile(*p, idx(*p, "pullpos")), 0.9f);
    EXPECT_EQ(p->holeKern()->zustand(), "9:1;");
}

// The page's data script holds exactly the engine's rows and presets.
TEST(TriskGeraet, SeitendatenGleichDenEngineTabellen)
{
    const juce::String text = juce::File(QIV_QUELLE "/web/trisk/daten.js").loadFileAsString();
    const int a = text.indexOfChar('{'), b = text.lastIndexOfChar('}');
    ASSERT_GT(a, 0);
    // Cuts the JSON object out of the script around it; substring excludes its end index, hence b
    // + 1.
    const juce::var d = juce::JSON::parse(text.substring(a, b + 1));
    auto p = neuesGeraet();
    auto& e = engine(*p);
    const juce::Array<juce::var>* params = d["params"].getArray();
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->size(), e.anzahlParam());
    for (int i = 0; i < e.anzahlParam(); ++i) {
        const juce::var& z = (*params)[i];
        const qivtarn::ParamInfo* r = e.param(i);
        EXPECT_EQ(z["id"].toString(), juce::String(r->id));
        EXPECT_EQ(z["name"].toString(), juce::String(r->name));
        // JSON numbers arrive as double and are narrowed before comparing: 0.1 as a double differs
        // from 0.1f, but float(0.1) equals it.
        EXPECT_EQ(float(double(z["min"])), r->min) << r->id;
        EXPECT_EQ(float(double(z["max"])), r->max) << r->id;
        EXPECT_EQ(float(double(z["start"])), r->start) << r->id;
        EXPECT_EQ(float(double(z["exp"])), r->exp) << r->id;
        EXPECT_EQ(z["unit"].toString(), juce::String(r->einheit));
        EXPECT_EQ(int(z["art"]), e.paramArt(i)) << r->id;
        const char* const* wahl = e.paramEnum(i);
        const juce::Array<juce::var>* en = z["enum"].getArray();
        ASSERT_NE(en, nullptr);
        int n = 0;
        // The engine's list ends with a null pointer, or is null itself for a row without choices;
        // n then stays 0 and the page must hold an empty array.
        for (; wahl != nullptr && wahl[n] != nullptr; ++n) EXPECT_EQ((*en)[n].toString(), juce::String(wahl[n]));
        EXPECT_EQ(en->size(), n) << r->id;
    }
    const juce::Array<juce::var>* presets = d["presets"].getArray();
    ASSERT_NE(presets, nullptr);
    ASSERT_EQ(presets->size(), e.anzahlPresets());
    for (int i = 0; i < e.anzahlPresets(); ++i) {
        const juce::var& q = (*presets)[i];
        const qivtarn::PresetInfo* r = e.preset(i);
        EXPECT_EQ(q["n"].toString(), juce::String(r->name));
        EXPECT_EQ(q["k"].toString(), juce::String(r->kategorie));
        const juce::Array<juce::var>* w = q["w"].getArray();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->size(), r->anzahl);
        for (int k = 0; k < r->anzahl; ++k) EXPECT_EQ(float(double((*w)[k])), r->werte[k]) << r->name << " " << k;
    }
}

} // namespace
