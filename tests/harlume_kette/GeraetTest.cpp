// The device that the table's Harlume row builds: hidden partial table,
// the table as hex state, programs and restores handed to the audio thread,
// the reference pitch from the key.
#include "Allokzaehler.h"
#include "Geraete.h"
#include "HarlumeInstrument.h"
#include "KernAdapter.h"
#include "QivProcessor.h"
#include "dev_harlume.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

using Basis = qivvst::KernInstrumentT<qivtarn::HarlumeInstrument, qivtarn::Instrument>;

// The cast is checked before p gives up ownership, so a device of the wrong type is still freed;
// after release() the new pointer is the only owner. Null means no table row or a wrong type. The
// device is prepared for 512 samples, the block size spiele() renders.
std::unique_ptr<qivvst::QivProcessor> neuesGeraet()
{
    const qivvst::ModulDef* d = qivvst::modulDef("harlume");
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

qivtarn::HarlumeInstrument& engine(qivvst::QivProcessor& p) { return dynamic_cast<Basis&>(*p.holeKern()).eng(); }

// v starts as NaN, which equals nothing, so a comparison fails if leseParam writes no value.
float zeile(qivvst::QivProcessor& p, const char* id)
{
    float v = NAN;
    auto& e = engine(p);
    e.leseParam(e.paramIndex(id), v);
    return v;
}

// This reads the engine's own table. Program changes and restores are handed over when a block is
// rendered, so the tests render one before they compare.
std::vector<float> tabelle(qivvst::QivProcessor& p)
{
    std::vector<float> t(960);
    for (int i = 0; i < 960; ++i) engine(p).leseParam(40 + i, t[size_t(i)]);
    return t;
}

std::vector<float> vorgaben(qivvst::QivProcessor& p)
{
    std::vector<float> t(960);
    for (int i = 0; i < 960; ++i) t[size_t(i)] = engine(p).param(40 + i)->start;
    return t;
}

std::vector<float> presetTabelle(qivvst::QivProcessor& p, int i)
{
    const qivtarn::HarlumePresetInfo* w = engine(p).preset(i);
    return {w->tabelle, w->tabelle + 960};
}

// m is a copy and is emptied after the first block, so its events sound once and not again every
// 512 samples. Twenty blocks give 10240 samples, about 0.21 s.
juce::AudioBuffer<float> spiele(qivvst::QivProcessor& p, juce::MidiBuffer m, int bloecke)
{
    juce::AudioBuffer<float> aus(2, 512 * bloecke), b(2, 512);
    for (int i = 0; i < bloecke; ++i) {
        b.clear();
        p.processBlock(b, m);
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

TEST(HarlumeGeraet, ZeileParameterUndProgramme)
{
    const qivvst::ModulDef* d = qivvst::modulDef("harlume");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Harlume");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
    // its place: right after Quillon
    const auto& t = qivvst::modulListe();
    // Written as i + 1 < size, the condition keeps t[i + 1] in range and also works for an empty
    // list, where size() - 1 would wrap.
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].id == "quillon") {
            EXPECT_EQ(t[i + 1].id, "harlume");
        }
    }
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    auto* k = p->holeKern();
    EXPECT_TRUE(k->hatFolge());
    EXPECT_FALSE(k->paramVersteckt(39));
    EXPECT_TRUE(k->paramVersteckt(40));
    EXPECT_TRUE(k->paramVersteckt(999));
    EXPECT_EQ(p->getParameters().size(), 43);
    EXPECT_EQ(p->getNumPrograms(), 83);
    EXPECT_EQ(p->getProgramName(37), "Resyn Bell");
}

TEST(HarlumeGeraet, FrischerZustandAlsHex)
{
    auto a = neuesGeraet();
    const std::string text = a->holeKern()->zustand();
    // 960 values at 8 hex digits each: value i starts at character 8 x i, so value 64 starts at
    // 512.
    ASSERT_EQ(text.size(), 7680u);
    for (char c : text) ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
    EXPECT_EQ(text.substr(64 * 8, 8), "3f800000"); // loud slot 0 = 1.0
    auto b = neuesGeraet();
    b->setCurrentProgram(5);
    spiele(*b, {}, 1);
    b->holeKern()->setzeZustand(text);
    spiele(*b, {}, 1);
    EXPECT_EQ(tabelle(*b), vorgaben(*b));
    EXPECT_EQ(b->holeKern()->zustand(), text);
    // a cut text or an upper-case digit changes nothing
    b->setCurrentProgram(5);
    spiele(*b, {}, 1);
    const std::string vorher = b->holeKern()->zustand();
    std::string gross = text;
    // This digit is the f of 3f800000, so only the letter's case changes, not the number it
    // spells.
    gross[64 * 8 + 1] = 'F';
    std::string nan = text;
    // The text keeps its length and has only valid digits, but these bits are a quiet NaN, so the
    // value itself has to be refused.
    nan.replace(0, 8, "7fc00000");
    for (const std::string& falsch : {text.substr(0, 7679), gross, text + "0", std::string(), nan}) {
        b->holeKern()->setzeZustand(falsch);
        spiele(*b, {}, 1);
        EXPECT_EQ(b->holeKern()->zustand(), vorher);
        EXPECT_EQ(tabelle(*b), presetTabelle(*b, 5));
    }
}

TEST(HarlumeGeraet, ResynBellUeberDenZustand)
{
    auto a = neuesGeraet();
    auto& e = engine(*a);
    // Program 37 must replace the table but leave these two settings alone, so they get their
    // values before the change.
    a->setzeRohWert(e.paramIndex("follow"), 0, false);
    a->setzeRohWert(e.paramIndex("tuning"), 1, false);
    spiele(*a, {}, 1);
    a->setCurrentProgram(37);
    spiele(*a, {}, 1);
    EXPECT_EQ(zeile(*a, "follow"), 0);
    EXPECT_EQ(zeile(*a, "tuning"), 1);
    EXPECT_EQ(tabelle(*a), presetTabelle(*a, 37));
    std::vector<float> aus(960);
    const std::string text = a->holeKern()->zustand();
    std::vector<float> erwartet = presetTabelle(*a, 37);
    ASSERT_EQ(text.size(), 7680u);
    for (int i = 0; i < 960; ++i) {
        uint32_t b;
        // Copying the bytes gets the float's bit pattern without breaking the aliasing rules. %08x
        // then keeps leading zeros, so 0.0 becomes 00000000.
        std::memcpy(&b, &erwartet[size_t(i)], 4);
        char h[9];
        std::snprintf(h, sizeof h, "%08x", b);
        ASSERT_EQ(text.substr(size_t(i) * 8, 8), h) << i;
    }
    const auto block = sichere(*a);
    auto b = neuesGeraet();
    b->setStateInformation(block.data(), int(block.size()));
    spiele(*b, {}, 1);
    EXPECT_EQ(tabelle(*b), erwartet);
    EXPECT_EQ(b->holeKern()->zustand(), text);
    // a fresh C3 on both
    a->holeKern()->leeren();
    b->holeKern()->leeren();
    spiele(*a, {}, 2);
    spiele(*b, {}, 2);
    const auto xa = spiele(*a, an(60), 20), xb = spiele(*b, an(60), 20);
    double energie = 0;
    for (int i = 0; i < xa.getNumSamples(); ++i) {
        // The comparison is exact, without a tolerance: the same table, the same note and a
        // cleared start on both sides must give the same samples.
        ASSERT_EQ(xa.getSample(0, i), xb.getSample(0, i)) << i;
        energie += double(xa.getSample(0, i)) * xa.getSample(0, i);
    }
    // Two silent devices would also match, so this makes sure that the note sounded.
    EXPECT_GT(energie, 0.1);
}

TEST(HarlumeGeraet, KammertonAusDerTonart)
{
    for (float folgt : {1.f, 0.f}) {
        auto p = neuesGeraet();
        p->setzeRohWert(engine(*p).paramIndex("follow"), folgt, false);
        spiele(*p, an(69), 4);
        std::vector<float> a(71);
        engine(*p).anzeigeDaten(a.data(), 71);
        EXPECT_NEAR(a[66], 440, 0.05);
        p->holeKern()->setzeTonart(0, nullptr, 0, 1200.f, 432.0);
        spiele(*p, {}, 1);
        engine(*p).anzeigeDaten(a.data(), 71);
        // In cents, 432 lies 31.8 below 440, so a tolerance of 1 clearly tells the following case
        // from the other.
        EXPECT_NEAR(1200 * std::log2(a[66] / (folgt > 0 ? 432.0 : 440.0)), 0, 1) << folgt;
    }
}

// Program changes and restores from another thread while this one renders;
// the block after the last change plays that table whole; rendering
// allocates nothing.
TEST(HarlumeGeraet, WechselWaehrendDesRenderns)
{
    auto p = neuesGeraet();
    spiele(*p, an(60), 4);
    auto fremd = neuesGeraet();
    fremd->setCurrentProgram(20);
    spiele(*fremd, {}, 1);
    const std::string text20 = fremd->holeKern()->zustand();
    std::atomic<bool> fertig{false};
    std::thread wechsler([&] {
        // Every third round restores text20 and the others pick a program: i = 99 restores, i =
        // 100 selects 100 % 83 = 17. The state is read after each change and must have its full
        // length every time.
        for (int i = 0; i < 200; ++i) {
            if (i % 3 == 0)
                p->holeKern()->setzeZustand(text20);
            else
                p->setCurrentProgram(i % 83);
            const std::string z = p->holeKern()->zustand();
            EXPECT_EQ(z.size(), 7680u);
        }
        // The last change comes before the flag, so when the render loop ends, program 37 has
        // already been requested and one more block is enough to apply it.
        p->setCurrentProgram(37);
        fertig = true;
    });
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer leer;
    size_t allok = 0;
    {
        // The count covers the render loop alone: b and leer are made before it, and the number is
        // read before z goes out of scope. The strings that the other thread builds meanwhile must
        // not be part of the expected zero.
        qiv::allokzaehler::Zaehlung z;
        while (!fertig.load()) {
            b.clear();
            p->processBlock(b, leer);
        }
        allok = z.anzahl();
    }
    wechsler.join();
    b.clear();
    p->processBlock(b, leer);
    EXPECT_EQ(allok, 0u);
    EXPECT_EQ(tabelle(*p), presetTabelle(*p, 37));
    p->holeKern()->setzeZustand(text20);
    p->processBlock(b, leer);
    EXPECT_EQ(tabelle(*p), presetTabelle(*p, 20));
}

// Cut or scrambled state blocks restore nothing or a whole table.
TEST(HarlumeGeraet, BeschaedigteZustandsbloecke)
{
    auto a = neuesGeraet();
    a->setCurrentProgram(37);
    spiele(*a, {}, 1);
    const auto block = sichere(*a);
    const std::vector<float> bell = presetTabelle(*a, 37);
    uint32_t zufall = 7;
    for (int fall = 0; fall < 120; ++fall) {
        auto kaputt = block;
        if (fall < 60) {
            // The lengths run from 0 to 59/60 of the block, so none of these is complete.
            kaputt.resize(kaputt.size() * size_t(fall) / 60);
        } else {
            for (int k = 0; k < 4; ++k) {
                zufall = zufall * 1664525u + 1013904223u;
                // The remainder picks the byte and the top eight bits are the XOR mask. At most
                // four bytes change; a zero mask or a repeated position makes it fewer.
                kaputt[zufall % kaputt.size()] ^= uint8_t(zufall >> 24);
            }
        }
        auto b = neuesGeraet();
        b->setStateInformation(kaputt.data(), int(kaputt.size()));
        spiele(*b, an(48), 2);
        const std::vector<float> t = tabelle(*b);
        for (float v : t) ASSERT_TRUE(std::isfinite(v)) << fall;
        // Equal to the defaults means that nothing was restored, equal to bell that the damage did
        // not touch the table.
        if (t == vorgaben(*b) || t == bell) continue;
        // a flipped digit inside the hex text is still a valid table: one value differs
        int anders = 0;
        for (size_t i = 0; i < t.size(); ++i) anders += t[i] != bell[i];
        // Each hex digit belongs to one value, so four changed bytes can alter at most four
        // values.
        EXPECT_LE(anders, 4) << fall;
    }
}

} // namespace
