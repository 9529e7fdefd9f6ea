// Buffers published every millisecond from a loader-like thread while the
// audio thread renders: clean under both sanitizers.
#include "Pruefling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(ClippetNebenlaeufig, VeroeffentlichenWaehrendDesRenderns)
{
    // Small files of different lengths, mono and stereo; they outlive the engine.
    std::vector<std::unique_ptr<cltest::Puffer>> dateien;
    for (int i = 0; i < 8; ++i) {
        const int64_t n = 480 * (1 + 3 * i);
        if (i % 2)
            dateien.push_back(std::make_unique<cltest::Puffer>(cltest::sinus(n, 100 + 50 * i), cltest::sinus(n, 90)));
        else
            dateien.push_back(std::make_unique<cltest::Puffer>(cltest::klicks(n, {0, n / 2})));
    }
    auto e = qivtarn::macheClippetInstrument();
    auto setze = [&](const std::string& id, float v) { e->setzeParam(e->paramIndex(id.c_str()), v); };
    setze("a1_mode", 1);
    setze("a1_mute", 0);
    setze("a1_gdens", 100);
    setze("a2_mute", 0);
    setze("g_teiler", 3);
    e->setzeTransport(120, true);

    std::atomic<bool> fertig{false};
    std::thread lader([&] {
        unsigned k = 0;
        while (!fertig.load()) {
            const int slot = int(k % 20);
            e->setzePuffer(slot, k % 7 == 3 ? nullptr : &dateien[k % dateien.size()]->p);
            if (k % 50 == 0) e->vorhoeren(int(k / 50 % 4), double(k % 100));
            if (k % 97 == 0) e->setzeSeed(k);
            ++k;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    float l[256], r[256];
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    double spitze = 0;
    int64_t bloecke = 0;
    while (std::chrono::steady_clock::now() < ende) {
        e->rechne(l, r, 256);
        for (int i = 0; i < 256; ++i) spitze = std::max(spitze, double(std::fabs(l[i])) + std::fabs(r[i]));
        ++bloecke;
    }
    fertig.store(true);
    lader.join();
    EXPECT_GT(bloecke, 100);
    EXPECT_TRUE(std::isfinite(spitze));
    EXPECT_LT(spitze, 20.0);
}
