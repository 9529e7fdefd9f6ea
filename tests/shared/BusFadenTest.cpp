// The sequence lock between two threads of one process, where ThreadSanitizer
// sees both sides: a reader never accepts a torn channel, and no access of the
// payload races with the writer.
#include "Bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

using namespace qivvst;

namespace {

// Payload words after the counter depend on n; the last one is their checksum.
void fuelle(BusKanal& k, uint32_t n)
{
    auto* w = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(&k) + 8);
    const size_t anzahl = (sizeof(BusKanal) - 8) / 4;
    uint32_t summe = 0;
    for (size_t i = 0; i + 1 < anzahl; ++i) {
        w[i] = n * 2654435761u + static_cast<uint32_t>(i) * 40503u;
        summe = summe * 31u + w[i];
    }
    w[anzahl - 1] = summe;
}

bool heil(const BusKanal& k)
{
    auto* w = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(&k) + 8);
    const size_t anzahl = (sizeof(BusKanal) - 8) / 4;
    uint32_t summe = 0;
    for (size_t i = 0; i + 1 < anzahl; ++i)
        summe = summe * 31u + w[i];
    return w[anzahl - 1] == summe;
}

} // namespace

TEST(BusFaeden, LeserUndSchreiberInEinemProzess)
{
    const std::string name = "/qivtest_faden_" + std::to_string(::getpid());
    ::shm_unlink(name.c_str());
    BusRaum* r = busAbbilden(name.c_str());
    ASSERT_NE(r, nullptr);

    std::atomic<bool> fertig{false};
    std::thread schreiber([&] {
        auto* k = new BusKanal;
        std::memset(static_cast<void*>(k), 0, sizeof *k);
        for (uint32_t n = 1; n <= 4000; ++n) {
            fuelle(*k, n);
            busSchreiben(r->kanal[3], *k);
        }
        delete k;
        fertig.store(true, std::memory_order_release);
    });

    auto* p = new BusKanal;
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    long gut = 0, zerrissen = 0, zaehlerFalsch = 0;
    int32_t l = 0;
    bool zuletzt = false;
    while (!zuletzt) {
        zuletzt = fertig.load(std::memory_order_acquire);
        if (busLesen(r->kanal[3], *p, l)) {
            ++gut;
            zerrissen += !heil(*p);
            zaehlerFalsch += p->schreibZaehler != l / 2;
        }
    }
    schreiber.join();
    EXPECT_EQ(zerrissen, 0);
    EXPECT_EQ(zaehlerFalsch, 0);
    EXPECT_GT(gut, 0);
    // After the writer is done the channel reads whole, with the last write's counter.
    ASSERT_TRUE(busLesen(r->kanal[3], *p, l));
    EXPECT_EQ(p->schreibZaehler, 4000);
    EXPECT_EQ(l, 8000);
    delete p;
    busFreigeben(r);
    ::shm_unlink(name.c_str());
}
