// Device-specific construction rules, parameter transfer, echo, latency and
// MIDI output of the device processor, with a kernel shaped per case.
#include "QivProcessor.h"

#include "PrivaterBus.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Runs during static initialisation, as gtest wants environments registered before RUN_ALL_TESTS.
// gtest then owns the object and deletes it, so nothing here may.
const auto* const umgebung = ::testing::AddGlobalTestEnvironment(new geraettest::JuceUmgebung);

struct Form {
    int anzahl = 3;
    bool folgt = false;
    bool instrument = true;
    bool midi = false;
    bool nan = false;
    int latenz = 0;
    std::vector<std::vector<float>> presets;
    std::vector<qivvst::Kern::MidiOut> aus;
    // A negative value makes holeMidiBlock return the true count; zero or more is returned as it
    // stands, however many records were really written.
    int ausBehauptet = -1; // count the kernel claims to have written
    bool rad = false;
};

// Kernel whose rows are "p0", "p1", ... with range 0..10; "p1" is called "gain".
class FormKern : public qivvst::Kern {
public:
    explicit FormKern(const Form& f) : form(f)
    {
        // The names must all exist before the rows are built: the rows keep c_str() pointers, and
        // a later push_back could move the strings and leave those pointers dangling. For the same
        // reason ids must not change afterwards, and a copied kernel would point into its source.
        for (int i = 0; i < f.anzahl; ++i) ids.push_back(i == 1 ? "gain" : "p" + std::to_string(i));
        // Each row runs from -20 to 10 with default 0, so the trimmed gain of -2.8 in the loudness
        // test lies within the range.
        for (int i = 0; i < f.anzahl; ++i)
            zeilen.push_back({ ids[size_t(i)].c_str(), ids[size_t(i)].c_str(), -20.0f, 10.0f, 0.0f, 1.0f, "" });
    }
    bool istInstrument() const override { return form.instrument; }
    int anzahlParam() const override { return form.anzahl; }
    const qivtarn::ParamInfo* param(int i) const override { return &zeilen[size_t(i)]; }
    void vorbereiten(int) override {}
    void setzeParam(int i, float v) override { gesendet.emplace_back(i, v); }
    void rechne(float* l, float* r, int n) override
    {
        // Overwrites both channels and ignores the input, so an effect's output differs from what
        // the test put in.
        for (int k = 0; k < n; ++k) l[k] = r[k] = form.nan ? std::numeric_limits<float>::quiet_NaN() : 0.25f;
    }
    void leeren() override { ++geleert; }
    void note(const qivtarn::Note& n) override { noten.push_back(n); }
    bool nimmtRad() const override { return form.rad; }
    bool hatFolge() const override { return form.folgt; }
    int anzahlPresets() const override { return int(form.presets.size()); }
    const char* presetName(int) const override { return "P"; }
    const float* presetWerte(int p, int& n) const override
    {
        n = int(form.presets[size_t(p)].size());
        return form.presets[size_t(p)].data();
    }
    int latenzKern() const override { return form.latenz; }
    bool erzeugtMidi() const override { return form.midi; }
    // Writes at most max records, but the count it returns may be the false one from ausBehauptet,
    // which the processor has to bound itself.
    int holeMidiBlock(MidiOut* aus, int max, int64_t, int, bool) override
    {
        int m = 0;
        for (const auto& e : form.aus)
            if (m < max) aus[m++] = e;
        return form.ausBehauptet >= 0 ? form.ausBehauptet : m;
    }

    Form form;
    std::vector<std::string> ids;
    std::vector<qivtarn::ParamInfo> zeilen;
    std::vector<std::pair<int, float>> gesendet;
    std::vector<qivtarn::Note> noten;
    int geleert = 0;
};

// The factory holds its own copy of the form, so changing f after this call has no effect; a
// living kernel is altered through kernVon(p).form.
std::unique_ptr<qivvst::QivProcessor> baue(const std::string& id, const Form& f, bool midiFlag = true)
{
    return std::make_unique<qivvst::QivProcessor>(
        qivvst::GeraetInfo { [f] { return std::make_unique<FormKern>(f); }, id, id, midiFlag });
}

// Unchecked downcast, valid only for a processor made by baue above, whose factory yields a
// FormKern.
FormKern& kernVon(qivvst::QivProcessor& p) { return *static_cast<FormKern*>(p.holeKern()); }

std::vector<juce::String> ids(qivvst::QivProcessor& p)
{
    std::vector<juce::String> v;
    for (auto* q : p.getParameters()) v.push_back(dynamic_cast<juce::AudioProcessorParameterWithID*>(q)->getParameterID());
    return v;
}

// With this id the three extra parameters take places 27 to 29, so kernel row 27 moves to 30 and
// row 39 to 42, 43 in all. With another id the first extra comes only after all 40 kernel rows.
TEST(GeraetAufbau, ColvaneHaeltDieFolgeParameterNachDenErsten27)
{
    Form f;
    f.anzahl = 40;
    f.folgt = true;
    auto p = baue("colvane", f);
    const auto v = ids(*p);
    ASSERT_EQ(v.size(), 43u);
    EXPECT_EQ(v[26], "p26");
    EXPECT_EQ(v[27], "qiv_follow");
    EXPECT_EQ(v[28], "qiv_root");
    EXPECT_EQ(v[29], "qiv_bus");
    EXPECT_EQ(v[30], "p27");
    EXPECT_EQ(v[42], "p39");
    auto anders = baue("dulvar", f);
    EXPECT_EQ(ids(*anders)[40], "qiv_follow");
}

// Construction alone must load preset 0 here, since no program is selected before the values are
// read. The second id has the same preset but stays at the row default of 0.
TEST(GeraetAufbau, MustergeneratorBeginntAufProgrammNull)
{
    Form f;
    f.presets = { { 4.0f, 5.0f, 6.0f } };
    auto p = baue("pinnet", f);
    EXPECT_FLOAT_EQ(p->rohWert(0), 4.0f);
    EXPECT_FLOAT_EQ(p->rohWert(2), 6.0f);
    auto q = baue("dulvar", f);
    EXPECT_FLOAT_EQ(q->rohWert(0), 0.0f);
}

TEST(GeraetAufbau, RuckvelGleichtDieLautheitAus)
{
    Form f;
    // All 45 programs hold the same values, so a gain that differs between programs 33 and 34 can
    // come only from the offset per program.
    f.presets.assign(45, { 1.0f, 2.0f, 3.0f });
    auto p = baue("ruckvel", f, false);
    p->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer m;
    // The first block sends every parameter once; it is run and its calls cleared so that what
    // follows stems from the program change.
    p->processBlock(b, m);
    kernVon(*p).gesendet.clear();
    p->setCurrentProgram(33);
    EXPECT_FLOAT_EQ(p->rohWert(1), 2.0f - 4.8f);
    // The trim reaches the engine only through the audio thread's hand-over.
    EXPECT_TRUE(kernVon(*p).gesendet.empty());
    p->processBlock(b, m);
    const auto& g = kernVon(*p).gesendet;
    // Looked up by index because the program also changes p0 and p2, so the trim need not be the
    // first call.
    const auto trim = std::find_if(g.begin(), g.end(), [](const auto& e) { return e.first == 1; });
    ASSERT_NE(trim, g.end());
    EXPECT_FLOAT_EQ(trim->second, 2.0f - 4.8f);
    kernVon(*p).gesendet.clear();
    p->setCurrentProgram(34); // no offset
    EXPECT_FLOAT_EQ(p->rohWert(1), 2.0f);
    EXPECT_DOUBLE_EQ(p->getTailLengthSeconds(), 10.0);
}

TEST(GeraetBlock, ParameterGehenEinmalUndNurBeiAenderung)
{
    Form f;
    auto p = baue("dulvar", f);
    p->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer m;
    p->processBlock(b, m);
    EXPECT_EQ(kernVon(*p).gesendet.size(), 3u);
    kernVon(*p).gesendet.clear();
    p->processBlock(b, m);
    EXPECT_TRUE(kernVon(*p).gesendet.empty());
    p->setzeRohWert(2, 7.0f, false);
    p->processBlock(b, m);
    ASSERT_EQ(kernVon(*p).gesendet.size(), 1u);
    EXPECT_EQ(kernVon(*p).gesendet[0], std::make_pair(2, 7.0f));
    kernVon(*p).gesendet.clear();
    p->prepareToPlay(48000.0, 64); // starts over: everything once more
    p->processBlock(b, m);
    EXPECT_EQ(kernVon(*p).gesendet.size(), 3u);
}

TEST(GeraetBlock, NichtEndlicheAusgabeWirdNull)
{
    Form f;
    f.nan = true;
    auto p = baue("dulvar", f);
    // 2100 frames are more than two pieces of 1024, so the silencing must reach every piece of the
    // block. The comparison with 0 also fails for NaN, which equals nothing.
    p->prepareToPlay(48000.0, 2100);
    juce::AudioBuffer<float> b(2, 2100);
    juce::MidiBuffer m;
    p->processBlock(b, m);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2100; ++k) ASSERT_EQ(b.getSample(c, k), 0.0f);
}

TEST(GeraetBlock, ZuWenigKanaeleOderUnvorbereitetIstStille)
{
    Form f;
    auto p = baue("dulvar", f);
    juce::AudioBuffer<float> b(2, 32);
    b.clear();
    // A nonzero sample shows that silence is really written, not just left over from clear().
    b.setSample(0, 3, 1.0f);
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(9)), 0);
    p->processBlock(b, m);
    EXPECT_EQ(b.getMagnitude(0, 0, 32), 0.0f);
    EXPECT_TRUE(m.isEmpty());
    p->prepareToPlay(48000.0, 32);
    juce::AudioBuffer<float> mono(1, 32);
    mono.setSample(0, 3, 1.0f);
    p->processBlock(mono, m);
    EXPECT_EQ(mono.getMagnitude(0, 0, 32), 0.0f);
}

TEST(GeraetBlock, LatenzInHostSamples)
{
    // Converter latency plus the kernel's latency in host samples; MIDI devices
    // pass nothing through the converters and report none of theirs.
    struct Fall {
        // kern counts 48 kHz frames, and its share is rounded up: 96 * 44100 / 48000 = 88.2 gives
        // 89, added to the converters' 69. At 96 kHz one frame becomes 2 samples. 48000.49 still
        // runs without converters and so without latency.
        int kern;
        double rate;
        bool instrument, midi;
        int erwartet;
    } faelle[] = { { 96, 44100.0, false, false, 69 + 89 }, { 96, 48000.0, false, false, 96 },
                   { 0, 44100.0, false, false, 69 },       { 1, 96000.0, false, false, 138 + 2 },
                   { 0, 44100.0, true, false, 51 },        { 0, 96000.0, true, false, 105 },
                   { 0, 48000.49, true, false, 0 },        { 0, 44100.0, false, true, 0 } };
    for (const auto& c : faelle) {
        Form f;
        f.latenz = c.kern;
        f.instrument = c.instrument;
        f.midi = c.midi;
        auto p = baue("hazz", f, c.instrument || c.midi);
        p->prepareToPlay(c.rate, 512);
        EXPECT_EQ(p->getLatencySamples(), c.erwartet) << c.kern << " at " << c.rate;
    }
}

TEST(GeraetBlock, LatenzAenderungImLaufErreichtDenHost)
{
    Form f;
    f.instrument = false;
    auto p = baue("hazz", f, false);
    int gerufen = 0;
    p->latenzGeaendert = [&gerufen] { ++gerufen; };
    p->prepareToPlay(44100.0, 64);
    EXPECT_EQ(p->getLatencySamples(), 69);
    // Changed without a new prepareToPlay, so only processBlock can notice it.
    kernVon(*p).form.latenz = 96;
    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer m;
    p->processBlock(b, m);
    p->processBlock(b, m); // unchanged: no second update
    // Gives the asynchronous update 30 ms of message loop to run; a check before this could still
    // see 69.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_EQ(p->getLatencySamples(), 69 + 89);
    EXPECT_EQ(gerufen, 1);
}

TEST(GeraetBlock, ZweiEchosWerdenEinHostWert)
{
    Form f;
    auto p = baue("dulvar", f);
    struct Zaehler : juce::AudioProcessorParameter::Listener {
        int n = 0;
        float letzter = -1.0f;
        void parameterValueChanged(int, float v) override { ++n, letzter = v; }
        void parameterGestureChanged(int, bool) override {}
    } z;
    p->getParameters()[1]->addListener(&z);
    // Both echoes arrive before the message loop runs, so they merge: the listener hears one
    // change and the value is the later 5, not 3.
    p->holeKern()->paramEcho(1, 3.0f);
    p->holeKern()->paramEcho(1, 5.0f);
    p->holeKern()->paramEcho(-1, 5.0f); // ignored
    p->holeKern()->paramEcho(99, 5.0f); // ignored
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_EQ(z.n, 1);
    EXPECT_FLOAT_EQ(p->rohWert(1), 5.0f);
    // z is destroyed before p, so it must leave the list first or the parameter keeps a dangling
    // pointer.
    p->getParameters()[1]->removeListener(&z);
}

TEST(GeraetBlock, MidiAusgabeBleibtImBlock)
{
    Form f;
    f.midi = true;
    f.instrument = false;
    // In a 64-sample block the offsets are held to 0..63: -5 becomes 0, 74 becomes 63 and 12
    // stays. MidiBuffer sorts by position, hence the note-off comes last.
    f.aus = { { 0x90, 60, 100, -5 }, { 0x80, 60, 0, 64 + 10 }, { 0x90, 61, 100, 12 } };
    auto p = baue("pinnet", f);
    p->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer m;
    p->processBlock(b, m);
    std::vector<std::pair<int, int>> lage;
    for (const auto meta : m) lage.emplace_back(meta.samplePosition, meta.data[1]);
    EXPECT_EQ(lage, (std::vector<std::pair<int, int>> { { 0, 60 }, { 12, 61 }, { 63, 60 } }));

    // A kernel that claims more events than the array holds is held to the
    // array; the zeroed records it did not fill carry no message.
    Form g = f;
    g.ausBehauptet = 100000;
    auto q = baue("pinnet", g);
    q->prepareToPlay(48000.0, 64);
    juce::MidiBuffer m2;
    q->processBlock(b, m2);
    EXPECT_EQ(m2.getNumEvents(), 3);
}

TEST(GeraetBlock, MidiWirdZuNoten)
{
    for (bool rad : { false, true }) {
        Form f;
        f.rad = rad;
        auto p = baue("dulvar", f);
        p->prepareToPlay(48000.0, 128);
        kernVon(*p).geleert = 0;
        juce::AudioBuffer<float> b(2, 128);
        juce::MidiBuffer m;
        const uint8_t sysex[] = { 0xf0, 0x7e, 0x01, 0xf7 };
        m.addEvent(sysex, 4, 0);
        m.addEvent(juce::MidiMessage::noteOn(2, 60, juce::uint8(1)), 5);
        m.addEvent(juce::MidiMessage::pitchWheel(2, 8192), 6);
        m.addEvent(juce::MidiMessage::controllerEvent(2, 74, 33), 7);
        m.addEvent(juce::MidiMessage::noteOff(2, 60, juce::uint8(3)), 8);
        m.addEvent(juce::MidiMessage::controllerEvent(2, 123, 0), 9);
        m.addEvent(juce::MidiMessage::noteOn(16, 61, juce::uint8(0)), 10); // a note-off
        p->processBlock(b, m);
        const auto& n = kernVon(*p).noten;
        std::vector<std::vector<int>> gesehen;
        for (const auto& x : n) gesehen.push_back({ int(x.zeit), x.art, x.hoehe, x.staerke, x.kanal });
        // Columns are time, kind, pitch, strength and channel. Channels become 0-based, so 2 gives
        // 1 and 16 gives 15. Note-offs carry strength 64 whatever velocity came in, here 3 and 0.
        // Only with rad do wheel and controller arrive: 8192 / 128 = 64 as kind 4, controller 74
        // as kind 5. The sysex leaves no trace in either case.
        std::vector<std::vector<int>> erwartet = { { 5, 1, 60, 1, 1 } };
        if (rad) erwartet.push_back({ 6, 4, 0, 64, 1 }), erwartet.push_back({ 7, 5, 74, 33, 1 });
        erwartet.push_back({ 8, 0, 60, 64, 1 });
        erwartet.push_back({ 10, 0, 61, 64, 15 });
        EXPECT_EQ(gesehen, erwartet) << "nimmtRad " << rad;
        EXPECT_EQ(kernVon(*p).geleert, 1); // controller 123: all notes off, never a controller note
        std::array<uint8_t, 128> gehalten {};
        p->notenLesen(gehalten.data());
        EXPECT_EQ(gehalten[60], 0);
    }
}

TEST(GeraetBlock, OhneKernStillUndOhneAbsturz)
{
    // The empty factory means there is no kernel. Each call below must cope with that, saving and
    // loading the state included, and the input is silenced instead of passed through.
    qivvst::QivProcessor p(qivvst::GeraetInfo { {}, "leer", "Leer", false });
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getProgramName(0), "Default");
    p.prepareToPlay(44100.0, 64);
    juce::AudioBuffer<float> b(2, 64);
    b.setSample(0, 0, 1.0f);
    juce::MidiBuffer m;
    p.processBlock(b, m);
    EXPECT_EQ(b.getMagnitude(0, 0, 64), 0.0f);
    juce::MemoryBlock z;
    p.getStateInformation(z);
    p.setStateInformation(z.getData(), int(z.getSize()));
    EXPECT_FALSE(p.producesMidi());
}

TEST(GeraetBlock, ScopeUndPegel)
{
    Form f;
    f.instrument = false;
    auto p = baue("hazz", f, false);
    p->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    // A ramp whose value is its index, so a sample read back names its own place in the block.
    for (int k = 0; k < 512; ++k) b.setSample(0, k, float(k)), b.setSample(1, k, float(k));
    p->processBlock(b, m); // the kernel writes 0.25 everywhere
    std::vector<float> aus(600, -1.0f), ein(600, -1.0f);
    p->scopeLesen(aus.data(), ein.data(), 600);
    EXPECT_EQ(ein[88], 0.0f);    // older than this block: still zero
    EXPECT_EQ(ein[599], 511.0f); // newest input sample last
    // 600 wanted minus 512 played leaves slots 0 to 87 for older samples, so the block's sample k
    // lands at 88 + k.
    EXPECT_EQ(ein[88 + 10], 10.0f);
    EXPECT_EQ(aus[599], 0.25f);
    EXPECT_EQ(aus[87], 0.0f);
    EXPECT_FLOAT_EQ(p->pegel(), 0.25f);
    p->scopeLesen(aus.data(), ein.data(), 0); // nothing asked: nothing done

    // A silent block lets the level fall by 0.9995 per 16 samples (non-finite
    // output is silenced first).
    kernVon(*p).form.nan = true;
    p->processBlock(b, m);
    // 512 samples are 32 steps of 16, so 0.25 * 0.9995^32 is about 0.246: the level decays and
    // does not drop to 0 at once.
    EXPECT_NEAR(p->pegel(), 0.25f * std::pow(0.9995f, 32.0f), 1e-6f);
    EXPECT_NEAR(p->pegel() / 0.25f, 0.98412f, 1e-5f);
}

} // namespace
