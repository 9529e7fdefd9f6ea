/*
 * Checks the shared-memory bus from its byte layout up to the reader that follows a channel. Tests
 * that need a real object map it under a private name, some also from a forked child, so that two
 * processes meet in the same memory; others work on plain heap records. Data takes one path: a
 * private BusKanal is filled, busSchreiben copies it into a channel under a sequence counter that
 * is odd during a write, and busLesen or BusLeser copies it out again. The decoding functions are
 * also fed out-of-range values, because shared memory may hold arbitrary bytes.
 */
#include "Bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qivvst;

namespace {

// A private shared-memory name per test, removed afterwards.
struct PrivaterBus {
    std::string name;
    // The pid separates test runs going on at the same time, zweck the tests within one run.
    // Unlinking first drops an object left behind by an earlier process that had the same pid.
    explicit PrivaterBus(const char* zweck)
        : name("/qivtest_" + std::to_string(::getpid()) + "_" + zweck)
    {
        ::shm_unlink(name.c_str());
    }
    // Unlinking takes away the name; a mapping that is still open stays usable until it is
    // unmapped.
    ~PrivaterBus() { ::shm_unlink(name.c_str()); }
};

// Runs f in a child process; returns its exit code (or 100 + signal).
template <typename F>
int imKind(F f)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        // The child leaves through _exit, so the destructors of the caller's objects do not run in
        // it. Otherwise its copy of a PrivaterBus would unlink the name while the parent still
        // needs it.
        int rc = f();
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // The offset keeps a crash apart from the small codes the lambdas return: death by signal 11
    // gives 111.
    return 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// On the heap, since a channel is about 20 KB. The caller owns the result and deletes it.
BusKanal* neuerKanal()
{
    auto* k = new BusKanal;
    // Zeroes the padding too, so the raw words that the checksum helpers and busSchreiben handle
    // start from a known state.
    std::memset(static_cast<void*>(k), 0, sizeof *k);
    return k;
}

// Fills the payload after the counter with words that depend on n, the last one a checksum.
void fuelleMitPruefsumme(BusKanal& k, uint32_t n)
{
    // Skips the two leading 32-bit words, seq and schreibZaehler. busSchreiben sets these itself
    // in the target, so a checksum over them would not survive the copy.
    auto* w = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(&k) + 8);
    // (20824 - 8) / 4 = 5204 words: 5203 of data and the checksum.
    const size_t anzahl = (sizeof(BusKanal) - 8) / 4;
    uint32_t summe = 0;
    for (size_t i = 0; i + 1 < anzahl; ++i) {
        // Unsigned arithmetic wraps by definition. The factor on n is odd, so two different n give
        // a different word at the same index, and a mix of two writes shows up in the checksum.
        w[i] = n * 2654435761u + static_cast<uint32_t>(i) * 40503u;
        summe = summe * 31u + w[i];
    }
    w[anzahl - 1] = summe;
}

// Must repeat the formula of fuelleMitPruefsumme exactly. An all-zero channel passes as well (0 ==
// 0), so a read accepted before the first write does not count as torn.
bool pruefsummeStimmt(const BusKanal& k)
{
    auto* w = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(&k) + 8);
    const size_t anzahl = (sizeof(BusKanal) - 8) / 4;
    uint32_t summe = 0;
    for (size_t i = 0; i + 1 < anzahl; ++i)
        summe = summe * 31u + w[i];
    return w[anzahl - 1] == summe;
}

} // namespace

// Processes that map the same object rely on these numbers, so a changed field type or order has
// to fail here. They fit together without gaps at the end: 16 + 4 * 20824 = 83312 for the record,
// and 344 + 64 * 320 = 20824 for a channel.
TEST(Bus, LayoutHatDieFestenGroessenUndLagen)
{
    EXPECT_EQ(offsetof(BusRaum, kanal), 16u);
    EXPECT_EQ(sizeof(BusKanal), 20824u);
    EXPECT_EQ(sizeof(BusAbschnitt), 320u);
    EXPECT_EQ(sizeof(BusRaum), 83312u);
    EXPECT_EQ(offsetof(BusRaum, kanal[3]), 16u + 3u * 20824u);
    EXPECT_EQ(offsetof(BusKanal, abschnitte[63]), 344u + 63u * 320u);
    EXPECT_EQ(offsetof(BusAbschnitt, akkord[4]), 316u);
    // The payload is the channel without its first word, seq: 20824 - 4.
    EXPECT_EQ(kBusNutzlast, 20820u);
}

TEST(Bus, NameFolgtDerUmgebung)
{
    ::setenv("QIVVST_BUS_NAME", "", 1);
    EXPECT_STREQ(busName(), "/qivtrone_bus_v1");
    ::setenv("QIVVST_BUS_NAME", "/qivtest_anders", 1);
    // Holds only if busName looks at the environment again on each call; a result remembered from
    // the check before would fail here.
    EXPECT_STREQ(busName(), "/qivtest_anders");
    ::unsetenv("QIVVST_BUS_NAME");
    EXPECT_STREQ(busName(), "/qivtrone_bus_v1");
}

TEST(Bus, FrischesObjektIstInitialisiertUndTot)
{
    PrivaterBus pb("frisch");
    BusRaum* r = busAbbilden(pb.name.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->magie, 0x51495642);
    // Pins the byte order in memory: 0x51495642 stored little-endian is 42 56 49 51, which reads
    // "BVIQ".
    EXPECT_EQ(std::memcmp(&r->magie, "BVIQ", 4), 0);
    EXPECT_EQ(r->groesse, 83312);
    EXPECT_EQ(r->version, 1);
    struct stat st {};
    // A second descriptor asks the object itself for its size, which the mapping alone does not
    // reveal.
    int fd = ::shm_open(pb.name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    EXPECT_EQ(st.st_size, 83312);
    for (int k = 0; k < kBusKanaele; ++k) {
        EXPECT_EQ(r->kanal[k].herzschlag, 0);
        // No writer has set a heartbeat yet, so a new channel must not look alive.
        EXPECT_FALSE(busLebendig(r->kanal[k]));
        EXPECT_EQ(busOktave(*r, k), 0);
    }
    busFreigeben(r);
}

TEST(Bus, FalscheMagieWirdNeuAufgesetzt)
{
    PrivaterBus pb("magie");
    int fd = ::shm_open(pb.name.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    // The object already has the right size, so the wrong magic number is the one thing that can
    // trigger the new setup.
    ASSERT_EQ(::ftruncate(fd, kBusGroesse), 0);
    void* p = ::mmap(nullptr, kBusGroesse, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(p, MAP_FAILED);
    std::memset(p, 0x5A, kBusGroesse);   // an older layout's leftovers
    ::munmap(p, kBusGroesse);

    BusRaum* r = busAbbilden(pb.name.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->magie, kBusMagie);
    EXPECT_EQ(r->groesse, kBusGroesse);
    EXPECT_EQ(r->version, 1);
    const auto* b = reinterpret_cast<const unsigned char*>(r);
    size_t nichtNull = 0;
    // Bytes 0 to 11 are the magic number, size and version checked above. Everything behind them,
    // octaves and channels alike, must have been cleared.
    for (int i = 12; i < kBusGroesse; ++i)
        nichtNull += b[i] != 0;
    EXPECT_EQ(nichtNull, 0u);
    busFreigeben(r);
}

TEST(Bus, KleinesObjektWirdVergroessertGrossesBehaeltSeineGroesse)
{
    PrivaterBus pb("groesse");
    int fd = ::shm_open(pb.name.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    // 100 bytes is less than the header and one channel. Without growing the object first, access
    // to pages beyond its end would raise SIGBUS.
    ASSERT_EQ(::ftruncate(fd, 100), 0);
    BusRaum* r = busAbbilden(pb.name.c_str());
    ASSERT_NE(r, nullptr);
    r->kanal[3].abschnitte[63].akkord[7] = 9;   // the last byte is mapped
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, kBusGroesse);
    busFreigeben(r);
    // The other direction: an object larger than the record must not be cut down, as that would
    // pull pages away from whoever has them mapped.
    ASSERT_EQ(::ftruncate(fd, 200000), 0);
    r = busAbbilden(pb.name.c_str());
    ASSERT_NE(r, nullptr);
    // The magic number from the first mapping is still valid, so mapping again must not clear the
    // contents.
    EXPECT_EQ(r->kanal[3].abschnitte[63].akkord[7], 9);
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 200000);
    ::close(fd);
    busFreigeben(r);
}

TEST(Bus, InhaltBleibtUeberProzesseErhalten)
{
    PrivaterBus pb("prozesse");
    // The child ends without unmapping. Its mapping goes with the process, but the named object
    // and its contents stay until the name is unlinked.
    int rc = imKind([&] {
        BusRaum* r = busAbbilden(pb.name.c_str());
        if (!r)
            return 1;
        BusKanal* k = neuerKanal();
        k->a4 = 432.0f;
        k->abschnittAnzahl = 3;
        k->abschnitte[2].grundton = 7;
        busSchreiben(r->kanal[2], *k);
        r->oktave[2] = -2;
        return 0;
    });
    ASSERT_EQ(rc, 0);
    BusRaum* r = busAbbilden(pb.name.c_str());
    ASSERT_NE(r, nullptr);
    // One write moves seq from 0 to 1 and on to 2, and the counter from 0 to 1.
    EXPECT_EQ(r->kanal[2].seq, 2);
    EXPECT_EQ(r->kanal[2].schreibZaehler, 1);
    EXPECT_EQ(r->kanal[2].a4, 432.0f);
    EXPECT_EQ(r->kanal[2].abschnitte[2].grundton, 7);
    EXPECT_EQ(busOktave(*r, 2), -2);

    // And the other way round: what this process wrote, a new process sees.
    r->kanal[1].abschnittAnzahl = 11;
    // The parent keeps its mapping open meanwhile, so this also shows that a second process
    // opening a bus in use does not reset it.
    rc = imKind([&] {
        BusRaum* s = busAbbilden(pb.name.c_str());
        return (s && s->kanal[1].abschnittAnzahl == 11 && s->kanal[2].abschnitte[2].grundton == 7) ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    busFreigeben(r);
}

TEST(Bus, OeffnenMerktSichDieAbbildungUndWartetNachFehlschlag)
{
    PrivaterBus pb("oeffnen");
    // In a child: the remembered mapping and the back-off are process-wide.
    int rc = imKind([&] {
        // busAbrufen hands out what busOeffnen has remembered and opens nothing itself. The fork
        // copies the parent's state, so this needs a parent that has not called busOeffnen before.
        if (busAbrufen() != nullptr)
            return 1;
        ::setenv("QIVVST_BUS_NAME", "/qiv/unzulaessig", 1);   // shm_open refuses inner slashes
        if (busOeffnen() != nullptr)
            return 2;
        ::setenv("QIVVST_BUS_NAME", pb.name.c_str(), 1);
        // The name is valid by now, so nothing but the pause can explain a null result.
        if (busOeffnen() != nullptr)   // still inside the pause after a failure
            return 3;
        // Longer than the pause, after which the next call tries again.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        BusRaum* a = busOeffnen();
        if (a == nullptr)
            return 4;
        // Both calls must return the same address; a new mapping per call would give another one.
        if (busOeffnen() != a || busAbrufen() != a)
            return 5;
        // Written through the remembered mapping and checked by the parent, which proves that it
        // belongs to the object named in the environment.
        a->kanal[0].a4 = 415.0f;
        return 0;
    });
    // The code names the step that failed, 1 to 5 in the order above.
    ASSERT_EQ(rc, 0);
    BusRaum* r = busAbbilden(pb.name.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kanal[0].a4, 415.0f);
    busFreigeben(r);
}

TEST(Bus, SchreibenZaehltUndLesenScheitertWaehrendEinesSchreibens)
{
    PrivaterBus pb("seq");
    BusRaum* r = busAbbilden(pb.name.c_str());
    ASSERT_NE(r, nullptr);
    BusKanal* s = neuerKanal();
    BusKanal* p = neuerKanal();
    s->schreibZaehler = 777;   // the private counter is not what lands
    s->a4 = 440.0f;
    busSchreiben(r->kanal[0], *s);
    busSchreiben(r->kanal[0], *s);
    // Two writes of 2 each. The counter likewise comes from the target, 0 + 1 + 1, and not from
    // the 777 in the source.
    EXPECT_EQ(r->kanal[0].seq, 4);
    EXPECT_EQ(r->kanal[0].schreibZaehler, 2);

    // The values -1 and 12345 are markers that show whether busLesen touched l and the first word
    // of the copy.
    int32_t l = -1;
    p->seq = 12345;
    ASSERT_TRUE(busLesen(r->kanal[0], *p, l));
    EXPECT_EQ(l, 4);
    EXPECT_EQ(p->seq, 12345);   // a reader never writes its own first word
    EXPECT_EQ(p->schreibZaehler, 2);

    r->kanal[0].seq = 5;   // a writer in progress
    l = -1;
    EXPECT_FALSE(busLesen(r->kanal[0], *p, l));
    // A refused read leaves the sequence output alone, so a caller can keep the number of its last
    // good copy there.
    EXPECT_EQ(l, -1);
    delete s;
    delete p;
    busFreigeben(r);
}

TEST(Bus, LeserAkzeptiertNieEinenZerrissenenKanal)
{
    PrivaterBus pb("wettlauf");
    BusRaum* r = busAbbilden(pb.name.c_str());
    ASSERT_NE(r, nullptr);

    // The writer writes until the reader has raced it long enough and seen
    // enough whole channels (on a busy machine that can take longer than
    // the 2.5 s of the race itself).
    auto* halt = static_cast<std::atomic<int>*>(
        ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    // The flag lies in a shared anonymous page. After the fork an ordinary variable would exist
    // twice, and the child would never see the parent's stop signal.
    ASSERT_NE(halt, MAP_FAILED);
    halt->store(0);
    pid_t pid = ::fork();
    if (pid == 0) {
        // The child maps the bus anew instead of using the inherited r, so writer and reader work
        // through separate mappings as separate programs would.
        BusRaum* w = busAbbilden(pb.name.c_str());
        if (!w)
            ::_exit(1);
        BusKanal* k = neuerKanal();
        uint32_t n = 0;
        // Relaxed order is enough: the flag just ends the loop, and no other data is handed over
        // with it.
        while (halt->load(std::memory_order_relaxed) == 0) {
            fuelleMitPruefsumme(*k, ++n);
            busSchreiben(w->kanal[1], *k);
        }
        ::_exit(0);
    }
    BusKanal* p = neuerKanal();
    long gut = 0, fehl = 0, zerrissen = 0, zaehlerFalsch = 0;
    int32_t l = 0;
    const auto start = std::chrono::steady_clock::now();
    // Runs for at least 2.5 s, then goes on until more than 1000 reads have succeeded, but stops
    // at 60 s. With 800 good reads after 2.5 s it continues; with 1001 it ends.
    const auto laeuft = [&] {
        const auto t = std::chrono::steady_clock::now() - start;
        return t < std::chrono::seconds(60) && (t < std::chrono::milliseconds(2500) || gut <= 1000);
    };
    while (laeuft()) {
        if (busLesen(r->kanal[1], *p, l)) {
            ++gut;
            zerrissen += !pruefsummeStimmt(*p);
            // Each write adds 2 to seq and 1 to the counter, both from zero.
            zaehlerFalsch += p->schreibZaehler != l / 2;
        } else {
            // A refusal is a correct answer while a write is under way, so the number is printed
            // but not checked.
            ++fehl;
        }
    }
    halt->store(1);
    // The child is collected before the page with the flag is unmapped and before its exit code is
    // judged.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::munmap(halt, sizeof(std::atomic<int>));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(zerrissen, 0);
    EXPECT_EQ(zaehlerFalsch, 0);
    EXPECT_GT(gut, 1000);
    EXPECT_GT(r->kanal[1].schreibZaehler, 1000);
    std::printf("reads: %ld consistent, %ld refused\n", gut, fehl);
    delete p;
    busFreigeben(r);
}

TEST(Bus, LebendigkeitFolgtDemHerzschlag)
{
    BusKanal* k = neuerKanal();
    const int64_t jetzt = 10'000'000;
    struct Fall {
        int64_t herzschlag;
        int32_t anzahl;
        bool lebt;
    } faelle[] = {
        {jetzt - 1499, 0, true}, {jetzt - 1500, 0, false}, {jetzt, 64, true},  {0, 1, false},
        {jetzt - 10, -1, false}, {INT64_MIN, 1, false},    {INT64_MAX, 1, false},
    };
    // The window is half open: an age of 1499 ms is alive, 1500 is not. No sections is still a
    // valid count, a negative one marks garbage. The two INT64 extremes are there because a plain
    // subtraction from the current time could overflow on them.
    for (const auto& f : faelle) {
        k->herzschlag = f.herzschlag;
        k->abschnittAnzahl = f.anzahl;
        EXPECT_EQ(busLebendig(*k, jetzt), f.lebt) << f.herzschlag << " " << f.anzahl;
    }
    delete k;
}

TEST(Bus, JetztMsIstSteadyClockInMillisekunden)
{
    // Two calls enclose a direct reading of the clock. As a steady clock never runs backwards, the
    // check holds however long the thread is held up in between, and fails for another clock or
    // another unit.
    const int64_t a = busJetztMs();
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count();
    const int64_t b = busJetztMs();
    EXPECT_LE(a, ns / 1000000);
    EXPECT_GE(b, ns / 1000000);
}

TEST(Bus, ReferenztonUndOktave)
{
    BusKanal* k = neuerKanal();
    struct {
        float ein, aus;
    } a4[] = {{0.0f, 440.0f}, {432.0f, 432.0f}, {100.0f, 440.0f}, {100.5f, 100.5f}, {-5.0f, 440.0f},
              {NAN, 440.0f},  {INFINITY, 440.0f}};
    // The lower bound is exclusive: 100 falls back to 440, 100.5 is kept. NaN and infinity must
    // fall back as well, or they would spread through later pitch arithmetic.
    for (auto f : a4) {
        k->a4 = f.ein;
        EXPECT_EQ(busA4(*k), f.aus) << f.ein;
    }
    delete k;

    BusRaum* r = static_cast<BusRaum*>(std::calloc(1, sizeof(BusRaum)));
    struct {
        uint8_t byte;
        int oktave;
    } ok[] = {{0xFD, -3}, {0x04, 0}, {0x03, 3}, {0x00, 0}, {0x80, 0}, {0xFF, -1}, {0x7F, 0}};
    // The byte is read as a signed number and kept from -3 to 3: 0xFD is -3, while 4, 0x7F (127)
    // and 0x80 (-128) give 0 instead of being clamped to the nearest bound.
    for (auto f : ok) {
        std::memcpy(&r->oktave[1], &f.byte, 1);
        EXPECT_EQ(busOktave(*r, 1), f.oktave) << int(f.byte);
    }
    // Channel numbers run from 0 to 3; an index outside gives 0 without touching memory.
    EXPECT_EQ(busOktave(*r, 4), 0);
    EXPECT_EQ(busOktave(*r, -1), 0);
    std::free(r);
}

TEST(Bus, StaffelWortUndVerzoegerung)
{
    BusKanal* k = neuerKanal();
    // Lays eight bytes over the start of basis: six delays in quarter beats, the mode, and the
    // check byte 0x4B. Each list must have exactly eight values, as w is neither cleared nor
    // checked for its end.
    auto setze = [&](std::initializer_list<int> b) {
        uint8_t w[8];
        int i = 0;
        for (int v : b)
            w[i++] = static_cast<uint8_t>(v);
        std::memcpy(&k->basis, w, 8);
    };
    struct Fall {
        std::initializer_list<int> wort;
        int ebene, laenge, position;
        double schlaege;
    } faelle[] = {
        {{8, 0, 0, 0, 0, 0, 0x12, 0x4B}, 0, 3, 0, 0.0},
        {{8, 0, 0, 0, 0, 0, 0x12, 0x4B}, 0, 3, 1, 1.0},
        {{8, 0, 0, 0, 0, 0, 0x12, 0x4B}, 0, 3, 2, 2.0},
        {{8, 0, 0, 0, 0, 0, 0x13, 0x4B}, 0, 3, 0, 2.0},
        {{8, 0, 0, 0, 0, 0, 0x13, 0x4B}, 0, 3, 1, 1.0},
        {{8, 0, 0, 0, 0, 0, 0x13, 0x4B}, 0, 3, 2, 0.0},
        {{8, 0, 0, 0, 0, 0, 0x12, 0x4A}, 0, 3, 2, 0.0},   // wrong check byte
        {{8, 0, 0, 0, 0, 0, 0x14, 0x4B}, 0, 3, 2, 0.0},   // unknown mode
        {{8, 0, 0, 0, 0, 0, 0x22, 0x4B}, 0, 3, 2, 0.0},   // wrong high nibble
        {{8, 0, 0, 0, 0, 0, 0x12, 0x4B}, 0, 1, 0, 0.0},   // chain of one
        {{8, 0, 0, 0, 0, 0, 0x12, 0x4B}, 0, 3, 9, 2.0},   // position clamped
        {{8, 0, 0, 0, 0, 0, 0x12, 0x4B}, 0, 3, -4, 0.0},
        {{3, 0, 0, 0, 0, 0, 0x12, 0x4B}, 0, 3, 1, 0.5},   // lround(1.5) = 2 quarter beats
        {{1, 2, 3, 4, 5, 255, 0x11, 0x4B}, 2, 0, 0, 0.75}, // per role: melody
        {{1, 2, 3, 4, 5, 255, 0x11, 0x4B}, 5, 0, 0, 63.75},
        {{1, 2, 3, 4, 5, 255, 0x11, 0x4B}, 6, 0, 0, 0.0},  // no such role
        {{1, 2, 3, 4, 5, 255, 0x11, 0x4B}, -1, 0, 0, 0.0},
    };
    // Modes 0x12 and 0x13 spread the first delay over the chain, forwards and backwards. With 8
    // quarter beats and a chain of 3, position 1 gets 8 * 1 / 2 = 4 quarters, which is 1.0 beat.
    // Mode 0x11 takes the byte at index ebene instead: index 2 holds 3, so 0.75 beats. An invalid
    // word means no delay.
    for (const auto& f : faelle) {
        setze(f.wort);
        EXPECT_DOUBLE_EQ(busStaffelSchlaege(*k, f.ebene, f.laenge, f.position), f.schlaege)
            << "mode " << std::hex << *(f.wort.begin() + 6) << std::dec << " pos " << f.position;
    }
    StaffelWort w;
    setze({8, 0, 0, 0, 0, 0, 0x12, 0x4A});
    EXPECT_FALSE(busStaffel(*k, w));
    setze({8, 7, 0, 0, 0, 0, 0x12, 0x4B});
    ASSERT_TRUE(busStaffel(*k, w));
    // The delays keep their byte position, so the 7 in byte 1 comes out at index 1.
    EXPECT_EQ(w.verzoegerung[1], 7);
    delete k;
}

TEST(Bus, AnzahlenAusDemSpeicherWerdenBegrenzt)
{
    BusKanal* k = neuerKanal();
    struct {
        int32_t ein;
        int abschnitte, stufen, akkord;
    } faelle[] = {{1000000000, 64, 72, 8}, {-5, 0, 0, 0}, {65, 64, 65, 8}, {3, 3, 3, 3}, {INT32_MIN, 0, 0, 0}};
    // 65 tells the three limits apart: it is cut to 64 sections and 8 notes but passes as a step
    // count, whose limit is 72. Negative counts become 0, so loops over them do not run.
    for (auto f : faelle) {
        k->abschnittAnzahl = f.ein;
        k->basis.stufen = f.ein;
        k->basis.akkordAnzahl = f.ein;
        EXPECT_EQ(busAbschnittAnzahl(*k), f.abschnitte);
        EXPECT_EQ(busStufen(k->basis), f.stufen);
        EXPECT_EQ(busAkkordAnzahl(k->basis), f.akkord);
    }
    // Step markers only in chords of 1..4 notes and only with the top bit set.
    k->basis.akkordAnzahl = 3;
    // The marker of note i sits in byte 4 + i, with the top bit as its flag: 0x80 | 5 gives 5 for
    // note 0, while the plain 12 for note 2 gives -1.
    const uint8_t akk[8] = {60, 64, 67, 0, 0x80 | 5, 0x80 | 9, 12, 0x80 | 1};
    std::memcpy(k->basis.akkord, akk, 8);
    EXPECT_EQ(busStufenMarke(k->basis, 0), 5);
    EXPECT_EQ(busStufenMarke(k->basis, 1), 9);
    EXPECT_EQ(busStufenMarke(k->basis, 2), -1);
    EXPECT_EQ(busStufenMarke(k->basis, 3), -1);   // beyond the chord
    // From five notes on, byte 4 holds a note itself, so there is no room for markers and none may
    // be read.
    k->basis.akkordAnzahl = 5;
    EXPECT_EQ(busStufenMarke(k->basis, 0), -1);
    k->basis.akkordAnzahl = 1 << 30;
    EXPECT_EQ(busStufenMarke(k->basis, 0), -1);
    delete k;
}

// A reader walks everything a corrupt channel claims to hold; the sanitizers
// catch any access outside the record.
TEST(Bus, LeserUeberlebtZufaelligenSpeicher)
{
    // Allocated at exactly the size of the record, so that AddressSanitizer notices even one byte
    // read past the end.
    BusRaum* r = static_cast<BusRaum*>(std::malloc(sizeof(BusRaum)));
    // A fixed seed makes a failing round repeatable.
    std::mt19937 zufall(7);
    BusLeser* leser = new BusLeser;
    double summe = 0;
    for (int runde = 0; runde < 200; ++runde) {
        auto* b = reinterpret_cast<uint8_t*>(r);
        for (size_t i = 0; i < sizeof(BusRaum); ++i)
            b[i] = static_cast<uint8_t>(zufall());
        const int64_t jetzt = 5'000'000;
        for (int c = 0; c < kBusKanaele; ++c) {
            // Odd rounds get a fresh heartbeat, so that more channels reach the loops below; even
            // rounds leave it random, which tests the liveness check itself.
            if (runde % 2)
                r->kanal[c].herzschlag = jetzt - 10;
            // An odd seq would mean a write in progress and end the attempt before any payload is
            // read.
            r->kanal[c].seq &= ~1;
            if (!leser->aktualisiere(r, c, jetzt))
                continue;
            const BusKanal& k = leser->kanal();
            summe += busA4(k) + busOktave(*r, c) + busStaffelSchlaege(k, c, 4, c);
            for (int i = 0; i < busAbschnittAnzahl(k); ++i) {
                const BusAbschnitt& a = k.abschnitte[i];
                for (int s = 0; s < busStufen(a); ++s)
                    summe += std::isfinite(a.cents[s]) ? 0.0 : 1.0;
                for (int n = 0; n < busAkkordAnzahl(a); ++n)
                    summe += a.akkord[n] + busStufenMarke(a, n);
            }
        }
    }
    // Gives the values read a use, so the reads stay in an optimised build. The sum stays finite
    // because busA4 replaces NaN and infinity and the cents are merely classified.
    EXPECT_TRUE(std::isfinite(summe));
    delete leser;
    std::free(r);
}

TEST(Bus, LeserBehaeltSeineKopieWennLesenScheitert)
{
    BusRaum* r = static_cast<BusRaum*>(std::calloc(1, sizeof(BusRaum)));
    BusKanal* s = neuerKanal();
    BusLeser* leser = new BusLeser;
    const int64_t jetzt = 1'000'000;
    s->herzschlag = jetzt;
    s->a4 = 432.0f;
    busSchreiben(r->kanal[0], *s);
    EXPECT_FALSE(leser->aktualisiere(r, 1, jetzt));   // channel B has no writer
    ASSERT_TRUE(leser->aktualisiere(r, 0, jetzt));
    EXPECT_EQ(leser->kanal().a4, 432.0f);

    // A writer stalls half-way: the shared payload is half new, seq odd.
    r->kanal[0].seq = 3;
    r->kanal[0].a4 = 999.0f;
    // The heartbeat is still fresh, so the channel counts as alive and the reader answers with its
    // held copy from seq 2.
    EXPECT_TRUE(leser->aktualisiere(r, 0, jetzt));
    EXPECT_EQ(leser->kanal().a4, 432.0f);

    // The write completes: the reader picks it up.
    r->kanal[0].seq = 4;
    EXPECT_TRUE(leser->aktualisiere(r, 0, jetzt));
    EXPECT_EQ(leser->kanal().a4, 999.0f);

    // The writer goes away: the channel is ignored.
    EXPECT_FALSE(leser->aktualisiere(r, 0, jetzt + 1500));
    // A missing bus and a channel number beyond the last are refused before anything is
    // dereferenced.
    EXPECT_FALSE(leser->aktualisiere(nullptr, 0, jetzt));
    EXPECT_FALSE(leser->aktualisiere(r, 7, jetzt));
    delete leser;
    delete s;
    std::free(r);
}

// An export renders at the machine's pace: a block held up elsewhere for seconds
// must not make a follower drop the Maestrel, or two exports of one song differ.
TEST(Bus, OfflineBleibtEinGesehenerKanalLebendigBisErGeloeschtWird)
{
    BusRaum* r = static_cast<BusRaum*>(std::calloc(1, sizeof(BusRaum)));
    BusKanal* s = neuerKanal();
    const int64_t jetzt = 1'000'000;
    s->herzschlag = jetzt;
    busSchreiben(r->kanal[0], *s);

    struct Fall {
        int64_t spaeter;
        bool warLebendig, offline, lebt;
    } faelle[] = {
        {20'000, true, true, true},     // a long stall offline: still followed
        {20'000, true, false, false},   // live, the writer counts as gone
        {20'000, false, true, false},   // never seen live: an old heartbeat is no writer
        {100, false, true, true},       // fresh: live either way
        {-5'000, true, true, false},    // a heartbeat from the future is garbage
    };
    for (const auto& f : faelle) {
        // warLebendig carries the caller's memory of an earlier success. Offline it replaces the
        // age limit, but it does not excuse a heartbeat that lies ahead of the current time.
        const bool lebt = f.offline ? busLebendigOffline(r->kanal[0], jetzt + f.spaeter, f.warLebendig)
                                    : busLebendig(r->kanal[0], jetzt + f.spaeter);
        EXPECT_EQ(lebt, f.lebt) << f.spaeter << " " << f.warLebendig << " " << f.offline;
    }

    // The reader keeps what it saw live through the stall, and lets go once cleared.
    BusLeser* leser = new BusLeser;
    // The first success is what makes the reader remember the channel as live; the last argument
    // selects offline mode.
    ASSERT_TRUE(leser->aktualisiere(r, 0, jetzt, true));
    EXPECT_TRUE(leser->aktualisiere(r, 0, jetzt + 20'000, true));
    // A single call in live mode applies the age limit again and wipes that memory.
    EXPECT_FALSE(leser->aktualisiere(r, 0, jetzt + 20'000, false));
    EXPECT_FALSE(leser->aktualisiere(r, 0, jetzt + 20'000, true));   // dropped once: stays dropped
    // Only a fresh heartbeat brings the channel back.
    r->kanal[0].herzschlag = jetzt + 20'000;
    ASSERT_TRUE(leser->aktualisiere(r, 0, jetzt + 20'000, true));
    // Zero is how a channel is given up. It ends the following at once, although the reader saw
    // the channel alive a moment ago and is offline.
    r->kanal[0].herzschlag = 0;
    EXPECT_FALSE(leser->aktualisiere(r, 0, jetzt + 20'001, true));
    delete leser;
    delete s;
    std::free(r);
}
