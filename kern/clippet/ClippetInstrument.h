// The Clippet four-zone, step-sequenced sample player engine.
#pragma once

#include "QivTarn.h"

#include <memory>
#include <string>

namespace qivtarn {

class ClippetInstrument : public Instrument {
public:
    virtual int anzahlPresets() const = 0;
    // German name, English name, German and English description of row i.
    virtual const char* const* preset(int i) const = 0;
    virtual void ladePreset(int i) = 0;
    virtual void rueckgaengig() = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* paramEnum(int i) const = 0;
    virtual void setzeEinSpur(bool an) = 0;
    // Root in semitones; cents of the steps from the root, the period last.
    virtual void setzeSkala(int grundton, const float* cents, int n) = 0;
    virtual void setzeBend(double halbtoene) = 0;
    virtual void vorhoeren(int bereich, double position) = 0;
    virtual std::string zustand() const = 0;
    virtual void setzeZustand(const std::string& text) = 0;
    virtual const std::string& zustandPfad(int slot) const = 0;
    virtual void setzeAuswahlStufe(int bereich, int stufe) = 0;
    virtual int stufe(int bereich) const = 0;
    virtual void setzeSeed(unsigned seed) = 0;
    // Event lane: {tick, zone, type, five values, sample clock} per event.
    virtual void setzeEreignisSpur(bool an) = 0;
    virtual int leseEreignisse(double* ziel, int max) const = 0;
};

std::unique_ptr<ClippetInstrument> macheClippetInstrument();

} // namespace qivtarn
