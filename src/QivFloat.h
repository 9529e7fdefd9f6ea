// Host parameter made from one engine parameter row: skewed range, whole-number
// steps and value texts. The value is kept plain (within min..max) and atomic,
// because the audio thread reads it while the host or editor writes it.
#pragma once

#include "QivTarn.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

namespace qivvst {

class QivFloat : public juce::RangedAudioParameter {
public:
    QivFloat(const qivtarn::ParamInfo& zeile, bool ganzzahlig);

    // The three conversions; also used by the state reader and the programs.
    float plain(float normalisiert) const noexcept;
    float normalisiert(float wert) const noexcept;
    float snap(float wert) const noexcept;

    float holeWert() const noexcept { return wert.load(std::memory_order_relaxed); }
    // Stores a plain value (snapped) without telling anyone.
    void setzeWertStill(float v) noexcept { wert.store(snap(v), std::memory_order_relaxed); }
    // Stores a plain value (snapped) and notifies the listeners, the host included.
    void setzeWertMelden(float v);

    float untergrenze() const noexcept { return min; }
    float obergrenze() const noexcept { return max; }
    float startwert() const noexcept { return start; }
    bool istGanz() const noexcept { return ganz; }

    float getValue() const override;
    void setValue(float n) override;
    float getDefaultValue() const override;
    juce::String getLabel() const override { return einheit; }
    int getNumSteps() const override;
    bool isDiscrete() const override { return ganz; }
    bool isBoolean() const override { return ganz && max - min == 1.0f; }
    juce::String getText(float n, int maxLaenge) const override;
    float getValueForText(const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return bereich; }

private:
    float min, max, exp, start;
    bool ganz;
    juce::String einheit;
    juce::NormalisableRange<float> bereich;
    std::atomic<float> wert;
};

// Rounds to the nearest integer, halves away from zero.
inline float rundeHalbWeg(float v) noexcept
{
    // Exact, unlike floor(v + 0.5f), which rounds 0.49999997 up and shifts
    // large odd integers.
    return std::round(v);
}

} // namespace qivvst
