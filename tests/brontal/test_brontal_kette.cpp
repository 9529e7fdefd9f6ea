// Brontal as the device table builds it and inside the tarn512 bundle: its
// programs, state, pitch and ceiling at the host's rates.
#include "BrontalIntern.h"
#include "Geraete.h"
#include "Hilfe.h"
#include "Host.h"
#include "HostZustand.h"
#include "Lader.h"
#include "PanthalZustand.h"
#include "PnthBau.h"
#include "QivProcessor.h"
#include "dev_brontal.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// Exercises the Brontal device both as a plain processor from the device table and inside a loaded
// tarn512 bundle, comparing what the host reports with what the engine holds. The direct tests
// build a device with neuesGeraet, reach its engine through motor and render with spiele; the
// bundle tests go through lade, setze and spieleA4. Work left to the message thread gets its time
// from pumpe, so a test sets something, pumps, and only then reads. The process id in the bus name
// keeps runs in parallel processes apart.
const std::string kBusName = "/qivtest_brontal_" + std::to_string(::getpid());

class Umgebung : public ::testing::Environment {
public:
    // Clears a leftover shared memory object of this name, then exports the name before any test
    // builds a device.
    void SetUp() override
    {
        ::shm_unlink(kBusName.c_str());
        ::setenv("QIVVST_BUS_NAME", kBusName.c_str(), 1);
        // Has to outlive all tests, since the message loop that pumpe runs exists only while JUCE
        // is initialised.
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        // Messages still queued by the last test get 20 ms to arrive while JUCE is up; after the
        // reset nothing could deliver them.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        juce.reset();
        ::shm_unlink(kBusName.c_str());
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here does.
[[maybe_unused]] const auto* const umgebung = ::testing::AddGlobalTestEnvironment(new Umgebung);

// Gives null when the table has no brontal row or its factory builds another type, which the tests
// assert on; otherwise a device prepared for no input, stereo output, 48 kHz and blocks of 512.
std::unique_ptr<qivvst::QivProcessor> neuesGeraet()
{
    const qivvst::ModulDef* d = qivvst::modulDef("brontal");
    if (d == nullptr) return nullptr;
    auto p = d->fabrik();
    auto* q = dynamic_cast<qivvst::QivProcessor*>(p.get());
    if (q == nullptr) return nullptr;
    // Ownership moves only after the cast has succeeded; until then p still deletes the object on
    // the early return.
    p.release();
    std::unique_ptr<qivvst::QivProcessor> g(q);
    g->setPlayConfigDetails(0, 2, 48000.0, 512);
    g->prepareToPlay(48000.0, 512);
    return g;
}

// Both casts are to references, so a wrong kernel or engine type throws std::bad_cast and fails
// the test instead of handing on a null pointer.
qivtarn::brontal::Brontal& motor(qivvst::QivProcessor& p)
{
    auto& k = dynamic_cast<qivvst::K_brontal&>(*p.holeKern());
    return dynamic_cast<qivtarn::brontal::Brontal&>(k.eng());
}

// Renders blocks of 512 with one note-on at the very start and no note-off; a negative note sends
// none. The result holds 512 left samples, then 512 right ones, block after block, so two blocks
// give 2048 values. That suits comparing two renders, not analysing one channel.
std::vector<float> spiele(qivvst::QivProcessor& p, int bloecke, int note = 60)
{
    std::vector<float> aus;
    juce::AudioBuffer<float> b(2, 512);
    for (int i = 0; i < bloecke; ++i) {
        // processBlock works in place, so the previous block's output is wiped before the buffer
        // goes in again.
        b.clear();
        juce::MidiBuffer m;
        if (i == 0 && note >= 0) m.addEvent(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), 0);
        p.processBlock(b, m);
        for (int c = 0; c < 2; ++c) aus.insert(aus.end(), b.getReadPointer(c), b.getReadPointer(c) + 512);
    }
    return aus;
}

// The engine's parameter index also serves as the host's row number in setzeRohWert and rohWert.
int index(qivvst::QivProcessor& p, const char* id) { return motor(p).paramIndex(id); }

// The test thread is JUCE's message thread, so posted messages run only while this loop turns.
void pumpe() { juce::MessageManager::getInstance()->runDispatchLoopUntil(60); }

} // namespace

TEST(BrontalGeraet, ZeileVorNimselUndProgramme)
{
    const auto& t = qivvst::modulListe();
    // Both start at -1, so a missing brontal row stops at the first assertion, and a missing
    // nimsel row fails b < n as well.
    int b = -1, n = -1;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].id == "brontal") b = int(i);
        if (t[i].id == "nimsel") n = int(i);
    }
    ASSERT_GE(b, 0);
    EXPECT_LT(b, n);
    EXPECT_EQ(t[size_t(b)].name, "Brontal");
    EXPECT_EQ(t[size_t(b)].art, qivvst::ModulArt::instrument);
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->getNumPrograms(), 74);
    for (int i = 0; i < 74; ++i)
        EXPECT_EQ(p->getProgramName(i), juce::String::fromUTF8(motor(*p).presetName(i))) << i;
    EXPECT_EQ(p->holeKern()->anzahlParam(), 21);
}

// A program change reaches the engine on the audio thread; Damp, Snap, Drive
// and Cabinet read 0 in the engine and in the host alike, Eco stays.
TEST(BrontalGeraet, ProgrammwechselSetztDieVierAufNull)
{
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    const int vier[4] = {index(*p, "damp"), index(*p, "snap"), index(*p, "drive"), index(*p, "cab")};
    const int eco = index(*p, "g_eco");
    // The cabinet, last in the list, gets the whole number 2 and the other three 0.4, so all four
    // differ from the 0 expected later.
    for (int k : vier) p->setzeRohWert(k, k == vier[3] ? 2.0f : 0.4f, false);
    p->setzeRohWert(eco, 1.0f, false);
    // Two blocks without a note carry the raw values into the engine; the cabinet check confirms
    // it.
    spiele(*p, 2, -1);
    EXPECT_EQ(motor(*p).p[vier[3]], 2.0f);
    p->setCurrentProgram(20);
    EXPECT_EQ(motor(*p).p[vier[0]], 0.4f); // not yet: the audio thread loads it
    // The first block lets the audio thread load the program, the pump lets the message thread
    // follow, and the second block would expose old host values being written back over the new
    // ones.
    spiele(*p, 1, -1);
    pumpe();
    spiele(*p, 1, -1);
    for (int k : vier) {
        EXPECT_EQ(motor(*p).p[k], 0.0f) << k;
        EXPECT_EQ(p->rohWert(k), 0.0f) << k;
    }
    EXPECT_EQ(motor(*p).p[eco], 1.0f);
    EXPECT_EQ(p->rohWert(eco), 1.0f);
    const auto* row = motor(*p).preset(20);
    // The tolerance grows with the value: a row holding 6000 may be off by about 0.6, one holding
    // 0.5 by 0.00015.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(motor(*p).p[i], row->werte[i], 1e-4f * (1 + std::fabs(row->werte[i])));

    // Saved and restored, the same note renders sample for sample.
    juce::MemoryBlock m;
    p->getStateInformation(m);
    auto q = neuesGeraet();
    q->setStateInformation(m.getData(), int(m.getSize()));
    pumpe();
    p->reset();
    // p only supplies the state. The comparison is between two new devices restored from the same
    // bytes, as p has already rendered and switched programs.
    auto a = neuesGeraet();
    a->setStateInformation(m.getData(), int(m.getSize()));
    pumpe();
    // Vector equality compares length and each sample without tolerance, over 40 blocks or about
    // 0.43 s per channel.
    EXPECT_EQ(spiele(*a, 40), spiele(*q, 40));
    for (int k : vier) EXPECT_EQ(q->rohWert(k), 0.0f);
}

// Program changes from the message thread while the audio thread renders.
TEST(BrontalGeraet, ProgrammwechselWaehrendDesSpielens)
{
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    std::atomic<bool> ende {false};
    std::thread wechsler([&] {
        for (int k = 0; !ende.load(); ++k) {
            // Runs through rows 0 to 73 and starts over, as fast as the scheduler allows.
            p->setCurrentProgram(k % 74);
            std::this_thread::yield();
        }
    });
    juce::AudioBuffer<float> b(2, 256);
    for (int i = 0; i < 300; ++i) {
        b.clear();
        juce::MidiBuffer m;
        // A note starts every tenth block and none is released; i % 30 is then 0, 10 or 20, so the
        // pitches are 40, 50 and 60 in turn. The 300 blocks make 1.6 s at 48 kHz.
        if (i % 10 == 0) m.addEvent(juce::MidiMessage::noteOn(1, 40 + i % 30, juce::uint8(100)), 0);
        p->processBlock(b, m);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 256; ++s) ASSERT_TRUE(std::isfinite(b.getSample(c, s)));
    }
    ende = true;
    wechsler.join();
}

namespace {

// On failure the loader's message goes into the test log and null is returned, so the caller's
// assertion ends the test; on success the plugin comes back prepared.
std::unique_ptr<juce::AudioPluginInstance> lade(double rate)
{
    const auto pfad = qivhost::bundlePfad(TARN512_ARTEFAKTE, "tarn512");
    juce::String fehler;
    auto p = qivhost::ladeBundle(pfad.getFullPathName(), rate, 512, fehler);
    EXPECT_NE(p, nullptr) << fehler;
    if (p != nullptr) {
        p->setPlayConfigDetails(0, 2, rate, 512);
        p->prepareToPlay(rate, 512);
    }
    return p;
}

// The pump belongs to setting the state: callers play or read the chain straight afterwards.
void setze(juce::AudioPluginInstance& p, const pruef::Bytes& b)
{
    pruef::setzeGastZustand(p, b.data(), b.size());
    pumpe();
}

// Returns the left channel and, if asked, copies the right one into rechts; both have the same
// length.
std::vector<float> spieleA4(juce::AudioPluginInstance& p, double rate, double sekunden, std::vector<float>* rechts)
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    // Rounded up to whole blocks, so the result may be longer than asked: 1 s at 44100 Hz is 86.1
    // blocks, hence 87 blocks or 44544 samples.
    lauf.bloecke = int(std::ceil(sekunden * rate / 512));
    qivhost::Ereignis e;
    e.zeit = 0;
    e.midi = juce::MidiMessage::noteOn(1, 69, juce::uint8(100));
    lauf.ereignisse.push_back(e);
    const auto a = qivhost::spiele(p, lauf).audio;
    if (rechts) rechts->assign(a.getReadPointer(1), a.getReadPointer(1) + a.getNumSamples());
    return {a.getReadPointer(0), a.getReadPointer(0) + a.getNumSamples()};
}

// Leaves out the parameters JUCE adds for MIDI controllers and keeps the order of the rest, so
// position i is a slot row. The pointers belong to the plugin and are valid only as long as it
// lives.
std::vector<juce::AudioProcessorParameter*> eigene(juce::AudioPluginInstance& p)
{
    std::vector<juce::AudioProcessorParameter*> v;
    for (auto* x : p.getParameters())
        if (!x->getName(100).startsWith("MIDI CC")) v.push_back(x);
    return v;
}

class BrontalRate : public ::testing::TestWithParam<double> {};

} // namespace

TEST_P(BrontalRate, KetteSpieltA4UnterDerDecke)
{
    const double rate = GetParam();
    auto p = lade(rate);
    ASSERT_NE(p, nullptr);
    setze(*p, pruef::block({{"brontal", {}}}, 0, {0}, {0}));
    // Reading the state back proves that the chain holds exactly one device, and that it is
    // Brontal, before its sound is judged.
    juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 1u);
    EXPECT_EQ(inhalt.saetze[0].id, "brontal");
    std::vector<float> R;
    const auto L = spieleA4(*p, rate, 1.0, &R);
    // Silence would pass the ceiling check below, so a minimum level comes first.
    ASSERT_GT(brtest::spitzenwert(L), 0.01);
    // Skips the first 50 ms with the attack. At 48 kHz the part runs from sample 2400 to 35168,
    // inside the 48128 rendered.
    const std::vector<float> teil(L.begin() + int(0.05 * rate), L.begin() + int(0.05 * rate) + 32768);
    EXPECT_NEAR(brtest::cent(brtest::spitze(teil, 425, 455, rate), 440), 0, 1) << rate;
    const double decke = rate == 48000.0 ? 0.97 : 1.0;
    // &R points to a non-const vector and &L to a const one; the cast gives the list a single
    // element type.
    for (const std::vector<float>* k : {&L, static_cast<const std::vector<float>*>(&R)})
        for (float v : *k) ASSERT_LT(std::fabs(v), decke) << rate;
}

INSTANTIATE_TEST_SUITE_P(Raten, BrontalRate, ::testing::Values(44100.0, 48000.0));

TEST(BrontalKette, SpeichernUndLadenBehaeltJedenParameter)
{
    auto a = lade(48000.0);
    ASSERT_NE(a, nullptr);
    setze(*a, pruef::block({{"brontal", {}}}, 0, {0}, {0}));
    auto par = eigene(*a);
    // the first 21 slot rows carry Brontal's parameters
    ASSERT_GT(par.size(), 21u);
    // whole-number rows get values on their steps
    const float werte[21] = {2 / 3.0f, 0.37f, 0.74f, 0.11f, 0.48f, 1 / 3.0f, 0.22f, 0.59f, 0.96f, 0.33f, 0.7f,
                             0.07f, 0.6f, 0.81f, 0.18f, 0.55f, 1.0f, 0.29f, 0.66f, 0.03f, 1.0f};
    // Values are on the host's 0..1 scale: on a row with the steps 0 to 3, 2/3 is step 2. A value
    // between steps could come back rounded and break the comparison.
    for (int i = 0; i < 21; ++i) par[size_t(i)]->setValueNotifyingHost(werte[i]);
    pumpe();
    juce::MemoryBlock gespeichert = pruef::holeGastZustand(*a);
    auto b = lade(48000.0);
    ASSERT_NE(b, nullptr);
    pruef::setzeGastZustand(*b, gespeichert.getData(), gespeichert.getSize());
    pumpe();
    auto parB = eigene(*b);
    ASSERT_EQ(par.size(), parB.size());
    // Covers all rows in the list, also those beyond the 21 that were set.
    for (size_t i = 0; i < par.size(); ++i) {
        EXPECT_EQ(par[i]->getName(100), parB[i]->getName(100)) << i;
        EXPECT_FLOAT_EQ(par[i]->getValue(), parB[i]->getValue()) << i << " " << par[i]->getName(100);
    }
    // Neither instance has rendered anything yet, so both start from the same point and can be
    // compared exactly.
    const auto ta = spieleA4(*a, 48000.0, 0.4, nullptr);
    const auto tb = spieleA4(*b, 48000.0, 0.4, nullptr);
    EXPECT_EQ(ta, tb);
}

// The page's data script holds the engine's tables.
TEST(BrontalGeraet, SeitendatenGleichDenTabellen)
{
    const juce::String text = juce::File(BRONTAL_DATEN_JS).loadFileAsString();
    // The script wraps one JSON object, cut out from the first to the last brace. A file that
    // can't be read gives -1 for both positions and fails the assertion.
    const int von = text.indexOfChar('{'), bis = text.lastIndexOfChar('}');
    ASSERT_GT(bis, von);
    const juce::var d = juce::JSON::parse(text.substring(von, bis + 1));
    using namespace qivtarn::brontal;
    const auto* namen = d["namen"].getArray();
    const auto* werte = d["werte"].getArray();
    ASSERT_NE(namen, nullptr);
    ASSERT_NE(werte, nullptr);
    ASSERT_EQ(namen->size(), kAnzahlPresets);
    ASSERT_EQ(werte->size(), kAnzahlPresets);
    for (int i = 0; i < kAnzahlPresets; ++i) {
        EXPECT_EQ((*namen)[i].toString(), juce::String::fromUTF8(kPresets[i].name)) << i;
        const auto* w = (*werte)[i].getArray();
        ASSERT_EQ(w->size(), 16);
        // JSON numbers arrive as doubles and the table holds floats; casting first makes 0.55 and
        // 0.55f equal.
        for (int k = 0; k < 16; ++k) EXPECT_EQ(float(double((*w)[k])), kPresets[i].werte[k]) << i << " " << k;
    }
    const auto* kat = d["kategorien"].getArray();
    ASSERT_NE(kat, nullptr);
    // Index of each category's first preset; the step to the next one is the category's size, such
    // as 34 to 47 for 13 presets.
    const int starts[9] = {0, 8, 17, 26, 34, 47, 56, 60, 67};
    ASSERT_EQ(kat->size(), 9);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(int((*kat)[k][0]), starts[k]);
        EXPECT_EQ((*kat)[k][1].toString(), juce::String(kPresets[starts[k]].kategorie));
    }
    // Compared as doubles and without tolerance, so the script has to carry these numbers in full
    // precision.
    for (int m = 0; m < 21; ++m)
        for (int k = 0; k < 12; ++k) EXPECT_EQ(double(d["bessel"][m][k]), BESSEL0[m][k]);
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(double(d["glocke"][j][0]), BELL[j][0]);
        EXPECT_EQ(double(d["glocke"][j][1]), BELL[j][1]);
    }
}

// Damaged device bytes inside a chain never crash the host; the device either
// restores or is left out, and the chain keeps playing finite samples.
TEST(BrontalKette, BeschaedigteGeraeteBytesSindSicher)
{
    pruef::Bytes gut;
    {
        auto g = neuesGeraet();
        ASSERT_NE(g, nullptr);
        g->setzeRohWert(index(*g, "body"), 2.0f, false);
        juce::MemoryBlock m;
        g->getStateInformation(m);
        gut.assign((const uint8_t*)m.getData(), (const uint8_t*)m.getData() + m.getSize());
    }
    ASSERT_FALSE(gut.empty());
    auto p = lade(48000.0);
    ASSERT_NE(p, nullptr);
    // The fixed seed makes a failing round repeatable.
    juce::Random r(65);
    for (int runde = 0; runde < 40; ++runde) {
        auto b = gut;
        // Every third round cuts the bytes to a random length from 0 to one below full. The others
        // overwrite 1 + runde % 7 bytes, two in round 8, though the same position may be hit
        // twice.
        if (runde % 3 == 0) b.resize(size_t(r.nextInt(int(b.size()))));
        else
            for (int k = 0; k < 1 + runde % 7; ++k) b[size_t(r.nextInt(int(b.size())))] = uint8_t(r.nextInt(256));
        setze(*p, pruef::block({{"brontal", b}}, 0, {0}, {0}));
        std::vector<float> R;
        const auto L = spieleA4(*p, 48000.0, 0.05, &R);
        // Only finite samples are asked for, not sound, because a chain without the device may be
        // silent.
        for (size_t i = 0; i < L.size(); ++i) ASSERT_TRUE(std::isfinite(L[i]) && std::isfinite(R[i])) << runde;
    }
}
