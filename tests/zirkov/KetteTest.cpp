// Zirkov inside tarn512 as a DAW sees it: a restored chain plays its pattern
// with the transport, its accompaniment notes leave the chain, its state
// survives a save and restore, and damaged bytes are safe. The drum circle's
// logic runs on wall time when live, so those blocks are paced in real
// time; offline its clock follows the rendered samples.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"
#include "QivProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

KPRUEF_UMGEBUNG("zirkov");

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
        p.setTimeSignature(juce::AudioPlayHead::TimeSignature{});
        return p;
    }
};

struct Ergebnis {
    juce::AudioBuffer<float> audio;
    std::vector<int> noten; // note-on pitches the chain sent out
};

// Blocks of 512 with the transport playing at 120 BPM, one block per 512
// samples of wall time.
Ergebnis spieleEchtzeit(juce::AudioProcessor& p, double rate, double sekunden)
{
    Kopf kopf;
    kopf.rate = rate;
    p.setPlayHead(&kopf);
    const int block = 512;
    const int bloecke = int(std::ceil(sekunden * rate / block));
    const int kanaele = std::max({2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()});
    juce::AudioBuffer<float> puffer(kanaele, block);
    Ergebnis e;
    e.audio.setSize(2, bloecke * block);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < bloecke; ++b) {
        puffer.clear();
        midi.clear();
        p.processBlock(puffer, midi);
        for (int c = 0; c < 2; ++c) e.audio.copyFrom(c, b * block, puffer, c, 0, block);
        for (const auto m : midi)
            if (m.getMessage().isNoteOn()) e.noten.push_back(m.getMessage().getNoteNumber());
        kopf.probe += block;
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t((b + 1) * block * 1e6 / rate)));
    }
    p.setPlayHead(nullptr);
    return e;
}

int programm(qivvst::QivProcessor& p, const char* name)
{
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName(i) == name) return i;
    return -1;
}

// A Zirkov that has loaded "Base kit" and saved it.
pruef::Bytes basisKit()
{
    auto g = kpruef::neuesGeraet("zirkov");
    if (g == nullptr) return {};
    g->setPlayConfigDetails(0, 2, 48000.0, 512);
    g->prepareToPlay(48000.0, 512);
    const int i = programm(*g, "Base kit");
    if (i < 0) return {};
    spieleEchtzeit(*g, 48000.0, 0.6);
    g->setCurrentProgram(i);
    spieleEchtzeit(*g, 48000.0, 1.2);
    juce::MemoryBlock m;
    g->getStateInformation(m);
    return {(const uint8_t*)m.getData(), (const uint8_t*)m.getData() + m.getSize()};
}

const pruef::Bytes& bytes()
{
    static const pruef::Bytes b = basisKit();
    return b;
}

pruef::Bytes kette(const pruef::Bytes& d) { return pruef::block({{"zirkov", d}}, 0, {0}, {0}); }

std::string satz(const juce::MemoryBlock& m)
{
    qivvst::PnthInhalt inhalt;
    if (!qivvst::liesPnth(m.getData(), m.getSize(), inhalt) || inhalt.saetze.empty()) return {};
    return std::string((const char*)inhalt.saetze[0].daten, inhalt.saetze[0].groesse);
}

TEST(ZirkovKette, RestoredChainPlaysTheBaseKitWithTheTransport)
{
    ASSERT_FALSE(bytes().empty());
    // The saved device holds the script's pattern, not a bare default.
    const std::string text(bytes().begin(), bytes().end());
    EXPECT_NE(text.find("pts"), std::string::npos);
    EXPECT_NE(bytes(), kpruef::geraetBytes("zirkov", [](qivvst::QivProcessor&) {}));
    for (double rate : {44100.0, 48000.0}) {
        auto p = kpruef::ladeTarn512(rate);
        ASSERT_NE(p, nullptr);
        kpruef::setze(*p, kette(bytes()));
        const auto e = spieleEchtzeit(*p, rate, 2.5);
        EXPECT_TRUE(kpruef::endlich(e.audio));
        const float spitze = e.audio.getMagnitude(0, e.audio.getNumSamples());
        EXPECT_GT(e.audio.getRMSLevel(0, 0, e.audio.getNumSamples()), 1e-4f) << rate;
        EXPECT_GT(e.audio.getRMSLevel(1, 0, e.audio.getNumSamples()), 1e-4f) << rate;
        EXPECT_LE(spitze, 1.0f) << rate;
        ASSERT_FALSE(e.noten.empty()) << rate;
        for (int n : e.noten) {
            EXPECT_GE(n, 36);
            EXPECT_LE(n, 39);
        }
    }
}

TEST(ZirkovKette, SaveAndRestoreKeepThePattern)
{
    ASSERT_FALSE(bytes().empty());
    auto a = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(a, nullptr);
    kpruef::setze(*a, kette(bytes()));
    spieleEchtzeit(*a, 48000.0, 1.2);
    const juce::MemoryBlock gespeichert = pruef::holeGastZustand(*a);

    auto b = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(b, nullptr);
    kpruef::setze(*b, gespeichert);
    const auto e = spieleEchtzeit(*b, 48000.0, 1.5);
    EXPECT_FALSE(e.noten.empty());
    const std::string s = satz(gespeichert);
    EXPECT_NE(s.find("pts"), std::string::npos);
    EXPECT_EQ(satz(pruef::holeGastZustand(*b)), s);
}

TEST(ZirkovKette, DamagedDeviceBytesAreSafe)
{
    ASSERT_FALSE(bytes().empty());
    kpruef::pruefeBeschaedigteBytes(bytes(), kette,
                                    [](juce::AudioPluginInstance& p) { return spieleEchtzeit(p, 48000.0, 0.05).audio; },
                                    12);
}

} // namespace

// An offline bounce plays what a live run plays: the script's clock follows
// the rendered samples, the downbeat at 0 s included, and two bounces are
// the same to the sample.
TEST(ZirkovKette, OfflineRendersPlayWhatALiveRunPlays)
{
    const double rate = 48000.0;
    const auto a = kpruef::spieleMitNimsel("zirkov", true, rate);
    const auto b = kpruef::spieleMitNimsel("zirkov", true, rate);
    ASSERT_GT(a.audio.getNumSamples(), 0);
    EXPECT_GT(a.audio.getMagnitude(0, 0, a.audio.getNumSamples()), 0.01f);
    EXPECT_LT(a.sekunden, 8.0);
    ASSERT_EQ(a.audio.getNumSamples(), b.audio.getNumSamples());
    int anders = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.audio.getNumSamples(); ++i) anders += a.audio.getSample(c, i) != b.audio.getSample(c, i);
    EXPECT_EQ(anders, 0);
    const auto na = kpruef::notenAn(a);
    ASSERT_FALSE(na.empty());
    EXPECT_EQ(na, kpruef::notenAn(b));
    // The first hit is the downbeat.
    EXPECT_LT(na.front().first, 512) << na.front().first;
    // Live the same notes, each within a block or two of its offline time.
    // Live the logic thread only learns of the start with the first block,
    // and on a busy machine its script's first cycle can take a few more.
    EXPECT_EQ(kpruef::liveWieOffline("zirkov", rate, na, 1.0, 12288, 1024), "");
}
