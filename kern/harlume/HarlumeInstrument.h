// The Harlume additive synthesiser engine: eight voices of 64 partials
// from a 960-value partial table, plus the resynthesis of a recorded tone.
#pragma once

#include "QivTarn.h"

#include <memory>
#include <string>

namespace qivtarn {

// A Harlume preset: the 38 global values (rows 0 .. 37) and, after them,
// the 960 partial table values (rows 40 .. 999).
struct HarlumePresetInfo : PresetInfo {
    const float* tabelle;
    int32_t tabAnzahl;
};

class HarlumeInstrument : public Instrument {
public:
    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int i) const = 0;           // null outside the table
    virtual const HarlumePresetInfo* preset(int i) const = 0; // null outside the table
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* paramEnum(int i) const = 0;
    virtual int tabellenStart() const = 0;
    virtual void setzeBend(double b) = 0;
    virtual void setzeKammerton(double hz) = 0;
    virtual void panik() = 0;
    virtual int gehalten() const = 0;
    virtual double kammerton() const = 0;
    virtual float pegel() const = 0;
    // 0 never run, 2 analysing, 100 done, -1 failed
    virtual int resynStand() const = 0;
    virtual std::string resynText() const = 0;
};

std::unique_ptr<HarlumeInstrument> macheHarlumeInstrument();
std::unique_ptr<HarlumeInstrument> macheHarlume();

} // namespace qivtarn
