// Gradel and Vrell in the built tarn512 bundle, in the headless host, at 48
// and at 44.1 kHz: in one chain following a bus channel in D major every note
// of both lies in D major; with follow off each plays its own scale (Gradel's
// first preset in D dorian, Vrell's defaults in C minor).
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("gradel");


pruef::Bytes zustand(int folgen)
{
    return kpruef::seqZustand("<QIVSEQ bus=\"0\"><P g_folgen=\"" + std::to_string(folgen) + "\"/></QIVSEQ>");
}

// Note numbers of four seconds at 120 bpm.
std::vector<int> noten(const std::vector<pruef::Satz>& kette, double rate)
{
    auto p = kpruef::ladeTarn512(rate, 512);
    if (p == nullptr)
        return {};
    p->setNonRealtime(true);
    std::vector<int32_t> bloecke, aus;
    for (std::size_t i = 0; i < kette.size(); ++i) {
        bloecke.push_back(int32_t(i));
        aus.push_back(0);
    }
    kpruef::setze(*p, pruef::block(kette, 0, bloecke, aus));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(4.0 * rate / 512);
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    lauf.eingang = [](juce::AudioBuffer<float>&, int64_t) { kpruef::busPuls(); };
    std::vector<int> r;
    for (const auto& m : qivhost::spiele(*p, lauf).midi)
        if (m.msg.isNoteOn())
            r.push_back(m.msg.getNoteNumber());
    p->releaseResources();
    p.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    return r;
}

bool in(const std::vector<int>& klassen, int note)
{
    for (int k : klassen)
        if (note % 12 == k)
            return true;
    return false;
}

} // namespace

TEST(GradelVrellKette, FollowDMajorAndOwnScales)
{
    const std::vector<int> dDur = {2, 4, 6, 7, 9, 11, 1}, dDorisch = {2, 4, 5, 7, 9, 11, 0},
                           cMoll = {0, 2, 3, 5, 7, 8, 10};
    for (const double rate : {48000.0, 44100.0}) {
        kpruef::busSchreiben({0, 200, 400, 500, 700, 900, 1100}, true, 440.0f, 2);
        const auto beide = noten({{"gradel", zustand(1)}, {"vrell", zustand(1)}}, rate);
        EXPECT_GE(beide.size(), 80u) << rate; // both play: about 70 notes from Gradel, 25 from Vrell
        for (int n : beide)
            EXPECT_TRUE(in(dDur, n)) << rate << " note " << n;

        const auto g = noten({{"gradel", zustand(0)}}, rate);
        EXPECT_GE(g.size(), 20u) << rate;
        bool fis = false;
        for (int n : g) {
            EXPECT_TRUE(in(dDorisch, n)) << rate << " gradel note " << n;
            fis |= n % 12 == 5;
        }
        EXPECT_TRUE(fis) << rate; // its own F, not the channel's F sharp

        const auto v = noten({{"vrell", zustand(0)}}, rate);
        EXPECT_GE(v.size(), 10u) << rate;
        for (int n : v)
            EXPECT_TRUE(in(cMoll, n)) << rate << " vrell note " << n;
    }
}
