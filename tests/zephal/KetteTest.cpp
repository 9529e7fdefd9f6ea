// Zephal inside tarn512 as a DAW sees it: its script plays into Nimsel after
// it, finds Nimsel in the chain model and a stored pole closes Nimsel's filter
// cutoff through the host's modulation path. The logic thread runs on wall
// time, so every block is paced in real time.
#include "Geraete.h"
#include "KettenPruefstand.h"
#include "QivZustand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <thread>

namespace {

KPRUEF_UMGEBUNG("zephal");

struct Kopf final : juce::AudioPlayHead {
    double rate = 48000.0;
    int64_t probe = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying(true);
        p.setBpm(120.0);
        p.setTimeInSamples(probe);
        p.setPpqPosition(double(probe) / rate * 2.0);
        p.setTimeSignature(juce::AudioPlayHead::TimeSignature {});
        return p;
    }
};

juce::AudioBuffer<float> spieleEchtzeit(juce::AudioProcessor& p, double rate, double sekunden)
{
    Kopf kopf;
    kopf.rate = rate;
    p.setPlayHead(&kopf);
    const int block = 512;
    const int bloecke = int(std::ceil(sekunden * rate / block));
    const int kanaele = std::max({ 2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels() });
    juce::AudioBuffer<float> puffer(kanaele, block), aus(2, bloecke * block);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < bloecke; ++b) {
        puffer.clear();
        midi.clear();
        p.processBlock(puffer, midi);
        for (int c = 0; c < 2; ++c) aus.copyFrom(c, b * block, puffer, c, 0, block);
        kopf.probe += block;
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t((b + 1) * block * 1e6 / rate)));
    }
    p.setPlayHead(nullptr);
    return aus;
}

float pegel(const juce::AudioBuffer<float>& a, double von, double bis, double rate)
{
    const int s = int(von * rate), n = int((bis - von) * rate);
    return a.getRMSLevel(0, s, n);
}

// Zephal's device state holding a blob: one point at the top beating once a
// beat, and pole 1 as given.
pruef::Bytes zustandMitPol(const std::string& pol)
{
    const std::string blob = "{\"v\":2,\"pts\":[{\"id\":1,\"th\":1.5707963,\"r\":0.4,\"vel\":0.95,\"pan\":0}],"
                             "\"pole\":[" + pol + ",{\"art\":0},{\"art\":0},{\"art\":0}]}";
    std::string kodiert;
    for (unsigned char c : blob) {
        if (std::isalnum(c)) { kodiert += char(c); continue; }
        char t[4];
        std::snprintf(t, sizeof t, "%%%02X", c);
        kodiert += t;
    }
    qivvst::zustand::Block b;
    b.geraet = "zephal";
    b.kernZustand = "[\"" + kodiert + "\"]";
    const auto v = qivvst::zustand::schreibe(b);
    return pruef::Bytes(v.begin(), v.end());
}

float spieleMitPol(const std::string& pol)
{
    auto p = kpruef::ladeTarn512(48000.0);
    if (p == nullptr) return -1.0f;
    kpruef::setze(*p, pruef::block({ { "zephal", zustandMitPol(pol) }, { "nimsel", {} } }, 0, { 0, 1 }, { 0, 0 }));
    const auto a = spieleEchtzeit(*p, 48000.0, 3.0);
    if (!kpruef::endlich(a)) return -1.0f;
    // The start, the blob and the scan take about a second.
    return pegel(a, 1.6, 2.9, 48000.0);
}

TEST(ZephalKette, StoredPoleClosesNimselsCutoff)
{
    const float offen = spieleMitPol("{\"art\":0}");
    const float zu = spieleMitPol("{\"art\":1,\"on\":\"Filter Cutoff\",\"inst\":\"nimsel\",\"lo\":0,\"hi\":0,\"u\":1}");
    ASSERT_GE(zu, 0.0f);
    EXPECT_GT(offen, 1e-3f);
    EXPECT_GT(offen, 4.0f * zu) << zu << " " << offen;
}

TEST(ZephalKette, RowAtItsPlace)
{
    const auto* d = qivvst::modulDef("zephal");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Zephal");
    EXPECT_EQ(d->art, qivvst::ModulArt::midi);
    const auto& t = qivvst::modulListe();
    const auto platz = [&](const char* id) {
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i].id == id) return int(i);
        return -1;
    };
    EXPECT_GT(platz("zephal"), platz("hallorn"));
    EXPECT_LT(platz("zephal"), platz("mumbel"));
}

} // namespace

// An offline bounce plays what a live run plays: the script's clock
// follows the rendered samples. Two bounces are the same to the sample.
TEST(ZephalKette, OfflineRendersPlayWhatALiveRunPlays)
{
    const auto a = kpruef::spieleMitNimsel("zephal", true);
    const auto b = kpruef::spieleMitNimsel("zephal", true);
    ASSERT_GT(a.audio.getNumSamples(), 0);
    EXPECT_GT(a.audio.getMagnitude(0, 0, a.audio.getNumSamples()), 0.01f);
    EXPECT_LT(a.sekunden, 8.0);
    // Notes of the last blocks may leave live after the end.
    const auto vorEnde = [](std::vector<std::pair<int64_t, int>> v) {
        while (!v.empty() && v.back().first >= 8 * 48000 - 2048) v.pop_back();
        return v;
    };
    const auto na = vorEnde(kpruef::notenAn(a));
    ASSERT_GT(na.size(), 20u);
    EXPECT_EQ(kpruef::notenAn(a), kpruef::notenAn(b));
    ASSERT_EQ(a.audio.getNumSamples(), b.audio.getNumSamples());
    bool gleich = true;
    for (int c = 0; c < a.audio.getNumChannels(); ++c)
        gleich = gleich && std::equal(a.audio.getReadPointer(c), a.audio.getReadPointer(c) + a.audio.getNumSamples(),
                                      b.audio.getReadPointer(c));
    EXPECT_TRUE(gleich) << "two offline bounces differ";
    // Live too the same notes, each within a few blocks of its offline time:
    // live the script learns of the start only with the first block, and on a
    // loaded machine its wall-clock cycles come a block or two late. So also
    // when the host plays a while after the device was made: the script's
    // start counts from the first block, not from the device's making.
    for (const int pauseMs : { 0, 200 })
        EXPECT_EQ(kpruef::liveWieOffline("zephal", 48000.0, na, 1.0, 8192, 4096, vorEnde, pauseMs), "") << pauseMs;
}

// Offline the script's notes land at the host sample its cycles place them at,
// whatever the host's block size: the same notes at the same samples in
// blocks of 64, 512 and 4096, at 44.1 and 48 kHz.
TEST(ZephalKette, OfflineNotesDoNotDependOnTheBlockSize)
{
    for (const double rate : { 44100.0, 48000.0 }) {
        std::vector<std::pair<int64_t, int>> bezug;
        for (const int block : { 512, 64, 4096 }) {
            auto p = kpruef::ladeTarn512(rate, block);
            ASSERT_NE(p, nullptr);
            p->setNonRealtime(true);
            p->prepareToPlay(rate, block);
            kpruef::setze(*p, pruef::block({ { "zephal", {} } }, 0, { 0 }, { 0 }));
            qivhost::Lauf lauf;
            lauf.rate = rate;
            lauf.block = block;
            lauf.bloecke = int(std::ceil(6.0 * rate / block));
            lauf.transport.spielt = true;
            lauf.transport.tempo = 120;
            const auto a = qivhost::spiele(*p, lauf);
            p->releaseResources();
            p.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
            auto noten = kpruef::notenAn(a);
            // The first six seconds of the shortest render.
            while (!noten.empty() && noten.back().first >= int64_t(6.0 * rate) - 4096) noten.pop_back();
            if (block == 512) {
                bezug = noten;
                ASSERT_GT(bezug.size(), 20u) << rate;
                continue;
            }
            EXPECT_EQ(noten.size(), bezug.size()) << rate << " Hz, blocks of " << block;
            for (size_t i = 0; i < std::min(noten.size(), bezug.size()); ++i)
                EXPECT_EQ(noten[i], bezug[i]) << rate << " Hz, blocks of " << block << ": note " << i;
        }
    }
}
