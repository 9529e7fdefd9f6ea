// The Trisk scanned-synthesis instrument: eight voices, each a struck spring
// chain whose moving shape is read as the voice's wavetable.
#pragma once

#include "QivTarn.h"

#include <memory>
#include <string>

namespace qivtarn {

class TriskInstrument : public Instrument {
public:
    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int i) const = 0;   // "" outside the table
    virtual const PresetInfo* preset(int i) const = 0; // null outside the table
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* paramEnum(int i) const = 0;

    virtual void setzeRad(double w) = 0;
    virtual void setzeDruck(double p) = 0;
    virtual void setzeBend(double halbtoene) = 0;
    virtual void setzeSkala(int grundton, const float* cents, int n) = 0;
    virtual void setzeBezug(double cents) = 0;
    virtual void setzeTransport(bool spielt, double tempo, double position, double viertelProTakt) = 0;
    virtual void anstoss() = 0;
    // The gesture loop as "index:value;" entries; safe on another thread than rechne.
    virtual std::string gesteText() const = 0;
    virtual void setzeGesteText(const std::string& text) = 0;
    virtual int gehalten() const = 0;
    virtual void setzeSustain(bool an) = 0;
    // A kernel or voice value by name, for tests and checking tools; NaN
    // for an unknown name or index. Audio thread only.
    virtual double kernWert(const char* name, int index) const = 0;

    using Instrument::setzeTransport;
};

std::unique_ptr<TriskInstrument> macheTriskInstrument();

} // namespace qivtarn
