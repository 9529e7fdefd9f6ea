// The Fidrin four-voice stochastic synthesiser engine.
#pragma once

#include "QivTarn.h"

#include <memory>

namespace qivtarn {

class FidrinInstrument : public Instrument {
public:
    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int i) const = 0;   // null outside the table
    virtual const PresetInfo* preset(int i) const = 0; // null outside the table
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* paramEnum(int i) const = 0;

    virtual void setzeRad(double w) = 0;
    virtual void setzeDruck(double p) = 0;
    virtual void setzeBend(double halbtoene) = 0;
    virtual void setzeKammerton(double hz) = 0;
    virtual void setzeSkala(int grundton, const float* cents, int n) = 0;
    virtual void setzeTransport(bool spielt, double tempo, double position, double viertelProTakt) = 0;
    virtual void anzeige(int& slot, float& amp, float& dauer) const = 0;
    virtual int gehalten() const = 0;
    virtual void bendLaufend(int note, double halbtoene) = 0;
    virtual void druckLaufend(int note, double druck) = 0;
    // A kernel input or voice value by name, for tests and checking tools;
    // NaN for an unknown name or index.
    virtual double kernWert(const char* name, int index) const = 0;

    using Instrument::setzeTransport;
};

std::unique_ptr<FidrinInstrument> macheFidrinInstrument();
std::unique_ptr<FidrinInstrument> macheFidrin();

} // namespace qivtarn
