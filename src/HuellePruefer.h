// What an outside controller (a shell, or a test) reads and drives of the
// host editor without a mouse. All rectangles and points are design units.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace qivvst {

class HuellePruefer {
public:
    virtual ~HuellePruefer() = default;

    // Renders off screen with the browser open or closed and reports texts
    // that leave the window, overflow or were cut, and overlaps.
    virtual juce::StringArray pruefeTexte(bool browserOffen, int* anzahl) = 0;
    virtual void setzeBrowser(bool offen) = 0;
    virtual void setzeSchiebHinweis(bool an) = 0;
    virtual void setzeBrowserFokus(bool an) = 0;
    virtual void setzeBrowserArt(int art) = 0;
    virtual bool browserOffen() const = 0;
    virtual int browserArt() const = 0;
    virtual juce::Rectangle<float> leerKartenFeld(int i) const = 0;
    virtual float massstab() const = 0;
    virtual void setzeZiehen(int karte, float x) = 0;
    virtual bool beendeZiehen() = 0;
    virtual int ziehZiel() const = 0;
    virtual bool ziehErlaubt() const = 0;
    virtual juce::Rectangle<float> kartenFeld(int i) const = 0;
    virtual int karteBei(juce::Point<float> p) = 0;
    virtual void klick(juce::Point<float> p) = 0;
    virtual bool modulDa() const = 0;
    virtual juce::Rectangle<float> kachelFeld(std::string const& id) const = 0;
    virtual int zwischenPlusAnzahl() const = 0;
    virtual juce::Rectangle<float> zwischenPlusFeld(int i) const = 0;
    virtual juce::Rectangle<float> powerKnopfFeld(int i) const = 0;
};

} // namespace qivvst
