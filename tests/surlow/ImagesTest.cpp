// The three-slot exchange: slot order, readers holding slots, and a reader
// racing a writer (run under ThreadSanitizer too).
#include "Images.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

namespace {

struct Wert {
    int64_t folge = 0;
    int64_t teile[64] = {}; // each folge × (k + 1): a torn copy mixes two values
};

Wert wert(int64_t n)
{
    Wert w;
    w.folge = n;
    for (int k = 0; k < 64; ++k) w.teile[k] = n * (k + 1);
    return w;
}

TEST(SurlowImages, ReadBeforeAnyPublishLeavesTheTarget)
{
    murv::Images<Wert> x;
    Wert ziel = wert(7);
    EXPECT_FALSE(x.latest(ziel));
    EXPECT_EQ(ziel.folge, 7);
    EXPECT_EQ(x.newest(), -1);
}

TEST(SurlowImages, SlotOrder)
{
    struct Fall {
        const char* name;
        int gehalten;          // slot a reader holds after the first two publishes, −1 none
        int slots[2];          // slots the next two publishes take
    };
    // After two publishes slot 1 is the newest (slots 0, 1 used).
    const Fall faelle[] = {
        {"no reader: the lowest slot other than the newest", -1, {0, 1}},
        {"a reader holds the newest slot 1", 1, {0, 2}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        murv::Images<Wert> x;
        x.publish(wert(1));
        EXPECT_EQ(x.newest(), 0);
        x.publish(wert(2));
        EXPECT_EQ(x.newest(), 1);
        if (f.gehalten >= 0) {
            ASSERT_TRUE(x.holdForTest(f.gehalten));
        }
        x.publish(wert(3));
        EXPECT_EQ(x.newest(), f.slots[0]);
        x.publish(wert(4));
        EXPECT_EQ(x.newest(), f.slots[1]);
        if (f.gehalten >= 0) x.releaseForTest(f.gehalten);
        Wert aus;
        ASSERT_TRUE(x.latest(aus));
        EXPECT_EQ(aus.folge, 4);
        for (int s = 0; s < 3; ++s) EXPECT_EQ(x.lockWord(s), 0);
    }
}

TEST(SurlowImages, BothOtherSlotsBusyDropsTheValue)
{
    murv::Images<Wert> x;
    x.publish(wert(1)); // newest 0
    ASSERT_TRUE(x.holdForTest(1));
    ASSERT_TRUE(x.holdForTest(2));
    x.publish(wert(2));
    Wert aus;
    ASSERT_TRUE(x.latest(aus));
    EXPECT_EQ(aus.folge, 1);
    x.releaseForTest(1);
    x.releaseForTest(2);
}

// A large record of which a few scattered bytes change (also in its short
// last piece): every handover of the changes alone gives the reader the
// value byte for byte, whichever older value the slot held.
TEST(SurlowImages, ChangedBytesOnlyStillHandTheWholeValue)
{
    struct Gross {
        unsigned char b[5 * 512 + 77];
    };
    auto x = std::make_unique<murv::Images<Gross>>();
    auto w = std::make_unique<Gross>();
    auto aus = std::make_unique<Gross>();
    std::memset(w->b, 0x5a, sizeof w->b);
    uint32_t z = 1;
    int gehalten = -1;
    for (int runde = 0; runde < 200; ++runde) {
        for (int k = 0; k < 1 + runde % 4; ++k) {
            z = z * 1103515245u + 12345u;
            w->b[(z >> 8) % sizeof w->b] = uint8_t(z >> 24);
        }
        if (runde % 7 == 0) w->b[sizeof w->b - 1] ^= 0xff;
        if (runde % 11 == 3) std::memset(w->b + 512, runde, 700);
        x->publishChanged(*w);
        ASSERT_TRUE(x->latest(*aus));
        ASSERT_EQ(std::memcmp(aus->b, w->b, sizeof w->b), 0) << "round " << runde;
        // a slot a reader holds meanwhile is passed over, as by publish
        if (runde == 50) {
            gehalten = (x->newest() + 1) % 3;
            EXPECT_TRUE(x->holdForTest(gehalten));
        }
        if (runde > 50 && runde <= 60) EXPECT_NE(x->newest(), gehalten);
        if (runde == 60) x->releaseForTest(gehalten);
    }
}

// Marked stretches: one whose version stays is left as the slot holds it
// (a change the writer did not mark is not seen there), one whose version
// moves is handed on, and a plain publish in between forgets the versions.
TEST(SurlowImages, MarkedStretchesAreSkippedWhileTheirVersionStays)
{
    struct Gross {
        unsigned char b[3000];
    };
    using Strecke = murv::Images<Gross>::Strecke;
    const Strecke strecken[2] = {{512, 1000}, {2000, 700}};
    struct Fall {
        const char* name;
        bool schlicht;     // a plain publish before the marked ones
        uint64_t stand[2]; // the versions of the marked publishes after the first
        bool gesehen[2];   // whether the change in each stretch reaches the reader
    };
    const Fall faelle[] = {
        {"both stay", false, {1, 1}, {false, false}},
        {"the second moves", false, {1, 2}, {false, true}},
        {"unknown versions", false, {0, 0}, {true, true}},
        {"after a plain publish", true, {1, 1}, {true, true}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        auto x = std::make_unique<murv::Images<Gross>>();
        auto w = std::make_unique<Gross>();
        auto aus = std::make_unique<Gross>();
        std::memset(w->b, 1, sizeof w->b);
        const uint64_t anfang[2] = {1, 1};
        // every slot takes the first value with its versions
        for (int k = 0; k < 3; ++k) x->publishMarked(*w, strecken, anfang);
        if (f.schlicht)
            for (int k = 0; k < 3; ++k) x->publish(*w);
        w->b[100] = 7;  // outside the stretches: always seen
        w->b[600] = 8;  // in the first
        w->b[2100] = 9; // in the second
        x->publishMarked(*w, strecken, f.stand);
        ASSERT_TRUE(x->latest(*aus));
        EXPECT_EQ(aus->b[100], 7);
        EXPECT_EQ(aus->b[600], f.gesehen[0] ? 8 : 1);
        EXPECT_EQ(aus->b[2100], f.gesehen[1] ? 9 : 1);
        EXPECT_EQ(aus->b[1800], 1);
    }
}

TEST(SurlowImages, ReaderRacingWriterNeverSeesATornValue)
{
    auto x = std::make_unique<murv::Images<Wert>>();
    std::atomic<bool> fertig{false};
    std::atomic<int64_t> gelesen{0}, zerrissen{0}, rueckwaerts{0};
    std::thread leser([&] {
        Wert w;
        int64_t letzter = 0;
        while (!fertig.load()) {
            if (!x->latest(w)) continue;
            for (int k = 0; k < 64; ++k)
                if (w.teile[k] != w.folge * (k + 1)) {
                    zerrissen.fetch_add(1);
                    break;
                }
            if (w.folge < letzter) rueckwaerts.fetch_add(1);
            letzter = w.folge;
            gelesen.fetch_add(1);
        }
    });
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int64_t n = 0;
    while (std::chrono::steady_clock::now() < ende) x->publish(wert(++n));
    fertig.store(true);
    leser.join();
    EXPECT_EQ(zerrissen.load(), 0);
    EXPECT_EQ(rueckwaerts.load(), 0);
    EXPECT_GT(gelesen.load(), 0);
    Wert aus;
    ASSERT_TRUE(x->latest(aus));
    EXPECT_EQ(aus.folge, n);
}

} // namespace
