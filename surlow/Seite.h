// What the Surlow page reads of the device: the page description, the pieces
// of the display snapshot built from one runtime picture, and the voice-shape
// preview with its cache. JSON values through juce::var; floats are widened
// to doubles exactly, so the page sees the very number the engine holds.
#pragma once

#include "Parameter.h"
#include "Runtime.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <type_traits>

namespace murv::seite {

using Liste = juce::Array<juce::var>;

// One property of an object, in the order the calls come.
template <typename T>
void prop(juce::var& o, const char* key, T v)
{
    if constexpr (std::is_same_v<T, float>)
        o.getDynamicObject()->setProperty(key, static_cast<double>(v));
    else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, long long>)
        o.getDynamicObject()->setProperty(key, static_cast<juce::int64>(v));
    else if constexpr (std::is_same_v<T, Liste>)
        o.getDynamicObject()->setProperty(key, juce::var(std::move(v)));
    else
        o.getDynamicObject()->setProperty(key, juce::var(v));
}

inline juce::var objekt() { return juce::var(new juce::DynamicObject()); }

// A float as the page receives it: widened, never rounded.
inline juce::var zahl(float f) { return juce::var(static_cast<double>(f)); }

juce::var parameterBeschreibung(const Spec& s);

// The editor layout the processor keeps.
struct Layout {
    int focus = 0;
    int page = 0;
    int size = 100;
    bool reduced = false;
    bool expert = false;
};
// The whole page description: categories, descriptors, tools, programs, layout.
juce::var beschreibung(const Layout& l);
void layoutSetzen(juce::var& o, const Layout& l);
// Each kind's tools without the empty places, in kind order.
juce::var werkzeugTabelle();
// The tool the page shows: the stored one when the kind offers it, else the
// kind's first. The kind is the motion-mode value, truncated and clamped.
int werkzeug(float motionMode, int gespeichert);

// What a world object takes from the processor rather than the runtime.
struct WeltWahl {
    float motionMode = 0.0f;
    float sourceType = 0.0f;
    int tool = 0;
    int lineHandle = 0;
    int selected = -1;
    int collector = 0;
    int ccx = 16;
    int ccy = 17;
    const juce::var* form = nullptr;   // the shape preview, when the page shows it
    const juce::var* welle = nullptr;  // the sample's peaks, for the Sampler
};

// The world object of system s.
juce::var weltObjekt(const Runtime& r, int s, const WeltWahl& wahl);
// The lattice as bytes 0..255, Base64, for the kinds that draw one; the
// column count goes to breite. Non-finite cells give 0.
juce::String gitter(const World& w, int& breite);
bool hatGitter(int kind);
// The note log in ring order, empty places skipped.
juce::var ereignisse(const Runtime& r);
// The trigger line: live ends from the runtime, the others from the parameters.
juce::var segment(const Runtime& r, const float parameter[4]);

// The 22 sound-source controls of a system block start here (relative row).
constexpr int kFormErste = 39;
constexpr int kFormWerte = 22;

// A modal resonator's frequency as a multiple of f at 48000 Hz, from its
// coefficients: x = a1 / (2 √−a2) clamped to −1..1, θ = arccos x.
float modus(float a1, float a2, double f);

// One offline voice with the given source type and controls, on program 0's
// other values: {"left", "right", "modes"}.
juce::var formRendern(int sourceType, const float* werte);

} // namespace murv::seite
