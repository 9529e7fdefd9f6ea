/*
 * Checks how a PanthalProcessor maps its fixed list of 384 host parameters onto the devices in its
 * chain. Each of eight blocks owns 32 indices from 0 up and 16 more from 256 up: parameter i of
 * block b sits at 32b + i, or at 256 + 16b + (i - 32) from i = 32 on. The tests build a chain of
 * pruef::tafel devices, write on one side and read on the other. The last one does so while the
 * chain's lock is held.
 */
#include "PanthalProcessor.h"
#include "PruefGeraete.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using qivvst::PanthalProcessor;

namespace {

// Keeps messages in order of arrival, so a test can check their number as well as their content.
// Parameters hold a plain pointer to it: remove it before it goes out of scope.
struct Horcher : juce::AudioProcessorParameter::Listener {
    std::vector<std::pair<int, float>> werte;
    std::vector<std::pair<int, bool>> gesten;
    void parameterValueChanged(int i, float v) override { werte.emplace_back(i, v); }
    void parameterGestureChanged(int i, bool b) override { gesten.emplace_back(i, b); }
};

// A chain whose entry with the given id lands on block `block`.
std::unique_ptr<PanthalProcessor> hostMitBlock(const std::string& id, int block)
{
    // Each "pfx" takes one block, so `block` of them in front push the wanted device to that index
    // in the chain as well.
    auto h = std::make_unique<PanthalProcessor>(true, &pruef::tafel);
    for (int i = 0; i < block; ++i) h->fuegeEin("pfx", -1);
    h->fuegeEin(id, -1);
    return h;
}

// The entry at index must be a pruef::Geraet: the cast is not checked before it is dereferenced.
pruef::Geraet& geraet(PanthalProcessor& h, int index)
{
    return *dynamic_cast<pruef::Geraet*>(h.proc(index));
}

} // namespace

TEST(Param, LeereKetteHat384GenerischeParameter)
{
    PanthalProcessor h(true, &pruef::tafel);
    const auto& p = h.getParameters();
    ASSERT_EQ(p.size(), 384);
    struct Fall {
        int index;
        const char* name;
        const char* id;
    };
    // The edges of both index ranges: 271 = 256 + 15 is the last extra slot of block 0, 383 = 256
    // + 7 * 16 + 15 that of block 7.
    for (const auto& f : std::vector<Fall> { { 0, "M1 Slot 1", "u1_1" }, { 31, "M1 Slot 32", "u1_32" },
                                            { 255, "M8 Slot 32", "u8_32" }, { 256, "M1 Slot 33", "x1_1" },
                                            { 271, "M1 Slot 48", "x1_16" }, { 383, "M8 Slot 48", "x8_16" } }) {
        EXPECT_EQ(p[f.index]->getName(100), f.name);
        EXPECT_EQ(dynamic_cast<juce::AudioProcessorParameterWithID*>(p[f.index])->paramID, f.id);
    }
    for (auto* x : p) {
        EXPECT_EQ(x->getValue(), 0.0f);
        EXPECT_EQ(x->getDefaultValue(), 0.0f);
        EXPECT_EQ(x->getText(0.25f, 10), "0.250");
        EXPECT_TRUE(x->isAutomatable());
    }
    // Text is not clamped to the 0 to 1 range.
    EXPECT_EQ(p[0]->getValueForText("2"), 2.0f);
    EXPECT_EQ(p[300]->getNumSteps(), 2147483647);
}

TEST(Param, Block2MitVierzigParameternBildetDurch)
{
    auto h = hostMitBlock("pinst", 2);
    ASSERT_EQ(h->blockVon(2), 2);
    auto& g = geraet(*h, 2);
    const auto& p = h->getParameters();
    for (int i = 0; i < 40; ++i) {
        // Parameter 31 is at 95, but 32 continues at 288 = 256 + 2 * 16.
        auto* hp = p[i < 32 ? 64 + i : 288 + (i - 32)];
        EXPECT_EQ(hp->getName(100), "M3 P Inst Param " + juce::String(i));
        g.param(i)->setValueNotifyingHost(0.01f * (float)i);
        EXPECT_FLOAT_EQ(hp->getValue(), 0.01f * (float)i);
        // The device side stays below 0.4 in this loop, so 0.5 can only have come from the host.
        hp->setValue(0.5f);
        EXPECT_FLOAT_EQ(g.param(i)->get(), 0.5f);
        EXPECT_EQ(hp->getText(0.5f, 10), static_cast<juce::AudioProcessorParameter*>(g.param(i))->getText(0.5f, 32));
    }
    // Forty parameters use eight of the extra slots; 296 and 303 are the first and last left over,
    // named Slot 41 and Slot 48.
    for (int hi : { 296, 303 }) {
        EXPECT_EQ(p[hi]->getName(100), "M3 Slot " + juce::String(hi - 256 - 32 + 33));
        EXPECT_EQ(p[hi]->getValue(), 0.0f);
    }
    EXPECT_EQ(p[0]->getName(100), "M1 P Fx Param 0");
    EXPECT_EQ(p[8]->getName(100), "M1 Slot 9");
    // Removing the device turns its block generic again.
    h->entferne(2);
    EXPECT_EQ(p[64]->getName(100), "M3 Slot 1");
    EXPECT_EQ(p[64]->getValue(), 0.0f);
}

TEST(Param, NamenWerdenGekuerzt)
{
    auto h = hostMitBlock("pinst", 0);
    auto* p = h->getParameters()[0];
    // A length of 0 means no cut here, not an empty name.
    EXPECT_EQ(p->getName(0), "M1 P Inst Param 0");
    EXPECT_EQ(p->getName(5), "M1 P ");
    PanthalProcessor leer(true, &pruef::tafel);
    EXPECT_LE(leer.getParameters()[0]->getName(0).length(), 64);
}

TEST(Param, SchreibenInnerhalbVon1e7LaesstDasGeraetInRuhe)
{
    auto h = hostMitBlock("pinst", 0);
    auto& g = geraet(*h, 0);
    g.param(0)->setValueNotifyingHost(0.5f);
    Horcher horch;
    g.param(0)->addListener(&horch);
    auto* hp = h->getParameters()[0];
    // In float this is one step above 0.5, a different value but still within 1e-7; the next write
    // lands about 1.8e-7 above and passes. EXPECT_FLOAT_EQ would take both for 0.5, hence the
    // exact comparisons.
    hp->setValue(0.5f + 5e-8f);
    EXPECT_EQ(g.param(0)->get(), 0.5f);
    hp->setValue(0.5f + 2e-7f);
    EXPECT_GT(g.param(0)->get(), 0.5f);
    // Host writes reach the device without a change message back.
    EXPECT_TRUE(horch.werte.empty());
    g.param(0)->removeListener(&horch);
}

TEST(Param, AenderungImGeraetErreichtDenHostParameter)
{
    auto h = std::make_unique<PanthalProcessor>(true, &pruef::tafel);
    for (int i = 0; i < 7; ++i) h->fuegeEin("pfx", -1);
    h->fuegeEin("pgross", -1);
    ASSERT_EQ(h->blockVon(7), 7);
    auto& g = geraet(*h, 7);
    Horcher horch;
    h->getParameters()[383]->addListener(&horch);
    h->getParameters()[255]->addListener(&horch);
    g.param(47)->beginChangeGesture();
    g.param(47)->setValueNotifyingHost(0.75f);
    g.param(47)->endChangeGesture();
    g.param(31)->setValueNotifyingHost(0.25f);
    // One message per change: an echo between device and host would add more.
    ASSERT_EQ(horch.werte.size(), 2u);
    EXPECT_EQ(horch.werte[0], std::make_pair(383, 0.75f));
    EXPECT_EQ(horch.werte[1], std::make_pair(255, 0.25f));
    ASSERT_EQ(horch.gesten.size(), 2u);
    EXPECT_EQ(horch.gesten[0], std::make_pair(383, true));
    EXPECT_EQ(horch.gesten[1], std::make_pair(383, false));
    // Parameters beyond 48 are not proxied.
    g.param(50)->setValueNotifyingHost(0.3f);
    EXPECT_EQ(horch.werte.size(), 2u);
    h->getParameters()[383]->removeListener(&horch);
    h->getParameters()[255]->removeListener(&horch);
}

TEST(Param, SurlowMeldetHostWerteNichtZurueckEigeneAenderungenAber)
{
    auto h = hostMitBlock("surlow", 1);
    auto& g = geraet(*h, 1);
    Horcher horch;
    auto* hp = h->getParameters()[32 + 2];
    hp->addListener(&horch);
    hp->setValue(0.4f);
    EXPECT_FLOAT_EQ(g.param(2)->get(), 0.4f);
    EXPECT_TRUE(horch.werte.empty());
    // The marker must be null once setValue has returned; the device's own change below then
    // reaches the listener.
    EXPECT_EQ(qivvst::slotSetztGerade, nullptr);
    g.param(2)->setValueNotifyingHost(0.6f);
    ASSERT_EQ(horch.werte.size(), 1u);
    EXPECT_EQ(horch.werte[0], std::make_pair(34, 0.6f));
    hp->removeListener(&horch);
}

TEST(Param, BelegteKetteHaeltDenAudioThreadNichtAuf)
{
    auto h = hostMitBlock("pinst", 0);
    auto& g = geraet(*h, 0);
    auto* hp = h->getParameters()[0];
    g.param(0)->setValueNotifyingHost(0.3f);
    EXPECT_FLOAT_EQ(hp->getValue(), 0.3f);
    // Held until after the loop, so a call that waited for the lock would never let the test get
    // there.
    pruef::FremdGehalten halter(h->kettenSperre());
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 100; ++k) {
        EXPECT_FLOAT_EQ(hp->getValue(), 0.3f);   // last known value
        hp->setValue(0.9f);                       // dropped, does not wait
    }
    const auto dauer = std::chrono::steady_clock::now() - t0;
    halter.freigeben();
    const double ms = std::chrono::duration<double, std::milli>(dauer).count();
    EXPECT_LT(ms, 20.0);
    // The dropped 0.9 is not made up for once the lock is free.
    EXPECT_FLOAT_EQ(g.param(0)->get(), 0.3f);
}
