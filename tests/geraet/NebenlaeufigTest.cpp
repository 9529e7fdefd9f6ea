// The message thread changes parameters, programs and state while the audio
// thread renders: run under ThreadSanitizer.
#include "QivProcessor.h"
#include "QivZustand.h"
#include "TestKerne.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <thread>

// Works one processor from two threads so that ThreadSanitizer can see unsynchronised access. The
// audio thread renders without pause, with a note-on every fourth block and its note-off two
// blocks later. Meanwhile the test thread switches programs, sets values, and saves and restores
// state 300 times. Once the audio thread has ended, a last saved state must still be readable.
TEST(GeraetNebenlaeufig, ZustandUndProgrammeWaehrendDesRenderns)
{
    // The device maps the shared bus when prepared: a private one for this run.
    const std::string bus = "/qivtest_nebenlaeufig_" + std::to_string(::getpid());
    ::setenv("QIVVST_BUS_NAME", bus.c_str(), 1);
    // Declared before the processor, so it is destroyed after it.
    juce::ScopedJuceInitialiser_GUI juce;
    qivvst::QivProcessor p({ &qivtest::macheTestFolger, "testfolger", "Testfolger", true });
    p.prepareToPlay(48000.0, 256);
    juce::MemoryBlock block;
    p.getStateInformation(block);

    std::atomic<bool> fertig { false };
    std::thread audio([&] {
        juce::AudioBuffer<float> b(2, 256);
        juce::MidiBuffer m;
        int n = 0;
        while (!fertig.load()) {
            m.clear();
            if (n % 4 == 0) m.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 10);
            if (n % 4 == 2) m.addEvent(juce::MidiMessage::noteOff(1, 60), 20);
            p.processBlock(b, m);
            ++n;
        }
    });
    std::vector<float> scope(512);
    for (int i = 0; i < 300; ++i) {
        p.setCurrentProgram(i % 4);
        p.setzeRohWert(1, float(i % 10) / 10.0f, true);
        p.setzeRootWert(i % 12);
        // NaN in every third round, so that a non-finite modulation is also set during rendering.
        p.setzeModulation(0, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : float(i % 7) / 7.0f);
        (void) p.busFolgt();
        (void) p.busAkkordAnzahl();
        (void) p.getLatencySamples();
        p.setStateInformation(block.getData(), int(block.getSize()));
        juce::MemoryBlock neu;
        p.getStateInformation(neu);
        p.scopeLesen(scope.data(), nullptr, 512);
        (void) p.pegel();
    }
    fertig.store(true);
    // The thread uses p and fertig by reference, so it must have ended before the final save and
    // before either goes out of scope.
    audio.join();
    juce::MemoryBlock ende;
    p.getStateInformation(ende);
    qivvst::zustand::Block b;
    EXPECT_EQ(qivvst::zustand::lies(ende.getData(), ende.getSize(), b), qivvst::zustand::Ergebnis::Gelesen);
    ::shm_unlink(bus.c_str());
}
