// Shared by the Dulvar device and chain tests.
#pragma once

#include "PlattenAnalyse.h"
#include "QivProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace dkette {

// The device that the table's "dulvar" row builds.
std::unique_ptr<qivvst::QivProcessor> neuesGeraet();

// The state block of a fresh device after `anpassen`.
std::vector<uint8_t> geraeteZustand(const std::function<void(qivvst::QivProcessor&)>& anpassen);

// Sets the device's parameter `id` to its plain value.
void setze(qivvst::QivProcessor& p, const char* id, float wert);

// Lowest spectral peak of the left channel in [von, bis) seconds.
inline double tiefsteSpitze(const juce::AudioBuffer<float>& a, double rate, double von, double bis, double hi)
{
    std::vector<float> x(a.getReadPointer(0), a.getReadPointer(0) + a.getNumSamples());
    return plattentest::tiefsteSpitze(x, size_t(von * rate), std::min(x.size(), size_t(bis * rate)), 25, hi, rate);
}

} // namespace dkette
