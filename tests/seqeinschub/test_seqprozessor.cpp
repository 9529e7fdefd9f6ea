// The sequencer device processor in-process with a fake engine: parameters,
// programs, the "QIVSEQ" state with its clamps, damaged state blocks, and
// silence in double precision.
#include "QivSeqProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace qivvst;

namespace {

// Produces no sound and does almost nothing by itself, so whatever a test observes comes from the
// processor. It hands out a single note and keeps its state text verbatim.
class StillerMotor : public SeqMotor {
public:
    bool bereit() const override { return laden; }
    std::string letzterFehler() const override { return "laden x.js: nein"; }
    int jsFehler() const override { return 0; }
    void init() override {}
    void setzeParam(const std::string&, double) override {}
    void setzePreset(int) override {}
    void rufe(const std::string& f, const std::vector<std::string>&) override
    {
        // Blocks the calling thread for five seconds, longer than the teardown test lets the
        // destructor take. Other function names return at once.
        if (f == "haenge")
            std::this_thread::sleep_for(std::chrono::seconds(5));
    }
    void setzeTempo(double) override {}
    // The clock never runs backwards: a target earlier than the current time leaves it where it
    // is.
    void rechneBis(int64_t t) override { jetzt_ = std::max(jetzt_, t); }
    int64_t jetzt() const override { return jetzt_; }
    std::vector<SeqMidi> holeMidi() override
    {
        // Nothing comes out before time has moved past zero, and the flag makes the note a one-off
        // per engine, so a test can expect exactly one event.
        if (jetzt_ > 0 && !gespielt_) {
            gespielt_ = true;
            return {{10, 3, 0x90, 60, 100}};
        }
        return {};
    }
    std::string zustand() const override { return zustand_; }
    void setzeZustand(const std::string& z) override { zustand_ = z; }
    std::string js(const char*) const override { return {}; }
    double wert(const std::string&) const override { return 0; }
    std::string werteJson() const override { return "{}"; }
    std::string skalaName(const std::string&) override { return {}; }
    bool laden = true;

private:
    int64_t jetzt_ = 0;
    bool gespielt_ = false;
    std::string zustand_ = "{\"v\":1,\"presets\":\"\"}";
};

// Both profiles are static and filled on the first call, with an empty id meaning not yet filled.
// Tests share them, so the pointer given to a processor stays valid, and a change to a profile
// would leak into later tests.
SeqProfil& profil(bool laden = true)
{
    static SeqProfil gut, schlecht;
    SeqProfil& p = laden ? gut : schlecht;
    if (p.id.empty()) {
        p.id = laden ? "test" : "kaputt";
        p.name = "TEST";
        p.params = {{"a", "Alpha", "MAIN", 0, 1, 0.25, false},
                    {"b", "Beta", "MAIN", -5, 20, 3, true},
                    {"direct", "Direct", "MAIN", 0, 1, 0, true}};
        p.presets = {"Eins", "Zwei", "Drei"};
        p.durchlassParam = "direct";
        // The flag is captured by value because the factory outlives this call; a reference would
        // dangle.
        p.fabrik = [laden] {
            auto m = std::make_unique<StillerMotor>();
            m->laden = laden;
            return m;
        };
    }
    return p;
}

juce::MemoryBlock zustand(juce::AudioProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation(b);
    return b;
}

juce::MemoryBlock xmlBlock(const juce::String& text)
{
    juce::MemoryBlock b;
    // The parse result is dereferenced unchecked, so the text must be well-formed XML.
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(text), b);
    return b;
}

} // namespace

class SeqProzessor : public ::testing::Test {
protected:
    // As a fixture member it is built before the test body and destroyed after it, so JUCE
    // outlives the processors created inside.
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F(SeqProzessor, ParametersProgramsAndBus)
{
    QivSeqProcessor p(&profil());
    const auto& ps = p.getParameters();
    // Three parameters come from the profile and the processor appends the channel choice at index
    // 3. This is an ASSERT because the next lines index into the list.
    ASSERT_EQ(ps.size(), 4);
    EXPECT_EQ(ps[0]->getName(100), "Alpha");
    EXPECT_EQ(ps[3]->getName(100), "Maestrel Channel");
    // getValue is normalised: on a linear range of -5 to 20, the default 3 is 8/25 = 0.32, and the
    // text has to lead back to 3.
    EXPECT_EQ(ps[1]->getText(ps[1]->getValue(), 10), "3");
    EXPECT_EQ(p.getName(), "tarn512");
    EXPECT_EQ(p.getNumPrograms(), 3);
    EXPECT_EQ(p.getProgramName(1), "Zwei");
    EXPECT_EQ(p.getProgramName(3), "");
    p.setCurrentProgram(2);
    EXPECT_EQ(p.getCurrentProgram(), 2);
    EXPECT_FALSE(p.istSequenzer());
    EXPECT_FALSE(p.verbrauchtMidi());
    // Index 2 is "direct", the profile's durchlassParam; raising it to 1 is what flips
    // verbrauchtMidi.
    p.setzeWert(2, 1.0);
    EXPECT_TRUE(p.verbrauchtMidi());
    // An index past the last parameter must be tolerated.
    p.setzeWert(99, 1.0);
    EXPECT_TRUE(p.getBusCount(true) == 0 && p.getBusCount(false) == 1);
}

TEST_F(SeqProzessor, StateRoundTripAndClamps)
{
    QivSeqProcessor p(&profil());
    p.setzeWert(0, 0.123456789);
    p.setzeWert(1, 17);
    // Quotes, angle brackets, an ampersand and a backslash escape must all survive being stored as
    // XML.
    p.einschub()->setzeZustand("{\"v\":1,\"presets\":\"\",\"x\":\"\\u00e4<&>\"}");
    const auto b = zustand(p);

    QivSeqProcessor q(&profil());
    q.setStateInformation(b.getData(), static_cast<int>(b.getSize()));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(q.getParameters()[i]->getValue(), p.getParameters()[i]->getValue()) << i;
    EXPECT_EQ(q.einschub()->zustandCache(), "{\"v\":1,\"presets\":\"\",\"x\":\"\\u00e4<&>\"}");

    struct Fall {
        const char* xml;
        int programm, groesse, bus;
    };
    // With three programs, 999 becomes index 2 and -4 becomes 0; size is held to 50..200 and bus
    // to 0..3. The last row runs on the same q, whose size is 200 by then, so it shows that a
    // missing size goes back to 100 instead of staying.
    const std::vector<Fall> faelle = {
        {"<QIVSEQ programm=\"999\" groesse=\"30\" bus=\"7\"/>", 2, 50, 3},
        {"<QIVSEQ programm=\"-4\" groesse=\"500\" bus=\"-1\"/>", 0, 200, 0},
        {"<QIVSEQ programm=\"1\"/>", 1, 100, 0},
    };
    for (const auto& f : faelle) {
        const auto x = xmlBlock(f.xml);
        q.setStateInformation(x.getData(), static_cast<int>(x.getSize()));
        EXPECT_EQ(q.getCurrentProgram(), f.programm) << f.xml;
        EXPECT_EQ(q.groesse(), f.groesse) << f.xml;
        EXPECT_EQ(dynamic_cast<juce::AudioParameterChoice*>(q.getParameters()[3])->getIndex(), f.bus) << f.xml;
        // No "P": the parameters stay.
        EXPECT_EQ(q.getParameters()[1]->getValue(), p.getParameters()[1]->getValue());
    }
    // Missing ids stay, a non-finite value is ignored, unknown ids do nothing.
    const auto x = xmlBlock("<QIVSEQ><P b=\"nan\" a=\"1\" zzz=\"3\"/></QIVSEQ>");
    q.setStateInformation(x.getData(), static_cast<int>(x.getSize()));
    // The valid entry still takes effect beside the bad ones: a goes to 1 while b keeps its 17.
    EXPECT_EQ(q.getParameters()[0]->getValue(), 1.0f);
    EXPECT_EQ(q.getParameters()[1]->getValue(), p.getParameters()[1]->getValue());
}

TEST_F(SeqProzessor, DamagedStateBlocksChangeNothing)
{
    QivSeqProcessor p(&profil());
    p.setzeWert(1, 9);
    const auto gut = zustand(p);
    const auto vorher = zustand(p);
    // A fixed seed repeats the same damage on each run. It must not be zero, because this xorshift
    // would then yield only zeros.
    uint32_t x = 99;
    auto zufall = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    std::vector<juce::MemoryBlock> faelle;
    // Must stay first: the check in the loop below recognises this block by its address.
    faelle.push_back(xmlBlock("<ANDERS programm=\"2\"/>"));
    for (int i = 0; i < 200; ++i) {
        juce::MemoryBlock b(gut);
        // Even rounds cut the block to a random shorter length, possibly zero; odd rounds
        // overwrite three random bytes.
        if (i % 2 == 0)
            b.setSize(zufall() % b.getSize());
        else
            for (int k = 0; k < 3; ++k)
                static_cast<char*>(b.getData())[zufall() % b.getSize()] = static_cast<char>(zufall());
        faelle.push_back(b);
        juce::MemoryBlock r(static_cast<size_t>(zufall() % 300));
        for (size_t k = 0; k < r.getSize(); ++k)
            static_cast<char*>(r.getData())[k] = static_cast<char>(zufall());
        faelle.push_back(r);
    }
    for (const auto& b : faelle) {
        QivSeqProcessor q(&profil());
        // Loading a good state first gives the damaged block something it could spoil.
        q.setStateInformation(gut.getData(), static_cast<int>(gut.getSize()));
        q.setStateInformation(b.getData(), static_cast<int>(b.getSize()));
        // Either ignored, or read as a state: never a crash, and every value legal.
        for (auto* par : q.getParameters())
            EXPECT_TRUE(par->getValue() >= 0.0f && par->getValue() <= 1.0f);
        EXPECT_GE(q.groesse(), 50);
        EXPECT_LE(q.groesse(), 200);
        // Only the foreign root tag is certain to be rejected, so only here must b still be 9. A
        // damaged block may still parse and legally change values.
        if (faelle.size() > 1 && &b == &faelle[0]) {
            EXPECT_EQ(q.getParameters()[1]->getValue(), p.getParameters()[1]->getValue());
        }
    }
    (void)vorher;
}

TEST_F(SeqProzessor, DoublePrecisionIsSilentAndNoMidi)
{
    QivSeqProcessor p(&profil());
    p.prepareToPlay(48000, 256);
    juce::AudioBuffer<double> d(2, 256);
    d.clear();
    // A non-zero sample proves that the processor clears the buffer rather than leaving it
    // untouched.
    d.setSample(0, 5, 0.5);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 3);
    p.processBlock(d, midi);
    EXPECT_TRUE(midi.isEmpty());
    EXPECT_EQ(d.getMagnitude(0, 256), 0.0);

    // Single precision plays the engine's note, offline so that it is there.
    p.setNonRealtime(true);
    juce::AudioBuffer<float> f(2, 256);
    f.clear();
    f.setSample(1, 2, 0.7f);
    juce::MidiBuffer m;
    // Allows the note up to three blocks to arrive and stops at the first event.
    for (int b = 0; b < 3 && m.isEmpty(); ++b)
        p.processBlock(f, m);
    EXPECT_EQ(m.getNumEvents(), 1);
    EXPECT_EQ(f.getMagnitude(0, 256), 0.0f);
}

TEST_F(SeqProzessor, EngineThatFailsAndHangingWorker)
{
    const auto t0 = std::chrono::steady_clock::now();
    {
        QivSeqProcessor p(&profil(false));
        EXPECT_TRUE(p.einschub()->motorFehler().startsWith("QIV engine: laden x.js: nein"));
        EXPECT_FALSE(p.einschub()->istBereit());
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 3.5);

    auto* p = new QivSeqProcessor(&profil());
    p->einschub()->befehl("haenge", {});
    // Gives the worker time to enter the blocking call; an idle worker could let the delete return
    // too early for the lower bound.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto t1 = std::chrono::steady_clock::now();
    delete p;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    // The lower bound shows that the destructor waits for the worker, the upper one that it gives
    // up long before the five-second call ends.
    EXPECT_GE(s, 1.4);
    // At least 1.45 s have passed by now, so the four-second pause below outlasts the hanging call
    // before the fixture shuts JUCE down.
    EXPECT_LE(s, 1.6 + 0.3);
    // The let-go worker finishes its call in the background and ends.
    std::this_thread::sleep_for(std::chrono::seconds(4));
}
