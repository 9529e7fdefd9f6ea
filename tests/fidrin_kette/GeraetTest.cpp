// The device that the table's Fidrin row builds: macros and XY morph written
// into the engine and echoed to the host, the orbit, the corner text, programs
// and states from other threads.
#include "Allokzaehler.h"
#include "FidrinInstrument.h"
#include "Geraete.h"
#include "KernAdapter.h"
#include "QivProcessor.h"
#include "dev_fidrin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using Basis = qivvst::KernInstrumentT<qivtarn::FidrinInstrument, qivtarn::Instrument>;

// The echo reaches the host parameters through the message loop, which lives
// from before the first test to after the last.
struct JuceUmgebung : ::testing::Environment {
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    // Released here, JUCE shuts down while main is still running instead of during static
    // destruction.
    void TearDown() override { juce.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
// Initialising this constant registers the environment before the tests run. GoogleTest takes
// ownership of the pointer, so nothing here deletes it.
const auto* const kUmgebung = ::testing::AddGlobalTestEnvironment(new JuceUmgebung);

// Builds the device through its row in the module table and prepares it at 48 kHz with two outputs
// and no input. Returns null if the row is not found or builds another kind of processor.
std::unique_ptr<qivvst::QivProcessor> neuesGeraet(int block = 512)
{
    const qivvst::ModulDef* d = qivvst::modulDef("fidrin");
    if (d == nullptr) return nullptr;
    auto p = d->fabrik();
    auto* q = dynamic_cast<qivvst::QivProcessor*>(p.get());
    if (q == nullptr) return nullptr;
    // Ownership moves only after the cast has succeeded. Until then p still owns the object and
    // destroys it on the early return; without the release both pointers would delete it.
    p.release();
    std::unique_ptr<qivvst::QivProcessor> g(q);
    g->setPlayConfigDetails(0, 2, 48000.0, block);
    g->prepareToPlay(48000.0, block);
    return g;
}

// The casts are to references, so a core of another type throws std::bad_cast instead of giving a
// null pointer.
qivtarn::FidrinInstrument& engine(qivvst::QivProcessor& p) { return dynamic_cast<Basis&>(*p.holeKern()).eng(); }
int idx(qivvst::QivProcessor& p, const char* id) { return engine(p).paramIndex(id); }

float zeile(qivvst::QivProcessor& p, const char* id)
{
    // Starts as NaN, so a read that writes nothing fails every comparison instead of passing by
    // chance.
    float v = NAN;
    engine(p).leseParam(idx(p, id), v);
    return v;
}

// The row's value at normalised n.
float beiNorm(qivvst::QivProcessor& p, const char* id, float n)
{
    const qivtarn::ParamInfo* z = engine(p).param(idx(p, id));
    // The exponent bends the curve: n = 0.5 with exponent 2 on a row from 0 to 100 gives 25. An
    // exponent of zero or less counts as linear.
    return z->min + (z->max - z->min) * std::pow(n, z->exp <= 0 ? 1.f : z->exp);
}

// Renders the given number of blocks and returns them joined. Tests also call it with no notes and
// one block, to let pending parameter changes take effect before they read the engine.
juce::AudioBuffer<float> spiele(qivvst::QivProcessor& p, juce::MidiBuffer m, int bloecke, int n = 512)
{
    juce::AudioBuffer<float> aus(2, n * bloecke), b(2, n);
    for (int i = 0; i < bloecke; ++i) {
        b.clear();
        p.processBlock(b, m);
        // The notes belong to the first block only; without this clear they would sound again in
        // every block.
        m.clear();
        for (int c = 0; c < 2; ++c) aus.copyFrom(c, n * i, b, c, 0, n);
    }
    return aus;
}

// Runs the message loop for 40 ms, so that echoes posted by the audio side reach the host
// parameters. Must be called on the message thread.
void pumpe() { juce::MessageManager::getInstance()->runDispatchLoopUntil(40); }

juce::MidiBuffer an(int note)
{
    juce::MidiBuffer m;
    // The cast selects the overload with velocities from 0 to 127. A plain int would be ambiguous
    // between that one and the float overload.
    m.addEvent(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), 0);
    return m;
}

std::vector<uint8_t> sichere(qivvst::QivProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation(m);
    return {(const uint8_t*)m.getData(), (const uint8_t*)m.getData() + m.getSize()};
}

TEST(FidrinGeraet, ZeileParameterUndProgramme)
{
    const auto& t = qivvst::modulListe();
    // -1 marks a module not found. The order checks need nimsel, ombrel and fidrin in adjacent
    // rows, and quillon somewhere after them.
    int nimsel = -1, ombrel = -1, fidrin = -1, quillon = -1;
    for (int i = 0; i < int(t.size()); ++i) {
        if (t[size_t(i)].id == "nimsel") nimsel = i;
        if (t[size_t(i)].id == "ombrel") ombrel = i;
        if (t[size_t(i)].id == "fidrin") fidrin = i;
        if (t[size_t(i)].id == "quillon") quillon = i;
    }
    ASSERT_GE(fidrin, 0);
    EXPECT_EQ(ombrel, nimsel + 1);
    EXPECT_EQ(fidrin, ombrel + 1);
    EXPECT_LT(fidrin, quillon);
    const qivvst::ModulDef* d = qivvst::modulDef("fidrin");
    EXPECT_EQ(d->name, "Fidrin");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->holeKern()->hatFolge());
    // The host sees three parameters more than the 99 engine rows that the state test compares.
    EXPECT_EQ(p->getParameters().size(), 102);
    EXPECT_EQ(p->getNumPrograms(), 74);
    EXPECT_EQ(p->holeKern()->zustand(), "");
}

// Corner B: macros, targets, points and the fixed rows, each echoed to the
// host; the echo coming back is not a user change.
TEST(FidrinGeraet, EckeBSetztMakrosUndZiele)
{
    auto p = neuesGeraet();
    // Moves points away from the 22 that the corner sets, in a block of its own, so the later
    // value can only come from the morph.
    p->setzeRohWert(idx(*p, "points"), 10, false);
    spiele(*p, {}, 1);
    p->setzeRohWert(idx(*p, "xyx"), 100, false);
    p->setzeRohWert(idx(*p, "xyy"), 0, false);
    spiele(*p, {}, 1);
    struct Fall {
        const char* id;
        float soll;
    };
    // Targets follow from the corner's macro values. Chaos 95 puts astep at 0.04 + 0.91 * 0.95 =
    // 0.9045 of its normalised range; smooth runs against tone, 0.85 - 0.8 * 0.66 = 0.322.
    const Fall faelle[] = {
        { "chaos", 95 }, { "tone", 66 }, { "motion", 40 }, { "space", 30 },
        { "astep", beiNorm(*p, "astep", 0.04f + 0.91f * 0.95f) },
        { "cutoff", beiNorm(*p, "cutoff", 0.2f + 0.8f * 0.66f) },
        { "smooth", beiNorm(*p, "smooth", 0.85f - 0.8f * 0.66f) },
        { "drift", beiNorm(*p, "drift", 0.85f * 0.4f) },
        { "width", beiNorm(*p, "width", 0.15f + 0.85f * 0.3f) },
        { "points", 22 }, { "lock", 55 }, { "interp", 0 }, { "dbar", 0.8f },
    };
    // The tolerance is relative but never below 1e-3, since a target of 0 such as interp would
    // otherwise have to match exactly.
    for (const auto& f : faelle) EXPECT_NEAR(zeile(*p, f.id), f.soll, 1e-3 * std::max(1.f, std::fabs(f.soll))) << f.id;
    // Before the message loop has run, the host parameters need not hold the echoed values yet.
    pumpe();
    for (const auto& f : faelle)
        EXPECT_NEAR(p->rohWert(idx(*p, f.id)), zeile(*p, f.id), 1e-3 * std::max(1.f, std::fabs(f.soll))) << f.id;
    // the echoed host values come back as changes: nothing moves
    spiele(*p, {}, 2);
    for (const auto& f : faelle) EXPECT_NEAR(zeile(*p, f.id), f.soll, 1e-3 * std::max(1.f, std::fabs(f.soll))) << f.id;
}

TEST(FidrinGeraet, ChaosMakroAusserVomNutzerBewegtenZielen)
{
    // The first pass moves only the macro, the second also moves dstep in the same block. The
    // other targets must follow in both, so only the one the user touched is spared.
    for (bool dstepAuchBewegt : { false, true }) {
        auto p = neuesGeraet();
        spiele(*p, {}, 1);
        p->setzeRohWert(idx(*p, "chaos"), 100, false);
        if (dstepAuchBewegt) p->setzeRohWert(idx(*p, "dstep"), 0.1f, false);
        spiele(*p, {}, 1);
        EXPECT_NEAR(zeile(*p, "astep"), 0.475f, 1e-4);
        EXPECT_NEAR(zeile(*p, "dstep"), dstepAuchBewegt ? 0.1f : 0.255f, 1e-4);
        EXPECT_NEAR(zeile(*p, "abar"), 1.0f, 1e-4);
        EXPECT_NEAR(zeile(*p, "velchaos"), 60.f, 1e-3);
        EXPECT_EQ(zeile(*p, "chaos"), 100.f);
    }
}

// A macro and the XY point in one block: the macro keeps the user's value,
// its targets follow the morph.
TEST(FidrinGeraet, MakroUndXyImSelbenBlock)
{
    auto p = neuesGeraet();
    spiele(*p, {}, 1);
    p->setzeRohWert(idx(*p, "chaos"), 20, false);
    p->setzeRohWert(idx(*p, "xyx"), 100, false);
    p->setzeRohWert(idx(*p, "xyy"), 0, false);
    spiele(*p, {}, 1);
    // The user's 20 stands against the corner's 95, yet astep follows the 95: 0.9045 of its
    // normalised range, where 20 would give 0.04 + 0.91 * 0.2 = 0.222. Tone, untouched by the
    // user, takes the corner's 66.
    EXPECT_EQ(zeile(*p, "chaos"), 20.f);
    EXPECT_NEAR(zeile(*p, "astep"), beiNorm(*p, "astep", 0.04f + 0.91f * 0.95f), 1e-4);
    EXPECT_NEAR(zeile(*p, "tone"), 66.f, 1e-3);
}

TEST(FidrinGeraet, NichtEndlicheWerteBleibenDraussen)
{
    auto p = neuesGeraet();
    auto* k = p->holeKern();
    const int i = idx(*p, "chaos");
    // Written straight to the core, past the host parameters. The valid rows are 0 to 98, so -1
    // and 99 lie just outside at both ends.
    k->setzeParam(i, NAN);
    k->setzeParam(i, INFINITY);
    k->setzeParam(-1, 3);
    k->setzeParam(99, 3);
    spiele(*p, {}, 2);
    EXPECT_EQ(zeile(*p, "chaos"), 50.f);
    // Chaos feeds astep, so a NaN let in through the macro would also show here.
    EXPECT_TRUE(std::isfinite(zeile(*p, "astep")));
}

// The orbit steps every 4800 samples, 0.03 rad at rate 0, and never touches
// the breakpoint or layer count; its writes and echoes allocate nothing.
TEST(FidrinGeraet, OrbitSchrittUndGanzzahlen)
{
    // With blocks of 480 samples, ten blocks make exactly one orbit step.
    auto p = neuesGeraet(480);
    auto* k = p->holeKern();
    k->setzeParam(idx(*p, "points"), 5);
    k->setzeParam(idx(*p, "layers"), 3);
    k->setzeParam(idx(*p, "orate"), 0);
    std::vector<float> l(480), r(480);
    // This block takes in the counts and the rate while the orbit is still off, so its first step
    // falls in the next block rendered.
    k->rechne(l.data(), r.data(), 480);
    k->setzeParam(idx(*p, "orbit"), 1);
    double phase = 0;
    // the point is written when it moved by at least 0.05 %
    size_t allok = 0;
    for (int schritt = 0; schritt < 30; ++schritt) {
        qiv::allokzaehler::Zaehlung z;
        k->rechne(l.data(), r.data(), 480); // a step: at once, then after 4800 samples
        // The phase advances before the first comparison: step one expects xyx near 82.99 and xyy
        // near 51.29. The tolerance of 0.05 matches the smallest movement that is written.
        phase += 0.03;
        EXPECT_NEAR(zeile(*p, "xyx"), (0.5 + 0.33 * std::cos(phase)) * 100, 0.05) << schritt;
        EXPECT_NEAR(zeile(*p, "xyy"), (0.5 + 0.33 * std::sin(1.3 * phase)) * 100, 0.05) << schritt;
        const float x = zeile(*p, "xyx");
        // The nine blocks up to the next step must leave the point exactly where it was.
        for (int b = 0; b < 9; ++b) k->rechne(l.data(), r.data(), 480);
        allok += z.anzahl();
        EXPECT_EQ(zeile(*p, "xyx"), x);
    }
    EXPECT_EQ(allok, 0u);
    EXPECT_EQ(zeile(*p, "points"), 5.f);
    EXPECT_EQ(zeile(*p, "layers"), 3.f);
    k->setzeParam(idx(*p, "orbit"), 0);
    const float x = zeile(*p, "xyx");
    // 9600 samples, long enough for two more steps if the orbit were still running.
    for (int b = 0; b < 20; ++b) k->rechne(l.data(), r.data(), 480);
    EXPECT_EQ(zeile(*p, "xyx"), x);
}

// Builds a UI text whose 20 corner values are all equal. std::to_string prints six decimals,
// enough for the eighths and quarters used here to come back exactly, as the equality checks
// require.
std::string eckenText(float a)
{
    std::string e = "{\"v\":1,\"ecke\":[";
    for (int k = 0; k < 4; ++k) {
        e += k ? ",[" : "[";
        for (int j = 0; j < 5; ++j) e += (j ? "," : "") + std::to_string(a);
        e += "]";
    }
    return e + "],\"sperre\":0,\"reiter\":0}";
}

TEST(FidrinGeraet, EckenLeser)
{
    const qivvst::FidrinEcken v = qivvst::fidrinVorgabeEcken();
    struct Fall {
        const char* text;
        bool gut;
        float a0;
    };
    // The key must be quoted, but white space and a fragment without outer braces are accepted.
    // Four corners of five numbers are required. An exponent that underflows gives 0, while one
    // that overflows is refused.
    const Fall faelle[] = {
        { "{\"ecke\":[[0.1,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]}", true, 0.1f },
        { " \"ecke\" :\n[ [ 1e-1 , .5,5.,-3,2E0 ] ,[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]", true, 0.1f },
        { "\"ecke\":[[0e1000,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]", true, 0.f },
        { "\"ecke\":[[1e-5000,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]", true, 0.f },
        { "\"ecke\":[[1e1000,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]", false, 0 },
        { "\"ecke\":[[0.1,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]", false, 0 },
        { "\"ecke\":[[0.1,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]", false, 0 },
        { "\"ecke\":[[.,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]", false, 0 },
        { "\"ecke\":[[1e,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]", false, 0 },
        { "ecke:[[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]", false, 0 },
        { "", false, 0 },
    };
    for (const auto& f : faelle) {
        // Each case starts from the defaults, so the check after a refused text can tell that the
        // first value was left alone.
        qivvst::FidrinEcken e = v;
        EXPECT_EQ(qivvst::fidrinLeseEcken(f.text, e), f.gut) << f.text;
        if (f.gut) {
            EXPECT_FLOAT_EQ(e.w[0][0], f.a0) << f.text;
        } else {
            EXPECT_EQ(e.w[0][0], v.w[0][0]) << f.text;
        }
    }
    qivvst::FidrinEcken e = v;
    // The second case mixes number spellings in its first corner: 1e-1, .5, 5., -3 and 2E0 must
    // become 0.1, 0.5, 1, 0 and 1.
    ASSERT_TRUE(qivvst::fidrinLeseEcken(faelle[1].text, e));
    EXPECT_FLOAT_EQ(e.w[0][1], 0.5f);
    EXPECT_FLOAT_EQ(e.w[0][2], 1.f); // clamped
    EXPECT_FLOAT_EQ(e.w[0][3], 0.f);
    EXPECT_FLOAT_EQ(e.w[0][4], 1.f);
}

// "ecke" with three corners leaves the table; empty text restores the
// defaults; extra changes the corners without a resynchronisation.
TEST(FidrinGeraet, UiTextUndEcken)
{
    auto p = neuesGeraet();
    auto* k = p->holeKern();
    const auto vorgabe = qivvst::fidrinVorgabeEcken();
    k->extra("uizustand", eckenText(0.25f));
    spiele(*p, {}, 1);
    // The last value of the last corner shows that the text was read to its end.
    EXPECT_EQ(qivvst::fidrinEckenImBlock(*k).w[3][4], 0.25f);
    EXPECT_EQ(k->zustand(), eckenText(0.25f));
    const std::string drei = "{\"v\":1,\"ecke\":[[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0]]}";
    k->setzeZustand(drei);
    spiele(*p, {}, 1);
    EXPECT_EQ(qivvst::fidrinEckenImBlock(*k).w[0][0], 0.25f);
    // The text is kept as given even though its table was refused, so text and corners can differ
    // from here on.
    EXPECT_EQ(k->zustand(), drei);
    k->setzeZustand("");
    spiele(*p, {}, 1);
    EXPECT_EQ(qivvst::fidrinEckenImBlock(*k).w[1][0], vorgabe.w[1][0]);
    // Only the key "uizustand" stores a text; under another key the state stays empty.
    k->extra("anderes", eckenText(0.5f));
    EXPECT_EQ(k->zustand(), "");

    // corners from extra move the morph's result on the next XY change
    k->extra("uizustand", eckenText(0.25f));
    // All four corners hold 0.25, so wherever the point lies the morph gives chaos 25.
    p->setzeRohWert(idx(*p, "xyx"), 100, false);
    spiele(*p, {}, 1);
    EXPECT_NEAR(zeile(*p, "chaos"), 25.f, 1e-3);
}

// Saved and restored: same parameters, UI text and a sample-identical note.
TEST(FidrinGeraet, GesichertesGeraetKlingtGleich)
{
    auto a = neuesGeraet();
    a->setCurrentProgram(9);
    a->holeKern()->extra("uizustand", eckenText(0.75f));
    spiele(*a, {}, 1);
    a->setzeRohWert(idx(*a, "xyx"), 30, false);
    spiele(*a, {}, 1);
    // The morph's values must reach the host parameters, and the next block must take in their
    // echo, before the state is saved. Otherwise host and engine could still differ at that
    // moment.
    pumpe();
    spiele(*a, {}, 1);
    const auto block = sichere(*a);
    auto b = neuesGeraet();
    b->setStateInformation(block.data(), int(block.size()));
    spiele(*b, {}, 1);
    EXPECT_EQ(b->holeKern()->zustand(), eckenText(0.75f));
    for (int i = 0; i < 99; ++i) {
        float va, vb;
        engine(*a).leseParam(i, va);
        engine(*b).leseParam(i, vb);
        ASSERT_EQ(va, vb) << engine(*a).param(i)->id;
    }
    // The two devices have rendered different numbers of blocks. Clearing both gives the note the
    // same starting point, which the sample-by-sample comparison needs.
    a->holeKern()->leeren();
    b->holeKern()->leeren();
    spiele(*a, {}, 2);
    spiele(*b, {}, 2);
    const auto xa = spiele(*a, an(48), 20), xb = spiele(*b, an(48), 20);
    double energie = 0;
    for (int i = 0; i < xa.getNumSamples(); ++i) {
        ASSERT_EQ(xa.getSample(0, i), xb.getSample(0, i)) << i;
        energie += double(xa.getSample(0, i)) * xa.getSample(0, i);
    }
    // Two silent outputs would also be identical, so the note must carry some energy.
    EXPECT_GT(energie, 1e-3);
}

// Program changes from another thread while this one renders: the last one
// is in force afterwards, and rendering allocates nothing.
TEST(FidrinGeraet, ProgrammwechselWaehrendDesRenderns)
{
    auto p = neuesGeraet();
    spiele(*p, an(48), 4);
    std::atomic<bool> fertig{false};
    std::thread wechsler([&] {
        for (int i = 0; i < 200; ++i) p->setCurrentProgram(i % 74);
        // The loop ends on program 199 % 74 = 51, so finding 14 in force proves that the last
        // change won. The flag is set only after this call.
        p->setCurrentProgram(14);
        fertig = true;
    });
    juce::AudioBuffer<float> b(2, 512);
    // Created before the counter starts, so that only the rendering is measured.
    juce::MidiBuffer leer;
    size_t allok = 0;
    {
        qiv::allokzaehler::Zaehlung z;
        while (!fertig.load()) {
            b.clear();
            p->processBlock(b, leer);
        }
        b.clear();
        // The last change may have arrived after the loop's final block, so one more block is
        // rendered once the flag has been seen.
        p->processBlock(b, leer);
        allok = z.anzahl();
    }
    wechsler.join();
    EXPECT_EQ(allok, 0u);
    const qivtarn::PresetInfo* w = engine(*p).preset(14);
    ASSERT_NE(w, nullptr);
    // A preset may hold fewer values than the engine has rows; only the rows it sets are compared.
    for (int i = 0; i < std::min(99, int(w->anzahl)); ++i) {
        float v;
        engine(*p).leseParam(i, v);
        ASSERT_EQ(v, w->werte[i]) << engine(*p).param(i)->id;
    }
}

// States from another thread during 10 000 blocks: every block works with
// one whole corner table, and rendering allocates nothing.
TEST(FidrinGeraet, ZustandWaehrendDesRenderns)
{
    auto p = neuesGeraet(64);
    auto* k = p->holeKern();
    // Each text fills the whole table with a single value, so a block that saw half of one and
    // half of the other would show unequal entries.
    const std::string t1 = eckenText(0.125f), t2 = eckenText(0.875f);
    std::vector<float> l(64), r(64);
    k->setzeZustand(t1);
    // Puts the first uniform table in force before the checks begin; the default corners need not
    // be uniform.
    k->rechne(l.data(), r.data(), 64);
    std::atomic<bool> fertig{false};
    std::thread setzer([&] {
        int i = 0;
        while (!fertig.load()) k->setzeZustand(++i % 2 ? t1 : t2);
    });
    size_t allok = 0;
    bool ganz = true;
    {
        qiv::allokzaehler::Zaehlung z;
        for (int blk = 0; blk < 10000; ++blk) {
            k->rechne(l.data(), r.data(), 64);
            const auto e = qivvst::fidrinEckenImBlock(*k);
            for (int c = 0; c < 4; ++c)
                for (int j = 0; j < 5; ++j) ganz = ganz && e.w[c][j] == e.w[0][0];
        }
        allok = z.anzahl();
    }
    // Must come before the join, because the setter thread loops until it sees the flag.
    fertig = true;
    setzer.join();
    EXPECT_TRUE(ganz);
    EXPECT_EQ(allok, 0u);
}

// Cut or scrambled state blocks restore something or nothing, never a crash.
TEST(FidrinGeraet, BeschaedigteZustandsbloecke)
{
    auto a = neuesGeraet();
    a->holeKern()->extra("uizustand", eckenText(0.5f));
    spiele(*a, {}, 1);
    const auto block = sichere(*a);
    // A fixed start value makes every run damage the same bytes, so a failing case can be repeated
    // by its number.
    uint32_t zufall = 7;
    for (int fall = 0; fall < 120; ++fall) {
        auto kaputt = block;
        if (fall < 60) {
            // Cases 0 to 59 keep that many sixtieths of the block: case 0 is empty, case 30 keeps
            // half, and none keeps it whole.
            kaputt.resize(kaputt.size() * size_t(fall) / 60);
        } else {
            for (int k = 0; k < 4; ++k) {
                zufall = zufall * 1664525u + 1013904223u;
                // The remainder picks the byte and the top eight bits of the number are the mask
                // flipped into it.
                kaputt[zufall % kaputt.size()] ^= uint8_t(zufall >> 24);
            }
        }
        // A new device for each case, so damage from one cannot carry over into the next.
        auto b = neuesGeraet();
        b->setStateInformation(kaputt.data(), int(kaputt.size()));
        const auto x = spiele(*b, an(48), 2);
        for (int i = 0; i < x.getNumSamples(); ++i) ASSERT_TRUE(std::isfinite(x.getSample(0, i))) << fall;
    }
}

} // namespace

namespace {

// A key of steps 0 .. 1100 and period 1200 reaches the engine with its
// period: equal temperament.
TEST(FidrinGeraet, TonartMitPeriode)
{
    auto p = neuesGeraet();
    float cents[12];
    for (int i = 0; i < 12; ++i) cents[i] = 100.f * float(i);
    // The period is passed apart from the steps, since 1200 is not among the twelve. The block
    // after this call lets the engine take the key in before it is read.
    p->holeKern()->setzeTonart(2, cents, 12, 1200.f, 440.0);
    spiele(*p, {}, 1);
    auto& e = engine(*p);
    EXPECT_EQ(e.kernWert("stufen", 0), 12);
    EXPECT_EQ(e.kernWert("periode", 0), 1200);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(e.kernWert("schritt", i), 100.0 * i, 1e-6) << i;
    EXPECT_EQ(e.kernWert("kammerton", 0), 440);
}

} // namespace

namespace {

// The page's data script holds exactly the engine's rows, choice lists and
// preset names.
TEST(FidrinGeraet, SeitendatenGleichDenEngineTabellen)
{
    const juce::String text = juce::File(QIV_QUELLE "/web/fidrin/daten.js").loadFileAsString();
    // The script wraps a JSON object in JavaScript, so only the part from the first to the last
    // brace is parsed. The brace may not be the first character, and a file that could not be read
    // fails here too.
    const int a = text.indexOfChar('{'), b = text.lastIndexOfChar('}');
    ASSERT_GT(a, 0);
    const juce::var d = juce::JSON::parse(text.substring(a, b + 1));
    auto p = neuesGeraet();
    auto& e = engine(*p);
    auto* params = d["params"].getDynamicObject();
    ASSERT_NE(params, nullptr);
    const auto& props = params->getProperties();
    ASSERT_EQ(props.size(), e.anzahlParam());
    for (int i = 0; i < e.anzahlParam(); ++i) {
        const qivtarn::ParamInfo* z = e.param(i);
        // The page's rows must stand in the engine's order, not merely carry the same ids, as both
        // sides are compared by position.
        ASSERT_EQ(props.getName(i).toString(), juce::String(z->id)) << i;
        const juce::var& r = props.getValueAt(i);
        EXPECT_EQ(r[0].toString(), juce::String(z->name)) << z->id;
        EXPECT_EQ(r[1].toString(), juce::String(z->einheit)) << z->id;
        EXPECT_EQ(int(r[2]), e.paramArt(i)) << z->id;
        // JSON numbers arrive as double. Narrowing them to float first allows an exact comparison
        // with the engine's float.
        EXPECT_EQ(float(double(r[4])), z->min) << z->id;
        EXPECT_EQ(float(double(r[5])), z->max) << z->id;
        EXPECT_EQ(float(double(r[6])), z->start) << z->id;
        EXPECT_EQ(float(double(r[7])), z->exp) << z->id;
        const char* const* wahl = e.paramEnum(i);
        if (wahl == nullptr) {
            // -1 marks a row without a choice list; any other value is an index into "enums".
            EXPECT_EQ(int(r[3]), -1) << z->id;
            continue;
        }
        const juce::var& liste = d["enums"][int(r[3])];
        int k = 0;
        for (; wahl[k] != nullptr; ++k) EXPECT_EQ(liste[k].toString(), juce::String::fromUTF8(wahl[k])) << z->id;
        // The engine's list ends with a null pointer, so k is now its length. The equal size rules
        // out extra entries on the page.
        EXPECT_EQ(liste.size(), k) << z->id;
    }
    ASSERT_EQ(d["presets"].size(), e.anzahlPresets());
    for (int i = 0; i < e.anzahlPresets(); ++i) {
        const qivtarn::PresetInfo* w = e.preset(i);
        EXPECT_EQ(d["presets"][i][0].toString(), juce::String::fromUTF8(w->name)) << i;
        EXPECT_EQ(d["presets"][i][1].toString(), juce::String::fromUTF8(w->kategorie)) << i;
        // A preset without a description counts as one with an empty text.
        EXPECT_EQ(d["presets"][i][2].toString(), juce::String::fromUTF8(w->beschreibung ? w->beschreibung : "")) << i;
    }
}

} // namespace

namespace {

// Corner B from a fresh device: the vector the page test checks the page
// against, so both compute the same rows from the same input.
TEST(FidrinGeraet, EckeBWieImGeteiltenVektor)
{
    const juce::var d = juce::JSON::parse(juce::File(QIV_QUELLE "/tests/fidrin_kette/ecke_b.json"));
    auto* soll = d["soll"].getDynamicObject();
    ASSERT_NE(soll, nullptr);
    auto p = neuesGeraet();
    spiele(*p, {}, 1);
    // All inputs are set before a single block renders, so the engine sees them as one change.
    for (const auto& e : d["eingabe"].getDynamicObject()->getProperties())
        p->setzeRohWert(idx(*p, e.name.toString().toStdString().c_str()), float(double(e.value)), false);
    spiele(*p, {}, 1);
    // Fixes the number of expected rows, so that a shortened vector cannot pass unnoticed.
    ASSERT_EQ(soll->getProperties().size(), 24);
    for (const auto& e : soll->getProperties()) {
        // The string needs a name of its own, because id points into it for the rest of the loop
        // body.
        const std::string s = e.name.toString().toStdString();
        const char* id = s.c_str();
        const qivtarn::ParamInfo* z = engine(*p).param(idx(*p, id));
        ASSERT_NE(z, nullptr) << id;
        // The tolerance scales with the row's range: a row from 0 to 100 may be off by 0.001.
        EXPECT_NEAR(zeile(*p, id), double(e.value), 1e-5 * (z->max - z->min)) << id;
    }
}

} // namespace
