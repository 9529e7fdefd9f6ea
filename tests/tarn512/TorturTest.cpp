// The chain changed, switched and saved on one thread while the audio thread
// renders and another thread automates the host parameters.
#include "PanthalProcessor.h"
#include "PruefGeraete.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using qivvst::PanthalProcessor;

// The main thread edits the chain for three seconds while the other two threads run. The seeds are
// fixed, so each thread draws the same numbers in each run, but how the threads interleave
// differs.
TEST(Tortur, KetteAendernWaehrendAudioUndAutomation)
{
    PanthalProcessor h(true, &pruef::tafel);
    h.prepareToPlay(48000.0, 64);
    const char* ids[] = { "pmidi", "pinst", "pfx", "plat", "pverb", "pseq", "pbegl", "pein", "pmod" };
    std::atomic<bool> ende { false };
    std::atomic<long> bloecke { 0 }, gesetzt { 0 };

    std::thread audio([&] {
        juce::AudioBuffer<float> a(2, 64);
        juce::MidiBuffer m;
        std::minstd_rand zufall(7);
        while (!ende) {
            m.clear();
            const int note = 40 + (int)(zufall() % 40);
            if (zufall() % 2) m.addEvent(juce::MidiMessage::noteOn(1 + (int)(zufall() % 16), note, (juce::uint8)90), (int)(zufall() % 64));
            else m.addEvent(juce::MidiMessage::noteOff(1, note, (juce::uint8)0), (int)(zufall() % 64));
            h.processBlock(a, m);
            // A failed ASSERT returns from this lambda only. The audio thread then ends early, and
            // the main thread still reaches its joins.
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 64; ++k) ASSERT_TRUE(std::isfinite(a.getSample(c, k)));
            ++bloecke;
        }
    });
    std::thread automation([&] {
        std::minstd_rand zufall(11);
        const auto& p = h.getParameters();
        while (!ende) {
            p[(int)(zufall() % (unsigned)p.size())]->setValueNotifyingHost((float)(zufall() % 1000) / 1000.0f);
            ++gesetzt;
            std::this_thread::yield();
        }
    });

    std::vector<juce::MemoryBlock> gespeichert;
    std::minstd_rand zufall(3);
    const auto ende0 = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < ende0) {
        const int n = h.anzahl();
        switch (zufall() % 6) {
        case 0:
        // The position runs from -1 to 7, where -1 appends. It is drawn without regard to the
        // current length, so it may lie past the end, and the chain may already be full.
        case 1: h.fuegeEin(ids[zufall() % 9], (int)(zufall() % 9) - 1); break;
        case 2: if (n > 0) h.entferne((int)(zufall() % (unsigned)n)); break;
        // Both places lie inside the chain but may be equal, so moving a device onto itself is
        // covered too.
        case 3: if (n > 1) h.verschiebe((int)(zufall() % (unsigned)n), (int)(zufall() % (unsigned)n)); break;
        case 4: if (n > 0) h.setzeAus((int)(zufall() % (unsigned)n), zufall() % 2 == 0); break;
        case 5:
            // Forty states are enough; the cap bounds the restore loop at the end, which builds a
            // new host for each one.
            if (gespeichert.size() < 40) {
                gespeichert.emplace_back();
                h.getStateInformation(gespeichert.back());
            }
            break;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    // Has to come before the joins, because both loops run until they see the flag.
    ende = true;
    audio.join();
    automation.join();
    EXPECT_GT(bloecke.load(), 100);
    EXPECT_GT(gesetzt.load(), 100);
    // With nothing saved, the loop below would pass without checking anything.
    ASSERT_FALSE(gespeichert.empty());

    // Every state saved on the way restores to the same chain.
    for (const auto& z : gespeichert) {
        PanthalProcessor neu(true, &pruef::tafel);
        neu.setStateInformation(z.getData(), (int)z.getSize());
        juce::MemoryBlock wieder;
        neu.getStateInformation(wieder);
        EXPECT_EQ(wieder, z);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

TEST(Tortur, AenderungsRufWirdGesetztWaehrendDieKetteMeldet)
{
    PanthalProcessor h(true, &pruef::tafel);
    std::atomic<bool> ende { false };
    std::atomic<int> gerufen { 0 };
    std::thread editor([&] {
        while (!ende) {
            {
                // A std::function must not be assigned while another thread is calling it, so
                // setting and clearing both hold the lock. Each round ends with the clear, which
                // leaves the callback empty once this thread is joined.
                std::lock_guard<std::mutex> l(h.aenderungSperre());
                h.beiAenderung = [&] { ++gerufen; };
            }
            std::lock_guard<std::mutex> l(h.aenderungSperre());
            h.beiAenderung = nullptr;
        }
    });
    // Changes go on until the callback was seen from the chain's thread a
    // few times (it is set only half of the time), at least 300 rounds.
    std::thread arbeiter([&] {
        const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Runs 300 rounds in any case and goes on after that only while fewer than 20 calls were
        // seen, for at most 20 seconds from the start.
        for (int k = 0; k < 300 || (gerufen.load() < 20 && std::chrono::steady_clock::now() < bis); ++k) {
            h.fuegeEin("pfx", -1);
            h.setzeAus(0, k % 2 == 0);
            h.verschiebe(0, h.anzahl() - 1);
            // Rounds one to four grow the chain to four devices. From the fifth on, one is added
            // and one removed, so it ends at four, as checked below.
            if (h.anzahl() > 4) h.entferne(0);
        }
    });
    arbeiter.join();
    ende = true;
    editor.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_GE(gerufen.load(), 20);
    EXPECT_EQ(h.anzahl(), 4);
    // Cleared for good: no further call.
    const int vorher = gerufen.load();
    h.setzeAus(0, true);
    h.entferne(0);
    EXPECT_EQ(gerufen.load(), vorher);
}
