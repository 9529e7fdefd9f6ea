// The Quillon eight-voice Walsh-function synthesiser engine.
#pragma once

#include "QivTarn.h"

#include <memory>
#include <string>

namespace qivtarn {

class QuillonInstrument : public Instrument {
public:
    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int i) const = 0;   // null outside the table
    virtual const PresetInfo* preset(int i) const = 0; // null outside the table
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* paramEnum(int i) const = 0;
    // b runs from -1 to 1 and is scaled by the bend range parameter, in semitones.
    virtual void setzeBend(double b) = 0;
    virtual void setzePedal(bool unten) = 0;
    // Outside 300 to 600 Hz the engine falls back to 440; the value counts only while the follow
    // parameter is on.
    virtual void setzeKammerton(double hz) = 0;
    // Counts notes sustained by the pedal as well.
    virtual int gehalten() const = 0;
    virtual std::string zustand() const = 0;
    // Text over 4096 bytes is ignored.
    virtual void setzeZustand(const std::string& t) = 0;
};

std::unique_ptr<QuillonInstrument> macheQuillonInstrument();

} // namespace qivtarn
