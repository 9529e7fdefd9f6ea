// The audio thread's side of the Zirkov Notes kernel allocates nothing while
// its script turns a drum circle's hits into notes: parameters, transport,
// key and follow calls, the silent render and the note ring, block after block
// in real time.
#include "Allokzaehler.h"
#include "dev_zirkovnotes.h"
#include "dev_zirkovnotes_intern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

TEST(ZirkovNotesAllok, AudioSeiteOhneAllokationWaehrendNotenKommen)
{
    // Without working counting the test would see 0 allocations whatever the kernel does, so it is
    // skipped and does not pass by default.
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocations are not seen in this build";
    auto hub = std::make_shared<qivvst::SchlagHub>();
    std::unique_ptr<qivvst::K_zirkovnotes> k;
    {
        // The kernel is made while h publishes the hub, which is how the hits sent below reach it.
        qivvst::HubVeroeffentlichung h(hub, nullptr);
        k.reset(static_cast<qivvst::K_zirkovnotes*>(qivvst::macheKern_zirkovnotes().release()));
    }
    const auto bereit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string anzeige;
    while (anzeige.find("\"neuMelodie\"") == std::string::npos && std::chrono::steady_clock::now() < bereit) {
        anzeige += k->hole(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(anzeige.find("\"neuMelodie\""), std::string::npos) << "the script never got ready";

    std::atomic<bool> fertig { false };
    std::thread zirkov([&] {
        for (int i = 0; !fertig.load(); ++i) {
            hub->sende({ "schlag", "123", "0", std::to_string(i % 4), "100", std::to_string((i * 37) % 360), "0",
                         "500" });
            std::this_thread::sleep_for(std::chrono::milliseconds(6));
        }
    });

    constexpr int kBlock = 256;
    float l[kBlock], r[kBlock];
    qivvst::Kern::MidiOut m[256];
    const float dur[7] = { 0, 200, 400, 500, 700, 900, 1100 };
    double ppq = 0.0;
    // One audio callback, returning its number of note-ons. Parameter 2 alternates and parameter 3
    // walks through 100 to 149, so each block brings real changes.
    auto block = [&](int b) {
        k->setzeParam(2, b % 2 ? 90.0f : 100.0f);
        k->setzeParam(3, float(100 + b % 50));
        k->setzeTransport4(true, 120.0, ppq, 4.0);
        if (b % 40 == 0) k->setzeTonart(62, dur, 7, 1200.0f, 440.0);
        if (b % 150 == 75) k->setzeFolge(true, 0, 0);
        k->rechne(l, r, kBlock);
        // At 120 BPM two quarters pass per second, so a block of 256 frames moves the position by
        // about 0.0107.
        ppq += kBlock / 48000.0 * 2.0;
        int an = 0;
        const int n = k->holeMidi(m, 256);
        for (int i = 0; i < n; ++i) an += m[i].status == 0x90;
        return an;
    };
    // Eight blocks run uncounted first, including the first key call at b = 0.
    for (int b = 0; b < 8; ++b) block(b);
    int noten = 0;
    std::size_t allok = 0;
    std::string bericht;
    {
        qiv::allokzaehler::Zaehlung z;
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < 300; ++b) { // 1.6 s
            noten += block(b);
            // Deadlines are reckoned from start, so the time spent in a block does not add up to
            // drift.
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t((b + 1) * kBlock * 1e6 / 48000.0)));
        }
        allok = z.anzahl();
        // The count is read before the report is built, since building a string can allocate too.
        if (allok != 0) bericht = z.bericht();
    }
    fertig.store(true);
    zirkov.join();
    EXPECT_EQ(allok, 0u) << bericht;
    // A hit every 6 ms for 1.6 s is at most about 266 hits, so 20 leaves a slow machine ample
    // room.
    EXPECT_GT(noten, 20) << "the hits must have become notes while counting";
}

} // namespace
