// QIVS in the built tarn512 bundle, in the headless host: its MPE output
// with the transport running, input MIDI passing once, following a bus
// channel's scale, and its row at the head of the device table.
#include "Bus.h"
#include "Geraete.h"
#include "Host.h"
#include "HostZustand.h"
#include "Lader.h"
#include "PnthBau.h"
#include "QivSeqProcessor.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// The process id keeps test runs that go on side by side on separate bus segments. The name must
// stay above kGesetzt: globals of one source file are initialised from top to bottom, and the
// lambda below already uses it.
const std::string kBusName = "/qivtest_qiv_" + std::to_string(::getpid());
// Runs during static initialisation, so the variable is set before a test loads the bundle. The
// first unlink clears a segment left under the same name by an earlier process. The exit handler
// is registered once kBusName is built, so it runs before that string is destroyed.
[[maybe_unused]] const bool kGesetzt = [] {
    ::shm_unlink(kBusName.c_str());
    ::setenv("QIVVST_BUS_NAME", kBusName.c_str(), 1);
    // The bundle keeps its mapping for the whole process: the name goes at exit.
    std::atexit([] { ::shm_unlink(kBusName.c_str()); });
    return true;
}();

// Each test declares one before it creates a plug-in. Locals are destroyed in reverse order, so
// JUCE's message manager outlives the instance.
struct Juce {
    juce::ScopedJuceInitialiser_GUI gui;
};

// Packs XML in JUCE's binary state form, which getXmlFromBinary reads back. The text must be
// well-formed, because the parse result is dereferenced at once.
pruef::Bytes seqZustand(const std::string& xml)
{
    juce::MemoryBlock m;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), m);
    return pruef::Bytes(static_cast<const uint8_t*>(m.getData()),
                        static_cast<const uint8_t*>(m.getData()) + m.getSize());
}

// p is a list of XML attributes pasted into the P element, so several parameters go in one string,
// separated by spaces. On a load failure the result is null with the failure already recorded,
// which is why callers assert on it.
std::unique_ptr<juce::AudioPluginInstance> ladeMitQiv(const std::string& p)
{
    const auto pfad = qivhost::bundlePfad(TARN512_ARTEFAKTE, "tarn512");
    juce::String fehler;
    auto inst = qivhost::ladeBundle(pfad.getFullPathName(), 48000, 512, fehler);
    EXPECT_NE(inst, nullptr) << fehler;
    if (inst == nullptr)
        return inst;
    inst->setNonRealtime(true);
    qivhost::vorbereiten(*inst, 48000, 512);
    const auto b = pruef::block({{"qiv", seqZustand("<QIVSEQ bus=\"0\"><P " + p + "/></QIVSEQ>")}}, 0, {0}, {0});
    pruef::setzeGastZustand(*inst, b.data(), b.size());
    // Gives work posted to the message thread by the state load 100 ms to run before a test starts
    // rendering.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    return inst;
}

qivhost::Lauf lauf(double sekunden, bool spielt)
{
    qivhost::Lauf l;
    l.rate = 48000;
    l.block = 512;
    // Whole blocks only, the remainder is cut: 4 s give exactly 375 blocks, but 5 s give 468
    // (239616 samples) instead of 468.75.
    l.bloecke = int(sekunden * 48000 / 512);
    l.transport.spielt = spielt;
    l.transport.tempo = 120;
    return l;
}

// Takes the pointer by reference and leaves it null. The loop runs once more after the destruction
// so that pending messages are handled while JUCE is still up.
void ende(std::unique_ptr<juce::AudioPluginInstance>& p)
{
    p->releaseResources();
    p.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

} // namespace

TEST(QivBundle, RowHeadsTheTableAndListsItsPresets)
{
    Juce j;
    const auto& t = qivvst::modulListe();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0].id, "qiv");
    EXPECT_EQ(t[0].name, "QIV");
    EXPECT_EQ(t[0].art, qivvst::ModulArt::midi);
    auto p = t[0].fabrik();
    ASSERT_NE(p, nullptr);
    // Programs are numbered from 0, so 336 is the last of the 337.
    EXPECT_EQ(p->getNumPrograms(), 337);
    EXPECT_EQ(p->getProgramName(0), "First Sound");
    EXPECT_EQ(p->getProgramName(336), "Blank slate");
    EXPECT_EQ(p->getCurrentProgram(), 0);
    p.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

TEST(QivBundle, PlaysMpeNotesStartingWithTheConfiguration)
{
    Juce j;
    auto p = ladeMitQiv("g_folgen=\"0\"");
    ASSERT_NE(p, nullptr);
    const auto aus = qivhost::spiele(*p, lauf(4.0, true));
    ASSERT_GT(aus.midi.size(), 16u);
    // The first messages set up the zone: RPN 0/6 on channel 1.
    EXPECT_TRUE(aus.midi[0].msg.isController());
    EXPECT_EQ(aus.midi[0].msg.getChannel(), 1);
    EXPECT_EQ(aus.midi[0].msg.getControllerNumber(), 101);
    std::map<int, int> bendVor; // channel -> bends since its last note-on
    // Keyed by channel and note, because the same key may sound on two member channels at once.
    std::map<std::pair<int, int>, int> offen;
    int an = 0;
    for (const auto& m : aus.midi) {
        const int ch = m.msg.getChannel();
        if (m.msg.isPitchWheel())
            ++bendVor[ch];
        // JUCE counts a note-on with velocity 0 as a note-off, so such a message lands in the
        // other branch and closes its note.
        if (m.msg.isNoteOn()) {
            ++an;
            EXPECT_GE(ch, 2) << m.zeit;
            EXPECT_GT(bendVor[ch], 0) << "no bend before the note on channel " << ch;
            // Back to zero, so the next note on this channel needs a bend of its own.
            bendVor[ch] = 0;
            ++offen[{ch, m.msg.getNoteNumber()}];
        } else if (m.msg.isNoteOff()) {
            --offen[{ch, m.msg.getNoteNumber()}];
        }
    }
    // Four seconds at 120 bpm hold 16 eighths; the bound leaves some room.
    EXPECT_GE(an, 12);
    int haengt = 0;
    // Only positive balances count, so a surplus note-off on one key cannot hide a hanging note on
    // another.
    for (const auto& [k, n] : offen)
        haengt += n > 0 ? n : 0;
    EXPECT_LE(haengt, 2); // what is still sounding at the end of the run
    ende(p);
}

TEST(QivBundle, InputMidiAppearsOnceAtTheOutput)
{
    Juce j;
    auto p = ladeMitQiv("g_folgen=\"0\" g_keytr=\"1\"");
    ASSERT_NE(p, nullptr);
    auto l = lauf(1.0, false);
    qivhost::Ereignis e;
    // Sample 4800 lies 192 samples into the tenth block, so the event does not sit on a block
    // edge.
    e.zeit = 4800;
    e.midi = juce::MidiMessage::noteOn(1, 67, juce::uint8(99));
    l.ereignisse.push_back(e);
    const auto aus = qivhost::spiele(*p, l);
    int gesehen = 0;
    for (const auto& m : aus.midi)
        if (m.msg.isNoteOn() && m.msg.getNoteNumber() == 67 && m.msg.getVelocity() == 99)
            ++gesehen;
    // Counted rather than merely found: 0 would mean the input was lost, 2 that it reached the
    // output by two paths.
    EXPECT_EQ(gesehen, 1);
    ende(p);
}

TEST(QivBundle, NotesFollowTheBusScale)
{
    Juce j;
    qivvst::BusRaum* raum = qivvst::busAbbilden(kBusName.c_str());
    ASSERT_NE(raum, nullptr);
    qivvst::BusKanal k;
    // Clears the padding too, so the whole record has defined bytes before the fields are filled
    // in.
    std::memset(static_cast<void*>(&k), 0, sizeof k);
    k.a4 = 440.0f;
    k.basis.grundton = 2;
    k.basis.stufen = 7;
    k.basis.periode = 1200;
    const float stufen[7] = {0, 150, 350, 500, 700, 850, 1050};
    std::memcpy(k.basis.cents, stufen, sizeof stufen);
    k.herzschlag = qivvst::busJetztMs();
    // Written before the bundle is loaded, so the scale is already on the bus when the instance
    // starts to follow it.
    qivvst::busSchreiben(raum->kanal[0], k);

    auto p = ladeMitQiv("g_folgen=\"1\" g_erststart=\"1\"");
    ASSERT_NE(p, nullptr);
    const auto aus = qivhost::spiele(*p, lauf(4.0, true));
    std::map<int, int> bend;
    int geprueft = 0;
    for (const auto& m : aus.midi) {
        if (m.msg.isPitchWheel())
            bend[m.msg.getChannel()] = m.msg.getPitchWheelValue();
        // Notes of the first half second are not judged, but their bends are recorded above, since
        // a later note may rely on one.
        if (!m.msg.isNoteOn() || m.zeit < 24000)
            continue;
        // The bend is centred on 8192 and spans 48 semitones each way. Note 63 with bend 8277
        // gives 6300 + 49.8 = 6349.8 cents.
        const double cents = m.msg.getNoteNumber() * 100.0 + (bend[m.msg.getChannel()] - 8192) / 8192.0 * 4800.0;
        // Position above the root D (200 cents) within one octave: 6349.8 becomes 149.8, next to
        // the 150 step. The second fmod lifts negative remainders into 0..1200.
        const double imGrund = std::fmod(std::fmod(cents - 200.0, 1200.0) + 1200.0, 1200.0);
        double best = 1e9;
        // The last distance is to the same step one octave up: 1199.8 is 0.2 from the root, not
        // 149.8 from the top step.
        for (float s : stufen)
            best = std::min({best, std::fabs(imGrund - s), std::fabs(imGrund - s - 1200.0)});
        // One bend step is about 0.59 cents, so rounding alone stays well below the limit.
        EXPECT_LT(best, 1.0) << "note " << m.msg.getNoteNumber() << " at " << m.zeit << " is " << imGrund;
        ++geprueft;
    }
    EXPECT_GE(geprueft, 8);
    ende(p);
    qivvst::busFreigeben(raum);
}

TEST(QivBundle, UserPresetSavedByItsPageCommandSurvivesTheDeviceState)
{
    Juce j;
    juce::MemoryBlock zustand;
    {
        auto p = qivvst::modulDef("qiv")->fabrik();
        auto* s = dynamic_cast<qivvst::QivSeqProcessor*>(p.get());
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->einschub()->warteBereit(5000));
        s->einschub()->befehl("presetSpeichern", juce::StringArray{"Mine"});
        // Waits for the engine to catch up, so the state read next includes the command. The state
        // load further down is followed by the same wait.
        ASSERT_TRUE(s->einschub()->abgleichen(5000));
        p->getStateInformation(zustand);
    }
    auto p = qivvst::modulDef("qiv")->fabrik();
    auto* s = dynamic_cast<qivvst::QivSeqProcessor*>(p.get());
    ASSERT_TRUE(s->einschub()->warteBereit(5000));
    p->setStateInformation(zustand.getData(), int(zustand.getSize()));
    ASSERT_TRUE(s->einschub()->abgleichen(5000));
    juce::MemoryBlock wieder;
    p->getStateInformation(wieder);
    const auto x = juce::AudioProcessor::getXmlFromBinary(wieder.getData(), int(wieder.getSize()));
    ASSERT_NE(x, nullptr);
    const auto* z = x->getChildByName("Z");
    ASSERT_NE(z, nullptr);
    const juce::String text = z->getAllSubText();
    EXPECT_TRUE(text.startsWith("{\"v\":1,\"presets\":")) << text;
    EXPECT_TRUE(text.contains("Mine")) << text;
    p.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

TEST(QivBundle, KeepsPlayingThroughALoopingTransport)
{
    Juce j;
    auto p = ladeMitQiv("g_folgen=\"0\"");
    ASSERT_NE(p, nullptr);
    auto l = lauf(5.0, true);
    l.transport.schleife = true;
    l.transport.schleifeVon = 0.0;
    l.transport.schleifeBis = 3.0; // one and a half seconds at 120 bpm
    const auto aus = qivhost::spiele(*p, l);
    // Its first preset plays eighths (12000 samples): none lost over three wraps.
    std::vector<int64_t> an;
    for (const auto& m : aus.midi)
        if (m.msg.isNoteOn())
            an.push_back(m.zeit);
    // The run has room for 20 eighths, at samples 0 to 228000; one may be missing at the edge.
    ASSERT_GE(an.size(), 19u);
    // The 250 samples of slack are two sequencer ticks at this tempo.
    for (std::size_t i = 1; i < an.size(); ++i)
        EXPECT_LE(an[i] - an[i - 1], 12000 + 250) << "gap before " << an[i];
    // The third wrap falls at 4.5 s, so playing must go on behind it.
    EXPECT_GT(an.back(), 48000 * 4.5);
    ende(p);
}

TEST(QivBundle, KeepsPlayingThroughATempoChange)
{
    Juce j;
    auto p = ladeMitQiv("g_folgen=\"0\"");
    ASSERT_NE(p, nullptr);
    auto l = lauf(4.0, true);
    qivhost::Ereignis e;
    e.zeit = 96000;
    e.art = qivhost::Ereignis::Tempo;
    e.wert = 180;
    l.ereignisse.push_back(e);
    const auto aus = qivhost::spiele(*p, l);
    int nachher = 0;
    for (const auto& m : aus.midi)
        if (m.msg.isNoteOn() && m.zeit > 96000)
            ++nachher;
    // Eighths at 180 bpm: six a second over the last two seconds.
    EXPECT_GE(nachher, 10);
    ende(p);
}
