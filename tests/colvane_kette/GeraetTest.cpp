// The device the table's Colvane row builds: its host rows, programs and
// sidechain bus, a fit applied through the page's path reaching the host
// parameters, and a steady render that allocates nothing meanwhile.
#include "Allokzaehler.h"
#include "ColvaneFitDatei.h"
#include "Geraete.h"
#include "KettenPruefstand.h"
#include "QivProcessor.h"
#include "dev_colvane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// The cast yields null when the processor holds another kind of kernel, which is why the row test
// asserts the result before using it.
qivvst::K_colvane* kernVon(qivvst::QivProcessor& p) { return dynamic_cast<qivvst::K_colvane*>(p.holeKern()); }

// Writes a patch whose values can be told apart later: the start parameters with P_COMB moved to
// 41, and a lattice of -2 dB throughout, so that checking a single cell is enough. The write is
// checked with EXPECT because gtest's ASSERT macros need a void function; the path is returned
// either way.
juce::File fitDatei(const juce::File& ordner)
{
    qivcolvane::FitResult r;
    r.ok = true;
    r.params = qivcolvane::colvaneStartParams();
    r.params[qivcolvane::P_COMB] = 41.0f;
    r.latticeDb.fill(-2.0f);
    r.latticePin.fill(0);
    r.fineSemis = 0.1f;
    const juce::File f = ordner.getChildFile("Fitted.json");
    EXPECT_TRUE(qivcolvane::writeFitPatch(f, ordner.getChildFile("Fitted.wav"), r));
    return f;
}

TEST(ColvaneGeraet, RowBuildsAnInstrumentWithItsRowsProgramsAndSidechain)
{
    const qivvst::ModulDef* d = qivvst::modulDef("colvane");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Colvane");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
    // Its place: after the Vrell row (and after Surlow's once that exists).
    const auto& t = qivvst::modulListe();
    // -1 stands for not found. A table without surlow still passes, as any real index is above -1,
    // while a missing colvane fails because -1 > -1 is false.
    int colvane = -1, vrell = -1, surlow = -1;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].id == "colvane") colvane = int(i);
        if (t[i].id == "vrell") vrell = int(i);
        if (t[i].id == "surlow") surlow = int(i);
    }
    EXPECT_GT(colvane, vrell);
    EXPECT_GT(colvane, surlow);
    auto p = kpruef::neuesGeraet("colvane");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->acceptsMidi());
    auto* k = kernVon(*p);
    ASSERT_NE(k, nullptr);
    std::vector<std::string> namen;
    for (auto* x : p->getParameters()) namen.push_back(x->getName(100).toStdString());
    ASSERT_EQ(namen.size(), 48u);
    for (int i = 0; i < 27; ++i) EXPECT_EQ(namen[size_t(i)], k->param(i)->name) << i;
    EXPECT_EQ(namen[27], "Follow");
    EXPECT_EQ(namen[28], "Root");
    EXPECT_EQ(namen[29], "Maestrel Channel");
    // Three host rows sit between kernel parameters 26 and 27, so from here on the host index is
    // shifted by 3: kernel 27 is row 30 and kernel 44 is row 47, the last of the 48.
    for (int i = 27; i < 45; ++i) EXPECT_EQ(namen[size_t(i + 3)], k->param(i)->name) << i;
    ASSERT_EQ(p->getNumPrograms(), 92);
    for (int i = 0; i < 92; ++i) EXPECT_EQ(p->getProgramName(i), juce::String(k->presetName(i))) << i;
    bool sidechain = false;
    for (int b = 0; b < p->getBusCount(true); ++b)
        if (p->getBus(true, b)->getName() == "Sidechain") sidechain = true;
    EXPECT_TRUE(sidechain);
}

// Notes, sidechain input, host automation and a fit result applied on the
// message thread meanwhile: after the first blocks nothing allocates, and the
// fitted values reach the host parameters.
TEST(ColvaneGeraet, FitReachesTheHostAndRenderingAllocatesNothing)
{
    const juce::File ordner = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getNonexistentChildFile("colvane_geraet", "", false);
    ordner.createDirectory();
    const juce::File fit = fitDatei(ordner);
    auto p = kpruef::neuesGeraet("colvane");
    ASSERT_NE(p, nullptr);
    const int ein = p->getTotalNumInputChannels();
    p->setPlayConfigDetails(ein, 2, 48000.0, 512);
    p->prepareToPlay(48000.0, 512);
    auto* k = kernVon(*p);
    // processBlock reads its input and writes its output in the same buffer, so it needs at least
    // the two output channels even if the device has fewer inputs.
    const int kanaele = std::max(2, ein);
    juce::AudioBuffer<float> b(kanaele, 512);
    auto block = [&](juce::MidiBuffer& m, int i) {
        b.clear();
        // Channels from 2 up carry the sidechain tone. Adding 512 * i keeps the sine's phase
        // running across successive blocks.
        for (int c = 2; c < kanaele; ++c)
            for (int s = 0; s < 512; ++s) b.setSample(c, s, 0.3f * std::sin(0.05f * float(s + 512 * i)));
        p->processBlock(b, m);
    };
    juce::MidiBuffer m;
    for (int n = 0; n < 8; ++n) m.addEvent(juce::MidiMessage::noteOn(1, 40 + 5 * n, juce::uint8(100)), n);
    // Warm-up outside the allocation count. The eight notes go in with block 0 only; the buffer is
    // then cleared so they are not struck again.
    for (int i = 0; i < 8; ++i) {
        block(m, i);
        m.clear();
    }
    k->extra("fit_sample", fit.getFullPathName().toStdString());
    size_t anzahl = 0;
    bool angewandt = false;
    auto* comb = dynamic_cast<juce::RangedAudioParameter*>(p->getParameters()[qivcolvane::P_COMB]);
    ASSERT_NE(comb, nullptr);
    // Block 60 is always reached, so the note-off at 20 and the note-on at 30 are rendered even if
    // the fit lands early; 300 blocks is the limit for waiting.
    for (int i = 0; i < 300 && !(angewandt && i > 60); ++i) {
        juce::MidiBuffer mm;
        if (i == 20) mm.addEvent(juce::MidiMessage::noteOff(1, 40), 3);
        if (i == 30) mm.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(90)), 7);
        if (i % 7 == 3) p->getParameters()[qivcolvane::P_DRIVE]->setValueNotifyingHost(float(i % 5) / 5.0f);
        // Only the render is inside the counted call. Filling the MIDI buffer and moving the
        // parameter happen before it, so their allocations do not count.
        if (qiv::allokzaehler::wirkt()) anzahl += qiv::allokzaehler::zaehle([&] { block(mm, i); });
        else block(mm, i);
        if (!angewandt) {
            // Called directly, so the test thread takes the message thread's part and needs no
            // running message loop. The lock for reading fitState ends with this block, before the
            // sleep and the next render.
            k->handleAsyncUpdate();
            std::lock_guard<std::mutex> l(k->engine.gitterMutex);
            angewandt = k->engine.fitState == 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(std::isfinite(b.getMagnitude(0, 0, 512)));
    }
    ASSERT_TRUE(angewandt);
    // getValue is normalised to 0..1 and has to be converted back before it can be compared with
    // 41.
    EXPECT_NEAR(comb->convertFrom0to1(comb->getValue()), 41.0f, 0.5f);
    EXPECT_NEAR(k->engine.param(qivcolvane::P_COMB), 41.0f, 0.5f);
    EXPECT_EQ(k->engine.gitterDb[5], -2.0f);
    if (qiv::allokzaehler::wirkt()) {
        EXPECT_EQ(anzahl, 0u);
    }
    ordner.deleteRecursively();
}

} // namespace
