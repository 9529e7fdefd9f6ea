// The device processor around the test kernels: parameters, programs, buses
// and the state block, including a table of bad blocks.
#include "QivProcessor.h"
#include "QivZustand.h"
#include "TestKerne.h"

#include "PrivaterBus.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Drives QivProcessor around the test kernels the way a host and an editor would: values,
// programs, bus layouts, rendering and saved state. The state tests build a block with
// gueltigerBlock, turn it into bytes with schreibe and offer it through biete; werte and kernText
// then give snapshots of the device and its kernel to compare. The environment is registered
// during static initialisation, so the private bus name and JUCE are set up before the first test
// builds a processor. GoogleTest owns and deletes the environment object.
const auto* const umgebung = ::testing::AddGlobalTestEnvironment(new geraettest::JuceUmgebung);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The id can be varied while kernel, name and flag stay the same; the bus test relies on that.
std::unique_ptr<qivvst::QivProcessor> folger(const std::string& id = "testfolger")
{
    return std::make_unique<qivvst::QivProcessor>(qivvst::GeraetInfo { &qivtest::macheTestFolger, id, "Testfolger", true });
}

std::string kernText(qivvst::QivProcessor& p)
{
    return p.holeKern()->zustand();
}

TEST(QivFloat, UmrechnungenUndTexte)
{
    const qivtarn::ParamInfo tune { "tune", "Tune", 40.0f, 110.0f, 70.0f, 2.0f, "Hz" };
    qivvst::QivFloat t(tune, false);
    // With exponent 2 the curve is min + span * n^2: 40 + 70 * 0.25 = 57.5. The way back takes the
    // root: sqrt((75 - 40) / 70) = 0.7071.
    EXPECT_NEAR(t.plain(0.5f), 57.5f, 1e-4f);
    EXPECT_NEAR(t.normalisiert(75.0f), 0.7071f, 1e-4f);
    EXPECT_NEAR(t.plain(t.normalisiert(93.0f)), 93.0f, 1e-3f);
    EXPECT_NEAR(t.getDefaultValue(), t.normalisiert(70.0f), 1e-6f);
    EXPECT_EQ(t.getLabel(), "Hz");

    const qivtarn::ParamInfo weit { "w", "W", 0.0f, 1000.0f, 0.0f, 0.0f, "" }; // exp 0 counts as 1
    qivvst::QivFloat w(weit, false);
    // The number of decimals depends on the size of the value: 150 shows one, 0.5 shows two.
    EXPECT_EQ(w.getText(0.15f, 8), "150.0");
    EXPECT_EQ(w.getText(0.0005f, 8), "0.50");
    EXPECT_NEAR(w.getValueForText("2500"), 1.0f, 1e-6f); // snapped into the range

    const qivtarn::ParamInfo schalter { "s", "S", 0.0f, 1.0f, 0.0f, 1.0f, "" };
    // A whole-numbered row spanning 0..1 becomes a switch. The -10..10 row further down is
    // whole-numbered too, but stays a stepped value with 20 + 1 positions.
    qivvst::QivFloat s(schalter, true);
    EXPECT_TRUE(s.isBoolean());
    EXPECT_EQ(s.getNumSteps(), 2);
    EXPECT_EQ(s.getText(0.0f, 4), "0");
    EXPECT_EQ(s.getText(1.0f, 4), "1");

    const qivtarn::ParamInfo stufen { "st", "St", -10.0f, 10.0f, 0.0f, 1.0f, "" };
    qivvst::QivFloat st(stufen, true);
    EXPECT_FALSE(st.isBoolean());
    EXPECT_TRUE(st.isDiscrete());
    EXPECT_EQ(st.getNumSteps(), 21);
    EXPECT_EQ(st.snap(2.5f), 3.0f);
    EXPECT_EQ(st.snap(-2.5f), -3.0f);
    EXPECT_EQ(st.snap(kNaN), 0.0f);

    // Halves away from zero, and exactly: float sums must not round first.
    const qivtarn::ParamInfo weitGanz { "g", "G", -33554432.0f, 33554432.0f, 0.0f, 1.0f, "" };
    qivvst::QivFloat g(weitGanz, true);
    // Adding 0.5 and taking the floor in float would fail here: 0.49999997f + 0.5f rounds up to
    // 1.0f, and 8388609.0f + 0.5f gives 8388610.0f, because from 2^23 on floats lie at least one
    // whole unit apart. The range of 2^25 either way keeps clamping out of the results.
    const std::pair<float, float> runden[] = {
        { 0.49999997f, 0.0f }, { -0.49999997f, 0.0f }, { 0.5f, 1.0f }, { -0.5f, -1.0f }, { 1.5f, 2.0f },
        { -2.5f, -3.0f }, { 2.4999998f, 2.0f }, { 8388609.0f, 8388609.0f }, { -8388609.0f, -8388609.0f },
        { 16777215.0f, 16777215.0f }, { 4194304.5f, 4194305.0f },
    };
    for (auto [ein, aus] : runden) {
        EXPECT_EQ(g.snap(ein), aus) << ein;
        EXPECT_EQ(qivvst::rundeHalbWeg(ein), aus) << ein;
    }

    // Faulty rows stay usable: a range upside down, an empty range, a NaN default.
    const qivtarn::ParamInfo kopf { "k", "K", 10.0f, 0.0f, 5.0f, 1.0f, "" };
    qivvst::QivFloat k(kopf, false);
    EXPECT_EQ(k.untergrenze(), 0.0f);
    EXPECT_NEAR(k.getValue(), 0.5f, 1e-6f);
    const qivtarn::ParamInfo leer { "l", "L", 3.0f, 3.0f, 3.0f, 1.0f, "" };
    qivvst::QivFloat l(leer, false);
    // With no span there is nothing to divide by: the normalised value is 0, and 0.7 still maps to
    // the single plain value 3.
    EXPECT_EQ(l.getValue(), 0.0f);
    EXPECT_EQ(l.plain(0.7f), 3.0f);
    const qivtarn::ParamInfo ohneStart { "n", "N", -1.0f, 1.0f, kNaN, 1.0f, "" };
    qivvst::QivFloat n(ohneStart, false);
    EXPECT_EQ(n.holeWert(), -1.0f);
}

TEST(QivProcessor, ParameterInKernReihenfolgeOhneVersteckte)
{
    auto p = folger();
    const auto& params = p->getParameters();
    std::vector<juce::String> ids;
    for (auto* q : params) ids.push_back(dynamic_cast<juce::AudioProcessorParameterWithID*>(q)->getParameterID());
    // Host positions and kernel indices part after the hidden row 3: steps is kernel index 4 but
    // host position 3. Follow, root and bus come behind the kernel's own parameters. hostParam and
    // rohWert count kernel indices, hidden row included.
    EXPECT_EQ(ids, std::vector<juce::String>({ "tune", "level", "wave", "steps", "decay", "qiv_follow", "qiv_root",
                                               "qiv_bus" }));
    EXPECT_EQ(p->hostParam(3), nullptr);
    EXPECT_FLOAT_EQ(p->rohWert(3), 0.25f); // the hidden row's start
    EXPECT_EQ(p->rohWert(-1), 0.0f);
    EXPECT_EQ(p->rohWert(99), 0.0f);
    EXPECT_EQ(p->getName(), "Qiv Testfolger");
    EXPECT_DOUBLE_EQ(p->getTailLengthSeconds(), 10.0);
}

TEST(QivProcessor, EditorOperationen)
{
    auto p = folger();
    p->setzeRohWert(0, 100.0f, false);
    EXPECT_FLOAT_EQ(p->rohWert(0), 100.0f);
    // NaN does not keep the 100 set before; it puts the parameter back to its default, 70.
    p->setzeRohWert(0, kNaN, true);
    EXPECT_FLOAT_EQ(p->rohWert(0), 70.0f);
    p->setzeRohWert(4, 4.4f, false);
    EXPECT_FLOAT_EQ(p->rohWert(4), 4.0f);
    p->setzeRohWert(3, 0.9f, false); // hidden: nothing
    EXPECT_FLOAT_EQ(p->rohWert(3), 0.25f);
    // Roots are clamped, not wrapped: 14 becomes 11, where wrapping at twelve would give 2.
    p->setzeRootWert(14);
    EXPECT_EQ(p->grundParam()->getIndex(), 11);
    p->setzeRootWert(-3);
    EXPECT_EQ(p->grundParam()->getIndex(), 0);
    p->setzeFolgeWert(false);
    EXPECT_FALSE(p->folgeParam()->get());
}

TEST(QivProcessor, Programme)
{
    auto p = folger();
    EXPECT_EQ(p->getNumPrograms(), 4);
    EXPECT_EQ(p->getProgramName(1), "Short");
    EXPECT_EQ(p->getProgramName(4), "");
    EXPECT_EQ(p->getProgramName(-1), "");

    p->setCurrentProgram(1); // two values: the rest stay
    p->setzeRohWert(5, 1234.0f, false);
    // Loaded again after index 5 was changed by hand: the program holds values for the first two
    // parameters alone, so 1234 must survive.
    p->setCurrentProgram(1);
    EXPECT_FLOAT_EQ(p->rohWert(0), 80.0f);
    EXPECT_FLOAT_EQ(p->rohWert(1), 0.25f);
    EXPECT_FLOAT_EQ(p->rohWert(5), 1234.0f);
    EXPECT_NE(kernText(*p).find("lade=1;"), std::string::npos);

    p->setCurrentProgram(2); // nine values for six parameters
    EXPECT_FLOAT_EQ(p->rohWert(0), 50.0f);
    EXPECT_FLOAT_EQ(p->rohWert(4), -3.0f);
    EXPECT_FLOAT_EQ(p->rohWert(5), 400.0f);

    p->setzeRohWert(1, 0.9f, false);
    p->setCurrentProgram(3); // a NaN value leaves its parameter alone
    EXPECT_FLOAT_EQ(p->rohWert(0), 60.0f);
    EXPECT_FLOAT_EQ(p->rohWert(1), 0.9f);

    // Bad numbers are ignored, not clamped: clamping would turn -1 into program 0, yet 3 stays
    // current.
    for (int schlecht : { -1, 4, 1000 }) {
        p->setCurrentProgram(schlecht);
        EXPECT_EQ(p->getCurrentProgram(), 3);
    }

    // A kernel without presets still reports one program, since JUCE expects a processor to have
    // at least one.
    qivvst::QivProcessor ohne({ &qivtest::macheTestInstrument, "testinstrument", "Testinstrument", true });
    EXPECT_EQ(ohne.getNumPrograms(), 1);
    EXPECT_EQ(ohne.getProgramName(0), "Default");
    ohne.setCurrentProgram(0);
    EXPECT_EQ(ohne.getCurrentProgram(), 0);
    EXPECT_EQ(ohne.folgeParam(), nullptr);
}

TEST(QivProcessor, Busse)
{
    using Set = juce::AudioChannelSet;
    qivvst::QivProcessor eff({ &qivtest::macheTestEffekt, "testeffekt", "Testeffekt", false });
    auto inst = folger();
    // Differs from inst by its id alone, so the optional input bus hangs on the id and not on the
    // kernel.
    auto colv = folger("colvane");
    struct Fall {
        qivvst::QivProcessor* p;
        Set ein, aus;
        bool ok;
    } faelle[] = {
        { &eff, Set::stereo(), Set::stereo(), true },     { &eff, Set::mono(), Set::stereo(), false },
        { &eff, Set::disabled(), Set::stereo(), false },  { &eff, Set::stereo(), Set::mono(), false },
        { inst.get(), Set::disabled(), Set::stereo(), true }, { inst.get(), Set::stereo(), Set::stereo(), false },
        { inst.get(), Set::disabled(), Set::mono(), false },  { colv.get(), Set::mono(), Set::stereo(), true },
        { colv.get(), Set::stereo(), Set::stereo(), true },   { colv.get(), Set::disabled(), Set::stereo(), true },
    };
    // The output must be stereo in each accepted layout; the input makes the difference. The
    // effect needs stereo, the plain instrument takes none, and colvane takes none, mono or
    // stereo.
    for (const auto& f : faelle) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(f.ein);
        l.outputBuses.add(f.aus);
        EXPECT_EQ(f.p->isBusesLayoutSupported(l), f.ok) << f.p->getName() << " " << f.ein.getDescription();
    }
    EXPECT_EQ(eff.getBusCount(true), 1);
    EXPECT_FALSE(eff.acceptsMidi());
    EXPECT_EQ(inst->getBusCount(true), 0);
    EXPECT_TRUE(inst->acceptsMidi());
    EXPECT_EQ(colv->getBusCount(true), 1);
    // The optional input exists from the start but is off until a layout enables it.
    EXPECT_FALSE(colv->getBus(true, 0)->isEnabled());
}

// ---- state ----

juce::MemoryBlock zustandVon(qivvst::QivProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation(m);
    return m;
}

// Twelve fields in a fixed order that the expected vectors rely on: kernel values 0 to 5 with the
// hidden one, follow, root, bus, zoom, program, start flag. Needs a device that follows, as
// folgeParam() is null on others.
std::vector<float> werte(qivvst::QivProcessor& p)
{
    std::vector<float> w;
    for (int i = 0; i < 6; ++i) w.push_back(p.rohWert(i));
    w.push_back(float(p.folgeParam()->get()));
    w.push_back(float(p.grundParam()->getIndex()));
    w.push_back(float(p.busParam()->getIndex()));
    w.push_back(float(p.zoom()));
    w.push_back(float(p.getCurrentProgram()));
    w.push_back(float(p.startFlag()));
    return w;
}

TEST(QivZustand, HinUndZurueckInEinGanzNeuesGeraet)
{
    auto a = folger();
    // The program comes first: it sets tune to 50 and would overwrite the 93 if loaded later.
    a->setCurrentProgram(2);
    a->setzeRohWert(0, 93.0f, false);
    a->setzeFolgeWert(false);
    a->setzeRootWert(9);
    *a->busParam() = 3;
    a->setzeZoom(140);
    a->holeKern()->setzeZustand("tfolg1;gemerkt");
    const auto m = zustandVon(*a);
    ASSERT_GE(m.getSize(), 16u);
    EXPECT_EQ(std::memcmp(m.getData(), "VVIQ", 4), 0);

    auto b = folger();
    EXPECT_TRUE(b->startFlag());
    b->setStateInformation(m.getData(), int(m.getSize()));
    auto wa = werte(*a), wb = werte(*b);
    wa.back() = 0.0f; // the start flag is cleared by a restore only
    EXPECT_EQ(wa, wb);
    // The kernel's text has to be restored before the parameter values: it stands at the front,
    // and the zp entries come behind it.
    EXPECT_EQ(kernText(*b).substr(0, 15), "tfolg1;gemerkt|");
    EXPECT_NE(kernText(*b).find("zp=5,"), std::string::npos); // once per restored record
}

// Names three of the six parameters, so a restore can be seen both to set values and to leave the
// others alone. The pair is the follow switch, then the root. The id must match the one folger()
// uses, or the device refuses the block.
qivvst::zustand::Block gueltigerBlock()
{
    qivvst::zustand::Block b;
    b.geraet = "testfolger";
    b.programm = 1;
    b.werte = { { "tune", 100.0f }, { "level", 0.125f }, { "steps", 6.0f } };
    b.hatFolge = true;
    b.folgeGrund = std::make_pair(0, 5);
    b.kernZustand = "tfolg1;aus dem Block";
    b.bus = 2;
    b.zoom = 180;
    return b;
}

// Passes null for an empty vector, whose data() is not guaranteed to be null.
void biete(qivvst::QivProcessor& p, const std::vector<uint8_t>& v)
{
    p.setStateInformation(v.empty() ? nullptr : v.data(), int(v.size()));
}

TEST(QivZustand, SchlechteBloeckeAendernNichts)
{
    const auto gut = qivvst::zustand::schreibe(gueltigerBlock());
    auto fremd = gueltigerBlock();
    fremd.geraet = "wexen";
    auto magie = gut;
    magie[3] ^= 1;
    auto version = gut;
    version[4] = 0;
    // Each case breaks one thing: no bytes, 15 bytes where 16 are the minimum, one flipped bit in
    // the magic, version 0, another device's id.
    std::vector<std::vector<uint8_t>> faelle = {
        {}, std::vector<uint8_t>(gut.begin(), gut.begin() + 15), magie, version, qivvst::zustand::schreibe(fremd),
    };
    // Cut inside the device id: no device id can be matched.
    for (size_t n = 16; n < 8 + std::strlen("testfolger") + 1; ++n) faelle.emplace_back(gut.begin(), gut.begin() + long(n));
    // The fixed seed makes a failure repeatable. Lengths run from 0 to 95, on both sides of the
    // 16-byte minimum.
    std::mt19937 zufall(99);
    for (int k = 0; k < 300; ++k) {
        std::vector<uint8_t> v(size_t(zufall() % 96));
        for (auto& b : v) b = uint8_t(zufall());
        faelle.push_back(v);
    }
    // One device takes the whole list: each block must leave it unchanged, so one snapshot serves
    // for every comparison.
    auto p = folger();
    const auto vorher = werte(*p);
    const auto textVorher = kernText(*p);
    for (const auto& f : faelle) {
        biete(*p, f);
        ASSERT_EQ(werte(*p), vorher);
        ASSERT_EQ(kernText(*p), textVorher);
    }
}

TEST(QivZustand, AbgeschnittenAnJedemByte)
{
    const auto gut = qivvst::zustand::schreibe(gueltigerBlock());
    // Includes the full size, so the last round offers the uncut block. Each cut gets a new
    // device, because a cut block may be applied in part and would blur the next comparison.
    for (size_t n = 0; n <= gut.size(); ++n) {
        auto p = folger();
        const auto vorher = werte(*p);
        std::vector<uint8_t> teil(gut.begin(), gut.begin() + long(n));
        biete(*p, teil);
        const auto nachher = werte(*p);
        // Each field either keeps its old value or takes the block's.
        const std::vector<float> block = { 100.0f, 0.125f, 0.0f, 0.25f, 6.0f, 8000.0f, 0.0f, 5.0f, 2.0f, 180.0f, 1.0f, 0.0f };
        // wave, the hidden row and decay have no record, so block holds 0, 0.25 and 8000 for them,
        // the values they already had. If the restore loaded program 1 on the way, tune could show
        // 80, neither 70 nor 100, and fail here.
        for (size_t i = 0; i < nachher.size(); ++i)
            EXPECT_TRUE(nachher[i] == vorher[i] || nachher[i] == block[i]) << "byte " << n << " field " << i;
        if (n == gut.size()) {
            EXPECT_EQ(nachher, block);
        }
    }
}

TEST(QivZustand, GrenzfaelleDerWerte)
{
    auto b = gueltigerBlock();
    b.programm = 7;
    // Records are matched by id, so their order is free and the unknown "weg" is skipped. Values
    // are limited and rounded: level 5 becomes 1, steps 2.5 becomes 3, decay -2.5 rises to 300.
    b.werte = { { "level", 5.0f }, { "steps", 2.5f }, { "weg", 1.0f }, { "decay", -2.5f }, { "tune", kNaN } };
    b.folgeGrund = std::make_pair(1, 14);
    b.bus = 7;
    b.zoom = 30;
    auto p = folger();
    biete(*p, qivvst::zustand::schreibe(b));
    // A restore clamps the program number where setCurrentProgram ignores a bad one: 7 becomes 3,
    // and the -1 below becomes 0.
    EXPECT_EQ(p->getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ(p->rohWert(0), 70.0f); // NaN: the default
    EXPECT_NE(kernText(*p).find(",nan"), std::string::npos); // the kernel still saw the NaN
    EXPECT_FLOAT_EQ(p->rohWert(1), 1.0f);
    EXPECT_FLOAT_EQ(p->rohWert(4), 3.0f);
    EXPECT_FLOAT_EQ(p->rohWert(5), 300.0f);
    EXPECT_EQ(p->grundParam()->getIndex(), 11);
    EXPECT_EQ(p->busParam()->getIndex(), 3);
    EXPECT_EQ(p->zoom(), 50);
    // The second block goes to the same device, to test the upper zoom limit and to show that
    // level keeps its value from the first block.
    b.zoom = 250;
    b.programm = -1;
    b.werte = { { "steps", -2.5f } };
    biete(*p, qivvst::zustand::schreibe(b));
    EXPECT_EQ(p->zoom(), 200);
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ(p->rohWert(4), -3.0f);
    EXPECT_FLOAT_EQ(p->rohWert(1), 1.0f); // no record: unchanged
}

TEST(QivZustand, BlockOhneFolgeInEinFolgendesGeraetUndUmgekehrt)
{
    // With the switch off and the optionals empty, the block has nothing to say about root and
    // bus, so the device must keep its own 4 and 1.
    auto ohne = gueltigerBlock();
    ohne.hatFolge = false;
    ohne.folgeGrund.reset();
    ohne.bus.reset();
    auto p = folger();
    p->setzeRootWert(4);
    *p->busParam() = 1;
    biete(*p, qivvst::zustand::schreibe(ohne));
    EXPECT_EQ(p->grundParam()->getIndex(), 4);
    EXPECT_EQ(p->busParam()->getIndex(), 1);
    EXPECT_EQ(kernText(*p).substr(0, 20), "tfolg1;aus dem Block");
    EXPECT_EQ(p->zoom(), 180);

    // A follower's block offered to a device of the same id without follow.
    qivvst::QivProcessor still({ &qivtest::macheTestInstrument, "testfolger", "Testfolger", true });
    // The matching id lets the block in although the kernel is another. The zoom stands behind the
    // follow fields, so they must be read past even though this device has no use for them.
    biete(still, qivvst::zustand::schreibe(gueltigerBlock()));
    EXPECT_FLOAT_EQ(still.rohWert(0), 100.0f);
    EXPECT_EQ(still.zoom(), 180);
}

TEST(QivProcessor, RendertMidiAnIhrenVersaetzen)
{
    qivvst::QivProcessor p({ &qivtest::macheTestInstrument, "testinstrument", "Testinstrument", true });
    p.prepareToPlay(48000.0, 3000);
    juce::AudioBuffer<float> puffer(2, 3000);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 1500);
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 2600);
    // The buffer's samples are undefined before this call, so the zeros checked below have to be
    // written by processBlock.
    p.processBlock(puffer, midi);
    EXPECT_EQ(puffer.getSample(0, 1499), 0.0f);
    EXPECT_FLOAT_EQ(puffer.getSample(0, 1500), 0.5f);
    EXPECT_FLOAT_EQ(puffer.getSample(1, 2599), 0.5f);
    EXPECT_EQ(puffer.getSample(1, 2600), 0.0f);
    // The processor takes the notes out of the buffer, so they do not travel on to the host.
    EXPECT_TRUE(midi.isEmpty());
    // A peak, not an average: the note fills 1100 of the 3000 samples, for which an RMS would be
    // about 0.30.
    EXPECT_NEAR(p.pegel(), 0.5f, 1e-6f);
}

} // namespace
