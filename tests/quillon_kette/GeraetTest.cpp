// The device that the table's Quillon row builds: hidden slot rows, programs
// handed to the audio thread, slot weights that survive a saved state, the
// reference pitch from the key.
#include "Allokzaehler.h"
#include "Geraete.h"
#include "KernAdapter.h"
#include "QivProcessor.h"
#include "QuillonInstrument.h"
#include "dev_quillon.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using Basis = qivvst::KernInstrumentT<qivtarn::QuillonInstrument, qivtarn::Instrument>;

// Returns null when the row is missing or builds something other than a QivProcessor, so callers
// assert before using it. Otherwise the device comes back prepared for no input, stereo output, 48
// kHz and blocks of 512, the size spiele renders with.
std::unique_ptr<qivvst::QivProcessor> neuesGeraet()
{
    const qivvst::ModulDef* d = qivvst::modulDef("quillon");
    if (d == nullptr) return nullptr;
    auto p = d->fabrik();
    auto* q = dynamic_cast<qivvst::QivProcessor*>(p.get());
    if (q == nullptr) return nullptr;
    // Ownership moves only after the cast has succeeded; on the early return above, p still
    // deletes the device.
    p.release();
    std::unique_ptr<qivvst::QivProcessor> g(q);
    g->setPlayConfigDetails(0, 2, 48000.0, 512);
    g->prepareToPlay(48000.0, 512);
    return g;
}

// A cast to a reference throws std::bad_cast when the kernel has another type, so a wrong device
// ends the test there.
qivtarn::QuillonInstrument& engine(qivvst::QivProcessor& p) { return dynamic_cast<Basis&>(*p.holeKern()).eng(); }

float zeile(qivvst::QivProcessor& p, const char* id)
{
    // NAN equals nothing, so a read that leaves v untouched fails the comparison in the caller.
    float v = NAN;
    auto& e = engine(p);
    e.leseParam(e.paramIndex(id), v);
    return v;
}

// Renders bloecke blocks and joins them into one buffer. The events in m, taken by value, go into
// the first block only.
juce::AudioBuffer<float> spiele(qivvst::QivProcessor& p, juce::MidiBuffer m, int bloecke)
{
    juce::AudioBuffer<float> aus(2, 512 * bloecke), b(2, 512);
    for (int i = 0; i < bloecke; ++i) {
        b.clear();
        p.processBlock(b, m);
        // Without this the same note-on would start again in each following block.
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

double kammertonVon(qivvst::QivProcessor& p)
{
    std::vector<float> a(133);
    engine(p).anzeigeDaten(a.data(), 133);
    // Slot 130 of the 133 display values carries the reference pitch in Hz.
    return a[130];
}

TEST(QuillonGeraet, ZeileParameterUndProgramme)
{
    const qivvst::ModulDef* d = qivvst::modulDef("quillon");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Quillon");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    auto* k = p->holeKern();
    EXPECT_TRUE(k->hatFolge());
    auto& e = engine(*p);
    EXPECT_TRUE(k->paramVersteckt(e.paramIndex("tb0")));
    EXPECT_TRUE(k->paramVersteckt(e.paramIndex("tb831")));
    for (const char* id : {"tilt", "tuning", "follow"}) EXPECT_FALSE(k->paramVersteckt(e.paramIndex(id))) << id;
    // A slot id needs digits after "tb" and nothing behind them; a null id is simply no slot.
    EXPECT_TRUE(qivvst::quillonSlotId("tb12"));
    EXPECT_FALSE(qivvst::quillonSlotId("tb"));
    EXPECT_FALSE(qivvst::quillonSlotId("tb12x"));
    EXPECT_FALSE(qivvst::quillonSlotId(nullptr));
    EXPECT_EQ(p->getParameters().size(), 51);
    EXPECT_EQ(p->getNumPrograms(), 122);
    // The state text stays empty until a program has been chosen.
    EXPECT_EQ(k->zustand(), "");
}

// The program's rows arrive with the next block, and only rows 0 .. 868.
TEST(QuillonGeraet, ProgrammwechselImNaechstenBlock)
{
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    auto& e = engine(*p);
    // These four rows lie outside the program's 869, so the values set here must outlast the
    // change to program 14.
    p->setzeRohWert(e.paramIndex("follow"), 0, false);
    p->setzeRohWert(e.paramIndex("tuning"), 1, false);
    p->setzeRohWert(e.paramIndex("xyx"), 0.9f, false);
    p->setzeRohWert(e.paramIndex("mmove"), 0.1f, false);
    spiele(*p, {}, 1);
    p->setCurrentProgram(14);
    spiele(*p, {}, 1);
    const qivtarn::PresetInfo* w = e.preset(14);
    // Exact equality holds because the weights must arrive unchanged. Of the 869 rows, 37 .. 868
    // are 832 slot rows, as many as tb0 .. tb831.
    for (int i = 0; i < 869; ++i) {
        float v;
        e.leseParam(i, v);
        ASSERT_EQ(v, w->werte[i]) << i;
    }
    EXPECT_EQ(zeile(*p, "follow"), 0);
    EXPECT_EQ(zeile(*p, "tuning"), 1);
    EXPECT_EQ(zeile(*p, "xyx"), 0.9f);
    EXPECT_EQ(zeile(*p, "mmove"), 0.1f);
    EXPECT_EQ(p->holeKern()->zustand(), "{\"tb\":14}");
}

TEST(QuillonGeraet, GesichertesProgrammKlingtGleich)
{
    auto a = neuesGeraet();
    ASSERT_NE(a, nullptr);
    a->setCurrentProgram(14);
    spiele(*a, {}, 1);
    const auto block = sichere(*a);
    auto b = neuesGeraet();
    b->setStateInformation(block.data(), int(block.size()));
    // The restored program, like a chosen one, is read back only after a block has been rendered.
    spiele(*b, {}, 1);
    const qivtarn::PresetInfo* w = engine(*b).preset(14);
    for (int i = 37; i < 869; ++i) {
        float v;
        engine(*b).leseParam(i, v);
        ASSERT_EQ(v, w->werte[i]) << i;
    }
    // a fresh C3 on both
    a->holeKern()->leeren();
    // Both devices are emptied and run through two blocks without notes, so that nothing left from
    // earlier rendering upsets the sample-exact comparison.
    b->holeKern()->leeren();
    spiele(*a, {}, 2);
    spiele(*b, {}, 2);
    const auto xa = spiele(*a, an(48), 20), xb = spiele(*b, an(48), 20);
    double energie = 0;
    for (int i = 0; i < xa.getNumSamples(); ++i) {
        ASSERT_EQ(xa.getSample(0, i), xb.getSample(0, i)) << i;
        energie += double(xa.getSample(0, i)) * xa.getSample(0, i);
    }
    // Two silent renders would also be equal. Over 20 * 512 = 10240 samples a sum of 1.0 means an
    // RMS of about 0.01.
    EXPECT_GT(energie, 1.0);
    EXPECT_EQ(b->holeKern()->zustand(), "{\"tb\":14}");
}

TEST(QuillonGeraet, FrischesGeraetUndFremderText)
{
    auto a = neuesGeraet();
    const auto block = sichere(*a);
    auto b = neuesGeraet();
    b->setStateInformation(block.data(), int(block.size()));
    spiele(*b, {}, 1);
    EXPECT_EQ(b->holeKern()->zustand(), "");
    auto& e = engine(*b);
    for (int i = 37; i < 869; ++i) {
        float v;
        e.leseParam(i, v);
        ASSERT_EQ(v, e.param(i)->start) << i;
    }
    // The limit is 4096 characters: a text of that length is kept, one more is ignored and the
    // previous text stays.
    const std::string text(4096, 'q'), zuLang(4097, 'x');
    auto* k = b->holeKern();
    k->setzeZustand(text);
    EXPECT_EQ(k->zustand(), text);
    k->setzeZustand(zuLang);
    EXPECT_EQ(k->zustand(), text);
    const auto mitText = sichere(*b);
    auto c = neuesGeraet();
    c->setStateInformation(mitText.data(), int(mitText.size()));
    EXPECT_EQ(c->holeKern()->zustand(), text);
    // An index past the 122 programs, a missing number, a stray character and missing braces: each
    // text is kept word for word.
    for (const char* fremd : {"{\"tb\":999}", "{\"tb\":}", "{\"tb\":1x}", "tb:14"}) {
        k->setzeZustand(fremd);
        EXPECT_EQ(k->zustand(), fremd);
    }
}

TEST(QuillonGeraet, KammertonAusDerTonart)
{
    for (float folgt : {1.f, 0.f}) {
        auto p = neuesGeraet();
        p->setzeRohWert(engine(*p).paramIndex("follow"), folgt, false);
        spiele(*p, an(69), 4);
        EXPECT_NEAR(kammertonVon(*p), 440, 1e-3);
        // No scale steps are passed, only a period and the new reference of 432 Hz.
        p->holeKern()->setzeTonart(0, nullptr, 0, 1200.f, 432.0);
        spiele(*p, {}, 1);
        const double f = kammertonVon(*p);
        // 432 and 440 Hz lie about 31.8 cents apart, so a tolerance of one cent clearly tells
        // following from not following.
        EXPECT_NEAR(1200 * std::log2(f / (folgt > 0 ? 432.0 : 440.0)), 0, 1) << folgt;
    }
}

// Program changes from another thread while this one renders; every block
// after the last change plays that program's weights; the rendering thread
// allocates nothing.
TEST(QuillonGeraet, ProgrammwechselWaehrendDesRenderns)
{
    auto p = neuesGeraet();
    spiele(*p, an(48), 4);
    std::atomic<bool> fertig{false};
    std::thread wechsler([&] {
        for (int i = 0; i < 200; ++i) p->setCurrentProgram(i % 122);
        p->setCurrentProgram(14);
        // Set after the last change, so a reader that sees true knows program 14 has been
        // requested.
        fertig = true;
    });
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer leer;
    size_t allok = 0;
    {
        qiv::allokzaehler::Zaehlung z;
        while (!fertig.load()) {
            b.clear();
            p->processBlock(b, leer);
        }
        // Read while the counter is still in scope and checked only after the loop, so that the
        // test's own work stays out of the count.
        allok = z.anzahl();
    }
    wechsler.join();
    b.clear();
    // The loop can end on a block that began before the last change; this one surely starts after
    // it.
    p->processBlock(b, leer);
    EXPECT_EQ(allok, 0u);
    const qivtarn::PresetInfo* w = engine(*p).preset(14);
    for (int i = 0; i < 869; ++i) {
        float v;
        engine(*p).leseParam(i, v);
        ASSERT_EQ(v, w->werte[i]) << i;
    }
}

} // namespace

namespace {

// Cut or scrambled state blocks restore nothing or something whole, never a
// crash: the slot rows then stay defaults or a whole preset's rows.
TEST(QuillonGeraet, BeschaedigteZustandsbloecke)
{
    auto a = neuesGeraet();
    a->setCurrentProgram(14);
    spiele(*a, {}, 1);
    const auto block = sichere(*a);
    const qivtarn::PresetInfo* w = engine(*a).preset(14);
    // A fixed seed, carried on from case to case, makes a failing case number repeatable.
    uint32_t zufall = 7;
    for (int fall = 0; fall < 200; ++fall) {
        auto kaputt = block;
        if (fall < 100) {
            // Cases 0 .. 99 keep that percentage of the bytes; case 0 passes an empty block.
            kaputt.resize(kaputt.size() * size_t(fall) / 100);
        } else {
            for (int k = 0; k < 4; ++k) {
                zufall = zufall * 1664525u + 1013904223u;
                // The whole value picks the byte and its top eight bits are the mask. From 7 the
                // first step gives 1025555898, hence mask 61. A mask of 0 changes nothing.
                kaputt[zufall % kaputt.size()] ^= uint8_t(zufall >> 24);
            }
        }
        auto b = neuesGeraet();
        b->setStateInformation(kaputt.data(), int(kaputt.size()));
        spiele(*b, an(48), 2);
        auto& e = engine(*b);
        float v0;
        e.leseParam(37 + 64 + 2, v0); // "Loud 2": 0.5 by default, 0.8 in the preset
        // One row decides which set the device must hold; every slot row is then compared with
        // that set, so a mixture of defaults and weights of program 14 fails.
        const bool vorgabe = v0 == e.param(37 + 64 + 2)->start;
        for (int i = 37; i < 869; ++i) {
            float v;
            e.leseParam(i, v);
            ASSERT_EQ(v, vorgabe ? e.param(i)->start : w->werte[i]) << fall << " " << i;
        }
    }
}

} // namespace
