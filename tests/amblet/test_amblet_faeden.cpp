// The engine's threads: one works (commands, transport, scripts), one takes
// the notes out of the ring, and one reports the transport, stops and queues
// commands, all at once.
#include "Fixtur.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using qivtarn::Amblet;
using qivtarn::Note;
using qivtarn::Takt;

// Lets three threads use one engine and checks that no note is left sounding. The worker moves the
// clock and publishes each finished bound in stand, the consumer fetches notes up to it, and the
// main thread sends reports, stops and commands. At the end the threads are stopped in that order,
// so the last note-offs still reach the consumer.
TEST(AmbletFaeden, RingAndReportAcrossThreads)
{
    ambletfixtur::MitFixtur f;
    Amblet a;
    ASSERT_EQ(a.spurAnlegen(-1), 0);
    a.rechneBis(0);
    a.rufe(0, "tu", {"akkord = 1"});
    a.start(0);

    std::atomic<int64_t> stand{0};
    std::atomic<bool> ende{false};
    std::atomic<bool> arbeitFertig{false};
    std::thread arbeit([&] {
        int64_t t = 0;
        while (!ende.load()) {
            // 480 samples are 10 ms; stand follows the work, so the consumer never asks past a
            // finished bound.
            t += 480;
            a.rechneBis(t);
            stand.store(t);
        }
        // Works on after the end flag, so that the final report and stop are carried out.
        for (int i = 0; i < 4; ++i) {
            t += 480;
            a.rechneBis(t);
            stand.store(t);
        }
        arbeitFertig.store(true);
    });

    // The consumer keeps, per pitch, whether its last record was a note-on.
    bool klingt[128] = {};
    // Plain variables are enough: the consumer alone writes them, and they are read after its
    // join.
    int64_t an = 0, aus = 0;
    std::atomic<bool> holerEnde{false};
    std::thread holer([&] {
        Note n[64];
        auto hole = [&] {
            int k;
            while ((k = a.hole(0, stand.load() + 1, n, 64)) > 0)
                for (int i = 0; i < k; ++i) {
                    klingt[n[i].hoehe] = n[i].art == Note::An;
                    (n[i].art == Note::An ? an : aus) += 1;
                }
        };
        while (!holerEnde.load()) {
            hole();
            std::this_thread::yield();
        }
        // Fetches what the worker wrote after the last round.
        hole();
    });

    Takt k;
    for (int i = 0; i < 400; ++i) {
        k.laeuft = i % 40 < 30;
        k.tempo = 100 + i % 7 * 20;
        k.position = stand.load();
        a.taktMelden(k);
        if (i % 97 == 0)
            a.stopp();
        if (i % 50 == 0)
            a.start(stand.load());
        a.setzeParam(0, "g_bend", i % 13);
        // Velocity 0 means note-off, so this can add offs but no ons; aus is therefore compared
        // with at least.
        a.midiEin(0, 0x90, 40 + i % 5, 0);
        a.busEin("puls " + std::to_string(i));
        (void)a.statistik();
        (void)a.paramWert(0, "g_bend");
        (void)a.busAus();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    k.laeuft = false;
    a.taktMelden(k);
    a.stopp();
    // The worker must be joined before holerEnde is set, or its last notes could stay in the ring.
    ende.store(true);
    arbeit.join();
    holerEnde.store(true);
    holer.join();

    EXPECT_GT(an, 0);
    EXPECT_GE(aus, an);
    for (int p = 0; p < 128; ++p)
        EXPECT_FALSE(klingt[p]) << p;
    EXPECT_EQ(a.statistik().jsFehler, 0);
    EXPECT_EQ(a.statistik().ueberlauf, 0);
}
