// The device that the table's Vosk row builds: its rows, the lyrics as its
// saved state, the page commands, the display text and the restart on play.
#include "Geraete.h"
#include "KernAdapter.h"
#include "QivProcessor.h"
#include "VoskInstrument.h"
#include "dev_vosk.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Basis = qivvst::KernInstrumentT<qivtarn::VoskInstrument, qivtarn::Instrument>;
// Sung while the lyrics are empty; the saved state then stays "" and does not take on this text.
const char* const kStart = "do re mi fa so la ti do";

// Keeps JUCE running for all tests. The start sits in SetUp because the object itself is made
// during static initialisation, before main; TearDown ends JUCE before static objects are
// destroyed.
struct JuceUmgebung : ::testing::Environment {
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
// The variable exists only so that the registration runs before main. GoogleTest owns the
// environment and deletes it, so nothing here may.
const auto* const kUmgebung = ::testing::AddGlobalTestEnvironment(new JuceUmgebung);

// A transport the test switches between stopped and playing.
struct Kopf final : juce::AudioPlayHead {
    bool spielt = false;
    juce::Optional<PositionInfo> getPosition() const override
    {
        // Tempo and position are the same on every call; a start of the transport shows only in
        // the playing flag.
        PositionInfo p;
        p.setIsPlaying(spielt);
        p.setBpm(120.0);
        p.setPpqPosition(0.0);
        return p;
    }
};

// Builds the device through its table row, ready to play at 48 kHz with no input, two outputs and
// blocks of 512. Returns null if the row is missing or builds another type.
std::unique_ptr<qivvst::QivProcessor> neuesGeraet()
{
    const qivvst::ModulDef* d = qivvst::modulDef("vosk");
    if (d == nullptr) return nullptr;
    auto p = d->fabrik();
    auto* q = dynamic_cast<qivvst::QivProcessor*>(p.get());
    if (q == nullptr) return nullptr;
    // Released only after the cast has succeeded: until then p still deletes the object on an
    // early return, and from here on g is the sole owner.
    p.release();
    std::unique_ptr<qivvst::QivProcessor> g(q);
    g->setPlayConfigDetails(0, 2, 48000.0, 512);
    g->prepareToPlay(48000.0, 512);
    return g;
}

// Casting to a reference throws std::bad_cast if the device holds another kernel. The result
// belongs to the processor and is valid only as long as that lives.
qivtarn::VoskInstrument& engine(qivvst::QivProcessor& p) { return dynamic_cast<Basis&>(*p.holeKern()).eng(); }
int idx(qivvst::QivProcessor& p, const char* id) { return engine(p).paramIndex(id); }

// Runs the given number of blocks. The events go into the first one only, as m is a copy that is
// emptied after it; otherwise a note would start again in every block.
void spiele(qivvst::QivProcessor& p, juce::MidiBuffer m, int bloecke)
{
    juce::AudioBuffer<float> b(2, 512);
    for (int i = 0; i < bloecke; ++i) {
        b.clear();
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

TEST(VoskGeraet, ZeileParameterUndProgramme)
{
    const qivvst::ModulDef* d = qivvst::modulDef("vosk");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Vosk");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
    EXPECT_STREQ(qivvst::kGeraeteId_vosk, "vosk");
    EXPECT_STREQ(qivvst::kGeraeteName_vosk, "Vosk");
    // right after Fidrin
    const auto& t = qivvst::modulListe();
    int fidrin = -1, vosk = -1;
    for (int i = 0; i < int(t.size()); ++i) {
        if (t[size_t(i)].id == "fidrin") fidrin = i;
        if (t[size_t(i)].id == "vosk") vosk = i;
    }
    ASSERT_GE(fidrin, 0);
    // The order of the table counts here, not only the presence of both rows.
    EXPECT_EQ(vosk, fidrin + 1);

    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    qivvst::Kern& k = *p->holeKern();
    EXPECT_TRUE(k.hatFolge());
    EXPECT_EQ(p->getParameters().size(), 25);
    EXPECT_EQ(p->getNumPrograms(), 76);
    EXPECT_EQ(k.zustand(), "");
    for (const char* id : {"tx0", "tx95"}) EXPECT_TRUE(k.paramVersteckt(idx(*p, id))) << id;
    for (const char* id : {"txn", "tuning", "era"}) EXPECT_FALSE(k.paramVersteckt(idx(*p, id))) << id;
    int versteckt = 0;
    for (int i = 0; i < k.anzahlParam(); ++i) {
        // Adds 1 for each hidden row. The 96 byte rows tx0 to tx95 are the only ones, and "follow"
        // is the only row that counts as whole-numbered.
        versteckt += k.paramVersteckt(i);
        EXPECT_EQ(k.ganz(i), std::strcmp(k.param(i)->id, "follow") == 0) << k.param(i)->id;
    }
    EXPECT_EQ(versteckt, 96);
    // Indices just outside the table, -1 and the count itself, must answer false.
    EXPECT_FALSE(k.paramVersteckt(-1));
    EXPECT_FALSE(k.paramVersteckt(k.anzahlParam()));
}

// Before any note: idle, nothing sung, the first syllable next.
TEST(VoskGeraet, AnzeigeVorDerErstenNote)
{
    auto p = neuesGeraet();
    EXPECT_EQ(p->holeKern()->anzeige(),
              "{\"formanten\":[0.0,0.0,0.0],\"pegel\":0.000000,\"phase\":0,\"silbe\":-1,\"naechste\":0,\"gehalten\":0}");
}

// Run by its own test with a decimal-comma locale built for it; elsewhere
// the C locale shows the same.
TEST(VoskGeraet, AnzeigeGleichInJedemLocale)
{
    // Gives null if the locale is not installed. The test then goes on in the current locale,
    // unless the environment variable demands the comma.
    const char* gesetzt = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (std::getenv("VOSK_LOCALE_PFLICHT") != nullptr) {
        ASSERT_NE(gesetzt, nullptr);
        ASSERT_EQ(*std::localeconv()->decimal_point, ',');
    }
    auto p = neuesGeraet();
    EXPECT_EQ(p->holeKern()->anzeige(),
              "{\"formanten\":[0.0,0.0,0.0],\"pegel\":0.000000,\"phase\":0,\"silbe\":-1,\"naechste\":0,\"gehalten\":0}");
    // A decimal comma would break the JSON, so the point must stay in any locale. 731.25 is an
    // exact tie and goes to the even digit, 731.2; 1290.06 rounds up to 1290.1.
    EXPECT_EQ(qivvst::voskAnzeigeJson(731.25f, 1290.06f, -2.5f, 0.03125f, 2, 3, 4, 1),
              "{\"formanten\":[731.2,1290.1,-2.5],\"pegel\":0.031250,\"phase\":2,\"silbe\":3,\"naechste\":4,"
              "\"gehalten\":1}");
    // JSON has no form for NaN or infinity, so both are written as 0.
    EXPECT_EQ(qivvst::voskAnzeigeJson(NAN, INFINITY, -INFINITY, NAN, 0, -1, 0, 0),
              "{\"formanten\":[0.0,0.0,0.0],\"pegel\":0.000000,\"phase\":0,\"silbe\":-1,\"naechste\":0,\"gehalten\":0}");
    // The locale belongs to the whole process, so it is set back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

TEST(VoskGeraet, SpringeTextUndPanik)
{
    auto p = neuesGeraet();
    qivvst::Kern& k = *p->holeKern();
    auto& e = engine(*p);
    struct Fall {
        const char* wert;
        int naechste;
    };
    // Leading digits count and the rest is ignored, so "5abc" is 5; a plus sign is accepted.
    // Without a number at the very start the result is 0, and blanks are not skipped: "  4" gives
    // 0, where atoi would give 4.
    for (const Fall& f : {Fall{"3", 3}, Fall{"x", 0}, Fall{"5abc", 5}, Fall{"+2", 2}, Fall{"", 0}, Fall{"  4", 0}}) {
        k.extra("springe", f.wert);
        // The jump is checked after one block has run.
        spiele(*p, {}, 1);
        EXPECT_EQ(e.naechsteSilbe(), f.naechste) << f.wert;
    }
    k.extra("text", "la li lo");
    EXPECT_EQ(k.zustand(), "la li lo");
    EXPECT_EQ(e.text(), "la li lo");
    // State and engine part ways here: the state keeps the empty text as entered, while the engine
    // sings its eight default syllables.
    k.extra("text", "");
    EXPECT_EQ(k.zustand(), "");
    EXPECT_EQ(e.text(), kStart);
    EXPECT_EQ(e.silbenZahl(), 8);
    // keys for the processor and unknown keys leave the lyrics alone
    k.extra("text", "la li lo");
    k.extra("follow", "0");
    k.extra("blah", "x");
    EXPECT_EQ(k.zustand(), "la li lo");
    // No note-off follows, so the note is still held when "panik" comes. The 40 blocks after it
    // are 20480 samples, about 0.43 s.
    spiele(*p, an(60), 4);
    EXPECT_EQ(e.aktuelleSilbe(), 0);
    k.extra("panik", "1");
    spiele(*p, {}, 40);
    EXPECT_EQ(e.gehalten(), 0);
}

// Lyrics that come in through the lyric-length row reach the engine but are
// not the device's state text.
TEST(VoskGeraet, ZustandstextNurVonZustandUndSeite)
{
    auto p = neuesGeraet();
    auto& e = engine(*p);
    p->holeKern()->setzeZustand("so la");
    spiele(*p, {}, 1);
    // the lyric bytes have no host rows: they come straight into the engine
    const int tx0 = idx(*p, "tx0");
    // Three characters per row, the first one highest: "mi " is 0x6D6920 = 7170336. The two rows
    // give "mi mi", five bytes, which is the length set next. The bytes go in before the length
    // because the length change rebuilds the lyrics from them.
    e.setzeParam(tx0, float(('m' << 16) | ('i' << 8) | ' '));
    e.setzeParam(tx0 + 1, float(('m' << 16) | ('i' << 8)));
    p->setzeRohWert(idx(*p, "txn"), 5, false);
    spiele(*p, {}, 1);
    EXPECT_EQ(e.text(), "mi mi");
    EXPECT_EQ(p->holeKern()->zustand(), "so la");
}

// "On Play" makes the next note after a transport start sing syllable 0.
TEST(VoskGeraet, NeustartBeimAbspielen)
{
    for (float restart : {1.0f, 0.0f}) {
        auto p = neuesGeraet();
        Kopf kopf;
        p->setPlayHead(&kopf);
        p->setzeRohWert(idx(*p, "restart"), restart, false);
        // Four syllables, so that after two notes the next one is 2 and cannot be mistaken for a
        // wrap back to 0.
        p->holeKern()->extra("text", "la li lo mu");
        auto& e = engine(*p);
        int n = 0;
        for (int note : {60, 62}) {
            spiele(*p, an(note), 2);
            EXPECT_EQ(e.aktuelleSilbe(), n++);
            spiele(*p, aus(note), 2);
        }
        kopf.spielt = true;
        // Two blocks run with the transport playing before the note comes, so the change from
        // stopped to playing is seen first.
        spiele(*p, {}, 2);
        spiele(*p, an(64), 2);
        EXPECT_EQ(e.aktuelleSilbe(), restart > 0 ? 0 : 2) << restart;
        // kopf is declared after p and destroyed before it, so the processor has to let go of the
        // pointer first.
        p->setPlayHead(nullptr);
    }
}

// The page's data script holds exactly the engine's rows and presets.
TEST(VoskGeraet, SeitendatenGleichDenEngineTabellen)
{
    const juce::String text = juce::File(QIV_QUELLE "/web/vosk/daten.js").loadFileAsString();
    // The file is a script, not plain JSON, so only the part from the first to the last brace is
    // parsed. If it can't be read the text is empty, a is -1 and the next check stops the test.
    const int a = text.indexOfChar('{'), b = text.lastIndexOfChar('}');
    ASSERT_GT(a, 0);
    const juce::var d = juce::JSON::parse(text.substring(a, b + 1));
    auto p = neuesGeraet();
    auto& e = engine(*p);
    const juce::Array<juce::var>* en = d["enums"].getArray();
    ASSERT_NE(en, nullptr);
    ASSERT_EQ(en->size(), 4);
    juce::DynamicObject* params = d["params"].getDynamicObject();
    ASSERT_NE(params, nullptr);
    // Equal counts rule out surplus rows on the page, which the loop over the engine's rows would
    // not find.
    EXPECT_EQ(params->getProperties().size(), e.anzahlParam());
    for (int i = 0; i < e.anzahlParam(); ++i) {
        const qivtarn::ParamInfo* r = e.param(i);
        // One row holds name, unit, kind, index into the enums (-1 for none), min, max, start and
        // exp, in that order.
        const juce::var z = params->getProperty(r->id);
        ASSERT_TRUE(z.isArray()) << r->id;
        EXPECT_EQ(z[0].toString(), juce::String(r->name)) << r->id;
        EXPECT_EQ(z[1].toString(), juce::String(r->einheit)) << r->id;
        EXPECT_EQ(int(z[2]), e.paramArt(i)) << r->id;
        // JSON numbers arrive as double and are narrowed before the comparison: 0.1 as a double is
        // not equal to 0.1f, but float(0.1) is.
        EXPECT_EQ(float(double(z[4])), r->min) << r->id;
        EXPECT_EQ(float(double(z[5])), r->max) << r->id;
        EXPECT_EQ(float(double(z[6])), r->start) << r->id;
        EXPECT_EQ(float(double(z[7])), r->exp) << r->id;
        const char* const* wahl = e.paramEnum(i);
        const int liste = int(z[3]);
        if (wahl == nullptr) {
            EXPECT_EQ(liste, -1) << r->id;
            continue;
        }
        ASSERT_GE(liste, 0);
        ASSERT_LT(liste, 4);
        const juce::Array<juce::var>* w = (*en)[liste].getArray();
        int n = 0;
        // The engine's list ends with a null pointer. n counts its entries, and the size check
        // after the loop catches a page list that is longer.
        for (; wahl[n] != nullptr; ++n) EXPECT_EQ((*w)[n].toString(), juce::String(wahl[n]));
        EXPECT_EQ(w->size(), n) << r->id;
    }
    const juce::Array<juce::var>* presets = d["presets"].getArray();
    ASSERT_NE(presets, nullptr);
    ASSERT_EQ(presets->size(), e.anzahlPresets());
    for (int i = 0; i < e.anzahlPresets(); ++i) {
        const qivtarn::PresetInfo* r = e.preset(i);
        // The texts are UTF-8, with characters such as the dash in "F6–F8", so they need fromUTF8;
        // the plain String constructor is meant for ASCII.
        EXPECT_EQ((*presets)[i][0].toString(), juce::String::fromUTF8(r->name));
        EXPECT_EQ((*presets)[i][1].toString(), juce::String::fromUTF8(r->kategorie));
        EXPECT_EQ((*presets)[i][2].toString(), juce::String::fromUTF8(r->beschreibung));
    }
}

} // namespace
