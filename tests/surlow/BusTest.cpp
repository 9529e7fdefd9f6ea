// Following the Maestrel through a bus of the test's own: the current
// section's key at the block's position, section changes to the frame, the
// stagger of the texture role, the reference pitch and a writer that stops
// or is caught mid-write.
#include "Bus.h"
#include "Processor.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

struct BusProbe : ::testing::Test {
    void SetUp() override
    {
        bus = qivvst::busAbbilden(name.c_str());
        ASSERT_NE(bus, nullptr);
        p = std::make_unique<murv::Processor>(bus);
        p->prepareToPlay(48000.0, 512);
    }
    void TearDown() override
    {
        p.reset();
        qivvst::busFreigeben(bus);
        ::shm_unlink(name.c_str());
    }

    // Channel A: sections at these starts (beats), each a 12-step scale with
    // its own root, live unless `alter` says how old the heartbeat is.
    void schreibe(const std::vector<double>& starts, float a4 = 440.0f, int64_t alter = 0, uint64_t staffel = 0)
    {
        auto k = std::make_unique<qivvst::BusKanal>();
        std::memset(static_cast<void*>(k.get()), 0, sizeof *k);
        k->herzschlag = qivvst::busJetztMs() - alter;
        k->a4 = a4;
        k->abschnittAnzahl = (int32_t)starts.size();
        auto skala = [](qivvst::BusAbschnitt& a, int grund) {
            a.grundton = grund;
            a.stufen = 12;
            a.periode = 1200.0f;
            for (int i = 0; i < 12; ++i) a.cents[i] = 100.0f * i;
        };
        skala(k->basis, 11);
        std::memcpy(&k->basis, &staffel, sizeof staffel);
        for (size_t i = 0; i < starts.size(); ++i) {
            skala(k->abschnitte[i], (int)i);
            k->abschnitte[i].start = starts[i];
        }
        qivvst::busSchreiben(bus->kanal[0], *k);
    }

    int lies(double beat, bool spielt = true, double bpm = 120.0)
    {
        murv::Transport t;
        t.host = true;
        t.playing = spielt;
        t.bpm = bpm;
        t.beat = beat;
        return p->busRead(t, 512);
    }

    static uint64_t staffelWort(int modus, int textur)
    {
        uint8_t w[8] = {0, 0, 0, 0, (uint8_t)textur, 0, (uint8_t)(0x10 | modus), 0x4B};
        uint64_t v;
        std::memcpy(&v, w, 8);
        return v;
    }

    const std::string name = "/qivtest_surlow_bus_" + std::to_string(::getpid());
    qivvst::BusRaum* bus = nullptr;
    std::unique_ptr<murv::Processor> p;
};

TEST_F(BusProbe, CurrentSectionAndChangesInsideTheBlock)
{
    schreibe({0.0, 4.01, 4.02, 8.0});
    EXPECT_EQ(lies(2.0), 0);
    EXPECT_EQ(p->engine().tuning.root, 0);
    EXPECT_TRUE(p->engine().tuningActive);

    // 24000 frames per beat: 0.01 beats is frame 240.
    ASSERT_EQ(lies(4.0), 2);
    EXPECT_EQ(p->busPlan()[0].frame, 240);
    EXPECT_EQ(p->busPlan()[0].section, 1);
    EXPECT_EQ(p->busPlan()[1].frame, 480);
    EXPECT_EQ(p->busPlan()[1].section, 2);

    EXPECT_EQ(lies(7.5), 0);  // half a beat ahead: a later block's change
    EXPECT_EQ(p->engine().tuning.root, 2);
    EXPECT_EQ(lies(4.0, false), 0);  // stopped: nothing scheduled
    EXPECT_EQ(lies(9.0), 0);
    EXPECT_EQ(p->engine().tuning.root, 3);
    EXPECT_EQ(lies(-1.0), 0);  // before the first section: the base entry
    EXPECT_EQ(p->engine().tuning.root, 11);
}

TEST_F(BusProbe, StaggerDelaysTheTextureRoleOnlyPerRole)
{
    // Mode 1, texture byte 6: every change after the first waits 1.5 beats.
    schreibe({0.0, 4.0}, 440.0f, 0, staffelWort(1, 6));
    ASSERT_EQ(lies(-0.005), 1);
    EXPECT_EQ(p->busPlan()[0].frame, 120);
    EXPECT_EQ(p->busPlan()[0].section, 0);
    EXPECT_EQ(lies(5.0), 0);
    EXPECT_EQ(p->engine().tuning.root, 0);
    ASSERT_EQ(lies(5.495), 1);
    EXPECT_EQ(p->busPlan()[0].frame, 120);
    EXPECT_EQ(p->busPlan()[0].section, 1);
    lies(5.6);
    EXPECT_EQ(p->engine().tuning.root, 1);
    for (int modus : {2, 3}) {
        schreibe({0.0, 4.0}, 440.0f, 0, staffelWort(modus, 6));
        lies(4.1);
        EXPECT_EQ(p->engine().tuning.root, 1) << modus;
    }
}

TEST_F(BusProbe, ReferencePitchFromTheBusWhenSound)
{
    for (auto [a4, erwartet] : {std::pair{432.0f, 432.0f}, {100.0f, 440.0f}, {std::nanf(""), 440.0f},
                                {INFINITY, 440.0f}, {50.0f, 440.0f}}) {
        schreibe({0.0}, a4);
        lies(1.0);
        EXPECT_EQ(p->engine().a4, erwartet) << a4;
        EXPECT_EQ(p->referencePitch(), erwartet) << a4;
    }
}

TEST_F(BusProbe, OctaveShiftAndAStoppedMaestrel)
{
    schreibe({0.0});
    for (auto [byte, erwartet] : {std::pair{2, 2}, {-3, -3}, {4, 0}, {-9, 0}}) {
        bus->oktave[0] = (int8_t)byte;
        lies(1.0);
        EXPECT_EQ(p->octaveShift(), erwartet) << byte;
    }
    bus->oktave[0] = 2;
    schreibe({0.0}, 432.0f, 2000);
    lies(1.0);
    EXPECT_FALSE(p->engine().tuningActive);
    EXPECT_EQ(p->engine().a4, 440.0f);
    EXPECT_EQ(p->octaveShift(), 0);
}

TEST_F(BusProbe, TornReadKeepsTheTuningForAWhile)
{
    schreibe({0.0}, 432.0f, 1000);
    lies(1.0);
    ASSERT_TRUE(p->engine().tuningActive);
    // The writer stays mid-write: the sequence word is odd.
    __atomic_store_n(&bus->kanal[0].seq, bus->kanal[0].seq | 1, __ATOMIC_RELEASE);
    bus->oktave[0] = 1;
    lies(1.0);
    EXPECT_TRUE(p->engine().tuningActive);
    EXPECT_EQ(p->engine().a4, 432.0f);
    EXPECT_EQ(p->octaveShift(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    lies(1.0);
    EXPECT_FALSE(p->engine().tuningActive);
    EXPECT_EQ(p->octaveShift(), 0);
}

// While the song stays, the Maestrel's blocks move only the heartbeat,
// outside the sequence word: the key stays as long as the heart beats.
TEST_F(BusProbe, AHeartbeatAloneKeepsTheKey)
{
    schreibe({0.0}, 432.0f, 1000);
    lies(1.0);
    ASSERT_TRUE(p->engine().tuningActive);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    __atomic_store_n(&bus->kanal[0].herzschlag, qivvst::busJetztMs(), __ATOMIC_RELEASE);
    lies(1.0);
    EXPECT_TRUE(p->engine().tuningActive);
    EXPECT_EQ(p->engine().a4, 432.0f);
    // A heart that stops still lets go.
    __atomic_store_n(&bus->kanal[0].herzschlag, qivvst::busJetztMs() - 2000, __ATOMIC_RELEASE);
    lies(1.0);
    EXPECT_FALSE(p->engine().tuningActive);
}

// An export runs at the machine's pace: a block held up for seconds elsewhere in the
// render must not drop the key for a block. Only a cleared heartbeat lets go.
TEST_F(BusProbe, OfflineAStalledHeartbeatKeepsTheKeyUntilCleared)
{
    p->setNonRealtime(true);
    schreibe({0.0}, 432.0f, 1000);
    lies(1.0);
    ASSERT_TRUE(p->engine().tuningActive);
    __atomic_store_n(&bus->kanal[0].herzschlag, qivvst::busJetztMs() - 20000, __ATOMIC_RELEASE);
    lies(1.0);
    EXPECT_TRUE(p->engine().tuningActive);
    EXPECT_EQ(p->engine().a4, 432.0f);
    __atomic_store_n(&bus->kanal[0].herzschlag, 0, __ATOMIC_RELEASE);
    lies(1.0);
    EXPECT_FALSE(p->engine().tuningActive);
    // Live, the same stall is a Maestrel that stopped.
    p->setNonRealtime(false);
    schreibe({0.0}, 432.0f, 1000);
    lies(1.0);
    __atomic_store_n(&bus->kanal[0].herzschlag, qivvst::busJetztMs() - 20000, __ATOMIC_RELEASE);
    lies(1.0);
    EXPECT_FALSE(p->engine().tuningActive);
}

TEST_F(BusProbe, ForgedCountsStayInsideTheChannel)
{
    schreibe({0.0, 1.0});
    auto k = std::make_unique<qivvst::BusKanal>();
    int32_t seq = 0;
    ASSERT_TRUE(qivvst::busLesen(bus->kanal[0], *k, seq));
    k->abschnittAnzahl = 1000000;
    k->abschnitte[0].stufen = 9999;
    k->abschnitte[1].stufen = 12;
    k->abschnitte[1].periode = std::nanf("");
    for (int i = 2; i < 64; ++i) k->abschnitte[i].start = 1e300;
    qivvst::busSchreiben(bus->kanal[0], *k);
    EXPECT_EQ(lies(0.5), 0);
    EXPECT_FALSE(p->engine().tuningActive);  // entry 0's step count is out of range
    lies(1.5);
    EXPECT_FALSE(p->engine().tuningActive);  // entry 1's period is not a number
}

// A whole block: the change lands on its frame, the channel parameter picks
// the channel.
struct Kopf final : juce::AudioPlayHead {
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo i;
        i.setIsPlaying(true);
        i.setBpm(120.0);
        i.setPpqPosition(0.0);
        return i;
    }
};

TEST_F(BusProbe, BlocksFollowTheChosenChannel)
{
    schreibe({0.0, 0.01});
    Kopf kopf;
    p->setPlayHead(&kopf);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    p->processBlock(b, m);
    EXPECT_EQ(p->engine().tuning.root, 1);
    p->set(14, 1.0f);  // channel B has no writer
    p->processBlock(b, m);
    EXPECT_FALSE(p->engine().tuningActive);
    p->setPlayHead(nullptr);
}

} // namespace
