// The device the table's Scrivel row builds: its host rows and programs, a
// steady render that allocates nothing (also while the factory sound is
// automated), and a saved edit that comes back with its table.
#include "Allokzaehler.h"
#include "Geraete.h"
#include "Hilfe.h"
#include "KettenPruefstand.h"
#include "QivProcessor.h"
#include "dev_scrivel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

qivvst::K_scrivel* kernVon(qivvst::QivProcessor& p) { return dynamic_cast<qivvst::K_scrivel*>(p.holeKern()); }

std::vector<float> bild(qivvst::K_scrivel& k)
{
    std::vector<float> b(65600);
    int nfr = 0;
    float hop = 0;
    k.eng().tabellenLesen(b.data(), nfr, hop);
    b.push_back(float(nfr));
    return b;
}

void bloecke(qivvst::QivProcessor& p, int n, juce::MidiBuffer erster = {})
{
    juce::AudioBuffer<float> b(2, 512);
    for (int i = 0; i < n; ++i) {
        b.clear();
        juce::MidiBuffer m;
        if (i == 0) m = erster;
        p.processBlock(b, m);
    }
}

TEST(ScrivelGeraet, RowBuildsAnInstrumentWithItsRowsAndPrograms)
{
    const qivvst::ModulDef* d = qivvst::modulDef("scrivel");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Scrivel");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
    auto p = kpruef::neuesGeraet("scrivel");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->acceptsMidi());
    EXPECT_EQ(p->getTotalNumOutputChannels(), 2);
    auto* k = kernVon(*p);
    ASSERT_NE(k, nullptr);
    std::vector<std::string> namen;
    for (auto* x : p->getParameters()) namen.push_back(x->getName(100).toStdString());
    ASSERT_EQ(namen.size(), 33u);
    int j = 0;
    for (int i = 0; i < k->anzahlParam(); ++i)
        if (!k->paramVersteckt(i)) EXPECT_EQ(namen[size_t(j++)], k->param(i)->name) << i;
    EXPECT_EQ(j, 30);
    EXPECT_EQ(namen[30], "Follow");
    EXPECT_EQ(namen[31], "Root");
    EXPECT_EQ(namen[32], "Maestrel Channel");
    ASSERT_EQ(p->getNumPrograms(), 75);
    EXPECT_EQ(p->getProgramName(0), "Glass");
    for (int i = 0; i < 75; ++i) EXPECT_EQ(p->getProgramName(i), juce::String(k->presetName(i))) << i;
}

// Notes, the mod command's value and an automated factory sound: after the
// first blocks, rendering allocates nothing.
TEST(ScrivelGeraet, SteadyRenderAllocatesNothing)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not in place";
    auto p = kpruef::neuesGeraet("scrivel");
    ASSERT_NE(p, nullptr);
    p->setPlayConfigDetails(0, 2, 48000.0, 512);
    p->prepareToPlay(48000.0, 512);
    auto* k = kernVon(*p);
    juce::MidiBuffer m;
    for (int n = 0; n < 8; ++n) m.addEvent(juce::MidiMessage::noteOn(1, 48 + 5 * n, juce::uint8(100)), n);
    bloecke(*p, 8, m);
    juce::AudioBuffer<float> b(2, 512);
    size_t anzahl = 0;
    for (int i = 0; i < 40; ++i) {
        if (i % 10 == 5) p->setzeRohWert(k->idxWerk, float(i / 10 + 3), false); // lands in the next block
        juce::MidiBuffer mm;
        if (i == 20) mm.addEvent(juce::MidiMessage::noteOff(1, 48), 3);
        b.clear();
        anzahl += qiv::allokzaehler::zaehle([&] { p->processBlock(b, mm); });
    }
    EXPECT_EQ(anzahl, 0u);
    k->werkAbwarten();
    float w = 0;
    k->eng().leseParam(k->idxWerk, w);
    EXPECT_EQ(w, 6.0f);
}

// A command edit saved with the device comes back with its table, and the
// restored factory-sound value does not rebuild it.
TEST(ScrivelGeraet, SavedEditRestoresItsTable)
{
    auto a = kpruef::neuesGeraet("scrivel");
    a->setCurrentProgram(7);
    auto* ka = kernVon(*a);
    ka->extra("cmd", "1 0 0 2 0 60 0.95 0.95");
    const auto soll = bild(*ka);
    juce::MemoryBlock m;
    a->getStateInformation(m);

    auto b = kpruef::neuesGeraet("scrivel");
    b->setPlayConfigDetails(0, 2, 48000.0, 512);
    b->prepareToPlay(48000.0, 512);
    b->setStateInformation(m.getData(), int(m.getSize()));
    auto* kb = kernVon(*b);
    bloecke(*b, 4);
    kb->werkAbwarten();
    EXPECT_EQ(bild(*kb), soll);
    EXPECT_EQ(b->getCurrentProgram(), 7);
}

} // namespace
