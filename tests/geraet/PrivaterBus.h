// Test environment for device tests: JUCE initialised, and a private shared
// bus per run, since following devices map the bus when prepared.
#pragma once

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace geraettest {

class JuceUmgebung : public ::testing::Environment {
public:
    void SetUp() override
    {
        ::setenv("QIVVST_BUS_NAME", bus.c_str(), 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juce.reset();
        ::shm_unlink(bus.c_str());
    }
    const std::string bus = "/qivtest_geraet_" + std::to_string(::getpid());
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

} // namespace geraettest
