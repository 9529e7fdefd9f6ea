// Yendle in the built tarn512 bundle, in the headless host at 120 bpm and
// 48 kHz: in the live mode the input is consumed and each key comes back
// moved, at least 8 ms late; without it the input passes once, a take plays
// as a loop on channel 1, and the take survives a save and restore.
#include "Geraete.h"
#include "KettenPruefstand.h"
#include "QivSeqProcessor.h"
#include "SeqEinschub.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("yendle");


// Percent-encodes s byte by byte: letters, digits and the listed marks stay, a double quote (0x22)
// becomes %22. The unsigned char matters, because a negative value would be invalid for isalnum
// and as an index into hex.
std::string uri(const std::string& s)
{
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        if (std::isalnum(c) || std::strchr("-_.!~*()", c) != nullptr) {
            r += char(c);
        } else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

// A one-bar take of two notes as the device saves it.
std::string takeZ()
{
    // Each entry of n is start tick, length, pitch and velocity, so the notes sit at the start and
    // the middle of a 768-tick bar.
    const std::string j = "{\"v\":1,\"bar\":768,\"len\":768,\"off\":0,\"n\":[[0,180,72,96],[384,180,76,90]]}";
    // The take is JSON inside a JSON string; encoded, its quotes cannot end the outer string.
    return "{\"v\":1,\"presets\":\"\",\"blob\":\"" + uri(j) + "\"}";
}

struct Eingabe {
    int64_t zeit;
    int note;
};

// Transport running at 120 bpm, each key held for 9600 samples (0.2 s). The block count is cut
// down, not rounded up: 3.5 s give 328 blocks or 167936 samples, so the last key and its answer
// still fit.
qivhost::Lauf lauf(const std::vector<Eingabe>& noten, double sekunden)
{
    qivhost::Lauf l;
    l.rate = 48000;
    l.block = 512;
    l.bloecke = int(sekunden * 48000 / 512);
    l.transport.spielt = true;
    l.transport.tempo = 120;
    for (const auto& n : noten) {
        qivhost::Ereignis an;
        an.zeit = n.zeit;
        an.midi = juce::MidiMessage::noteOn(1, n.note, juce::uint8(90));
        l.ereignisse.push_back(an);
        qivhost::Ereignis los;
        los.zeit = n.zeit + 9600;
        los.midi = juce::MidiMessage::noteOff(1, n.note);
        l.ereignisse.push_back(los);
    }
    return l;
}

// JUCE's isNoteOn() leaves out note-ons with velocity 0, which mean a release.
std::vector<qivhost::MidiAus> noteAns(const qivhost::Ausgabe& a)
{
    std::vector<qivhost::MidiAus> r;
    for (const auto& m : a.midi)
        if (m.msg.isNoteOn())
            r.push_back(m);
    return r;
}

// None of these times is a multiple of 48000, where the take's notes fall. A passed key and a loop
// note thus never share a sample, which the sorting by time and pitch below relies on.
const std::vector<Eingabe> kKeys = {{30000, 61}, {60000, 66}, {90000, 70}, {120000, 63}};

} // namespace

TEST(YendleBundle, RowSitsAfterMabrikAmongTheMidiDevices)
{
    const auto& t = qivvst::modulListe();
    // Yields -1 for an absent id. As mabrik is asserted to be present, the two comparisons also
    // fail if yendle or dulvar is missing.
    auto platz = [&](const char* id) {
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i].id == id)
                return int(i);
        return -1;
    };
    ASSERT_GE(platz("mabrik"), 0);
    EXPECT_GT(platz("yendle"), platz("mabrik"));
    EXPECT_LT(platz("yendle"), platz("dulvar"));
    EXPECT_EQ(qivvst::modulDef("yendle")->art, qivvst::ModulArt::midi);
}

TEST(YendleBundle, LiveModeConsumesTheInputAndAnswersEachKeyOnceAndLate)
{
    auto p = kpruef::ladeTarn512(48000);
    ASSERT_NE(p, nullptr);
    p->setNonRealtime(true);
    kpruef::setze(*p, pruef::block({{"yendle", kpruef::seqZustand("<QIVSEQ><P direct=\"1\" g_folgen=\"0\" keysvel=\"0\"/>"
                                                          "</QIVSEQ>")}},
                                   0, {0}, {0}));
    const auto aus = noteAns(qivhost::spiele(*p, lauf(kKeys, 3.5)));
    // One note-on per key also shows that the played note itself does not get through beside its
    // answer.
    ASSERT_EQ(aus.size(), kKeys.size());
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        // 384 samples are 8 ms; the answer then has another 4800 samples (100 ms) to arrive.
        EXPECT_GE(aus[i].zeit, kKeys[i].zeit + 384) << i;
        EXPECT_LT(aus[i].zeit, kKeys[i].zeit + 384 + 4800) << i;
        // The device may move a key, but by no more than 4 semitones.
        EXPECT_LE(std::abs(aus[i].msg.getNoteNumber() - kKeys[i].note), 4) << i;
    }
}

TEST(YendleBundle, WithoutLiveModeInputPassesOnceAndTheTakeLoopsAndSurvivesAReload)
{
    auto p = kpruef::ladeTarn512(48000);
    ASSERT_NE(p, nullptr);
    p->setNonRealtime(true);
    kpruef::setze(*p, pruef::block({{"yendle", kpruef::seqZustand("<QIVSEQ><P direct=\"0\" g_folgen=\"0\" play=\"1\"/><Z>"
                                                          + takeZ() + "</Z></QIVSEQ>")}},
                                   0, {0}, {0}));
    // Splits the note-ons: one with exactly the time and pitch of a key is passed input,
    // everything else is the loop and must be on channel 1. Passed keys therefore have to come out
    // on the very sample they went in.
    auto trenne = [](const std::vector<qivhost::MidiAus>& a, std::map<int64_t, int>& durch,
                     std::vector<std::pair<int64_t, int>>& schleife) {
        for (const auto& m : a) {
            bool eingabe = false;
            for (const auto& k : kKeys)
                if (m.zeit == k.zeit && m.msg.getNoteNumber() == k.note) {
                    ++durch[k.zeit];
                    eingabe = true;
                }
            if (!eingabe) {
                EXPECT_EQ(m.msg.getChannel(), 1);
                schleife.push_back({m.zeit, m.msg.getNoteNumber()});
            }
        }
    };
    std::map<int64_t, int> durch;
    std::vector<std::pair<int64_t, int>> schleife;
    trenne(noteAns(qivhost::spiele(*p, lauf(kKeys, 6.0))), durch, schleife);
    for (const auto& k : kKeys)
        EXPECT_EQ(durch[k.zeit], 1) << k.zeit;
    // The loop's notes fall on its ticks: 0 and 384 of each 768-tick bar,
    // that is every 48000 samples at 120 bpm.
    ASSERT_GE(schleife.size(), 5u);
    for (const auto& [z, n] : schleife)
        EXPECT_EQ(z % 48000, 0) << z << " " << n;

    // Saved and restored into a fresh instance, the same loop plays.
    const auto m = pruef::holeGastZustand(*p);
    auto q = kpruef::ladeTarn512(48000);
    ASSERT_NE(q, nullptr);
    q->setNonRealtime(true);
    kpruef::setze(*q, m);
    std::map<int64_t, int> durch2;
    std::vector<std::pair<int64_t, int>> schleife2;
    trenne(noteAns(qivhost::spiele(*q, lauf(kKeys, 6.0))), durch2, schleife2);
    // The pitches are not held against the take's 72 and 76, since the device may move them;
    // instead both runs must agree in time, pitch and order.
    EXPECT_EQ(schleife2, schleife);
}

namespace {

// The position depends on samples alone, which Geraet advances after each block. At 120 bpm and 48
// kHz a quarter note lasts 24000 samples, so sample 48000 is quarter 2.
struct Kopf : juce::AudioPlayHead {
    int64_t samples = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm(120.0);
        p.setIsPlaying(true);
        p.setTimeInSamples(samples);
        p.setPpqPosition(double(samples) / 24000.0);
        p.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        return p;
    }
};

// The device as its table row builds it, rendered block by block with the
// given input; returns the note-ons it sent.
struct Geraet {
    std::unique_ptr<juce::AudioProcessor> p = qivvst::modulDef("yendle")->fabrik();
    Kopf kopf;
    Geraet()
    {
        // The processor keeps this pointer, so kopf must stay at its address; the unique_ptr and
        // the declared destructor rule out copying and moving a Geraet.
        p->setPlayHead(&kopf);
        p->setNonRealtime(true);
        p->setPlayConfigDetails(0, 2, 48000, 512);
        p->prepareToPlay(48000, 512);
    }
    ~Geraet() { p->releaseResources(); }
    // Goes on from kopf.samples in whole blocks until bis is reached, so a second call continues
    // the first and the last block may run past bis. Returned times are absolute samples.
    std::vector<std::pair<int64_t, int>> spiele(int64_t bis, const std::multimap<int64_t, juce::MidiMessage>& ein,
                                                const std::function<void(int64_t)>& vorBlock = {})
    {
        std::vector<std::pair<int64_t, int>> an;
        juce::AudioBuffer<float> audio(2, 512);
        while (kopf.samples < bis) {
            // The hook runs before the block's MIDI is gathered, so a command given in it precedes
            // the notes of that block.
            if (vorBlock)
                vorBlock(kopf.samples);
            juce::MidiBuffer midi;
            // The half-open window puts each event into one block only, at an offset from 0 to
            // 511: sample 4800 lands in the block from 4608 at offset 192.
            for (auto i = ein.lower_bound(kopf.samples); i != ein.end() && i->first < kopf.samples + 512; ++i)
                midi.addEvent(i->second, int(i->first - kopf.samples));
            p->processBlock(audio, midi);
            // processBlock works in place, so midi now holds the device's output instead of the
            // input.
            for (const auto m : midi)
                if (m.getMessage().isNoteOn()) {
                    EXPECT_EQ(m.getMessage().getChannel(), 1);
                    an.push_back({kopf.samples + m.samplePosition, m.getMessage().getNoteNumber()});
                }
            kopf.samples += 512;
        }
        return an;
    }
};

} // namespace

TEST(YendleGeraet, RecordedTakeLoopsOnChannelOneAndSurvivesSaveAndRestore)
{
    Geraet g;
    {
        juce::MemoryBlock mb;
        // With bars at 0 the recording is one bar long, so the loop can be expected from sample
        // 96000 on.
        juce::AudioProcessor::copyXmlToBinary(
            *juce::parseXML("<QIVSEQ><P bars=\"0\" g_folgen=\"0\" keysvel=\"0\"/></QIVSEQ>"), mb);
        g.p->setStateInformation(mb.getData(), int(mb.getSize()));
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    // Rec, then two notes in the first bar (2 s at 120 bpm): ticks 38 and 384.
    std::multimap<int64_t, juce::MidiMessage> ein = {
        {4800, juce::MidiMessage::noteOn(1, 72, juce::uint8(100))}, {28800, juce::MidiMessage::noteOff(1, 72)},
        {48000, juce::MidiMessage::noteOn(1, 76, juce::uint8(90))}, {72000, juce::MidiMessage::noteOff(1, 76)}};
    auto* e = dynamic_cast<qivvst::QivSeqProcessor*>(g.p.get())->einschub();
    bool gedrueckt = false;
    const auto an = g.spiele(6 * 48000, ein, [&](int64_t s) {
        // Pressed once, at the block from sample 512 and thus ahead of the first note at 4800. The
        // flag is needed because a second press would close the recording.
        if (!gedrueckt && s >= 512) {
            e->befehl("rec", {});
            gedrueckt = true;
        }
    });
    // From the second bar on the take loops: its notes at ticks 38 and 384 of
    // every bar of 768 ticks (96000 samples).
    std::vector<std::pair<int64_t, int>> schleife;
    for (const auto& [z, n] : an)
        if (z >= 96000) {
            const int64_t lp = z % 96000;
            // Sample 4800 is tick 38.4, stored as 38, so the loop plays that note at 38 * 125 =
            // 4750, 50 samples earlier in the bar than it was played.
            EXPECT_TRUE(lp == 38 * 125 || lp == 384 * 125) << z;
            schleife.push_back({lp, n});
        }
    // Two bars remain after the recorded one, with two notes each; one of the four may be missing.
    ASSERT_GE(schleife.size(), 3u);

    juce::MemoryBlock m;
    g.p->getStateInformation(m);
    Geraet h;
    // The new device joins at the start of the fifth bar, so the loop must take its place from the
    // transport and not from its own first block.
    h.kopf.samples = 4 * 96000;
    h.p->setStateInformation(m.getData(), int(m.getSize()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    const auto an2 = h.spiele(4 * 96000 + 3 * 96000, {});
    std::vector<std::pair<int64_t, int>> schleife2;
    // The first bar after joining is not judged, which leaves two bars with up to four notes.
    for (const auto& [z, n] : an2)
        if (z >= 5 * 96000)
            schleife2.push_back({z % 96000, n});
    ASSERT_GE(schleife2.size(), 3u);
    // The same notes at the same places of the bar.
    for (const auto& x : schleife2)
        EXPECT_NE(std::find(schleife.begin(), schleife.end(), x), schleife.end()) << x.first << " " << x.second;
}
