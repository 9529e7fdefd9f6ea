// The Wexen drone instrument: the coupled-oscillator model rendered in
// 128-frame chunks at 48000 Hz, excited by notes and by the chain's audio.
#pragma once

#include "QivTarn.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qivtarn {

class WexenInstrument : public Instrument {
public:
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* paramEnum(int i) const = 0;
    virtual std::string schnappschuesse() const = 0;
    virtual void setzeSchnappschuesse(const std::string& text) = 0;

    // No factory presets; the kernel adapter asks for them.
    int anzahlPresets() const { return 0; }
    const PresetInfo* preset(int) const { return nullptr; }
};

std::unique_ptr<WexenInstrument> macheWexen();
std::unique_ptr<WexenInstrument> macheWexenInstrument();

// Tests only: a look at the engine's running state.
struct WexenEinblick {
    float tonVerhaeltnis;
    int32_t gehalten;
    float impulsZone;
    float frequenzZone;
    bool laeuft;
    double laufGain;
    bool stumm;
    bool resetAussteht;
    int64_t stummRest;
    double rueckzug;
    uint32_t modellZaehler; // samples since the model was last cleared
    const float* dspEinL;   // the last chunk's model input
    const float* dspEinR;
    const float* modellAus; // the last chunk's model output, interleaved
    int32_t schleifeLaenge;
    bool schleifeBereit;
    float kreuz;
    int64_t aufgenommen;
};
WexenEinblick einblickFuerTest(const WexenInstrument& e);

// Tests only: makes the model's state non-finite, so the next chunk trips the
// fault guard.
void vergifteWexenFuerTest(WexenInstrument& e);

} // namespace qivtarn
