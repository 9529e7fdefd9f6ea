// The device that the table's Nimsel row builds: its host parameters and
// programs, and the per-note modes that the chain selects.
#include "Geraete.h"
#include "Messung.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Tests the plug-in device around the Nimsel engine, built through the module table as a host
// would get it. neuesGeraet supplies a fresh processor, or null if the row is missing or builds
// another type, so tests check it before use. From there the tests compare parameters and programs
// with the kernel's tables, play MIDI through processBlock to measure pitch, and hold the page's
// data script against the same tables. Parameter positions matter throughout: 0 to 87 belong to
// programs, 88 and 89 are the kernel's remaining rows, and 90 to 92 are the processor's own.
std::unique_ptr<qivvst::QivProcessor> neuesGeraet()
{
    const qivvst::ModulDef* d = qivvst::modulDef("nimsel");
    if (d == nullptr) return nullptr;
    auto p = d->fabrik();
    auto* q = dynamic_cast<qivvst::QivProcessor*>(p.get());
    if (q == nullptr) return nullptr;
    // Ownership moves only once the cast has succeeded; on the early return above, p still owns
    // the object and frees it.
    p.release();
    return std::unique_ptr<qivvst::QivProcessor>(q);
}

// Snapshot of all parameters in host order, as normalised values from 0 to 1. Two snapshots can be
// compared with == to show that nothing moved.
std::vector<float> werte(qivvst::QivProcessor& p)
{
    std::vector<float> v;
    for (auto* x : p.getParameters()) v.push_back(x->getValue());
    return v;
}

TEST(NimselGeraet, RowBuildsAnInstrumentWithItsParametersAndPrograms)
{
    const qivvst::ModulDef* d = qivvst::modulDef("nimsel");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Nimsel");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->acceptsMidi());
    EXPECT_EQ(p->getTotalNumInputChannels(), 0);
    EXPECT_EQ(p->getTotalNumOutputChannels(), 2);
    auto* k = p->holeKern();
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->hatFolge());
    EXPECT_EQ(k->anzahlParam(), 90);
    const auto& par = p->getParameters();
    // The 90 kernel rows come first under the same index, followed by three that the processor
    // adds. The loop below relies on that order.
    ASSERT_EQ(par.size(), 93);
    for (int i = 0; i < 90; ++i) EXPECT_EQ(par[i]->getName(100), juce::String(k->param(i)->name)) << i;
    // This one belongs to the processor and is separate from the kernel's own follow row at 88.
    EXPECT_EQ(par[90]->getName(100), "Follow");
    EXPECT_EQ(par[91]->getName(100), "Root");
    EXPECT_EQ(par[92]->getName(100), "Maestrel Channel");
    ASSERT_EQ(p->getNumPrograms(), 129);
    for (int i = 0; i < 129; ++i) EXPECT_FALSE(p->getProgramName(i).isEmpty()) << i;
    EXPECT_EQ(k->anzeige(), "");
    EXPECT_EQ(k->zustand(), "");
    EXPECT_EQ(k->latenzKern(), 0);
    EXPECT_FALSE(k->nimmtRad());
}

// Every program sets exactly its 88 values; "follow", "tuning" and the
// processor's own switches stay as they were.
TEST(NimselGeraet, ProgramsSetTheirValuesAndLeaveTheRestAlone)
{
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    auto* k = p->holeKern();
    const auto& par = p->getParameters();
    // Unusual values in the rows no program touches.
    par[88]->setValueNotifyingHost(0.0f);
    par[89]->setValueNotifyingHost(1.0f);
    par[90]->setValueNotifyingHost(0.0f);
    par[92]->setValueNotifyingHost(1.0f);
    for (int prog = 0; prog < 129; ++prog) {
        // Taken anew for each program, so a change in the upper rows is pinned to the program that
        // caused it.
        const auto vorher = werte(*p);
        p->setCurrentProgram(prog);
        EXPECT_EQ(p->getCurrentProgram(), prog);
        int n = 0;
        const float* w = k->presetWerte(prog, n);
        ASSERT_EQ(n, 88);
        for (int i = 0; i < 88; ++i) {
            const auto* row = k->param(i);
            // The expected value is limited to the row's range, since a parameter cannot hold more
            // than that.
            float soll = juce::jlimit(row->min, row->max, w[i]);
            // The tolerance grows with the value: 0.001 around 0, about 1.8 around 1800.
            EXPECT_NEAR(p->rohWert(i), soll, 1e-3f * (1.0f + std::fabs(soll))) << prog << " " << row->id;
        }
        const auto nachher = werte(*p);
        // Rows 88 to 92 must be bit for bit what they were, with no tolerance.
        for (size_t i = 88; i < nachher.size(); ++i) EXPECT_EQ(nachher[i], vorher[i]) << prog << " " << i;
    }
    // Indices outside the table change nothing.
    const auto stand = werte(*p);
    const int aktuell = p->getCurrentProgram();
    // The two nearest misses, -1 and 129, and two far ones. The loop above ended on program 128,
    // which must stay current.
    for (int bad : { -1, 129, 1000, std::numeric_limits<int>::min() }) {
        p->setCurrentProgram(bad);
        EXPECT_EQ(werte(*p), stand) << bad;
        EXPECT_EQ(p->getCurrentProgram(), aktuell);
    }
}

// Renders bloecke blocks of 512 frames and joins them into one buffer. The MIDI goes into the
// first block only; later blocks get an empty buffer, so a note started there keeps sounding
// unless the caller sends more.
juce::AudioBuffer<float> spiele(qivvst::QivProcessor& p, const juce::MidiBuffer& erster, int bloecke)
{
    juce::AudioBuffer<float> alles(2, 512 * bloecke), b(2, 512);
    for (int i = 0; i < bloecke; ++i) {
        b.clear();
        juce::MidiBuffer m;
        if (i == 0) m = erster;
        // Runs before every processBlock, so each block starts from a refreshed bus.
        nkette::busAuffrischen();
        p.processBlock(b, m);
        for (int c = 0; c < 2; ++c) alles.copyFrom(c, 512 * i, b, c, 0, 512);
    }
    return alles;
}

// Sets the pitch bend range of one channel by registered parameter 0: controllers 101 and 100
// select it, then controller 6 enters the semitones. The selection must come first. All three
// share sample 0, where the buffer keeps the order in which they were added.
juce::MidiBuffer bereich(int kanal, int halbtoene)
{
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::controllerEvent(kanal, 101, 0), 0);
    m.addEvent(juce::MidiMessage::controllerEvent(kanal, 100, 0), 0);
    m.addEvent(juce::MidiMessage::controllerEvent(kanal, 6, halbtoene), 0);
    return m;
}

// Per-note tuning: the channel's bend at the note-on tunes that note. MPE: the
// wheel moved after the note-on bends it by the range times the move.
TEST(NimselGeraet, PerNoteModesGiveTheirFrequencies)
{
    nkette::busSchreiben(0);
    struct Fall {
        const char* name;
        bool mpe, seq;
        int radVor, radNach; // wheel before the note-on and in the next block
        double erwartet;
    };
    // A quarter tone as a frequency ratio. The wheel moves 2048 of 8192 steps, a quarter of the 2
    // semitone range, so half a semitone: 440 Hz becomes about 452.89 Hz.
    const double halb = std::pow(2.0, 1.0 / 24.0);
    // A radNach of -1 means no second wheel event. The third case sends the same bend as the first
    // but with both flags off, and must stay at 440.
    for (const Fall& f : { Fall { "tuning by bend", false, true, 8192 + 2048, -1, 440.0 * halb },
                           Fall { "tuning, no bend", false, true, 8192, -1, 440.0 },
                           Fall { "chain without per-note mode", false, false, 8192 + 2048, -1, 440.0 },
                           Fall { "mpe bend after the note", true, false, 8192, 8192 + 2048, 440.0 * halb } }) {
        auto p = neuesGeraet();
        ASSERT_NE(p, nullptr);
        // The flags stand in for what the chain would select and are set before prepareToPlay.
        p->upstreamMpe = f.mpe;
        p->upstreamSequenzer = f.seq;
        p->setPlayConfigDetails(0, 2, 48000.0, 512);
        p->prepareToPlay(48000.0, 512);
        // A plain sine on one voice keeps the measurement clean.
        auto* k = p->holeKern();
        for (int i = 0; i < k->anzahlParam(); ++i) {
            const std::string id = k->param(i)->id;
            if (id == "v1wave") p->setzeRohWert(i, 4.0f, false);
        }
        auto m = bereich(2, 2); // a whole tone of range: 2048 steps are a quarter tone
        // Samples 1 and 2 follow the range messages at 0, so range and wheel are both in place
        // when the note starts.
        m.addEvent(juce::MidiMessage::pitchWheel(2, f.radVor), 1);
        m.addEvent(juce::MidiMessage::noteOn(2, 69, juce::uint8(100)), 2);
        juce::AudioBuffer<float> a;
        if (f.radNach >= 0) {
            // This block only gets the note sounding before the wheel moves. Its audio is dropped,
            // so the unbent start does not enter the measurement.
            auto eins = spiele(*p, m, 1);
            juce::MidiBuffer r;
            r.addEvent(juce::MidiMessage::pitchWheel(2, f.radNach), 0);
            a = spiele(*p, r, 94);
        } else {
            // 94 blocks are 48128 frames, just over a second.
            a = spiele(*p, m, 94);
        }
        // One cent of error is allowed, while a bend wrongly applied or ignored would be off by
        // 50.
        EXPECT_NEAR(nkette::cent(nkette::tonhoehe(a, 48000.0, f.erwartet), f.erwartet), 0.0, 1.0) << f.name;
    }
}

} // namespace

namespace nkette {

// Gives the saved state of a fresh device after anpassen has changed it, as bytes the caller owns.
// The result is empty if the device could not be built; anpassen must hold a callable.
std::vector<uint8_t> geraeteZustand(const std::function<void(qivvst::QivProcessor&)>& anpassen)
{
    auto p = neuesGeraet();
    if (p == nullptr) return {};
    anpassen(*p);
    juce::MemoryBlock m;
    p->getStateInformation(m);
    return { (const uint8_t*)m.getData(), (const uint8_t*)m.getData() + m.getSize() };
}

} // namespace nkette

namespace {

// The page's data script holds the same rows as the engine's tables.
TEST(NimselGeraet, PageDataEqualsTheDeviceTables)
{
    const juce::String text = juce::File(NIMSEL_DATEN_JS).loadFileAsString();
    const int von = text.indexOfChar('{'), bis = text.lastIndexOfChar('}');
    // The script must have text before its object, so a brace at position 0 fails just like a
    // missing one, which gives -1.
    ASSERT_GT(von, 0);
    ASSERT_GT(bis, von);
    // The end of substring is exclusive, hence the + 1: in "x = {a};" the braces are at 4 and 6,
    // and 4 to 7 yields "{a}".
    const juce::var d = juce::JSON::parse(text.substring(von, bis + 1));
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    auto* k = p->holeKern();
    const auto* params = d["params"].getArray();
    // Text that does not parse also ends here, since it yields no array.
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->size(), k->anzahlParam());
    // Relative tolerance, because the page holds decimal numbers and the tables floats: 0.45 and
    // 0.45f differ by about 1e-8.
    const auto gleich = [](double a, double b) { return std::fabs(a - b) <= 1e-6 * (1.0 + std::fabs(b)); };
    for (int i = 0; i < k->anzahlParam(); ++i) {
        const auto& z = (*params)[i];
        const auto* r = k->param(i);
        EXPECT_EQ(z[0].toString(), juce::String(r->id)) << i;
        EXPECT_EQ(z[1].toString(), juce::String(r->name)) << i;
        EXPECT_TRUE(gleich(double(z[2]), r->min)) << r->id;
        EXPECT_TRUE(gleich(double(z[3]), r->max)) << r->id;
        EXPECT_TRUE(gleich(double(z[4]), r->start)) << r->id;
        EXPECT_TRUE(gleich(double(z[5]), r->exp)) << r->id;
        EXPECT_EQ(z[6].toString(), juce::String(r->einheit)) << r->id;
    }
    const auto* presets = d["presets"].getArray();
    ASSERT_NE(presets, nullptr);
    ASSERT_EQ(presets->size(), k->anzahlPresets());
    for (int i = 0; i < k->anzahlPresets(); ++i) {
        const auto& z = (*presets)[i];
        EXPECT_EQ(z[0].toString(), juce::String::fromUTF8(k->presetName(i))) << i;
        int n = 0;
        const float* w = k->presetWerte(i, n);
        const auto* werte = z[3].getArray();
        ASSERT_NE(werte, nullptr);
        // Equal lengths first, so that the loop below reads neither list past its end.
        ASSERT_EQ(werte->size(), n) << i;
        for (int j = 0; j < n; ++j) EXPECT_TRUE(gleich(double((*werte)[j]), w[j])) << i << " " << j;
    }
}

} // namespace
