// The device the table's Ruckvel row builds: its kernel, host parameters,
// programs with their gain trims, and key following of the shift.
#include "Allokzaehler.h"
#include "Bus.h"
#include "Geraete.h"
#include "KettenPruefstand.h"
#include "KernAdapter.h"
#include "QivProcessor.h"
#include "RuckvelEffekt.h"
#include "dev_ruckvel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

std::unique_ptr<qivvst::QivProcessor> neuesGeraet() { return kpruef::neuesGeraet("ruckvel"); }

// Reaches the engine through the adapter that p's kernel is cast to. The reference points into
// that kernel, so it must not be used after p is gone.
const qivtarn::RuckvelEffekt& engineVon(qivvst::QivProcessor& p)
{
    // The adapter keeps the engine; the kernel is ours.
    auto* k = dynamic_cast<qivvst::KernEffektT<qivtarn::RuckvelEffekt>*>(p.holeKern());
    EXPECT_NE(k, nullptr);
    return k->eng();
}

// Looks a row up by its id, not its display name, among the kernel's own parameters only. The rows
// the host adds behind them are not searched, and an unknown id gives -1.
int index(qivvst::QivProcessor& p, const char* id)
{
    for (int i = 0; i < p.holeKern()->anzahlParam(); ++i)
        if (std::strcmp(p.holeKern()->param(i)->id, id) == 0) return i;
    return -1;
}

TEST(RuckvelGeraet, KernelVectorsAndSteppedRows)
{
    auto k = qivvst::macheKern_ruckvel();
    EXPECT_EQ(k->anzahlParam(), 31);
    ASSERT_EQ(k->anzahlPresets(), 75);
    EXPECT_FALSE(k->istInstrument());
    EXPECT_TRUE(k->hatFolge());
    EXPECT_EQ(k->latenzKern(), 0);
    EXPECT_EQ(k->anzeige(), "");
    for (int i = 0; i < 75; ++i) {
        int n = 0;
        const float* w = k->presetWerte(i, n);
        ASSERT_EQ(n, 31);
        // NaN marks a row for which a preset holds no value. Rows 18 and 23 must be NaN in each of
        // the 75 presets, and no other row may be.
        for (int j = 0; j < 31; ++j) EXPECT_EQ(std::isnan(w[j]), j == 18 || j == 23) << i << " " << j;
        EXPECT_STRNE(k->presetName(i), "");
    }
    EXPECT_STREQ(k->presetName(38), "Muted Cave");
    // Starts one below the first row and ends one past the last, so the indices -1 and 31 must
    // give false as well.
    for (int i = -1; i <= 31; ++i) EXPECT_EQ(k->ganz(i), i == 18 || i == 23) << i;
    int n = 0;
    const float* dur = qivvst::durCents(n);
    ASSERT_EQ(n, 7);
    EXPECT_EQ(std::vector<float>(dur, dur + 7), (std::vector<float>{0, 200, 400, 500, 700, 900, 1100}));
}

TEST(RuckvelGeraet, RowBuildsAnEffectWithItsParameters)
{
    const qivvst::ModulDef* d = qivvst::modulDef("ruckvel");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Ruckvel");
    EXPECT_EQ(d->art, qivvst::ModulArt::effekt);
    // Its place in the table: after the instruments built so far.
    const auto& t = qivvst::modulListe();
    // Compares positions, not fixed indices, so rows may be added elsewhere in the table. If the
    // nimsel row were absent, its search would give end() and the comparison would fail.
    const auto nimsel = std::find_if(t.begin(), t.end(), [](const auto& r) { return r.id == "nimsel"; });
    const auto ruckvel = std::find_if(t.begin(), t.end(), [](const auto& r) { return r.id == "ruckvel"; });
    EXPECT_LT(nimsel - t.begin(), ruckvel - t.begin());

    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->acceptsMidi());
    EXPECT_EQ(p->getTotalNumInputChannels(), 2);
    EXPECT_EQ(p->getTotalNumOutputChannels(), 2);
    const auto& par = p->getParameters();
    // 31 kernel rows plus the three host rows checked by name below.
    ASSERT_EQ(par.size(), 34);
    auto* k = p->holeKern();
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(par[i]->getName(100), juce::String(k->param(i)->name)) << i;
        // The two rows that ganz() reports as stepped must also reach the host as discrete
        // parameters.
        EXPECT_EQ(par[i]->isDiscrete(), i == 18 || i == 23) << i;
    }
    EXPECT_EQ(par[31]->getName(100), "Follow");
    EXPECT_EQ(par[32]->getName(100), "Root");
    EXPECT_EQ(par[33]->getName(100), "Maestrel Channel");
    ASSERT_EQ(p->getNumPrograms(), 75);
    EXPECT_EQ(p->getProgramName(74), "Shifted Fold Hall");
}

TEST(RuckvelGeraet, ProgramsTrimTheLoudOnesAndLeaveLimitAndFollow)
{
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    auto* k = p->holeKern();
    const int gain = index(*p, "gain"), limit = index(*p, "limit"), follow = index(*p, "follow");
    // Both are set to 1 before the first program change, so a program that wrote another value to
    // either would show in the loop.
    p->setzeRohWert(limit, 1.0f, false);
    p->setzeRohWert(follow, 1.0f, false);
    // Program number to the amount added to the preset's own gain. Programs that are not listed
    // must load their gain unchanged.
    const std::map<int, float> trim = {{33, -4.8f}, {35, -2.2f}, {36, -1.5f}, {37, -2.0f},
                                       {38, -4.0f}, {40, -1.5f}, {42, -2.0f}, {44, -1.5f}};
    for (int prog = 0; prog < 75; ++prog) {
        p->setCurrentProgram(prog);
        int n = 0;
        const float* w = k->presetWerte(prog, n);
        const auto t = trim.find(prog);
        const float soll = w[gain] + (t != trim.end() ? t->second : 0.0f);
        EXPECT_NEAR(p->rohWert(gain), soll, 1e-3f) << prog;
        EXPECT_EQ(p->rohWert(limit), 1.0f) << prog;
        EXPECT_EQ(p->rohWert(follow), 1.0f) << prog;
    }
    // Program 38 has a trim of -4.0, so 17.1 stands for a preset gain of 21.1. Program 34 has no
    // trim, so 18.3 is the preset's gain itself.
    p->setCurrentProgram(38);
    EXPECT_NEAR(p->rohWert(gain), 17.1f, 1e-3f);
    p->setCurrentProgram(34);
    EXPECT_NEAR(p->rohWert(gain), 18.3f, 1e-3f);
}

// The shift heard: following on without a live bus snaps to the major scale,
// off leaves it raw, a live key from the bus snaps to that key.
TEST(RuckvelGeraet, ShiftFollowsTheKey)
{
    struct Fall {
        const char* name;
        bool folgen;
        bool bus;
        double erwartet;
    };
    // The raw shift is 6 semitones, or 600 cents. In the major scale 500 and 700 are equally near,
    // and the lower one is expected: 5. In the key 0 300 700 the nearest degree is 700, which
    // gives 7. With following off the 6 stays, bus or not.
    const Fall faelle[] = {{"major without bus", true, false, 5}, {"follow off", false, false, 6},
                           {"bus key 0 300 700", true, true, 7}, {"bus, follow off", false, true, 6}};
    for (const Fall& f : faelle) {
        // Written before the device is built, also in the cases without a bus, so that no case
        // inherits the key of the one before it.
        kpruef::busSchreiben({0, 300, 700}, f.bus);
        auto p = neuesGeraet();
        ASSERT_NE(p, nullptr);
        p->setzeRohWert(index(*p, "shift"), 6.0f, false);
        p->setzeFolgeWert(f.folgen);
        p->prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> b(2, 512);
        juce::MidiBuffer m;
        for (int i = 0; i < 3; ++i) {
            b.clear();
            if (f.bus) kpruef::busSchreiben({0, 300, 700}, true);
            p->processBlock(b, m);
        }
        EXPECT_DOUBLE_EQ(engineVon(*p).shiftWirksam(), f.erwartet) << f.name;
    }
    // The last case leaves a live key behind; this clears it for tests that run later in the same
    // process.
    kpruef::busSchreiben({}, false);
}

TEST(RuckvelGeraet, RendersWithoutAllocatingAfterPrepare)
{
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    b.clear();
    // A single-sample impulse on the left channel is the only signal put in.
    b.setSample(0, 0, 1.0f);
    p->processBlock(b, m);
    p->processBlock(b, m);
    // A rendered tail at 44.1 kHz through the rate conversion.
    float spitze = 0;
    // The input is cleared before each block, so a level measured here can only be the tail. 40
    // blocks of 512 samples are about 0.46 s at 44.1 kHz.
    for (int i = 0; i < 40; ++i) {
        b.clear();
        p->processBlock(b, m);
        spitze = std::max(spitze, b.getMagnitude(0, 0, 512));
    }
    EXPECT_GT(spitze, 0.0f);
    // Skips only now, so the tail check above still counts in builds without allocation counting.
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not available in this build";
    qiv::allokzaehler::Zaehlung z;
    for (int i = 0; i < 40; ++i) {
        b.clear();
        // Falls in the middle of the counted blocks, so the reset and the 20 blocks from there on
        // must do without allocating too.
        if (i == 20) p->reset(); // a reset carried out on the audio thread
        p->processBlock(b, m);
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}

} // namespace

namespace {

// The page's data script holds the same rows as the engine's tables.
TEST(RuckvelGeraet, PageDataEqualsTheEngineTables)
{
    const juce::String text = juce::File(RUCKVEL_DATEN_JS).loadFileAsString();
    // Cuts the JSON object out of the script around it, from the first opening to the last closing
    // brace. A file that could not be read gives an empty text and -1 here, which the next check
    // stops.
    const int von = text.indexOfChar('{'), bis = text.lastIndexOfChar('}');
    ASSERT_GT(von, 0);
    ASSERT_GT(bis, von);
    const juce::var d = juce::JSON::parse(text.substring(von, bis + 1));
    auto e = qivtarn::macheRuckvel();
    const auto* params = d["params"].getArray();
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->size(), e->anzahlParam());
    // Rows are compared by position, so the page must keep the engine's order as well as its
    // values.
    for (int i = 0; i < e->anzahlParam(); ++i) {
        const auto& z = (*params)[i];
        const auto* r = e->param(i);
        EXPECT_EQ(z[0].toString(), juce::String(r->id)) << i;
        EXPECT_EQ(z[1].toString(), juce::String(r->name)) << i;
        EXPECT_FLOAT_EQ(float(double(z[2])), r->min) << r->id;
        EXPECT_FLOAT_EQ(float(double(z[3])), r->max) << r->id;
        EXPECT_FLOAT_EQ(float(double(z[4])), r->start) << r->id;
        EXPECT_FLOAT_EQ(float(double(z[5])), r->exp) << r->id;
        EXPECT_EQ(z[6].toString(), juce::String(r->einheit)) << r->id;
        const char* const* wahl = e->paramEnum(i);
        const auto* enums = d["enums"][r->id].getArray();
        // The page must hold a list of names for exactly those rows where the engine has one.
        EXPECT_EQ(wahl != nullptr, enums != nullptr) << r->id;
        if (wahl != nullptr && enums != nullptr) {
            int n = 0;
            // The engine's list ends with a null pointer. n counts its entries, and the size check
            // after the loop catches surplus names on the page.
            for (; wahl[n] != nullptr; ++n) EXPECT_EQ((*enums)[n].toString(), juce::String(wahl[n])) << r->id;
            EXPECT_EQ(enums->size(), n) << r->id;
        }
    }
    auto k = qivvst::macheKern_ruckvel();
    const auto* presets = d["presets"].getArray();
    ASSERT_NE(presets, nullptr);
    ASSERT_EQ(presets->size(), 75);
    for (int i = 0; i < 75; ++i) {
        const auto& z = (*presets)[i];
        EXPECT_EQ(z[0].toString(), juce::String(e->presetName(i))) << i;
        EXPECT_EQ(z[1].toString(), juce::String(e->presetKategorie(i))) << i;
        int n = 0;
        // The values come from the adapter's kernel, while name and category come from the engine,
        // so the page is held against both.
        const float* w = k->presetWerte(i, n);
        const auto* werte = z[2].getArray();
        ASSERT_NE(werte, nullptr);
        ASSERT_EQ(werte->size(), n) << i;
        for (int j = 0; j < n; ++j) {
            // JSON has no NaN. The page writes null instead, which JUCE parses to a void var, and
            // NaN would never compare equal anyway.
            if (std::isnan(w[j])) EXPECT_TRUE((*werte)[j].isVoid()) << i << " " << j;
            else EXPECT_FLOAT_EQ(float(double((*werte)[j])), w[j]) << i << " " << j;
        }
    }
}

} // namespace
