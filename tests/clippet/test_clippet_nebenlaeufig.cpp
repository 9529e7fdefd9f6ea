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
    // Lengths run from 480 to 10560 samples, or 10 to 220 ms, so a swap often meets a read
    // position that the new file doesn't have. Odd entries are stereo tones, even ones mono
    // clicks.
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
            // Every seventh round publishes an empty slot. As 7 and 20 share no factor, each of
            // the 20 slots is emptied once in 140 rounds, also while a voice may be reading from
            // it.
            e->setzePuffer(slot, k % 7 == 3 ? nullptr : &dateien[k % dateien.size()]->p);
            if (k % 50 == 0) e->vorhoeren(int(k / 50 % 4), double(k % 100));
            if (k % 97 == 0) e->setzeSeed(k);
            ++k;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    float l[256], r[256];
    // The run is bounded by wall-clock time and not by blocks: rendering goes as fast as it can
    // and meets the loader at ever different points, even in a slow sanitizer build.
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    double spitze = 0;
    int64_t bloecke = 0;
    while (std::chrono::steady_clock::now() < ende) {
        e->rechne(l, r, 256);
        for (int i = 0; i < 256; ++i) spitze = std::max(spitze, double(std::fabs(l[i])) + std::fabs(r[i]));
        ++bloecke;
    }
    // The flag has to be set before join(), as the loader leaves its loop on nothing else.
    fertig.store(true);
    lader.join();
    EXPECT_GT(bloecke, 100);
    EXPECT_TRUE(std::isfinite(spitze));
    EXPECT_LT(spitze, 20.0);
}

// Presets, undo, state texts and display reads from a second thread while
// the audio thread renders with glides running.
TEST(ClippetNebenlaeufig, PresetsUndRueckgaengigWaehrendDesRenderns)
{
    cltest::Puffer datei(cltest::sinus(48000, 220), cltest::sinus(48000, 330));
    datei.p.name = "/proben/ton.wav";
    auto e = qivtarn::macheClippetInstrument();
    e->setzePuffer(0, &datei.p);
    e->setzeParam(e->paramIndex("g_gleiten"), 1);
    // At 960 BPM a tick is 15.625 samples, so the 1536 ticks of a glide with "g_gleiten" 2 pass in
    // 24000 samples, or about 94 blocks.
    e->setzeTransport(960, true); // fast, so that glides end within the run

    std::atomic<bool> fertig{false};
    std::thread bedien([&] {
        std::vector<float> anz(1900);
        unsigned k = 0;
        while (!fertig.load()) {
            if (k % 3 == 2)
                e->rueckgaengig();
            else
                e->ladePreset(int(k * 37 % 90));
            // Runs through 0, 1 and 2, so presets and undo take the direct path as well as the
            // gliding one, and meet glides that are still under way.
            if (k % 5 == 0) e->setzeParam(e->paramIndex("g_gleiten"), float(k % 3));
            e->anzeigeDaten(anz.data(), 1900);
            (void)e->stufe(int(k % 4));
            // Writes the engine's own state text back while other values are moving. The path
            // checked at the end has to survive each of these round trips.
            e->setzeZustand(e->zustand());
            ++k;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    float l[256], r[256];
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    double spitze = 0;
    int64_t bloecke = 0;
    while (std::chrono::steady_clock::now() < ende) {
        e->rechne(l, r, 256);
        for (int i = 0; i < 256; ++i) spitze = std::max(spitze, double(std::fabs(l[i])) + std::fabs(r[i]));
        // Stops at block 8000 and starts again at 12000, then so on in turn, so that running
        // glides are also ended by a stop.
        if (++bloecke % 4000 == 0) e->setzeTransport(960, bloecke % 8000 != 0);
    }
    fertig.store(true);
    bedien.join();
    EXPECT_GT(bloecke, 100);
    EXPECT_TRUE(std::isfinite(spitze));
    EXPECT_LT(spitze, 40.0);
    EXPECT_EQ(e->zustandPfad(0), "/proben/ton.wav");
}
