// The per-block channel update over real POSIX shared memory, checked by a
// second process (busleser) exactly as a tarn512 reader on this machine sees it.
#include "MaestrelBus.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <cmath>
#include <string>
#include <vector>

using namespace qivvst;
using LoopPlan = MaestrelProcessor::LoopPlan;

namespace {

Abschn sek(int takt, int grundton, int skala, int stufe, int typ)
{
    Abschn a;
    a.startTakt = takt;
    a.grundton = grundton;
    a.skala = skala;
    a.stufe = stufe;
    a.akkordTyp = typ;
    return a;
}

// A private bus object per test, unlinked afterwards.
struct PrivaterBus {
    std::string name;
    BusRaum* raum = nullptr;
    PrivaterBus()
    {
        // Process id and test name together keep parallel runs and the tests of one run apart, so
        // every test starts on fresh, zeroed memory.
        name = "/qivtest_mbus_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        raum = busAbbilden(name.c_str());
    }
    ~PrivaterBus()
    {
        // Unmapping depends on a successful mapping, but the name is removed either way so that no
        // object outlives the test.
        if (raum) busFreigeben(raum);
        ::shm_unlink(name.c_str());
    }
    // Runs the reader as its own process and returns its JSON. The bus name travels in the
    // environment of the command. If the process cannot be started or prints no valid JSON, the
    // result is not an object, which callers check with isObject.
    juce::var lies(const char* kanal) const
    {
        const std::string cmd = "QIVVST_BUS_NAME='" + name + "' '" BUSLESER_PFAD "' " + kanal;
        FILE* f = ::popen(cmd.c_str(), "r");
        if (!f) return {};
        // The output is read to its end before pclose. Closing earlier could cut the reader off
        // while it is still writing.
        std::string aus;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) aus.append(buf, n);
        const int rc = ::pclose(f);
        // A crash or error exit of the reader fails the test here, with its output as the message.
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << aus;
        return juce::JSON::parse(juce::String(aus));
    }
};

// One simulated instance: source, writer and the inputs of a block. Time comes from jetzt and not
// from a clock, so intervals between blocks are exact and repeatable.
struct Lauf {
    std::vector<Abschn> song;
    mbus::KanalQuelle q;
    mbus::Schreiber s;
    int kanal = 0, oktave = 0;
    int32_t revision = 1, neu = 0;
    uint32_t extra = 0;
    double bpb = 4.0;
    LoopPlan plan;
    int64_t jetzt = 1000000;

    // Returns whether the channel content was rewritten. The pointer and count are taken from song
    // on every call, because adding sections may move the vector's storage.
    bool block(BusRaum* raum, double beats = 0.0, int64_t schritt = 10)
    {
        q.abschnitte = song.data();
        q.anzahl = (int)song.size();
        jetzt += schritt;
        return s.aktualisiere(raum, q, kanal, oktave, revision, neu, extra, bpb, beats, plan, jetzt);
    }
};

// Anything other than an array gives an empty list, so a missing field fails the comparison
// instead of crashing.
std::vector<int> ints(const juce::var& v)
{
    std::vector<int> r;
    if (auto* a = v.getArray())
        for (auto& x : *a) r.push_back((int)x);
    return r;
}

} // namespace

TEST(MaestrelBusSchreiber, AndererProzessSiehtKanalLive)
{
    PrivaterBus bus;
    ASSERT_NE(bus.raum, nullptr);
    Lauf l;
    l.song = { sek(1, 0, 0, 0, 1), sek(2, 0, 0, 4, 1) };
    // The real clock is needed here because the other process judges by its own clock whether the
    // channel is alive. The step of 0 below keeps the heartbeat at exactly this time.
    l.jetzt = busJetztMs();
    EXPECT_TRUE(l.block(bus.raum, 0.0, 0));

    const auto j = bus.lies("A");
    ASSERT_TRUE(j.isObject());
    EXPECT_TRUE((bool)j["lebendig"]);
    EXPECT_TRUE((bool)j["konsistent"]);
    EXPECT_DOUBLE_EQ((double)j["a4"], 440.0);
    ASSERT_EQ((int)j["anzahl"], 2);
    const auto& e = *j["abschnitte"].getArray();
    EXPECT_DOUBLE_EQ((double)e[0]["start"], 0.0);
    EXPECT_DOUBLE_EQ((double)e[1]["start"], 4.0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ((int)e[i]["grundton"], 0);
        EXPECT_EQ((int)e[i]["stufen"], 7);
        EXPECT_DOUBLE_EQ((double)e[i]["periode"], 1200.0);
        EXPECT_EQ(ints(e[i]["cents"]), (std::vector<int> { 0, 200, 400, 500, 700, 900, 1100 }));
    }
    EXPECT_EQ((int)e[0]["akkordAnzahl"], 3);
    EXPECT_EQ(ints(e[0]["akkord"]), (std::vector<int> { 60, 64, 67, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(ints(e[1]["akkord"]), (std::vector<int> { 67, 71, 74, 0, 0, 0, 0, 0 }));

    // Idle blocks: content stays, heartbeat moves.
    const int32_t seq = bus.raum->kanal[0].seq, zaehler = bus.raum->kanal[0].schreibZaehler;
    int64_t herz = bus.raum->kanal[0].herzschlag;
    for (int i = 0; i < 100; ++i) {
        // The playhead passes the second section at beat 4 during these blocks. That alone must
        // not cause a write, since the channel already holds both sections.
        EXPECT_FALSE(l.block(bus.raum, 0.1 * i));
        EXPECT_GT(bus.raum->kanal[0].herzschlag, herz);
        herz = bus.raum->kanal[0].herzschlag;
    }
    EXPECT_EQ(bus.raum->kanal[0].seq, seq);
    EXPECT_EQ(bus.raum->kanal[0].schreibZaehler, zaehler);
    EXPECT_EQ(l.s.schreibungen, 1);
}

TEST(MaestrelBusSchreiber, KanalwechselOktaveUndFreigabe)
{
    PrivaterBus bus;
    ASSERT_NE(bus.raum, nullptr);
    Lauf l;
    l.song = { sek(1, 3, 0, 0, 1) };
    l.oktave = -2;
    l.block(bus.raum);
    EXPECT_EQ(bus.raum->oktave[0], -2);
    EXPECT_GT(bus.raum->kanal[0].herzschlag, 0);

    // Channel and octave change together. One block has to release channel 0, heartbeat and octave
    // both back to 0, and write the full content to channel 2, whose write counter therefore reads
    // 1.
    l.kanal = 2;
    l.oktave = 3;
    EXPECT_TRUE(l.block(bus.raum));
    EXPECT_EQ(bus.raum->kanal[0].herzschlag, 0);
    EXPECT_EQ(bus.raum->oktave[0], 0);
    EXPECT_EQ(bus.raum->oktave[2], 3);
    EXPECT_EQ(bus.raum->kanal[2].herzschlag, l.jetzt);
    EXPECT_EQ(bus.raum->kanal[2].abschnittAnzahl, 1);
    EXPECT_EQ(bus.raum->kanal[2].abschnitte[0].grundton, 3);
    EXPECT_EQ(bus.raum->kanal[2].schreibZaehler, 1);

    // A heartbeat of 0 is the sign of a released channel, and busLebendig then reports it as not
    // alive.
    l.s.freigeben(bus.raum);
    EXPECT_EQ(bus.raum->oktave[2], 0);
    EXPECT_EQ(bus.raum->kanal[2].herzschlag, 0);
    EXPECT_FALSE(busLebendig(bus.raum->kanal[2]));
}

TEST(MaestrelBusSchreiber, WasEinNeuschreibenAusloest)
{
    PrivaterBus bus;
    ASSERT_NE(bus.raum, nullptr);
    struct Fall {
        const char* was;
        void (*aendern)(Lauf&);
        bool neu;
    };
    // Each entry changes one input and says whether this must rewrite the channel. The octave has
    // its own field on the bus outside the channel content, so it is the one real change that
    // expects no rewrite.
    const Fall faelle[] = {
        { "nothing", [](Lauf&) {}, false },
        { "UI revision", [](Lauf& l) { ++l.revision; }, true },
        { "rebuild counter", [](Lauf& l) { ++l.neu; }, true },
        { "root", [](Lauf& l) { l.q.grundton = 5; }, true },
        { "scale", [](Lauf& l) { l.q.skala = 7; }, true },
        { "A4", [](Lauf& l) { l.q.a4 = 432.0f; }, true },
        { "time signature", [](Lauf& l) { l.bpb = 3.0; }, true },
        { "effective override", [](Lauf& l) { l.q.wirksamOvr = 4; }, true },
        { "pending override", [](Lauf& l) { l.q.wartendOvr = 4; l.q.wartendBeat = 8; }, true },
        { "stagger on", [](Lauf& l) { l.q.staffel = 1.0; }, true },
        { "octave only", [](Lauf& l) { l.oktave = 2; }, false },
        { "loop on", [](Lauf& l) { l.plan = LoopPlan { true, 0.0, 16.0, 0, false }; }, true },
    };
    for (const auto& f : faelle) {
        // A new writer for each case keeps an earlier change from influencing the next. The second
        // block below makes sure that nothing is pending before the change.
        Lauf l;
        l.song = { sek(1, 0, 0, 0, 1), sek(3, 0, 0, 4, 1) };
        l.block(bus.raum);
        l.block(bus.raum);
        f.aendern(l);
        EXPECT_EQ(l.block(bus.raum), f.neu) << f.was;
        // The block after the change must be quiet again; an input that is not remembered would
        // cause a write in every block.
        EXPECT_FALSE(l.block(bus.raum)) << f.was << " (settled)";
    }

    // A stagger amount whose rounded hundredths stay put changes nothing.
    Lauf l;
    l.q.staffel = 1.0;
    l.q.anteile[2] = 0.5;
    l.block(bus.raum);
    // 0.5 and 0.5004 both round to 50 hundredths, while 0.51 gives 51.
    l.q.anteile[2] = 0.5004;
    EXPECT_FALSE(l.block(bus.raum));
    l.q.anteile[2] = 0.51;
    EXPECT_TRUE(l.block(bus.raum));
}

TEST(MaestrelBusSchreiber, GleitendeStimmungHoechstensAlle20ms)
{
    PrivaterBus bus;
    ASSERT_NE(bus.raum, nullptr);
    Lauf l;
    l.song = { sek(1, 0, 0, 0, 1) };
    l.block(bus.raum);
    int schreib = 0;
    for (int i = 0; i < 100; ++i) { // 100 blocks of 2 ms, the hash moves every block
        // A new value in every block asks for a rewrite each time. Over 100 * 2 = 200 ms, a
        // spacing of 20 ms allows 10 of them; 9 is accepted because the first may fall late.
        l.extra = 0x1001u + 2u * (uint32_t)i;
        if (l.block(bus.raum, 0.0, 2)) ++schreib;
    }
    EXPECT_GE(schreib, 9);
    EXPECT_LE(schreib, 10);
}

TEST(MaestrelBusSchreiber, LoopFensterWirdErstAmEndeErneuert)
{
    PrivaterBus bus;
    ASSERT_NE(bus.raum, nullptr);
    struct Fall {
        int segmente;       // per pass
        int ersteBeiPass10; // first pass written when the playhead is at pass 10
        int naechstePass;   // first pass that triggers the next rewrite
    };
    // Short passes fit many times into a channel: two segments written at pass 10 last until pass
    // 39. With 24 segments, three passes would need 72 entries, more than the 64 a channel holds,
    // so the window cannot include the previous pass and starts at pass 10 itself.
    const Fall faelle[] = { { 2, 9, 39 }, { 12, 9, 12 }, { 24, 10, 11 } };
    for (const auto& f : faelle) {
        Lauf l;
        const int takte = f.segmente; // one section per bar inside the loop, 1 bar each
        for (int i = 0; i < takte; ++i) l.song.push_back(sek(1 + i, i % 12, 0, 0, 1));
        l.plan = LoopPlan { true, 0.0, 4.0 * takte, 0, false };
        const double len = 4.0 * takte;
        // Half a beat into pass 10. For two bars a pass is 8 beats long, so this is beat 80.5, and
        // the window starting at pass 9 begins at beat 72.
        EXPECT_TRUE(l.block(bus.raum, 10 * len + 0.5)) << f.segmente;
        const auto& k = l.s.puffer();
        EXPECT_DOUBLE_EQ(k.abschnitte[0].start, f.ersteBeiPass10 * len) << f.segmente;
        for (int p = 10; p < f.naechstePass; ++p) EXPECT_FALSE(l.block(bus.raum, p * len + 1.0)) << f.segmente << " " << p;
        EXPECT_TRUE(l.block(bus.raum, f.naechstePass * len + 1.0)) << f.segmente;
    }
}

TEST(MaestrelBusSchreiber, VorDemLoopstartKeinNeuschreibenJedenBlock)
{
    PrivaterBus bus;
    ASSERT_NE(bus.raum, nullptr);
    Lauf l;
    l.song = { sek(1, 0, 0, 0, 1), sek(5, 2, 0, 0, 1), sek(7, 4, 0, 0, 1) };
    // The loop starts at beat 16 and is 16 beats long, covering the sections at bars 5 and 7.
    l.plan = LoopPlan { true, 16.0, 16.0, 0, false };
    EXPECT_TRUE(l.block(bus.raum, 0.0));
    const auto& k = l.s.puffer();
    // One entry before the loop plus 31 passes of two entries make 63. Another pass would need 65
    // and no longer fits.
    ASSERT_EQ(k.abschnittAnzahl, 63);
    EXPECT_EQ(k.abschnitte[0].start, 0.0);
    EXPECT_EQ(k.abschnitte[1].start, 16.0);
    EXPECT_EQ(k.abschnitte[2].start, 24.0);
    // Before the loop the playhead is in no pass yet. If that counted as being outside the window,
    // every block would write the same content again.
    for (double b = 0.25; b < 16.0; b += 0.25) EXPECT_FALSE(l.block(bus.raum, b)) << b;
    EXPECT_FALSE(l.block(bus.raum, 17.0)); // pass 0 is in the window too
    EXPECT_EQ(l.s.schreibungen, 1);
}

TEST(MaestrelBusSchreiber, StaffelplanWirdGelesen)
{
    PrivaterBus bus;
    ASSERT_NE(bus.raum, nullptr);
    Lauf l;
    l.song = { sek(1, 0, 0, 0, 1), sek(3, 0, 0, 4, 1) };
    l.q.staffel = 2.0;
    l.q.staffelOrd = 4;
    l.q.anteile[1] = 0.5;
    l.block(bus.raum);
    EXPECT_EQ(l.s.staffelModus, 1);
    // Amount 2.0 times share 0.5 is 1, which is written as a delay of 4.
    EXPECT_EQ(l.s.staffelVerz[1], 4);
    const auto j = bus.lies("A");
    EXPECT_TRUE((bool)j["staffelGueltig"]);
    EXPECT_EQ(ints(j["staffel"]), (std::vector<int> { 0, 4, 0, 0, 0, 0, 0x11, 0x4B }));
    // Switching stagger off must also clear the mode and the delays, so that no old plan stays in
    // force.
    l.q.staffel = 0;
    l.block(bus.raum);
    EXPECT_EQ(l.s.staffelModus, 0);
    EXPECT_EQ(l.s.staffelVerz[1], 0);
}

TEST(MaestrelBusSchreiber, LeserUebersteht_ZufallsbytesImKanal)
{
    PrivaterBus bus;
    ASSERT_NE(bus.raum, nullptr);
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(7);
    for (int runde = 0; runde < 8; ++runde) {
        auto* b = reinterpret_cast<uint8_t*>(&bus.raum->kanal[1]);
        // Overwrites the whole channel, counts and positions included. The reader must still exit
        // normally and print values within their ranges, so it cannot rely on anything it finds
        // there.
        for (size_t i = 0; i < sizeof(BusKanal); ++i) b[i] = (uint8_t)rng();
        bus.raum->kanal[1].seq &= ~1; // even, so a copy can be had
        bus.raum->oktave[1] = (int8_t)rng();
        const auto j = bus.lies("B");
        ASSERT_TRUE(j.isObject()) << runde;
        EXPECT_GE((int)j["anzahl"], 0);
        EXPECT_LE((int)j["anzahl"], 64);
        EXPECT_GE((int)j["oktave"], -3);
        EXPECT_LE((int)j["oktave"], 3);
    }
}

TEST(MaestrelBusSchreiber, FernerOderKaputterKopfImLoop)
{
    PrivaterBus bus;
    ASSERT_NE(bus.raum, nullptr);
    Lauf l;
    l.song = { sek(1, 0, 0, 0, 1), sek(2, 0, 0, 4, 1) };
    l.plan = LoopPlan { true, 0.0, 8.0, 0, false };
    const double inf = std::numeric_limits<double>::infinity();
    // At 1e15 beats the pass number is about 1.25e14, far beyond 32 bits, and NaN or infinity has
    // no integer value at all. The same writer goes through all the values and ends at 0.0, so a
    // bad position must not spoil the later blocks either.
    for (double b : { 1e15, -1e15, std::nan(""), inf, -inf, 0.0 }) {
        l.block(bus.raum, b);
        const auto& k = l.s.puffer();
        ASSERT_GE(k.abschnittAnzahl, 1);
        EXPECT_TRUE(std::isfinite(k.abschnitte[0].start)) << b;
    }
}
