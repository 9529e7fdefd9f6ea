// What every web-page editor shares: the theme function for the page, the
// choice of a zoom that fits the screen, the zoom-step text for the page's
// buttons, and the switch of the web view's occlusion detection.
#pragma once

#include "WebAnsicht.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qivvst {

using WebAnsicht = qivweb::WebBrowserComponent;

// The ladder an editor may take, largest first; 75 is the floor.
constexpr int kZoomLeiter[] = { 150, 125, 110, 100, 90, 80 };

WebAnsicht::Options mitQivLook(const WebAnsicht::Options& optionen);

juce::Rectangle<int> nutzflaeche(const juce::Component& k);
int huelleHoehe(const juce::Component& k, int w, int s);
int wirksameGroesse(const juce::Component& k, int z, int w, int h);
juce::String stufenJson(const juce::Component& k, int z, int w, int h);
void sendeStufen(WebAnsicht* ansicht, const juce::Component& k, int z, int w, int h, juce::String& letzter,
                 bool erzwungen);
bool setzeVerdeckungsErkennung(juce::Component* ansicht, bool an);

// The same rules for a given usable area and frame height, without a screen.
namespace zoom {
int huelle(int zusatz, int w, int s);
bool passt(juce::Rectangle<int> flaeche, int zusatz, int w, int h, int s);
int wirksam(juce::Rectangle<int> flaeche, int zusatz, int z, int w, int h);
juce::String stufen(juce::Rectangle<int> flaeche, int zusatz, int z, int w, int h);
} // namespace zoom

// The shared look file and its reading; qiv_look works on lookDatei().
juce::File lookDatei();
juce::String leseLook(const juce::File& datei);
bool schreibeLook(const juce::File& datei, const juce::String& thema);
juce::var qivLook(const juce::Array<juce::var>& argumente);

// Animation frames also come by timer: hosts that never deliver frames to a
// hidden or embedded view would otherwise freeze the page's drawing.
extern const char* const kRafSkript;

namespace webseite {
// The content type of an embedded web file, by its extension.
juce::String mimeFuer(const juce::String& pfad);
} // namespace webseite

} // namespace qivvst
