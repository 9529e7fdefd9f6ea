// The Scrivel additive resynthesis engine: eight voices play a two-table
// spectrum of up to 512 frames by 32 cells.
#pragma once

#include "QivTarn.h"

#include <memory>
#include <mutex>
#include <string>

namespace qivtarn {

class ScrivelInstrument : public Instrument {
public:
    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int i) const = 0;   // "" outside the table
    virtual const PresetInfo* preset(int i) const = 0; // null outside the table
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* paramEnum(int i) const = 0;
    virtual void setzeKammerton(double hz) = 0;
    virtual void setzeMod(double wert) = 0;
    // Frees every voice at the next block; safe from any thread.
    virtual void panik() = 0;
    // Copies the published table (65600 floats) with its frame count and hop.
    virtual void tabellenLesen(float* ziel, int& frames, float& hop) = 0;
    virtual std::string zustand() const = 0;
    virtual void setzeZustand(const std::string& text) = 0;
    // Takes an analysis: frame-major, 32 amplitudes and 32 ratios per frame.
    virtual void tabelleSetzen(const float* amp, const float* ratio, int frames, double hopMs) = 0;
    virtual unsigned befehlsQuittung() const = 0;
    // Keeps the table still while the guard lives (for checks that must
    // hold off every writer); never taken by the engine's render path.
    virtual std::unique_lock<std::mutex> tabellenSperreHalten() = 0;
};

std::unique_ptr<ScrivelInstrument> macheScrivelInstrument();

} // namespace qivtarn
