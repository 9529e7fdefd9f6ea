// The test process's main thread becomes JUCE's message thread.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace {

struct JuceUmgebung : ::testing::Environment {
    void SetUp() override { init = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override
    {
        // Runs messages still queued for up to 20 ms, because the message manager goes with the
        // initialiser.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        init.reset();
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};

// GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const umgebung = ::testing::AddGlobalTestEnvironment(new JuceUmgebung);

} // namespace
