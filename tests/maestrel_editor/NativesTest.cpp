// The Maestrel page's native functions against the real processor.
#include "WebDateien.h"
#include "MaestrelProcessor.h"
#include "MaestrelWebEditor.h"
#include "Skalen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace qivvst;
using P = MaestrelProcessor;
using Args = juce::Array<juce::var>;

namespace {

// Calls the page's native functions directly, without a browser, and checks both their answers and
// the state they leave in the processor. The fixture gives each of its tests a fresh processor
// with a Melder listening, so notifications to the host can be counted exactly. Tests read
// parameters back in real units through wert and answers through json. The resource lookup needs
// no processor and is tested without the fixture.
struct Melder : juce::AudioProcessorListener {
    int nichtParameter = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& d) override
    {
        // Counts a notification only when the non-parameter flag stands alone; one that also
        // reports parameter info, program or latency would make the exact counts in the tests
        // fail.
        if (d.nonParameterStateChanged && !d.parameterInfoChanged && !d.programChanged && !d.latencyChanged)
            ++nichtParameter;
    }
};

// The fixture has the same name as the class under test, so that class must be written with its
// namespace in here.
class Natives : public ::testing::Test {
protected:
    void SetUp() override
    {
        // JUCE has to be running before the processor is built and until after it is gone, so this
        // comes first here and last in TearDown.
        init = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        proc = std::make_unique<P>();
        proc->addListener(&melder);
        n = std::make_unique<maestrelseite::Natives>(*proc);
    }
    void TearDown() override
    {
        // Strict reverse of SetUp: the natives were built on the processor and go before it, and
        // the listener is removed while the processor still exists.
        n.reset();
        proc->removeListener(&melder);
        proc.reset();
        init.reset();
    }
    // getValue is normalised to 0..1; the conversion gives the parameter's own unit, so tests can
    // compare with 432.5 or a scale index.
    float wert(int i) const
    {
        auto* p = proc->parameter(i);
        return p->convertFrom0to1(p->getValue());
    }
    // The natives answer with JSON as text inside a var, so fields can be read only after parsing.
    juce::var json(const juce::var& antwort) const { return juce::JSON::parse(antwort.toString()); }
    // Keeps the keys in the order they were written, so comparing two of these lists also checks
    // the order. The argument must be a parsed object, since its dynamic object is used without a
    // test for null.
    std::vector<juce::String> schluessel(const juce::var& o) const
    {
        std::vector<juce::String> k;
        for (const auto& e : o.getDynamicObject()->getProperties()) k.push_back(e.name.toString());
        return k;
    }
    // Puts the word into the processor directly, past the editing rules of the natives, so a test
    // can start from an empty or broken word. The other program fields are read first and written
    // back unchanged.
    void wort(const char* w)
    {
        auto prog = proc->tonnetz();
        prog.wort = w;
        proc->setzeTonnetz(prog);
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
    std::unique_ptr<P> proc;
    std::unique_ptr<maestrelseite::Natives> n;
    // Declared last, so it is destroyed first among the members; TearDown must have unhooked it by
    // then.
    Melder melder;
};

// Compared as a whole by the poll and init tests, so a key added to the state must be entered here
// at the same position.
const std::vector<juce::String> kZustand = {
    "ppq", "bpm", "lauf", "vpt", "akt", "kanal", "root", "skala", "a4", "akk", "midi", "okt", "ovr", "ovrW",
    "loop", "loopStart", "loopEnd", "mts", "mtsReg", "bus", "leben", "mos_on", "mos_gen", "mos_bend", "mos_size",
    "mos_mode", "mos_period", "mos_glide", "dia_on", "dia_limit", "dia_axis", "dia_row", "dia_col", "dia_span",
    "dia_voicing", "dia_bars", "tn", "tnp", "stagger", "stagger_ord", "stagger_bass", "stagger_harm", "stagger_mel",
    "stagger_rhy", "stagger_tex", "stagger_fx", "plan", "gen",
};

} // namespace

TEST_F(Natives, PollAnswersOneLineWithTheKeysInOrder)
{
    const auto text = n->poll({}).toString();
    EXPECT_FALSE(text.containsChar('\n'));
    auto o = json(text);
    ASSERT_TRUE(o.isObject());
    EXPECT_EQ(schluessel(o), kZustand);
    EXPECT_EQ(o["leben"].size(), 4);
    EXPECT_EQ(o["plan"].size(), 7);
    EXPECT_EQ(schluessel(o["tnp"]), (std::vector<juce::String>{ "ok", "sM", "sm", "n", "start", "takte", "wdh",
                                                                 "grad", "moll", "wort", "ops" }));
    // 440 and 4 are what a processor reports before anything has been set.
    EXPECT_EQ((double)o["a4"], 440.0);
    EXPECT_EQ((int)o["loopEnd"], 4);
    // A seven-step major scale has no regular thirds; 12 equal steps have.
    EXPECT_FALSE((bool)o["tnp"]["ok"]);
    // Searched by name, so moving rows in the table does not break the test. The loop ends only at
    // that row, which must therefore exist.
    int chromatisch = 0;
    while (std::strcmp(kSkalen[chromatisch].name, "Chromatic") != 0) ++chromatisch;
    n->set(Args{ juce::var("skala"), juce::var(chromatisch) });
    o = json(n->poll({}));
    EXPECT_TRUE((bool)o["tnp"]["ok"]);
    EXPECT_EQ((int)o["tnp"]["n"], 12);
    // Of 12 equal steps of 100 cents, 4 make the major third (400) and 3 the minor third (300).
    EXPECT_EQ((int)o["tnp"]["sM"], 4);
    EXPECT_EQ((int)o["tnp"]["sm"], 3);
}

TEST_F(Natives, LoopEndIsNeverBeforeLoopStart)
{
    // 70003 packs start 7 and end 3. The next line then writes end 2 straight into the parameter,
    // past the native, so the poll itself has to report an end no lower than the start.
    n->set(Args{ juce::var("loopRange"), juce::var(70003) });
    proc->parameter(P::pLoopEnd)->setValueNotifyingHost(proc->parameter(P::pLoopEnd)->convertTo0to1(2.0f));
    const auto o = json(n->poll({}));
    EXPECT_EQ((int)o["loopStart"], 7);
    EXPECT_EQ((int)o["loopEnd"], 7);
}

TEST_F(Natives, InitAddsScalesSectionsSizeAndVersion)
{
    int vergessen = 0;
    // The hook is set before sections is called, so the expected count of one also shows that
    // sections does not fire it.
    n->stufenVergessen = [&] { ++vergessen; };
    proc->setzeEditorGroesse(125);
    n->sections({ juce::JSON::parse("[[1,2,3,0,1]]") });
    const auto o = json(n->init({}));
    EXPECT_EQ(vergessen, 1);
    auto k = kZustand;
    for (const char* z : { "skalen", "sek", "groesse", "version" }) k.push_back(z);
    EXPECT_EQ(schluessel(o), k);
    // Agrees with the clamp tested for "skala", whose highest index is 408.
    ASSERT_EQ(o["skalen"].size(), 409);
    for (const auto& s : *o["skalen"].getArray()) {
        EXPECT_FALSE(s["name"].toString().startsWith("Ableton/")) << s["name"].toString();
        EXPECT_EQ(s["c"].size(), (int)s["n"]);
    }
    EXPECT_EQ((double)o["skalen"][0]["p"], 1200.0);
    EXPECT_EQ(o["sek"].size(), 1);
    EXPECT_EQ((int)o["groesse"], 125);
    EXPECT_EQ(o["version"].toString(), "1.0.0");
}

TEST_F(Natives, SetClampsAndConvertsEachKey)
{
    struct Fall {
        const char* key;
        double wert;
        int param;
        float erwartet;
    };
    // Keys differ in how they treat fractions. Channel, root, scale and MIDI channel drop them
    // (2.9 gives 2, 4.8 gives 4), while octave and override round, with halves going away from
    // zero (-2.5 gives -3, 2.5 gives 3). For the switches a nonzero value counts as on, so 0.2
    // gives 1. The override reaches 409, one more than the scale index.
    const Fall faelle[] = {
        { "kanal", 7.9, P::pChannel, 3 },      { "kanal", -2, P::pChannel, 0 },     { "kanal", 2.9, P::pChannel, 2 },
        { "root", 11.7, P::pRoot, 11 },        { "skala", 1000, P::pScale, 408 },   { "skala", 12.9, P::pScale, 12 },
        { "a4", 500, P::pA4, 466 },            { "a4", 10, P::pA4, 415 },           { "a4", 432.5, P::pA4, 432.5f },
        { "akk", 0, P::pChords, 0 },           { "akk", 0.2, P::pChords, 1 },       { "midi", 20, P::pMidiCh, 15 },
        { "midi", 4.8, P::pMidiCh, 4 },        { "okt", -2.5, P::pOctave, -3 },     { "okt", 2.5, P::pOctave, 3 },
        { "okt", 1.4, P::pOctave, 1 },         { "loop", 3, P::pLoop, 1 },          { "ovr", 500, P::pScaleOverride, 409 },
        { "ovr", 2.5, P::pScaleOverride, 3 },  { "mos_size", 12, P::pMosSize, 12 }, { "dia_limit", 2, P::pDiaLimit, 2 },
        { "stagger_fx", 0.25, P::pStaggerFx, 0.25f },
    };
    for (const auto& f : faelle) {
        EXPECT_EQ((int)n->set(Args{ juce::var(f.key), juce::var(f.wert) }), 1);
        // The value has been through the normalised float range and back, so it is compared with a
        // tolerance.
        EXPECT_NEAR(wert(f.param), f.erwartet, 1e-3) << f.key << " " << f.wert;
    }
}

TEST_F(Natives, LoopRangeUnpacksStartAndEnd)
{
    struct Fall {
        double gepackt;
        int start, ende;
    };
    // The packed number is start * 10000 + end. 50012 gives 5 and 12; in 50003 the end 3 is raised
    // to the start 5; 123 has start 0, raised to 1; 99991234 exceeds the limit in both halves and
    // gives 999 twice. The fraction of 30007.4 is dropped, and a negative number falls back to 1
    // and 1.
    const Fall faelle[] = { { 50012, 5, 12 }, { 50003, 5, 5 }, { 123, 1, 123 }, { 9999.0 * 10000 + 1234, 999, 999 },
                            { 30007.4, 3, 7 }, { -5, 1, 1 } };
    for (const auto& f : faelle) {
        // Loop is switched off first, so finding it on afterwards shows that setting the range
        // turned it on.
        n->set(Args{ juce::var("loop"), juce::var(0) });
        n->set(Args{ juce::var("loopRange"), juce::var(f.gepackt) });
        EXPECT_EQ(wert(P::pLoop), 1.0f) << f.gepackt;
        EXPECT_EQ(wert(P::pLoopStart), (float)f.start) << f.gepackt;
        EXPECT_EQ(wert(P::pLoopEnd), (float)f.ende) << f.gepackt;
    }
}

TEST_F(Natives, MissingOrIllTypedArgumentsDoNothingButAnswer)
{
    const float vorher = wert(P::pChannel);
    // In turn: no arguments, a key without a value, a number sent as text, a number in place of
    // the key, and an unknown key. Each is answered with 1 and must leave the channel alone
    // without telling the host.
    for (const Args& a : { Args{}, Args{ "kanal" }, Args{ "kanal", "3" }, Args{ 3, 3 }, Args{ "unbekannt", 3 } }) {
        EXPECT_EQ((int)n->set(a), 1);
        EXPECT_EQ(wert(P::pChannel), vorher);
    }
    EXPECT_EQ(melder.nichtParameter, 0);
}

TEST_F(Natives, TonnetzMovesEditTheWord)
{
    struct Fall {
        const char* vorher;
        const char* key;
        double wert;
        const char* nachher;
    };
    // 31 moves is the longest word: one more "P" must leave it as it is.
    const std::string lang = [] {
        std::string w = "P";
        for (int i = 1; i < 31; ++i) w += " P";
        return w;
    }();
    // The value is a character code. 112 is "p", which is appended in upper case after a space; 8
    // is backspace, which removes the last move together with the space before it but leaves a
    // comma; 81 is "Q", not a move, and is ignored; 0 empties the word. The first move of an empty
    // word gets no space in front.
    const Fall faelle[] = {
        { "P", "tn_op", 112, "P P" },  { "P L", "tn_op", 8, "P" },     { "P, L", "tn_op", 8, "P," },
        { "P", "tn_op", 81, "P" },     { "", "tn_op", 'l', "L" },      { "P L", "tn_op", 0, "" },
        { "P", "tn_op", '.', "P ." },  { lang.c_str(), "tn_op", 'P', lang.c_str() },
        { "P", "tn_egal", 1, "P" },
    };
    for (const auto& f : faelle) {
        wort(f.vorher);
        n->set(Args{ juce::var(f.key), juce::var(f.wert) });
        EXPECT_EQ(proc->tonnetz().wort, f.nachher) << f.vorher << " + " << f.wert;
    }
}

TEST_F(Natives, TonnetzNumbersAreClamped)
{
    n->set(Args{ juce::var("tn_grad"), juce::var(-4) });
    n->set(Args{ juce::var("tn_start"), juce::var(0) });
    n->set(Args{ juce::var("tn_takte"), juce::var(40) });
    n->set(Args{ juce::var("tn_wdh"), juce::var(2.5) });
    n->set(Args{ juce::var("tn_moll"), juce::var(1) });
    const auto t = proc->tonnetz();
    EXPECT_EQ(t.grad, 0);
    EXPECT_EQ(t.start, 1);
    EXPECT_EQ(t.takte, 16);
    EXPECT_EQ(t.wdh, 3);
    EXPECT_TRUE(t.moll);
    // One notification for each of the five calls, including those whose value was clamped.
    EXPECT_EQ(melder.nichtParameter, 5);
}

TEST_F(Natives, PreviewExpandsTheWordAndIgnoresABrokenOne)
{
    wort("P L");
    n->set(Args{ juce::var("tn_wdh"), juce::var(3) });
    auto o = json(n->poll({}));
    // Two moves repeated three times, written without the spaces of the word.
    EXPECT_EQ(o["tnp"]["ops"].toString(), "PLPLPL");
    wort("P)");
    o = json(n->poll({}));
    // The broken word is still shown as typed; just its expansion is empty.
    EXPECT_EQ(o["tnp"]["wort"].toString(), "P)");
    EXPECT_EQ(o["tnp"]["ops"].toString(), "");
}

TEST_F(Natives, PreviewOpsStopAtThirtyOneMoves)
{
    // Six moves times eight repeats would be 48, so the limit of 31 takes effect.
    wort("N S H P L R");
    n->set(Args{ juce::var("tn_wdh"), juce::var(8) });
    const auto ops = json(n->poll({}))["tnp"]["ops"].toString();
    EXPECT_EQ(ops.length(), 31);
}

TEST_F(Natives, SectionsAreStoredAndAnsweredWithANewRevision)
{
    const auto gen0 = (juce::int64)json(n->get({}))["gen"];
    // The third entry has two fields instead of five and is dropped, which leaves two sections.
    const auto o = json(n->sections({ juce::JSON::parse("[[1,0,0,0,1],[5,7,0,4,1],[3,2]]") }));
    EXPECT_GT((juce::int64)o["gen"], gen0);
    ASSERT_EQ(o["sek"].size(), 2);
    EXPECT_EQ(schluessel(o["sek"][0]), (std::vector<juce::String>{ "t", "r", "s", "d", "a", "noten" }));
    EXPECT_EQ((int)o["sek"][1]["t"], 5);
    EXPECT_EQ((int)o["sek"][1]["r"], 7);
    EXPECT_EQ((int)o["sek"][1]["d"], 4);
    EXPECT_EQ(o["sek"][0]["noten"].size(), 3);
    EXPECT_EQ(proc->abschnitte().size(), 2u);
    // The calls to get told the host nothing; the one notification comes from sections.
    EXPECT_EQ(melder.nichtParameter, 1);

    // Chord type 0 plays nothing; an empty list clears the song; no array changes nothing.
    auto leer = json(n->sections({ juce::JSON::parse("[[2.9,0,0,0,0]]") }));
    // A fractional start bar is cut, not rounded: 2.9 becomes 2.
    EXPECT_EQ((int)leer["sek"][0]["t"], 2);
    EXPECT_EQ(leer["sek"][0]["noten"].size(), 0);
    // This is a text that looks like a list, not a list, so the section stored just before must
    // stay.
    n->sections({ juce::var("[[1,0,0,0,1]]") });
    EXPECT_EQ(proc->abschnitte().size(), 1u);
    n->sections({ juce::JSON::parse("[]") });
    EXPECT_TRUE(proc->abschnitte().empty());
}

TEST_F(Natives, SectionsStopAtSixtyFour)
{
    juce::Array<juce::var> liste;
    for (int i = 0; i < 80; ++i) liste.add(juce::Array<juce::var>{ i + 1, 0, 0, 0, 1 });
    const auto o = json(n->sections(Args{ juce::var(liste) }));
    EXPECT_EQ(o["sek"].size(), 64);
}

TEST_F(Natives, SongsKeepTextAndCutLongOnes)
{
    // Without a text argument the call only reads: it answers the stored list and does not notify
    // the host.
    EXPECT_EQ(n->songs({}).toString(), "[]");
    EXPECT_EQ(n->songs({ 5 }).toString(), "[]");
    EXPECT_EQ(melder.nichtParameter, 0);
    EXPECT_EQ(n->songs({ "[{\"n\":\"x\",\"a\":[]}]" }).toString(), "[{\"n\":\"x\",\"a\":[]}]");
    const juce::String lang = juce::String::repeatedString("a", 500000);
    EXPECT_EQ(n->songs({ lang }).toString().length(), 400000);
    EXPECT_EQ(proc->songs().length(), 400000);
    // One notification for each of the two texts stored.
    EXPECT_EQ(melder.nichtParameter, 2);
}

TEST_F(Natives, SizeStoresOnlyKnownStepsAndResizes)
{
    int angewandt = 0;
    n->groesseAnwenden = [&] { ++angewandt; };
    // 110 and -3 are not known steps and are stored as 100, yet the resize hook still runs for
    // them.
    for (auto [ein, gespeichert] : { std::pair{ 125.0, 125 }, { 110.0, 100 }, { 150.0, 150 }, { 75.0, 75 }, { -3.0, 100 } }) {
        EXPECT_EQ((int)n->size({ ein }), 1);
        EXPECT_EQ(proc->editorGroesse(), gespeichert) << ein;
    }
    EXPECT_EQ(angewandt, 5);
    // With no argument the hook must not run, so the count stays at five.
    n->size({});
    EXPECT_EQ(angewandt, 5);
}

TEST_F(Natives, MtsSwitchesTheMasterAndTellsTheHost)
{
    n->mts({ 1 });
    EXPECT_TRUE(proc->mtsAn());
    EXPECT_EQ((int)json(n->poll({}))["mts"], 1);
    n->mts({ 0 });
    EXPECT_FALSE(proc->mtsAn());
    // A call without an argument neither switches nor notifies, so the count below stays at two.
    n->mts({});
    EXPECT_EQ(melder.nichtParameter, 2);
}

TEST(MaestrelRessourcen, ServesThePageAndTypesByEnding)
{
    struct Fall {
        const char* pfad;
        const char* datei; // null: not found
        const char* mime;
    };
    // The query after "?" is cut before the lookup, and an empty path or "/" gives the index page.
    // Paths are case-sensitive, so the upper-case folder is not found.
    const Fall faelle[] = {
        { "/", "/maestrel/index.html", "text/html" },
        { "", "/maestrel/index.html", "text/html" },
        { "/?x=1", "/maestrel/index.html", "text/html" },
        { "/maestrel/seite.js?v=2", "/maestrel/seite.js", "text/javascript" },
        { "/gemeinsam/t512.css", "/gemeinsam/t512.css", "text/css" },
        { "/gemeinsam/schriften/Anton-Regular.ttf", "/gemeinsam/schriften/Anton-Regular.ttf", "font/ttf" },
        { "/MAESTREL/index.html", nullptr, nullptr },
        { "/maestrel/fehlt.js", nullptr, nullptr },
        { "/host.html", nullptr, nullptr },
    };
    for (const auto& f : faelle) {
        const auto a = maestrelseite::ressource(f.pfad);
        if (f.datei == nullptr) {
            EXPECT_FALSE(a.has_value()) << f.pfad;
            continue;
        }
        ASSERT_TRUE(a.has_value()) << f.pfad;
        EXPECT_EQ(a->mime, f.mime);
        const auto* d = webDatei(f.datei);
        ASSERT_NE(d, nullptr);
        // The size is asserted first because the byte comparison below reads that many bytes from
        // both sides.
        ASSERT_EQ(a->daten.size(), (size_t)d->groesse);
        EXPECT_EQ(std::memcmp(a->daten.data(), d->daten, a->daten.size()), 0);
    }
}

TEST_F(Natives, BrokenUtf8TextIsCleanedNotOverrun)
{
    // A lead byte with no continuation at the very end of the text.
    const char kaputt[] = { '[', '"', 'a', '"', ']', (char)0xE2, 0 };
    const auto text = juce::String(juce::CharPointer_UTF8(kaputt));
    // 0xE2 announces a three-byte character, but the terminator follows at once; a decoder
    // trusting the lead byte would read beyond the text. The byte is dropped and the rest kept.
    EXPECT_EQ(n->songs({ text }).toString(), "[\"a\"]");
    EXPECT_EQ((int)n->set(Args{ juce::var(juce::String(juce::CharPointer_UTF8(kaputt))), juce::var(1) }), 1);
}
