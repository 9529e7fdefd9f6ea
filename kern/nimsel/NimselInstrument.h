// The Nimsel five-voice synthesiser engine.
#pragma once

#include "QivTarn.h"

#include <memory>

namespace qivtarn {

// Adds presets, parameter details and the device's controls to the common instrument, with
// read-back values for a display.
class NimselInstrument : public Instrument {
public:
    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int i) const = 0;   // "" outside the table
    virtual const PresetInfo* preset(int i) const = 0; // null outside the table
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* paramEnum(int i) const = 0;

    virtual void setzeDruck(double p) = 0;
    virtual void setzeBend(double halbtoene) = 0;
    virtual void setzePedal(int wert) = 0;
    // Takes effect only while the follow parameter is on; otherwise 440 is used, and
    // kammertonWirksam tells which one applies.
    virtual void setzeKammerton(double hz) = 0;
    // This name hides the overloads of the base class; the using line at the end makes them
    // callable here again.
    virtual void setzeTransport(bool spielt, double tempo, double position, double viertelProTakt) = 0;
    virtual int gehalten() const = 0;
    // Bit v is set while the gate of voice v is open; a voice fading out after release is no
    // longer in it.
    virtual int stimmenMaske() const = 0;
    virtual int aktiveStimmen() const = 0;
    virtual double kammertonWirksam() const = 0;
    virtual double kernWert(const char* name, int stimme) const = 0;
    virtual void bendLaufend(int note, double halbtoene) = 0;
    virtual void druckLaufend(int note, double druck) = 0;

    using Instrument::setzeTransport;
};

std::unique_ptr<NimselInstrument> macheNimselInstrument();

} // namespace qivtarn
