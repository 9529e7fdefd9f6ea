// Mumbel in the built tarn512 bundle, in the headless host: a chain restored
// from its saved bytes plays the device's restored tracks as MPE notes, and
// the chain's state gives the same tracks back.
#include "Geraete.h"
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("mumbel");

const char* const kB64 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_.";

std::string b64(int v, int n)
{
    std::string s(n, '0');
    for (int i = n - 1; i >= 0; --i, v >>= 6)
        s[i] = kB64[v & 63];
    return s;
}

// A one-bar track of quarter notes on these degrees, each 150 ticks long.
std::string spur(const std::vector<int>& grade)
{
    std::string s = "M1" + b64(768 / 48, 2) + b64(int(grade.size()) * 2, 2);
    for (std::size_t i = 0; i < grade.size(); ++i) {
        const int x = (grade[i] + 16) * 16;
        s += b64(int(i) * 192, 3) + b64(x, 2) + b64(50, 1) + b64(1, 1);
        s += b64(int(i) * 192 + 150, 3) + b64(x, 2) + b64(0, 1) + b64(0, 1);
    }
    return s;
}


std::vector<juce::MidiMessage> spiele(juce::AudioPluginInstance& p, double sekunden)
{
    qivhost::Lauf lauf;
    lauf.rate = 48000;
    lauf.block = 512;
    lauf.bloecke = int(sekunden * 48000 / 512);
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    std::vector<juce::MidiMessage> r;
    for (const auto& m : qivhost::spiele(p, lauf).midi)
        r.push_back(m.msg);
    return r;
}

} // namespace

TEST(MumbelBundle, RestoredChainPlaysItsTracks)
{
    // Track 1: C E G C' in C major; track 3: D' alone. 4 quarters per loop.
    const std::string tracks = spur({0, 2, 4, 7}) + ",," + spur({8}) + ",";
    const std::string z = "{\"v\":1,\"presets\":\"\",\"tracks\":\"" + tracks + "\"}";
    const auto geraet = kpruef::seqZustand("<QIVSEQ programm=\"0\"><P v_folgen=\"0\"/><Z>" + z + "</Z></QIVSEQ>");
    auto p = kpruef::ladeTarn512(48000);
    ASSERT_NE(p, nullptr);
    p->setNonRealtime(true);
    kpruef::setze(*p, pruef::block({{"mumbel", geraet}}, 0, {0}, {0}));

    const auto midi = spiele(*p, 4.0); // two loops
    std::vector<int> erste, dritte;
    for (const auto& m : midi) {
        if (!m.isNoteOn())
            continue;
        EXPECT_GE(m.getChannel(), 2);
        (m.getNoteNumber() == 74 ? dritte : erste).push_back(m.getNoteNumber());
    }
    ASSERT_GE(erste.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(erste[i], (std::vector<int>{60, 64, 67, 72})[i % 4]) << i;
    EXPECT_GE(dritte.size(), 2u);

    // The chain's saved bytes carry the tracks as they were restored.
    const juce::MemoryBlock m = pruef::holeGastZustand(*p);
    const std::string roh(static_cast<const char*>(m.getData()), m.getSize());
    EXPECT_NE(roh.find(tracks), std::string::npos);
    p->releaseResources();
}

TEST(MumbelBundle, TwoInstancesInOneProcessKeepTheirOwnTracks)
{
    // Both devices open the process's clock channel; each still plays only its own loop.
    auto laden = [](const std::string& tracks) {
        const std::string z = "{\"v\":1,\"presets\":\"\",\"tracks\":\"" + tracks + "\"}";
        auto p = kpruef::ladeTarn512(48000);
        if (p != nullptr) {
            p->setNonRealtime(true);
            kpruef::setze(*p, pruef::block({{"mumbel", kpruef::seqZustand("<QIVSEQ><P v_folgen=\"0\"/><Z>" + z + "</Z></QIVSEQ>")}},
                                           0, {0}, {0}));
        }
        return p;
    };
    auto a = laden(spur({0, 2}) + ",,,");
    auto b = laden(",," + spur({4}) + ",");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int runde = 0; runde < 2; ++runde)
        for (auto* p : {a.get(), b.get()}) {
            std::set<int> tasten;
            for (const auto& m : spiele(*p, 2.0))
                if (m.isNoteOn())
                    tasten.insert(m.getNoteNumber());
            EXPECT_EQ(tasten, (p == a.get() ? std::set<int>{60, 64} : std::set<int>{67})) << runde;
        }
    a->releaseResources();
    b->releaseResources();
}

TEST(MumbelBundle, RowIsAMidiDeviceBetweenHallornAndVrell)
{
    const auto* d = qivvst::modulDef("mumbel");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Mumbel");
    EXPECT_EQ(d->art, qivvst::ModulArt::midi);
    const auto& t = qivvst::modulListe();
    int mumbel = -1, hallorn = -1, vrell = -1;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].id == "mumbel")
            mumbel = int(i);
        if (t[i].id == "hallorn")
            hallorn = int(i);
        if (t[i].id == "vrell")
            vrell = int(i);
    }
    EXPECT_GT(mumbel, hallorn);
    if (vrell >= 0) {
        EXPECT_EQ(vrell, mumbel + 1); // the two rows are neighbours in the table
    }
}
