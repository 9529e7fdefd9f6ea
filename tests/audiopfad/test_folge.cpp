// Key and bus following against a real shared-memory bus of the test's own,
// written the way a Maestrel writes it, with a kernel that records what it gets.
#include "Folge.h"
#include "Kette.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using qivvst::BusAbschnitt;
using qivvst::BusKanal;
using qivvst::BusRaum;
using qivvst::Folge;

namespace {

// Checks how a follower picks up keys, chords and octave from a bus channel. The fixture maps a
// bus of its own, holds a channel record in ordinary memory and publishes it with schreiben;
// changes to that record mean nothing to the follower before then. A test then builds a Block,
// lets Folge plan it, and hands each planned event's slot back to tonartAnwenden, which makes the
// recording kernel below log the key. Chords, the step flag and chord clearing reach the kernel
// too, so the tests compare its logs with the planned offsets. The last test leaves the fixture
// and goes through the bus named by the environment.
struct Aufnahme : qivvst::Kern {
    struct Tonart {
        int grundNote, stufen;
        float periode, cent1;
        double a4;
    };
    std::vector<Tonart> tonarten;
    std::vector<std::vector<int>> akkorde;   // notes, then count and octave last
    std::vector<bool> stufig;
    int leereAkkorde = 0;

    bool istInstrument() const override { return true; }
    int anzahlParam() const override { return 0; }
    const qivtarn::ParamInfo* param(int) const override { return nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int, float) override {}
    void rechne(float*, float*, int) override {}
    void leeren() override {}
    void setzeTonart(int g, const float* c, int s, float p, double a4) override
    {
        // A scale of one step has no second cents value to read, so 0 is logged in its place.
        tonarten.push_back({g, s, p, s > 1 ? c[1] : 0.0f, a4});
    }
    void setzeBusAkkordStufig(bool b) override { stufig.push_back(b); }
    void setzeBusAkkord(const uint8_t* n, int anzahl, int oktave) override
    {
        // A null pointer means the chord is cleared and is only counted. A chord of zero notes
        // with a valid pointer is logged instead, as {0, octave}.
        if (n == nullptr) {
            ++leereAkkorde;
            return;
        }
        std::vector<int> v(n, n + anzahl);
        // Three notes 65, 69, 72 at octave 0 end up as {65, 69, 72, 3, 0}, so back() is the octave
        // whatever the length of the chord.
        v.push_back(anzahl);
        v.push_back(oktave);
        akkorde.push_back(v);
    }
};

// Builds a major key of seven steps with its triad as plain notes. Root 2 gives the chord 62, 66,
// 69; callers spoil single fields afterwards to get their special cases.
BusAbschnitt dur(double start, int grundton)
{
    BusAbschnitt a{};
    a.start = start;
    a.grundton = grundton;
    a.stufen = 7;
    a.periode = 1200;
    const float c[] = {0, 200, 400, 500, 700, 900, 1100};
    std::memcpy(a.cents, c, sizeof c);
    a.akkordAnzahl = 3;
    a.akkord[0] = uint8_t(60 + grundton);
    a.akkord[1] = uint8_t(64 + grundton);
    a.akkord[2] = uint8_t(67 + grundton);
    return a;
}

// A private bus per test, removed afterwards.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests that run at the same time off each other's
        // bus. The unlink that follows removes an object of this name left by a run that ended
        // before TearDown.
        name = "/qivtest_folge_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::shm_unlink(name.c_str());
        raum = qivvst::busAbbilden(name.c_str());
        ASSERT_NE(raum, nullptr);
        // The record has no initialiser, so it is zeroed as raw bytes. That leaves the section
        // count at 0, and a test that sets no sections gets the base entry as its key.
        std::memset(&privat, 0, sizeof privat);
        privat.a4 = 440;
        privat.basis = dur(0, 0);
    }
    void TearDown() override
    {
        qivvst::busFreigeben(raum);
        ::shm_unlink(name.c_str());
    }
    // Writes the private record into channel k with a heartbeat `alter` ms old.
    void schreiben(int k = 0, int64_t alter = 10)
    {
        // The clock is the fixed value jetzt, which block() also passes on, so the age is exact:
        // alter 1500 gives a heartbeat of 998500 against a clock of 1000000.
        privat.herzschlag = jetzt - alter;
        qivvst::busSchreiben(raum->kanal[k], privat);
    }
    // With the default arguments a block lasts 512 * 2 / 48000 = 0.0213 beats, since a beat at 120
    // bpm is 24000 frames.
    Folge::Block block(double position, int n = 512, double tempo = 120, bool spielt = true)
    {
        Folge::Block b;
        b.folgen = true;
        b.kanal = 0;
        b.bus = raum;
        b.jetztMs = jetzt;
        b.position = position;
        b.tempo = tempo;
        b.spielt = spielt;
        b.hostRate = 48000;
        b.n = n;
        return b;
    }
    // Plans a block and applies its key events as rendering would.
    std::vector<Folge::TonartEreignis> planen(Folge& f, const Folge::Block& b)
    {
        f.planen(kern, b);
        // Copies are returned so that a test can still read the offsets after the follower has
        // planned another block.
        std::vector<Folge::TonartEreignis> v(f.ereignisse(), f.ereignisse() + f.anzahlEreignisse());
        for (auto& e : v)
            f.tonartAnwenden(kern, e.slot);
        return v;
    }

    std::string name;
    BusRaum* raum = nullptr;
    // Keeps its contents between calls of schreiben, so a test may change one field and publish
    // the whole record again.
    BusKanal privat;
    Aufnahme kern;
    int64_t jetzt = 1000000;
};

} // namespace

TEST(Kette, LayerOfEveryDeviceId)
{
    // Ids must match whole and in case: a capital letter, a trailing space, a shortened id and the
    // empty string all fall back to layer 2.
    const std::pair<const char*, int> faelle[] = {
        {"drubb", 0}, {"wexen", 0}, {"brontal", 0}, {"sorvel", 1}, {"raskel", 1},
        {"clippet", 3}, {"tamberl", 3}, {"dulvar", 3}, {"cantil", 4}, {"surlow", 4},
        {"colvane", 4}, {"hettle", 4}, {"gemmel", 4}, {"ombrel", 4}, {"trisk", 4},
        {"slabbe", 5}, {"ruckvel", 5}, {"hallorn", 5}, {"hazz", 5}, {"stripel", 5},
        {"glazard", 5}, {"tinctor", 5}, {"caromel", 5},
        {"nimsel", 2}, {"Caromel", 2}, {"caromel ", 2}, {"caro", 2}, {"", 2},
    };
    for (auto [id, ebene] : faelle)
        EXPECT_EQ(qivvst::kette::ebeneVon(id), ebene) << '"' << id << '"';
}

TEST_F(BusTest, HeartbeatDecidesLiveness)
{
    // The limit of 1500 ms is itself too old, so 1499 and 1500 pin both sides of it.
    const std::pair<int64_t, bool> faelle[] = {{0, true}, {1499, true}, {1500, false}, {60000, false}};
    for (auto [alter, lebt] : faelle) {
        // A new follower for each age, because one that already holds this key would plan no event
        // and the count below would say nothing about liveness.
        Folge f("nimsel");
        schreiben(0, alter);
        f.planen(kern, block(0));
        EXPECT_EQ(f.lebendig(), lebt) << alter;
        EXPECT_EQ(f.anzahlEreignisse(), lebt ? 1 : 0) << alter;
    }
}

TEST_F(BusTest, FollowSwitchOffOrNoBusMeansOwnKey)
{
    schreiben();
    Folge f("nimsel");
    auto b = block(0);
    // The record on the bus is fresh, so only the switch can keep the follower away from it; the
    // second half turns the switch on and takes the bus away instead.
    b.folgen = false;
    f.planen(kern, b);
    EXPECT_FALSE(f.lebendig());
    EXPECT_EQ(f.anzahlEreignisse(), 0);
    b.folgen = true;
    b.bus = nullptr;
    f.planen(kern, b);
    EXPECT_FALSE(f.lebendig());
    EXPECT_TRUE(kern.tonarten.empty());
}

TEST_F(BusTest, BaseEntryIsTheKeyWithoutSections)
{
    privat.basis = dur(0, 5);
    privat.a4 = 432;
    schreiben();
    Folge f("nimsel");
    // The base entry holds at whatever position the song is, and only the first block brings an
    // event because the key stays the same afterwards.
    for (double p : {0.0, 100.0, 7777.5}) {
        auto ev = planen(f, block(p));
        if (p == 0.0) {
            ASSERT_EQ(ev.size(), 1u);
            EXPECT_EQ(ev[0].versatz, 0);
        } else {
            EXPECT_TRUE(ev.empty()) << "same key, nothing new";
        }
    }
    ASSERT_EQ(kern.tonarten.size(), 1u);
    // Root 5 becomes note 60 + 5 = 65, and the chord from dur() is 65, 69, 72.
    EXPECT_EQ(kern.tonarten[0].grundNote, 65);
    EXPECT_EQ(kern.tonarten[0].stufen, 7);
    EXPECT_EQ(kern.tonarten[0].a4, 432.0);
    ASSERT_EQ(kern.akkorde.size(), 1u);
    EXPECT_EQ(kern.akkorde[0], (std::vector<int>{65, 69, 72, 3, 0}));
    // The writer changes the global key: the next block starts with it.
    privat.basis = dur(0, 10);
    schreiben();
    auto ev = planen(f, block(8000));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].versatz, 0);
    EXPECT_EQ(kern.tonarten.back().grundNote, 70);
    // A rewrite with the same key is only recorded.
    schreiben();
    EXPECT_TRUE(planen(f, block(8001)).empty());
}

TEST_F(BusTest, LookAheadPlacesKeyEventsAtTheirSampleOffset)
{
    privat.abschnittAnzahl = 3;
    privat.abschnitte[0] = dur(0, 0);
    // Only this entry starts inside the first block. The one at 10.03 lies behind its end at
    // 10.0213.
    privat.abschnitte[1] = dur(10.01, 2);
    privat.abschnitte[2] = dur(10.03, 4);
    schreiben();
    Folge f("nimsel");
    // Position 10.0, 120 bpm, 48 kHz, 512 samples: the block ends at 10.0213 beats.
    auto ev = planen(f, block(10.0));
    ASSERT_EQ(ev.size(), 2u);
    // The entry from beat 0 is already current when the block begins, so it lands on frame 0 and
    // not at its own start.
    EXPECT_EQ(ev[0].versatz, 0);
    // 0.01 beats after the block start at 24000 frames per beat is frame 240.
    EXPECT_EQ(ev[1].versatz, 240);
    EXPECT_EQ(kern.tonarten.back().grundNote, 62);
    // The entry at 10.03 waits for the next block, which places it ahead.
    ev = planen(f, block(10.0 + 512 * 2.0 / 48000));
    ASSERT_EQ(ev.size(), 1u);
    // Beat 10.03 is 720 frames after beat 10.0; less the 512 frames of the first block that leaves
    // 208.
    EXPECT_EQ(ev[0].versatz, 208);
    EXPECT_EQ(kern.tonarten.back().grundNote, 64);
    // A follower that starts later finds it current at the block start.
    Folge spaet("nimsel");
    ev = planen(spaet, block(10.05));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].versatz, 0);
    EXPECT_EQ(kern.tonarten.back().grundNote, 64);
    // Not playing: no look-ahead, the key follows block by block.
    Folge g("nimsel");
    // The entry at 10.01 would fall inside this block, yet with the transport stopped only the
    // entry current at 10.0 is planned.
    ev = planen(g, block(10.0, 512, 120, false));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].versatz, 0);
}

TEST_F(BusTest, SameKeyTwiceMakesNoSecondEvent)
{
    privat.abschnittAnzahl = 3;
    privat.abschnitte[0] = dur(0, 3);
    privat.abschnitte[1] = dur(1, 3);
    privat.abschnitte[2] = dur(2, 3);
    // Root, step count and chord stay equal, so this shows that a single cents value, 510 instead
    // of 500, is enough to make a new key.
    privat.abschnitte[2].cents[3] = 510; // differs in one step
    schreiben();
    Folge f("nimsel");
    int summe = 0;
    std::vector<int> versaetze;
    for (int b = 0; b < 6; ++b) // half a beat per block
        for (auto& e : planen(f, block(b * 0.5, 12000))) {
            ++summe;
            // Block start plus offset gives frames since beat 0, which makes the check below
            // independent of how the beats are cut into blocks.
            versaetze.push_back(b * 12000 + e.versatz);
        }
    EXPECT_EQ(summe, 2);
    ASSERT_EQ(versaetze.size(), 2u);
    EXPECT_EQ(versaetze[1], 48000); // two beats at 120 bpm
}

TEST_F(BusTest, StaggerDelaysPerRoleAndAlongTheChain)
{
    privat.abschnittAnzahl = 2;
    privat.abschnitte[0] = dur(0, 0);
    privat.abschnitte[1] = dur(8, 7);

    // Per role: bass, harmony, melody = 0, 4, 8 quarter beats; sorvel plays harmony.
    const uint8_t proRolle[8] = {0, 4, 8, 0, 0, 0, 0x11, 0x4B};
    // The stagger settings are laid over the first eight bytes of the base entry. Byte 6 selects
    // the mode, byte 7 is the check byte, and the bytes in front hold delays in quarter beats.
    // Writing privat.basis again would wipe them.
    std::memcpy(&privat.basis, proRolle, 8);
    schreiben();
    struct Fall {
        const char* id;
        int laenge, position;
        // For sorvel 8.5 is past the entry at beat 8 but before the delayed change at 9, so the
        // old root 60 must still sound there.
        double position8, beiSchlag; // a block at position8 still has entry 0; the key moves at beiSchlag
    };
    // Callers start at beat 6, well before the change. A new follower then applies entry 0 first,
    // which puts root 60 at the end of the log in place of the 67 a previous case may have left
    // there.
    auto wechsel = [&](Folge& f, Folge::Block b, double ab) {
        // Walks blocks from `ab` until the key changes to entry 1; returns its beat.
        for (int i = 0; i < 2000; ++i) {
            b.position = ab + i * 512 * 2.0 / 48000;
            for (auto& e : planen(f, b))
                if (kern.tonarten.back().grundNote == 67)
                    return b.position + e.versatz * 2.0 / 48000;
        }
        return -1.0;
    };
    // Layer 1 waits 4 quarter beats and moves at 9, layer 2 waits 8 and moves at 10, and layer 0
    // moves at once at 8.
    const Fall rolle[] = {{"sorvel", 1, 0, 8.5, 9.0}, {"nimsel", 1, 0, 9.5, 10.0}, {"drubb", 1, 0, 7.9, 8.0}};
    for (const Fall& c : rolle) {
        Folge f(c.id);
        auto b = block(c.position8);
        b.kettenLaenge = c.laenge;
        b.kettenPosition = c.position;
        planen(f, b);
        EXPECT_EQ(kern.tonarten.back().grundNote, 60) << c.id;
        EXPECT_NEAR(wechsel(f, b, 6.0), c.beiSchlag, 1e-4) << c.id;
    }

    // A layer override in 0..5 wins over the id's own layer.
    {
        Folge f("sorvel");
        auto b = block(0);
        b.ebene = 2;
        // By its id sorvel would change at 9.0; layer 2 makes it wait two beats like nimsel.
        EXPECT_NEAR(wechsel(f, b, 6.0), 10.0, 1e-4);
    }

    // Chain up (mode 2) and down (mode 3) with 8 quarter beats over the chain.
    for (uint8_t modus : {uint8_t(0x12), uint8_t(0x13)}) {
        // In the chain modes byte 0 is the delay from one end of the chain to the other: 8 quarter
        // beats are 2 beats, so three devices lie 1 beat apart.
        const uint8_t kette[8] = {8, 0, 0, 0, 0, 0, modus, 0x4B};
        std::memcpy(&privat.basis, kette, 8);
        schreiben();
        for (int pos = 0; pos < 3; ++pos) {
            Folge f("nimsel");
            auto b = block(0);
            b.kettenLaenge = 3;
            b.kettenPosition = pos;
            // Going up, positions 0, 1, 2 change at beats 8, 9, 10; going down, they change at 10,
            // 9, 8.
            const int q = modus == 0x12 ? pos : 2 - pos;
            EXPECT_NEAR(wechsel(f, b, 6.0), 8.0 + q, 1e-4) << int(modus) << " position " << pos;
        }
        Folge allein("nimsel");
        EXPECT_NEAR(wechsel(allein, block(0), 6.0), 8.0, 1e-4) << "a chain of one is never delayed";
    }

    // A wrong check byte switches the stagger off.
    const uint8_t falsch[8] = {8, 4, 8, 0, 0, 0, 0x11, 0x4A};
    std::memcpy(&privat.basis, falsch, 8);
    schreiben();
    Folge f("sorvel");
    // With a valid check byte these settings would delay sorvel to 9.0. Here the change stays at
    // the entry's own start.
    EXPECT_NEAR(wechsel(f, block(0), 6.0), 8.0, 1e-4);
}

TEST_F(BusTest, OctaveByteIsReadSigned)
{
    // Values outside -3 to 3 count as 0 and are not pulled to the nearest limit: 0x04 gives 0, not
    // 3, while 0xFD is -3 and still accepted.
    const std::pair<uint8_t, int> faelle[] = {{0xFE, -2}, {0x05, 0}, {0xFD, -3}, {0x03, 3}, {0x04, 0}, {0x80, 0}};
    for (auto [byte, oktave] : faelle) {
        // The octave lies beside the channels and not in the record, so it is written straight
        // into the bus and schreiben does not carry it.
        raum->oktave[0] = int8_t(byte);
        schreiben();
        Folge f("nimsel");
        planen(f, block(0));
        EXPECT_EQ(f.oktave(), oktave) << int(byte);
        EXPECT_EQ(kern.akkorde.back().back(), oktave);
    }
}

TEST_F(BusTest, ChordsAndStepMarkers)
{
    struct Fall {
        int grundton, anzahl;
        // For chords of few notes the bytes from akkord[4] on can carry step markers: the high bit
        // flags a marker and the low seven bits are semitones above the root.
        std::vector<uint8_t> bytes; // akkord[0..7]
        bool stufig;
        std::vector<int> noten;
    };
    // Case by case: markers 0, 4, 7 on root 2 replace the plain notes with 62, 66, 69. Marker 60
    // on root 11 would be 131 and is held at 127. Five notes need akkord[4] for themselves, so its
    // high bit is dropped and 74 remains. One marker without the high bit makes all three void,
    // and the plain notes count. A count of 12 is cut to the 8 there is room for, and -4 becomes
    // none.
    const Fall faelle[] = {
        {2, 3, {61, 62, 63, 0, 0x80, 0x84, 0x87, 0}, true, {62, 66, 69}},
        {11, 1, {70, 0, 0, 0, 0x80 | 60, 0, 0, 0}, true, {127}},
        {0, 5, {60, 64, 67, 71, 0x80 | 74, 0x81, 0x82, 0x83}, false, {60, 64, 67, 71, 74}},
        {0, 3, {60, 64, 67, 0, 0x80, 0x04, 0x87, 0}, false, {60, 64, 67}},
        {0, 12, {60, 61, 62, 63, 64, 65, 66, 67}, false, {60, 61, 62, 63, 64, 65, 66, 67}},
        {0, -4, {60, 61, 62, 63, 64, 65, 66, 67}, false, {}},
    };
    for (const Fall& c : faelle) {
        privat.basis = dur(0, c.grundton);
        privat.basis.akkordAnzahl = c.anzahl;
        std::memcpy(privat.basis.akkord, c.bytes.data(), 8);
        schreiben();
        Folge f("nimsel");
        // Empties the log so that the single flag and the chord at index 0 belong to this case.
        kern = Aufnahme{};
        planen(f, block(0));
        ASSERT_EQ(kern.stufig.size(), 1u);
        EXPECT_EQ(kern.stufig[0], c.stufig) << c.grundton << "/" << c.anzahl;
        std::vector<int> soll = c.noten;
        soll.push_back(int(c.noten.size()));
        soll.push_back(0);
        EXPECT_EQ(kern.akkorde.at(0), soll) << c.grundton << "/" << c.anzahl;
        EXPECT_EQ(f.akkordAnzahl(), int(c.noten.size()));
    }
}

TEST_F(BusTest, EntriesWithoutAUsableScaleNeverBecomeKeys)
{
    privat.abschnittAnzahl = 2;
    privat.abschnitte[0] = dur(0, 4);
    privat.abschnitte[1] = dur(1, 9);
    privat.abschnitte[1].stufen = 0;
    schreiben();
    Folge f("nimsel");
    // The blocks run from beat 0.5 to 5.25 and so pass the start of the entry with zero steps at
    // beat 1; the key of entry 0 must outlast it.
    for (int b = 0; b < 20; ++b)
        planen(f, block(0.5 + b * 0.25));
    ASSERT_EQ(kern.tonarten.size(), 1u);
    EXPECT_EQ(kern.tonarten[0].grundNote, 64);
    // Steps above 72 and a root outside 0..11 are refused alike.
    for (auto verderben : {+[](BusAbschnitt& a) { a.stufen = 73; }, +[](BusAbschnitt& a) { a.grundton = 12; },
                           +[](BusAbschnitt& a) { a.grundton = -1; }}) {
        // Starts from a sound entry each time, so that exactly one field is out of range per
        // round.
        privat.abschnitte[1] = dur(1, 9);
        verderben(privat.abschnitte[1]);
        schreiben();
        Folge g("nimsel");
        kern = Aufnahme{};
        // At beat 2 the spoiled entry is the current one. A new follower gets no key at all then;
        // it does not fall back to the valid entry at beat 0.
        planen(g, block(2));
        EXPECT_TRUE(kern.tonarten.empty());
    }
}

TEST_F(BusTest, LeavingTheBusClearsTheChordOnce)
{
    schreiben();
    Folge f("nimsel");
    EXPECT_FALSE(f.planen(kern, block(0)));
    EXPECT_TRUE(f.folgtBus());
    schreiben(0, 1500); // the writer went quiet
    // The return value is true only in the block where following ends, which tells the caller once
    // to send its own settings; the next block returns false again.
    EXPECT_TRUE(f.planen(kern, block(1))) << "own follow and root are to be sent again";
    EXPECT_FALSE(f.planen(kern, block(2)));
    EXPECT_EQ(kern.leereAkkorde, 1);
    ASSERT_FALSE(kern.stufig.empty());
    // The step flag is taken back along with the chord, so a kernel does not go on reading later
    // chords as steps.
    EXPECT_FALSE(kern.stufig.back());
    EXPECT_FALSE(f.lebendig());
    EXPECT_EQ(f.akkordAnzahl(), 0);
    EXPECT_EQ(f.oktave(), 0);
    // Coming back applies the key again.
    schreiben();
    // The key on the bus is still the one from before the pause. One more logged key therefore
    // shows that leaving made the follower forget what it had applied.
    const size_t vorher = kern.tonarten.size();
    planen(f, block(3));
    EXPECT_EQ(kern.tonarten.size(), vorher + 1);
}

TEST_F(BusTest, FailedReadKeepsThePreviousCopyAndFollowingGoesOn)
{
    raum->oktave[0] = 2;
    schreiben();
    Folge f("nimsel");
    planen(f, block(0));
    ASSERT_TRUE(f.lebendig());
    // A writer that stays in the middle of a write: the sequence word is odd and
    // every read attempt fails.
    raum->kanal[0].seq += 1;
    // The clock stands still in these tests, so the heartbeat in the kept copy does not age and
    // the follower stays live however many reads fail.
    for (int b = 1; b < 5; ++b) {
        EXPECT_FALSE(f.planen(kern, block(b)));
        EXPECT_TRUE(f.lebendig());
        EXPECT_EQ(f.oktave(), 2);
    }
    EXPECT_EQ(kern.leereAkkorde, 0);
    EXPECT_EQ(kern.tonarten.size(), 1u);
    // A fresh channel that cannot be read at all is not followed.
    raum->kanal[1] = raum->kanal[0];
    // Channel 1 received the odd sequence word along with the data. The good copy held so far came
    // from channel 0 and must not stand in for it.
    auto b = block(6);
    b.kanal = 1;
    f.planen(kern, b);
    EXPECT_FALSE(f.lebendig());
}

TEST_F(BusTest, ChannelSwitchAppliesTheNewChannelsKey)
{
    privat.basis = dur(0, 1);
    schreiben(0);
    privat.basis = dur(0, 6);
    schreiben(2);
    privat.basis = dur(0, 9);
    schreiben(3);
    // One follower serves all three blocks. The roots 1, 6 and 9 differ, so each logged key tells
    // which channel it was read from.
    Folge f("nimsel");
    planen(f, block(0));
    auto b = block(0.1);
    b.kanal = 2;
    planen(f, b);
    b.kanal = 7; // out of range counts as the last channel
    planen(f, b);
    ASSERT_EQ(kern.tonarten.size(), 3u);
    EXPECT_EQ(kern.tonarten[0].grundNote, 61);
    EXPECT_EQ(kern.tonarten[1].grundNote, 66);
    EXPECT_EQ(kern.tonarten[2].grundNote, 69);
}

TEST_F(BusTest, RestartAfterPrepareAppliesTheKeyAgain)
{
    schreiben();
    Folge f("nimsel");
    planen(f, block(0));
    // The same block again plans nothing, so the second key further down can only come from the
    // reset.
    planen(f, block(0));
    EXPECT_EQ(kern.tonarten.size(), 1u);
    f.zuruecksetzen();
    planen(f, block(0));
    EXPECT_EQ(kern.tonarten.size(), 2u);
}

TEST_F(BusTest, ManyEntriesInOneBlockAreBounded)
{
    // 64 entries inside one block, each a different key: one event at the start
    // and at most 63 ahead; entries past 64 are never looked at.
    privat.abschnittAnzahl = 64;
    // Entries lie 0.0001 beats or 2.4 frames apart; the last starts near frame 151, far inside the
    // 4096 frames. Neighbouring roots always differ, so none is dropped as a repeat.
    for (int i = 0; i < 64; ++i)
        privat.abschnitte[i] = dur(i * 0.0001, i % 12);
    privat.abschnittAnzahl = 100; // a writer claiming more than there is room for
    schreiben();
    Folge f("nimsel");
    auto ev = planen(f, block(0, 4096));
    // The range around 64 leaves room for how the entry at the block start is counted, but not for
    // a count taken from the claimed 100.
    EXPECT_LE(ev.size(), 65u);
    EXPECT_GE(ev.size(), 60u);
    for (size_t i = 1; i < ev.size(); ++i)
        EXPECT_LE(ev[i - 1].versatz, ev[i].versatz);
    for (auto& e : ev)
        EXPECT_LT(e.versatz, 4096);
}

TEST_F(BusTest, CorruptChannelsNeverCrashOrLeakBadValues)
{
    // A fixed seed repeats the same number sequence, so a failing round can be found again.
    std::mt19937 zufall(1234);
    // One follower lives through all rounds, so whatever a bad record leaves behind in it is
    // carried into the next plan.
    Folge f("sorvel");
    for (int runde = 0; runde < 400; ++runde) {
        auto* bytes = reinterpret_cast<uint8_t*>(&privat);
        for (size_t i = 4; i < sizeof privat; ++i)
            bytes[i] = uint8_t(zufall());
        if (runde % 3 == 0) { // mostly plausible counts and starts, so the planner gets deep
            // Counts reach 69 with room for 64, the starts below are not in order, and step counts
            // reach 79 where 72 is the limit.
            privat.abschnittAnzahl = int(zufall() % 70);
            for (int i = 0; i < 64; ++i) {
                privat.abschnitte[i].start = i * 0.01 * (zufall() % 3);
                privat.abschnitte[i].stufen = int(zufall() % 80);
            }
        }
        raum->oktave[0] = int8_t(zufall());
        // Sets the heartbeat after the random fill, with an age of 0 to 1999 ms, so most rounds
        // are followed and some count as gone quiet.
        schreiben(0, int64_t(zufall() % 2000));
        auto b = block(std::uniform_real_distribution<double>(-10, 10)(zufall), int(zufall() % 2048) + 1);
        b.tempo = std::uniform_real_distribution<double>(-100, 1e6)(zufall);
        // Lengths run from -1 to 8 and positions from -2 to 9, so empty chains and places beyond
        // either end occur.
        b.kettenLaenge = int(zufall() % 10) - 1;
        b.kettenPosition = int(zufall() % 12) - 2;
        kern = Aufnahme{};
        auto ev = planen(f, b);
        for (auto& e : ev) {
            EXPECT_GE(e.versatz, 0);
            EXPECT_LT(e.versatz, b.n);
        }
        for (auto& t : kern.tonarten) {
            EXPECT_GE(t.stufen, 1);
            EXPECT_LE(t.stufen, 72);
            // Roots 0 to 11 map to notes 60 to 71, so a note outside that range would mean a
            // refused root got through.
            EXPECT_GE(t.grundNote, 60);
            EXPECT_LE(t.grundNote, 71);
        }
        for (auto& a : kern.akkorde) {
            // Eight notes at most, plus the count and the octave at the end of each logged chord.
            // The loop below stops short of those two.
            EXPECT_LE(a.size(), 10u);
            for (size_t i = 0; i + 2 < a.size(); ++i)
                EXPECT_LE(a[i], 127);
            EXPECT_GE(a.back(), -3);
            EXPECT_LE(a.back(), 3);
        }
    }
}

TEST(BusName, FollowsTheBusNamedByTheEnvironmentThroughTheSharedMapping)
{
    // The device reads through the plug-in's own mapping while the test writes
    // through a second one, as a Maestrel in another process would.
    const std::string name = "/qivtest_folge_env_" + std::to_string(::getpid());
    ::shm_unlink(name.c_str());
    ::setenv("QIVVST_BUS_NAME", name.c_str(), 1);
    // The variable has to be set before this call, which takes the bus name from it.
    BusRaum* geraet = qivvst::busOeffnen();
    ASSERT_NE(geraet, nullptr);
    ASSERT_EQ(qivvst::busAbrufen(), geraet);
    BusRaum* schreiber = qivvst::busAbbilden(name.c_str());
    ASSERT_NE(schreiber, nullptr);
    ASSERT_NE(schreiber, geraet);

    BusKanal k;
    std::memset(&k, 0, sizeof k);
    k.a4 = 442;
    k.basis = dur(0, 7);
    // Heartbeat and block both use the real bus clock here, so the record is only moments old when
    // it is planned.
    k.herzschlag = qivvst::busJetztMs();
    qivvst::busSchreiben(schreiber->kanal[1], k);
    schreiber->oktave[1] = 1;

    Aufnahme kern;
    Folge f("nimsel");
    Folge::Block b;
    b.folgen = true;
    b.kanal = 1;
    b.bus = qivvst::busAbrufen();
    b.jetztMs = qivvst::busJetztMs();
    b.n = 256;
    f.planen(kern, b);
    ASSERT_EQ(f.anzahlEreignisse(), 1);
    f.tonartAnwenden(kern, f.ereignisse()[0].slot);
    EXPECT_TRUE(f.lebendig());
    EXPECT_EQ(f.oktave(), 1);
    ASSERT_EQ(kern.tonarten.size(), 1u);
    EXPECT_EQ(kern.tonarten[0].grundNote, 67);
    EXPECT_FLOAT_EQ(float(kern.tonarten[0].a4), 442.0f);

    qivvst::busFreigeben(schreiber);
    ::shm_unlink(name.c_str());
    ::unsetenv("QIVVST_BUS_NAME");
}
