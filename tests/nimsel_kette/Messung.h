// Shared fixture of the Nimsel chain tests: a private bus the test writes as
// the Maestrel would, pitch measurement at any rate, device blocks.
#pragma once

#include "../gemeinsam/Tonhoehe.h"
#include "Bus.h"
#include "QivProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace nkette {

// Channel A of the test's own bus; null when shared memory is unavailable.
qivvst::BusRaum* bus();
// A live channel A with this reference pitch, or (0) a channel without writer.
void busSchreiben(float a4);
// Renews the heartbeat of a live channel; called before every block.
void busAuffrischen();

// Pitch of the left channel from 0.25 s on, searched within 15 % of the target.
inline double tonhoehe(const juce::AudioBuffer<float>& a, double rate, double ziel)
{
    const int von = int(rate / 4);
    std::vector<float> x(a.getReadPointer(0) + von, a.getReadPointer(0) + a.getNumSamples());
    return spitze(x, ziel * 0.85, ziel * 1.15, rate);
}

// The state block of a Nimsel device built by the table row, after `anpassen`.
std::vector<uint8_t> geraeteZustand(const std::function<void(qivvst::QivProcessor&)>& anpassen);

} // namespace nkette
