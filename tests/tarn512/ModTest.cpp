// Modulation links and the chain description, with kernel-based devices
// built from a small test kernel and the test devices.
#include "PanthalProcessor.h"
#include "PruefGeraete.h"
#include "QivProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using qivvst::PanthalProcessor;

namespace {

// The position in this table is the parameter index the tests use. Two names hold a quote and a
// backslash, so that the escaping in modellText is exercised.
const qivtarn::ParamInfo kZeilen[] = {
    { "gain", "Gain", 0, 1, 0.25f, 1, "" },
    { "say", "Say \"hi\"", 0, 1, 0.5f, 1, "" },
    { "back", "Back\\slash", 0, 1, 0.75f, 1, "" },
    { "tone", "Tone", 0, 1, 0.25f, 1, "" },
};

// A silent kernel: rechne writes zeros and setzeParam drops its value, so the tests see only what
// the device and the chain keep themselves. It calls itself an instrument even when it makes MIDI,
// and the chain text must still say "inst":0 then.
class PruefKern : public qivvst::Kern {
public:
    explicit PruefKern(bool erzeugt) : erzeugt(erzeugt) {}
    bool istInstrument() const override { return true; }
    int anzahlParam() const override { return 4; }
    const qivtarn::ParamInfo* param(int i) const override { return i >= 0 && i < 4 ? &kZeilen[i] : nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int, float) override {}
    void rechne(float* l, float* r, int n) override
    {
        std::fill(l, l + n, 0.0f);
        std::fill(r, r + n, 0.0f);
    }
    void leeren() override {}
    bool erzeugtMidi() const override { return erzeugt; }
    bool erzeugt;
};

qivvst::ModulDef kernZeile(const char* id, const char* name, qivvst::ModulArt art)
{
    const bool erzeugt = art == qivvst::ModulArt::midi;
    // The lambda copies the pointers id and name, not their text, so both must outlive the table
    // row; the string literals in modTafel do.
    return { id, name, art, [=]() -> std::unique_ptr<juce::AudioProcessor> {
                return std::make_unique<qivvst::QivProcessor>(qivvst::GeraetInfo {
                    [erzeugt] { return std::make_unique<PruefKern>(erzeugt); }, id, name, true });
            } };
}

// A device that knows nothing of the chain.
class Schlicht : public juce::AudioProcessor {
public:
    Schlicht() : juce::AudioProcessor(BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true)) {}
    const juce::String getName() const override { return "schlicht"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    double getTailLengthSeconds() const override { return 0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

// Handed to PanthalProcessor as a function. The static vector is built on the first call and keeps
// its address, so references to its rows stay valid.
const std::vector<qivvst::ModulDef>& modTafel()
{
    static const std::vector<qivvst::ModulDef> t = {
        kernZeile("raskel", "Raskel", qivvst::ModulArt::midi),
        kernZeile("qziel", "Q Ziel", qivvst::ModulArt::instrument),
        { "schlicht", "Schlicht \"S\"", qivvst::ModulArt::midi, [] { return std::make_unique<Schlicht>(); } },
    };
    return t;
}

struct ModAufbau {
    PanthalProcessor h { true, &modTafel };
    explicit ModAufbau(std::initializer_list<const char*> ids)
    {
        // Position -1 appends, so the order of ids is the order of the chain and qiv(1) is the
        // second id.
        for (auto* id : ids) EXPECT_TRUE(h.fuegeEin(id, -1)) << id;
        h.prepareToPlay(48000.0, 256);
    }
    // Only for kernel-based positions: the cast gives null for a Schlicht, and there would be
    // nothing to refer to.
    qivvst::QivProcessor& qiv(int i) { return *dynamic_cast<qivvst::QivProcessor*>(h.proc(i)); }
    // The host hands out the uids, so expected texts are put together from the real ones.
    std::string u(int i) { return std::to_string(h.uidVon(i)); }
};

} // namespace

// The text lists the devices behind the one asked about, in chain order and without that device
// itself. Asked from the first of three, it holds two records.
TEST(Modulation, ModellTextDerGeraeteDanach)
{
    ModAufbau t({ "raskel", "qziel", "schlicht" });
    const std::string erwartet = "[{\"uid\":" + t.u(1)
        + ",\"name\":\"Q Ziel\",\"inst\":1,\"p\":[[0,\"Gain\",0.250000],[1,\"Say \\\"hi\\\"\",0.500000],"
          "[2,\"Back\\\\slash\",0.750000],[3,\"Tone\",0.250000]]},{\"uid\":"
        + t.u(2) + ",\"name\":\"Schlicht \\\"S\\\"\",\"inst\":0,\"p\":[]}]";
    // Device names are escaped as parameter names are: the page parses the text.
    EXPECT_EQ(t.h.modellText(t.h.uidVon(0)), erwartet);

    // A MIDI-making kernel device is no sound device.
    ModAufbau zwei({ "qziel", "raskel" });
    EXPECT_NE(zwei.h.modellText(zwei.h.uidVon(0)).find("\"name\":\"Raskel\",\"inst\":0,"), std::string::npos);

    EXPECT_EQ(t.h.modellText(t.h.uidVon(2)), "[]");   // last device
    EXPECT_EQ(t.h.modellText(987654), "[]");          // not in the chain
    ModAufbau leer({});
    EXPECT_EQ(leer.h.modellText(1), "[]");
}

TEST(Modulation, SetzenHaltenUndZurueckgeben)
{
    ModAufbau t({ "raskel", "qziel" });
    auto& ziel = t.qiv(1);
    auto* p3 = ziel.hostParam(3);
    ASSERT_NE(p3, nullptr);
    const int uid = t.h.uidVon(1);

    // Values outside 0 to 1 are clamped: 1.7 is held as 1, and -0.5 below as 0.
    t.h.modSenden(uid, 3, 1.7);
    EXPECT_EQ(ziel.modulation(3), 1.0f);
    EXPECT_FLOAT_EQ(p3->getValue(), 0.25f); // the host's value is untouched
    t.h.modSenden(uid, 3, -0.5);
    EXPECT_EQ(ziel.modulation(3), 0.0f);
    p3->setValueNotifyingHost(0.9f);       // automation meanwhile
    // A non-finite value releases the parameter. It returns to 0.25, the host's value when the
    // modulation began, so the 0.9 that automation set in between is lost.
    t.h.modSenden(uid, 3, std::nan(""));
    EXPECT_TRUE(std::isnan(ziel.modulation(3)));
    EXPECT_FLOAT_EQ(p3->getValue(), 0.25f); // back to the value before the modulation
    p3->setValueNotifyingHost(0.6f);
    t.h.modSenden(uid, 3, INFINITY);        // a second release changes nothing
    EXPECT_FLOAT_EQ(p3->getValue(), 0.6f);

    // Index 4 is one past the last row. These calls only have to return without effect.
    t.h.modSenden(uid, 4, 0.5);  // no such parameter
    t.h.modSenden(uid, -1, 0.5);
    t.h.entferne(1);
    // The uid was read before the removal and now matches no device, so nothing may be reached
    // through it.
    t.h.modSenden(uid, 3, 0.5);  // device gone: ignored
    EXPECT_EQ(t.h.anzahl(), 1);
}

TEST(Modulation, RaskelBekommtDieRufeDesHosts)
{
    ModAufbau t({ "raskel", "qziel" });
    auto* k = t.qiv(0).holeKern();
    // Inserting the device has already set both callbacks on its kernel; the test installs nothing
    // itself.
    ASSERT_TRUE(k->modulation && k->kettenText);
    // kettenText takes no argument because it is bound to its own device: it answers as modellText
    // does for that uid.
    EXPECT_EQ(k->kettenText(), t.h.modellText(t.h.uidVon(0)));
    k->modulation(t.h.uidVon(1), 0, 0.125);
    EXPECT_EQ(t.qiv(1).modulation(0), 0.125f);
    EXPECT_FALSE(t.qiv(1).holeKern()->modulation); // only modulating devices get them

    // The callbacks outlive the host harmlessly.
    auto mod = k->modulation;
    auto text = k->kettenText;
    auto weg = std::make_unique<PanthalProcessor>(true, &modTafel);
    weg->fuegeEin("raskel", -1);
    auto* k2 = dynamic_cast<qivvst::QivProcessor*>(weg->proc(0))->holeKern();
    // Copied out first, because k2 and its members go away together with the host below.
    auto mod2 = k2->modulation;
    auto text2 = k2->kettenText;
    weg.reset();
    mod2(1, 0, 0.5);
    // A vanished host answers with empty text, while a living one with nothing to list answers
    // "[]".
    EXPECT_EQ(text2(), "");
}

TEST(Modulation, GibtBeiBelegterKetteNach20VersuchenAuf)
{
    ModAufbau t({ "raskel", "qziel" });
    const int uid = t.h.uidVon(1), sender = t.h.uidVon(0);
    // The chain lock is recursive, so taking it on the test's own thread would not hold modSenden
    // up; it has to be held elsewhere.
    pruef::FremdGehalten halter(t.h.kettenSperre());
    const auto t0 = std::chrono::steady_clock::now();
    t.h.modSenden(uid, 2, 0.5);
    const auto dauer = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(t.h.modellText(sender), ""); // busy: empty text
    halter.freigeben();
    // NaN stands for no modulation, so the 0.5 was given up and not stored for later.
    EXPECT_TRUE(std::isnan(t.qiv(1).modulation(2))); // dropped
    // Twenty attempts 200 microseconds apart take at least 4 ms. The wide upper bound allows for a
    // slow machine and still shows that the sender did not wait for the lock.
    EXPECT_GE(dauer, std::chrono::microseconds(20 * 200));
    EXPECT_LT(dauer, std::chrono::milliseconds(500));
}

TEST(Modulation, AufDemAudioThreadGelingtDerErsteVersuch)
{
    // A modulating test device sends from inside its block, as Raskel does.
    PanthalProcessor h(true, &modTafel);
    h.fuegeEin("raskel", -1);
    h.fuegeEin("qziel", -1);
    h.prepareToPlay(48000.0, 64);
    auto* k = dynamic_cast<qivvst::QivProcessor*>(h.proc(0))->holeKern();
    ASSERT_TRUE(k->modulation && k->kettenText);
    // This thread now owns the recursive lock, so the send and the text query below get it again
    // at once, where the test before had to give up.
    std::unique_lock<std::recursive_mutex> l(h.kettenSperre()); // as the block holds it
    k->modulation(h.uidVon(1), 1, 0.75);
    EXPECT_EQ(dynamic_cast<qivvst::QivProcessor*>(h.proc(1))->modulation(1), 0.75f);
    EXPECT_NE(k->kettenText().find("\"name\":\"Q Ziel\""), std::string::npos);
}

TEST(Modulation, NurKerngeraeteWerdenModuliertUndBeschrieben)
{
    // Devices of another kind, even with a chain view of their own, get no
    // values and the plain record.
    PanthalProcessor h(true, &pruef::tafel);
    h.fuegeEin("pmod", -1);
    h.fuegeEin("pinst", -1);
    h.prepareToPlay(48000.0, 64);
    auto& sender = *dynamic_cast<pruef::Geraet*>(h.proc(0));
    // The host gives pmod both callbacks on insertion; pinst gets no modSenden, as the last line
    // checks.
    ASSERT_TRUE(sender.modSenden && sender.kettenText);
    sender.modSenden(h.uidVon(1), 1, 0.75);
    EXPECT_EQ(sender.kettenText(), "[{\"uid\":" + std::to_string(h.uidVon(1)) + ",\"name\":\"P Inst\",\"inst\":0,\"p\":[]}]");
    auto& ziel = *dynamic_cast<pruef::Geraet*>(h.proc(1));
    // The target's own list of received values stays empty: the send ended in the host.
    EXPECT_TRUE(ziel.modEmpfangen.empty());
    EXPECT_FALSE(ziel.modSenden); // not a modulating device
}
