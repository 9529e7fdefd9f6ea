// The audio thread's side of the Zephal kernel allocates nothing while the
// script it ships with starts and ends notes: parameters, transport, key and
// follow calls, the silent render and the note ring, block after block in
// real time.
#include "Allokzaehler.h"
#include "dev_zephal_intern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

TEST(ZephalAllok, AudioSeiteOhneAllokationWaehrendDasSkriptSpielt)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocations are not seen in this build";
    qivvst::K_zephal k;
    const auto bereit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!k.laeuft() && std::chrono::steady_clock::now() < bereit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(k.laeuft()) << "the device script never started";

    constexpr int kBlock = 256;
    float l[kBlock], r[kBlock];
    qivvst::Kern::MidiOut m[256];
    const float moll[7] = { 0, 200, 300, 500, 700, 800, 1000 };
    double ppq = 0.0;
    auto block = [&](int b) {
        k.setzeParam(12, float(120 + b % 40));
        // Start and stop in turn: every run begins and ends a note.
        k.setzeTransport4((b / 25) % 2 == 0, 120.0, ppq, 4.0);
        if (b % 40 == 0) k.setzeTonart(57, moll, 7, 1200.0f, 440.0);
        if (b % 150 == 75) k.setzeFolge(true, 0, 0);
        k.rechne(l, r, kBlock);
        ppq += kBlock / 48000.0 * 2.0;
        int an = 0;
        const int n = k.holeMidi(m, 256);
        for (int i = 0; i < n; ++i) an += (m[i].status & 0xe0) == 0x80;
        return an;
    };
    for (int b = 0; b < 8; ++b) block(b);
    int noten = 0;
    std::size_t allok = 0;
    std::string bericht;
    {
        qiv::allokzaehler::Zaehlung z;
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < 375; ++b) { // 2 s
            noten += block(b);
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t((b + 1) * kBlock * 1e6 / 48000.0)));
        }
        allok = z.anzahl();
        if (allok != 0) bericht = z.bericht();
    }
    EXPECT_EQ(allok, 0u) << bericht;
    EXPECT_GE(noten, 10) << "the script's notes must have come through while counting";
}

} // namespace
