// Both Maestrel bundles in the headless host: the bus channel as a second
// process (busleser) sees it, channel and octave switches, the stagger plan,
// and the saved state.
#include "Bus.h"
#include "Gastgeber.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using mtest::Gast;
using mtest::Sektion;
using namespace qivvst;

namespace {

// Owns the shared memory for the whole run. The process id in the name keeps parallel test runs
// apart, and raum is this process's own view of the bus that the bundles write to.
struct Umgebung : ::testing::Environment {
    std::string name = "/qivtest_mbundle_" + std::to_string(::getpid());
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
    BusRaum* raum = nullptr;
    void SetUp() override
    {
        ::setenv("QIVVST_BUS_NAME", name.c_str(), 1); // before any bundle opens the bus
        init = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        raum = busAbbilden(name.c_str());
    }
    void TearDown() override
    {
        // JUCE is shut down first, then this view is released, and the name is removed last.
        init.reset();
        if (raum) busFreigeben(raum);
        ::shm_unlink(name.c_str());
    }
};
// Registered during static initialisation, before main runs the tests. GoogleTest owns and deletes
// the object; the pointer only lets tests reach raum.
auto* umgebung = static_cast<Umgebung*>(::testing::AddGlobalTestEnvironment(new Umgebung));

// Starts the reader process for one channel and parses the JSON it prints. If the process cannot
// start, the result is a void value; a bad exit status fails the test but still returns what was
// parsed.
juce::var lies(const char* kanal)
{
    const std::string cmd = "'" BUSLESER_PFAD "' " + std::string(kanal);
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f) return {};
    std::string aus;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) aus.append(buf, n);
    // Only after reading to the end: closing the pipe earlier could kill the reader while it is
    // still writing.
    const int rc = ::pclose(f);
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << aus;
    return juce::JSON::parse(juce::String(aus));
}

std::vector<int> ints(const juce::var& v)
{
    std::vector<int> r;
    // Anything but an array gives an empty list, which then fails the comparison in the caller.
    if (auto* a = v.getArray())
        for (auto& x : *a) r.push_back((int)x);
    return r;
}

// The plug-in's own state block inside the VST3 wrapper's XML.
juce::MemoryBlock roherZustand(juce::AudioPluginInstance& inst)
{
    juce::MemoryBlock mb;
    inst.getStateInformation(mb);
    auto xml = juce::AudioProcessor::getXmlFromBinary(mb.getData(), (int)mb.getSize());
    juce::MemoryBlock roh;
    // If the wrapper's XML or its component child is absent, the block stays empty, and the size
    // check in the state test stops there.
    if (xml)
        if (auto* c = xml->getChildByName("IComponent")) roh.fromBase64Encoding(c->getAllSubText());
    return roh;
}

// C major at 4 beats per bar: the triad on degree 0 at beat 0 and the one on degree 4 at beat 4.
const std::vector<Sektion> kZweiTakte = { { 1, 0, 0, 0, 1 }, { 2, 0, 0, 4, 1 } };

class BeideBundles : public ::testing::TestWithParam<bool> {};

TEST_P(BeideBundles, KanalALiveImAnderenProzess)
{
    Gast g(GetParam(), 48000.0, 512);
    g.song(kZweiTakte);
    g.transport.spielt = true;
    g.bloecke(4);
    const auto j = lies("A");
    ASSERT_TRUE(j.isObject());
    EXPECT_TRUE((bool)j["lebendig"]);
    EXPECT_DOUBLE_EQ((double)j["a4"], 440.0);
    ASSERT_EQ((int)j["anzahl"], 2);
    const auto& e = *j["abschnitte"].getArray();
    const std::vector<int> dur = { 0, 200, 400, 500, 700, 900, 1100 };
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ((double)e[i]["start"], 4.0 * i);
        EXPECT_EQ((int)e[i]["grundton"], 0);
        EXPECT_EQ((int)e[i]["stufen"], 7);
        EXPECT_DOUBLE_EQ((double)e[i]["periode"], 1200.0);
        EXPECT_EQ(ints(e[i]["cents"]), dur);
    }
    EXPECT_EQ(ints(e[0]["akkord"]), (std::vector<int> { 60, 64, 67, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(ints(e[1]["akkord"]), (std::vector<int> { 67, 71, 74, 0, 0, 0, 0, 0 }));

    const auto& k = umgebung->raum->kanal[0];
    // Copied now because k refers to live shared memory. With an unchanged song the content must
    // not be written again, so seq and the write counter stand still while the heartbeat goes on.
    const int32_t seq = k.seq, zaehler = k.schreibZaehler;
    const int64_t herz = k.herzschlag;
    for (int i = 0; i < 10; ++i) {
        g.bloecke(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(k.seq, seq);
    EXPECT_EQ(k.schreibZaehler, zaehler);
    EXPECT_GT(k.herzschlag, herz);
    EXPECT_EQ((int)lies("A")["seq"], seq);
}

TEST_P(BeideBundles, KanalwechselOktaveUndFreigabe)
{
    Gast g(GetParam(), 48000.0, 512);
    g.song(kZweiTakte);
    g.setze("Octave", 2, -3, 3);
    g.bloecke(2);
    auto* raum = umgebung->raum;
    EXPECT_EQ(raum->oktave[0], 2);
    EXPECT_TRUE(busLebendig(raum->kanal[0]));

    // Values count from 0, so 2 is channel C. After one block the old channel has lost its
    // heartbeat and octave, and the new one carries both the octave and the song.
    g.setze("Channel", 2, 0, 3);
    g.bloecke(1);
    EXPECT_EQ(raum->kanal[0].herzschlag, 0);
    EXPECT_EQ(raum->oktave[0], 0);
    EXPECT_EQ(raum->oktave[2], 2);
    const auto j = lies("C");
    EXPECT_TRUE((bool)j["lebendig"]);
    EXPECT_EQ((int)j["oktave"], 2);
    EXPECT_EQ((int)j["anzahl"], 2);
    EXPECT_FALSE((bool)lies("A")["lebendig"]);

    // Releasing the plug-in also gives up its channel, so other processes no longer see it as
    // alive.
    g.instanz().releaseResources();
    EXPECT_EQ(raum->oktave[2], 0);
    EXPECT_FALSE((bool)lies("C")["lebendig"]);
}

TEST_P(BeideBundles, LoopPassagenImKanal)
{
    Gast g(GetParam(), 48000.0, 512);
    g.song({ { 1, 0, 0, 0, 1 }, { 5, 2, 0, 0, 1 }, { 7, 4, 0, 0, 1 } });
    g.setze("Loop", 1, 0, 1);
    g.setze("Loop Start", 5, 1, 999);
    g.setze("Loop End", 8, 1, 999);
    g.bloecke(1);
    const auto j = lies("A");
    // One section before the loop plus 31 passes of two sections. A 32nd pass would need 65
    // entries, and the list holds 64. Bars 5 to 8 inclusive are 16 beats, hence the distance
    // between passes.
    ASSERT_EQ((int)j["anzahl"], 63);
    const auto& e = *j["abschnitte"].getArray();
    EXPECT_DOUBLE_EQ((double)e[0]["start"], 0.0);
    for (int p = 0; p < 31; ++p) {
        EXPECT_DOUBLE_EQ((double)e[1 + 2 * p]["start"], 16.0 + 16 * p);
        EXPECT_DOUBLE_EQ((double)e[2 + 2 * p]["start"], 24.0 + 16 * p);
    }
}

TEST_P(BeideBundles, StaffelplanImBasisEintragVerzoegertEigeneAkkorde)
{
    Gast g(GetParam(), 48000.0, 512);
    g.song(kZweiTakte);
    g.setze("Stagger", 1, 0, 16);
    g.setze("Stagger Order", 4, 0, 4);
    // Order 4 takes the free amounts. Only harmony is set, so 1 beat appears as 4 quarters in the
    // second byte and the other roles stay at 0.
    g.setze("Stagger Harmony", 1, 0, 1);
    g.transport.spielt = true;
    const auto ev = g.bloecke(60);
    const auto j = lies("A");
    EXPECT_TRUE((bool)j["staffelGueltig"]);
    EXPECT_EQ(ints(j["staffel"]), (std::vector<int> { 0, 4, 0, 0, 0, 0, 0x11, 0x4B }));
    // Beat 4 is sample 96000 (block 187, offset 256); one beat later is sample 120000.
    std::vector<int> wechsel;
    for (const auto& e : ev)
        if (e.an && e.note == 71) wechsel.push_back(e.block * 512 + e.offset);
    ASSERT_EQ(wechsel.size(), 0u); // 60 blocks end before beat 4
    // Block numbers continue from the first run: sample 120000 lies in block 234 at offset 192.
    const auto spaeter = g.bloecke(200);
    for (const auto& e : spaeter)
        if (e.an && e.note == 71) wechsel.push_back(e.block * 512 + e.offset);
    ASSERT_EQ(wechsel.size(), 1u);
    EXPECT_EQ(wechsel[0], 120000);
}

TEST_P(BeideBundles, ZustandVersion3UndGleicheBytesNachDemLaden)
{
    Gast a(GetParam(), 48000.0, 512);
    a.song(kZweiTakte);
    // Settings away from their defaults, so that a field lost in saving or loading would show.
    a.setze("Diamond On", 1, 0, 1);
    a.setze("Stagger", 2, 0, 16);
    a.setze("MOS Generator", 650, 100, 1100);
    const auto roh = roherZustand(a.instanz());
    ASSERT_GE(roh.getSize(), 8u);
    const auto* d = static_cast<const char*>(roh.getData());
    EXPECT_EQ(std::string(d, 4), "CVIQ");
    EXPECT_EQ(d[4], 3);
    const std::string s(d, roh.getSize());
    const auto dia = s.find("1AID");
    ASSERT_NE(dia, std::string::npos);
    EXPECT_EQ(d[dia + 4], 1); // diamond on
    // The Tonnetz text has to follow the diamond data, at least 180 bytes after its tag.
    EXPECT_NE(s.find("tn1;", dia + 180), std::string::npos);

    Gast b(GetParam(), 48000.0, 512);
    b.zustand(roh);
    // Saving straight after loading must give the same bytes, so loading may neither lose nor
    // adjust anything.
    EXPECT_EQ(roherZustand(b.instanz()), roh);
}

INSTANTIATE_TEST_SUITE_P(Maestrel, BeideBundles, ::testing::Values(false, true),
                         [](const auto& i) { return std::string(i.param ? "Midi" : "Stereo"); });

} // namespace
