// Zirkov Notes inside tarn512 as a DAW sees it: a chain of Zirkov, Zirkov
// Notes and Nimsel with the Maestrel's key on the bus. The drum circle's hits
// become notes of that key in the chain's MIDI, and Nimsel sounds them. The
// logic threads run on wall time live, so those blocks are paced in real time;
// offline they follow the rendered samples.
#include "KettenPruefstand.h"
#include "QivProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>

namespace {

KPRUEF_UMGEBUNG("zirkovnotes");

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

struct Ergebnis {
    juce::AudioBuffer<float> audio;
    std::vector<int> noten;
};

const std::vector<float> kDur { 0, 200, 400, 500, 700, 900, 1100 };

// With `maestrel` the bus carries D major with a fresh heartbeat, as a
// running Maestrel keeps it.
Ergebnis spieleEchtzeit(juce::AudioProcessor& p, double rate, double sekunden, bool maestrel = false)
{
    Kopf kopf;
    kopf.rate = rate;
    p.setPlayHead(&kopf);
    const int block = 512;
    const int bloecke = int(std::ceil(sekunden * rate / block));
    juce::AudioBuffer<float> puffer(2, block);
    Ergebnis e;
    e.audio.setSize(2, bloecke * block);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < bloecke; ++b) {
        if (maestrel && b == 0) kpruef::busSchreiben(kDur, true, 440.0f, 2);
        else if (maestrel) kpruef::busPuls();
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

// Zirkov with "Base kit" loaded, at its lowest volume so that Nimsel's
// notes stand out.
pruef::Bytes leiseZirkov()
{
    auto g = kpruef::neuesGeraet("zirkov");
    if (g == nullptr) return {};
    g->setPlayConfigDetails(0, 2, 48000.0, 512);
    g->prepareToPlay(48000.0, 512);
    int kit = -1;
    for (int i = 0; i < g->getNumPrograms(); ++i)
        if (g->getProgramName(i) == "Base kit") kit = i;
    if (kit < 0) return {};
    spieleEchtzeit(*g, 48000.0, 0.6);
    g->setCurrentProgram(kit);
    spieleEchtzeit(*g, 48000.0, 1.2);
    g->setzeRohWert(3, -48.0f, false);
    juce::MemoryBlock m;
    g->getStateInformation(m);
    return { (const uint8_t*)m.getData(), (const uint8_t*)m.getData() + m.getSize() };
}

float pegel(const juce::AudioBuffer<float>& a)
{
    const int n = a.getNumSamples();
    return a.getRMSLevel(0, n / 3, n - n / 3);
}

TEST(ZirkovNotesKette, HitsBecomeNotesOfTheKeyAndNimselSoundsThem)
{
    const pruef::Bytes z = leiseZirkov();
    ASSERT_FALSE(z.empty());
    // D major on the bus (written just before, as a live Maestrel would):
    // the device passes root 2 + 60 to its kernel.
    kpruef::busSchreiben(kDur, true, 440.0f, 2);

    auto mit = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(mit, nullptr);
    kpruef::setze(*mit, pruef::block({ { "zirkov", z }, { "zirkovnotes", {} }, { "nimsel", {} } }, 0, { 0, 1, 2 },
                                     { 0, 0, 0 }));
    const Ergebnis e = spieleEchtzeit(*mit, 48000.0, 3.0, true);
    ASSERT_GE(e.noten.size(), 8u);
    const std::set<int> dur { 2, 4, 6, 7, 9, 11, 1 };
    std::string alle;
    for (int n : e.noten) alle += std::to_string(n) + " ";
    for (int n : e.noten) EXPECT_TRUE(dur.count(n % 12)) << alle;
    std::printf("%zu notes from the hits\n", e.noten.size());
    EXPECT_TRUE(kpruef::endlich(e.audio));

    auto ohne = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(ohne, nullptr);
    kpruef::setze(*ohne, pruef::block({ { "zirkov", z }, { "zirkovnotes", {} } }, 0, { 0, 1 }, { 0, 0 }));
    const Ergebnis o = spieleEchtzeit(*ohne, 48000.0, 3.0, true);
    EXPECT_GE(o.noten.size(), 8u);
    EXPECT_GT(pegel(e.audio), 4.0f * pegel(o.audio) + 1e-4f) << pegel(e.audio) << " " << pegel(o.audio);
    kpruef::busSchreiben({}, false);
}

// Zirkov Notes, Nimsel and Zirkov as the main job deals them, bounced offline
// as fast as the blocks can be rendered.
qivhost::Ausgabe bounce()
{
    auto p = kpruef::ladeTarn512(48000.0);
    if (p == nullptr) return {};
    p->setNonRealtime(true);
    p->prepareToPlay(48000.0, 512);
    kpruef::setze(*p, pruef::block({ { "zirkovnotes", {} }, { "nimsel", {} }, { "zirkov", {} } }, 0, { 0, 1, 2 },
                                   { 0, 0, 0 }));
    qivhost::Lauf lauf;
    lauf.rate = 48000.0;
    lauf.block = 512;
    lauf.bloecke = int(8.0 * 48000.0 / 512);
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    auto aus = qivhost::spiele(*p, lauf);
    p->releaseResources();
    p.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return aus;
}

// Offline the hits become notes from the first beats on, and two bounces are
// the same to the sample (on wall time the notes began seconds late, and
// differently on each run).
TEST(ZirkovNotesKette, OfflineBouncesAreTheSameAndPlayFromTheStart)
{
    const auto a = bounce(), b = bounce();
    const auto na = kpruef::notenAn(a), nb = kpruef::notenAn(b);
    ASSERT_GE(na.size(), 10u);
    EXPECT_LT(na.front().first, 48000);
    EXPECT_EQ(na, nb);
    ASSERT_EQ(a.audio.getNumSamples(), b.audio.getNumSamples());
    bool gleich = true;
    for (int c = 0; c < a.audio.getNumChannels(); ++c)
        gleich = gleich && std::equal(a.audio.getReadPointer(c), a.audio.getReadPointer(c) + a.audio.getNumSamples(),
                                      b.audio.getReadPointer(c));
    EXPECT_TRUE(gleich) << "two offline bounces differ";
    EXPECT_GT(a.audio.getMagnitude(0, a.audio.getNumSamples()), 0.01f);
}

} // namespace
