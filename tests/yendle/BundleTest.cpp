// Yendle in the built tarn512 bundle, in the headless host at 120 bpm and
// 48 kHz: in the live mode the input is consumed and each key comes back
// moved, at least 8 ms late; without it the input passes once, a take plays
// as a loop on channel 1, and the take survives a save and restore.
#include "Geraete.h"
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("yendle");

pruef::Bytes seqZustand(const std::string& xml)
{
    juce::MemoryBlock m;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), m);
    return pruef::Bytes(static_cast<const uint8_t*>(m.getData()),
                        static_cast<const uint8_t*>(m.getData()) + m.getSize());
}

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
    const std::string j = "{\"v\":1,\"bar\":768,\"len\":768,\"off\":0,\"n\":[[0,180,72,96],[384,180,76,90]]}";
    return "{\"v\":1,\"presets\":\"\",\"blob\":\"" + uri(j) + "\"}";
}

struct Eingabe {
    int64_t zeit;
    int note;
};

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

std::vector<qivhost::MidiAus> noteAns(const qivhost::Ausgabe& a)
{
    std::vector<qivhost::MidiAus> r;
    for (const auto& m : a.midi)
        if (m.msg.isNoteOn())
            r.push_back(m);
    return r;
}

const std::vector<Eingabe> kKeys = {{30000, 61}, {60000, 66}, {90000, 70}, {120000, 63}};

} // namespace

TEST(YendleBundle, RowSitsAfterMabrikAmongTheMidiDevices)
{
    const auto& t = qivvst::modulListe();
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
    kpruef::setze(*p, pruef::block({{"yendle", seqZustand("<QIVSEQ><P direct=\"1\" g_folgen=\"0\" keysvel=\"0\"/>"
                                                          "</QIVSEQ>")}},
                                   0, {0}, {0}));
    const auto aus = noteAns(qivhost::spiele(*p, lauf(kKeys, 3.5)));
    ASSERT_EQ(aus.size(), kKeys.size());
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        EXPECT_GE(aus[i].zeit, kKeys[i].zeit + 384) << i;
        EXPECT_LT(aus[i].zeit, kKeys[i].zeit + 384 + 4800) << i;
        EXPECT_LE(std::abs(aus[i].msg.getNoteNumber() - kKeys[i].note), 4) << i;
    }
}

TEST(YendleBundle, WithoutLiveModeInputPassesOnceAndTheTakeLoopsAndSurvivesAReload)
{
    auto p = kpruef::ladeTarn512(48000);
    ASSERT_NE(p, nullptr);
    p->setNonRealtime(true);
    kpruef::setze(*p, pruef::block({{"yendle", seqZustand("<QIVSEQ><P direct=\"0\" g_folgen=\"0\" play=\"1\"/><Z>"
                                                          + takeZ() + "</Z></QIVSEQ>")}},
                                   0, {0}, {0}));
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
    EXPECT_EQ(schleife2, schleife);
}
