// The Vosk singing formant synthesiser engine: typed lyrics, one syllable per
// played note, up to four voices singing the same syllable in harmony.
#pragma once

#include "QivTarn.h"

#include <memory>
#include <string>

namespace qivtarn {

class VoskInstrument : public Instrument {
public:
    using Instrument::setzeTransport;
    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int i) const = 0;   // null outside the table
    virtual const PresetInfo* preset(int i) const = 0; // null outside the table
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* paramEnum(int i) const = 0;

    virtual void setzeText(const std::string& utf8) = 0;
    virtual std::string text() const = 0;
    virtual int silbenZahl() const = 0;
    virtual bool textGekuerzt() const = 0;
    virtual void setzeBend(double halbtoene) = 0;
    virtual void setzeKammerton(double hz) = 0;
    virtual void setzeTransport(bool spielt) = 0;
    virtual void springe(int i) = 0;
    virtual void panik() = 0;
    virtual void anzeige(float& f1, float& f2, float& f3, float& pegel, int& phase) const = 0;
    virtual int aktuelleSilbe() const = 0;
    virtual int naechsteSilbe() const = 0;
    virtual int gehalten() const = 0;
    virtual double kammerton() const = 0;
};

std::unique_ptr<VoskInstrument> macheVoskInstrument();

} // namespace qivtarn
