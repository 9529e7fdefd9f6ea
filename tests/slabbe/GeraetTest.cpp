// The device the table's Slabbe row builds: its place and host parameters,
// programs that leave "eco" alone, the plate's fundamental from the follow
// switch, the root choice and a live bus key, rendering without allocation,
// and the page's data against the engine's tables.
#include "Allokzaehler.h"
#include "Geraete.h"
#include "KettenPruefstand.h"
#include "QivProcessor.h"
#include "SlabbeEffekt.h"
#include "dev_slabbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Row of "eco" in the engine's table, the last of its twelve. Preset rows carry eleven values for
// rows 0 to 10, so they end just before it.
constexpr int kEco = 11;

std::unique_ptr<qivvst::QivProcessor> neuesGeraet() { return kpruef::neuesGeraet("slabbe"); }

const qivtarn::SlabbeEffekt& engineVon(qivvst::QivProcessor& p)
{
    auto* k = dynamic_cast<qivvst::SlabbeKern*>(p.holeKern());
    EXPECT_NE(k, nullptr);
    return k->eng();
}

TEST(SlabbeGeraet, RowSitsBetweenZirkovAndRuckvelWithItsParameters)
{
    const qivvst::ModulDef* d = qivvst::modulDef("slabbe");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Slabbe");
    EXPECT_EQ(d->art, qivvst::ModulArt::effekt);
    const auto& t = qivvst::modulListe();
    // Position of an id in the module list. An id that is not found gives the list's size, since
    // find_if then returns end().
    auto platz = [&](const char* id) {
        return std::find_if(t.begin(), t.end(), [&](const auto& r) { return r.id == id; }) - t.begin();
    };
    EXPECT_EQ(platz("slabbe"), platz("zirkov") + 1);
    EXPECT_EQ(platz("ruckvel"), platz("slabbe") + 1);

    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->acceptsMidi());
    EXPECT_EQ(p->getTotalNumInputChannels(), 2);
    EXPECT_EQ(p->getTotalNumOutputChannels(), 2);
    const auto& par = p->getParameters();
    // Twelve engine rows followed by three that belong to the device. The size is asserted because
    // the indexing below would otherwise run past the array.
    ASSERT_EQ(par.size(), 15);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(par[i]->getName(100), juce::String(p->holeKern()->param(i)->name)) << i;
        EXPECT_EQ(par[i]->isDiscrete(), i == kEco) << i;
    }
    EXPECT_EQ(par[12]->getName(100), "Follow");
    EXPECT_EQ(par[13]->getName(100), "Root");
    EXPECT_EQ(par[14]->getName(100), "Maestrel Channel");
    ASSERT_EQ(p->getNumPrograms(), 72);
    EXPECT_EQ(p->getProgramName(0), juce::String(qivtarn::kSlabbePresets[0].name));
}

TEST(SlabbeGeraet, ProgramsSetElevenValuesAndLeaveEco)
{
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    // Both switch positions are tried, so a program that wrote a fixed value to "eco", whichever
    // it was, would fail in one of the two passes.
    for (const float eco : {1.0f, 0.0f}) {
        p->setzeRohWert(kEco, eco, false);
        for (int prog : {0, 7, 40, 71}) {
            p->setCurrentProgram(prog);
            const auto& z = qivtarn::kSlabbePresets[prog];
            // The tolerance grows with the value: a stored 0 may be off by 0.001, while the decay
            // of 28000 in program 71 may be off by about 28.
            for (int j = 0; j < 11; ++j) EXPECT_NEAR(p->rohWert(j), z.werte[j], 1e-3f * (1 + std::fabs(z.werte[j]))) << prog << " " << j;
            EXPECT_EQ(p->rohWert(kEco), eco) << prog;
        }
    }
}

// The processor's defaults follow root C without a bus, from the first block.
TEST(SlabbeGeraet, FundamentalFollowsSwitchRootAndBus)
{
    // One case of the loop below. A root of -1 leaves the processor's own default untouched, and
    // busRoot counts only where bus is true.
    struct Fall {
        const char* name;
        bool folgen;
        int root;
        bool bus;
        int busRoot;
        double hz;
    };
    // The followed pitch is the octave of the root nearest to the 70 Hz tune in log frequency. For
    // A, 55 Hz is 0.35 octaves away and 110 Hz is 0.65, so 55 is expected; for G, 98 Hz (0.49)
    // wins over 49 Hz (0.51).
    const Fall faelle[] = {
        {"defaults", true, -1, false, 0, 65.406},   {"follow off", false, -1, false, 0, 70.0},
        {"own root A", true, 9, false, 0, 55.0},    {"bus root G", true, 0, true, 7, 97.999},
        {"bus, follow off", false, 0, true, 7, 70.0},
    };
    for (const Fall& f : faelle) {
        // Cases without a bus write it too, with the live flag off, so no case inherits the bus
        // state of the one before.
        kpruef::busSchreiben({0, 200, 400, 500, 700, 900, 1100}, f.bus, 440.0f, f.busRoot);
        auto p = neuesGeraet();
        ASSERT_NE(p, nullptr);
        // The setters run only where the case asks for them, which leaves the "defaults" case with
        // a processor as it was built.
        if (!f.folgen) p->setzeFolgeWert(false);
        if (f.root >= 0) p->setzeRootWert(f.root);
        p->prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> b(2, 512);
        juce::MidiBuffer m;
        b.clear();
        if (f.bus) kpruef::busSchreiben({0, 200, 400, 500, 700, 900, 1100}, true, 440.0f, f.busRoot);
        p->processBlock(b, m);
        // The expected values are rounded to three decimals, which the 0.002 Hz margin covers.
        EXPECT_NEAR(engineVon(*p).tuneWirksam(), f.hz, 0.002) << f.name;
    }
    // The bus state lies outside the processors and outlives them, so it is switched off here;
    // otherwise root G would still be live for whatever runs next in this process.
    kpruef::busSchreiben({}, false);
}

TEST(SlabbeGeraet, RendersWithoutAllocatingAfterPrepare)
{
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    b.clear();
    // A single full-scale sample excites the plate. The peak below is taken from later blocks with
    // silent input, so it measures the ringing alone.
    b.setSample(0, 0, 1.0f);
    p->processBlock(b, m);
    float spitze = 0;
    for (int i = 0; i < 20; ++i) {
        b.clear();
        p->processBlock(b, m);
        spitze = std::max(spitze, b.getMagnitude(0, 0, 512));
    }
    EXPECT_GT(spitze, 0.0f);
    // The skip comes after the sound check, so a build that cannot count allocations still proves
    // that the device renders.
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not available in this build";
    // Created only after the buffers, prepareToPlay and the first blocks, so their allocations
    // stay out of the count.
    qiv::allokzaehler::Zaehlung z;
    for (int i = 0; i < 40; ++i) {
        b.clear();
        // The kernel switch and the reset fall inside the counted stretch, because both must work
        // without allocating too. Blocks 10 to 39 run with "eco" on.
        if (i == 10) p->setzeRohWert(kEco, 1.0f, false);
        if (i == 20) p->reset();
        p->processBlock(b, m);
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}

// The page's data script holds the same rows as the engine's tables.
TEST(SlabbeGeraet, PageDataEqualsTheEngineTables)
{
    const juce::String text = juce::File(SLABBE_DATEN_JS).loadFileAsString();
    // The script wraps one JSON object in other text, so the object is cut out from the first
    // brace to the last. The first must lie past index 0, which also rejects the -1 of a failed
    // search.
    const int von = text.indexOfChar('{'), bis = text.lastIndexOfChar('}');
    ASSERT_GT(von, 0);
    ASSERT_GT(bis, von);
    const juce::var d = juce::JSON::parse(text.substring(von, bis + 1));
    auto e = qivtarn::macheSlabbe();
    const auto* params = d["params"].getArray();
    ASSERT_NE(params, nullptr);
    // Equal sizes are asserted first, since the loop indexes both sides by the engine's count.
    ASSERT_EQ(params->size(), e->anzahlParam());
    for (int i = 0; i < e->anzahlParam(); ++i) {
        const auto& z = (*params)[i];
        const auto* r = e->param(i);
        EXPECT_EQ(z[0].toString(), juce::String(r->id)) << i;
        EXPECT_EQ(z[1].toString(), juce::String(r->name)) << i;
        // JSON numbers arrive as double and are narrowed to the engine's float before the
        // comparison.
        EXPECT_FLOAT_EQ(float(double(z[2])), r->min) << r->id;
        EXPECT_FLOAT_EQ(float(double(z[3])), r->max) << r->id;
        EXPECT_FLOAT_EQ(float(double(z[4])), r->start) << r->id;
        EXPECT_FLOAT_EQ(float(double(z[5])), r->exp) << r->id;
        EXPECT_EQ(z[6].toString(), juce::String(r->einheit)) << r->id;
    }
    const auto* presets = d["presets"].getArray();
    ASSERT_NE(presets, nullptr);
    ASSERT_EQ(presets->size(), e->anzahlPresets());
    for (int i = 0; i < e->anzahlPresets(); ++i) {
        const auto& z = (*presets)[i];
        const auto* r = e->preset(i);
        EXPECT_EQ(z[0].toString(), juce::String(r->name)) << i;
        EXPECT_EQ(z[1].toString(), juce::String(r->kategorie)) << i;
        const auto* werte = z[2].getArray();
        ASSERT_NE(werte, nullptr);
        ASSERT_EQ(werte->size(), r->anzahl) << i;
        for (int j = 0; j < r->anzahl; ++j) EXPECT_FLOAT_EQ(float(double((*werte)[j])), r->werte[j]) << i << " " << j;
    }
}

} // namespace
