// Tamberl as the table row builds it and inside the built tarn512 bundle:
// notes 36..40 sound on both channels and are not echoed, a steady render
// takes no allocation, and damaged device bytes are safe.
#include "Allokzaehler.h"
#include "Geraete.h"
#include "KettenPruefstand.h"
#include "PanthalProcessor.h"
#include "QivProcessor.h"
#include "dev_tamberl_intern.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

KPRUEF_UMGEBUNG("tamberl");

qivvst::K_tamberl* kernVon(qivvst::QivProcessor& p) { return dynamic_cast<qivvst::K_tamberl*>(p.holeKern()); }

juce::MidiBuffer alleFuenf()
{
    juce::MidiBuffer m;
    for (int t = 0; t < 5; ++t) m.addEvent(juce::MidiMessage::noteOn(1, 36 + t, juce::uint8(110)), 40 * t);
    return m;
}

struct Ergebnis {
    juce::AudioBuffer<float> audio;
    int notenAn = 0;
};

Ergebnis spiele(juce::AudioProcessor& p, int bloecke, juce::MidiBuffer erster)
{
    const int kanaele = std::max({ 2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels() });
    juce::AudioBuffer<float> b(kanaele, 512);
    Ergebnis e;
    e.audio.setSize(2, bloecke * 512);
    for (int i = 0; i < bloecke; ++i) {
        b.clear();
        juce::MidiBuffer m;
        if (i == 0) m = erster;
        p.processBlock(b, m);
        for (int c = 0; c < 2; ++c) e.audio.copyFrom(c, i * 512, b, c, 0, 512);
        for (const auto x : m) e.notenAn += x.getMessage().isNoteOn();
    }
    return e;
}

TEST(TamberlGeraet, RowBuildsTheInstrument)
{
    const qivvst::ModulDef* d = qivvst::modulDef("tamberl");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Tamberl");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
    auto p = kpruef::neuesGeraet("tamberl");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->acceptsMidi());
    EXPECT_EQ(p->getTotalNumOutputChannels(), 2);
    auto* k = kernVon(*p);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->anzahlParam(), 48);
    EXPECT_TRUE(k->hatBegleitMidi());
}

TEST(TamberlGeraet, SteadyRenderAllocatesNothing)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not in place";
    auto p = kpruef::neuesGeraet("tamberl");
    ASSERT_NE(p, nullptr);
    p->setPlayConfigDetails(0, 2, 48000.0, 512);
    p->prepareToPlay(48000.0, 512);
    auto* k = kernVon(*p);
    spiele(*p, 8, alleFuenf());
    juce::AudioBuffer<float> b(2, 512);
    qivvst::Kern::MidiOut aus[256];
    juce::MidiBuffer m;
    m.ensureSize(4096);
    const size_t n = qiv::allokzaehler::zaehle([&] {
        for (int i = 0; i < 48; ++i) {
            if (i % 6 == 0) p->setzeRohWert(3 + i % 25, 0.2f + 0.01f * float(i), false);
            m.clear();
            m.addEvent(juce::MidiMessage::noteOn(1, 36 + i % 5, juce::uint8(100)), (i * 13) % 512);
            qivvst::K_tamberl::Rueckruf { k, 512 }(i % 5, (i * 29) % 512, 0.8f, 0.5f, uint32_t(i), nullptr);
            b.clear();
            p->processBlock(b, m);
            if (i % 2) k->holeBegleitMidi(aus, 256, 512);
        }
    });
    EXPECT_EQ(n, 0u);
    EXPECT_GT(b.getMagnitude(0, 0, 512) + b.getMagnitude(1, 0, 512), 0.0f);
}

pruef::Bytes geraet() { return kpruef::geraetBytes("tamberl", [](qivvst::QivProcessor&) {}); }
pruef::Bytes kette(const pruef::Bytes& d) { return pruef::block({ { "tamberl", d } }, 0, { 0 }, { 0 }); }

TEST(TamberlKette, NotesSoundOnBothChannelsAndAreNotEchoed)
{
    for (double rate : { 44100.0, 48000.0 }) {
        auto p = kpruef::ladeTarn512(rate);
        ASSERT_NE(p, nullptr);
        kpruef::setze(*p, kette(geraet()));
        const auto e = spiele(*p, int(rate / 512), alleFuenf());
        EXPECT_TRUE(kpruef::endlich(e.audio));
        const float spitzeL = e.audio.getMagnitude(0, 0, e.audio.getNumSamples());
        const float spitzeR = e.audio.getMagnitude(1, 0, e.audio.getNumSamples());
        EXPECT_GT(spitzeL, 0.0316f) << rate; // -30 dBFS
        EXPECT_GT(spitzeR, 0.0316f) << rate;
        EXPECT_LE(std::max(spitzeL, spitzeR), 1.0f) << rate;
        EXPECT_EQ(e.notenAn, 0) << rate;
    }
}

// The chain fetches the kernel's accompaniment after each block and sends it
// out, as no MIDI device ran before it; the notes that went in stay inside.
struct Kopf final : juce::AudioPlayHead {
    int64_t probe = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying(true);
        p.setBpm(120.0);
        p.setTimeInSamples(probe);
        p.setPpqPosition(double(probe) / 48000.0 * 2.0);
        return p;
    }
};

TEST(TamberlKette, AccompanimentLeavesTheChain)
{
    Kopf kopf; // pattern hits come only while the transport plays
    qivvst::PanthalProcessor h(true);
    h.setPlayHead(&kopf);
    ASSERT_TRUE(h.fuegeEin("tamberl", -1));
    h.prepareToPlay(48000.0, 512);
    auto* q = dynamic_cast<qivvst::QivProcessor*>(h.proc(0));
    ASSERT_NE(q, nullptr);
    auto* k = kernVon(*q);
    ASSERT_NE(k, nullptr);
    juce::AudioBuffer<float> b(2, 512);
    std::vector<std::pair<int, int>> an, aus; // (frame in the run, note)
    int notenEcho = 0;
    for (int i = 0; i < 12; ++i) {
        juce::MidiBuffer m;
        if (i == 0) m.addEvent(juce::MidiMessage::noteOn(1, 38, juce::uint8(90)), 0);
        if (i == 2) qivvst::K_tamberl::Rueckruf { k, 512 }(1, 100, 0.75f, 0.5f, 5, nullptr);
        b.clear();
        h.processBlock(b, m);
        kopf.probe += 512;
        for (const auto x : m) {
            const auto n = x.getMessage();
            if (n.isNoteOn() && n.getNoteNumber() == 38) ++notenEcho;
            else if (n.isNoteOn()) an.push_back({ i * 512 + x.samplePosition, n.getNoteNumber() * 1000 + n.getVelocity() });
            else if (n.isNoteOff()) aus.push_back({ i * 512 + x.samplePosition, n.getNoteNumber() });
        }
    }
    EXPECT_EQ(notenEcho, 0);
    ASSERT_EQ(an.size(), 1u);
    EXPECT_EQ(an[0].second, 37 * 1000 + 95); // 0.75 × 127 rounded
    EXPECT_NEAR(an[0].first, 2 * 512 + 100, 2);
    ASSERT_EQ(aus.size(), 1u);
    EXPECT_EQ(aus[0].second, 37);
    EXPECT_NEAR(aus[0].first - an[0].first, 1919, 2);
    h.setPlayHead(nullptr);
}

TEST(TamberlKette, DamagedDeviceBytesAreSafe)
{
    kpruef::pruefeBeschaedigteBytes(geraet(), kette,
                                    [](juce::AudioPluginInstance& p) { return spiele(p, 8, alleFuenf()).audio; }, 12);
}

} // namespace
