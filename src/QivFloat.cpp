/*
 * Converts one engine parameter between the host's 0..1 scale and its plain value, using a power
 * curve, clamping and optional whole-number steps. The plain value is the one stored: host writes
 * go through plain() and host reads through normalisiert(). Values from the host, the editor and
 * typed text all pass snap().
 */
#include "QivFloat.h"

#include <cmath>

namespace qivvst {

namespace {
float clamp01(float n) noexcept
{
    if (!(n > 0.0f)) return 0.0f; // NaN too
    return n < 1.0f ? n : 1.0f;
}
const char* oderLeer(const char* t) { return t != nullptr ? t : ""; }
} // namespace

QivFloat::QivFloat(const qivtarn::ParamInfo& zeile, bool ganzzahlig)
    : juce::RangedAudioParameter(juce::ParameterID(oderLeer(zeile.id), 1), juce::String::fromUTF8(oderLeer(zeile.name)),
                                 juce::AudioProcessorParameterWithIDAttributes().withLabel(
                                     juce::String::fromUTF8(oderLeer(zeile.einheit)))),
      min(zeile.min),
      max(zeile.max),
      exp(zeile.exp > 0.0f ? zeile.exp : 1.0f),
      start(zeile.start),
      ganz(ganzzahlig),
      einheit(juce::String::fromUTF8(oderLeer(zeile.einheit))),
      wert(0.0f)
{
    // A row with its range upside down would turn every conversion inside out.
    if (max < min) std::swap(min, max);
    // snap() replaces NaN with start, so start itself has to be finite before its first use there.
    start = snap(std::isfinite(start) ? start : min);
    wert.store(start);
    // The lambdas ignore the limits passed in and use the members. Equal limits are widened by 1
    // here because NormalisableRange asserts that its end lies above its start.
    bereich = juce::NormalisableRange<float>(
        min, max == min ? min + 1.0f : max,
        [this](float, float, float n) { return plain(n); },
        [this](float, float, float v) { return normalisiert(v); },
        [this](float, float, float v) { return snap(v); });
}

float QivFloat::plain(float n) const noexcept
{
    // With min 20, max 20000 and exp 2, n = 0.5 gives 20 + 19980 * 0.25 = 5015, and normalisiert()
    // turns 5015 back into 0.5.
    float v = min + (max - min) * std::pow(clamp01(n), exp);
    return snap(v);
}

float QivFloat::normalisiert(float v) const noexcept
{
    // A range of zero width would divide by zero below.
    if (!(max > min)) return 0.0f;
    return std::pow(clamp01((v - min) / (max - min)), 1.0f / exp);
}

float QivFloat::snap(float v) const noexcept
{
    if (std::isnan(v)) v = start;
    v = v < min ? min : (v > max ? max : v);
    return ganz ? rundeHalbWeg(v) : v;
}

void QivFloat::setzeWertMelden(float v)
{
    // Stored before the message goes out, so a listener that reads back gets the new value.
    setzeWertStill(v);
    sendValueChangedMessageToListeners(normalisiert(holeWert()));
}

float QivFloat::getValue() const { return normalisiert(holeWert()); }
void QivFloat::setValue(float n) { wert.store(plain(n), std::memory_order_relaxed); }
float QivFloat::getDefaultValue() const { return normalisiert(start); }

int QivFloat::getNumSteps() const
{
    // Both ends count: a range of 0..3 has 4 steps.
    if (ganz) return int(max - min) + 1;
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

juce::String QivFloat::getText(float n, int) const
{
    const float v = plain(n);
    if (ganz) return juce::String(int(v));
    return juce::String(v, std::fabs(v) >= 100.0f ? 1 : 2);
}

float QivFloat::getValueForText(const juce::String& text) const
{
    return normalisiert(snap(text.getFloatValue()));
}

} // namespace qivvst
