// The Stripel vocoder engine: a ten-band channel vocoder and resonant filter
// bank with its own carriers, a scale mode and a wet true-peak limiter.
#pragma once

#include "GenKern.h"
#include "QivTarn.h"

#include <memory>

namespace qivtarn {

// A factory preset: the values of the first 34 parameters ("vmode" .. "spread").
struct StripelPreset {
    const char* name;
    const char* kategorie;
    const char* beschreibung;
    const float* werte;
};

class StripelEffekt : public Effekt {
public:
    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int i) const = 0;
    virtual const char* presetKategorie(int i) const = 0;
    // A copy of row i that belongs to the calling thread, with the value count.
    virtual const PresetInfo* preset(int i) const = 0;
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* enumNamen(int i) const = 0;
    // A key: root as a MIDI note, steps in cents above it, the period in cents
    // (<= 0: a root without a scale). Safe from any thread.
    virtual void setzeTonart(int grundton, const float* cents, int n, float periode) = 0;
    virtual void setzeStimmung(double cents) = 0;
    // Band envelopes 1..10, program peak, envelope level.
    virtual int messwerte(float* aus, int n) const = 0;
    // Analysis Hz 1..10, synthesis Hz 1..10, carrier Hz.
    virtual int baender(float* aus, int n) const = 0;
};

std::unique_ptr<StripelEffekt> macheStripelEffekt();
std::unique_ptr<StripelEffekt> macheStripel();

} // namespace qivtarn
