// The native editor of the tarn512 host: the chain strip, the device
// browser, the start screen and the embedded editor of the active device.
#pragma once

#include "Geraete.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace qivvst {

class PanthalProcessor;

// The host editor for p; the caller owns it.
juce::AudioProcessorEditor* machePanthalEditor(PanthalProcessor& p);

// Devices that never get a browser tile (they come in through other devices
// or restored chains).
bool modulVersteckt(std::string const& id);

// The display height (logical pixels) the browser limit uses: > 0 fixes it,
// 0 means no display is known, < 0 asks the desktop (the default).
void setzeAnzeigeHoehe(int logischePixel);

namespace t512 {

inline const juce::Colour kGrund { 0xff120c07 };
inline const juce::Colour kKarte { 0xff1c140e };
inline const juce::Colour kCreme { 0xfff8eace };
inline const juce::Colour kPink { 0xffff21b6 };
inline const juce::Colour kLime { 0xffa1f400 };
inline const juce::Colour kCyan { 0xff00dffd };
inline const juce::Colour kRot { 0xffff001d };
inline const juce::Colour kTinte { 0xff060606 };
inline const juce::Colour kKlebeband { 0xbffde484 };

constexpr float kWinkel[5] = { -1.5f, 1.0f, -0.5f, 2.0f, -2.0f };

juce::Colour kachelFarbe(int i);

enum Sch { anton = 0, groteskMittel = 1, groteskFett = 2, elite = 3 };

// The embedded typefaces, made once and shared by every editor of the process.
class Schriften {
public:
    Schriften();
    juce::Font font(int stil, float hoehe, float tracking) const;
    bool hat(int stil) const { return stil >= 0 && stil < 4 && typen[stil] != nullptr; }

private:
    juce::Typeface::Ptr typen[4];
};

// Width of the text laid out on one line.
float breite(const juce::Font& f, const juce::String& text);

// Stained-wood background of width x height pixels.
juce::Image beizenwand(int breitePx, int hoehePx, float massstab);

// Bars for MIDI devices, a sine for instruments, a knob for effects.
void artZeichen(juce::Graphics& g, int art, juce::Rectangle<float> feld, juce::Colour farbe);

// Display name and colour of a device on cards and tiles.
juce::String anzeige(const std::string& id, ModulTafel tafel = &modulListe);
juce::Colour modulFarbe(const std::string& id, ModulTafel tafel = &modulListe);

} // namespace t512
} // namespace qivvst
