// The device processor as a host sees it: the test bundles loaded through
// their VST3 factory in the headless host.
#include "Host.h"
#include "Lader.h"
#include "Bus.h"
#include "QivZustand.h"

#include "PrivaterBus.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>

namespace {

// gtest takes ownership of the environment and deletes it itself, so nothing here may free it. The
// constant is not read again; it exists so that the registration runs during static
// initialisation, before the first test starts.
const auto* const umgebung = ::testing::AddGlobalTestEnvironment(new geraettest::JuceUmgebung);

// Finds the bundle in the target's "_artefacts" folder, loads it and prepares it for the given
// rate and block size. A failed load is recorded together with the host's message and yields null,
// so callers check the pointer before using it.
std::unique_ptr<juce::AudioPluginInstance> lade(const char* ziel, const char* name, double rate = 48000.0, int block = 512)
{
    const auto pfad = qivhost::bundlePfad(juce::String(QIV_TESTKERNE_ORDNER) + "/" + ziel + "_artefacts", name);
    juce::String fehler;
    auto p = qivhost::ladeBundle(pfad.getFullPathName(), rate, block, fehler);
    // This has to be an EXPECT: the ASSERT macros return without a value and do not compile in a
    // function that returns something.
    EXPECT_NE(p, nullptr) << fehler;
    if (p != nullptr) qivhost::vorbereiten(*p, rate, block);
    return p;
}

std::unique_ptr<juce::AudioPluginInstance> folger() { return lade("qiv_testfolger", "Qiv Testfolger"); }

// The device's own parameters: the wrapper's Bypass, Program and MIDI CC rows left out.
std::vector<qivhost::ParamZeile> eigene(juce::AudioPluginInstance& p)
{
    // The position in this list is the device's own row, while z.index is the index into
    // getParameters(). Filtered rows can make the two differ, so the tests reach a parameter
    // through z[i].index.
    std::vector<qivhost::ParamZeile> aus;
    for (auto& z : qivhost::parameterListe(p))
        if (z.name != "Bypass" && z.name != "Program") aus.push_back(z);
    return aus;
}

// Peels two layers in a fixed order: first the plug-in's part is taken out of the host's state,
// then the trailer behind that part is cut off. The trailer can only be found once the inner bytes
// stand alone.
juce::MemoryBlock eigenerBlock(juce::AudioPluginInstance& p)
{
    juce::MemoryBlock m;
    p.getStateInformation(m);
    return qivhost::ohneWrapperAnhang(qivhost::eigenerZustand(m));
}

// Gives "?" both for a block that cannot be read and for one without kernel text, so a failed read
// shows up in the caller's text comparison.
std::string kernText(juce::AudioPluginInstance& p)
{
    const auto m = eigenerBlock(p);
    qivvst::zustand::Block b;
    if (qivvst::zustand::lies(m.getData(), m.getSize(), b) != qivvst::zustand::Ergebnis::Gelesen) return "?";
    return b.kernZustand.value_or("?");
}

// Values read back through the wrapper pass plain values once more: compare within float noise.
::testing::AssertionResult gleich(const std::vector<float>& a, const std::vector<float>& b)
{
    // The sizes must agree first, because the loop indexes both lists by the length of a.
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 1e-5f) return ::testing::AssertionFailure() << "value " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

// The way back from eigenerBlock: the raw bytes are wrapped in a host state first, so that even
// damaged bytes arrive at the device as its own state. No wrapper trailer is added here.
void bieteEigenen(juce::AudioPluginInstance& p, const void* d, size_t n)
{
    const auto h = qivhost::hostZustandMit(juce::MemoryBlock(d, n));
    p.setStateInformation(h.getData(), int(h.getSize()));
}

// Normalised values from 0 to 1 in the order of eigene(), so lists taken from two instances of the
// same device compare by position.
std::vector<float> alleWerte(juce::AudioPluginInstance& p)
{
    std::vector<float> w;
    for (auto& z : eigene(p)) w.push_back(p.getParameters()[z.index]->getValue());
    return w;
}

// Also pins the row order that later tests use by number: 0 is Tune, 5 Follow, 6 Root and 7 the
// bus channel.
TEST(GeraetBundle, ParameterWieDieZeilen)
{
    auto p = folger();
    ASSERT_NE(p, nullptr);
    const auto z = eigene(*p);
    struct Erwartet {
        const char* name;
        const char* von;
        const char* bis;
        const char* standard;
        int schritte; // 0: continuous
    } erwartet[] = {
        { "Tune", "40.00", "110.0", "70.00", 0 }, { "Level", "0.00", "1.00", "0.50", 0 },
        { "Wave", "0", "1", "0", 2 },           { "Steps", "-10", "10", "0", 21 },
        { "Decay", "300.0", "60000.0", "8000.0", 0 }, { "Follow", "Off", "On", "On", 2 },
        { "Root", "C", "B", "C", 12 },          { "Maestrel Channel", "A", "D", "A", 4 },
    };
    // Must stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(z.size(), std::size(erwartet));
    for (size_t i = 0; i < z.size(); ++i) {
        SCOPED_TRACE(erwartet[i].name);
        EXPECT_EQ(z[i].name, erwartet[i].name);
        EXPECT_EQ(z[i].textMin, erwartet[i].von);
        EXPECT_EQ(z[i].textMax, erwartet[i].bis);
        EXPECT_EQ(z[i].textStandard, erwartet[i].standard);
        if (erwartet[i].schritte > 0) EXPECT_EQ(z[i].schritte, erwartet[i].schritte);
        else EXPECT_FALSE(z[i].diskret);
    }
    auto* tune = p->getParameters()[z[0].index];
    // Half way gives 40 + 70 * 0.5^2 = 57.50. Backwards, 75 gives the square root of 35 / 70,
    // about 0.7071. A change to the range or the skew moves both numbers.
    EXPECT_EQ(tune->getText(0.5f, 16), "57.50"); // skewed both ways
    EXPECT_NEAR(tune->getValueForText("75"), 0.7071f, 1e-3f);
    EXPECT_EQ(z[0].einheit, "Hz");
    EXPECT_EQ(p->getName(), "Qiv Testfolger");
}

TEST(GeraetBundle, ProgrammeErreichenDenKern)
{
    auto p = folger();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->getNumPrograms(), 4);
    EXPECT_EQ(p->getProgramName(0), "Bright");
    EXPECT_EQ(p->getProgramName(3), "Gap");
    // A hosted VST3 changes programs through its program parameter, which
    // reaches the plug-in when the host flushes its parameter changes.
    p->setCurrentProgram(1);
    // Two runs are needed: the first flushes the program change, the message loop then has 50 ms
    // to deliver what was posted to it, and the second lets the kernel work with the result before
    // the state is read.
    qivhost::Lauf lauf;
    qivhost::spiele(*p, lauf);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    qivhost::spiele(*p, lauf);
    const auto m = eigenerBlock(*p);
    qivvst::zustand::Block b;
    ASSERT_EQ(qivvst::zustand::lies(m.getData(), m.getSize(), b), qivvst::zustand::Ergebnis::Gelesen);
    EXPECT_EQ(b.programm, 1);
    ASSERT_GE(b.werte.size(), 2u);
    // The block stores plain values, not normalised ones: Tune appears as 80, where getValue()
    // would give about 0.756.
    EXPECT_FLOAT_EQ(b.werte[0].second, 80.0f);
    EXPECT_FLOAT_EQ(b.werte[1].second, 0.25f);
    const auto text = kernText(*p);
    // The block's program number alone would not show that the kernel was told. Its own text does,
    // with both the load and the resulting tune.
    EXPECT_NE(text.find("lade=1;"), std::string::npos) << text;
    EXPECT_NE(text.find("tune=80.000"), std::string::npos) << text;
}

TEST(GeraetBundle, ZustandInEinFrischesGeraet)
{
    auto a = folger();
    ASSERT_NE(a, nullptr);
    const auto z = eigene(*a);
    // A program brings values of its own, so it is chosen before single parameters are moved away
    // from them.
    a->setCurrentProgram(2);
    a->getParameters()[z[0].index]->setValueNotifyingHost(0.9f);
    a->getParameters()[z[5].index]->setValueNotifyingHost(0.0f);  // follow off
    a->getParameters()[z[6].index]->setValueNotifyingHost(1.0f);  // root B
    // Four choices lie at index 0 to 3, and 0.67 * 3 = 2.01 lands on index 2, which is C.
    a->getParameters()[z[7].index]->setValueNotifyingHost(0.67f); // bus C
    // Kernel text and zoom come in through a block of our own.
    {
        // Read, change, write back: the block is taken after the parameter changes and only kernel
        // text and zoom are replaced, so offering it again keeps the other fields.
        auto m = eigenerBlock(*a);
        qivvst::zustand::Block b;
        ASSERT_EQ(qivvst::zustand::lies(m.getData(), m.getSize(), b), qivvst::zustand::Ergebnis::Gelesen);
        b.kernZustand = "tfolg1;von Hand";
        b.zoom = 150;
        const auto v = qivvst::zustand::schreibe(b);
        bieteEigenen(*a, v.data(), v.size());
    }
    const auto m = eigenerBlock(*a);
    // Guards the fixed offsets below, which count from both ends of the block.
    ASSERT_GE(m.getSize(), 16u);
    EXPECT_EQ(std::memcmp(m.getData(), "VVIQ", 4), 0);
    const auto* d = static_cast<const uint8_t*>(m.getData());
    // The block ends in eight bytes: a four-byte tag, then the zoom. 150 fits into one byte, so
    // looking at the byte right after the tag is enough; a zoom above 255 would need more than
    // this check.
    EXPECT_EQ(std::memcmp(d + m.getSize() - 8, "RGIU", 4), 0);
    EXPECT_EQ(d[m.getSize() - 4], 150);

    juce::MemoryBlock ganz;
    // The complete host state travels here, wrapper parts included, the way a host saves and
    // restores a project.
    a->getStateInformation(ganz);
    auto b = folger();
    ASSERT_NE(b, nullptr);
    b->setStateInformation(ganz.getData(), int(ganz.getSize()));
    EXPECT_TRUE(gleich(alleWerte(*a), alleWerte(*b)));
    EXPECT_EQ(b->getParameters()[z[6].index]->getCurrentValueAsText(), "B");
    EXPECT_EQ(b->getParameters()[z[7].index]->getCurrentValueAsText(), "C");
    const auto mb = eigenerBlock(*b);
    qivvst::zustand::Block gelesen;
    ASSERT_EQ(qivvst::zustand::lies(mb.getData(), mb.getSize(), gelesen), qivvst::zustand::Ergebnis::Gelesen);
    // The kernel appends text of its own behind the bar. Only the 16 characters up to and
    // including the bar are compared, which is the text handed in above plus the separator.
    EXPECT_EQ(gelesen.kernZustand->substr(0, 16), "tfolg1;von Hand|");
    EXPECT_EQ(gelesen.zoom, 150);
    EXPECT_EQ(gelesen.programm, 2);
}

TEST(GeraetBundle, SchlechteBloeckeAendernNichts)
{
    auto p = folger();
    ASSERT_NE(p, nullptr);
    // Taken before the values are changed. A block read afterwards would hold the current values,
    // and wrongly accepting a variant of it would go unnoticed.
    const auto gutBlock = eigenerBlock(*p);
    std::vector<uint8_t> gut(static_cast<const uint8_t*>(gutBlock.getData()),
                             static_cast<const uint8_t*>(gutBlock.getData()) + gutBlock.getSize());
    // Give the device other values than the block holds, then offer bad blocks.
    const auto z = eigene(*p);
    p->getParameters()[z[0].index]->setValueNotifyingHost(0.3f);
    p->getParameters()[z[6].index]->setValueNotifyingHost(1.0f);
    const auto vorher = alleWerte(*p);
    const auto textVorher = kernText(*p);

    qivvst::zustand::Block fremd;
    ASSERT_EQ(qivvst::zustand::lies(gut.data(), gut.size(), fremd), qivvst::zustand::Ergebnis::Gelesen);
    // This block is well formed in every other respect, so the device id is the only reason to
    // refuse it.
    fremd.geraet = "testeffekt";
    auto magie = gut, version = gut;
    // Byte 0 lies in the four-byte magic and byte 4 is where the version begins, so each copy is
    // wrong in exactly one field.
    magie[0] = 'X';
    version[4] = 9;
    std::vector<std::vector<uint8_t>> faelle = { std::vector<uint8_t>(gut.begin(), gut.begin() + 12), magie, version,
                                                 qivvst::zustand::schreibe(fremd) };
    // n takes the values 16, 17 and 18.
    for (size_t n = 16; n < 8 + 11; ++n) faelle.emplace_back(gut.begin(), gut.begin() + long(n)); // inside the id
    // The fixed seed repeats the same blocks on every run, so a failing one can be reproduced.
    // Lengths run from 1 to 80 bytes.
    std::mt19937 zufall(7);
    for (int k = 0; k < 40; ++k) {
        std::vector<uint8_t> v(1 + zufall() % 80);
        for (auto& b : v) b = uint8_t(zufall());
        faelle.push_back(v);
    }
    for (const auto& f : faelle) {
        bieteEigenen(*p, f.data(), f.size());
        // Checked after each block, so the first one that changes a value ends the test instead of
        // being covered by a later one.
        ASSERT_TRUE(gleich(alleWerte(*p), vorher));
    }
    EXPECT_EQ(kernText(*p), textVorher);
}

TEST(GeraetBundle, AbgeschnitteneBloeckeStuerzenNicht)
{
    auto p = folger();
    ASSERT_NE(p, nullptr);
    const auto gutBlock = eigenerBlock(*p);
    const auto* d = static_cast<const uint8_t*>(gutBlock.getData());
    const auto vorher = alleWerte(*p);
    // Tries each length from empty to one byte short. Results are not checked inside the loop,
    // because a longer cut is not required to be refused; what counts is that the device survives
    // and then still takes the whole block. It stands at the block's own values throughout, so the
    // final comparison expects no change.
    for (size_t n = 0; n < gutBlock.getSize(); ++n) bieteEigenen(*p, d, n);
    bieteEigenen(*p, d, gutBlock.getSize());
    EXPECT_TRUE(gleich(alleWerte(*p), vorher));
    qivvst::zustand::Block b;
    const auto nachher = eigenerBlock(*p);
    EXPECT_EQ(qivvst::zustand::lies(nachher.getData(), nachher.getSize(), b), qivvst::zustand::Ergebnis::Gelesen);
}

TEST(GeraetBundle, BusseNachArt)
{
    auto eff = lade("qiv_testeffekt", "Qiv Testeffekt");
    auto inst = folger();
    auto midi = lade("qiv_testmidi", "Qiv Testmidi");
    ASSERT_TRUE(eff && inst && midi);
    EXPECT_EQ(eff->getTotalNumInputChannels(), 2);
    EXPECT_EQ(eff->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE(eff->acceptsMidi());
    // Both kinds have no audio input but still a stereo output, the MIDI device included.
    for (auto* p : { inst.get(), midi.get() }) {
        EXPECT_EQ(p->getTotalNumInputChannels(), 0) << p->getName();
        EXPECT_EQ(p->getTotalNumOutputChannels(), 2) << p->getName();
        EXPECT_TRUE(p->acceptsMidi()) << p->getName();
    }
    EXPECT_TRUE(midi->producesMidi());
}

TEST(GeraetBundle, InstrumentSpieltAbDemVersatz)
{
    auto p = folger();
    ASSERT_NE(p, nullptr);
    qivhost::Lauf lauf;
    lauf.bloecke = 4;
    juce::String fehler;
    // With blocks of 512 samples, 700 is offset 188 in the second block and 1500 is offset 476 in
    // the third. A device that applied notes only at block starts would fail the checks below.
    ASSERT_TRUE(qivhost::leseSkript("700 on 60 100\n1500 off 60\n", lauf.ereignisse, fehler)) << fehler;
    const auto aus = qivhost::spiele(*p, lauf);
    // The samples on either side of each edge are compared, so an error of a single sample is
    // caught. At 48000 Hz the instrument adds no latency, so the script times are the output
    // positions.
    EXPECT_EQ(aus.audio.getSample(0, 699), 0.0f);
    EXPECT_FLOAT_EQ(aus.audio.getSample(0, 700), 0.5f);
    EXPECT_FLOAT_EQ(aus.audio.getSample(1, 1499), 0.5f);
    EXPECT_EQ(aus.audio.getSample(1, 1500), 0.0f);
}

TEST(GeraetBundle, EffektMeldetUndHatLatenz)
{
    auto p = lade("qiv_testeffekt", "Qiv Testeffekt");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getLatencySamples(), 96);
    qivhost::Lauf lauf;
    lauf.bloecke = 2;
    // Smaller than the 512 samples the device was prepared for, so the 96 samples of delay must
    // also hold for shorter blocks.
    lauf.block = 256;
    lauf.eingang = [](juce::AudioBuffer<float>& b, int64_t start) {
        // Only the first block gets the impulse. The opposite signs reveal swapped or mixed
        // channels.
        if (start == 0) b.setSample(0, 10, 1.0f), b.setSample(1, 10, -1.0f);
    };
    const auto aus = qivhost::spiele(*p, lauf);
    // Input position 10 plus 96 samples of latency gives 106. The magnitude check below covers
    // samples 0 to 105 and so ends right before the impulse.
    EXPECT_FLOAT_EQ(aus.audio.getSample(0, 106), 1.0f);
    EXPECT_FLOAT_EQ(aus.audio.getSample(1, 106), -1.0f);
    EXPECT_FLOAT_EQ(aus.audio.getMagnitude(0, 0, 106), 0.0f);
}

TEST(GeraetBundle, MidiGeraetSendetAnDenVersaetzen)
{
    auto p = lade("qiv_testmidi", "Qiv Testmidi");
    ASSERT_NE(p, nullptr);
    const int t = qivhost::findeParameter(*p, "Transpose");
    ASSERT_GE(t, 0);
    // The parameter converts the text itself, so the test need not know the range behind the
    // normalised value.
    p->getParameters()[t]->setValueNotifyingHost(p->getParameters()[t]->getValueForText("5"));
    qivhost::Lauf lauf;
    lauf.bloecke = 3;
    juce::String fehler;
    // The last number is the channel, behind the velocity for "on" and behind the note for "off".
    // The comment line produces neither an error nor an event, so two events remain.
    ASSERT_TRUE(qivhost::leseSkript("100 on 60 90 2\n# comment\n900 off 60 2\n", lauf.ereignisse, fehler)) << fehler;
    const auto aus = qivhost::spiele(*p, lauf);
    ASSERT_EQ(aus.midi.size(), 2u);
    EXPECT_EQ(aus.midi[0].zeit, 100);
    EXPECT_TRUE(aus.midi[0].msg.isNoteOn());
    // Note 60 transposed by 5. Time and channel pass through unchanged.
    EXPECT_EQ(aus.midi[0].msg.getNoteNumber(), 65);
    EXPECT_EQ(aus.midi[0].msg.getChannel(), 2);
    EXPECT_EQ(aus.midi[1].zeit, 900);
    EXPECT_TRUE(aus.midi[1].msg.isNoteOff());
}

TEST(HostSkript, SchlechteZeilenWerdenGemeldet)
{
    // One fault per line: a time that is no number, a missing velocity, a note above 127, a
    // channel above 16, a bend beyond 14 bits, an unknown word and a negative tempo.
    const char* schlecht[] = { "x on 60 100", "0 on 60", "0 on 128 100", "0 on 60 100 17", "0 bend 20000",
                               "0 fly", "0 tempo -3" };
    for (const char* s : schlecht) {
        std::vector<qivhost::Ereignis> e;
        juce::String fehler;
        EXPECT_FALSE(qivhost::leseSkript(s, e, fehler)) << s;
        EXPECT_TRUE(fehler.startsWith("line 1: ")) << fehler;
    }
    std::vector<qivhost::Ereignis> e;
    juce::String fehler;
    // The lines are out of order on purpose: 96, 0, 48 must come back as 0, 48, 96. The "off"
    // without a channel is accepted.
    ASSERT_TRUE(qivhost::leseSkript("96 off 60\n0 tempo 90\n48 play\n", e, fehler));
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].art, qivhost::Ereignis::Tempo); // sorted by time
    EXPECT_EQ(e[2].zeit, 96);
}

TEST(HostDateien, MidiDateiNachIhremTempo)
{
    juce::MidiMessageSequence spur;
    // A quarter note lasts 1000000 microseconds, so 960 ticks are one second or 44100 samples, and
    // 1440 ticks are 66150. A reader that ignored the tempo and used MIDI's default of 120 bpm
    // would give 22050 for the first note.
    spur.addEvent(juce::MidiMessage::tempoMetaEvent(1000000), 0.0); // 60 bpm
    spur.addEvent(juce::MidiMessage::noteOn(3, 62, juce::uint8(80)), 960.0);
    spur.addEvent(juce::MidiMessage::noteOff(3, 62), 1440.0);
    juce::MidiFile mf;
    mf.setTicksPerQuarterNote(960);
    mf.addTrack(spur);
    juce::TemporaryFile tmp(".mid");
    {
        // The inner scope closes the stream, so its buffer is written out before the file is read
        // back.
        juce::FileOutputStream aus(tmp.getFile());
        ASSERT_TRUE(mf.writeTo(aus));
    }
    std::vector<qivhost::Ereignis> e;
    juce::String fehler;
    ASSERT_TRUE(qivhost::leseMidiDatei(tmp.getFile(), 44100.0, e, fehler)) << fehler;
    // The tempo event is used for the timing and is not returned as an event.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].zeit, 44100);
    EXPECT_EQ(e[0].midi.getChannel(), 3);
    EXPECT_EQ(e[1].zeit, 66150);

    juce::TemporaryFile kaputt(".mid");
    kaputt.getFile().replaceWithText("MThd nonsense");
    // Emptied so that the last check shows the failed read added nothing, rather than finding the
    // two events from before.
    e.clear();
    EXPECT_FALSE(qivhost::leseMidiDatei(kaputt.getFile(), 44100.0, e, fehler));
    EXPECT_TRUE(e.empty());
}

TEST(HostDateien, WavHinUndZurueck)
{
    juce::AudioBuffer<float> a(2, 100);
    for (int k = 0; k < 100; ++k) a.setSample(0, k, float(k) / 100.0f), a.setSample(1, k, -0.5f);
    juce::TemporaryFile tmp(".wav");
    juce::String fehler;
    ASSERT_TRUE(qivhost::schreibeWav(tmp.getFile(), a, 44100.0, fehler)) << fehler;
    juce::WavAudioFormat wav;
    // The stream is released because the reader takes ownership of it; the true makes the format
    // delete it if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> r(wav.createReaderFor(tmp.getFile().createInputStream().release(), true));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sampleRate, 44100.0);
    EXPECT_EQ(r->numChannels, 2u);
    EXPECT_EQ(r->lengthInSamples, 100);
    juce::AudioBuffer<float> b(2, 100);
    r->read(&b, 0, 100, 0, true, true);
    // EXPECT_FLOAT_EQ allows only four units in the last place. Rounding to 16 bits would shift
    // 0.37 by about 0.000005 and fail, so the file has to keep a finer resolution.
    EXPECT_FLOAT_EQ(b.getSample(0, 37), 0.37f);
    EXPECT_FLOAT_EQ(b.getSample(1, 99), -0.5f);
}

TEST(HostZustand, WrapperAnhangUndHuelle)
{
    const char roh[] = "VVIQ-eigene-bytes";
    // sizeof counts the terminating zero, so the block has 18 bytes and the comparisons include
    // that zero.
    const juce::MemoryBlock eigen(roh, sizeof roh);
    EXPECT_EQ(qivhost::eigenerZustand(qivhost::hostZustandMit(eigen)), eigen);
    EXPECT_EQ(qivhost::ohneWrapperAnhang(eigen), eigen); // no trailer: unchanged
    // Builds a wrapper trailer by hand: an eight-byte zero, the private data, its length in eight
    // bytes, then the tag. It is read from the end, so the order matters: the tag identifies it
    // and the length before the tag tells how far to go back. Here 8 + 3 + 8 + 15 = 34 bytes must
    // go and the 18 own bytes stay.
    juce::MemoryOutputStream mit;
    mit.write(roh, sizeof roh);
    mit.writeInt64(0);
    mit.write("xyz", 3);
    mit.writeInt64(3);
    mit << "JUCEPrivateData";
    EXPECT_EQ(qivhost::ohneWrapperAnhang(mit.getMemoryBlock()), eigen);
    // Bytes that are no host state give an empty block, not an error.
    EXPECT_TRUE(qivhost::eigenerZustand(juce::MemoryBlock("kaputt", 6)).isEmpty());
}

} // namespace

namespace {

// Position of the first sample whose magnitude reaches `schwelle`, or -1.
int ersteUeber(const juce::AudioBuffer<float>& a, float schwelle)
{
    // Only the left channel is searched.
    for (int k = 0; k < a.getNumSamples(); ++k)
        if (std::abs(a.getSample(0, k)) >= schwelle) return k;
    return -1;
}

// Position of the largest magnitude in the left channel. The strict comparison keeps the earliest
// of equal peaks, and a silent buffer gives 0.
int spitze(const juce::AudioBuffer<float>& a)
{
    int beste = 0;
    for (int k = 1; k < a.getNumSamples(); ++k)
        if (std::abs(a.getSample(0, k)) > std::abs(a.getSample(0, beste))) beste = k;
    return beste;
}

} // namespace

// Away from 48000 Hz the kernels still run at 48000 Hz behind the converters;
// the reported latency is where the sound really comes out.
TEST(GeraetBundle, RatenUndLatenz)
{
    // The effect's second summand is the kernel's own 96 samples at the device rate: 88.2 at 44100
    // Hz, entered as 89, and 192 at 96000 Hz. The first is the share of the converters. The
    // instrument has no audio input and no delay of its own at 48000 Hz, so its figures are
    // smaller.
    struct Fall {
        double rate;
        int effekt, instrument;
    } faelle[] = { { 44100.0, 69 + 89, 51 }, { 48000.0, 96, 0 }, { 96000.0, 138 + 192, 105 } };
    for (const auto& c : faelle) {
        auto eff = lade("qiv_testeffekt", "Qiv Testeffekt", c.rate, 512);
        ASSERT_NE(eff, nullptr);
        EXPECT_EQ(eff->getLatencySamples(), c.effekt) << c.rate;
        qivhost::Lauf lauf;
        lauf.rate = c.rate;
        lauf.bloecke = 4;
        lauf.eingang = [](juce::AudioBuffer<float>& b, int64_t start) {
            if (start == 0) b.setSample(0, 10, 0.5f), b.setSample(1, 10, 0.5f);
        };
        const auto aus = qivhost::spiele(*eff, lauf);
        // The converters spread the impulse over several samples, so its peak is located instead
        // of one exact sample. One sample of tolerance covers a delay that falls between two
        // samples.
        EXPECT_NEAR(spitze(aus.audio), 10 + c.effekt, 1) << c.rate;
        // Stops ten samples before the peak; the ringing ahead of it must stay below 0.01 there.
        EXPECT_LT(aus.audio.getMagnitude(0, 0, c.effekt), 0.01f) << c.rate;

        auto inst = lade("qiv_testfolger", "Qiv Testfolger", c.rate, 512);
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(inst->getLatencySamples(), c.instrument) << c.rate;
        qivhost::Lauf spiel;
        spiel.rate = c.rate;
        spiel.bloecke = 3;
        juce::String fehler;
        ASSERT_TRUE(qivhost::leseSkript("100 on 60 100\n", spiel.ereignisse, fehler)) << fehler;
        const auto ton = qivhost::spiele(*inst, spiel);
        // 0.25 is half the note's level of 0.5, the middle of the edge that the converter smooths.
        // If nothing sounds, the search returns -1 and the check fails.
        EXPECT_NEAR(ersteUeber(ton.audio, 0.25f), 100 + c.instrument, 1) << c.rate;
        EXPECT_NEAR(ton.audio.getSample(0, 1000), 0.5f, 1e-3f) << c.rate; // constant level passes within the ripple
    }
}

// The test is the Maestrel: it writes channel A of the bus the bundle maps (the
// environment names it) and the bundle's kernel reports the key it got.
TEST(GeraetBundle, FolgtDemBusAmVersatz)
{
    const char* name = std::getenv("QIVVST_BUS_NAME");
    ASSERT_NE(name, nullptr);
    qivvst::BusRaum* raum = qivvst::busAbbilden(name);
    ASSERT_NE(raum, nullptr);
    auto eintrag = [](double start, int grund) {
        // Cleared as a whole before the used fields are set, so no field is left undefined when
        // the entry goes onto the bus. The scale is twelve equal steps of 100 cents.
        qivvst::BusAbschnitt a;
        std::memset(&a, 0, sizeof a);
        a.start = start;
        a.grundton = grund;
        a.stufen = 12;
        a.periode = 1200.0f;
        for (int i = 0; i < 12; ++i) a.cents[i] = float(100 * i);
        return a;
    };
    qivvst::BusKanal k;
    std::memset(&k, 0, sizeof k);
    k.a4 = 440.0f;
    k.basis = eintrag(0.0, 0);
    k.abschnittAnzahl = 2;
    // Key 2 already holds when playback starts at beat 10.0, so a change inside the block can only
    // come from the second section at 10.01.
    k.abschnitte[0] = eintrag(0.0, 2);
    k.abschnitte[1] = eintrag(10.01, 7);
    // The current time marks the writer as alive. It is set last, right before the channel is
    // published.
    k.herzschlag = qivvst::busJetztMs();
    qivvst::busSchreiben(raum->kanal[0], k);

    auto p = folger();
    ASSERT_NE(p, nullptr);
    qivhost::Lauf lauf;
    // The transport has to run, as the section change is placed by the song position.
    lauf.transport.spielt = true;
    lauf.transport.ppq = 10.0;
    const auto aus = qivhost::spiele(*p, lauf);
    // 10.01 beats at 120 BPM from 10.0: 240 samples into the block.
    const auto text = kernText(*p);
    // One beat at 120 BPM and 48000 Hz is 24000 samples, so 0.01 beats are 240.
    EXPECT_NE(text.find("tonart=67@240"), std::string::npos) << text;

    // The writer stops: the device goes back to its own key with the next block.
    k.herzschlag = 0;
    // Changing k alone has no effect on the bus; the stopped heartbeat reaches the device only
    // through this second write.
    qivvst::busSchreiben(raum->kanal[0], k);
    lauf.transport.ppq = 20.0;
    qivhost::spiele(*p, lauf);
    EXPECT_NE(kernText(*p).find("folge=1,0"), std::string::npos) << kernText(*p);
    // Released last, because raum->kanal is written up to this point.
    qivvst::busFreigeben(raum);
}
