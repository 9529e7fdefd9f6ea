// The device that the table's Dulvar row builds: its host parameters and
// programs, saved state and the audio thread's allocations.
#include "Allokzaehler.h"
#include "Geraete.h"
#include "Messung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dkette {

// Looks up the "dulvar" row, lets its factory build the module and hands it out as a QivProcessor.
// Yields null when the row is missing or the factory's object is of another type; the tests then
// stop at their null check.
std::unique_ptr<qivvst::QivProcessor> neuesGeraet()
{
    const qivvst::ModulDef* d = qivvst::modulDef("dulvar");
    if (d == nullptr) return nullptr;
    auto p = d->fabrik();
    auto* q = dynamic_cast<qivvst::QivProcessor*>(p.get());
    if (q == nullptr) return nullptr;
    // Ownership changes hands only after the cast has succeeded. Until here p still owns the
    // object and destroys it on the early return above.
    p.release();
    return std::unique_ptr<qivvst::QivProcessor>(q);
}

// The bytes are copied out because the MemoryBlock dies with this call. Without a device the
// result is empty and `anpassen` is not called.
std::vector<uint8_t> geraeteZustand(const std::function<void(qivvst::QivProcessor&)>& anpassen)
{
    auto p = neuesGeraet();
    if (p == nullptr) return {};
    anpassen(*p);
    juce::MemoryBlock m;
    p->getStateInformation(m);
    return { (const uint8_t*)m.getData(), (const uint8_t*)m.getData() + m.getSize() };
}

// Finds the index by comparing the id's text in the kernel's parameter table. An id that matches
// no entry changes nothing and reports nothing, so a misspelt one shows only in the results.
void setze(qivvst::QivProcessor& p, const char* id, float wert)
{
    auto* k = p.holeKern();
    for (int i = 0; i < k->anzahlParam(); ++i)
        if (std::string(k->param(i)->id) == id) p.setzeRohWert(i, wert, false);
}

} // namespace dkette

namespace {

using dkette::neuesGeraet;

// Takes the host's view of every parameter, each as JUCE's normalised 0 to 1 value, including
// those listed after the kernel's own.
std::vector<float> werte(qivvst::QivProcessor& p)
{
    std::vector<float> v;
    for (auto* x : p.getParameters()) v.push_back(x->getValue());
    return v;
}

// Renders 512 * bloecke samples in blocks of 512. The events go into the first block only, so
// their sample positions must lie below 512, and the caller must have prepared the device for that
// block size.
juce::AudioBuffer<float> spiele(qivvst::QivProcessor& p, const juce::MidiBuffer& erster, int bloecke)
{
    juce::AudioBuffer<float> alles(2, 512 * bloecke), b(2, 512);
    for (int i = 0; i < bloecke; ++i) {
        // The buffer still holds the previous block's output, so it is emptied before it is passed
        // in again.
        b.clear();
        juce::MidiBuffer m;
        if (i == 0) m = erster;
        p.processBlock(b, m);
        for (int c = 0; c < 2; ++c) alles.copyFrom(c, 512 * i, b, c, 0, 512);
    }
    return alles;
}

TEST(DulvarGeraet, RowBuildsAnInstrumentBeforeNimsel)
{
    const auto& liste = qivvst::modulListe();
    int dulvar = -1, nimsel = -1;
    for (size_t i = 0; i < liste.size(); ++i) {
        if (liste[i].id == "dulvar") dulvar = int(i);
        if (liste[i].id == "nimsel") nimsel = int(i);
    }
    ASSERT_GE(dulvar, 0);
    // A missing "nimsel" row leaves -1 and fails here too, as dulvar is at least 0.
    EXPECT_LT(dulvar, nimsel);
    const qivvst::ModulDef* d = qivvst::modulDef("dulvar");
    EXPECT_EQ(d->name, "Dulvar");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
    // The lookup goes by the exact id: the display name with its capital letter finds nothing.
    EXPECT_EQ(qivvst::modulDef("Dulvar"), nullptr);

    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->acceptsMidi());
    EXPECT_EQ(p->getTotalNumOutputChannels(), 2);
    auto* k = p->holeKern();
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->istInstrument());
    ASSERT_EQ(k->anzahlParam(), 15);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(k->ganz(i), std::string(k->param(i)->id) == "eco") << i;
    // Indices just outside 0 to 14 must answer false.
    EXPECT_FALSE(k->ganz(15));
    EXPECT_FALSE(k->ganz(-1));
    const auto& par = p->getParameters();
    // The processor may list more parameters than the kernel, but the kernel's 15 come first and
    // in the same order.
    ASSERT_GE(par.size(), 15);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(par[i]->getName(100), juce::String(k->param(i)->name)) << i;
    ASSERT_EQ(p->getNumPrograms(), 72);
    EXPECT_EQ(p->getProgramName(0), "Temple Gong");
    EXPECT_FALSE(k->hatFolge());
    EXPECT_EQ(k->zustand(), "");
}

// Every program sets exactly its 14 values and leaves "eco" and the rest.
TEST(DulvarGeraet, ProgramsSetTheirValuesAndLeaveEco)
{
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    auto* k = p->holeKern();
    p->setzeRohWert(14, 1.0f, false);
    for (int prog = 0; prog < 72; ++prog) {
        const auto vorher = werte(*p);
        p->setCurrentProgram(prog);
        int n = 0;
        const float* w = k->presetWerte(prog, n);
        ASSERT_EQ(n, 14);
        // The tolerance grows with the value: 0.001 at 0, about 8 at a value of 8000 in
        // thousandths, that is 8.001.
        for (int i = 0; i < 14; ++i)
            EXPECT_NEAR(p->rohWert(i), w[i], 1e-3f * (1.0f + std::fabs(w[i]))) << prog << " " << k->param(i)->id;
        EXPECT_EQ(p->rohWert(14), 1.0f);
        const auto nachher = werte(*p);
        for (size_t i = 14; i < nachher.size(); ++i) EXPECT_EQ(nachher[i], vorher[i]) << prog << " " << i;
    }
}

TEST(DulvarGeraet, RendersWithoutAllocatingOnTheAudioThread)
{
    // Where the counter has no effect a count of 0 would prove nothing, so the test is skipped.
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting unavailable in this build";
    for (float eco : {0.0f, 1.0f}) {
        auto p = neuesGeraet();
        ASSERT_NE(p, nullptr);
        p->setPlayConfigDetails(0, 2, 44100.0, 512);
        p->prepareToPlay(44100.0, 512);
        dkette::setze(*p, "eco", eco);
        dkette::setze(*p, "roll", 0.5f);
        juce::AudioBuffer<float> b(2, 512);
        juce::MidiBuffer m;
        for (int i = 0; i < 4; ++i) p->processBlock(b, m); // warm-up
        // The events are built before counting: filling a MidiBuffer allocates.
        std::vector<juce::MidiBuffer> ereignisse(200);
        for (int i = 0; i < 200; ++i) {
            // Every tenth block starts a key and the fifth block after it releases the same one:
            // block 10 plays key 50, block 15 lets it go. Positions stay below 200, inside the 512
            // samples.
            if (i % 10 == 0) ereignisse[size_t(i)].addEvent(juce::MidiMessage::noteOn(1, 40 + i % 50, juce::uint8(90)), i % 500);
            if (i % 10 == 5) ereignisse[size_t(i)].addEvent(juce::MidiMessage::noteOff(1, 40 + (i - 5) % 50), 3);
        }
        dkette::setze(*p, "bloom", 0.9f); // handed over in the first counted block
        qiv::allokzaehler::Zaehlung z;
        for (int i = 0; i < 200; ++i) p->processBlock(b, ereignisse[size_t(i)]);
        EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    }
}

TEST(DulvarGeraet, TwoDevicesFromOneStateRenderAlike)
{
    const auto zustand = dkette::geraeteZustand([](qivvst::QivProcessor& g) {
        g.setCurrentProgram(62); // vary on: the generator must restart alike too
        dkette::setze(g, "bloom", 0.8f);
    });
    ASSERT_FALSE(zustand.empty());
    juce::AudioBuffer<float> aus[2];
    for (auto& a : aus) {
        auto p = neuesGeraet();
        p->setStateInformation(zustand.data(), int(zustand.size()));
        p->setPlayConfigDetails(0, 2, 48000.0, 512);
        p->prepareToPlay(48000.0, 512);
        juce::MidiBuffer m;
        // Both positions, 7 and 300, lie inside the first block, the only one that carries events.
        m.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 7);
        m.addEvent(juce::MidiMessage::noteOn(1, 72, juce::uint8(80)), 300);
        a = spiele(*p, m, 60);
    }
    // Two silent renders would also be equal, so the first must be audible.
    ASSERT_GT(aus[0].getMagnitude(0, 0, aus[0].getNumSamples()), 0.001f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < aus[0].getNumSamples(); ++i) ASSERT_EQ(aus[0].getSample(c, i), aus[1].getSample(c, i));
}

// The page's data script holds the same rows as the engine's tables.
TEST(DulvarGeraet, PageDataEqualsTheDeviceTables)
{
    const juce::String text = juce::File(DULVAR_DATEN_JS).loadFileAsString();
    // Cuts the JSON object out of the script, from the first opening to the last closing brace.
    // The check below also catches a missing brace, where the index is -1.
    const int von = text.indexOfChar('{'), bis = text.lastIndexOfChar('}');
    ASSERT_GT(von, 0);
    const juce::var d = juce::JSON::parse(text.substring(von, bis + 1));
    auto p = neuesGeraet();
    auto* k = p->holeKern();
    const auto* params = d["params"].getArray();
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->size(), k->anzahlParam());
    // Absolute near 0 and relative for large numbers: 1e-6 at b = 0, about 0.008 at b = 8000.
    const auto gleich = [](double a, double b) { return std::fabs(a - b) <= 1e-6 * (1.0 + std::fabs(b)); };
    for (int i = 0; i < k->anzahlParam(); ++i) {
        const auto& z = (*params)[i];
        const auto* r = k->param(i);
        EXPECT_EQ(z[0].toString(), juce::String(r->id));
        EXPECT_EQ(z[1].toString(), juce::String(r->name));
        EXPECT_TRUE(gleich(double(z[2]), r->min)) << r->id;
        EXPECT_TRUE(gleich(double(z[3]), r->max)) << r->id;
        EXPECT_TRUE(gleich(double(z[4]), r->start)) << r->id;
        EXPECT_TRUE(gleich(double(z[5]), r->exp)) << r->id;
        EXPECT_EQ(z[6].toString(), juce::String(r->einheit));
    }
    const auto* presets = d["presets"].getArray();
    ASSERT_NE(presets, nullptr);
    ASSERT_EQ(presets->size(), 72);
    for (int i = 0; i < 72; ++i) {
        // A row has 16 entries: the name at 0, one entry not compared here, then the 14 values at
        // 2 to 15.
        const auto& z = *(*presets)[i].getArray();
        ASSERT_EQ(z.size(), 16);
        EXPECT_EQ(z[0].toString(), juce::String(k->presetName(i)));
        int n = 0;
        const float* w = k->presetWerte(i, n);
        ASSERT_EQ(n, 14);
        for (int j = 0; j < 14; ++j) EXPECT_TRUE(gleich(double(z[2 + j]), w[j])) << i << " " << j;
    }
}

} // namespace
