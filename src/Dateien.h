// File helpers shared by many devices: the family support folder, hex text of
// float vectors, audio files decoded and converted to 48000 Hz, the built-in
// test sound and the licence notices. None of this is for the audio thread.
#pragma once

#include "QivTarn.h"
#include "WebDateien.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace qivvst {

// "QIV" in the user's application-data folder ($XDG_CONFIG_HOME, default ~/.config
// on Linux). Neither created nor checked.
std::string supportOrdner();

// Each float's bit pattern as 8 lower-case hex digits, most significant first.
std::string hexAus(std::vector<float> const& werte);

// Decodes text into the floats werte already holds (never resizes). False for a
// wrong length or any character other than 0-9 and a-f; werte is then unchanged.
bool hexEin(std::string const& text, std::vector<float>& werte);

// The licence notices of the outside components, data and fonts of this build.
juce::String thirdPartyNotices();

// An audio file decoded completely and converted to 48000 Hz.
class GeladeneDatei {
public:
    static constexpr double kZielRate = 48000.0;
    static constexpr int64_t kMaxFrames = int64_t(1) << 28;
    // Sample rates outside this range are header damage, not audio.
    static constexpr double kMinRate = 1000.0;
    static constexpr double kMaxRate = 768000.0;

    GeladeneDatei() = default;
    ~GeladeneDatei() = default;
    GeladeneDatei(const GeladeneDatei&) = delete;
    GeladeneDatei& operator=(const GeladeneDatei&) = delete;

    // Loads an absolute UTF-8 path. On false the object keeps its previous content
    // and fehler() says why.
    bool laden(std::string const& pfad, bool mono);

    // Six seconds of a fixed harmonic test tone at 48000 Hz, mono, peak 0.7.
    void eingebaut();

    const std::string& fehler() const { return letzterFehler; }

    std::vector<float> links;     // left, or the mono mix
    std::vector<float> rechts;    // right; empty when loaded as mono and for the built-in sound
    qivtarn::AudioPuffer puffer{nullptr, nullptr, 0, 0, 0.0, nullptr}; // what engines see
    std::string pfad;

private:
    void setzePuffer(int kanaele, double rate);
    std::string letzterFehler;
};

} // namespace qivvst
