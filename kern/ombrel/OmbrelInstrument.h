// The Ombrel drone and keyboard synthesiser engine.
#pragma once

#include "QivTarn.h"

#include <memory>

namespace qivtarn {

// One row of the kernel-input log: when, which member, what value.
struct OmbrelLogZeile {
    double zeit;   // the engine's sample counter at the write
    char name[8];  // "gate1" .. "gate8", "vf7", "vg7", "onc7", "vf8", "vg8", "onc8"
    double wert;
};

class OmbrelInstrument : public Instrument {
public:
    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int i) const = 0;   // null outside the table
    virtual const PresetInfo* preset(int i) const = 0; // null outside the table
    virtual const char* const* kategorien() const = 0;
    virtual void ladePreset(int i) = 0; // safe on any thread
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* paramEnum(int i) const = 0;
    virtual const char* paramInfo(int i) const = 0; // "" outside the table
    virtual void setzeRad(double v) = 0;
    virtual void setzeDruck(double v) = 0;
    virtual void setzeBend(double halbtoene) = 0;
    virtual void setzeKammerton(double hz) = 0;
    // Steps in cents, the last value being the period; n < 1 removes the key.
    virtual void setzeSkala(int grund, const float* cents, int n) = 0;
    virtual void setzeTransport(bool spielt, double tempo, double position, double viertelProTakt) = 0;
    virtual void anzeige(int& b, float& spitze, float& a) const = 0;
    virtual int gehalten() const = 0;
    virtual double kammertonWirksam() const = 0;
    virtual void protokollAn(int zeilen) = 0;
    virtual int protokollLies(OmbrelLogZeile* aus, int max) const = 0;

    // A host that knows only tempo and playing: no position, 4 quarters a bar.
    void setzeTransport(double tempo, bool spielt) override
    {
        setzeTransport(spielt, tempo, __builtin_nan(""), 4.0);
    }
};

std::unique_ptr<OmbrelInstrument> macheOmbrelInstrument();

} // namespace qivtarn
